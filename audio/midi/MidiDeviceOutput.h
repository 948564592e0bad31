#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
// An opened MIDI output device.
//
// Threads: one sending thread at a time.
class MidiDeviceOutput
{
public:
    virtual ~MidiDeviceOutput() = default;

    // Sends the message at once.
    virtual void SendNow(const juce::MidiMessage& message) = 0;
};
