// The graph server's background work: its timers, opening and closing the song, the
// recently-opened list, the clients called after each render block, the audition player, undo
// steps for other subsystems and the interface descriptions.
#include "server/GraphTE.h"

#include "audio/AudioInterfaceProcessor.h"
#include "audio/BaseAudioPlayer.h"
#include "audio/LoadedSampleBuffers.h"
#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/ModeFlags.h"
#include "core/NameChecks.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "core/XmlHelpers.h"
#include "model/ModelClipboard.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "model/UndoStack.h"
#include "server/DataVar.h"
#include "server/PostRenderClient.h"
#include "server/RequestVocabulary.h"

namespace GraphTEBackgroundDetail
{
constexpr int kCloseSetJobWaitMs = 2000;
const char* const kRecentListTag = "recently_opened_list";
const char* const kRecentSongTag = "song";
const char* const kRecentNameAttribute = "name";
const char* const kStarholdTemplate = "Starhold";
const char* const kNewSongTemplate = "New Song";

std::function<void()>& SongClosingHook()
{
    static std::function<void()> hook;
    return hook;
}

// Moves the path to the front of the list and keeps its first maxItems entries.
void PutAtFront(juce::StringArray& list, const juce::String& path, int maxItems)
{
    list.removeString(path);
    list.insert(0, path);
    while (list.size() > maxItems)
        list.remove(list.size() - 1);
}

// The "New Song" template of the song library: "<library>/Songs/New Song/New Song.song", or,
// when that folder does not exist, the same in the options' song folder. None when the file does
// not exist.
juce::File FindNewSongTemplate()
{
    auto folder = g_options.library_directory != juce::File()
                      ? g_options.library_directory.getChildFile("Songs").getChildFile(kNewSongTemplate)
                      : juce::File();
    if (! folder.isDirectory() && g_options.songs_directory != juce::File())
        folder = g_options.songs_directory.getChildFile(kNewSongTemplate);
    if (folder == juce::File())
        return {};

    const auto file = folder.getChildFile(juce::String(kNewSongTemplate) + ".song");
    return file.existsAsFile() ? file : juce::File();
}

// A name that can only mean a file directly inside the folder it is joined to.
bool IsPlainFileName(const juce::String& name)
{
    return name.isNotEmpty() && ! name.containsAnyOf("/\\:") && ! name.contains("..")
           && name.trim() == name;
}
} // namespace GraphTEBackgroundDetail

//==============================================================================
// Timers.

void GraphTE::timerCallback(int timerId)
{
    switch (timerId)
    {
        case autoSaveTimerId:
            AutoSaveTick();
            break;

        case idleTimerId:
            IdleTick();
            break;

        case songRecordTimerId:
        case clipRecordTimerId:
            StartRecordingTick(timerId);
            break;

        case loaderRestartTimerId:
            RestartLoader();
            break;

        default:
            break;
    }
}

void GraphTE::AutoSaveTick()
{
    // Message thread, once a second. The song is held for the tick: a request may remove it.
    juce::ReferenceCountedObjectPtr<SongData> song;
    {
        const juce::ScopedLock sl(serverLock);
        song = GetSong(-1);
    }
    if (song == nullptr)
        return;

    // A copy is not written while the song's own file or a freeze is being written.
    const bool busy = song->IsSaving() || song->IsFreezeCommand();
    if (autoSaveTimer.Tick(g_options.autosave_song, g_options.autosave_interval_time, busy, song->IsPlaying()))
        song->AutoSave();
}

void GraphTE::IdleTick()
{
    // Message thread, once a second in kiosk mode: after the reset time without a request the
    // song goes and the home screen comes back for the next visitor.
    if (! g_options.kiosk_mode || g_options.kiosk_reset_time <= 0)
        return;

    {
        const juce::ScopedLock sl(serverLock);
        if (GetSong(-1) == nullptr)
            return;
    }

    const int seconds = ++idleSeconds;
    if (seconds / 60 < g_options.kiosk_reset_time)
        return;

    HandleRequest(DT_SONG, DF_REMOVE, {}, {}, {});
    HandleRequest(DT_GLOBAL, DF_SHOW_HOME_SCREEN, {}, DataVar::FromBool(true), {});
    idleSeconds = 0;
}

