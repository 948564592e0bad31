// The graph server's background work: the auto-save and kiosk timers, the recording start,
// opening and closing the song, the recently-opened list, the clients after each render block,
// the audition player and the interface descriptions.
#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "audio/AudioMemoryPlayer.h"
#include "audio/LoadedSampleBuffers.h"
#include "audio/PlayerTestFiles.h"
#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/WorkerThreadPool.h"
#include "core/XmlHelpers.h"
#include "model/ModelClipboard.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/UndoStack.h"
#include "platform/MessagePump.h"
#include "server/DataVar.h"
#include "server/GraphNotice.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/GuiCallback.h"
#include "server/PostRenderClient.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ServerBackgroundTestSupport
{
// A real server that also keeps every command it executes.
class RecordingServer : public GraphTE
{
public:
    struct Call
    {
        int dataType;
        int dataFunction;
        DataVar value1, value2;
    };

    std::vector<Call> Calls() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    int Count(int dataType, int dataFunction) const
    {
        int n = 0;
        for (const auto& call : Calls())
            n += call.dataType == dataType && call.dataFunction == dataFunction ? 1 : 0;
        return n;
    }

    void ClearCalls()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
    }

protected:
    DataVar ExecuteCommand(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                           const DataVar& value3) override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({ dataType, dataFunction, value1, value2 });
        }
        return GraphTE::ExecuteCommand(dataType, dataFunction, value1, value2, value3);
    }

private:
    mutable std::mutex mutex;
    std::vector<Call> calls;
};

class NoticeCounter : public GuiCallback
{
public:
    void HandleGuiNotice(const GraphNotice& notice) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        notices.emplace_back(notice.dataType, notice.dataFunction);
    }
    int Count(int dataType, int dataFunction) const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& entry : notices)
            n += entry.first == dataType && entry.second == dataFunction ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::pair<int, int>> notices;
};

// Counts its calls; can remove itself (or run an action) from inside its call.
class CountingClient : public PostRenderClient
{
public:
    void PostRender() override
    {
        ++calls;
        if (during)
            during();
    }
    std::atomic<int> calls { 0 };
    std::function<void()> during;
};

// The options this test changes, put back when it ends.
struct SavedOptions
{
    bool autosaveSong = g_options.autosave_song;
    int autosaveInterval = g_options.autosave_interval_time;
    bool kioskMode = g_options.kiosk_mode;
    int kioskResetTime = g_options.kiosk_reset_time;
    bool homeScreenDisabled = g_options.home_screen_disabled;
    juce::File library = g_options.library_directory;
    juce::File songs = g_options.songs_directory;
    juce::File autoSaveFolder = g_options.user_auto_save_directory;
    juce::File logs = GetLogsFolder();

    ~SavedOptions()
    {
        g_options.autosave_song = autosaveSong;
        g_options.autosave_interval_time = autosaveInterval;
        g_options.kiosk_mode = kioskMode;
        g_options.kiosk_reset_time = kioskResetTime;
        g_options.home_screen_disabled = homeScreenDisabled;
        g_options.library_directory = library;
        g_options.songs_directory = songs;
        g_options.user_auto_save_directory = autoSaveFolder;
        SetLogsFolder(logs);
    }
};
} // namespace ServerBackgroundTestSupport

//==============================================================================
class ServerBackgroundTest : public ::testing::Test
{
protected:
    using RecordingServer = ServerBackgroundTestSupport::RecordingServer;

    void SetUp() override
    {
        const auto user = home.GetFolder().getChildFile("User");
        user.createDirectory();
        SetLogsFolder(user);
        g_options.user_auto_save_directory = user.getChildFile("AutoSave Song");
        g_options.library_directory = home.GetFolder().getChildFile("Library");
        g_options.songs_directory = home.GetFolder().getChildFile("OlderSongs");
        g_options.autosave_song = true;
        g_options.home_screen_disabled = false;

        server = std::make_unique<RecordingServer>();
        g_graph_server = server.get();
        AddGuiCallback(&notices);
        server->Initialize();
        ASSERT_TRUE(WaitUntil([this] { return !server->IsLoadingContent(); }));
    }

