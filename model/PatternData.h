#pragma once
#include "model/GraphTEObject.h"
#include "model/ViewportData.h"

#include "model/AutomationSet.h"

class TrackData;

//==============================================================================
// One pattern of a track: a MIDI pattern of notes, an audio pattern that plays one audio file, or
// a drum pattern of step-sequenced notes. A track holds its timeline patterns as its children
// (element "pattern") and its clip-launcher patterns in its clip slots (ClipPatternData, element
// "clip_pattern").
//
// Positions are doubles in beats. Song beats: start_beat and end_beat on the song's timeline.
// Pattern beats: the loop region and loop_play_start inside the pattern's own content.
//
// This holds the pattern's identity, placement, loop region, tempo, automation set, lock and play
// flags, with construction, copying, stopping and attachment to a track. Notes, audio players,
// the pattern's jobs and its XML element arrive with the pattern subsystem.
//
// Locks: none of its own here; changed under the graph server's lock like the rest of the model.
class PatternData : public GraphTEObject,
                    public ViewportData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PatternData>;

    // The pattern kinds ("pattern_type"). Any other value makes a pattern without notes or audio.
    static constexpr int midiPattern = 1;
    static constexpr int audioPattern = 2;
    static constexpr int mainTrackPattern = 3;
    static constexpr int drumPattern = 4;

    // The defaults, then Initialise.
    explicit PatternData(int patternType);
    ~PatternData() override;

    //==========================================================================
    // Virtual operations.

    // Nothing for null or for this pattern. Otherwise the base members and the name; the tempo
    // when the source's is above 0; the time signature; start and end beats, "play_back_ratio",
    // "original_file_bpm"; the loop region; "locked", the loop flags, the viewport, the pattern
    // kind and the other stored settings. deep: the automation set's curves are copied into this
    // pattern's own set; otherwise the source's set is shared.
    virtual void CopyPatternFrom(const PatternData* source, bool deep);
    // Commits nothing yet recorded, clears the play flags (playing, start and stop queued) and
    // puts the play position at loop_play_start.
    virtual void StopPlayback();
    virtual bool IsClipPattern() const              { return false; }
    virtual bool IsFrozen() const                   { return false; }

    //==========================================================================
    // Kind.
    int GetPatternType() const                      { return patternType; }
    bool IsMidiPattern() const                      { return patternType == midiPattern; }
    bool IsAudioPattern() const                     { return patternType == audioPattern; }
    bool IsDrumPattern() const                      { return patternType == drumPattern; }
    bool IsNotePattern() const                      { return IsMidiPattern() || IsDrumPattern(); }
    // "pattern" here, "clip_pattern" for a clip.
    const juce::String& GetTagName() const          { return tagName; }

    //==========================================================================
    // Tempo. x differing from the tempo by 1e-4 or more becomes the tempo and is given to the
    // automation set.
    void SetBpm(double bpm);
    double GetBpm() const                           { return bpm; }

    // Attachment: with a track, the track number := the track's song index and the attach index
    // := index; the track becomes the owner. Null changes nothing.
    void AttachToTrack(TrackData* track, int index);
    int GetTrackIndex() const                       { return trackIndex; }
    int GetAttachIndex() const                      { return attachIndex; }
    TrackData* GetOwnerTrack() const;

    AutomationSet* GetAutomationSet() const         { return automationSet.get(); }

    //==========================================================================
    // Plain accessors.
    bool IsLocked() const                           { return locked; }
    void SetLocked(bool shouldBeLocked)             { locked = shouldBeLocked; }
    double GetStartBeat() const                     { return startBeat; }
    double GetEndBeat() const                       { return endBeat; }
    // end - start, at least 0.
    double GetLengthBeats() const;
    void SetBeatRange(double start, double end)     { startBeat = start; endBeat = end; }
    bool IsLooping() const                          { return loop; }
    void SetLoopFlag(bool shouldLoop)               { loop = shouldLoop; }
    double GetLoopStartBeat() const                 { return loopStartBeat; }
    double GetLoopEndBeat() const                   { return loopEndBeat; }
    double GetLoopLengthBeats() const               { return loopEndBeat - loopStartBeat; }
    double GetLoopPlayStart() const                 { return loopPlayStart; }
    void SetLoopRegion(double start, double end, double playStart);
    double GetPlayPosition() const                  { return playPosition; }
    bool IsPlaying() const                          { return playing; }
    bool IsStartQueued() const                      { return startQueued; }
    bool IsStopQueued() const                       { return stopQueued; }
    bool IsPlayingOrQueued() const                  { return playing || startQueued || stopQueued; }
    void SetPlayFlags(bool isPlaying, bool isStartQueued, bool isStopQueued);
    bool IsRecording() const                        { return recording; }
    bool IsActive() const                           { return active; }
    int GetTimeSignatureNumerator() const           { return timeSignatureNumerator; }
    int GetTimeSignatureDenominator() const         { return timeSignatureDenominator; }
    int GetColorIndex() const                       { return colorIndex; }
    void SetColorIndex(int index)                   { colorIndex = index; }

protected:
    // The second construction step: tag "pattern", data type, limits, the automation set (whose
    // parent is the pattern), the loop region and the drum loop flag.
    void Initialise();
    void SetTagName(const juce::String& name)       { tagName = name; }
    // Unfrozen region kept by a frozen clip.
    double unfrozenPlayStart = 0.0, unfrozenRegionStart = 0.0, unfrozenRegionEnd = 0.0;
    bool startQueued = false;
    bool stopQueued = false;
    bool playing = false;

private:
    juce::String tagName { "pattern" };
    int patternType = 0;
    int trackIndex = -1;
    int attachIndex = -1;
    juce::WeakReference<GraphTEObject> ownerTrack;
    bool locked = false;
    bool timelineEnvelopeOn = false;
    bool recording = false;
    bool recordingIntoNewClip = false;
    double startBeat = -1.0;
    double endBeat = 0.0;
    bool loop = false;
    double loopStartBeat = 0.0;
    double loopEndBeat = 0.0;
    double loopPlayStart = 0.0;
    double loopXfadeLength = 0.0;
    double selectionStart = 0.0, selectionEnd = 4.0;
    int lowNote = 48, highNote = 61;
    int lowestAllowedNote = 0, highestAllowedNote = 127;
    int timeSignatureNumerator = 4, timeSignatureDenominator = 4;
    AutomationSet::Ptr automationSet;
    double defaultFileBpm = 0.0;
    double bpm = 0.0;
    bool stepSequencerMode = false;
    bool startPlayingOnTransport = false;
    bool playMutualExclusive = true;
    bool useTriplets = false;
    bool active = true;
    double defaultNoteSize = -1.0;
    double playPosition = 0.0;
    bool useAdaptiveGrid = false;
    double gridSize = 0.25;
    bool snapToGrid = true;
    double playBackRatio = 1.0;
    double originalFileBpm = 0.0;
    double renderPosition = 0.0;
    int colorIndex = -1;
    juce::String iconName;
    double audioFileLengthBeats = 0.0;
    bool reverseAudio = false;
    bool blockAudioQuickLoad = true;
    bool forceStreamingAudio = false;
    double accent = 0.5;

    JUCE_DECLARE_NON_COPYABLE(PatternData)
};
