// The graph server: requests under the server lock and queries beside it, the undo and redo
// entry, bad input, notices at the source, start-up work and the content loader's restarts.
#include <gtest/gtest.h>

#include "core/AppGlobals.h"
#include "core/CustomMessage.h"
#include "core/Options.h"
#include "model/UndoStack.h"
#include "platform/MessagePump.h"
#include "server/DataVar.h"
#include "server/GraphNotice.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/GuiCallback.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"

#include <atomic>
#include <climits>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace GraphServerTestSupport
{
// True when another thread could take the lock just now.
bool LockIsFreeForOthers(juce::CriticalSection& lock)
{
    bool free = false;
    std::thread other([&] {
        free = lock.tryEnter();
        if (free)
            lock.exit();
    });
    other.join();
    return free;
}

// A graph server whose command table and loads the test can watch and steer.
class ProbeServer : public GraphTE
{
public:
    struct Call
    {
        int dataType;
        int dataFunction;
        int currentDataFunction;
        std::thread::id thread;
    };

    ProbeServer() { openGate(); }

    ~ProbeServer() override
    {
        // The loads below use members of this class: end them before those go.
        openGate();
        StopContentLoading(5000);
    }

    std::function<DataVar(int dataType, int dataFunction, const DataVar& value2)> onCommand;

    std::vector<Call> Calls() const
    {
        const std::lock_guard<std::mutex> lock(callMutex);
        return calls;
    }

    // Loads wait at the gate until it opens or the thread is asked to end.
    void closeGate() { gate.reset(); }
    void openGate() { gate.signal(); }

    std::atomic<int> fullLoads { 0 }, drumSoundLoads { 0 }, audioSampleLoads { 0 };
    std::atomic<int> loadsStarted { 0 };
    std::atomic<int> loadsAskedToStop { 0 };

    // Reloads asked so far (counted by the test before each call), and how many had been asked
    // when the latest load started.
    std::atomic<int> reloadsAsked { 0 };
    std::atomic<int> reloadsSeenByLatestLoad { -1 };
    juce::WaitableEvent loadEnded; // signalled as each full load returns

protected:
    DataVar ExecuteCommand(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                           const DataVar& value3) override
    {
        {
            const std::lock_guard<std::mutex> lock(callMutex);
            calls.push_back({ dataType, dataFunction, GetCurrentDataFunction(), std::this_thread::get_id() });
        }
        if (onCommand)
            return onCommand(dataType, dataFunction, value2);
        return GraphTE::ExecuteCommand(dataType, dataFunction, value1, value2, value3);
    }

    void Load() override
    {
        WaitAtGate();
        ++fullLoads;
        GraphTE::Load();
        loadEnded.signal();
    }

    void LoadDrumSounds() override
    {
        WaitAtGate();
        ++drumSoundLoads;
        GraphTE::LoadDrumSounds();
    }

    void LoadAudioSamples() override
    {
        WaitAtGate();
        ++audioSampleLoads;
        GraphTE::LoadAudioSamples();
    }

private:
    void WaitAtGate()
    {
        reloadsSeenByLatestLoad = reloadsAsked.load();
        ++loadsStarted;
        while (!gate.wait(5))
            if (LoaderShouldStop())
            {
                ++loadsAskedToStop;
                return;
            }
    }

    mutable std::mutex callMutex;
    std::vector<Call> calls;
    juce::WaitableEvent gate { true };
};

// Keeps the notices it gets, on whichever thread they come.
class NoticeLog : public GuiCallback
{
public:
    struct Entry
    {
        int dataType;
        int dataFunction;
        std::thread::id thread;
    };

    void HandleGuiNotice(const GraphNotice& notice) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({ notice.dataType, notice.dataFunction, std::this_thread::get_id() });
    }

    int Count(int dataType, int dataFunction) const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& entry : entries)
            n += entry.dataType == dataType && entry.dataFunction == dataFunction ? 1 : 0;
        return n;
    }

    std::vector<Entry> Entries() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }

private:
    mutable std::mutex mutex;
    std::vector<Entry> entries;
};

// A record that counts its restores; its opposite record counts into the same counter.
class CountingUndo : public UndoAction
{
public:
    explicit CountingUndo(std::shared_ptr<int> counter) : UndoAction(nullptr), restores(std::move(counter)) {}
    void Restore() override { ++*restores; }
    Ptr CloneCurrent() override { return new CountingUndo(restores); }

private:
    std::shared_ptr<int> restores;
};

