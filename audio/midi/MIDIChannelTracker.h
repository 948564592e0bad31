#pragma once
#include <array>
#include <memory>

class IOBox;

//==============================================================================
// Glides a pitch-wheel value of one MIDI channel toward a target at a set speed and, block by
// block, hands the intermediate pitch-wheel messages to its owner's first MIDI input. Mode 0
// steps in a 0..2048 scale of the speed, mode 3 in 0..8192; any other mode moves its value
// without sending anything.
//
// Threads: SetTarget and Process on the audio thread inside the set's render (no allocation).
class MIDIChannelTracker
{
public:
    MIDIChannelTracker(int mode, int channel);

    // A negative speed counts as 0 (a jump), a negative value as 0. A tracker that never had a
    // value starts at the target.
    void SetTarget(int value, float speed);

    // Moves the value one block of `samples` toward the target; with speed s the step is
    // (1000 / s) * samples / engine rate of the mode's scale, rounded.
    void Process(IOBox* owner, int samples);

    int GetCurrentValue() const { return current; }
    int GetTargetValue() const { return target; }

private:
    int mode;
    int channel;
    int target = -1;
    int current = -1;
    float speed = 100.0f;
};

// The trackers of channels 1 to 16, owned together.
using MIDIChannelTrackers = std::array<std::unique_ptr<MIDIChannelTracker>, 16>;

MIDIChannelTrackers MakeChannelTrackers(int mode);
// Channel 1..16; nothing for another channel.
void SetChannelTarget(MIDIChannelTrackers& trackers, int channel, int value, float speed);
void ProcessChannelTrackers(MIDIChannelTrackers& trackers, IOBox* owner, int samples);
