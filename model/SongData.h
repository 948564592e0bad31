#pragma once
#include "model/ChildListData.h"
#include "model/IOBox.h"
#include "model/ViewportData.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class ClipSceneListData;
class KeyChangeList;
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
    bool HasBeenSaved() const                       { return hasBeenSaved; }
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
    void MarkModified()                             { modified = true; }
    bool IsLiveRenderEnabled() const                { return ready; }
    int GetFreezeTarget() const                     { return freezeTarget; }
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
    int jobKind = 0;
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
    // Owned objects, in the order of creation.
    juce::ReferenceCountedObjectPtr<ScaleLockData> scaleLock;
    juce::ReferenceCountedObjectPtr<SwingPreset> swingPreset;
    std::unique_ptr<KeyChangeList> keyChanges;
    juce::ReferenceCountedObjectPtr<RackBankData> rackBank;
    juce::ReferenceCountedObjectPtr<ClipSceneListData> clipScenes;

    static std::atomic<int> initialClipSceneCount;

    JUCE_DECLARE_NON_COPYABLE(SongData)
};