// Keeps the custom messages that the main window would get.
class MainWindowStandIn : public juce::MessageListener
{
public:
    void handleMessage(const juce::Message& message) override
    {
        if (auto* custom = dynamic_cast<const CustomMessage*>(&message))
            commands.push_back(custom->commandId);
    }
    std::vector<int> commands;
};
} // namespace GraphServerTestSupport

//==============================================================================
class GraphServerTest : public ::testing::Test
{
protected:
    using ProbeServer = GraphServerTestSupport::ProbeServer;

    void SetUp() override
    {
        server = std::make_unique<ProbeServer>();
        g_graph_server = server.get();
        AddGuiCallback(&notices);
    }

    void TearDown() override
    {
        server.reset();
        EXPECT_EQ(g_graph_server, nullptr) << "the server takes itself out of reach when destroyed";
        g_graph_server = nullptr;
    }

    // Initialize as the start-up thread does, then waits for the first load.
    void InitializeAndLoad()
    {
        std::thread startup([this] { server->Initialize(); });
        startup.join();
        ASSERT_TRUE(WaitForLoader());
        PumpMessagesFor(20);
    }

    // The start-up thread's wait; the message loop keeps running for timer 4.
    bool WaitForLoader(int timeoutMs = 5000)
    {
        return PumpMessagesUntil([this] { return !server->IsLoadingContent(); }, timeoutMs);
    }

    std::unique_ptr<ProbeServer> server;
    GraphServerTestSupport::NoticeLog notices;
};

TEST_F(GraphServerTest, RequestsAndQueriesAreEmptyUntilInitializeHasFinished)
{
    EXPECT_TRUE(SendGraphRequest(DT_GLOBAL, DF_UNDO).IsEmpty());
    EXPECT_TRUE(SendGraphQuery(DT_GLOBAL, DF_UNDO).IsEmpty());
    EXPECT_TRUE(SendGraphRequest(DT_SONG, DF_PACK).IsEmpty());
    EXPECT_TRUE(server->Calls().empty()) << "nothing reaches the command table before Initialize";
    EXPECT_FALSE(server->IsInitialised());

    // Notices are accepted from construction on.
    PostGuiNotice(DT_SONG, DF_NAME);
    ASSERT_TRUE(PumpMessagesUntil([this] { return notices.Count(DT_SONG, DF_NAME) == 1; }, 2000));

    InitializeAndLoad();
    EXPECT_TRUE(server->IsInitialised());
    EXPECT_TRUE(server->IsRunning());
    const auto answer = SendGraphQuery(DT_GLOBAL, DF_UNDO);
    EXPECT_EQ(answer.GetKind(), DataVar::kindBool);
    EXPECT_FALSE(answer.GetBool());
}

TEST(GraphServerAbsentTest, EntryPointsAnswerNothingWithoutAServer)
{
    ASSERT_EQ(g_graph_server, nullptr);
    EXPECT_TRUE(SendGraphRequest(DT_GLOBAL, DF_UNDO, {}, DataVar::FromBool(true)).IsEmpty());
    EXPECT_TRUE(SendGraphQuery(DT_GLOBAL, DF_UNDO).IsEmpty());
    PostGuiNotice(DT_SONG, DF_NAME);
    AddGuiCallback(nullptr);
    ClearGuiNotices();
    DeleteFocusedObject();
    EXPECT_EQ(ServerAllocateMidiChannel(), 0);
    juce::String text, title;
    EXPECT_FALSE(ServerTakeMessageBox(text, title));
}

TEST_F(GraphServerTest, RequestRunsUnderTheServerLockOnTheCallersThreadAndQueryWithoutIt)
{
    InitializeAndLoad();
    std::vector<bool> lockFreeForOthers;
    server->onCommand = [&](int, int, const DataVar&) {
        lockFreeForOthers.push_back(GraphServerTestSupport::LockIsFreeForOthers(server->GetServerLock()));
        return DataVar::FromInt(5);
    };

    EXPECT_EQ(SendGraphRequest(DT_TRACK, DF_NAME).GetInt(), 5);
    EXPECT_EQ(SendGraphQuery(DT_TRACK, DF_NAME).GetInt(), 5);
    EXPECT_EQ(SendGraphRequest(DT_SONG, DF_PACK).GetInt(), 5);

    ASSERT_EQ(lockFreeForOthers.size(), 3u);
    EXPECT_FALSE(lockFreeForOthers[0]) << "a request holds the server lock";
    EXPECT_TRUE(lockFreeForOthers[1]) << "a query does not";
    EXPECT_TRUE(lockFreeForOthers[2]) << "DF_PACK does not";

    const auto calls = server->Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls)
    {
        EXPECT_EQ(call.thread, std::this_thread::get_id());
        EXPECT_EQ(call.currentDataFunction, call.dataFunction);
    }
    EXPECT_EQ(server->GetCurrentDataFunction(), 0);
    EXPECT_TRUE(GraphServerTestSupport::LockIsFreeForOthers(server->GetServerLock()));
}