    void TearDown() override
    {
        RemoveGuiCallback(&notices);
        server.reset();
        g_graph_server = nullptr;
    }

    // A saved, selected song of the set.
    SongData::Ptr AddSavedSong(const juce::String& name)
    {
        SongData::Ptr song = SongData::CreateNewSong();
        EXPECT_TRUE(song->Save(home.GetFolder().getChildFile("Songs/" + name + "/" + name + ".song")));
        const juce::ScopedLock sl(server->GetServerLock());
        server->GetSet()->AddSong(song.get(), -1);
        EXPECT_EQ(server->GetSong(-1), song.get());
        return song;
    }

    int NumSongs() const
    {
        const juce::ScopedLock sl(server->GetServerLock());
        return server->GetSet()->GetNumChildren();
    }

    void Tick(int timerId, int times)
    {
        for (int i = 0; i < times; ++i)
            server->timerCallback(timerId);
    }

    juce::File MakeFile(const juce::String& relativePath)
    {
        const auto file = home.GetFolder().getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText("x");
        return file;
    }

    TestHome home;
    ServerBackgroundTestSupport::SavedOptions savedOptions;
    std::unique_ptr<RecordingServer> server;
    ServerBackgroundTestSupport::NoticeCounter notices;
};

//==============================================================================
// Timers.

TEST_F(ServerBackgroundTest, AutoSaveWaitsForTheIntervalWithoutRequestsAndAZeroIntervalSavesEveryTick)
{
    auto song = AddSavedSong("Demo");
    const auto copy = GetAutoSaveSongPath();
    g_options.autosave_interval_time = 5;
    server->HandleRequest(DT_SONG, DF_BPM, {}, {}, {});
    ASSERT_TRUE(song->IsModified());

    Tick(GraphTE::autoSaveTimerId, 299);
    server->HandleRequest(DT_SONG, DF_PLAY, {}, {}, {}); // the count starts again
    Tick(GraphTE::autoSaveTimerId, 299);
    EXPECT_FALSE(copy.exists()) << "a request at tick 299 restarts the five minutes";
    Tick(GraphTE::autoSaveTimerId, 1);
    EXPECT_TRUE(copy.existsAsFile()) << "300 ticks without a request";

    // An interval of 0 minutes: every tick saves a changed song.
    g_options.autosave_interval_time = 0;
    for (int tick = 0; tick < 3; ++tick)
    {
        ASSERT_TRUE(copy.deleteFile());
        song->MarkModified();
        Tick(GraphTE::autoSaveTimerId, 1);
        EXPECT_TRUE(copy.existsAsFile()) << "tick " << tick;
    }

    // Switched off: nothing counts.
    g_options.autosave_song = false;
    ASSERT_TRUE(copy.deleteFile());
    song->MarkModified();
    Tick(GraphTE::autoSaveTimerId, 600);
    EXPECT_FALSE(copy.exists());
}