void GraphTE::StartRecordingTick(int timerId)
{
    // Message thread, once, 20 ms after the record request: the recording starts outside the
    // request so that the request returns at once.
    stopTimer(timerId);

    juce::ReferenceCountedObjectPtr<SongData> song;
    {
        const juce::ScopedLock sl(serverLock);
        song = GetSong(-1);
    }
    if (song == nullptr)
        return;

    const bool clipGrid = song->IsClipGridView();
    if (song->IsTimelineView())
    {
        PushUndo(DT_PATTERN, DF_UNDO);
    }
    else if (clipGrid)
    {
        const juce::ScopedLock sl(serverLock);
        auto* track = song->GetTrack(-1);
        if (track != nullptr && track->GetClipPattern(-1) != nullptr)
        {
            PushUndo(DT_NOTE, DF_UNDO);
        }
        else
        {
            // Recording into a new clip: the editor of the old selection goes.
            PushUndo(DT_PATTERN, DF_UNDO);
            song->SetViewStateFlag(false);
        }
    }

    LockForAudio();
    // The recording itself starts here: timer 3 arms the clip recording of the selected slot
    // (SongData::ArmClipRecording), timer 2 the song recording with the option "pre_roll"
    // (SongData::SetRecording). Both come with the song's transport.
    UnlockForAudio();

    if (clipGrid)
        PostGuiNotice(DT_PATTERN, DF_RECORD, {}, {}, {});
    PostGuiNotice(DT_SONG, DF_RECORD, {}, {}, {});
}

//==============================================================================
// Opening and closing the song.

void GraphTE::QueueSongOpen(const juce::String& path)
{
    {
        const juce::ScopedLock sl(queuedSongLock);
        queuedSongPath = path;
    }
    triggerAsyncUpdate();
}

juce::String GraphTE::GetQueuedSongPath() const
{
    const juce::ScopedLock sl(queuedSongLock);
    return queuedSongPath;
}

void GraphTE::handleAsyncUpdate()
{
    const auto path = GetQueuedSongPath();
    if (path.isNotEmpty())
        HandleRequest(DT_SONG, DF_LOAD, DataVar::FromString(path), {}, {});
}

void GraphTE::InstallSongClosingHook(std::function<void()> hook)
{
    GraphTEBackgroundDetail::SongClosingHook() = std::move(hook);
}

void GraphTE::CloseSet()
{
    if (g_main_window != nullptr)
        if (const auto& hook = GraphTEBackgroundDetail::SongClosingHook())
            hook();

    // Saves and loads still running on the pool are given a little time to end.
    if (g_worker_thread_pool != nullptr)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) GraphTEBackgroundDetail::kCloseSetJobWaitMs;
        while (g_worker_thread_pool->IsBusy() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep(5);
    }

    // The control input manager's MIDI thread stops here (waiting up to 100 ms) once the server
    // has a control input manager.

    {
        const juce::ScopedLock sl(serverLock);
        if (project != nullptr)
            project->GetClipboard().Clear();
        if (undoStack != nullptr)
            undoStack->Reset();
        if (auto* set = GetSet())
            set->Clear();
    }

    // The audio that in-memory players shared goes with the songs that played it.
    g_loaded_sample_buffers.clear();
    g_prepared_sample_buffers.clear();

    if (auto* processor = AudioInterfaceProcessor::GetInstance())
        processor->UpdateEngineSampleRate();

    PostGuiNotice(DT_SONG, DF_UNLOAD, {}, {}, {});
}

void GraphTE::OpenSongFile(int mode, const juce::String& path)
{
    auto* processor = AudioInterfaceProcessor::GetInstance();

    // The set's loading resumes the engine when it ends (DT_GLOBAL, DF_BYPASS, false).
    if (processor != nullptr)
        processor->SetSuspended(true);

    CloseSet();

    auto songPath = path;
    if (songPath.isEmpty())
    {
        if (IsHomeScreenDisabled())
            songPath = GraphTEBackgroundDetail::kStarholdTemplate;
        else if (const auto templateFile = GraphTEBackgroundDetail::FindNewSongTemplate(); templateFile != juce::File())
            songPath = templateFile.getFullPathName();
    }

    {
        const juce::ScopedLock sl(serverLock);
        if (auto* set = GetSet())
            set->StartOpenSong(songPath, processor != nullptr && processor->IsDeviceRunning());
    }

    // Only what was asked for is remembered, never the template that stood in for nothing.
    if (mode == openAndRemember)
        AddRecentlyOpenedIfExists(path);

    // The control input manager's MIDI thread starts again here, and both audio file catalogues
    // reset their selection, once the server holds them.

    homeScreenShown = false;
    songListShown = false;
    loginShown = false;
}