TEST_F(GraphServerTest, QueryAndPackCompleteWhileAnotherThreadHoldsTheLockAndRequestsWait)
{
    InitializeAndLoad();
    server->onCommand = [](int, int dataFunction, const DataVar&) { return DataVar::FromInt(dataFunction); };

    juce::WaitableEvent locked, release;
    std::thread audio([&] {
        server->LockForAudio();
        locked.signal();
        release.wait(10000);
        server->UnlockForAudio();
    });
    ASSERT_TRUE(locked.wait(5000));

    // (Were they to wait, the holder lets go after 10 s and the time below fails the test.)
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ(SendGraphQuery(DT_TRACK, DF_MUTE).GetInt(), DF_MUTE);
    EXPECT_EQ(SendGraphRequest(DT_SONG, DF_PACK).GetInt(), DF_PACK);
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 1000u);

    std::atomic<bool> requestDone { false };
    std::thread requester([&] {
        SendGraphRequest(DT_TRACK, DF_SOLO);
        requestDone = true;
    });
    juce::Thread::sleep(100);
    EXPECT_FALSE(requestDone) << "a request waits for the lock holder";

    release.signal();
    requester.join();
    audio.join();
    EXPECT_TRUE(requestDone);
}

TEST_F(GraphServerTest, NestedRequestLeavesTheOuterCommandCurrent)
{
    InitializeAndLoad();
    int seenAfterInner = -1;
    server->onCommand = [&](int, int dataFunction, const DataVar&) {
        if (dataFunction == DF_LOAD)
        {
            SendGraphRequest(DT_TRACK, DF_NAME);
            seenAfterInner = server->GetCurrentDataFunction();
        }
        return DataVar();
    };

    SendGraphRequest(DT_SONG, DF_LOAD);
    EXPECT_EQ(seenAfterInner, DF_LOAD);
    EXPECT_EQ(server->GetCurrentDataFunction(), 0);
}

TEST_F(GraphServerTest, UndoAndRedoTakeOneStepAndAnnounceIt)
{
    InitializeAndLoad();
    auto restores = std::make_shared<int>(0);
    {
        const juce::ScopedLock sl(server->GetServerLock());
        server->GetUndoStack()->Push(new GraphServerTestSupport::CountingUndo(restores));
        server->GetUndoStack()->Push(new GraphServerTestSupport::CountingUndo(restores));
    }
    const auto undoNotices = [this] { return notices.Count(DT_GLOBAL, DF_UNDO); };
    const auto settle = [] { PumpMessagesFor(30); };

    // Without a true value 2 (also with values of other kinds) only availability is reported.
    for (const auto& value2 : { DataVar(), DataVar::FromBool(false), DataVar::FromString("1"),
                                DataVar::FromInt(-1), DataVar::FromObjectPointer(restores.get()) })
    {
        const auto answer = SendGraphRequest(DT_GLOBAL, DF_UNDO, {}, value2);
        EXPECT_EQ(answer.GetKind(), DataVar::kindBool);
        EXPECT_TRUE(answer.GetBool());
    }
    EXPECT_TRUE(SendGraphQuery(DT_GLOBAL, DF_UNDO, {}, DataVar::FromBool(true)).GetBool());
    settle();
    EXPECT_EQ(*restores, 0);
    EXPECT_EQ(undoNotices(), 0);

    // Any data type: one step, one (DT_GLOBAL, DF_UNDO) notice, and whether another step remains.
    EXPECT_TRUE(SendGraphRequest(999, DF_UNDO, {}, DataVar::FromBool(true)).GetBool());
    EXPECT_FALSE(SendGraphRequest(DT_TRACK, DF_UNDO, {}, DataVar::FromInt(1)).GetBool());
    EXPECT_EQ(*restores, 2);
    settle();
    EXPECT_EQ(undoNotices(), 2);

    // Nothing left to undo: no change, no notice, false.
    EXPECT_FALSE(SendGraphRequest(DT_GLOBAL, DF_UNDO, {}, DataVar::FromBool(true)).GetBool());
    settle();
    EXPECT_EQ(*restores, 2);
    EXPECT_EQ(undoNotices(), 2);

    // Redo announces itself as DF_UNDO too.
    EXPECT_TRUE(SendGraphQuery(DT_GLOBAL, DF_REDO).GetBool());
    EXPECT_TRUE(SendGraphRequest(DT_GLOBAL, DF_REDO, {}, DataVar::FromDouble(1.0)).GetBool());
    EXPECT_EQ(*restores, 3);
    settle();
    EXPECT_EQ(undoNotices(), 3);
    EXPECT_EQ(notices.Count(DT_GLOBAL, DF_REDO), 0);

    // Requests take their step before the command table; only the two queries reached it.
    int tableCalls = 0;
    for (const auto& call : server->Calls())
        tableCalls += call.dataFunction == DF_UNDO || call.dataFunction == DF_REDO ? 1 : 0;
    EXPECT_EQ(tableCalls, 2);
}

