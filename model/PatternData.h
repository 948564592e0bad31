#pragma once
#include "model/GraphTEObject.h"
#include "model/ViewportData.h"

#include "model/AutomationSet.h"
#include "model/NoteArray.h"
#include "model/ScaleLockData.h"
#include "model/SemitoneArray.h"

#include <functional>
#include <memory>

class AudioEnvelopeData;
class KeyChangeList;
class SwingPreset;
class TrackColourSource;
class TrackData;

//==============================================================================
// One pattern of a track: a MIDI pattern of notes, an audio pattern that plays one audio file, or
// a drum pattern of step-sequenced notes. A track holds its timeline patterns as its children
// (element "pattern") and its clip-launcher patterns in its clip slots (ClipPatternData, element
// "clip_pattern").
//
// Positions are doubles in beats. Song beats: start_beat and end_beat on the song's timeline.
// Pattern beats: the notes, the loop region and loop_play_start inside the pattern's own content
// (0 is the pattern's first beat).
//
// This holds the pattern's members with their defaults, construction, copying, the "pattern"
// element, placement and trimming, the loop region, the piano-roll view (visible beats and
// pitches, key height), the pitch range under scale lock, the time signature and the grid.
//
// Element format ("pattern", or the tag of a subclass): the GraphTEObject attributes, a
// "scale_lock" child, then "color_index", "low_note", "high_note", "time_signature_numerator",
// "time_signature_denominator", "default_note_size", "start_beat", "end_beat", "loop",
// "start_playing_on_transport", "loop_start_beat", "loop_end_beat", "loop_play_start", "active",
// "play_mutual_exclusive", "pattern_type", "play_back_ratio", "original_file_bpm", the viewport
// attributes, "grid_size", "snap_to_grid", "show_step_sequencer", "last_note_automation_function"
// (a DF_ name, only when set); children "pattern_envelope" and "timeline_envelope";
// "loop_xfade_length", "use_adaptive_grid", "use_triplets", "locked"; a "key_change_list" child;
// by type: the "note" children (MIDI), "accent" and the "note" children (drum), the audio
// attributes (audio); an "automation_set" child and one "drum_sound_automation_set" child per
// drum sound. Booleans are written as 0 and 1.
//
// Nothing read is lost: until the audio player can interpret them, an audio pattern's audio
// attributes are kept as read and written back in their place; attributes and children this class
// does not know are kept too and written after its own, in the order read.
//
// Locks: none of its own for the members here; changed under the graph server's lock like the
// rest of the model. The sounding and recorded note lists each have their own lock.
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

    // The background work kinds of a pattern (pending job).
    enum PatternJobKind
    {
        noJob = 0,
        pasteNotesJob = 1,
        loadAudioFileJob = 2,
        importMidiFileJob = 3,
        exportMidiFileJob = 4,
        savePatternFileJob = 5,
        loadPatternFileJob = 6,
        auditionJob = 7,
        reverseAudioJob = 8
    };

    static constexpr int firstDrumNoteDefault = 36;
    static constexpr double openEndedBeat = 3000000.0;
    static constexpr double positionTolerance = 1.0e-4;

    // The defaults, then Initialise.
    explicit PatternData(int patternType);
    ~PatternData() override;

    //==========================================================================
    // Virtual operations.

    // Nothing for null or for this pattern. Otherwise the base members and the name; the tempo
    // when the source's is above 0; the time signature; "start_beat", "end_beat",
    // "play_back_ratio", "original_file_bpm"; the loop region (the unfrozen region of a frozen
    // source whose region end is after its start); then the stored settings, the viewport, the
    // selection and pitch ranges, both envelopes. deep: the notes, the automation set's curves and
    // the drum-sound sets are copied; otherwise the source's note store, automation set and
    // drum-sound sets are shared. Not copied: scale lock, key changes, "key_string",
    // "show_step_sequencer", "last_note_automation_function", play state and job members.
    virtual void CopyPatternFrom(const PatternData* source, bool deep);
    // Reads a pattern element (see the class comment). songFolder is the folder of the song file;
    // bpm the song tempo (0 keeps the pattern's). A missing or malformed attribute keeps the
    // current value. False only when the base attributes cannot be read (null element).
    virtual bool ReadPatternXml(const juce::XmlElement* element, const juce::File& songFolder, double bpm);
    // Trimming the pattern's start or end on the timeline (the content stays in place; the
    // timeline fades follow unless keepEnvelope).
    virtual void SetStartBeat(double x, bool keepEnvelope);
    virtual void SetEndBeat(double x, bool keepEnvelope);
    // MIDI patterns without an audio player: viewport lower bound 0, upper bound
    // max (loop_end_beat, content end + 4). Other kinds: nothing.
    virtual void UpdateViewportUpperBound();
    // Clears the play flags (playing, start and stop queued) and puts the play position at
    // loop_play_start.
    virtual void StopPlayback();
    virtual void SetRecordingIntoNewClip(bool on)   { recordingIntoNewClip = on; }
    virtual bool IsClipPattern() const              { return false; }
    virtual bool IsFrozen() const                   { return false; }

    //==========================================================================
    // XML.

    // A new element named after GetTagName. referencedFiles collects audio files a song copy must
    // take along; copyFlag leaves the player's file reference unchanged.
    std::unique_ptr<juce::XmlElement> WritePatternXml(const juce::File& songFolder,
                                                      juce::Array<juce::File>& referencedFiles,
                                                      bool copyFlag) const;
    // WritePatternXml with no song folder, no file list, copy flag off.
    std::unique_ptr<juce::XmlElement> CreatePatternXml() const;

    // The folder inside which songs read and write "block_audio_quick_load" and
    // "force_streaming_audio" (the options' test-song folder; none by default). Any thread.
    static void SetTestSongFolder(const juce::File& folder);
    static juce::File GetTestSongFolder();
    static bool IsInTestSongFolder(const juce::File& songFolder);

    // The audio file a stored "audio_file" names: an absolute path that exists is used as it is;
    // otherwise the file of that name in the song folder's "Audio Files" folder; when that does not
    // exist either, what findInSampleCollection answers for the file name (the server's audio
    // sample collection; an empty answer or no function: not found). Only the stored name's last
    // path component is looked for beside the song, so a stored name never leads out of that
    // folder. The result may name a missing file (the song-folder candidate, else the stored path).
    using SampleFinder = std::function<juce::File(const juce::String& fileName)>;
    static juce::File ResolveAudioFilePath(const juce::String& storedName, const juce::File& songFolder,
                                           const SampleFinder& findInSampleCollection);

    // The packed notes of older files (a "notes" child): count records of 24 bytes in the
    // framework's base-64 memory-block text. A record beyond the decoded data is not read. Each
    // note is added to the store; returns the number added.
    static int ReadPackedNotes(const juce::XmlElement& notesElement, SemitoneArray& store);

    //==========================================================================
    // Kind.
    int GetPatternType() const                      { return patternType; }
    bool IsMidiPattern() const                      { return patternType == midiPattern; }
    bool IsAudioPattern() const                     { return patternType == audioPattern; }
    bool IsDrumPattern() const                      { return patternType == drumPattern; }
    bool IsNotePattern() const                      { return IsMidiPattern() || IsDrumPattern(); }
    // The audio player arrives with the audio-pattern code: until then no pattern has one.
    bool HasAudioPlayer() const                     { return false; }
    bool IsAudioPatternWithoutPlayer() const        { return IsAudioPattern() && ! HasAudioPlayer(); }
    // "pattern" here, "clip_pattern" for a clip.
    const juce::String& GetTagName() const          { return tagName; }

    // change_count + 1 (16 bits, wrapping) after every change of notes, loop or audio settings.
    void MarkChanged()                              { ++changeCount; }
    juce::uint16 GetChangeCount() const             { return changeCount; }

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

    //==========================================================================
    // Owned objects.
    AutomationSet* GetAutomationSet() const         { return automationSet.get(); }
    int GetNumDrumSoundAutomationSets() const       { return drumSoundAutomationSets.size(); }
    AutomationSet* GetDrumSoundAutomationSet(int index) const { return drumSoundAutomationSets[index].get(); }
    SemitoneArray* GetSemitoneArray() const         { return semitones.get(); }
    // The way every note enters the pattern (SemitoneArray::AddNote).
    void AddNote(NoteData* note);
    ScaleLockData* GetScaleLockData() const         { return scaleLock.get(); }
    KeyChangeList* GetKeyChangeList() const         { return keyChanges.get(); }
    // The envelope of each played pass of an audio pattern, and the fades at the pattern's start
    // and end on the timeline (release positions relative to the pattern's end).
    AudioEnvelopeData* GetPatternEnvelope() const   { return patternEnvelope.get(); }
    AudioEnvelopeData* GetTimelineEnvelope() const  { return timelineEnvelope.get(); }
    // Timeline fades: attack - start offset, release - sustain offset.
    double GetFadeInLength() const;
    double GetFadeOutLength() const;
    // The audio attributes of an audio pattern without a player, as read (name, text).
    const juce::StringPairArray& GetKeptAudioAttributes() const { return keptAudioAttributes; }

    //==========================================================================
    // Plain accessors.
    bool IsLocked() const                           { return locked; }
    // Stores the flag (unlocking clears the cached preview once the timeline view keeps one).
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
    // Stores the three values as given (readers and copies; edits use the setters below).
    void SetLoopRegion(double start, double end, double playStart);
    double GetLoopXfadeLength() const               { return loopXfadeLength; }
    double GetPlayPosition() const                  { return playPosition; }
    bool IsPlaying() const                          { return playing; }
    bool IsStartQueued() const                      { return startQueued; }
    bool IsStopQueued() const                       { return stopQueued; }
    bool IsPlayingOrQueued() const                  { return playing || startQueued || stopQueued; }
    void SetPlayFlags(bool isPlaying, bool isStartQueued, bool isStopQueued);
    bool IsRecording() const                        { return recording; }
    bool IsRecordingIntoNewClip() const             { return recordingIntoNewClip; }
    bool IsActive() const                           { return active; }
    bool IsReverseAudio() const                     { return reverseAudio; }
    bool GetBlockAudioQuickLoad() const             { return blockAudioQuickLoad; }
    void SetBlockAudioQuickLoad(bool on)            { blockAudioQuickLoad = on; }
    bool GetForceStreamingAudio() const             { return forceStreamingAudio; }
    // Stores the flag (the audio file is reloaded once audio patterns load files).
    void SetForceStreamingAudio(bool on)            { forceStreamingAudio = on; }
    bool GetStartPlayingOnTransport() const         { return startPlayingOnTransport; }
    void SetStartPlayingOnTransport(bool on)        { startPlayingOnTransport = on; }
    bool GetPlayMutualExclusive() const             { return playMutualExclusive; }
    void SetPlayMutualExclusive(bool on)            { playMutualExclusive = on; }
    TrackColourSource* GetColourSource() const      { return colourSource; }
    void SetColourSource(TrackColourSource* source) { colourSource = source; }
    double GetRenderPosition() const                { return renderPosition; }
    void SetRenderPosition(double x)                { renderPosition = x; }
    bool IsTimelineEnvelopeOn() const               { return timelineEnvelopeOn; }
    void SetTimelineEnvelopeOn(bool on)             { timelineEnvelopeOn = on; }
    bool NeedsRefresh() const                       { return needsRefresh; }
    void SetNeedsRefresh(bool on)                   { needsRefresh = on; }
    int GetColorIndex() const                       { return colorIndex; }
    void SetColorIndex(int index)                   { colorIndex = index; }
    const juce::String& GetKeyString() const        { return keyString; }
    const juce::String& GetIconName() const         { return iconName; }
    double GetPlayBackRatio() const                 { return playBackRatio; }
    double GetOriginalFileBpm() const               { return originalFileBpm; }
    double GetDefaultFileBpm() const                { return defaultFileBpm; }
    double GetAudioFileLengthBeats() const          { return audioFileLengthBeats; }
    double GetAccent() const                        { return accent; }
    bool GetSnapToGrid() const                      { return snapToGrid; }
    void SetSnapToGrid(bool on)                     { snapToGrid = on; }
    int GetLastNoteAutomationFunction() const       { return lastNoteAutomationFunction; }
    void SetLastNoteAutomationFunction(int function) { lastNoteAutomationFunction = function; }
    bool IsSwingEnabled() const                     { return swingEnabled; }
    int GetFirstDrumNote() const                    { return firstDrumNote; }
    int GetNoteCursor(int pitch) const              { return juce::isPositiveAndBelow(pitch, 128) ? noteCursors[pitch] : -1; }
    double GetControllerStartValue(int index) const { return juce::isPositiveAndBelow(index, 8) ? controllerStartValues[index] : -1.0; }
    // The generator for probability and jitter: seeded with 242, reseeded from the uid on reading.
    juce::Random& GetRandom()                       { return random; }

    //==========================================================================
    // Placement on the timeline and the loop region.

    // Moves the pattern keeping its length: a relative x is added to start_beat; the start
    // becomes x, 0 when negative; the end follows (keeping the envelope). Returns the new start.
    double MoveStartKeepingLength(double x, bool absolute);
    // end_beat := start_beat + length, for lengths above 0.
    void SetLengthBeats(double length);
    void SetLoopStartBeat(double x, bool keepEnd);
    void SetLoopEndBeat(double x, bool keepStart);
    // With "loop" on the viewport upper bound becomes length; then SetLoopEndBeat (loop start +
    // length, false).
    void SetLoopLength(double length);
    // Moves the region keeping its length, inside the viewport bounds.
    void MoveLoopRegion(double x);
    // One loop length earlier / later, when that stays inside the bounds; the viewport follows.
    void MoveLoopRegionLeft();
    void MoveLoopRegionRight();
    // Differing by 1e-4 or more: loop_play_start := x clamped to [0, loop_end_beat]; the paste
    // marker moves there.
    void SetLoopPlayStart(double x);
    void SetLooping(bool on);
    // stop_queued := false, end_beat := 3000000.
    void MakeOpenEnded();
    // Every note shifted by delta; notes pushed before 0 wrap by wrapLength.
    void ShiftAllNotes(double delta, double wrapLength);
    // No notes, no automation curve, no audio player.
    bool IsEmptyPattern() const;
    // A note pattern's last note end; an audio pattern with a player its file length; else 0.
    double GetContentLengthBeats() const;

    //==========================================================================
    // Editor view (piano roll).

    struct Extent
    {
        double earliest = 0.0, latest = 0.0;
        int lowest = 0, highest = 0;
    };
    // Earliest note start, latest note end, lowest and highest pitch (an empty store gives
    // 2147483647, 0, 2147483647, -1).
    Extent GetPitchAndTimeExtent() const;
    void ZoomToNotes(bool fitTime);
    void ZoomAll();
    // On a change, width := max (pixels, 100).
    void SetViewWidth(int pixels);
    int GetViewWidth() const                        { return viewWidth; }
    void SetViewHeight(int pixels);
    int GetViewHeight() const                       { return viewHeight; }
    void ZoomInPianoRoll();
    void ZoomOutPianoRoll();
    void ZoomPitchRange(double factor);
    // Note patterns: the visible beats and pitches widen to cover every note.
    void FitViewportToNotes();
    double GetKeyHeight() const                     { return keyHeight; }
    int GetMinimumKeyHeight() const                 { return minimumKeyHeight; }
    int GetMaximumKeyHeight() const                 { return maximumKeyHeight; }
    // The key-height limits the pattern's construction takes from the interface scale:
    // minimum = max (second row height / 2, standard row height / 4), maximum = 2 x standard.
    void SetKeyHeightLimits(int minimum, int maximum);
    static void ComputeKeyHeightLimits(int standardRowHeight, int secondRowHeight, int& minimum, int& maximum);

    bool HasSavedRegion() const;
    void SaveRegion();
    // 0 without a saved region, when the selection starts where it does, or when the lengths
    // differ; else copies the saved region's notes to the selection start and returns 1.
    int CopySavedRegionToSelection();

    //==========================================================================
    // Pitch range, scale lock, time signature, grid, selection, paste marker, lasso.

    int GetLowNote() const                          { return lowNote; }
    int GetHighNote() const                         { return highNote; }
    int GetLowNoteBound() const                     { return lowNoteBound; }
    int GetHighNoteBound() const                    { return highNoteBound; }
    void SetLowNote(int pitch);
    // Posts (DT_PATTERN, DF_VIEWPORT_NOTE_HIGH) on a change.
    void SetHighNote(int pitch);
    // The window's top row becomes top, its height kept; posts (DT_PATTERN,
    // DF_VIEWPORT_NOTE_LOW) on a change.
    void MoveNoteRange(int top);
    // Drum patterns only: 0..127.
    void SetLowNoteBound(int pitch);
    void SetHighNoteBound(int pitch);
    void SetDrumPitchRange(bool on);
    bool IsPitchAllowed(int pitch) const;
    int StepToAllowedPitch(int pitch, bool flag) const;
    int CountAllowedSteps(int from, int to) const;
    int OffsetForAllowedSteps(int from, int n) const;
    int GetScaleStepsPerOctave() const;
    // Recounts the visible rows; returns high_note.
    int UpdateVisiblePitchCount();
    int GetVisiblePitchCount() const                { return visiblePitchCount; }
    bool IsScaleLockActive() const                  { return scaleLock != nullptr && scaleLock->IsActive(); }
    void SetScaleLock(const ScaleLockData& settings);
    void SetScaleLockActive(bool on);
    void ApplyScaleChange(const ScaleLockData& settings);
    double GetPitchScrollOffset() const             { return pitchScrollOffset; }
    void SetPitchScrollOffset(double x)             { pitchScrollOffset = x; }

    int GetTimeSignatureNumerator() const           { return timeSignatureNumerator; }
    int GetTimeSignatureDenominator() const         { return timeSignatureDenominator; }
    void SetTimeSignatureNumerator(int n)           { ChangeTimeSignature(n, timeSignatureDenominator); }
    void SetTimeSignatureDenominator(int d)         { ChangeTimeSignature(timeSignatureNumerator, d); }
    void ChangeTimeSignature(int numerator, int denominator);
    double GetBeatsPerBar() const;

    double GetGridSize() const                      { return gridSize; }
    // Values not above 0 are ignored.
    void SetGridSize(double size)                   { if (size > 0.0) gridSize = size; }
    bool GetUseAdaptiveGrid() const                 { return useAdaptiveGrid; }
    void SetUseAdaptiveGrid(bool on)                { useAdaptiveGrid = on; }
    bool GetUseTriplets() const                     { return useTriplets; }
    void SetUseTriplets(bool on)                    { useTriplets = on; }
    double GetDefaultNoteSize() const               { return defaultNoteSize; }
    void SetDefaultNoteSize(double size)            { defaultNoteSize = size; }

    double GetSelectionStartBeat() const            { return selectionStart; }
    double GetSelectionEndBeat() const              { return selectionEnd; }
    double GetSelectionLength() const               { return selectionEnd - selectionStart; }
    // The beat clamped to the viewport bounds.
    void SetSelectionStartBeat(double beat);
    void SetSelectionEndBeat(double beat);
    double GetPasteMarker() const                   { return pasteMarker; }
    // Differing by 1e-4 or more: the beat clamped to the viewport bounds; posts (DT_PATTERN,
    // DF_PASTE_MARKER).
    void SetPasteMarker(double beat);

    double GetLassoAnchorBeat() const               { return lassoAnchorBeat; }
    void SetLassoAnchorBeat(double beat)            { lassoAnchorBeat = beat; }
    double GetLassoCurrentBeat() const              { return lassoCurrentBeat; }
    void SetLassoCurrentBeat(double beat)           { lassoCurrentBeat = beat; }
    int GetLassoAnchorPitch() const                 { return lassoAnchorPitch; }
    void SetLassoAnchorPitch(int pitch)             { lassoAnchorPitch = pitch; }
    int GetLassoCurrentPitch() const                { return lassoCurrentPitch; }
    void SetLassoCurrentPitch(int pitch)            { lassoCurrentPitch = pitch; }

    void SetShowStepSequencer(bool on)              { showStepSequencer = on; }
    // Drum patterns with the flag set.
    bool ShowsStepSequencer() const                 { return IsDrumPattern() && showStepSequencer; }
    void SetStepSequencerMode(bool on)              { stepSequencerMode = on; }
    // Drum patterns always; MIDI patterns the member; others never.
    bool IsStepSequencerMode() const;

    //==========================================================================
    // Viewport overrides: SetViewportStart moves the window keeping its width (an audio pattern
    // with a player stays inside the file); SetViewportUpperBound stores max (x, 0) and moves an
    // envelope end that sat at 0 or at the old bound to the new bound.
    double ScrollTo(double position) override       { return SetViewportStart(position); }
    void SetUpperBound(double value) override       { SetViewportUpperBound(value); }
    double SetViewportStart(double x);
    void SetViewportUpperBound(double x);

    void DeselectAllNotes();

