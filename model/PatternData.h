#pragma once
#include "model/GraphTEObject.h"
#include "model/ViewportData.h"

#include "model/AutomationSet.h"
#include "model/NoteArray.h"
#include "model/ScaleLockData.h"
#include "model/SemitoneArray.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class AudioEnvelopeData;
class BaseAudioPlayer;
class StreamProcessorData;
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
// Nothing read is lost: an audio pattern whose file is not found keeps its audio attributes as
// read and writes them back in their place (one whose file loads writes its player's values);
// attributes and children this class does not know are kept too and written after its own, in the
// order read.
//
// Locks: none of its own for the members here; changed under the graph server's lock like the
// rest of the model. The sounding and recorded note lists each have their own lock.
class PatternData : public GraphTEObject,
                    public ViewportData,
                    public juce::ThreadPoolJob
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
    // Ends playback: the sounding notes are released (at the block start), the play flags
    // (playing, start and stop queued) cleared and the play position put at loop_play_start.
    virtual void StopPlayback();
    virtual void SetRecordingIntoNewClip(bool on)   { recordingIntoNewClip = on; }
    virtual bool IsClipPattern() const              { return false; }
    virtual bool IsFrozen() const                   { return false; }

    //==========================================================================
    // XML.

    // A new element named after GetTagName. referencedFiles collects audio files a song copy must
    // take along; copyFlag leaves the player's file reference unchanged.
    virtual std::unique_ptr<juce::XmlElement> WritePatternXml(const juce::File& songFolder,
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
    bool HasAudioPlayer() const                     { return audioPlayer != nullptr; }
    bool IsAudioPatternWithoutPlayer() const        { return IsAudioPattern() && ! HasAudioPlayer(); }
    // "pattern" here, "clip_pattern" for a clip.
    const juce::String& GetTagName() const          { return tagName; }

    // change_count + 1 (16 bits, wrapping) after every change of notes, loop or audio settings.
    void MarkChanged()                              { ++changeCount; }
    juce::uint16 GetChangeCount() const             { return changeCount; }

    //==========================================================================
    // Tempo. x differing from the tempo by 1e-4 or more becomes the tempo and is given to the
    // automation set; an audio pattern whose player does not stretch first scales its times by
    // new / old tempo. The audio player always takes x as its song tempo.
    void SetBpm(double bpm);
    double GetBpm() const                           { return bpm; }

    // Attachment: with a track, the track number := the track's song index and the attach index
    // := index; the track becomes the owner. Null changes nothing.
    void AttachToTrack(TrackData* track, int index);
    int GetTrackIndex() const                       { return trackIndex; }
    int GetAttachIndex() const                      { return attachIndex; }
    TrackData* GetOwnerTrack() const;

    //==========================================================================
    // Playback.
    //
    // Once per audio block the track asks each of its playing patterns to render the part of the
    // block the pattern covers: the song range becomes a range of pattern beats (with looping),
    // and the notes that start, end or retrigger in it go to the track as timed MIDI messages
    // (TrackData::SendMidiMessage), stamped in milliseconds from the block's stamp
    // (AudioInterfaceProcessor::GetLastCallbackTime) at their sample inside the block.
    //
    // Sounding notes: at most one per pitch, kept in the order of their note-ons in storage
    // reserved with the pattern; each entry holds a reference to its note. The list has its own
    // lock, held only while one entry is read or changed, never while a message is sent.
    //
    // Rendering (RenderBlock, RenderEvents, RenderNotes, the note messages): audio thread, under
    // the graph server's lock; nothing allocates (but see SendNoteOn for MPE), nothing is logged.
    // The other operations run on the request thread under the same lock unless their comment
    // says otherwise. Whoever removes a sounding note from the pattern first releases it here,
    // so that the audio thread never drops a note's last reference.

    // One block: track is the owner and becomes the pattern's parent; songBeat and lengthBeats
    // the block's song range; blockOffset the beats inside the block where the range begins.
    virtual void RenderBlock(TrackData* track, double songBeat, double lengthBeats, double blockOffset);
    // A range of pattern beats that does not cross the loop end: playing := true, start no
    // longer queued; notes of note patterns.
    virtual void RenderEvents(double patternBeat, double lengthBeats, double blockOffset);
    // The note-ons, note-offs and retriggers of the notes in [patternBeat, patternBeat +
    // lengthBeats); blockOffset is added to every message's beat.
    void RenderNotes(double patternBeat, double lengthBeats, double blockOffset);
    // beat: a pattern beat plus block offset. A note that loses its probability draw is sent with
    // velocity 0 (and still ended later). In MPE mode (the rack's first processor is marked) the
    // note takes the next MPE channel and its note-on comes between a centred pitch wheel and
    // controller 74 = 64 on that channel (NoteData::SetMidiChannel: a note played in MPE mode for
    // the first time makes its three MPE curves there). The note becomes the sounding note of its
    // pitch.
    void SendNoteOn(NoteData* note, double beat);
    // Nothing for null or without a parent; a negative beat means the note's end. Velocity 0 on
    // the note's MIDI channel when it has MPE on, else on channel 1.
    void SendNoteOff(NoteData* note, double beat);
    // Stamps a copy of the message at the beat and hands it with the note to the owning track.
    void SendMidiToTrack(const juce::MidiMessage& message, double beat, const NoteData* note);

    // Ends (at the block start) and removes every entry with the note's uid or pitch, then
    // appends the note. Null: nothing.
    void RememberSoundingNote(NoteData* note);
    // Removes the first entry of that pitch.
    void ForgetSoundingNote(int pitch);
    // A sounding entry of the note's pitch exists.
    bool IsNoteSounding(const NoteData* note) const;
    int GetNumSoundingNotes() const;
    // Every entry ended at the beat; the list emptied. Any thread that may send to the track.
    void ReleaseAllNotes(double beat);
    // Note patterns: every entry whose end is at or after the beat is ended there; then the whole
    // list is emptied (a loop seam).
    void ReleaseNotesEndingBy(double beat);
    // ReleaseAllNotes for note patterns.
    void FlushNotesAt(double beat);

    // ResetPlayback; a looping pattern returns start_beat unchanged. Otherwise, with songBeat
    // and period both non-zero, start_beat := the next period boundary after songBeat (a whole
    // period on when songBeat is on one); returns start_beat.
    virtual double StartPlayback(double songBeat, double period);
    // Suppression cleared on every note, no release running, start queued and stop not.
    void ResetPlayback();
    void ClearSuppressPlayback();
    // The pattern beat of a song beat (see PatternDataPlayback.cpp); wrapToLoopEnd gives a result
    // on the loop start as the loop end.
    double SongToPatternBeat(double songBeat, bool wrapToLoopEnd) const;
    // "active" (an audio pattern's player arrives with the audio code).
    bool IsActiveForPlayback() const                { return active; }
    // On a change: stores it and posts (DT_NOTE, DF_ACTIVE).
    void SetActive(bool on);
    // The selected slot of the first chain of the owning track's rack, or null.
    StreamProcessorData* GetFirstSignalChainProcessor() const;
    double GetReleaseProgress() const               { return releaseProgress; }
    int GetAccentVelocityBoost() const              { return accentVelocityBoost; }

    // A drum note's velocity under jitter j (0..1): l = round (j x 127), h = l / 2; when h is
    // above 0 a draw from [127 - l, 127) when velocity + h >= 128, [0, l) when velocity < h,
    // else [velocity - h, velocity + h). Any thread.
    static int JitterVelocity(int velocity, double jitter, juce::Random& random);
    // A drum sound's pan under jitter j: pan + r, r drawn from [-j, j); past 1 it becomes 1 - r,
    // past -1 it becomes -1 - r. Any thread.
    static double JitterPan(double pan, double jitter, juce::Random& random);

    //==========================================================================
    // Owned objects.
    AutomationSet* GetAutomationSet() const         { return automationSet.get(); }
    int GetNumDrumSoundAutomationSets() const       { return drumSoundAutomationSets.size(); }
    AutomationSet* GetDrumSoundAutomationSet(int index) const { return drumSoundAutomationSets[index].get(); }
    SemitoneArray* GetSemitoneArray() const         { return semitones.get(); }
    // The way every note enters the pattern: a note of no length (within 1e-4) gets
    // "default_note_size" (0.25 when that is not above 0); SemitoneArray::AddNote; marks changed.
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

    //==========================================================================
    // Note editing. Under the graph server's lock. A pattern without notes (an audio pattern)
    // changes nothing unless said otherwise; notes held by a running recording are never removed.
    // "The other selected notes" are the selected notes whose uid differs from the focus note's.

    // A new note (velocity 127) of that pitch from start to end, added with AddNote. Returns it.
    NoteData* AddNewNote(int pitch, double start, double end);
    // Removes the note at index of the pitch unless it is being recorded; marks changed.
    void RemoveNote(int pitch, int index);
    // The selected notes that are not being recorded; releases the sounding notes; marks changed.
    void RemoveSelectedNotes();
    // A drum sound was removed: the pitch's notes go and every higher pitch moves down one.
    void MoveNotesToPitch(int pitch);
    // Drum sounds reordered: the notes of the two pitches change places.
    void MoveNoteToPitch(int pitchA, int pitchB);
    // Per pitch, the first and the last selected note become one.
    void GlueSelectedNotes();
    // Each selected note's start moves toward the nearest line of the grid by strength (0..1),
    // its length kept.
    void QuantizeNotes(double strength, double grid);
    // Each note ends before its follower; a follower with the same start is removed.
    void TrimAdjacentOverlaps();
    // Every selected note's start (end) moves by delta.
    void NudgeSelectedNotesStart(double delta);
    void NudgeSelectedNotesEnd(double delta);
    // Lengths above 0: every selected note ends length after its start, then the selected notes'
    // overlaps are resolved.
    void SetSelectedNotesLength(double length);
    // Moves the selection (see PatternDataEditing.cpp). focus is the note the move refers to
    // (null: none); x is its new start (absolute) or the distance (relative); snap rounds to
    // "grid_size". Returns whether a note did not land where asked (for a relative move: whether
    // x is not 0).
    bool MoveSelectedNotes(NoteData* focus, double x, bool absolute, bool snap);
    // MoveSelectedNotes, then NotifyChanged (true).
    bool MoveSelectedNotesAndNotify(NoteData* focus, double x, bool absolute, bool snap);
    // The focus note's start (end) becomes x, the other selected notes' move by as much. False
    // without a focus note.
    bool SetSelectedNotesStart(double x);
    bool SetSelectedNotesEnd(double x);
    // Moves the selection by the distance from pitch b to pitch a, counted in scale steps under
    // the scale lock unless ignoreScale.
    void TransposeTo(int a, int b, bool ignoreScale);
    // Moves the selected notes (all notes when all is set) by steps (scale steps under the scale
    // lock unless ignoreScale); nothing moves when a moved note would leave the allowed range
    // (GetTransposeRange). Releases the sounding notes first; ends with NotifyChanged (true).
    void TransposeSelectedNotes(int steps, bool all, bool ignoreScale);
    // The same in plain semitones.
    void TransposeSelectedNotesByOctaves(int semitones);
    // 0..127; for a drum pattern firstDrumNote .. firstDrumNote + drumSoundCount - 1.
    static void GetTransposeRange(bool drum, int firstDrumNote, int drumSoundCount, int& low, int& high);
    // Note patterns: the property of every selected note (DF_PAN, DF_PAN_LOGARITHMIC, DF_VELOCITY,
    // DF_FILTER_LOW_CUT, DF_FILTER_HIGH_CUT, DF_REVERSE, DF_PITCH_OFFSET, DF_SUB_DIVIDE,
    // DF_PUSH_PULL (the start), DF_VELOCITY_JITTER, DF_PAN_JITTER, DF_PROBABILITY), one
    // (DT_NOTE, dataFunction) notice per note. Other data functions change nothing.
    void SetSelectedNotesProperty(int dataFunction, const DataVar& value);
    // With a note: its velocity set to (absolute) or moved by (relative) v. Without: the focus
    // note likewise, the other selected notes keeping their distance to it (absolute) or moved by
    // v (relative). 1..127. Posts (DT_NOTE, DF_VELOCITY).
    void SetNoteVelocity(NoteData* note, int v, bool absolute);
    // After an edit: resort re-sorts every pitch and resolves the selected notes' overlaps; the
    // swing is applied again; the timeline fades are kept consistent.
    void NotifyChanged(bool resort = false);
    // Only for start_beat < x < end_beat: a deep copy becomes the part from x on, this pattern
    // ends at x. Null otherwise.
    Ptr SplitAt(double x);
    // SplitAt, the right-hand pattern handed to the pattern's track. Null while the pattern
    // records, without a track, or when SplitAt gives nothing.
    static Ptr SplitTrackPatternAt(PatternData* pattern, double x);
    // Takes in the notes of a pattern that starts at or after this one (see PatternDataEditing.cpp).
    void AppendPattern(const PatternData* other);
    // A deep copy with every loop pass written out as notes and "loop" off.
    Ptr CreateUnrolledCopy() const;
    // The automation set's times, the loop region, loop_play_start, the viewport and its upper
    // bound and the audio file length multiplied by factor (above 0 only).
    void ScaleTime(double factor);

    // Automation taken over from the track. A copy of the curve, with the time before start_beat
    // removed (the value at start_beat becomes its first point), replaces the pattern's curve of
    // the same target. Returns the copy; null for null.
    AutomationCurve* AddAutomationCurve(const AutomationCurve* curve);
    // The curve at index of the owning track's rack set (a negative index: every curve, from
    // the last to the first) copied in with AddAutomationCurve. Nothing without track or rack.
    void PrintAutomation(int index);
    // Every curve of the pattern's set and of the drum-sound sets resolves its target again
    // with the lookups of the object that now holds the targets.
    void RetargetAutomation(const AutomationCurve::FindByUid& findByUid,
                            const AutomationCurve::FindByTypeAndIndex& findByTypeAndIndex);
    // Removes from those sets every curve whose target the lookup no longer finds.
    void UnlinkAutomation(const AutomationCurve::FindByUid& findByUid);

    //==========================================================================
    // Colours, note look-ups and lanes.

    // The scheme's pattern palette, registered by the interface (null removes it). The clip
    // palette is the one registered with ClipSceneListData::SetPaletteSource. Any thread.
    static void SetPatternPaletteSource(TrackColourSource* palette);
    // With a colour source: its entry for the attach index. Otherwise color_index (a negative one
    // replaced by the owner track's) in the clip palette when clipGridShown and the owner track
    // is in a song, else in the pattern palette, modulo the palette's size; the palette's default
    // colour for a negative index or an empty palette; without a palette the object's own colour.
    juce::uint32 GetColourFor(bool clipGridShown) const;
    // GetColourFor (false): the song does not yet tell which view it shows.
    juce::uint32 GetColour() const override;
    // On a change: stores it and marks changed.
    void SetColorIndex(int index);

    bool HasFocusNote() const                       { return semitones->HasFocusNote(); }
    int GetNumNotesAtSemitone(int pitch) const      { return semitones->GetNoteCountAt(pitch); }
    NoteData* GetNoteAtSemitone(int pitch, int index) const { return semitones->GetNoteAt(pitch, index); }
    int FindNoteAtSemitone(int pitch, double x, int cursor, bool& inside) const { return semitones->FindAt(pitch, x, cursor, inside); }
    // Null for a pitch outside 0..127.
    NoteArray* GetNoteArray(int pitch) const        { return semitones->GetRow(pitch); }
    // NoteArray::CollectInRange on every pitch: cursors holds 128 per-pitch cursors; writes at
    // most capacity notes into out and returns how many. No allocation.
    int CollectNotesInRange(double from, double to, int* cursors, NoteData** out, int capacity) const;
    int IndexOfNote(const NoteData* note) const     { return semitones->IndexOf(note); }
    NoteArray::Ptr GetAllNotes() const              { return semitones->GetAllNotes(); }
    NoteArray::Ptr GetSelectedNotes() const         { return semitones->GetSelectedNotes(); }
    // The focus note, else the last added or focused note / the focus note only.
    NoteData* GetFocusNote() const                  { return semitones->GetFocusNote(); }
    NoteData* GetCurrentFocus() const               { return semitones->GetCurrentFocus(); }
    bool HasSelectedNotes() const;
    bool HasNotes() const                           { return ! semitones->IsEmpty(); }
    bool HasNotesAtPitch(int pitch) const           { return semitones->GetNoteCountAt(pitch) > 0; }
    // Every note in the scale (all notes without scale lock); posts (DT_NOTE, DF_SELECT_ALL),
    // then (DT_NOTE, DF_SELECT).
    void SelectAllNotes();
    // Focuses the note; the paste marker moves to its start when it exists.
    void FocusNoteAt(int pitch, int index, bool select);
    void SelectRunFrom(int pitch, double from, double length) { semitones->SelectRunFrom(pitch, from, length); }
    // Note patterns: selects the notes in the rectangle (in the scale under scale lock).
    void LassoSelect(double from, double to, int lowPitch, int highPitch);
    void RemoveAllNotes();
    void RemoveNotesAtPitch(int pitch);
    // Note patterns: a copy of the pitch's row inserted above it (then NotifyChanged) / an empty
    // row inserted at the pitch.
    void DuplicatePitchRow(int pitch);
    void InsertPitchRow(int pitch);
    void ApplyVelocityCurveToNotes()                { semitones->ApplyVelocityCurve(); }

    // The piano roll's note-automation lane: 0 (none) or one of the note properties of
    // SetSelectedNotesProperty; any other id is ignored. See the .cpp for the notices.
    void SetNoteAutomationFunction(int dataFunction);
    int GetNoteAutomationFunction() const           { return noteAutomationFunction; }
    // Whether a data function is one of the note properties a lane can show.
    static bool IsNoteLaneFunction(int dataFunction);
    // The property back at its default (push-pull: the start rounded to the grid, length kept).
    // Nothing for null or another data function.
    void ResetNoteProperty(NoteData* note, int dataFunction);
    void ResetNotePropertyAtPitch(int pitch, int dataFunction);

    // The first drum-sound set that holds a curve and targets that uid; null otherwise.
    AutomationSet* FindDrumSoundAutomationSet(const juce::Uuid& drumSoundUid) const;
    // A new drum-sound set with the pattern's tempo, targeting the uid, appended and parented
    // to drumSound (may be null).
    AutomationSet* CreateDrumSoundAutomationSet(const juce::Uuid& drumSoundUid, GraphTEObject* drumSound);
    // Curves of the pattern's set and of every drum-sound set that target the object.
    void RemoveCurvesOfTarget(const GraphTEObject* object);
    // The pattern, one of its notes (focused when select), its automation set or one of its
    // curves (made the only selected one when select) with that uid. Null without a parent.
    GraphTEObject* FindObjectByUid(const juce::String& uidText, bool select);

    bool GetSwingEnabled() const                    { return swingEnabled; }
    void SetSwingEnabled(bool on);
    const SwingPreset* GetSwingPreset() const       { return swingPreset; }
    // Not owned: the caller keeps it alive while it is set.
    void SetSwingPreset(const SwingPreset* preset);
    // The notes' distances from the grid written into the preset as its offsets.
    void WriteSwingFromNotes(SwingPreset* preset) const;

    // Editor state.
    int GetTapBeatCount() const                     { return tapBeatCount; }
    // Count, end_beat and loop end := n; posts (DT_SONG, DF_TAP_BEAT_RECORD, n).
    void SetTapBeatCount(int n);
    // On a change: switching off deselects the automation curves; posts (DT_PATTERN,
    // DF_SHOW_CURVE_EDITOR, on) and, when on outside the touch layout, (DT_GLOBAL,
    // DF_HIDE_PLUGIN_EDITOR).
    void SetShowCurveEditor(bool on);
    bool IsCurveEditorShown() const                 { return curveEditorShown; }
    void SetShowDrumSoundCurveEditor(bool on)       { drumSoundCurveEditorShown = on; }
    bool IsDrumSoundCurveEditorShown() const        { return drumSoundCurveEditorShown; }
    void SetShowBeatDetectEditor(bool on)           { beatDetectEditorShown = on; }
    bool IsBeatDetectEditorShown() const            { return beatDetectEditorShown; }
    void SetShowNotationView(bool on)               { notationViewShown = on; }
    bool IsNotationViewShown() const                { return notationViewShown; }
    // On a change: posts (DT_DRUM_SOUND, DF_SHOW_INSPECTOR).
    void SetShowDrumSoundInspector(bool on);
    bool IsDrumSoundInspectorShown() const          { return drumSoundInspectorShown; }
    // The view switch of data function 528.
    void SetFunction528Flag(bool on)                { function528Flag = on; }
    bool GetFunction528Flag() const                 { return function528Flag; }
    void SetNewClipMark(bool on)                    { newClipMark = on; }
    bool HasNewClipMark() const                     { return newClipMark; }
    void SetEditorPitch(int pitch)                  { editorPitch = pitch; }
    int GetEditorPitch() const                      { return editorPitch; }
    // Clamped to [0, 1].
    void SetRenderProgress(float p);
    float GetRenderProgress() const                 { return renderProgress; }
    void SetAccent(double a);
    // The note being recorded on MPE member channel slot i (0..14), under the MPE lock. Start
    // makes a new note that takes the message at beat and stores it in the slot; null out of
    // range. Recording thread or request thread.
    static constexpr int numMpeChannelSlots = 15;
    NoteData::Ptr GetMpeChannelNote(int i) const;
    NoteData::Ptr StartMpeChannelNote(const juce::MidiMessage& message, double beat, int i);
    void ClearMpeChannelNote(int i);
    void SetKeyString(const juce::String& text)     { keyString = text; }
    // Stores the name (the icon image comes with the skins).
    void SetIconName(const juce::String& name)      { iconName = name; }
    // An empty key-change list, replacing the one held.
    KeyChangeList* CreateKeyChangeList();

    //==========================================================================
    // Pattern jobs and files.
    //
    // Work that may take long runs as the pattern's own job ("PatternDataJob") on
    // g_worker_thread_pool. One operation is pending at a time (GetPendingJob); scheduling another
    // replaces it. A scheduling call (...Async) stores its arguments, then hands the job to the
    // pool (WorkerThreadPool::RunJob); without a pool nothing runs and the kind goes back to 0
    // (logged). Scheduling: the request thread, under the graph server's lock.
    //
    // Pattern files are the "pattern" element of CreatePatternXml written as an XML document with
    // the extension ".pattern" or ".drumpattern" (exactly so, in lower case). Pattern files and
    // MIDI files are written only inside the folders registered with SetWritableFolders (the song
    // folder and the library); a target elsewhere, or with another extension, is refused (logged).

    static const char* const patternFileExtension;       // ".pattern"
    static const char* const drumPatternFileExtension;   // ".drumpattern"
    // Whether the file name ends in exactly ".pattern" or ".drumpattern".
    static bool HasPatternFileExtension(const juce::File& file);
    // The folders inside which pattern jobs may write, replacing the previous list; the host
    // registers the library and the current song's folder. Any thread.
    static void SetWritableFolders(const juce::Array<juce::File>& folders);
    // Whether the file lies inside one of the registered folders. Any thread.
    static bool IsInWritableFolder(const juce::File& file);

    // Worker-pool thread: runs the operation of the pending kind (kind 3 is not run here yet: see
    // PatternDataFiles.cpp), then clears the kind unless another was scheduled meanwhile.
    JobStatus runJob() override;
    int GetPendingJob() const                       { return pendingJob.load(); }

    // Kind 1: a private copy of the notes is pasted (PasteNotes) by the job; the progress text is
    // "Pasting" for more than 512 notes.
    void PasteNotesAsync(const NoteArray& notes, double position, int pitch);
    // Deselects every note, then adds copies of the notes moved so that the earliest starts at
    // position; with pitch >= 0 they are transposed so that the reference note (among the
    // earliest: the highest pitch in a drum pattern, else the lowest) lands on pitch. Overlaps are
    // trimmed; posts (DT_NOTE, DF_PASTE). Any thread that holds the pattern.
    void PasteNotes(const NoteArray& notes, double position, int pitch);

    // Kind 2, audio patterns with a non-empty name only: the name is resolved against the song
    // folder (ResolveAudioFilePath, no sample collection) and stored as the pattern's audio file;
    // the job loads it (LoadAudioFile) at gain 1, pan 0, stretching and preserving pitch, pitch
    // ratio 1, no fine pitch, not reversed, with the song and file tempo given.
    void LoadAudioFileAsync(const juce::String& fileName, double songTempo, double fileTempo,
                            const juce::File& songFolder);

    // Kind 4 / its body: the notes as a standard MIDI file (960 ticks per quarter note, one
    // track), replacing an existing file. The body runs on the calling thread (the job's).
    void ExportMidiFileAsync(const juce::File& file);
    bool WriteMidiFile(const juce::File& file);
    // The notes as note-on / note-off pairs on channel 1, every tick shifted by tickOffset.
    void FillMidiSequence(juce::MidiMessageSequence& sequence, double ticksPerQuarterNote,
                          double tickOffset) const;
    juce::File GetMidiFilePath() const;

    // Kind 5 / its body: CreatePatternXml written to the file; on success the pattern takes the
    // file's name (not as a name the user set), the matching library list is asked to refresh and
    // (DT_PATTERN, DF_SAVE) is posted.
    void SavePatternFileAsync(const juce::File& file);
    bool SavePatternFile(const juce::File& file);

    // Kind 6: ends an audition for good (its backup dropped), then the job loads the file.
    void LoadPatternFileAsync(const juce::File& file);
    // Kind 7: the job auditions the file.
    void AuditionPatternFileAsync(const juce::File& file);
    // Reads a pattern file into this pattern, keeping its placement (start and end beat, track
    // index, colour index, timeline envelope); the name becomes the file's. True when loaded.
    // Nothing for a missing file, another extension, a file that does not parse or whose root is
    // neither "pattern" nor "clip_pattern". Posts (DT_PATTERN, DF_LOAD) and (DT_DRUM_PATTERN,
    // DF_LOAD) unless the job is asked to stop. Job thread or request thread.
    virtual bool LoadPatternFile(const juce::File& file);
    // The first audition keeps a copy of the pattern as it was; then LoadPatternFile.
    void AuditionPatternFile(const juce::File& file);
    // With an audition running: the copy from before it comes back and (DT_PATTERN, DF_LOAD) is
    // posted.
    void EndAudition();
    bool IsAuditioning() const;
    juce::File GetPatternFilePath() const;

    // Note patterns: copies of the selected notes placed after them (shift: GetDuplicateShift),
    // the copies selected; posts (DT_NOTE, DF_ADD).
    void DuplicateSelectedNotes();
    // The distance copies of notes spanning [a, b) move: for spans of a beat or more, whole
    // multiples of c, the bar doubled until it exceeds the span; below a beat, whole beats.
    static double GetDuplicateShift(double a, double b, int numerator, int denominator);
    // Note patterns: the loop's notes copied to loop end, loop end + loop length, ... while
    // before beat (each target range cleared first). At most maxRepeatedNoteRuns copies.
    void RepeatLoopNotesUntil(double beat);
    // Pitch 0..127: the row cleared from `from` to the loop end (looping) or the viewport end,
    // then notes every step from `from` while before that end. Refused (logged) when that would
    // add more than maxRepeatedNoteRuns notes.
    void FillPitchRow(int pitch, double from, double step);
    // The notes of the pitch (every pitch for -1) whose middle lies in [from, to); marks changed.
    void RemoveNotesInRange(int pitch, double from, double to);
    static constexpr int maxRepeatedNoteRuns = 65536;

protected:
    // Pattern jobs and files: the root element of a pattern file ("pattern" or "clip_pattern"),
    // or null for a missing, oversized or unparsable file or another root.
    static std::unique_ptr<juce::XmlElement> ReadPatternFileRoot(const juce::File& file);
    // The last steps of a load: the name from the file, marked changed, the notices.
    void FinishPatternFileLoad(const juce::File& file);
    void RestoreTrackIndex(int index)               { trackIndex = index; }

private:
    // Stores the kind and hands the job to the pool (kind 0 and a log line without a pool).
    void QueuePatternJob(int kind, const juce::String& progressText, const char* caller);
    juce::CriticalSection jobLock;       // guards the job arguments and the audition backup
    double pastePosition = 0.0;
    int pastePitch = -1;
    PatternData::Ptr auditionBackup;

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
    void ReadAudioAttributes(const juce::XmlElement& element, const juce::File& songFolder, bool inTestSongFolder);
    void WriteAudioAttributes(juce::XmlElement& element, const juce::File& songFolder,
                              juce::Array<juce::File>& referencedFiles, bool inTestSongFolder) const;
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
    std::atomic<int> pendingJob { noJob };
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

    // Colours, note look-ups and lanes.
    static std::atomic<TrackColourSource*> patternPalette;
    int noteAutomationFunction = 0;
    int tapBeatCount = 0;
    bool curveEditorShown = false;
    bool drumSoundCurveEditorShown = false;
    bool beatDetectEditorShown = false;
    bool notationViewShown = false;
    bool drumSoundInspectorShown = false;
    bool function528Flag = false;
    bool newClipMark = false;
    int editorPitch = -1;
    float renderProgress = 0.0f;
    NoteData::Ptr mpeChannelNotes[numMpeChannelSlots];
    juce::CriticalSection mpeChannelNotesLock;

    // Playback.
    static constexpr int maxCollectedNotes = 256;
    // The sounding notes in the order of their note-ons (guarded by soundingNotesLock).
    NoteData::Ptr soundingNotes[128];
    int numSoundingNotes = 0;
    // One pitch's notes of the range being rendered.
    NoteData* collectedNotes[maxCollectedNotes] = {};
    // MPE channels when no graph server hands them out: 2..16.
    int nextLocalMpeChannel = 2;
    TrackData* GetParentTrack() const;
    // Takes out the entry at index (under the lock); null when there is none.
    NoteData::Ptr TakeSoundingNote(int index);
    // Ends (at the block start) and removes every entry with the note's uid or pitch.
    void EndSoundingNotesLike(const NoteData* note);

    // Audio patterns.
    //
    // An audio pattern plays one audio file through a clip player: a whole file of up to a minute
    // in memory, a longer one (or any with "force_streaming_audio") streamed from disk. Loading
    // runs on the worker pool or under the graph server's lock; RenderAudio on the audio thread.
    // Time stretching is not built yet: the stretch settings are kept and written back, and the
    // file plays at its own speed.
public:
    // Loads the pattern's audio (see PatternDataAudio.cpp for the steps). False for an empty path
    // or a file that does not exist (the previous player stays).
    bool LoadAudioFile(const juce::String& path, bool restoring, double gain, double pan, double tempo,
                       bool timestretching, bool preservePitch, double fileBpm, double pitchRatio,
                       double fineOffset, bool reverse, bool extra);
    // The tempo written in the file's name ("Loop 120bpm", "Beat_120_bpm", "Drums bpm 90"), or 0.
    static double ParseBpmFromFileName(const juce::File& file);
    // The tempo a file of lengthBeats (at songBpm) most likely has when it spans a musical number
    // of bars of beatsPerBar beats: strictly between 60 and 180, or 0 when no count fits.
    static double EstimateBpmFromLength(double lengthBeats, double songBpm, double beatsPerBar);
    // The name's tempo when it has one, else the estimate from the file's length at the
    // pattern's tempo (beatsPerBar: the selected song's bar length).
    double EstimateAudioFileBpm(const juce::File& file, double songBpm, double beatsPerBar) const;

    // Player settings: no effect without a player.
    double GetAudioGain() const;
    void SetAudioGain(double gain);
    double GetAudioPan() const;
    void SetAudioPan(double pan);
    double GetAudioTranspose() const;
    void SetAudioTranspose(double semitones, bool absolute);
    double GetAudioFineTune() const;
    void SetAudioFineTune(double semitones);
    bool IsTimestretching() const;
    double GetTimestretchRatio() const;
    // With a player, on a change of the flag: every time of the pattern is scaled (ScaleTime) by
    // the stretch ratio when switching on, by its inverse when switching off; then the player
    // takes the flag (and it is written as "timestretching"). The stretching itself is not built
    // yet: the player keeps the flag and ratio and plays the file at its own speed.
    void SetTimestretching(bool on);
    // SetTimestretching for an audio pattern only.
    void SetTimestretchingIfAudio(bool on);
    bool GetPreservePitch() const;
    void SetPreservePitch(bool on);
    bool IsAudioInMemory() const;
    bool IsAudioStreamed() const;
    double GetAudioPitchSum() const;
    // The stored audio file name when not empty, else the player's file, else empty.
    juce::String GetAudioFileName() const;
    juce::File GetAudioFile() const;
    // What "audio_file" holds when written for songFolder: the file name alone for a file inside
    // the song's "Audio Files" folder, else the full path (added to referencedFiles so that a song
    // copy takes it along). Empty without a player.
    juce::String GetAudioFileReference(const juce::File& songFolder, juce::Array<juce::File>* referencedFiles) const;

    // Tempo of the file: the player's file tempo, or the pattern's tempo without a player.
    double GetFileTempo() const;
    // With a player: the player takes the file tempo (values of 1 or less refused); when it
    // does, the viewport's upper bound and end become the file's length at that tempo and the
    // loop region scales with it. The file still plays at its own speed (no stretching yet).
    void SetFileTempo(double tempo);
    // With a player: play_back_ratio := ratio within 0.25..4; original_file_bpm takes the file
    // tempo while 0; then the file tempo becomes original_file_bpm / play_back_ratio.
    void SetPlayBackRatio(double ratio);
    // The audio's length in beats at the pattern's tempo; 0 without a player.
    double GetAudioLengthBeats(bool stretched) const;
    // The player's sample position of a pattern beat; 0 without a player.
    int BeatsToPlayerSamples(double beats) const;
    void SeekPlayer(double beats);
    void SeekPlayerToLoopPlayStart()                { SeekPlayer(loopPlayStart); }

    // Detected beats: (sample position, strength) pairs, under the beat lock. The analyser comes
    // later; SetDetectedBeats takes its result.
    void SetDetectedBeats(const juce::Array<std::pair<int, float>>& beats);
    int GetDetectedBeatCount() const;
    double GetDetectedBeatPosition(int index) const;
    float GetDetectedBeatStrength(int index) const;

    // Timeline fades (beats, offsets from the pattern's edges; read with GetFadeInLength and
    // GetFadeOutLength).
    void SetFadeInLength(double x);
    void SetFadeOutLength(double x);

    // Reverse, for an audio pattern with a player when on differs from "reverse_audio": stores it
    // and queues the reverse job (kind 8, no progress text). Without a worker pool nothing
    // changes (logged).
    void SetReverseAudioAsync(bool on);
    // The reverse job's body (job thread or caller's): "reverse_audio" := on; with a player its
    // file is loaded again (LoadAudioFile, not restoring) with the player's gain, pan, song tempo,
    // stretch and preserve-pitch flags, file tempo, pitch ratio and fine offset, reversed or not.
    // When the file no longer loads, the flag goes back to what the playing audio is.
    void ApplyReverseAudio(bool on);

    // The buffer RenderAudio adds into (the track's block buffer; null: nothing renders). An audio
    // pattern also sizes its own render buffer to it here, so the audio thread allocates nothing.
    // Set while the audio thread is not rendering the pattern.
    void SetAudioTarget(juce::AudioBuffer<float>* buffer);
    juce::AudioBuffer<float>* GetAudioTarget() const { return audioTarget; }
    // Audio thread, allocating nothing: one range of pattern beats [patternBeat, + lengthBeats)
    // added into the target at blockOffset beats into the block, so that the patterns of a track
    // sum in its block. The player renders into the pattern's own buffer first, where the fades
    // and the envelope shape it.
    void RenderAudio(double patternBeat, double lengthBeats, double blockOffset);
    // The same into a given buffer, which must be no larger than the audio target last set (a
    // larger one is skipped: the render buffer is not grown on the audio thread).
    void RenderAudioInto(juce::AudioBuffer<float>& target, double patternBeat, double lengthBeats,
                         double blockOffset);

private:
    static constexpr double audioDeclickBeats = 0.0625;
    BaseAudioPlayer* GetAudioPlayer() const         { return audioPlayer.get(); }
    // The linear ramp of a fade over [fadeStart, fadeStart + fadeLength) applied to the part of
    // the block range [blockBeat, + blockLength) it covers (block at blockOffsetBeats).
    void ApplyAudioFade(juce::AudioBuffer<float>& target, double blockBeat, double blockOffsetBeats,
                        double blockLength, double fadeStart, double fadeLength, bool fadeIn) const;
    juce::ReferenceCountedObjectPtr<BaseAudioPlayer> audioPlayer;
    juce::AudioBuffer<float>* audioTarget = nullptr;
    // What the player renders into before it is added to the target (sized by SetAudioTarget).
    juce::AudioBuffer<float> audioScratch;
    // Sizes audioScratch to the target (not on the audio thread).
    void PrepareAudioScratch();
    // The reverse job's argument (guarded by jobLock).
    bool reverseJobFlag = false;
    bool seamPending = false;
    double seamFadeLength = -1.0;
    double wrapFadeLength = -1.0;
    juce::Array<std::pair<int, float>> detectedBeats;
    mutable juce::SpinLock detectedBeatsLock;

    JUCE_DECLARE_NON_COPYABLE(PatternData)
};