TEST_F(GraphServerTest, BadInputGivesEmptyResults)
{
    InitializeAndLoad();
    int local = 0;
    const std::vector<DataVar> values { DataVar(),
                                        DataVar::FromInt(INT_MIN),
                                        DataVar::FromDouble(std::numeric_limits<double>::quiet_NaN()),
                                        DataVar::FromString("not a number"),
                                        DataVar::FromObjectPointer(&local),
                                        DataVar::FromObject(nullptr),
                                        DataVar::FromBuffer(nullptr),
                                        DataVar::FromColour(0x12345678u) };
    const std::vector<int> dataTypes { INT_MIN, -1, 0, DT_TRACK, 146, 147, 100000 };
    const std::vector<int> dataFunctions { INT_MIN, -1, 0, DF_NAME, DF_REMOVE, DF_PACK, 537, 538, INT_MAX };

    for (const int dataType : dataTypes)
        for (const int dataFunction : dataFunctions)
            for (const auto& value : values)
            {
                EXPECT_TRUE(SendGraphRequest(dataType, dataFunction, value, value, value).IsEmpty())
                    << dataType << " " << dataFunction << " kind " << value.GetKind();
                EXPECT_TRUE(SendGraphQuery(dataType, dataFunction, value, value, value).IsEmpty());
            }
    EXPECT_EQ(server->GetCurrentDataFunction(), 0);
}

TEST_F(GraphServerTest, NoticesAreDroppedAtTheSourceWhileSwitchedOffOrShuttingDown)
{
    SetGuiNoticesEnabled(false);
    PostGuiNotice(DT_TRACK, DF_MUTE);
    server->SendNoticeNow({}, {}, {});
    SetGuiNoticesEnabled(true);
    EXPECT_EQ(server->GetBroadcaster().GetNumPending(), 0);

    g_shutting_down = true;
    PostGuiNotice(DT_TRACK, DF_SOLO);
    g_shutting_down = false;
    EXPECT_EQ(server->GetBroadcaster().GetNumPending(), 0);

    PostGuiNotice(DT_TRACK, DF_PAN);
    ClearGuiNotices();
    PostGuiNotice(DT_TRACK, DF_NAME);
    ASSERT_TRUE(PumpMessagesUntil([this] { return notices.Count(DT_TRACK, DF_NAME) == 1; }, 2000));
    PumpMessagesFor(20);
    ASSERT_EQ(notices.Entries().size(), 1u) << "only the notice posted after the clear arrives";
}

TEST_F(GraphServerTest, SlotRemovalNoticeReachesEveryReceiverAtOnceOnTheCallingThread)
{
    GraphServerTestSupport::NoticeLog second;
    AddGuiCallback(&second);

    std::thread::id remover;
    std::thread worker([&] {
        remover = std::this_thread::get_id();
        server->SendNoticeNow(DataVar::FromInt(1), {}, {});
    });
    worker.join();

    for (const auto* log : { &notices, &second })
    {
        const auto entries = log->Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].dataType, DT_STREAM_PROCESSOR);
        EXPECT_EQ(entries[0].dataFunction, DF_REMOVE);
        EXPECT_EQ(entries[0].thread, remover);
    }
    RemoveGuiCallback(&second);
}