TEST_F(ServerBackgroundTest, KioskResetRemovesTheSongAndShowsTheHomeScreenAfterItsMinutes)
{
    g_options.kiosk_mode = true;
    g_options.kiosk_reset_time = 2;

    // Without a song nothing counts.
    Tick(GraphTE::idleTimerId, 200);
    EXPECT_EQ(server->Count(DT_GLOBAL, DF_SHOW_HOME_SCREEN), 0);

    AddSavedSong("Visitor");
    Tick(GraphTE::idleTimerId, 60);
    server->HandleRequest(DT_SONG, DF_NAME, {}, {}, {}); // someone is using it
    Tick(GraphTE::idleTimerId, 119);
    EXPECT_EQ(server->Count(DT_SONG, DF_REMOVE), 0);
    EXPECT_EQ(server->Count(DT_GLOBAL, DF_SHOW_HOME_SCREEN), 0);

    server->ClearCalls();
    Tick(GraphTE::idleTimerId, 1);
    const auto calls = server->Calls();
    ASSERT_EQ(calls.size(), 2u) << "two requests after 120 seconds without one";
    EXPECT_EQ(calls[0].dataType, DT_SONG);
    EXPECT_EQ(calls[0].dataFunction, DF_REMOVE);
    EXPECT_TRUE(calls[0].value2.IsEmpty());
    EXPECT_EQ(calls[1].dataType, DT_GLOBAL);
    EXPECT_EQ(calls[1].dataFunction, DF_SHOW_HOME_SCREEN);
    EXPECT_TRUE(calls[1].value2.GetBool());

    // The song removal answers nothing yet; the home screen clears the set on its own.
    EXPECT_EQ(NumSongs(), 0);
    EXPECT_TRUE(server->IsHomeScreenShown());

    // Off again: the timer does nothing.
    g_options.kiosk_mode = false;
    AddSavedSong("Next");
    server->ClearCalls();
    Tick(GraphTE::idleTimerId, 300);
    EXPECT_TRUE(server->Calls().empty());
}

TEST_F(ServerBackgroundTest, RecordingStartTimersTakeAnUndoSnapshotPostTheirNoticesAndStop)
{
    // Without a song the timers only stop.
    for (int id : { (int) GraphTE::songRecordTimerId, (int) GraphTE::clipRecordTimerId })
    {
        server->startTimer(id, 100000);
        server->timerCallback(id);
        EXPECT_FALSE(server->isTimerRunning(id));
    }
    PumpMessagesFor(20);
    EXPECT_EQ(notices.Count(DT_SONG, DF_RECORD), 0);

    auto song = AddSavedSong("Take");
    {
        const juce::ScopedLock sl(server->GetServerLock());
        song->SetTimelineView();
    }
    server->startTimer(GraphTE::songRecordTimerId, 100000);
    server->timerCallback(GraphTE::songRecordTimerId);
    EXPECT_FALSE(server->isTimerRunning(GraphTE::songRecordTimerId));
    EXPECT_TRUE(server->GetUndoStack()->CanUndo()) << "the timeline's patterns before the take";
    ASSERT_TRUE(PumpMessagesUntil([this] { return notices.Count(DT_SONG, DF_RECORD) == 1; }, 2000));
    EXPECT_EQ(notices.Count(DT_PATTERN, DF_RECORD), 0) << "the timeline posts only the song's notice";

    {
        const juce::ScopedLock sl(server->GetServerLock());
        song->SetClipGridView();
        song->SetPatternEditorShown(true);
        server->GetUndoStack()->Reset();
    }
    server->startTimer(GraphTE::clipRecordTimerId, 100000);
    server->timerCallback(GraphTE::clipRecordTimerId);
    EXPECT_FALSE(server->isTimerRunning(GraphTE::clipRecordTimerId));
    ASSERT_TRUE(PumpMessagesUntil([this] { return notices.Count(DT_SONG, DF_RECORD) == 2; }, 2000));
    EXPECT_EQ(notices.Count(DT_PATTERN, DF_RECORD), 1);
    EXPECT_FALSE(song->GetViewStateFlag()) << "no clip to record into: the pattern editor goes";
    EXPECT_TRUE(server->GetUndoStack()->CanUndo()) << "the clip grid before the take";
}

//==============================================================================
// Opening and closing.

TEST_F(ServerBackgroundTest, QueuedSongPathArrivesAsALoadRequestOnTheMessageThread)
{
    server->QueueSongOpen("/songs/Queued/Queued.song");
    EXPECT_EQ(server->Count(DT_SONG, DF_LOAD), 0) << "nothing happens inside the call";
    ASSERT_TRUE(PumpMessagesUntil([this] { return server->Count(DT_SONG, DF_LOAD) == 1; }, 2000));
    const auto calls = server->Calls();
    EXPECT_EQ(calls.back().value1.GetString(), "/songs/Queued/Queued.song");
    EXPECT_EQ(server->GetQueuedSongPath(), "/songs/Queued/Queued.song") << "the path stays stored";
}

