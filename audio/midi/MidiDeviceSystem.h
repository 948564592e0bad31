#pragma once
#include <juce_audio_devices/juce_audio_devices.h>

#include "audio/midi/MidiDeviceInput.h"
#include "audio/midi/MidiDeviceOutput.h"

#include <memory>

//==============================================================================
// Where the MIDI processors find and open their devices. The framework's MIDI devices serve by
// default (JuceMidiDeviceSystem); another system may be installed in their place, for example a
// loopback one in the tests.
//
// Threads: the lists and the opens on any thread; Install and Uninstall while no processor opens.
class MidiDeviceSystem
{
public:
    virtual ~MidiDeviceSystem() = default;

    virtual juce::StringArray GetInputNames() = 0;
    virtual juce::StringArray GetOutputNames() = 0;

    // The named device (exact name) opened, not started, delivering to the callback (its source
    // argument may be null); null when it cannot be opened.
    virtual std::unique_ptr<MidiDeviceInput> OpenInput(const juce::String& name,
                                                       juce::MidiInputCallback* callback) = 0;
    virtual std::unique_ptr<MidiDeviceOutput> OpenOutput(const juce::String& name) = 0;

    // The installed system, else the framework's.
    static MidiDeviceSystem& GetCurrent();
    // Not owned; null restores the framework's.
    static void Install(MidiDeviceSystem* system);

    // The entry of the list equal to the name ignoring case; empty when there is none.
    static juce::String FindName(const juce::StringArray& names, const juce::String& name);

    // The device of the list whose name equals the name ignoring case, opened by the call with the
    // list's spelling; null when the list has no such name or the open fails. tookMs: how long the
    // open took (0 when nothing was opened).
    template <typename OpenCall>
    static auto OpenByName(const juce::StringArray& names, const juce::String& name, juce::uint32& tookMs,
                           OpenCall open) -> decltype(open(name))
    {
        tookMs = 0;
        const auto found = FindName(names, name);
        if (found.isEmpty())
            return nullptr;
        const auto start = juce::Time::getMillisecondCounter();
        auto device = open(found);
        tookMs = juce::Time::getMillisecondCounter() - start;
        return device;
    }
};