// What the focus and selection questions answer, and whether the Delete key removes anything.
struct DeleteKeyCase
{
    const char* name;
    DataVar focus;
    DataVar selected;
    bool removes;
};

void PrintTo(const DeleteKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeleteFocusedObjectTest : public GraphServerTest, public ::testing::WithParamInterface<DeleteKeyCase>
{
};

TEST_P(DeleteFocusedObjectTest, RemovesOnlyAnAnsweredSelection)
{
    const auto& c = GetParam();
    InitializeAndLoad();
    server->onCommand = [&](int, int dataFunction, const DataVar&) {
        if (dataFunction == DF_GET_FOCUS_TARGET)
            return c.focus;
        if (dataFunction == DF_SELECT)
            return c.selected;
        return DataVar();
    };

    DeleteFocusedObject();
    int removals = 0;
    for (const auto& call : server->Calls())
        if (call.dataFunction == DF_REMOVE)
        {
            ++removals;
            EXPECT_EQ(call.dataType, DT_PATTERN);
        }
    EXPECT_EQ(removals, c.removes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteFocusedObjectTest,
    ::testing::Values(DeleteKeyCase { "SelectedIndex", DataVar::FromInt(DT_PATTERN), DataVar::FromInt(2), true },
                      DeleteKeyCase { "FirstIndex", DataVar::FromInt(DT_PATTERN), DataVar::FromInt(0), true },
                      DeleteKeyCase { "NoSelection", DataVar::FromInt(DT_PATTERN), DataVar::FromInt(-1), false },
                      DeleteKeyCase { "SelectionUnanswered", DataVar::FromInt(DT_PATTERN), DataVar(), false },
                      DeleteKeyCase { "FocusUnanswered", DataVar(), DataVar::FromInt(2), false },
                      DeleteKeyCase { "FocusNotAnInt", DataVar::FromString("4"), DataVar::FromInt(2), false }),
    [](const ::testing::TestParamInfo<DeleteKeyCase>& info) { return std::string(info.param.name); });

TEST_F(GraphServerTest, SmallServicesMidiChannelsMessageBoxesAndPublishedTempo)
{
    std::vector<int> channels;
    for (int i = 0; i < 16; ++i)
        channels.push_back(ServerAllocateMidiChannel());
    EXPECT_EQ(channels, (std::vector<int> { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 2 }));

    juce::String text, title;
    EXPECT_FALSE(ServerTakeMessageBox(text, title));
    ServerQueueMessageBox("ERROR MIDI input driver could not be loaded", "Warning");
    std::thread([] { ServerQueueMessageBox("second", "Title 2"); }).join();
    ASSERT_TRUE(ServerTakeMessageBox(text, title));
    EXPECT_EQ(text, "ERROR MIDI input driver could not be loaded");
    EXPECT_EQ(title, "Warning");
    ASSERT_TRUE(ServerTakeMessageBox(text, title));
    EXPECT_EQ(text, "second");
    EXPECT_FALSE(ServerTakeMessageBox(text, title));

    int numerator = 0, denominator = 0;
    EXPECT_DOUBLE_EQ(ServerGetPlaybackTempo(), 120.0);
    ServerGetPlaybackTimeSignature(numerator, denominator);
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);
    server->PublishPlaybackTempo(97.5, 6, 8);
    ServerGetPlaybackTimeSignature(numerator, denominator);
    EXPECT_DOUBLE_EQ(ServerGetPlaybackTempo(), 97.5);
    EXPECT_EQ(numerator, 6);
    EXPECT_EQ(denominator, 8);
}

// The idle timer runs only in kiosk mode with a reset time; the auto-save timer always.
struct KioskCase
{
    bool kioskMode;
    int resetMinutes;
    bool idleTimer;
};

void PrintTo(const KioskCase& c, std::ostream* os)
{
    *os << "kiosk " << c.kioskMode << ", reset " << c.resetMinutes;
}

class GraphServerTimerTest : public ::testing::TestWithParam<KioskCase>
{
};

TEST_P(GraphServerTimerTest, ConstructionStartsTheSecondTimers)
{
    const auto& c = GetParam();
    const auto savedMode = g_options.kiosk_mode;
    const auto savedTime = g_options.kiosk_reset_time;
    g_options.kiosk_mode = c.kioskMode;
    g_options.kiosk_reset_time = c.resetMinutes;
    {
        GraphTE server;
        EXPECT_TRUE(server.isTimerRunning(GraphTE::autoSaveTimerId));
        EXPECT_EQ(server.isTimerRunning(GraphTE::idleTimerId), c.idleTimer);
        EXPECT_FALSE(server.isTimerRunning(GraphTE::loaderRestartTimerId));
    }
    g_options.kiosk_mode = savedMode;
    g_options.kiosk_reset_time = savedTime;
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphServerTimerTest,
                         ::testing::Values(KioskCase { false, 5, false }, KioskCase { true, 0, false },
                                           KioskCase { true, 2, true }));

TEST_F(GraphServerTest, InitializeRenamesOldContentFilesAndMakesTheTemporaryFolder)
{
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("GraphServerTest", "", false);
    const auto drumKits = root.getChildFile("Drum Kits");
    const auto tracks = root.getChildFile("Tracks");
    const auto autoSave = root.getChildFile("AutoSave Song");
    const auto temp = root.getChildFile("temp");
    for (const auto& folder : { drumKits.getChildFile("Sub"), tracks })
        ASSERT_TRUE(folder.createDirectory().wasOk());
    for (const auto& name : { "Kit.zip", "Old.drumkzip", "Sub/Deep.zip", "Both.zip", "Both.drumkitzip", "Keep.drumkit" })
        ASSERT_TRUE(drumKits.getChildFile(name).replaceWithText(name));
    for (const auto& name : { "Bass.zip", "Sub.zip.txt" })
        ASSERT_TRUE(tracks.getChildFile(name).replaceWithText(name));

    const auto savedDrumKits = g_options.user_drum_kits_directory;
    const auto savedTracks = g_options.user_tracks_directory;
    const auto savedAutoSave = g_options.user_auto_save_directory;
    const auto savedTemp = g_options.user_temp_directory;
    g_options.user_drum_kits_directory = drumKits;
    g_options.user_tracks_directory = tracks;
    g_options.user_auto_save_directory = autoSave;
    g_options.user_temp_directory = temp;

    InitializeAndLoad();

    g_options.user_drum_kits_directory = savedDrumKits;
    g_options.user_tracks_directory = savedTracks;
    g_options.user_auto_save_directory = savedAutoSave;
    g_options.user_temp_directory = savedTemp;

    for (const auto& name : { "Kit.drumkitzip", "Old.drumkitzip", "Sub/Deep.drumkitzip", "Both.zip", "Keep.drumkit" })
        EXPECT_TRUE(drumKits.getChildFile(name).existsAsFile()) << name;
    EXPECT_EQ(drumKits.getChildFile("Both.drumkitzip").loadFileAsString(), "Both.drumkitzip")
        << "an existing file of the new name is never replaced";
    EXPECT_FALSE(drumKits.getChildFile("Kit.zip").exists());
    EXPECT_TRUE(tracks.getChildFile("Bass.trackzip").existsAsFile());
    EXPECT_TRUE(tracks.getChildFile("Sub.zip.txt").existsAsFile());
    EXPECT_TRUE(temp.isDirectory()) << "no auto-save song yet: the temporary folder is made";
    root.deleteRecursively();
}

TEST_F(GraphServerTest, SecondInitializeEmptiesTheSameUndoStack)
{
    InitializeAndLoad();
    auto* stack = server->GetUndoStack();
    ASSERT_NE(stack, nullptr);
    {
        const juce::ScopedLock sl(server->GetServerLock());
        stack->Push(new GraphServerTestSupport::CountingUndo(std::make_shared<int>(0)));
    }
    EXPECT_TRUE(SendGraphQuery(DT_GLOBAL, DF_UNDO).GetBool());

    InitializeAndLoad();
    EXPECT_EQ(server->GetUndoStack(), stack);
    EXPECT_FALSE(SendGraphQuery(DT_GLOBAL, DF_UNDO).GetBool());
    EXPECT_EQ(server->fullLoads.load(), 2);
}

//==============================================================================
// The content loader.

TEST_F(GraphServerTest, FullLoadAnnouncesTheSoundBrowserAndClosesTheProgressWindow)
{
    GraphServerTestSupport::MainWindowStandIn mainWindow;
    SetMainWindowViewForTesting(&mainWindow);
    InitializeAndLoad();
    PumpMessagesUntil([&] { return !mainWindow.commands.empty(); }, 2000);
    SetMainWindowViewForTesting(nullptr);

    EXPECT_EQ(server->fullLoads.load(), 1);
    EXPECT_EQ(notices.Count(DT_GLOBAL, DF_SHOW_SOUND_BROWSER), 1);
    EXPECT_EQ(mainWindow.commands, (std::vector<int> { 58 }));

    // A drum-sounds-only reload loads nothing else and announces nothing.
    server->ReloadContent(true, false);
    ASSERT_TRUE(WaitForLoader());
    PumpMessagesFor(30);
    EXPECT_EQ(server->drumSoundLoads.load(), 1);
    EXPECT_EQ(server->fullLoads.load(), 1);
    EXPECT_EQ(notices.Count(DT_GLOBAL, DF_SHOW_SOUND_BROWSER), 1);
}

TEST_F(GraphServerTest, ReloadsAskedDuringALoadRestartItOnceWithTheLastFlags)
{
    GraphServerTestSupport::MainWindowStandIn mainWindow;
    SetMainWindowViewForTesting(&mainWindow);
    server->closeGate();
    std::thread([this] { server->Initialize(); }).join();
    ASSERT_TRUE(PumpMessagesUntil([this] { return server->loadsStarted.load() == 1; }, 2000));

    // Two reloads while the first load runs: it ends early, then one load with the last flags.
    server->ReloadContent(true, false);
    std::thread([] { ServerReloadContent(); }).join();
    server->ReloadContent(false, true);
    EXPECT_TRUE(server->IsLoadingContent());
    ASSERT_TRUE(PumpMessagesUntil([this] { return server->loadsAskedToStop.load() == 1; }, 2000));
    server->openGate();

    ASSERT_TRUE(WaitForLoader());
    PumpMessagesFor(200); // room for a wrong third load
    SetMainWindowViewForTesting(nullptr);

    EXPECT_EQ(server->loadsAskedToStop.load(), 1);
    EXPECT_EQ(server->loadsStarted.load(), 2);
    EXPECT_EQ(server->audioSampleLoads.load(), 1);
    EXPECT_EQ(server->drumSoundLoads.load(), 0);
    EXPECT_EQ(notices.Count(DT_GLOBAL, DF_SHOW_SOUND_BROWSER), 0) << "the stopped load skips its steps";
    EXPECT_EQ(mainWindow.commands, (std::vector<int> { 58 })) << "but still closes the progress window";
}

TEST_F(GraphServerTest, AReloadAskedAsALoadEndsIsNeverLost)
{
    InitializeAndLoad();
    // Each reload is asked as the previous load ends, at a slightly different moment each round:
    // while the load still runs (a restart by timer 4 follows) or once it has ended. Either way
    // exactly the one asked-for load follows.
    juce::Random random(7);
    constexpr int rounds = 40;
    for (int round = 0; round < rounds; ++round)
    {
        // Wake the moment the load ends; in between, let timer 4 run.
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        bool ended = false;
        while (!(ended = server->loadEnded.wait(1)) && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
        ASSERT_TRUE(ended) << "the reload of round " << round - 1 << " was lost";
        for (int spin = random.nextInt(2000); --spin >= 0;)
            juce::ignoreUnused(random.nextInt());
        ++server->reloadsAsked;
        server->ReloadContent(false, false);
    }
    ASSERT_TRUE(WaitForLoader());
    EXPECT_EQ(server->reloadsSeenByLatestLoad.load(), rounds);
    EXPECT_EQ(server->fullLoads.load(), rounds + 1) << "one load per reload, none doubled";
}

TEST_F(GraphServerTest, StoppingTheLoaderEndsARunningLoadPromptly)
{
    server->closeGate();
    std::thread([this] { server->Initialize(); }).join();
    ASSERT_TRUE(PumpMessagesUntil([this] { return server->loadsStarted.load() == 1; }, 2000));

    // What the server's destructor does (the probe's own destructor would open the gate first):
    // the stop request alone must end the load.
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE(server->StopContentLoading(GraphTE::loaderStopTimeoutMs));
    EXPECT_EQ(server->loadsAskedToStop.load(), 1);
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 2000u);
    EXPECT_FALSE(server->IsLoadingContent());
}

TEST_F(GraphServerTest, QuitAfterLoadingNeedsARunningLoad)
{
    EXPECT_FALSE(server->QuitAfterContentLoading()) << "idle: the caller closes as usual";
    InitializeAndLoad();
    EXPECT_FALSE(server->QuitAfterContentLoading());
}
