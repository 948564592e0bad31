#pragma once
#include "audio/midi/MidiDeviceSystem.h"

//==============================================================================
// The framework's MIDI devices (juce::MidiInput, juce::MidiOutput), found by their names. Where
// the system has no MIDI service (PlatformAudio::IsMidiServiceAvailable) the framework is not
// asked: the lists are empty and every open fails.
class JuceMidiDeviceSystem : public MidiDeviceSystem
{
public:
    static bool HasMidiService();

    juce::StringArray GetInputNames() override;
    juce::StringArray GetOutputNames() override;
    std::unique_ptr<MidiDeviceInput> OpenInput(const juce::String& name,
                                               juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiDeviceOutput> OpenOutput(const juce::String& name) override;
};
