#pragma once
#include "model/PatternData.h"

//==============================================================================
// A pattern in a cell of the clip-launcher grid: a track holds one clip slot per clip scene.
// Adds to the pattern the cell's scene index, the launched and record-stop state and the frozen
// flag; its element is "clip_pattern". A clip has no fixed place on the timeline: its start and
// end beats are set when it is launched.
//
// This holds construction, copying, stopping and the cell's fields; launching, rendering,
// recording and freezing arrive with the pattern subsystem.
class ClipPatternData : public PatternData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipPatternData>;

    // A clip of the pattern kind: scene index -1, not launched, not frozen.
    explicit ClipPatternData(int patternType);
    // A clip of the other clip's pattern kind, then CopyClipFrom (other, deep). Null: a clip of
    // kind 0.
    explicit ClipPatternData(const ClipPatternData* other);
    ~ClipPatternData() override;

    // Nothing for null or this clip. The pattern copy, then the scene index, the trim-to-default
    // flag and the frozen flag (when frozen also the unfrozen region); when looping, end beat :=
    // start beat + loop length.
    void CopyClipFrom(const ClipPatternData* other, bool deep);

    // The pattern's stop, then launched := false and the notice (DT_PATTERN, DF_STOP).
    void StopPlayback() override;
    bool IsClipPattern() const override             { return true; }
    bool IsFrozen() const override                  { return frozen; }

    int GetSceneIndex() const                       { return sceneIndex; }
    void SetSceneIndex(int index)                   { sceneIndex = index; }
    bool IsLaunched() const                         { return launched; }
    void SetLaunched(bool isLaunched)               { launched = isLaunched; }
    bool IsRecordStopPending() const                { return recordStopPending; }
    double GetRecordStopBeat() const                { return recordStopBeat; }
    void RequestTrimToDefaultSize()                 { trimToDefaultSize = true; }
    bool GetTrimToDefaultSize() const               { return trimToDefaultSize; }

private:
    int sceneIndex = -1;
    double recordStopBeat = -1.0;
    bool recordStopPending = false;
    bool frozen = false;
    bool trimToDefaultSize = false;
    bool launched = false;

    JUCE_DECLARE_NON_COPYABLE(ClipPatternData)
};