protected:
    // The second construction step.
    void Initialise();
    void SetTagName(const juce::String& name)       { tagName = name; }
    // Unfrozen region kept by a frozen clip.
    double unfrozenPlayStart = 0.0, unfrozenRegionStart = 0.0, unfrozenRegionEnd = 0.0;
    bool startQueued = false;
    bool stopQueued = false;
    bool playing = false;

    // Attributes the pattern reads or writes itself; the others are kept as read. A subclass
    // with attributes of its own adds them.
    virtual bool IsKnownAttribute(const juce::String& name) const;

private:
    static bool IsKnownChild(const juce::String& tag);
    void ReadAudioAttributes(const juce::XmlElement& element, bool inTestSongFolder);
    void WriteAudioAttributes(juce::XmlElement& element, bool inTestSongFolder) const;
    void RecomputeKeyHeight();
    int NearestVisiblePitch(int pitch) const;
    int StepRows(int pitch, int rows) const;

    // Load-audio job parameters.
    juce::String loadFilePath;
    double loadGain = 1.0, loadPan = 0.0, loadBpm = 120.0, loadFileTempo = 0.0;
    bool loadTimestretching = false, loadPreservePitch = false;
    double loadPitchRatio = 1.0, loadFinePitchOffset = 0.0;
    bool loadReverse = false;

    // Identity and placement.
    juce::String tagName { "pattern" };
    int patternType = 0;
    int trackIndex = -1;
    int attachIndex = -1;
    juce::WeakReference<GraphTEObject> ownerTrack;
    juce::String keyString;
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
    std::unique_ptr<AudioEnvelopeData> patternEnvelope;
    std::unique_ptr<AudioEnvelopeData> timelineEnvelope;
    std::unique_ptr<AudioEnvelopeData> renderEnvelope;
    double loopXfadeLength = 0.0;
    double selectionStart = 0.0, selectionEnd = 4.0;
    int lowNote = 48, highNote = 61;
    int lowNoteBound = 0, highNoteBound = 127;
    int timeSignatureNumerator = 4, timeSignatureDenominator = 4;

    // Owned objects and stored settings.
    SemitoneArray::Ptr semitones;
    AutomationSet::Ptr automationSet;
    juce::ReferenceCountedArray<AutomationSet> drumSoundAutomationSets;
    ScaleLockData::Ptr scaleLock;
    const SwingPreset* swingPreset = nullptr;
    bool swingEnabled = true;
    double defaultFileBpm = 0.0;
    juce::uint16 changeCount = 0;
    double bpm = 0.0;
    bool stepSequencerMode = false;
    bool startPlayingOnTransport = false;
    bool playMutualExclusive = true;
    double releaseProgress = 1.0;
    bool useTriplets = false;
    bool active = true;
    double defaultNoteSize = -1.0;
    double playPosition = 0.0;
    bool useAdaptiveGrid = false;
    double gridSize = 0.25;
    bool snapToGrid = true;
    juce::ReferenceCountedArray<NoteData> soundingNotes;
    juce::CriticalSection soundingNotesLock;
    juce::ReferenceCountedArray<NoteData> recordedNotes;
    juce::CriticalSection recordedNotesLock;
    int noteCursors[128];
    bool showStepSequencer = true;
    int lastNoteAutomationFunction = 0;
    double playBackRatio = 1.0;
    double originalFileBpm = 0.0;
    double renderPosition = 0.0;
    int firstDrumNote = firstDrumNoteDefault;
    int pendingJob = noJob;
    NoteArray::Ptr pasteNotes;
    int pasteNoteIndex = -1;
    juce::String midiFilePath;
    bool clearedOnStop = false;
    int colorIndex = -1;
    int visiblePitchCount = 14;
    int viewWidth = 0, viewHeight = 0;
    int minimumKeyHeight = 0, maximumKeyHeight = 0;
    double keyHeight = 0.0;
    juce::String iconName;
    juce::String audioFilePath;
    std::unique_ptr<KeyChangeList> keyChanges;
    double audioFileLengthBeats = 0.0;
    juce::Random random { 242 };
    juce::String patternFilePath;
    double controllerStartValues[8];
    bool needsRefresh = false;
    bool reverseAudio = false;
    bool blockAudioQuickLoad = true;
    bool forceStreamingAudio = false;
    TrackColourSource* colourSource = nullptr;
    int editorIndex = -1;
    double savedRegionStart = -1.0, savedRegionEnd = -1.0;
    bool flagAfterSavedRegion = false;
    double accent = 0.5;
    int accentVelocityBoost = 0;
    double clipRecordBeat = 0.0;
    double declickLevels[4] = { -1.0, -1.0, -1.0, -1.0 };

    // Editor state.
    double pasteMarker = 0.0;
    double lassoAnchorBeat = 0.0, lassoCurrentBeat = 0.0;
    int lassoAnchorPitch = 0, lassoCurrentPitch = 0;
    double pitchScrollOffset = 0.0;

    // Kept as read: the audio attributes of an audio pattern without a player, and what this
    // class does not know (attributes, then children), written back in the order read.
    juce::StringPairArray keptAudioAttributes;
    juce::StringPairArray keptForeignAttributes;
    juce::OwnedArray<juce::XmlElement> keptForeignChildren;

    JUCE_DECLARE_NON_COPYABLE(PatternData)
};
