#pragma once
#include "model/ChildListData.h"
#include "model/IOBox.h"
#include "model/SongOutputTap.h"
#include "model/ViewportData.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AutoTestData;
class ClipSceneListData;
class KeyChangeList;
class LessonData;
class LiveControlSurfaceData;
class MidiParticle;
class PatternData;
class RackBankData;
class RackData;
class ScaleLockData;
class StreamProcessorData;
class SwingPreset;
class TrackData;

//==============================================================================
// One song of the open set: an ordered list of tracks (its children, in display order, the main
// track last) with the song's tempo, time signature, loop, markers and view state.
//
// The song owns, created in this order and released in the reverse order: its scale lock, its
// swing preset, its key changes, its rack bank (the racks of the tracks and the master rack,
// which keeps the solo rule; its parent is the song) and its clip scene list (filled with the
// initial number of empty scenes). The main track is made by CreateMainTrack (CreateNewSong makes
// a song with it). Every change of the track list hands each track its position, and a track that
// joins the song takes the song's tempo. The song's jobs, thread and timers do nothing yet.
//
// Locks: none of its own here; changed under the graph server's lock like the rest of the model.
class SongData : public ChildListData,
                 public ViewportData,
                 public IOBox,
                 public juce::ThreadPoolJob,
                 public juce::MultiTimer,
                 public juce::Thread
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SongData>;

    // The number of clip scenes a new song gets and a new track makes clip slots for (8 unless
    // changed). Any thread.
    static int GetInitialClipSceneCount();
    static void SetInitialClipSceneCount(int count);

    // The data-function id of the single-select mouse mode, both editors' default.
    static constexpr int singleSelectMode = 421;    // DF_SINGLE_SELECT_MODE

    // Tempo 120, 4/4, loop 0 to 16 (off), play start marker 0, send tracks shown, the fields'
    // defaults (some from g_options: default pattern size, loop builder mode, clip view on new
    // song, on-screen keyboard, overdub, audition ducking) and the owned objects; the jacks: one MIDI input, one MIDI output, 64 audio inputs
    // and 64 audio outputs. No tracks.
    SongData();
    // Takes the job out of the worker pool (waiting for it), stops the thread and timers, empties
    // the track list, then releases the owned objects in the reverse order of creation.
    ~SongData() override;

    // A new untitled song: construction plus the main track.
    static Ptr CreateNewSong();
    // Appends a main track (TrackData::mainTrackType) linked to the bank's master rack, the
    // master rack's gain at the option "default_main_track_gain" (decibels), named "Main Track"
    // by the user. Returns it.
    TrackData* CreateMainTrack();

    //==========================================================================
    // Replaced operations.

    // DT_SONG.
    int GetDataType() const override;
    // The file name of the folder that holds the song file; empty without a file.
    juce::String GetName() const override;

    // Pool job, thread and timers of the song: nothing yet.
    JobStatus runJob() override;
    void run() override;
    void timerCallback(int timerId) override;

    // Changes of the track list keep every track's index current (RenumberTracks); an added
    // track takes the song's tempo. Index -1 appends.
    void AddChild(GraphTEObject* child, int index) override;
    void RemoveChildAt(int index, bool keepPlace) override;
    bool MoveChild(int from, int to) override;
    bool SwapChildren(int a, int b) override;
    void Clear() override;
    void SortChildren() override;
    // Nothing for an index outside the track list. Otherwise the track is selected exclusively
    // (every track's selected flag follows); the main track hides the pattern editor; the rack of
    // the track (of its drum track for a drum-sound track) is selected exclusively in the bank,
    // whose selection is cleared when there is no such rack.
    void SelectChild(int index, bool exclusive) override;
    // Nothing for null, this song or an object that is not a song. Otherwise the base copy, the
    // viewport, the rack bank, the song values (tempo through SetTempoValue; playing cleared),
    // then the track list is rebuilt from copies of the other song's tracks, each linked to the
    // rack at the same bank index in this song's bank; last the play start marker goes to every
    // track and the other song's selected track is selected.
    void CopyFrom(const GraphTEObject* other) override;

    //==========================================================================
    // Tracks.
    // A negative index names the selected track; null outside the list.
    TrackData* GetTrack(int index) const;
    int GetNumTracks() const                        { return GetNumChildren(); }
    // Position of the track in the list, -1 when it is not there.
    int IndexOfTrack(const TrackData* track) const;
    // Hands every track its position (TrackData::SetIndex) and recounts the visible rows.
    void RenumberTracks();
    // Tracks that take a row in the track list (TrackData::IsRowVisible), as last counted.
    int GetVisibleTrackCount() const                { return visibleTrackCount; }

    //==========================================================================
    // Racks. The bank lives as long as the song (its parent is the song).
    RackBankData* GetRackBank() const               { return rackBank.get(); }
    // True when no rack of the bank holds a signal chain.
    bool HasNoSignalChains() const;
    // Passes the audio device's rate and block size to every rack of the bank (first chain).
    // Nothing for a rate or size that is not above 0.
    void PrepareRacks(double sampleRate, int blockSize);

    //==========================================================================
    // Owned objects; each lives as long as the song.
    ScaleLockData* GetScaleLock() const             { return scaleLock.get(); }
    SwingPreset* GetSwingPreset() const             { return swingPreset.get(); }
    KeyChangeList* GetKeyChanges() const            { return keyChanges.get(); }
    ClipSceneListData* GetClipScenes() const        { return clipScenes.get(); }
    // The song's own live control surface (DT_LIVE_CONTROL_SURFACE).
    LiveControlSurfaceData* GetLiveControlSurface() const { return liveControlSurface.get(); }
    // The rack of the bank at that index, or null.
    RackData* GetRackAt(int index) const;
    // The first sub-track master whose selected processor slot (its first chain's instrument) is
    // the slot; null for null or when none.
    TrackData* FindDeviceTrack(const StreamProcessorData* slot) const;

    //==========================================================================
    // Solo (request thread, under the graph server's lock). A track counts as soloed when its
    // rack is soloed or its own solo flag is set.

    // Solos or unsolos the track at index and what goes with it: a sub-track master whose
    // instrument is selected takes the following tracks fed by that instrument along; an
    // instrument sub track takes its driving master along. Then UpdateMuteBySolo. Nothing for an
    // index that is not a track.
    void SetTrackSolo(int index, bool on);
    // Only for a track with a rack: the main track solos the bank's master rack (switching every
    // solo off and back on), any other track its own rack through the bank. Posts
    // (DT_TRACK, DF_SOLO).
    void ApplySolo(TrackData* track, bool on);
    // Unsolos a soloed track (used when it is removed), then UpdateMuteBySolo.
    void ClearTrackSolo(int index);
    // With some track other than the main track soloed, every other such track gets muted by
    // solo and every soloed one loses it; with none soloed, all lose it.
    void UpdateMuteBySolo();
    static bool IsTrackSoloed(const TrackData* track);

    //==========================================================================
    // Values.
    double GetBpm() const                           { return bpm; }
    // Stores a finite tempo above 0 (and its single-precision copy) and gives it to every track
    // (TrackData::SetTempo), which hands it on to the track's patterns, clips and rack. Other
    // values are refused and logged.
    void SetTempoValue(double newBpm);
    // The tempo setter of requests and song files. A value above 0 that is not within 1e-4 of the
    // current tempo becomes the tempo, halved while above 240 and doubled while below 20 (each
    // step stored), and posts (DT_SONG, DF_BPM); 0, a negative value, NaN or an infinity changes
    // nothing. Either way every track is given the current tempo (TrackData::SetTempo).
    // So 480 gives 240, 10 gives 20 and 19.9 gives 39.8.
    void SetBpm(double newBpm);
    // The tempo a Link session gives the song, on the audio thread under the graph server's lock:
    // SetBpm's fold into 20...240 (FoldBpm), without undo, without the notice and without
    // handing the tempo on to the tracks (the caller has that done on the message thread with
    // SetTempoValue). Allocates nothing. False, with nothing changed, for a value that is not
    // finite and above 0 or that is within 1e-4 of the current tempo once folded.
    bool SetBpmFromEngine(double newBpm);
    // SetBpm's fold: halved while above 240, doubled while below 20 (for a finite value above 0).
    static double FoldBpm(double newBpm);
    float GetTempoCopy() const                      { return tempoCopy; }
    int GetTimeSignatureNumerator() const           { return timeSignatureNumerator; }
    int GetTimeSignatureDenominator() const         { return timeSignatureDenominator; }
    bool IsLooping() const                          { return loop; }
    double GetLoopStart() const                     { return loopStart; }
    double GetLoopEnd() const                       { return loopEnd; }
    double GetPlayStartMarker() const               { return playStartMarker; }
    // Stores the marker and hands it to every track (TrackData::SetPlayStartMarker).
    void SetPlayStartMarker(double beats);
    // Send tracks take a row in the track list only while this is on.
    bool AreSendTracksShown() const                 { return showSendTracks; }
    // Recounts the visible rows.
    void SetSendTracksShown(bool shown);
    const juce::File& GetFilePath() const           { return songFile; }
    void SetFilePath(const juce::File& file)        { songFile = file; }

    double GetBlockLength() const                   { return blockLength; }
    double GetStopPosition() const                  { return stopPosition; }
    bool IsPlaying() const                          { return playing; }
    double GetTrackScrollPosition() const           { return trackScrollPosition; }
    double GetPasteMarker() const                   { return pasteMarker; }
    bool IsSwingActive() const                      { return swingActive; }
    int GetInitialSceneCount() const                { return initialSceneCount; }
    bool DoesFollowWrap() const                     { return followWraps; }
    int GetDefaultPatternSize() const               { return defaultPatternSize; }
    int GetPatternLaunchBeat() const                { return patternLaunchBeat; }
    float GetGain() const                           { return gain; }
    bool IsReadOnly() const                         { return readOnly; }
    bool HasBeenSaved() const                       { return hasBeenSaved && songFile != juce::File(); }
    bool IsNewSong() const                          { return newSong; }
    int GetLoadCount() const                        { return loadCount; }
    int GetLoadDelay() const                        { return loadDelay; }
    const juce::String& GetPackFilter() const       { return packFilter; }
    int GetTrackViewState() const                   { return trackViewState; }
    bool IsTimelineView() const                     { return trackViewState == 1; }
    bool IsClipGridView() const                     { return trackViewState == 2; }
    bool IsMixerViewShown() const                   { return showMixerView; }
    bool IsTrackInspectorShown() const              { return showTrackInspector; }
    bool IsPatternEditorShown() const               { return showPatternEditor; }
    // The plain flag (the view switch with its side effects comes with the transport).
    void SetPatternEditorShown(bool shown)          { showPatternEditor = shown; }
    bool IsPatternInspectorShown() const            { return showPatternInspector; }
    bool IsCurveEditorShown() const                 { return showCurveEditor; }
    bool IsOnscreenMidiInputShown() const           { return showOnscreenMidiInput; }
    bool IsExtendedTransportShown() const           { return extendedTransportShown; }
    bool IsEditMode() const                         { return editMode; }
    int GetMenuState() const                        { return menuState; }
    void SetMenuState(int state)                    { menuState = state; }
    int GetGridColumn() const                       { return gridColumn; }
    int GetGridRow() const                          { return gridRow; }
    bool IsOverdub() const                          { return overdubMidi; }
    int GetProgramChangeIn() const                  { return programChangeIn; }
    int GetProgramChangeInChannel() const           { return programChangeInChannel; }
    int GetProgramChangeOut() const                 { return programChangeOut; }
    int GetProgramChangeOutChannel() const          { return programChangeOutChannel; }
    // Program -1 means none; the channel counts from 1.
    void SetOutputProgramChange(int program, int channel);
    // The program-change message the song sends when it becomes current: status 0xC0 on
    // (channel - 1) limited to 0...15, the program masked to 7 bits. False (bytes untouched)
    // when the program is below 0.
    bool GetOutputProgramChangeBytes(juce::uint8& status, juce::uint8& program) const;
    double GetGridSize() const                      { return gridSize; }
    int GetPlayingScene() const                     { return playingScene; }
    double GetClipGridSize() const                  { return clipGridSize; }
    int GetTrackHeightIndex() const                 { return trackHeightIndex; }
    bool IsMainTrackShown() const                   { return showMainTrack; }
    double GetAuditionDucking() const               { return auditionDucking; }
    double GetAuditionLevel() const                 { return auditionLevel; }
    const juce::String& GetAuthor() const           { return author; }
    bool IsModified() const                         { return modified; }
    void MarkModified()                             { modified = true; autoSavedSinceChange = false; }
    bool IsLiveRenderEnabled() const                { return ready; }
    int GetFreezeTarget() const                     { return freezeTarget; }
    // True while the song's thread runs a freeze (thread command 1).
    bool IsFreezeCommand() const                    { return threadCommand == 1; }
    bool IsLinkEnabled() const                      { return linkEnabled; }
    int GetRenderSolo() const                       { return renderSoloTrack; }
    bool IsPlayCursorShown() const                  { return playCursorShown; }

    // The editors' mouse modes (data-function ids). The song's posts (DT_SONG, id) when it
    // changes; the pattern editors' always posts (DT_PATTERN, id).
    void SetSongMouseMode(int id);
    int GetSongMouseMode() const                    { return songMouseMode; }
    void SetPatternMouseMode(int id);
    int GetPatternMouseMode() const                 { return patternMouseMode; }

    void SetShowBeatTime(bool show)                 { showBeatTime = show; }
    bool GetShowBeatTime() const                    { return showBeatTime; }

    // Panel 0 channel strip, 1 signal chain, 2 sends (others are refused and logged); show also
    // shows the track inspector. Every track gets the panel (TrackData::SetInspectorPanel).
    void SetInspectorPanel(int panel, bool show);
    int GetInspectorPanel() const                   { return inspectorPanel; }

    // The pending pairs of the spectrum view, drained by the render; at most maxPendingPairs, a
    // further pair is dropped (false). Any thread; takes the event queue lock.
    static constexpr int maxPendingPairs = 128;
    bool QueuePair(int first, int second);
    int GetNumPendingPairs() const;

    //==========================================================================
    // Rows and housekeeping.

    // Puts the track into the song (request thread, under the graph server's lock). A name not
    // set by the user is set again from TrackData::GetName. The place: a send track goes before
    // a trailing main track (else to the end) and the main track to the end, whatever the index;
    // any other track goes to the index (limited to the list), or for -1 to
    // GetDefaultTrackIndex. The track joins the song (parent, tempo), selects clip slot 0, and a
    // negative colour index becomes the track count modulo the track palette size (1 below 2
    // entries). Then the rows are renumbered. Nothing for null or a track already in the song.
    void InsertTrack(TrackData* track, int index);
    // Right after the last track that is neither a send track nor the main track; 0 when none.
    int GetDefaultTrackIndex(const TrackData* track) const;

    // Rows. A track takes a row when TrackData::IsRowVisible.
    // Visible tracks from 0 to index, minus 1; -1 when index is not a track.
    int FindTrackRow(int index) const;
    // Index of the track shown in the 0-based row; the track count below the last visible
    // track; -1 for a row below 0 or above 1023.
    int FindVisibleTrackRow(int row) const;
    // The cached visible row count, counted again when it is 0.
    int GetVisibleRowCount();
    int CountVisibleRows();
    // Plain tracks, plus the sounds of each drum track's drum sampler (none while the song holds
    // no drum samplers).
    int CountPlayableTracks() const;
    int CountTopLevelTracks() const;
    // Plain tracks without a sub-track master before index; -1 when index is not a track.
    int GetTopLevelIndex(int index) const;
    int CountSendTracks() const;
    // Send tracks before index; -1 when index is not a track.
    int GetSendIndex(int index) const;
    // Instrument tracks; one with a sub-track master only while its master shows its sub tracks.
    int CountInstrumentRows() const;
    // Index of the n-th instrument track as the list is shown; -1 when there is none.
    int GetInstrumentRowTrack(int n) const;

    // Mute (request thread, under the graph server's lock): mutes or unmutes the rack of the
    // track at index; a sub-track master whose instrument is selected takes the following sub
    // tracks that play that instrument along. Posts (DT_TRACK, DF_MUTE).
    void SetTrackMute(int index, bool on);
    // A drum track: some track of its drum sounds has a soloed rack; a sub-track master: some
    // following track that plays its selected instrument has a soloed rack.
    bool HasSoloedSubTrack(const TrackData* track) const;
    // Some track of the drum track's or sub-track master's block of sub tracks is selected.
    bool HasSelectedSubTrack(const TrackData* track) const;

    // Loop region; each does nothing while the song records to the timeline.
    // Moves the region keeping its length, start not below 0. Posts (DT_SONG, DF_START_REGION).
    void MoveLoopStart(double x);
    // A negative x moves the end by x and becomes 0; start = min (end, x). Posts
    // (DT_SONG, DF_START_REGION).
    void SetLoopStart(double x);
    // Raises the view's upper bound to x when needed; end = max (x, start). Posts
    // (DT_SONG, DF_END_REGION).
    void SetLoopEnd(double x);
    double GetLoopLength() const                    { return loopEnd - loopStart; }
    bool IsRecordingTimeline() const                { return timelineRecording; }
    void SetRecordingTimeline(bool on)              { timelineRecording = on; }

    //==========================================================================
    // Steps of undo (SongDataTracks.cpp). Request thread, under the graph server's lock.

    // From the last track to the first, every track that is not the main track leaves the list
    // (the child list's removal: nothing else of a track removal runs, and the caller keeps the
    // tracks it wants to put back).
    void RemoveAllButMain();
    // Every track's clip slots emptied; while the song records on the timeline each track also
    // drops its clip-recording pattern.
    void ClearAllClips();
    // Every track's timeline pattern list emptied.
    void ClearAllTimelinePatterns();
    // The first visible track row: a negative x becomes 0; nothing within 1e-4 of the current
    // value; otherwise the visible rows are counted when needed, the value stored and
    // (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX) posted.
    void SetTrackScrollPosition(double x);

    // Song-wide edits of the selected timeline patterns (request thread, under the graph
    // server's lock).
    // Every selected timeline pattern and clip takes the colour index.
    void SetSelectedPatternsColour(int colourIndex);
    // With a grid size above 0, each selected pattern's start moves to the nearest grid line
    // (keeping its length). Posts (DT_SONG, DF_QUANTIZE) and (DT_PATTERN, DF_START_POSITION).
    void QuantizeSelectedStarts();
    // Splits every selected timeline pattern that strictly contains the paste marker there;
    // returns the new right-hand parts (already on their tracks).
    juce::ReferenceCountedArray<PatternData> SplitSelectedPatterns();
    void SetPasteMarker(double beats)               { pasteMarker = beats; }
    // On every instrument track, the selected timeline patterns are joined into the earliest.
    // Posts (DT_PATTERN, DF_GLUE) and (DT_PATTERN, DF_REMOVE).
    void GlueSelectedPatterns();
    // The view range becomes the earliest start to the latest end of the selected patterns;
    // nothing without a selected pattern.
    void ZoomToSelectedPatterns();
    // Under the render lock: every track's rack automation, timeline pattern and clip drops the
    // curves that target the slot.
    void RemoveAutomationOf(const StreamProcessorData* slot);

    // Countdown of the drum pads' tap recording: seconds left = 20 - elapsed, rounded.
    void StartCountdown(juce::int64 startMilliseconds)    { padCountdownStart = startMilliseconds; }
    int GetCountdown() const;
    int GetCountdownAt(juce::int64 nowMilliseconds) const;

    // Sound browser state. Show stores the kind (the shown page), the data type, list size and
    // search kind and posts (DT_GLOBAL, DF_SHOW_SOUND_BROWSER, kind); hide posts
    // (DT_GLOBAL, DF_HIDE_SOUND_BROWSER, kind).
    void ShowSoundBrowser(int kind, int dataType, int listSize, int searchKind);
    void HideSoundBrowser();
    bool IsSoundBrowserShown() const                { return soundBrowserShown; }
    int GetSoundBrowserPage() const                 { return browserState1; }
    int GetSoundBrowserDataType() const             { return browserState2; }
    int GetSoundBrowserListSize() const             { return browserState3; }
    int GetSoundBrowserSearchKind() const           { return browserState4; }
    bool GetSoundBrowserCloseFlag() const           { return browserFlag; }
    void SetSoundBrowserCloseFlag(bool on)          { browserFlag = on; }

    // After loading: a rack not named by the user takes the name of its first chain that is not
    // solo-safe.
    void RefreshRackNames();
    // Every clip scene's follow flag.
    void SetScenesFollow(bool on);
    bool AnySceneFollows() const;
    bool IsMenuState(int state) const               { return menuState == state; }

    // MIDI control values of the song's MIDI input, each within [0, 1]. A setter limits x,
    // stores it and returns the limited value. Any thread.
    double SetPitchWheel(double x);
    double SetModulation(double x);
    double SetExpression(double x);
    double SetSustain(double x);
    double SetAftertouch(double x);
    double GetPitchWheel() const                    { return juce::jlimit(0.0, 1.0, pitchWheel); }
    double GetModulation() const                    { return juce::jlimit(0.0, 1.0, modulation); }
    double GetExpression() const                    { return juce::jlimit(0.0, 1.0, expression); }
    double GetSustain() const                       { return juce::jlimit(0.0, 1.0, sustain); }
    double GetAftertouch() const                    { return juce::jlimit(0.0, 1.0, aftertouch); }
    // Audio thread (the render): reads the chain of events from first on (pitch wheel, controllers
    // 1, 11 and 64, polyphonic key pressure) into the values. Allocates nothing, takes no lock.
    void TrackMidiControls(MidiParticle* first);

    // Output taps receive the song's output every block. The list holds weak references, so a
    // tap that is gone is skipped; a tap still removes itself before it is destroyed. Add and
    // remove: message thread, under the tap lock.
    void AddOutputTap(SongOutputTap* tap);
    void RemoveOutputTap(SongOutputTap* tap);
    int GetNumOutputTaps() const;
    // Audio thread (the render): hands the block to every live tap. Skips the block when the
    // list is being changed at that moment.
    void CallOutputTaps(const float* left, const float* right, int numSamples);

    //==========================================================================
    // The song's block (SongDataRender.cpp). Audio thread, inside SetData::Render with the graph
    // server's lock held; allocates nothing. Nothing while live rendering is off (loading,
    // offline renders). Otherwise the output jacks are emptied and, under the render lock: the
    // block length in beats, the MIDI input's control values (the events are then released),
    // the input jacks emptied, the rack bank routed to the output jacks with the master rack's
    // render, the output taps, and the advance of the play and clip positions while playing
    // (jump and loop wrap included).
    void Render();
    double GetTimelinePosition() const              { return timelinePosition; }
    double GetClipLauncherPosition() const          { return clipLauncherPosition; }

    // A grid of more than one quarter note becomes a whole number of bars (halves to even).
    void AlignGridToBars();
    void SetGridSize(double quarterNotes)           { gridSize = quarterNotes; }
    // Stores the time signature (numerator 1...64, denominator 1, 2, 4, 8, 16 or 32; others are
    // refused and logged) and aligns the grid.
    void SetTimeSignatureNumerator(int numerator);
    void SetTimeSignatureDenominator(int denominator);

    // Track walks.
    int CountAllRows() const;
    // Every drum track hides its sub tracks, then the rows are counted again.
    void HideDrumSubTracks();
    // Every track but the main track: its own and its rack's mute (solo) off; then the mute by
    // solo is worked out again.
    void ClearMuteAll();
    void ClearSoloAll();
    bool AnyRackSolo() const;
    bool AnyRackMuted() const;
    // Every plain track.
    void SetMonitorByArmAll(bool on);
    bool AnyMonitorByArm() const;
    // For the song view layout: the current song's inspector flag is set, the mixer view is not
    // shown, and no track is selected or the track or pattern inspector is shown. False for null.
    static bool IsInspectorVisible(const SongData* currentSong);
    bool IsInspectorFlagSet() const                 { return showInspector; }
    void SetInspectorFlag(bool on)                  { showInspector = on; }
    void SetTrackInspectorShown(bool on)            { showTrackInspector = on; }
    void SetPatternInspectorShown(bool on)          { showPatternInspector = on; }

    //==========================================================================
    // View state (SongDataView.cpp). Request thread, under the graph server's lock. Each setter
    // does nothing when the value does not change, unless said otherwise; notices are on DT_SONG.

    // Track view 1 timeline, 2 clip grid. Always: clears the single-scene and master-effects
    // views, hides the pattern editor, stores the view and sets the song mouse mode to the
    // single-select mode; leaving the clip grid for the timeline also ends recording clips into
    // the timeline. When the view changed the rows are counted again and (DT_SONG, DF_SHOW_TRACKS)
    // is posted. Logs "Timeline" or "LoopBuilder" (2) in the category "SetTrackView".
    void SetTrackView(int viewState);
    void SetTimelineView()                          { SetTrackView(timelineViewState); }
    void SetClipGridView()                          { SetTrackView(clipGridViewState); }
    // The view requests' names for the same switches.
    void ShowTimelineView()                         { SetTrackView(timelineViewState); }
    void ShowClipView()                             { SetTrackView(clipGridViewState); }
    // Applies the stored track view again (undo records and DF_SHOW_TRACKS); other view flags
    // keep their values.
    void RestoreTrackView()                         { SetTrackView(trackViewState); }
    void ShowTracks()                               { SetTrackView(trackViewState); }
    // The tracks are on screen: no pattern editor and the timeline or the clip grid.
    bool AreTracksShown() const;
    // The pattern editor's flag, which the views read as the song's view state.
    bool GetViewStateFlag() const                   { return showPatternEditor; }
    // Shows (true) or hides the pattern editor. A change sets the single-select mouse mode of
    // the timeline; showing also leaves the mixer view and sets the pattern editor's mouse mode,
    // hiding posts (DT_SONG, DF_SHOW_TRACKS). Either way (DT_PATTERN, DF_SHOW_PATTERN_EDITOR) is
    // posted.
    void SetViewStateFlag(bool show);

    // Switching on applies the inspector panel again without showing the inspector, hides the
    // pattern editor, the on-screen MIDI input and the single-scene and master-effects views and
    // sets the single-select mouse mode. Posts (DT_SONG, DF_SHOW_MIXER_VIEW, on).
    void SetMixerViewShown(bool on);
    // Switching on hides the mixer and master-effects views. Posts (DT_SONG, DF_SHOW_SINGLE_SCENE).
    void SetSingleSceneShown(bool on);
    bool IsSingleSceneShown() const                 { return showSingleScene; }
    // Switching on hides the mixer and master-effects views. Posts (DT_SONG, DF_SHOW_SCENE_EDITOR).
    void SetSceneEditorShown(bool on);
    bool IsSceneEditorShown() const                 { return showSceneEditor; }
    // Switching on hides the mixer view. Posts (DT_SONG, DF_SHOW_MASTER_EFFECTS).
    void SetMasterEffectsShown(bool on);
    bool AreMasterEffectsShown() const              { return showMasterEffects; }
    // No notice.
    void SetCurveEditorShown(bool on)               { showCurveEditor = on; }

    // Clip launches are recorded into the timeline. Posts (DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE).
    void SetRecordClipsToTimeline(bool on);
    bool IsRecordClipsToTimeline() const            { return recordClipsToTimeline; }

    static constexpr int timelineViewState = 1;
    static constexpr int clipGridViewState = 2;

    //==========================================================================
    // Transport (SongDataTransport.cpp): stopped, pending start, counting in, playing, stopping
    // at a scheduled position, paused. Under the graph server's lock on a request thread, the
    // message thread (MIDI start, stop and clock) or the audio thread inside the render; Play,
    // Pause, RequestStop and Stop allocate nothing and post their notices through the queue.

    // Starts playback at the play marker. With countIn, or while a count-in is under way (a pre-roll
    // position other than 0), the pre-roll of one bar rounded up to whole engine blocks plus the
    // start marker's fraction of a beat is set and (DT_SONG, DF_PRE_ROLL) posted; the render
    // starts playback when it ends. Otherwise playing and started are set and (DT_SONG, DF_PLAY)
    // and (DT_SONG, DF_PAUSE) posted. Already playing: only the pause flag is cleared.
    void Play(bool countIn);
    // Playing: the stop position becomes one engine block past the play position, where the
    // render stops and thereby pauses. Sets the pause flag in any case.
    void Pause();
    // Paused: a real stop. Playing: schedules the stop at the next whole beat at least
    // max (stop lead, block, 0.25) ahead (the next launch boundary at least a block ahead in the
    // clip grid; a second request stops at the next block). Stopped and not recording: back to
    // the start (play start marker 0, (DT_SONG, DF_PLAY_START_MARKER)). Posts (DT_SONG, DF_STOP).
    void RequestStop();
    // Stops at once. With the pause flag set the positions stay and (DT_SONG, DF_PAUSE) is
    // posted; otherwise the tracks stop and rewind to the play start marker and, when it was
    // playing, (DT_SONG, DF_STOP) is posted. The pause flag is cleared only by Play.
    void Stop(bool suspendSlots);
    // Unless recording: RequestStop; then a start at max (position, 0) waits for the render.
    void RequestPlayFrom(double position);
    bool IsStopped() const                          { return ! playing; }
    bool HasStarted() const                         { return started; }
    bool IsPauseSet() const                         { return pause; }
    bool IsPreparingStart() const                   { return pendingStartPreparing; }
    bool HasPendingStart() const                    { return pendingStart; }
    double GetPendingStartPosition() const          { return pendingStartPosition; }

    // The timeline and the running position.
    void SetPlayMarker(double beats);
    double GetPlayMarker() const                    { return timelinePosition; }
    double GetRunningPosition() const               { return runningPosition; }
    void SetClipPosition(double beats)              { clipLauncherPosition = beats; }
    // The timeline position in the timeline view or while clips are recorded to the timeline,
    // the clip-launcher position in the clip grid, else 0.
    double GetPlayPosition() const;
    // The timeline position while clips are recorded to the timeline, else the clip-launcher
    // position.
    double GetLauncherPosition() const;
    // Stores the position unless it is within 1e-4 of the stored one; negative = none.
    void SetStopPosition(double beats);
    bool HasStoredPosition() const                  { return stopPosition >= 0.0; }
    // Position and start of the count-in (never above 0); the pre-roll flag is set when below 0.
    void SetPreRollPosition(double beats);
    double GetPreRollPosition() const               { return preRollPosition; }
    double GetPreRollStart() const                  { return preRollStart; }
    bool IsPreRollActive() const                    { return preRollFlag; }
    bool IsJumpPending() const                      { return pendingJump; }
    double GetJumpPoint() const                     { return pendingJumpPoint; }
    double GetJumpTarget() const                    { return pendingJumpTarget; }
    // The loop is on and clips are not recorded to the timeline.
    bool IsTimelineLooping() const                  { return loop && ! recordClipsToTimeline; }
    // The launch quantum: one quarter note for a pattern launch beat of 0 or less, else that many
    // bars of the time signature.
    double GetLaunchStep() const;
    // Timeline recording in the timeline view, clip recording in the clip grid, else false.
    bool IsRecording() const;
    bool IsClipRecording() const                    { return clipRecording; }

    // Tap tempo at the high-resolution millisecond clock (TapTempoAt takes the time). A tap 1.5 s
    // or more after the last one starts a new series; later taps average at most four intervals
    // into the pending tempo and post (DT_SONG, DF_BPM_TAP_TEMPO).
    void TapTempo();
    void TapTempoAt(double milliseconds);
    int GetPendingTempo() const                     { return pendingTempo; }
    // MIDI start or continue: the clock measurement starts over (the interval list is emptied and
    // the last clock time forgotten, so the start message's time never counts as an interval).
    void ResetMidiClock(double milliseconds);
    // Each MIDI clock (24 per quarter note): the interval since the last clock joins the list;
    // at 96 intervals the rounded tempo, when 50 <= bpm < 255 and new, is set (SetBpm) and the
    // list starts over.
    void HandleMidiClock(double milliseconds);
    int GetNumMidiClockIntervals() const            { return midiClockIntervals.size(); }
    void SetMidiClockSetsTempo(bool on)             { midiClockSetsTempo = on; }

