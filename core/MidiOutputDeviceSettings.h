#pragma once
#include <juce_core/juce_core.h>

// The remembered settings of one MIDI output device, kept by the options
// (Options::midi_output_devices) at the list position equal to its index.
struct MidiOutputDeviceSettings
{
    juce::String name;
    int index = -1;                        // the device's position; -1 until the record is placed
    bool send_midi_clock_out = false;
    bool send_midi_start_stop = true;
};
