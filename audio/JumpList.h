#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// One playback jump: when playback reaches sample position `from` it continues at `to`. The
// crossfade length (samples) is kept for the callers; the players do not use it.
struct PlaybackJump
{
    int id = 0;
    int from = 0;
    int to = 0;
    int crossfade = 0;
};

// The ids in use: the song loop, the second song range the track sets with it, the pattern loop.
struct PlaybackJumpId
{
    static constexpr int songLoop = 0;
    static constexpr int songRange = 1;
    static constexpr int patternLoop = 3;
};

//==============================================================================
// The jumps of a player or a track, under a lock of their own.
//
// Set and Remove run on the message or server thread; FindNext runs on the audio thread and the
// stream reader thread too: it takes the lock briefly and allocates nothing (room for a few jumps
// is reserved up front, and there are never more than a handful).
class JumpList
{
public:
    JumpList();

    // False (nothing changed) when from equals to. Otherwise the jump with this id is updated, or
    // appended when absent; true when anything changed.
    bool Set(int id, int from, int to, int crossfade);
    // True when a jump with this id was removed.
    bool Remove(int id);
    // Among the jumps whose from lies in [position, position + length] the nearest one; of
    // several equally near, the first with id 1, else id 0, else id 3. False when none qualifies,
    // when several equally near ones all have other ids, or when length is not above 0.
    bool FindNext(int position, int length, PlaybackJump& result) const;

    int GetNumJumps() const;

private:
    juce::CriticalSection lock;
    juce::Array<PlaybackJump> jumps;

    JUCE_DECLARE_NON_COPYABLE(JumpList)
};