private:
    juce::ReferenceCountedArray<PatternData> GetSelectedTimelinePatterns(TrackData* track) const;

    bool soundBrowserShown = false;
    juce::SpinLock outputTapLock;
    std::vector<juce::WeakReference<SongOutputTap>> outputTaps;

public:

    //==========================================================================
    // Song file.
    //
    // The "song" element: the base attributes, the song's own attributes, then the scale lock,
    // elements kept from the file that come before the tracks (a colour scheme of the song's
    // own), one "track" per track in track order (every track, sub tracks included: the track
    // element does not nest them), "bank", "clip_scene_list", "key_change_list" (when there are
    // key changes), "swing_preset" and the elements kept from the file (live control surface,
    // controller map, anything newer). Attributes the song does not know are kept as read and
    // written after its own. Both run on the thread that loads or saves the song, under the
    // graph server's lock.

    // Builds the element for the song file (the caller writes it; its folder receives
    // "auto_test.xml" when the song carries a test record). The audio graph is bypassed while it
    // is built; the song counts as saved and unmodified and takes the file's name.
    std::unique_ptr<juce::XmlElement> CreateXml(const juce::File& file);
    // Reads the element into this song (see SongDataXml.cpp for the steps). file is the one the
    // element came from; an empty file reads without side files. False only when the base
    // attributes cannot be read; the song then holds only its main track.
    bool Load(const juce::XmlElement* element, const juce::File& file);
    // False when the last Load failed its base read or left a rack, sub-track master, output
    // track or send uid of the file unresolved (what may be deleted as unused is then unknown).
    bool DidLastLoadResolveAllReferences() const    { return lastLoadResolvedAll; }

    // The first object with that uid text: the song, a track, something inside a track's
    // timeline patterns or clips, something inside a rack of the bank, a clip scene. With select
    // the track (and pattern or clip, or scene) holding it is selected. Null when none.
    GraphTEObject* FindObjectByUid(const juce::String& uidText, bool select);
    // "CLIP_GRID_VIEW" 2, "TIMELINE_VIEW" 1, any other text 0; and back (0: empty text).
    static int TrackViewStateFromText(const juce::String& text);
    static juce::String TrackViewStateToText(int state);

    // The automated-test record ("auto_test.xml"), null when the song has none.
    AutoTestData* GetAutoTest() const               { return autoTest.get(); }
    void SetAutoTest(std::unique_ptr<AutoTestData> record);
    // Deletes the bad-song marker file of the options when it exists (timer 2 of a finished
    // read calls it).
    static void DeleteBadSongMarker();

