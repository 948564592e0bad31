#include "server/GraphTE.h"

#include "audio/AudioInterfaceProcessor.h"
#include "audio/BaseAudioPlayer.h"
#include "audio/library/SongStarterLists.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/Profiler.h"
#include "core/SessionLogger.h"
#include "hosting/PluginManager.h"
#include "library/packs/FilePack.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/SwingPresetList.h"
#include "model/UndoStack.h"
#include "platform/PlatformThreads.h"
#include "server/DataVar.h"
#include "server/GraphNotice.h"
#include "server/RequestVocabulary.h"

GraphTE* g_graph_server = nullptr;

namespace GraphTEDetail
{
// Gives every file in the folder (and its sub-folders when asked) whose name ends in the old
// extension the new one, unless a file of the new name exists already. A folder that does not
// exist is left alone.
void RenameFilesWithExtension(const juce::File& folder, const juce::String& from, const juce::String& to,
                              bool searchSubFolders)
{
    if (!folder.isDirectory())
        return;

    for (const auto& file : folder.findChildFiles(juce::File::findFiles, searchSubFolders, "*" + from))
    {
        if (!file.getFileName().endsWithIgnoreCase(from))
            continue;
        const auto target = file.withFileExtension(to);
        if (target.exists())
            continue;
        if (!file.moveFileTo(target))
            LogSessionMessage("Could not rename " + file.getFullPathName() + " to " + target.getFileName(),
                              "GraphTE::Initialize()");
    }
}
} // namespace GraphTEDetail

//==============================================================================
GraphTE::GraphTE() : juce::Thread("VivUvaruz")
{
    // The name tables are built on first use anyway; build them now so that no request pays.
    InitDataNameTables();

    PublishPlaybackTempo(120.0, 4, 4);
    project = std::make_unique<ProjectData>();
    pluginManager = std::make_unique<PluginManager>();
    MakeContentLists();

    // A save that asks for a reload opens the saved file again through the server.
    SongData::SetReloadAfterSaveHandler([](const juce::File& file) {
        if (auto* server = g_graph_server)
            server->QueueSongOpen(file.getFullPathName());
    });

    startTimer(autoSaveTimerId, secondTimerPeriodMs);
    if (g_options.kiosk_mode && g_options.kiosk_reset_time > 0)
        startTimer(idleTimerId, secondTimerPeriodMs);
}

GraphTE::~GraphTE()
{
    // The device stops before anything a block renders goes.
    audioInterface.reset();

    if (g_graph_server == this)
        g_graph_server = nullptr;

    {
        // From here on nothing starts the loader again.
        const juce::ScopedLock sl(loaderLock);
        destroying = true;
    }

    for (int id = autoSaveTimerId; id <= loaderRestartTimerId; ++id)
        stopTimer(id);
    cancelPendingUpdate();

    // The loader reads the members that go next, so it must be gone first: a load that has not
    // ended after its time is waited for rather than left running over a destroyed server.
    if (!StopContentLoading(loaderStopTimeoutMs))
    {
        LogSessionMessage("The content loader did not stop in time; waiting for it", "GraphTE::~GraphTE()");
        waitForThreadToExit(-1);
    }

    // The broadcaster goes with the members, dropping what is still queued.
}

//==============================================================================
void GraphTE::Initialize()
{
    Profiler total("Server::Initialize - total", true);

    LoadRecentlyOpened();

    {
        const juce::ScopedLock sl(serverLock);
        if (undoStack == nullptr)
            undoStack = std::make_unique<UndoStack>(this);
        else
            undoStack->Reset();
    }

    {
        // The open document: an empty set (songs are opened into it by the song requests).
        const juce::ScopedLock sl(serverLock);
        project->CreateSet();
        if (auto* presets = GetSet()->GetSwingPresetList())
            presets->Load();
    }

    {
        // The audio engine, opened on the options' device (nothing opens without a device name).
        const juce::ScopedLock sl(serverLock);
        if (audioInterface == nullptr)
            audioInterface = std::make_unique<AudioInterfaceProcessor>();
    }
    audioInterface->OpenFromOptions();

    RenameOldContentFiles();
    ConfigureContentLists();
    CreateTemporaryFolder();

    running = true;
    initialised = true;
    ReloadContent(false, false);
}

void GraphTE::CreateControlInputManager()
{
    // The control input manager (MIDI controllers and learned controls) is made and replaced here.
}

void GraphTE::ReapplyText()
{
    SetText(GetText());
}

void GraphTE::SetText(const juce::String& newText)
{
    const juce::ScopedLock sl(textLock);
    text = newText;
}