//==============================================================================
// The recently-opened list.

juce::File GraphTE::GetRecentlyOpenedFile()
{
    const auto folder = GetLogsFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile("recently_opened.xml");
}

void GraphTE::LoadRecentlyOpened()
{
    using namespace GraphTEBackgroundDetail;

    juce::StringArray kept;
    const auto file = GetRecentlyOpenedFile();
    if (file.existsAsFile())
    {
        const auto root = ReadXmlFile(file);
        if (root != nullptr && root->hasTagName(kRecentListTag))
        {
            for (auto* entry : root->getChildWithTagNameIterator(kRecentSongTag))
            {
                const auto songPath = entry->getStringAttribute(kRecentNameAttribute).replaceCharacter('\\', '/');
                if (IsExistingAbsoluteFilePath(songPath))
                    kept.addIfNotAlreadyThere(songPath);
            }
        }
    }

    // Added from the last to the first, so the file's first entry ends first.
    const juce::ScopedLock sl(recentLock);
    recentlyOpened.clear();
    for (int i = kept.size(); --i >= 0;)
        PutAtFront(recentlyOpened, kept[i], maxRecentlyOpened);
}

bool GraphTE::SaveRecentlyOpened()
{
    using namespace GraphTEBackgroundDetail;

    juce::XmlElement root(kRecentListTag);
    {
        const juce::ScopedLock sl(recentLock);
        juce::StringArray existing;
        for (const auto& songPath : recentlyOpened)
            if (juce::File::isAbsolutePath(songPath) && juce::File(songPath).existsAsFile())
                existing.add(songPath);
        recentlyOpened = existing;

        for (const auto& songPath : recentlyOpened)
            root.createNewChildElement(kRecentSongTag)->setAttribute(kRecentNameAttribute, songPath);
    }

    const auto file = GetRecentlyOpenedFile();
    if (file == juce::File() || ! WriteXmlFileWithBackup(root, file, false))
    {
        LogSessionMessage("Could not write " + file.getFullPathName(), "GraphTE::SaveRecentlyOpened()");
        return false;
    }
    return true;
}

void GraphTE::AddRecentlyOpened(const juce::String& path)
{
    if (path.isEmpty() || IsCloudDrivePath(path))
        return;

    const juce::ScopedLock sl(recentLock);
    GraphTEBackgroundDetail::PutAtFront(recentlyOpened, path, maxRecentlyOpened);
}

void GraphTE::AddRecentlyOpenedIfExists(const juce::String& path)
{
    if (IsExistingAbsoluteFilePath(path))
        AddRecentlyOpened(path);
}

juce::StringArray GraphTE::GetRecentlyOpened() const
{
    const juce::ScopedLock sl(recentLock);
    return recentlyOpened;
}

//==============================================================================
// Clients after each render block.

void GraphTE::AddPostRenderClient(PostRenderClient* client)
{
    const juce::ScopedLock sl(postRenderLock);
    postRenderClients.add(client);
}

void GraphTE::RemovePostRenderClient(PostRenderClient* client)
{
    {
        const juce::ScopedLock sl(postRenderLock);
        postRenderClients.removeFirstMatchingValue(client);
    }

    // A call that read the client before it left the list may still run: the client must not go
    // away under it. A client that removes itself (or another) from inside a call is on the
    // calling thread, where nothing else runs meanwhile.
    if (juce::Thread::getCurrentThreadId() == postRenderThread.load())
        return;
    while (postRenderCalling.load() == client)
        juce::Thread::yield();
}

void GraphTE::CallPostRenderClients()
{
    postRenderThread = juce::Thread::getCurrentThreadId();

    // The count and the entry are read afresh at every step, so a client may remove itself (or
    // add one) from inside its call; none is called under the list's lock.
    for (int index = 0;; ++index)
    {
        PostRenderClient* client = nullptr;
        {
            const juce::ScopedLock sl(postRenderLock);
            if (index >= postRenderClients.size())
                break;
            client = postRenderClients.getUnchecked(index);
            postRenderCalling = client;
        }
        if (client != nullptr)
            client->PostRender();
        postRenderCalling = nullptr;
    }

    postRenderThread = nullptr;
}