private:
    // Song file.
    void ReadSongAttributes(const juce::XmlElement& element);
    void ReadSongChildren(const juce::XmlElement& element);
    void ReadTracks(const juce::XmlElement& element);
    // bankSelection: the bank's selected rack as read, taken before the track insertions (each
    // selects its track, whose rack is not linked yet, and so clears the bank's selection); the
    // rack of a track whose stored rack is not found and whose rack is not in the bank.
    void LinkLoadedTracks(RackData* bankSelection);
    // The track with exactly that uid text, null for none or an empty text.
    TrackData* FindTrackByUid(const juce::String& uidText) const;
    void FinishLoad();
    // The auto-save copy's "auto_save_song_file", when it names an existing song file that sits
    // in a folder of its own name (<Folder>/<Folder>.song); else none.
    static juce::File AcceptAutoSaveTarget(const juce::String& path);
    static bool IsKnownSongAttribute(const juce::Identifier& name);

    bool lastLoadResolvedAll = false;
    std::unique_ptr<AutoTestData> autoTest;
    juce::NamedValueSet keptSongAttributes;
    juce::OwnedArray<juce::XmlElement> keptLeadingChildren;
    juce::OwnedArray<juce::XmlElement> keptTrailingChildren;
    // Track elements of an integrated device, with the number of tracks written before them.
    juce::OwnedArray<juce::XmlElement> keptDeviceTracks;
    juce::Array<int> keptDeviceTrackPositions;