void GraphTE::RenameOldContentFiles()
{
    using GraphTEDetail::RenameFilesWithExtension;
    RenameFilesWithExtension(g_options.user_drum_kits_directory, ".zip", ".drumkitzip", true);
    RenameFilesWithExtension(g_options.user_drum_kits_directory, ".drumkzip", ".drumkitzip", true);
    RenameFilesWithExtension(g_options.user_tracks_directory, ".zip", ".trackzip", false);
}

void GraphTE::CreateTemporaryFolder()
{
    const auto autoSaveSong = GetAutoSaveSongPath();
    if (autoSaveSong == juce::File() || autoSaveSong.exists())
        return;
    if (g_options.user_temp_directory != juce::File() && !g_options.user_temp_directory.createDirectory())
        LogSessionMessage("Could not create " + g_options.user_temp_directory.getFullPathName(),
                          "GraphTE::Initialize()");
}

//==============================================================================
DataVar GraphTE::HandleRequest(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                               const DataVar& value3)
{
    if (!initialised)
        return {};

    // Packing works on files only and must not wait for a running request or audio block.
    if (dataFunction == DF_PACK)
        return Dispatch(dataType, dataFunction, value1, value2, value3);

    const juce::ScopedLock sl(serverLock);
    autoSaveTimer.Reset();
    idleSeconds = 0;

    // Every request counts as a change of the selected song by the song's own rule.
    if (auto* song = GetSong(-1))
        song->MarkModified(dataType, dataFunction);

    if (dataFunction == DF_UNDO || dataFunction == DF_REDO)
        return TakeUndoStep(dataFunction == DF_REDO, value2);

    return Dispatch(dataType, dataFunction, value1, value2, value3);
}

DataVar GraphTE::HandleQuery(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                             const DataVar& value3)
{
    if (!initialised)
        return {};
    return Dispatch(dataType, dataFunction, value1, value2, value3);
}

DataVar GraphTE::TakeUndoStep(bool redo, const DataVar& value2)
{
    if (undoStack == nullptr)
        return {};

    // A step is taken, and announced, only when one is possible: an impossible step changes
    // nothing and tells the views nothing.
    const bool possible = redo ? undoStack->CanRedo() : undoStack->CanUndo();
    if (value2.GetBool() && possible)
    {
        if (redo)
            undoStack->Redo();
        else
            undoStack->Undo();
        PostGuiNotice(DT_GLOBAL, DF_UNDO, {}, {}, {});
    }

    return DataVar::FromBool(redo ? undoStack->CanRedo() : undoStack->CanUndo());
}

//==============================================================================
void GraphTE::PostGuiNotice(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                            const DataVar& value3)
{
    if (!noticesEnabled)
        return;
    broadcaster.Post(std::make_unique<GraphNotice>(dataType, dataFunction, value1, value2, value3));
}

void GraphTE::SendNoticeNow(const DataVar& value1, const DataVar& value2, const DataVar& value3)
{
    if (!noticesEnabled)
        return;
    const GraphNotice notice(DT_STREAM_PROCESSOR, DF_REMOVE, value1, value2, value3);
    broadcaster.CallCallbacks(notice);
}

//==============================================================================
void GraphTE::ReloadContent(bool drumSoundsOnly, bool audioSamplesOnly)
{
    const juce::ScopedLock sl(loaderLock);
    if (destroying)
        return;

    loadDrumSoundsOnly = drumSoundsOnly;
    loadAudioSamplesOnly = audioSamplesOnly;

    switch (loaderState)
    {
        case LoaderState::loading:
            // The running load ends after its current step; its thread then makes the restart due.
            reloadPending = true;
            signalThreadShouldExit();
            break;
        case LoaderState::restartDue:
            break; // the due restart runs with the flags just stored
        case LoaderState::idle:
            StartLoaderLocked();
            break;
    }
}

void GraphTE::StartLoaderLocked()
{
    if (startThread(PlatformThreads::ToThreadPriority(loaderPriority)))
    {
        loaderState = LoaderState::loading;
        stopTimer(loaderRestartTimerId);
        return;
    }
    // The previous load's thread has not quite ended: try again from timer 4.
    loaderState = LoaderState::restartDue;
    startTimer(loaderRestartTimerId, loaderRestartDelayMs);
}

void GraphTE::RestartLoader()
{
    const juce::ScopedLock sl(loaderLock);
    stopTimer(loaderRestartTimerId);
    if (loaderState == LoaderState::restartDue && !destroying)
        StartLoaderLocked();
}

bool GraphTE::IsLoadingContent() const
{
    const juce::ScopedLock sl(loaderLock);
    return loaderState != LoaderState::idle || isThreadRunning();
}

