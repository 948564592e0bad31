#pragma once
#include <juce_events/juce_events.h>

#include "model/AutoSaveTimer.h"
#include "model/UndoStackHost.h"
#include "server/GuiCallbackBroadcaster.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class AudioInterfaceProcessor;
class AutoTestData;
class AutomationCurve;
class ClipPatternData;
class ClipSceneData;
namespace juce
{
template <typename Type>
class AudioBuffer;
}

class BaseAudioPlayer;
class DataVar;
class DrumSampler;
class DrumSound;
class FilePack;
class InternalPlugin;
class NoteData;
class PatternData;
class PostRenderClient;
class PluginManager;
class ProjectData;
class RecordingCalibrationProcessor;
class RackBankData;
class RackData;
class SetData;
class SignalChainData;
class SongData;
class SongStarterLists;
class StreamProcessorData;
class TrackData;
class UndoStack;

//==============================================================================
// The graph server: the one object through which the interface, controllers, timers and tests
// change the document, and through which changes are announced back (GraphRequests.h has the
// global entry points). It owns the undo stack, the notice broadcaster, the server lock under
// which every change request runs, the content loader thread "VivUvaruz" and the server timers.
//
// Life: built on the message thread by the application's second start-up step (which stores it
// in g_graph_server and calls CreateControlInputManager), initialised on the start-up thread
// (Initialize), deleted at shutdown. Requests and queries answer the empty value until Initialize
// has finished; notices are accepted from construction on.
//
// Locks, outermost first: the server lock (re-entrant: change requests, the audio block, the
// locked section of start-up), the song-selection lock, the structure lock, the broadcaster's list
// lock and then its queue lock (GuiCallbackBroadcaster.h), and the leaves: the loader state lock,
// the MIDI channel lock, the message-box lock, the help-text lock, under which nothing else of the
// program is taken. The list lock is held while receivers run: a receiver that sends a request
// takes the server lock inside it, so code that holds the server lock off the message thread
// must not deliver notices at once (SendNoticeNow) while the message thread may be delivering.
//
// Timers (on the message thread): 0 auto-save count, every second from construction; 1 idle
// count, every second in kiosk mode only; 2 and 3 the recording start, one-shot after the
// recording-stop delay; 4 restarts the content loader 50 ms after a load that a reload asked to
// end.
class GraphTE : public juce::MultiTimer,
                public UndoStackHost,
                private juce::Thread,
                private juce::AsyncUpdater
{
public:
    enum TimerId
    {
        autoSaveTimerId = 0,
        idleTimerId = 1,
        songRecordTimerId = 2,
        clipRecordTimerId = 3,
        loaderRestartTimerId = 4
    };

    static constexpr int secondTimerPeriodMs = 1000;
    static constexpr int loaderRestartDelayMs = 50;
    static constexpr int loaderStopTimeoutMs = 5000;
    static constexpr int loaderPriority = 10;       // on the 0..10 scale of PlatformThreads
    static constexpr int firstMidiChannel = 2;      // channel 1 is never handed out
    static constexpr int lastMidiChannel = 16;

    // Message thread. Publishes tempo 120 and 4/4, turns notices on and starts timer 0 (and timer
    // 1 when the options' kiosk mode is on with a reset time above 0).
    GraphTE();

    // Message thread, at shutdown. Sets the destroying flag, stops the timers and the loader (a
    // load that has not ended after 5000 ms is logged and still waited for); queued notices are
    // dropped. Clears g_graph_server when it names this server.
    ~GraphTE() override;

    //==============================================================================
    // The server's virtual operations.

    // Message thread. Timer 4 restarts the loader. Timers 2 and 3 start a recording on the
    // selected song and stop themselves; without a song they only stop. Timers 0 and 1 count
    // seconds only while a song is selected.
    void timerCallback(int timerId) override;

    // Start-up thread. Reads the recently-opened list, makes the undo stack (an existing one is
    // emptied, not replaced, so no query can hold a deleted one), renames user content files of
    // older extensions, creates the user temporary folder when the auto-save song does not exist,
    // sets the running and initialised flags and starts content loading. A second call repeats
    // it without leaking.
    virtual void Initialize();

    // Message thread, right after construction. Makes the control input manager.
    virtual void CreateControlInputManager();

    // The stored text (SetText) applied again.
    virtual void ReapplyText();
    virtual void SetText(const juce::String& text);

    // Executes one command: stores the data function as the current one (GetCurrentDataFunction)
    // for the length of the call (a nested request restores the outer one when it returns) and
    // returns what ExecuteCommand gives; an id without a case, or a case whose target is missing,
    // gives the empty value. The thread of the request or query; under the server lock for
    // requests other than DF_PACK.
    virtual DataVar Dispatch(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                             const DataVar& value3);

    //==============================================================================
    // Requests and queries, on the caller's thread.

    // Empty before Initialize has finished. DF_PACK goes to Dispatch without the lock. Otherwise,
    // under the server lock: both idle counters restart; DF_UNDO and DF_REDO with a value 2 that
    // reads true take one step when one is possible and post (DT_GLOBAL, DF_UNDO), and answer as a
    // bool whether a further step is possible; everything else is Dispatch.
    DataVar HandleRequest(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                          const DataVar& value3);

    // Empty before Initialize has finished; else Dispatch without the lock, without undo and
    // without restarting the counters. The caller accepts a value that a concurrent change is
    // making.
    DataVar HandleQuery(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                        const DataVar& value3);

    // The data function being executed, 0 while none runs. Any thread, without a lock.
    int GetCurrentDataFunction() const { return currentDataFunction.load(); }

    //==============================================================================
    // Notices.

    // Any thread. Queues a notice with copies of the values, unless notices are switched off.
    void PostGuiNotice(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                       const DataVar& value3);

    // The calling thread, now: (DT_STREAM_PROCESSOR, DF_REMOVE, the values) to every receiver,
    // bypassing the queue, so that views let go of a processor slot before it leaves the model.
    // Nothing while notices are switched off.
    void SendNoticeNow(const DataVar& value1, const DataVar& value2, const DataVar& value3);

    // Any thread. Song loading switches notices off while a song file is read.
    void SetGuiNoticesEnabled(bool enabled) { noticesEnabled = enabled; }
    bool AreGuiNoticesEnabled() const { return noticesEnabled.load(); }

    GuiCallbackBroadcaster& GetBroadcaster() { return broadcaster; }

    //==============================================================================
    // Locks.

    // Blocks until the server lock is free: the audio thread waits for a running request, a
    // request for the running block. Re-entrant on the same thread.
    void LockForAudio() { serverLock.enter(); }
    void UnlockForAudio() { serverLock.exit(); }

    // The set holds this while it changes its selected song.
    void LockSongSelection() { songSelectionLock.enter(); }
    void UnlockSongSelection() { songSelectionLock.exit(); }

    juce::CriticalSection& GetServerLock() { return serverLock; }
    juce::CriticalSection& GetSongSelectionLock() { return songSelectionLock; }
    juce::CriticalSection& GetStructureLock() { return structureLock; }

    //==============================================================================
    // Flags. Any thread.
    bool IsInitialised() const { return initialised.load(); }
    bool IsRunning() const { return running.load(); }
    bool IsDestroying() const { return destroying.load(); }

    // Undo history; null before Initialize. Use under the server lock.
    UndoStack* GetUndoStack() const { return undoStack.get(); }

    //==============================================================================
    // The undo stack's host (GraphTEUndo.cpp): the stack asks the server for targets, records and
    // the change notice. Called by UndoStack operations, on the request's thread under the server
    // lock.

    // DT_SONG, DT_TRACK, DT_PATTERN, DT_STREAM_PROCESSOR, DT_DRUM_SOUND (of the selected drum
    // machine) and DT_CLIP_SCENE through the ...ByVar getters; null for every other data type.
    GraphTEObject* ResolveUndoTarget(int dataType, const DataVar& targetValue) override;
    // The record of the kind, made from the current selection; null when its object is missing
    // (a note record is made also without a selected pattern).
    UndoAction::Ptr MakeSnapshotRecord(UndoSnapshotKind kind) override;
    // A PeekUndo of the target.
    UndoAction::Ptr MakeValueRecord(GraphTEObject& target, int dataType, int dataFunction,
                                    const DataVar& firstValue, const DataVar& secondValue) override;
    // Posts (DT_GLOBAL, 3).
    void UndoStateChanged() override;

    // The project, made at construction; its open set is made by Initialize (null before).
    ProjectData* GetProject() const { return project.get(); }

    // The audio engine's link to the device: made by Initialize under the server lock (it is the
    // process-wide AudioInterfaceProcessor when no other exists), which then opens the options'
    // device; null before. It goes first when the server goes, closing the device.
    AudioInterfaceProcessor* GetAudioInterface() const { return audioInterface.get(); }
    // The latency tester of the process-wide audio interface; null without one. Any thread.
    static RecordingCalibrationProcessor* GetCalibrationProcessor();

    //==============================================================================
    // Targets (GraphTETargets.cpp): the model object that a request names, found by walking from
    // the open set through the selection (the selected song, its selected track, that track's
    // selected pattern or the selected rack, and so on).
    //
    // An index below 0 means the selected child of the list, an index beyond it gives null. A
    // ...ByVar getter takes the index from a value of kind int and asks for -1 (the selected
    // child) for any other value: a double 2.0 names the selected child, not child 2. Null
    // without an open set, a song or a selection at some step.
    //
    // A getter holds a reference to what it walks and drops it before it returns: the caller
    // holds none, and takes its own when it keeps the object beyond the current request.
    // Requests call the getters under the server lock; queries and other callers without it.

    // The project's open set; null before Initialize.
    SetData* GetSet() const;
    // The song at the index of the open set (a negative index: the selected song, or the first
    // when none is selected).
    SongData* GetSong(int index) const;
    SongData* GetSongByVar(const DataVar& value) const;
    // The track at the index of the selected song.
    TrackData* GetTrack(int index) const;
    TrackData* GetTrackByVar(const DataVar& value) const;
    // The pattern at the index of the selected track as the song's track view shows it: the clip
    // in that slot in the clip grid, else the timeline pattern. A drum-sound track stands for its
    // master drum track (null when it has none).
    PatternData* GetPattern(int index) const;
    PatternData* GetPatternByVar(const DataVar& value) const;
    // The selected track's own timeline pattern at the index, whatever the view shows.
    PatternData* GetTimelinePattern(int index) const;
    PatternData* GetTimelinePatternByVar(const DataVar& value) const;
    // The clip in that slot of the selected track (a negative index: its selected clip).
    ClipPatternData* GetClipPattern(int index) const;
    ClipPatternData* GetClipPatternByVar(const DataVar& value) const;
    // The clip scene at the index of the selected song's scene list.
    ClipSceneData* GetClipScene(int index) const;
    ClipSceneData* GetClipSceneByVar(const DataVar& value) const;
    // The note of the selected pattern (GetPattern (-1)) at that place: the note at the index
    // within that pitch, or the pattern's focus note when either argument is negative. The twin
    // takes the pitch from value 1 and the index from value 2, and asks for the focus note unless
    // value 2 is an int.
    NoteData* GetNote(int semitone, int index) const;
    NoteData* GetNoteByVar(const DataVar& semitone, const DataVar& index) const;
    // While the set shows its master view the set's master rack whatever the index, otherwise
    // the rack at the index of the selected song's rack bank.
    RackData* GetRack(int index) const;
    RackData* GetRackByVar(const DataVar& value) const;
    // The set's master rack.
    RackData* GetMasterRack() const;
    // The selected song's rack bank; null while the set shows its master view.
    RackBankData* GetSongRackList() const;
    // For a drum-sound track the selected drum sound's chain (the index is not used); otherwise
    // the chain at the index of the selected rack (GetRack (-1)).
    SignalChainData* GetSignalChain(int index) const;
    SignalChainData* GetSignalChainByVar(const DataVar& value) const;
    // For a drum-sound track GetDrumSoundSlot (index); otherwise the processor slot at the index
    // of the selected chain.
    StreamProcessorData* GetStreamProcessor(int index) const;
    StreamProcessorData* GetStreamProcessorByVar(const DataVar& value) const;
    // The selected chain's selected slot.
    StreamProcessorData* GetSelectedSlotOfChain() const;
    // The selected slot's built-in processor when it is the sampler instrument, else null.
    InternalPlugin* GetSamplerInstrument() const;
    // Whether the selected track is a drum-sound track, whose chain and slot requests mean its
    // drum sound's.
    bool IsDrumSoundTrackSelected() const;
    // The selected track's drum machine: a drum-sound track's master's, else the one in the
    // track's first chain.
    DrumSampler* GetDrumSampler() const;
    // The drum sound at the value's index of that drum machine (its selected sound for a value
    // that is not an int).
    DrumSound* GetDrumSoundByVar(const DataVar& value) const;
    // The processor slot at the index of the selected drum sound's chain (a negative index: the
    // chain's selected slot).
    StreamProcessorData* GetDrumSoundSlot(int index) const;
    // The curve at the index of the selected pattern's automation set.
    AutomationCurve* GetPatternCurve(int index) const;
    AutomationCurve* GetPatternCurveByVar(const DataVar& value) const;
    // The curve at the index of the selected rack's automation set.
    AutomationCurve* GetRackCurve(int index) const;
    AutomationCurve* GetRackCurveByVar(const DataVar& value) const;
    // The curve at the index of the selected pattern's automation set of the selected drum sound
    // (null while that set holds no curve).
    AutomationCurve* GetDrumSoundCurve(int index) const;
    AutomationCurve* GetDrumSoundCurveByVar(const DataVar& value) const;
    // The MPE curve of the focus note's selected lane.
    AutomationCurve* GetMpeCurve() const;
    // The curve an automation data type addresses: 56 and 58 the pattern curve, 57 and 59 the
    // rack curve, 89 and 90 the drum-sound curve, 127 and 128 the MPE curve (the index is not
    // used); any other type null.
    AutomationCurve* GetCurveOfType(int dataType, int index) const;
    AutomationCurve* GetCurveOfTypeByVar(int dataType, const DataVar& value) const;
    // The selected song's automated-test record.
    AutoTestData* GetAutoTest() const;

    //==============================================================================
    // Command handlers: finding (commands/GraphTEFinding.cpp).

    // DF_FIND_BY_UID: value 1 the uid text, value 2 a select flag (false when empty). DT_GLOBAL:
    // the first object of the set's songs, in order, that has the uid, as an object pointer of
    // kind 7 (null when none has it); with the flag it is selected with the track and pattern,
    // clip or scene that hold it, so that requests addressed to the selected object reach it.
    // No notice. An empty uid, and the other data types, answer empty.
    DataVar HandleFindByUid(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3);

    //==============================================================================
    // Command handlers: live-control surfaces and the MPE channel (commands/GraphTELiveControls.cpp).

    // DF_MIDI_CHANNEL. DT_MPE_CHANNEL: the next MPE channel (AllocateMidiChannel: 2 ... 16, then 2)
    // when the selected rack plays MPE (RackData::IsFirstProcessorMarked), else the int 1; no value
    // is read, no undo, no notice. The live-control types answer empty until the live controls'
    // MIDI messages are served; every other type answers empty.
    DataVar HandleMidiChannel(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3);

    //==============================================================================
    // Command handlers shared by many data types, so far serving the latency tester
    // (DT_RECORDING_CALIBRATION, the audio interface processor's RecordingCalibrationProcessor):
    // transport (commands/GraphTETransport.cpp), levels (commands/GraphTELevels.cpp), latency
    // (commands/GraphTELatency.cpp) and descriptions (commands/GraphTEDescriptions.cpp). Without an
    // audio interface processor the latency tester's requests answer empty; the other data types
    // answer empty until their commands are served.

    // DF_PLAY. DT_RECORDING_CALIBRATION: a flag in value 2 starts (on) or stops (off) the
    // calibration and posts (DT_RECORDING_CALIBRATION, DF_PLAY); answers whether it runs.
    DataVar HandlePlay(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3);
    // DF_STOP. DT_RECORDING_CALIBRATION: a flag in value 2 stops the calibration; answers whether
    // it is stopped.
    DataVar HandleStop(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3);
    // DF_POST_GAIN (fader positions: 0.8 unity, floor -50 dB). DT_RECORDING_CALIBRATION: a double in
    // value 2 sets the tone amplitude to the gain of position value 2 x 0.8; answers the position of
    // the amplitude x 1.25 (so that the knob's top is unity gain).
    DataVar HandlePostGain(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3);
    // DF_SENSITIVITY. DT_RECORDING_CALIBRATION: a double in value 2 sets the noise floor to the gain
    // of that fader position; answers the position of the noise floor.
    DataVar HandleSensitivity(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3);
    // DF_LATENCY. DT_RECORDING_CALIBRATION: the calibration's result in samples (an int).
    DataVar HandleLatency(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3);
    // DF_DESCRIPTION. DT_RECORDING_CALIBRATION (query only): the calibration's status text.
    DataVar HandleDescription(int dataType, const DataVar& value1, const DataVar& value2, const DataVar& value3);

    //==============================================================================
    // Content loading on the "VivUvaruz" thread.

    // Any thread. Stores the two load flags and starts the loader at priority 10; while a load
    // runs it is asked to end after its current step and starts again 50 ms after it has ended,
    // once, with the flags of the last call.
    void ReloadContent(bool drumSoundsOnly, bool audioSamplesOnly);

    // Any thread. True while a load runs or a restart is due. The start-up thread polls this.
    bool IsLoadingContent() const;

    // Not the loader thread. Cancels a due restart, asks a running load to end and waits up to
    // timeoutMs for it; false when it is still running.
    bool StopContentLoading(int timeoutMs);

    // The shutdown request: cancels a due restart; while a load runs, lets it end after its
    // current step and then quits the application (the loader thread calls
    // JUCEApplicationBase::quit). False when no load runs: the caller closes as usual.
    bool QuitAfterContentLoading();

    //==============================================================================
    // Content lists (GraphTEContent.cpp): the eleven file lists of the library's content, made
    // at construction in this order and configured by Initialize from the options' library
    // folders, and the home screen's lessons and templates. The loader fills them; each guards
    // its contents with its own lock. Never null while the server exists.
    enum class ContentList
    {
        drumKits,
        drumPatterns,
        phraseArpPresets,
        lfoPresets,
        oscillatorPresets,
        instrumentSamples,
        patterns,
        trackTemplates,
        colorSchemes,
        liveControlSurfaces,
        visualizers
    };
    static constexpr int numContentLists = 11;

    FilePack* GetContentList(ContentList list) const;

    // The list of a request's data type: DT_DRUM_KIT, DT_DRUM_PATTERN, DT_PHRASE_ARP_PRESET,
    // DT_LFO_PRESET, DT_OSC_PRESET, DT_INSTRUMENT_SAMPLE_BANK, DT_MIDI_PATTERN (119, the
    // patterns), DT_TRACK_TEMPLATE, DT_COLOR_SCHEME, DT_LIVE_CONTROL_SURFACE and 133 (the
    // visualizers); null for any other type.
    FilePack* GetFilePack(int dataType) const;

    SongStarterLists* GetHomeScreenContent() const { return homeScreenContent.get(); }

    //==============================================================================
    // Small services. Any thread.

    // The next MIDI channel: 2, 3, ... 16, then 2 again.
    int AllocateMidiChannel();

    // The record-start pair: a recording that waits for input starts at the first note played.
    // The record handler raises the flag when such a recording starts; MIDI input reports each
    // note-on (SignalNoteInput), which marks an arrival only while the flag is raised; the song and
    // clip renders read the flag; the first audio block after an arrival lowers both
    // (EndRecordStartAfterInput). Any thread; lock-free.
    void SetRecordStartFlag(bool raised);
    bool GetRecordStartFlag() const { return recordStartFlag.load(); }
    void SignalNoteInput();
    bool HasNoteInputArrived() const { return noteInputArrived.load(); }
    // Audio thread, at the start of a block: when input has arrived while the flag was raised,
    // lowers the flag and the arrival mark.
    void EndRecordStartAfterInput();

    // Tempo and time signature of the selected song, published by the audio block for the
    // interface; 120 and 4/4 until the first block.
    void PublishPlaybackTempo(double tempo, int numerator, int denominator);
    double GetPlaybackTempo() const { return playbackTempo.load(); }
    void GetPlaybackTimeSignature(int& numerator, int& denominator) const;

    // Messages for the main view from other threads (for example MIDI input): appended in order;
    // TakeMessageBox removes the first, false when there is none.
    void QueueMessageBox(const juce::String& text, const juce::String& title);
    bool TakeMessageBox(juce::String& text, juce::String& title);

    // The interface's current help texts and the note text with its flag.
    void SetHelpTexts(const juce::String& shortText, const juce::String& longText);
    void SetHelpNote(const juce::String& text);
    juce::String GetShortHelpText() const;
    juce::String GetLongHelpText() const;
    juce::String GetHelpNote() const;
    bool IsHelpNoteRaised() const;
    juce::String GetText() const;

    //==============================================================================
    // Background work (GraphTEBackground.cpp): opening and closing the song, the recently-opened
    // list, the clients called after each render block, the audition player and the interface
    // descriptions.

    // Any thread. Stores the path and, on the message thread, sends it as a song load request
    // (DT_SONG, DF_LOAD, the path). The path stays stored. A second launch of the program and a
    // save that asks for a reload come here.
    void QueueSongOpen(const juce::String& path);
    juce::String GetQueuedSongPath() const;

    // Message thread. Closes the open song: the main window hears of it first (the installed
    // hook), the worker pool's jobs are given up to 2 seconds, the clipboard, the undo stack and
    // the set are cleared, the shared in-memory sample lists are emptied, the engine takes its
    // sample rate from the device again and (DT_SONG, DF_UNLOAD) is posted.
    void CloseSet();

    // Message thread. Suspends the engine (the set's loading resumes it when it ends), closes the
    // song and opens the path in the set. An empty path opens "Starhold" when the home screen is
    // disabled, else the "New Song" template of the song library when there is one, else a new
    // empty song. openAndRemember adds the path to the recently-opened list.
    static constexpr int openAndRemember = 2;
    void OpenSongFile(int mode, const juce::String& path);

    // The main window's reaction to a closing song, installed by the interface. Message thread.
    static void InstallSongClosingHook(std::function<void()> hook);

    // Home-screen, song-list and login flags that a song opening clears. Any thread.
    void SetHomeScreenShown(bool shown) { homeScreenShown = shown; }
    bool IsHomeScreenShown() const { return homeScreenShown.load(); }
    void SetSongListShown(bool shown) { songListShown = shown; }
    bool IsSongListShown() const { return songListShown.load(); }
    void SetLoginShown(bool shown) { loginShown = shown; }
    bool IsLoginShown() const { return loginShown.load(); }

    //==============================================================================
    // The recently-opened songs, most recent first, at most 10; kept in "recently_opened.xml" in
    // the logs folder. Any thread.
    static constexpr int maxRecentlyOpened = 10;
    static juce::File GetRecentlyOpenedFile();
    // Reads the file: the "song" entries of a "recently_opened_list" whose paths (backslashes
    // made slashes) name existing files, in the file's order, each once. A missing or foreign
    // file leaves the list empty.
    void LoadRecentlyOpened();
    // Drops the entries whose files are gone, then writes the file. False when it could not be
    // written.
    bool SaveRecentlyOpened();
    // Moves the path to the front (the list keeps its first 10). Nothing for a cloud-drive path.
    void AddRecentlyOpened(const juce::String& path);
    // The same, only for an absolute path of an existing file.
    void AddRecentlyOpenedIfExists(const juce::String& path);
    juce::StringArray GetRecentlyOpened() const;

    //==============================================================================
    // Clients called after every render block. Add and remove: any thread but the audio thread.
    // A client removed while the clients are called is not called after its removal returns
    // (unless a call had already begun); it may remove itself from inside its own call.
    void AddPostRenderClient(PostRenderClient* client);
    void RemovePostRenderClient(PostRenderClient* client);
    // Audio thread, after each block. Takes the list's lock only to read one entry at a time.
    void CallPostRenderClients();

    //==============================================================================
    // The audio block (GraphTERender.cpp). Audio thread (or the mixdown renderer's), allocating
    // nothing.

    // One engine block of the open set, called with the server lock held: publishes the
    // selected song's tempo and time signature for the interface, passes the box's inputs into
    // the set, renders the set (SetData::Render) and passes the set's outputs into the box.
    // Without a set the box's inputs are released and its outputs stay empty. timeMs is the
    // block's high-resolution millisecond time.
    void RenderBlock(double timeMs, AudioInterfaceProcessor* box);
    // Around each block: the project's load meter.
    void BeginCpuMeasure();
    void EndCpuMeasure();

    //==============================================================================
    // The audition player: one clip player that the audio block mixes over the output.
    // Replacing it takes the audition lock, which its render holds.
    void SetAuditionPlayer(BaseAudioPlayer* player);
    bool HasAuditionPlayer() const;
    juce::ReferenceCountedObjectPtr<BaseAudioPlayer> GetAuditionPlayer() const;
    // Audio thread. Renders the player's next block (from where it stands, at its own gain) into
    // the whole buffer; nothing without a player. Allocates nothing.
    void RenderAudition(juce::AudioBuffer<float>& buffer);
    juce::CriticalSection& GetAuditionLock() { return auditionLock; }

    //==============================================================================
    // An undo step (PushUndoForChange with two empty values) under the server lock; nothing
    // before the undo stack exists. Any thread; handlers call it inside their request.
    void PushUndo(int changeKind, int subKind);

    //==============================================================================
    // Interface descriptions: texts for (data type, data function) pairs, kept in list order.
    struct InterfaceDescription
    {
        int dataType = 0;
        int dataFunction = 0;
        juce::String shortText, longText;
    };
    // The entry of the pair, or null. Any thread.
    std::shared_ptr<const InterfaceDescription> FindInterfaceDescription(int dataType, int dataFunction) const;
    // Replaces the short or the long text of the pair's entry, or appends a new entry.
    void SetInterfaceDescriptionText(int dataType, int dataFunction, bool longText, const juce::String& text);
    // Writes "interface_descriptions" to the file of that plain name in the logs folder. A name
    // with a path separator, a drive colon or ".." is refused (logged, false): the name comes
    // from a request.
    bool WriteInterfaceDescriptions(const juce::String& fileName) const;

    //==============================================================================
    // The dispatch's own commands (GraphTEDispatch.cpp).

    // The plug-in manager, made at construction. Never null while the server exists.
    PluginManager* GetPluginManager() const { return pluginManager.get(); }
    // DF_ASIO_BUFFER_TOO_BIG: the device's buffer is too big for the engine. Any thread.
    bool IsAsioBufferTooBig() const { return asioBufferTooBig.load(); }
    // The interface's reload of the home screen's background pictures, which the home-screen
    // request asks for. Installed by the interface on the message thread before the server
    // runs requests; without it nothing is reloaded.
    static void InstallBackgroundImagesHook(std::function<void()> hook);

protected:
    // The command table (CommandTable.h): the case of the data function, a command handler
    // (which chooses by data type) or one of the dispatch's own commands. Called by Dispatch
    // inside its frame; an id without a case, or a handler not part of the server yet, gives the
    // empty value.
    virtual DataVar ExecuteCommand(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                                   const DataVar& value3);

    // The loads of the loader thread; each checks between its steps whether it is asked to end.
    // Load posts (DT_GLOBAL, DF_SHOW_SOUND_BROWSER) unless it was asked to end, and always tells
    // the main window (message 58) that loading is over.
    virtual void Load();
    virtual void LoadDrumSounds();
    virtual void LoadAudioSamples();

    // Loader thread: whether the running load is asked to end.
    bool LoaderShouldStop() const { return threadShouldExit(); }

private:
    enum class LoaderState
    {
        idle,
        loading,
        restartDue
    };

    void run() override; // "VivUvaruz"

    // Under the loader state lock: starts the thread, or, while the previous one is still
    // winding down, makes the restart due.
    void StartLoaderLocked();
    void RestartLoader(); // timer 4
    void AutoSaveTick();  // timer 0

    DataVar TakeUndoStep(bool redo, const DataVar& value2);
    void RenameOldContentFiles();
    void CreateTemporaryFolder();

    //==============================================================================
    GuiCallbackBroadcaster broadcaster;
    std::atomic<bool> running { false };
    std::atomic<bool> noticesEnabled { true };
    juce::CriticalSection serverLock;
    juce::CriticalSection songSelectionLock;
    juce::CriticalSection structureLock;
    std::unique_ptr<ProjectData> project;
    std::unique_ptr<AudioInterfaceProcessor> audioInterface;
    std::unique_ptr<UndoStack> undoStack;
    std::atomic<bool> initialised { false };
    std::atomic<bool> destroying { false };
    std::atomic<int> currentDataFunction { 0 };

    // Content loader; guarded by loaderLock.
    juce::CriticalSection loaderLock;
    LoaderState loaderState = LoaderState::idle;
    bool loadDrumSoundsOnly = false;
    bool loadAudioSamplesOnly = false;
    bool reloadPending = false;
    bool quitAfterLoading = false;

    //==============================================================================
    // Content lists (GraphTEContent.cpp).
    void MakeContentLists();      // construction
    void ConfigureContentLists(); // Initialize

    // Loader thread: the step's status text to the splash screen and the session log.
    void ShowLoadStatus(const juce::String& splashText, const juce::String& logText);

    std::unique_ptr<SongStarterLists> homeScreenContent;
    std::array<std::unique_ptr<FilePack>, numContentLists> contentLists; // destroyed last made first

    int recordingStopDelayMs = 20; // period of timers 2 and 3
    AutoSaveTimer autoSaveTimer;
    std::atomic<int> idleSeconds { 0 };

    std::atomic<double> playbackTempo { 120.0 };
    std::atomic<int> playbackNumerator { 4 };
    std::atomic<int> playbackDenominator { 4 };

    juce::CriticalSection midiChannelLock;
    int nextMidiChannel = firstMidiChannel; // guarded by midiChannelLock

    std::atomic<bool> recordStartFlag { false };
    std::atomic<bool> noteInputArrived { false };

    juce::CriticalSection messageBoxLock;
    std::vector<std::pair<juce::String, juce::String>> messageBoxes; // (text, title), guarded by messageBoxLock

    mutable juce::CriticalSection textLock;
    juce::String shortHelpText, longHelpText, helpNote, text; // guarded by textLock
    bool helpNoteRaised = false;                               // guarded by textLock

    //==============================================================================
    // Background work (GraphTEBackground.cpp).
    void handleAsyncUpdate() override;  // opens the queued song
    void IdleTick();                      // timer 1
    void StartRecordingTick(int timerId); // timers 2 and 3

    mutable juce::CriticalSection queuedSongLock;
    juce::String queuedSongPath; // guarded by queuedSongLock

    std::atomic<bool> homeScreenShown { false };
    std::atomic<bool> songListShown { false };
    std::atomic<bool> loginShown { false };

    mutable juce::CriticalSection recentLock;
    juce::StringArray recentlyOpened; // guarded by recentLock

    juce::CriticalSection postRenderLock;
    juce::Array<PostRenderClient*> postRenderClients; // guarded by postRenderLock
    // The client being called and the thread calling, so that a removal from elsewhere waits
    // for the call to end. One thread at a time calls the clients (the block's thread).
    std::atomic<PostRenderClient*> postRenderCalling { nullptr };
    std::atomic<void*> postRenderThread { nullptr };

    juce::CriticalSection auditionLock;
    juce::ReferenceCountedObjectPtr<BaseAudioPlayer> auditionPlayer; // guarded by auditionLock
    std::atomic<bool> hasAuditionPlayer { false };

    mutable juce::CriticalSection descriptionLock;
    std::vector<std::shared_ptr<const InterfaceDescription>> interfaceDescriptions; // guarded by descriptionLock

    //==============================================================================
    // The dispatch's own commands (GraphTEDispatch.cpp); each gives the request's result.
    DataVar CarryOutDispatchItem(int item, int dataType, int dataFunction, const DataVar& value1,
                                 const DataVar& value2, const DataVar& value3);
    // The home and lesson screens: with the close notice for the home screen.
    DataVar ShowHomeScreen(bool show, int dataFunction, bool closePluginWindows);
    DataVar ShowSongListOrLogin(int dataFunction, const DataVar& value2);
    DataVar ShowScenePanel(int dataFunction, const DataVar& value2);
    DataVar ShowTrackView(int dataType, int dataFunction, const DataVar& value2);
    DataVar GetFocusTarget();
    DataVar SetRecordOption(int dataFunction, const DataVar& value1, const DataVar& value2);
    DataVar SetAsioBufferTooBig(const DataVar& value1);
    DataVar RunTransposeShortcut(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                                 const DataVar& value3);
    DataVar HidePluginEditor(int dataType, const DataVar& value1, const DataVar& value3);

    std::unique_ptr<PluginManager> pluginManager;
    std::atomic<bool> asioBufferTooBig { false };

    JUCE_DECLARE_NON_COPYABLE(GraphTE)
};

// The one graph server, or null before start-up creates it and after shutdown deletes it.
extern GraphTE* g_graph_server;