public:
    //==========================================================================
    // Saving.
    //
    // A song is the file named after its folder with ".song" inside that folder. An explicit save
    // runs as the song's pool job (work kind saveWork) and keeps a numbered backup of the previous
    // file; a save on suspend writes synchronously over the song's own file; an auto-save writes a
    // copy of a changed song to "AutoSave.song" in the options' auto-save folder and leaves the
    // song's own file alone. A write that fails is logged, never reported as success, leaves the
    // previous file whole and leaves the song modified.

    static constexpr int saveWork = 10;

    // The song file becomes <folder>/<folder name>.song (folder: the target, or the song file's
    // folder when the target is none; nothing when both are none) and the picture (PNG bytes in
    // a var's binary data, or void) is kept for the save; then the save is queued on
    // g_worker_thread_pool with the progress text "Saving <name>". Without a pool the save runs at
    // once on the caller's thread.
    void SaveAsync(const juce::File& targetFolder, const juce::var& picture);
    // Sets freeze after save and the freeze target, then SaveAsync (target, no picture) and asks
    // the server to close the plug-in windows (DT_GLOBAL, DF_CLOSE_PLUGIN_WINDOWS, target).
    void SaveThenRender(int target, const juce::File& targetFolder);
    // Sets reload after save, then SaveAsync (target, no picture).
    void SaveThenReload(const juce::File& targetFolder);
    // The job's work (a worker thread; also any thread that owns the song for the moment). Writes
    // the song document to the file with a backup and the picture as "cover.png", removes the
    // auto-save copy when it is this song's, posts (DT_SONG, DF_SAVE) and logs "Save song
    // success". False (logged, nothing posted, the song's file, saved and modified state as
    // before) when the document could not be built or written. The model is changed under the
    // graph server's lock; the disk is written outside it.
    bool Save(const juce::File& file);
    // Caller's thread (the suspend handler, on the message thread). Writes the song over its own
    // existing file with a backup and removes this song's auto-save copy. False when the song file
    // does not exist or the write failed; the caller then auto-saves.
    bool SaveOnSuspend();
    // Caller's thread (the auto-save timer and the suspend handler, message thread). Writes the
    // auto-save copy, with "auto_save_song_file" = the song file's full path, of a song that has an
    // existing file, is modified, is ready, is not in kiosk mode and was not auto-saved since its
    // last change. The song stays modified (only a real save clears that). True when written.
    bool AutoSave();
    // The song becomes untitled: no file, never saved, a new song.
    void ForgetFile();
    // Deletes the auto-save copy, and its folder when that is then empty, when the copy's
    // "auto_save_song_file" names this song file; a copy of another song is left alone.
    static void DeleteAutoSaveCopyOf(const juce::File& songFile);
    bool IsAutoSavedSinceChange() const             { return autoSavedSinceChange; }
    // From SaveAsync until the save has run (the song's file state while saving). Any thread.
    bool IsSaving() const                           { return jobKind.load() == saveWork; }
    bool IsFreezeAfterSave() const                  { return freezeAfterSave; }
    bool IsFreezeStartedBySave() const              { return freezeStartedBySave; }
    bool IsReloadAfterSave() const                  { return reloadAfterSave; }
    const juce::var& GetSongPicture() const         { return songPicture; }
    // Called by a save with reload after save set, with the file just written (the graph server
    // installs it and reloads the song). Set before songs are saved.
    static void SetReloadAfterSaveHandler(std::function<void(const juce::File&)> handler);

    // The lesson that travels with the song (null when none).
    LessonData* GetLesson() const                   { return lesson.get(); }
    void SetLesson(std::unique_ptr<LessonData> newLesson);
    // A step of the writer: with "lesson_editor_mode" on and a song file, the lesson writes itself
    // to <song file name>.lesson2 in the song folder.
    bool SaveLesson();
    // A step of the reader: the first "*.lesson2" file of the song folder (by name, not in
    // subfolders) becomes the song's lesson; nothing when there is none.
    bool LoadLesson();

    // Request thread, before the request is dispatched (under the graph server's lock). Marks the
    // song modified when the request does (DoesRequestMarkModified); a marking request also ends
    // "auto-saved since the last change".
    void MarkModified(int dataType, int dataFunction);
    // The rule: DF_GRID_SIZE and the view-only functions never mark, DF_LOAD always does,
    // DF_SELECT only on DT_DRUM_KIT, anything else when the type is one of the song's document
    // types. Only the ids count, so a read marks like a change. Pure.
    static bool DoesRequestMarkModified(int dataType, int dataFunction);
    void SetModified(bool on);
    void SetHasBeenSaved(bool on)                   { hasBeenSaved = on; }

    // Load-time housekeeping (under the graph server's lock). Both do nothing while the global
    // file flag is up or after a load that left a reference unresolved, never follow or delete a
    // symbolic link, and keep every file that a song of the set (the song's parent set, or the
    // song alone) refers to. Answer the number of files deleted.
    // For a saved song: the files of "Audio Files" and "Drum Sampler Files" in the song folder
    // whose name without extension no song uses, and peak files (".lhpeak") of unused files.
    int PurgeUnusedMediaFiles();
    // Unless the song is the auto-save copy: the unused files of the options' temporary audio
    // folder (audio_files_directory).
    int PurgeTemporaryFiles();
    // The names (file name alone) this song refers to: its patterns', clips' and frozen audio,
    // and every name in its tracks' elements and its slots' kept elements.
    juce::StringArray GetUsedMediaNames() const;