bool GraphTE::StopContentLoading(int timeoutMs)
{
    {
        const juce::ScopedLock sl(loaderLock);
        stopTimer(loaderRestartTimerId);
        reloadPending = false;
        if (loaderState == LoaderState::restartDue)
            loaderState = LoaderState::idle;
        signalThreadShouldExit();
    }
    return waitForThreadToExit(timeoutMs);
}

bool GraphTE::QuitAfterContentLoading()
{
    const juce::ScopedLock sl(loaderLock);
    stopTimer(loaderRestartTimerId);
    reloadPending = false;

    if (loaderState != LoaderState::loading)
    {
        loaderState = LoaderState::idle; // a due restart is cancelled: nothing is loading
        return false;
    }

    quitAfterLoading = true;
    signalThreadShouldExit();
    return true;
}

void GraphTE::run()
{
    bool drumSoundsOnly = false;
    bool audioSamplesOnly = false;
    {
        const juce::ScopedLock sl(loaderLock);
        drumSoundsOnly = loadDrumSoundsOnly;
        audioSamplesOnly = loadAudioSamplesOnly;
    }

    if (!threadShouldExit())
    {
        if (drumSoundsOnly)
            LoadDrumSounds();
        else if (audioSamplesOnly)
            LoadAudioSamples();
        else
            Load();
    }

    bool quit = false;
    {
        const juce::ScopedLock sl(loaderLock);
        if (quitAfterLoading)
        {
            quit = true;
            loaderState = LoaderState::idle;
        }
        else if (reloadPending && !destroying)
        {
            reloadPending = false;
            loaderState = LoaderState::restartDue;
            startTimer(loaderRestartTimerId, loaderRestartDelayMs);
        }
        else
        {
            loaderState = LoaderState::idle;
        }
    }

    if (quit)
        juce::JUCEApplicationBase::quit();
}

//==============================================================================
int GraphTE::AllocateMidiChannel()
{
    const juce::ScopedLock sl(midiChannelLock);
    const int channel = nextMidiChannel;
    nextMidiChannel = juce::jlimit(firstMidiChannel, lastMidiChannel, (nextMidiChannel % lastMidiChannel) + 1);
    return channel;
}

void GraphTE::SetRecordStartFlag(bool raised)
{
    // A new wait starts without an arrival left over from an earlier one.
    noteInputArrived = false;
    recordStartFlag = raised;
}

void GraphTE::SignalNoteInput()
{
    if (recordStartFlag.load())
        noteInputArrived = true;
}

void GraphTE::EndRecordStartAfterInput()
{
    if (noteInputArrived.exchange(false))
        recordStartFlag = false;
}

void GraphTE::PublishPlaybackTempo(double tempo, int numerator, int denominator)
{
    playbackTempo = tempo;
    playbackNumerator = numerator;
    playbackDenominator = denominator;
}

void GraphTE::GetPlaybackTimeSignature(int& numerator, int& denominator) const
{
    numerator = playbackNumerator.load();
    denominator = playbackDenominator.load();
}

void GraphTE::QueueMessageBox(const juce::String& messageText, const juce::String& title)
{
    const juce::ScopedLock sl(messageBoxLock);
    messageBoxes.emplace_back(messageText, title);
}

bool GraphTE::TakeMessageBox(juce::String& messageText, juce::String& title)
{
    const juce::ScopedLock sl(messageBoxLock);
    if (messageBoxes.empty())
        return false;
    messageText = messageBoxes.front().first;
    title = messageBoxes.front().second;
    messageBoxes.erase(messageBoxes.begin());
    return true;
}

void GraphTE::SetHelpTexts(const juce::String& shortText, const juce::String& longText)
{
    const juce::ScopedLock sl(textLock);
    shortHelpText = shortText;
    longHelpText = longText;
}

void GraphTE::SetHelpNote(const juce::String& noteText)
{
    const juce::ScopedLock sl(textLock);
    helpNote = noteText;
    helpNoteRaised = true;
}

juce::String GraphTE::GetShortHelpText() const
{
    const juce::ScopedLock sl(textLock);
    return shortHelpText;
}

juce::String GraphTE::GetLongHelpText() const
{
    const juce::ScopedLock sl(textLock);
    return longHelpText;
}

juce::String GraphTE::GetHelpNote() const
{
    const juce::ScopedLock sl(textLock);
    return helpNote;
}

bool GraphTE::IsHelpNoteRaised() const
{
    const juce::ScopedLock sl(textLock);
    return helpNoteRaised;
}

juce::String GraphTE::GetText() const
{
    const juce::ScopedLock sl(textLock);
    return text;
}

RecordingCalibrationProcessor* GraphTE::GetCalibrationProcessor()
{
    auto* box = AudioInterfaceProcessor::GetInstance();
    return box != nullptr ? &box->GetCalibrationProcessor() : nullptr;
}
