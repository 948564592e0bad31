#pragma once
#include "model/ChildListData.h"
#include "model/ClipPatternData.h"
#include "model/IOBox.h"
#include "model/PatternData.h"
#include "model/TrackColourSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

class MidiEventRecord;
class NoteData;
class ClipSceneListData;
class DrumSampler;
class PluginPlayHead;
class RackData;
class SongData;
class StreamProcessorData;
class TrackInputTap;

//==============================================================================
// One track of a song. Its children are its timeline patterns; it also owns one clip slot per
// clip scene, its jacks, a play head, the state of its on-screen keyboard and pads, a small MIDI
// expression state, and the queues of one pool job ("TrackDataJob") and one thread ("TrackData").
//
// The kind of track is one 32-bit type word: bit 0 (1) note track, bit 1 (2) audio track, bit 4
// (16) main track, bit 5 (32) drum patterns, bit 6 (64) drum track, bit 7 (128) send track, bit 8
// (256) group track. The program creates 1 (instrument track), 2 (audio track), 18 (main track),
// 97 (drum track), 130 (send track) and 258 (group track).
//
// References: the rack (kept in the song's rack bank), the output track and the copied sub tracks
// are counted; the sub-track master is held weakly (it reads as null once the master is gone).
//
// Locks: the model is changed under the graph server's lock; the audio thread reads the type
// word, flags and references while it renders under the same lock. The clip lock guards the clip
// slots, the preview lock the preview clip, its loading flag and position, the frozen lock the
// frozen patterns, the clip-load lock the clip-load queue, the input tap lock the two input taps.
// No operation takes two of them.
class TrackData : public ChildListData,
                  public IOBox,
                  public juce::ThreadPoolJob,
                  public juce::Thread
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TrackData>;

    // Type word bits.
    static constexpr int noteTrackBit = 1;
    static constexpr int audioTrackBit = 2;
    static constexpr int mainTrackBit = 16;
    static constexpr int drumPatternsBit = 32;
    static constexpr int drumTrackBit = 64;
    static constexpr int sendTrackBit = 128;
    static constexpr int groupTrackBit = 256;

    // The words the program creates.
    static constexpr int instrumentTrackType = 1;
    static constexpr int audioTrackType = 2;
    static constexpr int mainTrackType = 18;
    static constexpr int drumTrackType = 97;
    static constexpr int sendTrackType = 130;
    static constexpr int groupTrackType = 258;

    // On-screen input types.
    static constexpr int onscreenDrumPads = 100;
    static constexpr int onscreenKeyboard = 200;
    static constexpr int onscreenNotePads = 300;

    // Inspector panels.
    static constexpr int channelStripPanel = 0;
    static constexpr int signalChainPanel = 1;
    static constexpr int sendsPanel = 2;

    // Background work kinds: 1..6 run as the pool job, 7..12 on the track's thread.
    enum WorkKind
    {
        noWork = 0,
        loadPreviewClipWork = 1,
        importAudioFileWork = 2,
        loadClipAudioFilesWork = 3,
        exportMidiFileWork = 4,
        importMidiFileWork = 5,
        saveTemplateWork = 6,
        freezeWork = 7,
        unfreezeWork = 8,
        bounceWork = 9,
        renderClipScenesWork = 10,
        renderPatternToClipWork = 11,
        renderPatternAtBeatWork = 12,
    };

    // A pitch-bend glide record, one per MIDI channel.
    struct PitchBendGlide
    {
        int current = 8192;
        int target = 8192;
        bool lastEventFlag = false;
        int step = 100;
        bool emit = false;
    };

    // An audio file waiting to be loaded into a clip slot.
    struct ClipLoadEntry
    {
        juce::File file;
        int sceneIndex = 0;
        bool flag = true;
        juce::String name;
        ClipPatternData::Ptr clip;
    };

    //==========================================================================
    // Builds a track of the type word: play head (120 bpm, 4/4, stopped), one empty clip slot
    // per clip scene, SetType, the block buffer of audio and drum tracks (2 channels of the
    // engine block size), 16 glide records, the block length from the engine's block size and
    // sample rate, both audio inputs at 0 on a drum track, and the right audio input from the
    // engine's active input channels when there is an engine.
    explicit TrackData(int type);
    // Takes the job out of the worker pool (waiting without limit), stops the thread, flushes the
    // jacks, then releases everything in the documented order.
    ~TrackData() override;

    //==========================================================================
    // Replaced operations of the bases.

    // The base's, then the song's play start marker (SetPlayStartMarker) when the parent is a
    // song.
    void SetParent(GraphTEObject* newParent) override;
    // The colour source's palette entry color_index modulo the palette size; its default colour
    // for a negative index or an empty palette; without a source the base's colour.
    juce::uint32 GetColour() const override;
    // DT_TRACK.
    int GetDataType() const override;
    // See the .cpp: a name not set by the user comes from the first chain's instrument or first
    // slot; otherwise the stored name.
    juce::String GetName() const override;
    // The mixer and performance values of requests, keyed by data function (see the .cpp for the
    // table): gain, mute, pan, cuts and sends live in the rack, solo goes through the song
    // (SongData::SetTrackSolo), transpose, monitor, arm and the controllers are the track's own.
    // With recordAutomation the value is first offered to the server's automation recording.
    // Every call posts a notice (DT_RACK for the rack's values, else DT_TRACK; the data function,
    // empty values). Request thread, under the graph server's lock.
    void SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation) override;
    // The value for the data function: the rack's own for the rack's values; true for the
    // transpose steps; empty for data functions the track does not handle.
    DataVar GetValue(int dataFunction, int index) override;
    // Clears the selected flag of every clip pattern, then the base's.
    void DeselectAll() override;

    // Job kinds 1..6; the work itself arrives with the clip, file and template code. Sets the
    // kind back to 0 and reports the job finished. Worker-pool thread.
    JobStatus runJob() override;
    // Thread kinds 7..12, likewise; a freeze signals its completion event. Track thread.
    void run() override;

    //==========================================================================
    // Type word.
    int GetType() const                             { return type; }
    // Stores the word, stops every timeline pattern, rebuilds the jacks and sets the on-screen
    // defaults of the kind (see the .cpp).
    void SetType(int newType);
    bool IsNoteTrack() const                        { return (type & noteTrackBit) != 0; }
    bool IsAudioTrack() const                       { return (type & audioTrackBit) != 0; }
    bool IsMainTrack() const                        { return (type & mainTrackBit) != 0; }
    bool HasTypeBit5() const                        { return (type & drumPatternsBit) != 0; }
    bool IsDrumTrack() const                        { return (type & drumTrackBit) != 0; }
    bool IsSendTrack() const                        { return (type & sendTrackBit) != 0; }
    bool IsGroupTrack() const                       { return (type & groupTrackBit) != 0; }
    // Bit 0 and neither bit 5 nor bit 6.
    bool IsInstrumentTrack() const;
    // A master that is a drum track, and a rack whose first chain has an instrument.
    bool IsDrumSoundTrack() const;
    // Not a send track, not the main track, not a drum-sound track.
    bool IsPlainTrack() const;
    // The master is a group track.
    bool IsInGroupTrack() const;

    //==========================================================================
    // Identity.
    int GetColorIndex() const                       { return colorIndex; }
    void SetColorIndex(int index)                   { colorIndex = index; }
    int GetIndex() const                            { return songIndex; }
    // Stores it and hands it to every timeline pattern and clip, and to the rack with the play
    // head.
    void SetIndex(int index);
    int GetIconIndex() const                        { return iconIndex; }
    void SetIconIndex(int index)                    { iconIndex = index; }
    // Registered by the interface; null removes it.
    static void SetColourSource(TrackColourSource* source);
    static TrackColourSource* GetColourSource()     { return colourSource.load(); }

    // Copies other (see the .cpp). Nothing for null or this track.
    void CopyTrackFrom(const TrackData* other);
    // Copies of the source's sub tracks collected by the last CopyTrackFrom of a master; the
    // caller inserts them after the copy.
    const juce::ReferenceCountedArray<TrackData>& GetCopiedSubTracks() const { return copiedSubTracks; }

    //==========================================================================
    // Relations.
    // The parent song, or null.
    SongData* GetSong() const;
    RackData* GetRack() const;
    // See the .cpp (note-offs on a change of rack, the rack's index and play head, the link to
    // the master's rack, the type word following a drum machine).
    void SetRack(RackData* newRack);
    TrackData* GetSubTrackMaster() const;
    bool HasSubTrackMaster() const                  { return GetSubTrackMaster() != nullptr; }
    bool IsSubTrackMaster() const                   { return subTrackMasterFlag; }
    void MakeSubTrackMaster()                       { subTrackMasterFlag = true; }
    // Stores the master and links the rack to the master's rack (null when the master has none).
    void SetSubTrackMaster(TrackData* master);
    // Show sub tracks, and false while frozen.
    bool AreSubTracksShown() const                  { return showSubTracks && ! frozen; }
    bool GetShowSubTracksFlag() const               { return showSubTracks; }
    // Stores the flag only (the song's row refresh and the collapse of nested masters belong to
    // the track list).
    void SetShowSubTracksFlag(bool shown)           { showSubTracks = shown; }
    const juce::String& GetPendingMasterUid() const { return pendingMasterUid; }
    const juce::String& GetPendingRackUid() const   { return pendingRackUid; }
    const juce::String& GetPendingRackName() const  { return pendingRackName; }
    const juce::String& GetPendingOutputTrackUid() const { return pendingOutputTrackUid; }
    TrackData* GetOutputTrack() const               { return outputTrack.get(); }
    // Null, a target that itself routes into a track, or the track itself clears the output
    // track; otherwise it holds the target.
    void SetOutputTrack(TrackData* target);
    // The master's processor slot that feeds this track (the rack's first chain's
    // "sub_track_master_instrument"); null without rack or chain.
    StreamProcessorData* GetSubTrackMasterInstrument() const;
    // The instrument slot of the rack's first chain; null without rack or chain.
    StreamProcessorData* GetSelectedSlot() const;
    // The drum machine of the rack's first chain's selected slot (TrackDataDrums.cpp); null
    // without one.
    DrumSampler* GetDrumSamplerOfDrumTrack() const;
    // A drum track: GetDrumSamplerOfDrumTrack; a drum-sound track: the drum machine of the
    // master's slot that feeds it (the master's own without that link); null otherwise.
    DrumSampler* GetDrumSampler() const;
    // The processor slot that holds the drum machine GetDrumSampler answers; null without one.
    StreamProcessorData* GetDrumSamplerSlot() const;
    // A drum-sound track's row shows its master's patterns: the master's timeline pattern count;
    // every other track its own.
    int GetRowCount() const;
    // Whether the track takes a row in the track list (see the .cpp).
    bool IsRowVisible() const;

    //==========================================================================
    // Mixer flags of the track (the rack keeps its own).

    // Changed: stores it; soloing clears mute and muted by solo; posts (DT_TRACK, DF_SOLO).
    void SetSolo(bool on);
    bool IsSoloed() const                           { return solo; }
    // Changed: stores it; when muting, or while muted by solo, the jacks send note-offs for the
    // held notes; posts (DT_TRACK, DF_MUTE).
    void SetMute(bool on);
    bool IsMuted() const                            { return mute; }
    // Refused on the main track. Stores it; when muted or on, the jacks send note-offs.
    void SetMutedBySolo(bool on);
    bool IsMutedBySolo() const                      { return mutedBySolo; }

    // Armed; false while the track is in no song.
    bool IsArmed() const;
    // Stores it when it changes.
    void SetArmed(bool on);
    // With the option "arm_track_by_selection" off and force off: clip arm := false; otherwise
    // clip arm := on when it differs from IsClipArmed.
    void SetClipArm(bool on, bool force);
    // True while the track has a clip record slot; otherwise clip arm while the option
    // "arm_track_by_selection" is on, else false.
    bool IsClipArmed() const;
    // Switching off while monitoring: the jacks send note-offs for the held notes. Stores it.
    void SetMonitor(bool on);
    bool IsMonitoring() const                       { return monitor; }
    // Switching off while monitor by arm is on and the track is armed: the jacks send note-offs.
    // Stores it.
    void SetMonitorByArm(bool on);
    bool IsMonitorByArm() const                     { return monitorByArm; }
    int GetTranspose() const                        { return transpose; }
    void SetTranspose(int semitones)                { transpose = semitones; }
    // Stores it and gives it to the rack, which then passes its input straight through.
    void SetProcessingDisabled(bool on);
    bool IsProcessingDisabled() const               { return processingDisabled; }
    int GetOutputChannel() const                    { return outputChannel; }
    // Clamped to 0..16. On a change, every note the track still holds on its MIDI input is ended
    // at the instrument on the old channel (the note's own channel when the old one is 0), then
    // the channel is stored.
    void SetOutputChannel(int channel);
    // Stores the channel only (the song file reader and copies).
    void SetOutputChannelValue(int channel)         { outputChannel = channel; }
    int GetOutputDeviceSlot() const                 { return outputDeviceSlot; }
    // Clamped to -2..16 (-2: no MIDI output, -1 and above: that output device slot).
    void SetOutputDeviceSlot(int slot);

    //==========================================================================
    // Controller output. Each setter clamps to 0..1 and does nothing when the value is unchanged;
    // otherwise it stores the value and sends the controller on the output channel (1 when that is
    // 0) to the instrument: pitch wheel round(v * 16383) on the caller's channel, modulation
    // (controller 1), expression (11), sustain (64), channel pressure, each round(v * 127). The
    // pitch wheel goes to the instrument only when asked; it (on the caller's channel) and the
    // modulation (on channel 1) also reach the input taps. Request thread or audio thread: the
    // events come from the MIDI particle pool, nothing allocates, nothing is logged.
    void SetPitchWheel(double value, int channel, int smoothingMark, bool sendToInstrument);
    void SetModWheel(double value);
    void SetExpression(double value);
    void SetSustain(double value);
    void SetChannelPressure(double value);
    // The stored values, clamped to 0..1.
    double GetPitchWheel() const;
    double GetModWheel() const;
    double GetExpression() const;
    double GetSustain() const;
    double GetChannelPressure() const;

    // Wraps the message into an event and hands it to SendMidiToInstrument.
    void SendMidiMessage(const juce::MidiMessage& message, const NoteData* note, bool push);
    // Note tracks only: a pooled event for the message (the output channel set on it when above 0
    // and the message is a channel message); note-ons and note-offs reach the input taps; the
    // note's parameters ride with it; with push it goes into MIDI input 0 of the track, or of the
    // output track when the track routes into one (dropped without push). Then, unless the output
    // device slot is below -1 or the track bounces or freezes, note-ons and note-offs, pitch
    // wheel, key and channel pressure and controllers 1, 11 and 64 are copied with the output
    // device slot to the engine's MIDI output (AudioInterfaceProcessor::SendToMidiOutput).
    // Request thread or audio thread; nothing allocates.
    void SendMidiToInstrument(const MidiEventRecord& event, const NoteData* note, bool push);

    // The receivers of copies of the track's note, pitch-wheel and modulation events. Replacing
    // tap 1 tells the old one it was detached. Under the input tap lock; the taps are called
    // under it too (a tap must not call back into the track).
    void SetInputTap(TrackInputTap* tap);
    void SetInputTap2(TrackInputTap* tap);

    //==========================================================================
    // Tempo and position.
    double GetTempo() const                         { return tempo; }
    // Stores the tempo and gives it to every timeline pattern, clip and frozen pattern, to the
    // rack's automation set and to every processor slot of every chain of the rack.
    void SetTempo(double bpm);
    double GetPlayStartMarker() const               { return playStartMarker; }
    // Stores the marker and hands the track's tempo to every timeline pattern's automation set.
    void SetPlayStartMarker(double beats);
    PluginPlayHead* GetPlayHead() const             { return playHead.get(); }
    double GetBlockLength() const                   { return blockLength; }
    const juce::AudioBuffer<float>& GetBlockBuffer() const { return blockBuffer; }
    // Audio thread, at the start of each block before the patterns add their audio into it.
    void ClearBlockBuffer()                         { blockBuffer.clear(); }
    const std::vector<PitchBendGlide>& GetPitchBendGlides() const { return glides; }

    //==========================================================================
    // On-screen input.
    int GetOnscreenInputType() const                { return onscreenInputType; }
    // Unchanged: nothing; otherwise stores it.
    void SetOnscreenInputType(int inputType);
    // Clamped to 0..127; a change posts (DT_NOTE_GRID, DF_GRID_SIZE).
    void SetOnscreenNotePadCount(int count);
    int GetOnscreenNotePadCount() const             { return onscreenNotePadCount; }
    // Clamped to 0..127.
    void SetOnscreenDrumPadCount(int count);
    int GetOnscreenDrumPadCount() const             { return onscreenDrumPadCount; }
    // Clamped to 0..127.
    void SetOnscreenStartSemitone(double semitone);
    void SetOnscreenEndSemitone(double semitone);
    double GetOnscreenStartSemitone() const         { return onscreenStartSemitone; }
    double GetOnscreenEndSemitone() const           { return onscreenEndSemitone; }
    int GetOnscreenNotePadColumns() const           { return onscreenNotePadColumns; }
    void SetOnscreenNotePadColumns(int columns)     { onscreenNotePadColumns = columns; }
    int GetOnscreenDrumPadColumns() const           { return onscreenDrumPadColumns; }
    void SetOnscreenDrumPadColumns(int columns)     { onscreenDrumPadColumns = columns; }
    bool IsOnscreenScaleLock() const                { return onscreenScaleLock; }
    void SetOnscreenScaleLock(bool on)              { onscreenScaleLock = on; }
    bool IsOnscreenGridInverted() const             { return onscreenGridInvert; }
    void SetOnscreenGridInverted(bool on)           { onscreenGridInvert = on; }
    bool GetOnscreenPitchBendOnDrag() const         { return onscreenPitchBendOnDrag; }
    void SetOnscreenPitchBendOnDrag(bool on)        { onscreenPitchBendOnDrag = on; }

    // 0 channel strip, 1 signal chain, 2 sends; 2 is ignored on the main track and send tracks;
    // other values are ignored.
    void SetInspectorPanel(int panel);
    int GetInspectorPanel() const                   { return inspectorPanel; }

    //==========================================================================
    // Plain accessors.
    const juce::File& GetVisualizerFile() const     { return visualizerFile; }
    // Stores the file only when it differs.
    void SetVisualizerFile(const juce::File& file);
    bool IsPatternMidiEffectsFirst() const          { return patternMidiEffectsFirst; }
    void SetPatternMidiEffectsFirst(bool on)        { patternMidiEffectsFirst = on; }
    bool IsTunerActive() const                      { return tunerActive; }
    void SetTunerActive(bool on)                    { tunerActive = on; }
    int GetInputChannel() const                     { return inputChannel; }
    int GetInputDeviceSlot() const                  { return inputDeviceSlot; }
    int GetAudioInputLeft() const                   { return audioInputLeft; }
    int GetAudioInputRight() const                  { return audioInputRight; }
    bool IsFrozen() const                           { return frozen; }
    void SetFrozenFlag(bool on)                     { frozen = on; }
    bool IsBouncing() const                         { return bouncing; }
    bool IsFreezing() const                         { return freezing; }
    bool GetPatternRenderFlag() const               { return patternRenderFlag; }
    void SetPatternRenderFlag(bool on)              { patternRenderFlag = on; }
    int GetPlayingClip() const                      { return playingClip; }

    //==========================================================================
    // Timeline patterns (the children). Positions compare with a tolerance of 1e-4 beats.
    PatternData* GetPattern(int index) const;
    // Stops the pattern, gives it the track's tempo, renames it so that no child of the track
    // bears its name ("Pattern" -> "Pattern 2"), fits the view of a looping pattern to one loop
    // from its play start, attaches it (index -1), appends it and resolves its overlaps. Returns
    // the pattern (null for null).
    PatternData* AddPattern(PatternData* pattern);
    // A pattern of the track's kind (main track 3, audio track 2, instrument track 1 - looping
    // unless fromRecording -, drum track or bit 5: 4) at start with the length, the track's
    // colour and the song's time signature, added with AddPattern. Null for a group track or a
    // track of no kind.
    PatternData* NewPattern(double start, double length, bool fromRecording);
    // The overlap rule for a pattern in the list, against every other from the last to the
    // first: a new pattern trims, splits or removes the unlocked patterns it overlaps, and gives
    // way to locked ones (down to being removed when it lies inside one). A pattern trimmed to
    // nothing is removed.
    void ResolveOverlaps(PatternData* pattern);
    // Nothing for an empty index or a locked pattern; otherwise the selection is cleared when it
    // is the selected one, a playing pattern is stopped, and it is removed.
    void RemoveChild(int index, bool keepPlace) override;
    // Every way a pattern leaves the list: it stops adding into the track's block buffer.
    void RemoveChildAt(int index, bool keepPlace) override;
    // Every pattern leaves the list (and stops adding into the track's block buffer); nothing
    // selected.
    void Clear() override;
    // False for an empty index; true without removing for a locked pattern; otherwise stops and
    // removes it (true).
    bool RemovePatternIfUnlocked(int index);
    // RemoveChild (its index, false) for the pattern object, when it is a child.
    void RemovePatternObject(PatternData* pattern);
    // SelectPattern (index, exclusive, true).
    void SelectChild(int index, bool exclusive) override;
    // Exclusive: the list's selection of index (baseExclusive). Otherwise the pattern at index
    // loses its flag, nothing is selected, and the first other pattern still flagged becomes the
    // selected index.
    void SelectPattern(int index, bool exclusive, bool baseExclusive);
    // By start beat (then end beat), stable; the selected pattern stays selected.
    void SortChildren() override;
    // Sorts, resolves the overlaps of the selected pattern and then of every other flagged one,
    // and selects the remembered pattern again.
    void SortAndResolve();
    // The first pattern with start <= beat < end; -1 when none.
    int FindPatternAt(double beat) const;
    // The first pattern whose start is at or after the beat; -1 when none.
    int FindPatternStartingAt(double beat) const;
    // The highest index holding a pattern of the same uid; -1 for null or none.
    int IndexOfPattern(const PatternData* pattern) const;
    // Patterns ending after from and starting before to; 0 when from is not below to.
    int CountPatternsInRange(double from, double to) const;
    // The end of the pattern at the last row (GetRowCount - 1); 0 when there is none.
    double GetPatternsEnd() const;
    // The timeline patterns in the timeline view, else the clips.
    void SetPatternsLocked(bool locked, bool timelineView = true);
    bool AnyPatternLocked(bool timelineView = true) const;
    // Moves every timeline pattern (AddPattern on the target) and every clip (same slot) to the
    // target; posts (DT_PATTERN, DF_REMOVE). Nothing for null or this track.
    void MoveContentTo(TrackData* target);
    // Every flagged timeline pattern gets a deep copy right after it (the track's colour,
    // selected); then SortAndResolve.
    void DuplicateSelectedPatterns();
    void StopTimelinePatterns();
    // The timeline patterns (the frozen ones while frozen) that overlap [a, a + b) render it at
    // the block offset; the first becomes the block's current pattern. With recordingInput only
    // drum patterns render. Nothing for b <= 0. Audio thread.
    void RenderTimelineRange(double songBeat, double lengthBeats, bool recordingInput, double blockOffset);
    // Renders the launched clips that play in the block [a, a + b) (unless the preview clip is
    // present or loading) and records the last one as the playing clip. With split, the part of
    // the block before a clip starts or after it ends comes from the timeline, and without a
    // playing clip the whole block does. Audio thread.
    void RenderClipsBlock(double songBeat, double lengthBeats, bool split);
    // In the timeline view the timeline pattern at the index, otherwise the clip in that slot.
    // The clip is kept alive by its slot.
    PatternData* GetPatternAt(int index, bool timelineView = true) const;
    // Whether a timeline pattern, respectively a clip, has a note at the MIDI pitch.
    bool HasTimelineNotesAt(int pitch) const;
    bool HasClipNotesAt(int pitch) const;

    //==========================================================================
    // Clip slots: slot i belongs to clip scene i of the song. Every read of a slot and every
    // change of the row is made under the clip lock.

    // The song's clip scene list, which clips take their colour from (the song sets it; held
    // weakly).
    void SetClipSceneList(ClipSceneListData* scenes);
    ClipSceneListData* GetClipSceneList() const;
    int GetNumClipSlots() const;
    int GetClipSlotCount() const                    { return GetNumClipSlots(); }
    // The clip in the slot (null for an empty slot or outside the row). Under the clip lock.
    ClipPatternData::Ptr GetClip(int slot) const;
    // index >= 0: GetClip; index < 0: the clip of the selected slot, null when that is no slot.
    ClipPatternData::Ptr GetClipPattern(int index) const;
    int CountClips() const;
    bool HasAnyClip() const                         { return CountClips() > 0; }
    // Puts the clip into the slot (attached, tempo given); null empties it. Outside the row:
    // nothing.
    void SetClip(int slot, ClipPatternData* clip);
    // Puts the clip into the slot (negative: nothing), growing the row with empty slots when the
    // index is past its end: the clip takes the track, the slot and its scene's colour, the song's
    // time signature and the tempo. With select, SelectClip (index, true). Null empties the slot.
    void SetClipPattern(int index, ClipPatternData* clip, bool select);
    // A new slot at index (appended when index is not a slot) holding the clip; a selected slot
    // after index moves up by one; the slots are renumbered.
    void InsertClipSlot(int index, ClipPatternData* clip);
    // A locked clip only with force. A playing clip is stopped. removeSlot: the slot goes (the
    // following move down, a selected slot after it too); otherwise it is emptied.
    void ClearClipSlot(int index, bool removeSlot, bool force);
    // The clip of slot from goes to slot to, the clips between shift one slot towards from; each
    // is put again with select on. Both must be slots.
    void MoveClip(int from, int to);
    // A looping clip of the kind, length beats long, put into the slot and selected; the clip
    // record slot is cleared.
    ClipPatternData* NewClip(int slot, double lengthBeats, int patternType);
    // A clip holding a deep copy of the pattern, put into the slot and selected. Null: nothing.
    ClipPatternData* CopyPatternToClip(int slot, const PatternData* pattern);
    // Every clip gets its slot index, attachment and scene colour.
    void RenumberClips();
    // selected clip := index; the clip in that slot gets the flag.
    void SelectClip(int index, bool select);
    int GetSelectedClipIndex() const                { return selectedClip; }
    void DeselectAllClips();
    // Every slot emptied (the row keeps its length); nothing selected.
    void ClearClipSlots();
    int GetSelectedClip() const                     { return selectedClip; }
    void SetClipRecordSlot(int index)               { clipRecordSlot = index; }
    int GetClipRecordSlot() const                   { return clipRecordSlot; }
    // Hand-over of clip recording. Nothing when the clip is the current one. Null while one
    // records: the clip record slot is cleared, a current clip that is not playing but has a
    // stop queued is stopped, an empty unlocked current clip leaves its slot (posts (DT_PATTERN,
    // DF_REMOVE)). A new clip while the current one still records waits as the next clip;
    // otherwise it becomes the current one (and the next is cleared). Posts (DT_PATTERN,
    // DF_RECORD).
    void SetRecordingClip(ClipPatternData* clip);
    PatternData* GetClipRecordingPattern() const    { return clipRecordingPattern.get(); }
    PatternData* GetNextClipRecordingPattern() const { return nextClipRecordingPattern.get(); }
    int GetNumFrozenPatterns() const;
    PatternData::Ptr GetFrozenPattern(int index) const;
    void AddFrozenPattern(PatternData* pattern);

    //==========================================================================
    // Background work. Queuing a job stores its arguments and the kind, then hands the job to
    // g_worker_thread_pool; without a pool nothing is queued and the kind stays 0 (logged).
    // Starting thread work stores the arguments and the kind and starts the thread; while the
    // thread still runs earlier work the new work is refused (logged), and a refused freeze
    // signals its event at once. Message thread or the thread holding the server lock.
    int GetWorkKind() const                         { return workKind.load(); }
    void LoadPreviewClip(const juce::String& path, const juce::String& name);
    void QueueAudioFileImport(const juce::String& path, double beats, bool flag, const juce::String& name);
    void QueueClipAudioFile(const juce::File& file, int scene, bool flag, const juce::String& name);
    void QueueMidiExport(const juce::String& path);
    void QueueMidiImport(const juce::String& path, double beats);
    void QueueTemplateSave(const juce::String& path, bool flag);
    // The event (not owned) is signalled when the freeze ends.
    void StartFreeze(juce::WaitableEvent* completion);
    void StartBounce();
    void StartRenderPatternToClip(int patternIndex, int targetTrackIndex, int clipSlot);
    void StartRenderPatternAtBeat(int patternIndex, int targetTrackIndex, double beat);
    const juce::String& GetWorkPath() const         { return workPath; }
    const juce::String& GetWorkText() const         { return workText; }
    int GetNumQueuedClipLoads() const;

    //==========================================================================
    // The track's element in a song file ("track").
    //
    // Form 1: a track that mirrors an integrated device writes only "integrated_device" (the
    // device model's name); the song binds that device instead of reading a track from it.
    // Form 2, every other track: the base attributes and "selected_child", then "type",
    // "color_index" (0 or more only), "is_sub_track_master" (set only),
    // "sub_track_master_track_uid" (with a master only), "show_sub_tracks", "track_icon_index",
    // "arm_record", "mute", "solo", "mute_by_solo", "monitor", "monitor_by_arm", "transpose",
    // "input_channel_flags", "output_channel", "input_device_slot", "output_device_slot",
    // "output_rack_uid" and "output_track_uid" (when there is one), "audio_input_channel_left",
    // "audio_input_channel_right", the on-screen keys, "pattern_pre_midi_effects",
    // "track_tuner_active", "visualizer_array_file" (a file name), "frozen" (a frozen song track
    // written with patterns only). Children with patterns: "frozen_timeline_pattern" (song only),
    // "pattern" per timeline pattern, "clip_pattern" per filled clip slot. Attributes and children
    // this class does not know are kept as read and written after its own, in the order read.
    //
    // Files are written by name only, and a name read is only ever looked up inside the folder it
    // belongs to (its last path component), so a song file cannot lead a read or a write outside
    // that folder. Both run on the thread that loads or saves the song.

    // The name of the integrated device the track mirrors; empty for an ordinary track.
    void SetIntegratedDeviceName(const juce::String& model)  { integratedDeviceName = model; }
    const juce::String& GetIntegratedDeviceName() const      { return integratedDeviceName; }
    // A new "track" element. files collects the audio files a song copy must take along;
    // forTemplate leaves out the frozen state and is passed on to the pattern writers.
    std::unique_ptr<juce::XmlElement> WriteElement(const juce::File& songFolder, juce::Array<juce::File>& files,
                                                   bool withPatterns, bool forTemplate) const;
    // Reads the element (tempo: the song's, beats per minute). False, with only the tempo set,
    // for a null element. A missing or malformed attribute keeps the default. The rack, the
    // output track and the sub-track master stay pending (their uids) until the song resolves
    // them.
    bool ReadElement(const juce::XmlElement* element, const juce::File& songFolder, double songTempo);
    // The number of "pattern" and "clip_pattern" children; 0 for null.
    static int CountPatternElements(const juce::XmlElement* element);
    // The folders a "visualizer_array_file" name is looked up in: first, then second (where the
    // name is taken whether or not it exists there). Unset, they are the library's and the
    // user's visualizer folders. Any thread, before songs are read.
    static void SetVisualizerFolders(const juce::File& first, const juce::File& second);
    // The visualizer file name as read when it could not be placed in a folder; written back.
    const juce::String& GetUnresolvedVisualizerName() const { return unresolvedVisualizerName; }

