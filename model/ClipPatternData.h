#pragma once
#include "model/PatternData.h"

class ClipSceneListData;

//==============================================================================
// A pattern in a cell of the clip-launcher grid: a track holds one clip slot per clip scene.
// Adds to the pattern the cell's scene index, the launched and record-stop state and the frozen
// state; its element is "clip_pattern", which adds "scene_index" and, for a frozen clip,
// "frozen_audio_file" (a file name in the song's "Audio Files" folder) and the unfrozen loop
// region. A clip has no fixed place on the timeline: its start and end beats are set when it is
// launched, and reading one always leaves start -1 and end 0.
//
// Play states (the pattern's flags start queued / playing / stop queued): idle (F/F/F) ->
// StartPlayback -> waiting (T/F/F) -> first rendered block -> playing (F/T/F) -> QueueStop ->
// stopping (F/T/T) -> the block that reaches the end beat -> StopPlayback -> idle. A looping clip
// never reaches its end (end beat 3,000,000) until a stop is queued.
//
// Launch points: a launch or a stop waits for the next multiple of the song's launch quantum
// (GetLaunchQuantum).
//
// Threads: launch, stop and record requests run under the server lock on the requesting thread;
// RenderBlock and RenderEvents run on the audio thread under the same lock (nothing logged there;
// the notices go through the server's notice queue).
class ClipPatternData : public PatternData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipPatternData>;

    // The song's launch quantum in beats for its pattern launch beat n: one quarter note when n
    // is 0 or less, else n bars of the time signature (4 / denominator x numerator beats each).
    static double GetLaunchQuantum(int patternLaunchBeat, int numerator, int denominator);

    // A clip of the pattern kind: scene index -1, not launched, not frozen; the colour of clip
    // palette entry 0 (the default clip colour without a palette).
    explicit ClipPatternData(int patternType);
    // A clip of the other clip's pattern kind, then CopyClipFrom (other, deep). Null: a clip of
    // kind 0.
    explicit ClipPatternData(const ClipPatternData* other);
    ~ClipPatternData() override;

    // Nothing for null or this clip. The pattern copy, then the scene index, the trim-to-default
    // flag and the frozen state (the unfrozen region and the frozen file); when looping, end beat
    // := start beat + loop length. With a scene list, the scene at the other clip's scene index
    // (the selected scene for a negative index) gives the clip its colour index.
    void CopyClipFrom(const ClipPatternData* other, bool deep, const ClipSceneListData* scenes = nullptr);

    //==========================================================================
    // Replaced operations of the pattern.

    // The pattern copy; from a looping drum pattern whose loop_play_start is not negative, the
    // notes are moved by -loop_play_start (those before 0 wrap by the source's loop length) and
    // loop_play_start becomes 0.
    void CopyPatternFrom(const PatternData* source, bool deep) override;
    // The pattern reader; then, whatever it answered, start -1 and end 0. When it succeeded:
    // "scene_index", and a "frozen_audio_file" found in the song folder's "Audio Files" folder
    // freezes the clip with it (the unfrozen region read from its three attributes). Only the
    // stored name's last path component is looked for, so it never leads out of that folder.
    bool ReadPatternXml(const juce::XmlElement* element, const juce::File& songFolder, double bpm) override;
    // The pattern-file load for a clip: any existing file of a pattern element (no extension
    // test), read into a clip with this clip's start and end beat and copied in with
    // CopyClipFrom; the clip keeps its colour index, start and end beat, timeline envelope, track
    // index and scene index. Job thread or request thread.
    bool LoadPatternFile(const juce::File& file) override;
    // Stored as given: a clip has none of the timeline trimming.
    void SetStartBeat(double x, bool keepEnvelope) override;
    void SetEndBeat(double x, bool keepEnvelope) override;
    // Nothing: a clip keeps the viewport it is given.
    void UpdateViewportUpperBound() override        {}
    // The pattern's stop, then launched := false and the notice (DT_PATTERN, DF_STOP).
    void StopPlayback() override;
    // Closing (on false while on): the loop becomes [0, record stop beat - start beat] with the
    // play start and the viewport following, loop on, open-ended. Then stores the flag.
    void SetRecordingIntoNewClip(bool on) override;
    bool IsClipPattern() const override             { return true; }
    bool IsFrozen() const override                  { return frozen; }
    // DF_RECORD: recording; DF_PLAY: playing or queued; else empty.
    DataVar GetValue(int dataFunction, int index) override;
    // Posts (DT_PATTERN, dataFunction). Launching, stopping and recording through requests go
    // through the song (launch point, track index), which calls the operations below.
    void SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation) override;

    //==========================================================================
    // XML. The pattern's element, then "scene_index"; a frozen clip (copy flag off) adds
    // "frozen_audio_file" (name with extension, no folder), "unfrozen_play_start_beat",
    // "unfrozen_region_start_beat", "unfrozen_region_end_beat".
    std::unique_ptr<juce::XmlElement> WritePatternXml(const juce::File& songFolder,
                                                      juce::Array<juce::File>& referencedFiles,
                                                      bool copyFlag) const override;

    //==========================================================================
    // Launching and stopping.

    // Launch at song beat a with quantum q (in place of the pattern's timeline start). Returns
    // the new start beat. A looping clip starts at a rounded up to a multiple of q (unless q is
    // 0) and is open-ended; a one-shot clip of length d (its viewport upper bound until the audio
    // players give an audio clip its file length) starts at a, rounded up when both a and q are
    // not 0, and ends at start + d (unless recording into a new clip).
    double StartPlayback(double launchBeat, double quantum) override;
    // While recording, QueueRecordStop first. A clip neither playing nor start-queued changes
    // nothing more; otherwise end beat := s rounded up to a multiple of q (q > 0), stop queued.
    void QueueStop(double songBeat, double quantum);
    // The end of one audio block at song beat a of length b: carries out a due record stop,
    // renders the part of the block up to the end beat (PatternData::RenderBlock), and stops the
    // clip when the block reaches its end beat. Audio thread.
    void RenderBlock(TrackData* track, double songBeat, double lengthBeats, double blockOffset) override;
    // A range of pattern beats: the first rendered block of a launch posts (DT_PATTERN,
    // DF_PLAY_PENDING) and the clip plays; a frozen clip renders no notes (its audio comes from the
    // frozen player); a looping clip clears the notes' suppression once past its first pass; then
    // the pattern's notes. Audio thread.
    void RenderEvents(double patternBeat, double lengthBeats, double blockOffset) override;

    //==========================================================================
    // Recording.

    // Recording into a new clip: start 0, end 1. The clip is selected and, unless playing or
    // queued, launched at (a, q). Posts (DT_PATTERN, DF_RECORD).
    void StartRecording(double songBeat, double quantum);
    // Only while recording: record stop beat := ceiling (s / q) x q, pending. A clip recording
    // into a new clip closes its loop at that beat (trimmed to the last defaultSizeBars bars when
    // trim to default size was requested); others widen their view to end at it.
    void QueueRecordStop(double songBeat, double quantum, int defaultSizeBars = 0);
    // Recording, a stop pending, and from <= record stop beat <= to.
    bool IsRecordStopDue(double from, double to) const;
    // The immediate stop at pattern beat x: a recording into a new clip closes its loop, the
    // pending stop is cleared, the pattern is marked changed and (DT_PATTERN, DF_RECORD) posted.
    // Switching the pattern's recording off belongs to the song's recording hand-over.
    void StopRecording(double patternBeat);

    //==========================================================================
    // Freezing. Freeze: only when not frozen and the file exists: the unfrozen region keeps the
    // loop values; the loop becomes [L, 2L] with play start 0 (the frozen file holds one loop
    // length before the loop itself). The player of the frozen file arrives with the audio
    // players. Unfreeze restores the loop values.
    bool Freeze(const juce::File& audioFile);
    void Unfreeze();
    juce::File GetFrozenAudioFile() const           { return frozen ? frozenAudioFile : juce::File(); }
    double GetUnfrozenRegionStart() const           { return unfrozenRegionStart; }
    double GetUnfrozenRegionEnd() const             { return unfrozenRegionEnd; }
    double GetUnfrozenPlayStart() const             { return unfrozenPlayStart; }

    //==========================================================================
    int GetSceneIndex() const                       { return sceneIndex; }
    // Stores the index; with a scene list the scene at the index (the selected scene for a
    // negative index) gives the clip its colour index.
    void SetSceneIndex(int index, const ClipSceneListData* scenes = nullptr);
    bool IsLaunched() const                         { return launched; }
    void SetLaunched(bool isLaunched)               { launched = isLaunched; }
    bool IsRecordStopPending() const                { return recordStopPending; }
    double GetRecordStopBeat() const                { return recordStopBeat; }
    void RequestTrimToDefaultSize()                 { trimToDefaultSize = true; }
    bool GetTrimToDefaultSize() const               { return trimToDefaultSize; }

protected:
    bool IsKnownAttribute(const juce::String& name) const override;

private:
    void ApplySceneColour(int index, const ClipSceneListData* scenes);

    int sceneIndex = -1;
    double recordStopBeat = -1.0;
    bool recordStopPending = false;
    bool frozen = false;
    bool trimToDefaultSize = false;
    bool launched = false;
    juce::File frozenAudioFile;

    JUCE_DECLARE_NON_COPYABLE(ClipPatternData)
};
