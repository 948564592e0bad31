#pragma once
#include <juce_core/juce_core.h>

// The remembered settings of one MIDI input device, kept by the options (Options::midi_input_devices)
// at the list position equal to its index.
struct MidiInputDeviceSettings
{
    juce::String name;
    int index = -1;                        // the device's position; -1 until the record is placed
    bool invert_sustain = false;
    bool invert_expression = false;
    bool listen_to_midi_beat_clock = false;
    bool listen_to_midi_song_position = true;
    bool play_on_midi_transport = true;
    bool record_on_midi_transport = false;
    bool block_expression = true;
    bool output_input_ccs = false;         // read from the options file but never written
};