private:
    // "track" attributes and children kept as read, written back after the known ones.
    juce::String integratedDeviceName;
    juce::String unresolvedVisualizerName;
    juce::NamedValueSet keptAttributes;
    juce::OwnedArray<juce::XmlElement> keptChildren;

private:
    // Patterns whose audio target is this track's block buffer lose it (they leave the list).
    void DetachPatternAudio(PatternData* pattern);
    void DetachAllPatternAudio();
    // Clamps the value to 0..1; false when it is within the controller tolerance of the stored one,
    // else stores it.
    static bool StoreControllerValue(double value, double& stored);
    // A controller message on the output channel (1 when none is set) with the value scaled to 0..127.
    juce::MidiMessage MakeControllerMessage(int controller, double value) const;
    // True when the worker pool exists; otherwise logs that the work is not done.
    static bool HasWorkerPool(const char* whatIsNotDone, const char* category);
    void QueueJob(int kind, const juce::String& progressText);
    // True (and logged) while the thread still runs earlier work: the new work is not started.
    bool RefuseWhileThreadRuns(int kind);
    void StartThreadWork(int kind);
    // The rack is a note rack whose first chain's selected slot is the built-in drum machine.
    static bool RackHoldsDrumMachine(const RackData* candidate);
    // The rack's play head pointer is cleared when it is this track's.
    void DetachPlayHeadFromRack();
    // Copies of the event to the input taps that are set, under the input tap lock.
    void FeedInputTaps(const MidiEventRecord& event);
    // The notes held on MIDI input 0 ended at the instrument on the channel (their own at 0).
    void EndHeldNotesAtInstrument(int channel);
    // The slot holding the clip, -1 when none. Under the clip lock.
    int FindClipSlot(const PatternData* clip) const;
    // A deep copy of the pattern (a clip for a clip).
    static PatternData::Ptr CopyOfPattern(const PatternData& pattern);

    int type = 0;
    int songIndex = -1;
    bool subTrackMasterFlag = false;
    juce::WeakReference<GraphTEObject> subTrackMaster;
    juce::String pendingMasterUid;
    bool showSubTracks = false;
    int colorIndex = -1;
    juce::File visualizerFile;
    int iconIndex = -1;
    float tempo = 0.0f;
    bool processingDisabled = false;
    bool armed = false;
    bool clipArm = false;
    bool mute = false;
    bool solo = false;
    bool mutedBySolo = false;
    bool monitor = false;
    bool monitorByArm = false;
    int transpose = 0;
    bool onscreenScaleLock = true;
    bool onscreenGridInvert = false;
    double pitchBend = 0.5;
    double modulation = 0.0;
    double expression = 0.0;
    double sustain = 0.0;
    double keyPressure = 0.0;
    int inputChannel = 0;
    int outputChannel = 0;
    int audioInputLeft = 0;
    int audioInputRight = 1;
    int inputDeviceSlot = -1;
    int outputDeviceSlot = -2;
    juce::ReferenceCountedObjectPtr<RackData> rack;
    juce::String pendingRackUid;
    juce::String pendingRackName;
    Ptr outputTrack;
    juce::String pendingOutputTrackUid;
    double playStartMarker = 0.0;
    PatternData::Ptr timelineRecordingPattern;
    PatternData::Ptr clipRecordingPattern;
    PatternData::Ptr nextClipRecordingPattern;
    ClipPatternData::Ptr previewClip;
    bool previewLoading = false;
    juce::CriticalSection previewLock;
    double previewPosition = 0.0;
    juce::CriticalSection clipLock;
    juce::ReferenceCountedArray<ClipPatternData> clipSlots;
    int selectedClip = -1;
    std::atomic<int> workKind { 0 };
    juce::String workPath;
    juce::String workText;
    juce::CriticalSection clipLoadLock;
    std::vector<ClipLoadEntry> clipLoadQueue;
    double workPosition = 0.0;
    bool workFlag = false;
    int renderPatternIndex = -1;
    int renderTargetTrack = -1;
    int renderTargetSlot = -1;
    double renderTargetBeat = 0.0;
    juce::AudioBuffer<float> blockBuffer;
    int playingClip = -1;
    juce::CriticalSection frozenLock;
    juce::ReferenceCountedArray<PatternData> frozenPatterns;
    std::atomic<bool> bouncing { false };
    std::atomic<bool> freezing { false };
    bool frozen = false;
    juce::WaitableEvent* completionEvent = nullptr;
    bool patternRenderFlag = false;
    std::unique_ptr<PluginPlayHead> playHead;
    bool templateFlag = false;
    juce::Array<int> heldNotes;
    int onscreenInputType = 0;
    bool onscreenPitchBendOnDrag = false;
    float onscreenStartSemitone = 36.0f;
    float onscreenEndSemitone = 72.0f;
    int onscreenNotePadCount = 24;
    int onscreenDrumPadCount = 16;
    int onscreenNotePadColumns = 12;
    int onscreenDrumPadColumns = 8;
    std::vector<PitchBendGlide> glides;
    double blockLength = 0.0;
    int timelineRenderCursor = -1;
    bool patternMidiEffectsFirst = true;
    juce::ReferenceCountedArray<TrackData> copiedSubTracks;
    float renderProgress = 0.0f;
    bool tunerActive = true;
    int inspectorPanel = 0;
    int clipRecordSlot = -1;
    int bounceTargetIndex = -1;
    PatternData* currentBlockPattern = nullptr;
    juce::CriticalSection inputTapLock;
    TrackInputTap* inputTap = nullptr;
    TrackInputTap* inputTap2 = nullptr;
    juce::WeakReference<GraphTEObject> clipSceneList;

    static std::atomic<TrackColourSource*> colourSource;

    JUCE_DECLARE_NON_COPYABLE(TrackData)
};