private:
    // Saving.
    void RunSaveJob();
    bool MayPurgeAfterLoad() const;
    juce::StringArray GetUsedMediaNamesOfSet() const;
    int PurgeFolder(const juce::File& folder, const juce::StringArray& usedNames) const;

    bool autoSavedSinceChange = false;
    std::unique_ptr<LessonData> lesson;
    juce::File fileBeforeAsyncSave;

private:
    void PushTempoToTracks();

    juce::CriticalSection renderLock;
    juce::CriticalSection eventQueueLock;

    int visibleTrackCount = 0;
    double blockLength = 0.0;
    double timelinePosition = 0.0;
    double runningPosition = 0.0;
    double clipLauncherPosition = 0.0;
    bool timelineRecording = false, clipRecording = false, recordClipsToTimeline = false,
         recordLoopRegion = false, recordAutomationExclusively = false, preRollFlag = false;
    juce::int64 padCountdownStart = 0;
    int padCountdownSeconds = 0;
    double stopPosition = -1.0;
    bool pause = false;
    bool playing = false;
    bool started = false;
    double preRollPosition = 0.0, preRollStart = 0.0;
    bool pendingStart = false;
    int pendingStartCounter = 0;
    bool pendingStartPreparing = false;
    double pendingStartPosition = -1.0;
    bool pendingJump = false;
    double pendingJumpTarget = 0.0, pendingJumpPoint = 0.0;
    double trackScrollPosition = 0.0;
    int trackListHeight = 0;
    double pasteMarker = 0.0;
    bool swingActive = false;
    int initialSceneCount = 0;
    bool followWraps = true;
    int defaultPatternSize = 1;
    int patternLaunchBeat = 1;
    juce::var songPicture;
    float gain = 1.0f;
    float tempoCopy = 120.0f;
    bool readOnly = false;
    bool hasBeenSaved = false;
    bool newSong = false;
    int loadCount = 0;
    int loadDelay = 0;
    juce::String packFilter;
    int trackViewState = 1;
    bool showMixerView = false;
    bool showSingleScene = false, showSceneEditor = false, showMasterEffects = false,
         showInspector = false;
    bool showTrackInspector = false;
    int inspectorPanel = 0;
    bool showPatternEditor = false;
    bool showPatternInspector = false;
    bool showCurveEditor = false;
    bool showOnscreenMidiInput = true;
    bool showWideTrackHeaders = false;
    bool wideTrackHeadersWithInspector = false;
    bool extendedTransportShown = true;
    bool editMode = false;
    juce::String processorToReopen;
    int menuState = 0;
    bool lessonEditorMode = false, autoTestEditorShown = false;
    int browserState1 = -1, browserState2 = 0, browserState3 = 0;
    bool browserFlag = false;
    int browserState4 = 0;
    int songMouseMode = singleSelectMode;
    int patternMouseMode = singleSelectMode;
    int gridColumn = 0;
    int gridRow = 0;
    bool overdubMidi = true;
    double lastTapTime = 0.0, tapTimeOut = 1500.0;
    juce::Array<double> tapIntervals;
    int pendingTempo = 0;
    int programChangeIn = -1;
    int programChangeInChannel = 0;
    int programChangeOut = -1;
    int programChangeOutChannel = 1;
    double zoomValue = 0.0;
    int zoomCount = 0;
    juce::int64 midiClockValue = 0;
    bool midiClockSetsTempo = true;
    juce::Array<double> midiClockIntervals;
    double lastMidiClockTime = 0.0;
    double gridSize = 0.0;
    int playingScene = -1;
    double clipGridSize = 0.0;
    int trackHeightIndex = 1;
    int savedHeightIndex = -1;
    double segmentStart = 0.0, segmentLength = 0.0;
    double sceneProgress = 0.0;
    juce::String colourSchemeName;
    std::atomic<int> jobKind { 0 };
    int threadCommand = 0;
    juce::File jobFile;
    bool showMainTrack = true;
    bool auditioning = false;
    double previousAuditionLevel = 0.0;
    double auditionDucking = -6.0;
    double auditionLevel = 0.501187;
    juce::String author;
    bool modified = false;
    int sendRouteValue = -1;
    bool ready = true;
    int freezeTarget = -1;
    bool freezeAfterSave = false, reloadAfterSave = false, freezeStartedBySave = false;
    juce::WaitableEvent saveDoneEvent { false };
    double pitchWheel = 0.5, modulation = 0.0, expression = 0.0, sustain = 0.0, aftertouch = 0.0;
    bool linkEnabled = false;
    bool linkPlayOnTransport = false;
    double linkLatencyCompensation = 0.0;
    std::vector<std::pair<int, int>> pendingPairs;
    bool showBeatTime = true;
    bool playCursorShown = true;
    bool zoomBackSaved = false;
    double zoomBackStart = 0.0, zoomBackEnd = 0.0, zoomBackScroll = 0.0;
    int renderSoloTrack = -1;
    double lassoStartPosition = 0.0;
    int lassoStartRow = 0;
    double lassoEndPosition = 0.0;
    int lassoEndRow = 0;

    double bpm = 120.0;
    double playStartMarker = 0.0;
    bool loop = false;
    double loopStart = 0.0;
    double loopEnd = 16.0;
    int timeSignatureNumerator = 4;
    int timeSignatureDenominator = 4;
    juce::File songFile;
    bool showSendTracks = true;
    juce::ReferenceCountedObjectPtr<LiveControlSurfaceData> liveControlSurface;
    // Owned objects, in the order of creation.
    juce::ReferenceCountedObjectPtr<ScaleLockData> scaleLock;
    juce::ReferenceCountedObjectPtr<SwingPreset> swingPreset;
    std::unique_ptr<KeyChangeList> keyChanges;
    juce::ReferenceCountedObjectPtr<RackBankData> rackBank;
    juce::ReferenceCountedObjectPtr<ClipSceneListData> clipScenes;

    static std::atomic<int> initialClipSceneCount;

    JUCE_DECLARE_NON_COPYABLE(SongData)
};
