#pragma once
#include <juce_core/juce_core.h>

// Audio services that differ between systems. Any thread.
class PlatformAudio
{
public:
    // True when the system offers the AudioGraph interface, whose device type the program then
    // adds to the framework's ("Windows 10 Audio"). Never on this system.
    static bool IsAudioGraphAvailable();

    // The framework's audio device types that the engine opens on this system, in the order a
    // first start looks in them for a default device: "JACK", then "ALSA". A device of any other
    // type is refused.
    static juce::StringArray GetAcceptedDeviceTypes();

    // True when the system's MIDI service can be opened (here the ALSA sequencer device). Without
    // it the framework lists no MIDI device and can make no virtual MIDI port; a virtual port
    // asked for regardless is never freed, so callers check first.
    static bool IsMidiServiceAvailable();

    // The folders where this system keeps audio plug-ins, in the order a first start adds them
    // to the plug-in folder list (only those that exist are added): the user's ".vst" and
    // ".vst3", then "/usr/lib/vst", "/usr/lib/vst3", "/usr/local/lib/vst", "/usr/local/lib/vst3".
    // When TESSARO_HOME redirects the folders, only the user's two (inside it).
    static juce::StringArray GetDefaultPluginFolders();
};