TEST_F(ServerBackgroundTest, CloseSetEmptiesTheDocumentTheSharedBuffersAndTellsTheViews)
{
    auto song = AddSavedSong("Closing");
    {
        const juce::ScopedLock sl(server->GetServerLock());
        server->GetProject()->GetClipboard().CopySong(song.get(), DT_SONG);
    }
    g_loaded_sample_buffers.add(new RefAudioSampleBuffer(2, 16));
    g_prepared_sample_buffers.add(new RefAudioSampleBuffer(2, 16));

    server->CloseSet();

    EXPECT_EQ(NumSongs(), 0);
    EXPECT_TRUE(server->GetProject()->GetClipboard().IsEmpty());
    EXPECT_FALSE(server->GetUndoStack()->CanUndo());
    EXPECT_TRUE(g_loaded_sample_buffers.isEmpty());
    EXPECT_TRUE(g_prepared_sample_buffers.isEmpty());
    EXPECT_TRUE(PumpMessagesUntil([this] { return notices.Count(DT_SONG, DF_UNLOAD) == 1; }, 2000));
}

TEST_F(ServerBackgroundTest, OpenSongFileChoosesWhatTheSetOpens)
{
    ASSERT_NE(server->GetAudioInterface(), nullptr);
    auto& processor = *server->GetAudioInterface(); // the server's own engine
    const auto templateInLibrary = g_options.library_directory.getChildFile("Songs/New Song/New Song.song");
    const auto templateInOlderFolder = g_options.songs_directory.getChildFile("New Song/New Song.song");
    const auto songFile = MakeFile("Songs/Mine/Mine.song");

    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        juce::String path;
        int mode;
        juce::String expected;
        bool remembered;
    };
    const std::vector<Case> cases {
        { "empty path, no template", [] {}, {}, GraphTE::openAndRemember, {}, false },
        { "template of the older song folder", [&] { MakeFile(templateInOlderFolder.getRelativePathFrom(home.GetFolder())); },
          {}, 0, templateInOlderFolder.getFullPathName(), false },
        { "template of the library first", [&] { MakeFile(templateInLibrary.getRelativePathFrom(home.GetFolder())); },
          {}, 0, templateInLibrary.getFullPathName(), false },
        { "home screen disabled", [] { g_options.home_screen_disabled = true; }, {}, 0, "Starhold", false },
        { "a song file, not remembered", [] {}, songFile.getFullPathName(), 0, songFile.getFullPathName(), false },
        { "a song file, remembered", [] {}, songFile.getFullPathName(), GraphTE::openAndRemember,
          songFile.getFullPathName(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.prepare();
        AddSavedSong("Old");
        server->SetHomeScreenShown(true);
        server->SetSongListShown(true);
        server->SetLoginShown(true);

        server->OpenSongFile(c.mode, c.path);

        const juce::ScopedLock sl(server->GetServerLock());
        auto* set = server->GetSet();
        EXPECT_TRUE(set->IsOpenPending());
        EXPECT_EQ(set->GetPendingName(), c.expected);
        EXPECT_EQ(set->GetNumChildren(), 0) << "the old song is closed; the new one comes with the set's job";
        EXPECT_TRUE(processor.IsSuspended()) << "the set's loading resumes the engine";
        EXPECT_EQ(server->GetRecentlyOpened().contains(songFile.getFullPathName()), c.remembered);
        EXPECT_FALSE(server->IsHomeScreenShown());
        EXPECT_FALSE(server->IsSongListShown());
        EXPECT_FALSE(server->IsLoginShown());
    }
}

TEST_F(ServerBackgroundTest, TheSetsJobReadsTheOpenedSongFile)
{
    auto saved = SongData::CreateNewSong();
    saved->SetBpm(97.0);
    const auto file = home.GetFolder().getChildFile("Songs/Read/Read.song");
    ASSERT_TRUE(saved->Save(file));

    WorkerThreadPool pool("WorkerThreadPool", true);
    g_worker_thread_pool = &pool;
    server->OpenSongFile(0, file.getFullPathName());
    const bool done = PumpMessagesUntil([this] {
        const juce::ScopedLock sl(server->GetServerLock());
        return !server->GetSet()->IsOpenPending();
    }, 5000);
    pool.RemoveJob(server->GetSet());
    g_worker_thread_pool = nullptr;
    ASSERT_TRUE(done);

    const juce::ScopedLock sl(server->GetServerLock());
    auto* song = server->GetSong(-1);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(server->GetSet()->GetNumChildren(), 1);
    EXPECT_NEAR(song->GetBpm(), 97.0, 1e-9);
    EXPECT_EQ(song->GetFilePath(), file);
    EXPECT_NE(song->GetUid(), saved->GetUid()) << "an opened song gets a new uid";
}

//==============================================================================
// The recently-opened list.

TEST_F(ServerBackgroundTest, RecentlyOpenedListReadsTheFirstTenExistingSongsInFileOrder)
{
    juce::XmlElement root("recently_opened_list");
    juce::StringArray existing;
    for (int i = 0; i < 12; ++i)
    {
        const auto file = MakeFile("Songs/S" + juce::String(i) + "/S" + juce::String(i) + ".song");
        existing.add(file.getFullPathName());
        auto name = file.getFullPathName();
        if (i == 1)
            name = name.replace("/Songs/", "/Songs\\"); // written by a system with backslashes
        root.createNewChildElement("song")->setAttribute("name", name);
        if (i == 2)
        {
            root.createNewChildElement("song")->setAttribute("name", home.GetFolder().getChildFile("gone.song").getFullPathName());
            root.createNewChildElement("song")->setAttribute("name", "relative/S3.song");
            root.createNewChildElement("song")->setAttribute("name", name); // a repeat
            root.createNewChildElement("other")->setAttribute("name", existing[0]);
            root.createNewChildElement("song");
        }
    }
    ASSERT_TRUE(WriteXmlFileWithBackup(root, GraphTE::GetRecentlyOpenedFile(), false));

    server->LoadRecentlyOpened();
    juce::StringArray firstTen;
    for (int i = 0; i < 10; ++i)
        firstTen.add(existing[i]);
    EXPECT_EQ(server->GetRecentlyOpened(), firstTen);

    // Opening one again moves it to the front without a second entry.
    server->AddRecentlyOpened(existing[4]);
    auto expected = firstTen;
    expected.move(4, 0);
    EXPECT_EQ(server->GetRecentlyOpened(), expected);

    // A new one pushes the oldest out; one that does not exist is not added.
    server->AddRecentlyOpenedIfExists(existing[11]);
    server->AddRecentlyOpenedIfExists(home.GetFolder().getChildFile("gone.song").getFullPathName());
    expected.insert(0, existing[11]);
    expected.remove(10);
    EXPECT_EQ(server->GetRecentlyOpened(), expected);

    // Writing drops what has gone since; reading gives the written list back.
    ASSERT_TRUE(juce::File(existing[11]).deleteFile());
    ASSERT_TRUE(server->SaveRecentlyOpened());
    expected.remove(0);
    server->AddRecentlyOpened(existing[0]); // changed after the write: the start-up read replaces it
    server->Initialize();
    ASSERT_TRUE(WaitUntil([this] { return !server->IsLoadingContent(); }));
    EXPECT_EQ(server->GetRecentlyOpened(), expected);
}

TEST_F(ServerBackgroundTest, RecentlyOpenedListStaysEmptyForAMissingOrForeignFile)
{
    const auto song = MakeFile("Songs/A/A.song");
    server->AddRecentlyOpened(song.getFullPathName());

    server->LoadRecentlyOpened(); // no file
    EXPECT_TRUE(server->GetRecentlyOpened().isEmpty());

    juce::XmlElement foreign("recent");
    foreign.createNewChildElement("song")->setAttribute("name", song.getFullPathName());
    ASSERT_TRUE(WriteXmlFileWithBackup(foreign, GraphTE::GetRecentlyOpenedFile(), false));
    server->LoadRecentlyOpened();
    EXPECT_TRUE(server->GetRecentlyOpened().isEmpty());

    ASSERT_TRUE(GraphTE::GetRecentlyOpenedFile().replaceWithText("<recently_opened_list><song name="));
    server->LoadRecentlyOpened();
    EXPECT_TRUE(server->GetRecentlyOpened().isEmpty());
}

//==============================================================================
// Clients after each render block.

TEST_F(ServerBackgroundTest, PostRenderClientThatRemovesItselfIsNotCalledAgain)
{
    ServerBackgroundTestSupport::CountingClient first, second, third;
    first.during = [&] { server->RemovePostRenderClient(&first); };
    server->AddPostRenderClient(&first);
    server->AddPostRenderClient(&second);
    server->AddPostRenderClient(&third);

    server->CallPostRenderClients();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0) << "it moved into the freed place, which the pass had done";
    EXPECT_EQ(third.calls, 1);

    server->CallPostRenderClients();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(third.calls, 2);

    // A client added during a pass is called in that pass when it lands behind the index.
    ServerBackgroundTestSupport::CountingClient late;
    second.during = [&] {
        if (late.calls == 0)
            server->AddPostRenderClient(&late);
    };
    server->CallPostRenderClients();
    EXPECT_EQ(late.calls, 1);
    server->RemovePostRenderClient(&late);
    server->RemovePostRenderClient(&second);
    server->RemovePostRenderClient(&third);
}