//==============================================================================
// The audition player.

void GraphTE::SetAuditionPlayer(BaseAudioPlayer* player)
{
    // The old player is let go after the lock: its last release waits for its load job.
    juce::ReferenceCountedObjectPtr<BaseAudioPlayer> previous(player);
    {
        const juce::ScopedLock sl(auditionLock);
        std::swap(previous, auditionPlayer);
        hasAuditionPlayer = auditionPlayer != nullptr;
    }
}

bool GraphTE::HasAuditionPlayer() const
{
    return hasAuditionPlayer.load();
}

juce::ReferenceCountedObjectPtr<BaseAudioPlayer> GraphTE::GetAuditionPlayer() const
{
    const juce::ScopedLock sl(auditionLock);
    return auditionPlayer;
}

void GraphTE::RenderAudition(juce::AudioBuffer<float>& buffer)
{
    // The audio thread does not wait while the player is being replaced: that block goes without.
    const juce::ScopedTryLock sl(auditionLock);
    if (! sl.isLocked() || auditionPlayer == nullptr)
        return;

    // A negative position lets the player go on from where it stands, at its own gain.
    auditionPlayer->Render(juce::AudioSourceChannelInfo(&buffer, 0, buffer.getNumSamples()), -1.0);
}

//==============================================================================
void GraphTE::PushUndo(int changeKind, int subKind)
{
    const juce::ScopedLock sl(serverLock);
    if (undoStack != nullptr)
        undoStack->PushUndoForChange(changeKind, subKind, {}, {});
}

//==============================================================================
// Interface descriptions.

std::shared_ptr<const GraphTE::InterfaceDescription> GraphTE::FindInterfaceDescription(int dataType,
                                                                                       int dataFunction) const
{
    for (size_t index = 0;; ++index)
    {
        std::shared_ptr<const InterfaceDescription> entry;
        {
            const juce::ScopedLock sl(descriptionLock);
            if (index >= interfaceDescriptions.size())
                return nullptr;
            entry = interfaceDescriptions[index];
        }
        if (entry != nullptr && entry->dataType == dataType && entry->dataFunction == dataFunction)
            return entry;
    }
}

void GraphTE::SetInterfaceDescriptionText(int dataType, int dataFunction, bool longText, const juce::String& newText)
{
    const juce::ScopedLock sl(descriptionLock);
    for (auto& entry : interfaceDescriptions)
    {
        if (entry->dataType != dataType || entry->dataFunction != dataFunction)
            continue;
        // Entries handed out stay as they were: the changed text goes into a new entry.
        auto changed = std::make_shared<InterfaceDescription>(*entry);
        (longText ? changed->longText : changed->shortText) = newText;
        entry = std::move(changed);
        return;
    }

    auto added = std::make_shared<InterfaceDescription>();
    added->dataType = dataType;
    added->dataFunction = dataFunction;
    (longText ? added->longText : added->shortText) = newText;
    interfaceDescriptions.push_back(std::move(added));
}

bool GraphTE::WriteInterfaceDescriptions(const juce::String& fileName) const
{
    const auto folder = GetLogsFolder();
    if (! GraphTEBackgroundDetail::IsPlainFileName(fileName) || folder == juce::File())
    {
        LogSessionMessage("Refused to write interface descriptions to \"" + fileName + "\"",
                          "GraphTE::WriteInterfaceDescriptions()");
        return false;
    }

    juce::XmlElement root("interface_descriptions");
    for (size_t index = 0;; ++index)
    {
        std::shared_ptr<const InterfaceDescription> entry;
        {
            const juce::ScopedLock sl(descriptionLock);
            if (index >= interfaceDescriptions.size())
                break;
            entry = interfaceDescriptions[index];
        }
        auto* description = root.createNewChildElement("description");
        description->setAttribute("dtarget", DataTypeName(entry->dataType));
        description->setAttribute("dfunction", DataFunctionName(entry->dataFunction));
        description->createNewChildElement("short")->addTextElement(entry->shortText);
        description->createNewChildElement("long")->addTextElement(entry->longText);
    }

    const auto file = folder.getChildFile(fileName);
    if (! WriteXmlFileWithBackup(root, file, false))
    {
        LogSessionMessage("Could not write " + file.getFullPathName(), "GraphTE::WriteInterfaceDescriptions()");
        return false;
    }
    return true;
}
