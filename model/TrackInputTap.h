#pragma once
#include <juce_core/juce_core.h>

class MidiEventRecord;

//==============================================================================
// A receiver of copies of the note, pitch-wheel and modulation events a track sends to its
// instrument (the on-screen input view, a hardware keyboard controller). A track holds two taps
// without owning them (TrackData::SetInputTap, SetInputTap2) and calls them under its input tap
// lock, on the thread that sends the event: the request thread or the audio thread. A tap must
// not allocate, block or call back into the track.
class TrackInputTap
{
public:
    virtual ~TrackInputTap() = default;
    // One event; the record belongs to the caller.
    virtual void HandleTrackInput(const MidiEventRecord& event) = 0;
    // The track replaced this tap by another. Under the track's input tap lock.
    virtual void TapDetached() {}
};