TEST_F(ServerBackgroundTest, RemovingAPostRenderClientWaitsForItsCallInFlight)
{
    ServerBackgroundTestSupport::CountingClient client;
    juce::WaitableEvent entered, release;
    client.during = [&] {
        entered.signal();
        release.wait(5000);
    };
    server->AddPostRenderClient(&client);

    std::thread audio([this] { server->CallPostRenderClients(); });
    ASSERT_TRUE(entered.wait(5000));

    std::atomic<bool> removed { false };
    std::thread remover([&] {
        server->RemovePostRenderClient(&client);
        removed = true;
    });
    juce::Thread::sleep(100);
    EXPECT_FALSE(removed.load()) << "the client is still running: it must not be destroyed yet";
    release.signal();
    remover.join();
    audio.join();
    EXPECT_TRUE(removed.load());

    server->CallPostRenderClients();
    EXPECT_EQ(client.calls, 1);
}

//==============================================================================
// The audition player and the engine services.

TEST_F(ServerBackgroundTest, AuditionPlayerRendersFromWhereItStandsAndCanBeReplaced)
{
    PlayerTestFiles::PlayerEnvironment environment(44100.0);
    const auto file = home.GetFolder().getChildFile("audition.wav");
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(file, 4000, 2));

    juce::AudioBuffer<float> block(2, 256);
    block.clear();
    server->RenderAudition(block);
    EXPECT_FALSE(server->HasAuditionPlayer());
    EXPECT_EQ(block.getMagnitude(0, 256), 0.0f) << "no player: the buffer is left alone";

    AudioMemoryPlayer::Ptr player(new AudioMemoryPlayer(120.0));
    ASSERT_TRUE(player->Load(file, 120.0, nullptr, nullptr, false));
    player->SetActive(true);
    server->SetAuditionPlayer(player.get());
    ASSERT_TRUE(server->HasAuditionPlayer());
    EXPECT_EQ(server->GetAuditionPlayer().get(), player.get());

    server->RenderAudition(block);
    EXPECT_NEAR(block.getSample(0, 10), PlayerTestFiles::SignalAt(0, 10), 1e-4);
    server->RenderAudition(block);
    EXPECT_NEAR(block.getSample(0, 10), PlayerTestFiles::SignalAt(0, 266), 1e-4) << "the next block follows on";

    server->SetAuditionPlayer(nullptr);
    EXPECT_FALSE(server->HasAuditionPlayer());
    EXPECT_EQ(player->getReferenceCount(), 1) << "the server let go of it";
}

