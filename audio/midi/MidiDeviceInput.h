#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// An opened MIDI input device. Messages go to the callback given when it was opened, on the
// device's own thread, between Start and Stop (or destruction).
//
// Threads: Start, Stop and destruction on the owner's thread.
class MidiDeviceInput
{
public:
    virtual ~MidiDeviceInput() = default;

    virtual void Start() = 0;
    virtual void Stop() = 0;
};