TEST_F(ServerBackgroundTest, SuspendAndResumeReachTheAudioEngine)
{
    // The server's own engine, with no device named in the options: nothing was opened.
    auto* processor = server->GetAudioInterface();
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(AudioInterfaceProcessor::GetInstance(), processor);
    EXPECT_EQ(ServerGetDeviceTypeName(), juce::String()) << "no device type chosen yet";

    ServerSuspendAudio(true);
    EXPECT_TRUE(processor->IsSuspended());
    EXPECT_FALSE(g_shutting_down.load()) << "the global stop is lifted after the device stop";
    ServerResumeAudio();
    EXPECT_FALSE(processor->IsSuspended());
    EXPECT_FALSE(processor->IsDeviceRunning());
}

TEST_F(ServerBackgroundTest, PushUndoRecordsOnTheStackUnderTheLock)
{
    auto song = AddSavedSong("Undo");
    ASSERT_FALSE(server->GetUndoStack()->CanUndo());
    ServerPushUndo(DT_TRACK, DF_UNDO);
    EXPECT_TRUE(server->GetUndoStack()->CanUndo());
}

//==============================================================================
// Interface descriptions.

TEST_F(ServerBackgroundTest, InterfaceDescriptionsAreFoundReplacedAndWrittenOnlyIntoTheLogsFolder)
{
    EXPECT_EQ(server->FindInterfaceDescription(DT_SONG, DF_BPM), nullptr);
    server->SetInterfaceDescriptionText(DT_SONG, DF_BPM, false, "Tempo");
    server->SetInterfaceDescriptionText(DT_TRACK, DF_NAME, true, "The track's name");
    const auto before = server->FindInterfaceDescription(DT_SONG, DF_BPM);
    server->SetInterfaceDescriptionText(DT_SONG, DF_BPM, true, "Beats per minute of the song");

    const auto found = server->FindInterfaceDescription(DT_SONG, DF_BPM);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->shortText, "Tempo");
    EXPECT_EQ(found->longText, "Beats per minute of the song");
    EXPECT_EQ(before->longText, juce::String()) << "an entry handed out does not change under its holder";
    EXPECT_EQ(server->FindInterfaceDescription(DT_TRACK, DF_BPM), nullptr);

    ASSERT_TRUE(server->WriteInterfaceDescriptions("descriptions.xml"));
    const auto root = ReadXmlFile(GetLogsFolder().getChildFile("descriptions.xml"));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->hasTagName("interface_descriptions"));
    ASSERT_EQ(root->getNumChildElements(), 2);
    const auto* first = root->getChildElement(0);
    EXPECT_EQ(first->getStringAttribute("dtarget"), "DT_SONG");
    EXPECT_EQ(first->getStringAttribute("dfunction"), "DF_BPM");
    EXPECT_EQ(first->getChildByName("short")->getAllSubText(), "Tempo");
    EXPECT_EQ(first->getChildByName("long")->getAllSubText(), "Beats per minute of the song");

    // The name comes from a request: only a plain name inside the logs folder is written.
    for (const char* name : { "", "../escaped.xml", "sub/inner.xml", "sub\\inner.xml", "C:evil.xml", "..", " padded.xml" })
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(server->WriteInterfaceDescriptions(name));
    }
    EXPECT_FALSE(home.GetFolder().getChildFile("escaped.xml").exists());
    EXPECT_FALSE(GetLogsFolder().getChildFile("sub").exists());
}
