// The engine's Ableton Link session: the song's tempo and bar phase against a session, driven by
// blocks on this thread (as the audio thread would run them) with a Link peer of the test's own
// in the same process. The peers meet over multicast on the machine's interfaces.
#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "audio/LinkSessionSync.h"
#include "common/TestHome.h"
#include "common/TestSongs.h"
#include "core/NumericCompare.h"
#include "core/Options.h"
#include "model/PatternData.h"
#include "model/SetData.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <ableton/Link.hpp>

#include <functional>
#include <thread>

namespace
{
constexpr int blockSamples = 512;
// Link carries a tempo between peers as whole microseconds per beat.
constexpr double networkTempoTolerance = 0.001;

// Link's discovery group: when no interface can join it, no peer can be met.
bool HasMulticastInterface()
{
    juce::DatagramSocket socket;
    return socket.bindToPort(0) && socket.joinMulticast("224.76.78.75");
}

double PeerTempo(ableton::Link& peer)
{
    return peer.captureAppSessionState().tempo();
}
} // namespace

//==============================================================================
// A graph server with a song of two tracks (one with a pattern) in its set, the audio interface
// with its Link session, and a block driver paced at about real time (512 samples at 44.1 kHz).
// Link sessions of every test program on this machine meet each other, so the tests that enable
// Link take a lock that all of them share, one at a time.
class LinkSessionSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(machineLock.enter(120000)) << "another Link test held the machine's Link lock for 2 minutes";
        locked = true;
        savedLatency = g_options.ableton_link_latency_comp_ms;
        g_options.ableton_link_latency_comp_ms = 0.0;

        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        server->Initialize();
        ASSERT_TRUE(WaitUntil([this] { return ! server->IsLoadingContent(); }));

        song = SongData::CreateNewSong();
        auto* track = TestSongs::AddTrack(*song, TrackData::instrumentTrackType, "Lead", RackData::typeNote, 0);
        pattern = track->NewPattern(0.0, 4.0, false);
        ASSERT_NE(pattern, nullptr);
        lead = track;
        {
            const juce::ScopedLock sl(server->GetServerLock());
            server->GetSet()->AddSong(song.get(), -1);
            ASSERT_EQ(server->GetSong(-1), song.get());
            song->SetTimelineView();
            song->SetTempoValue(133.0);
        }

        if (AudioInterfaceProcessor::GetInstance() == nullptr)
            ownEngine = std::make_unique<AudioInterfaceProcessor>();
        engine = AudioInterfaceProcessor::GetInstance();
        ASSERT_NE(engine, nullptr);
        link = engine->GetLinkSession();
        ASSERT_NE(link, nullptr);
        EngineMessageRing::Message message;
        while (engine->GetEngineMessages().Pop(message)) {}
    }

    void TearDown() override
    {
        if (engine != nullptr)
            engine->SetLinkEnabled(false);
        ownEngine.reset();
        server.reset();
        g_graph_server = nullptr;
        if (locked)
        {
            g_options.ableton_link_latency_comp_ms = savedLatency;
            machineLock.exit();
        }
    }

    // One block as the device callback runs it, then the rest of the block's time.
    void RunBlock()
    {
        EXPECT_EQ(link->ProcessBlock(blockSamples), blockSamples);
        juce::Thread::sleep(11);
    }

    void RunBlocks(int count)
    {
        for (int i = 0; i < count; ++i)
            RunBlock();
    }

    bool RunBlocksUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return condition();
            RunBlock();
        }
        return true;
    }

    // The notices the blocks queued for the message thread, taken out of the ring.
    juce::Array<int> TakeSongNotices()
    {
        juce::Array<int> functions;
        EngineMessageRing::Message message;
        while (engine->GetEngineMessages().Pop(message))
        {
            EXPECT_EQ(message.kind, (int) EngineMessageRing::guiNotice);
            if (message.dataType == DT_SONG)
                functions.add(message.dataFunction);
        }
        return functions;
    }

    // A peer whose session starts well before (or after) the engine's wins the meeting: Link
    // joins the session that runs longest, when the two are more than half a second apart.
    static void LetTheFirstSessionAge() { juce::Thread::sleep(800); }

    juce::InterProcessLock machineLock { "tessaro_link_tests" };
    bool locked = false;
    double savedLatency = 0.0;
    TestHome home;
    std::unique_ptr<GraphTE> server;
    SongData::Ptr song;
    TrackData* lead = nullptr;
    PatternData* pattern = nullptr;
    std::unique_ptr<AudioInterfaceProcessor> ownEngine;
    AudioInterfaceProcessor* engine = nullptr;
    LinkSessionSync* link = nullptr;
};

//==============================================================================
TEST_F(LinkSessionSyncTest, AudioInterfaceForwardsItsLinkOperations)
{
    EXPECT_FALSE(engine->IsLinkEnabled());
    EXPECT_DOUBLE_EQ(engine->GetLinkBeatsToNextBar(), 0.0);
    engine->SetLinkStartStopSync(true);
    EXPECT_TRUE(engine->GetLinkStartStopSync());
    EXPECT_TRUE(link->GetStartStopSync());
    engine->SetLinkLatencyCompensation(12.5);
    EXPECT_DOUBLE_EQ(engine->GetLinkLatencyCompensation(), 12.5);
    EXPECT_DOUBLE_EQ(g_options.ableton_link_latency_comp_ms, 12.5) << "kept in the options";
    engine->SetLinkLatencyCompensation(0.0);

    // Disabled, a block leaves the song alone.
    engine->SetLinkTempo(90.0);
    RunBlock();
    EXPECT_DOUBLE_EQ(song->GetBpm(), 133.0);

    engine->SetLinkEnabled(true);
    EXPECT_TRUE(engine->IsLinkEnabled());
    RunBlock();
    const double toNextBar = engine->GetLinkBeatsToNextBar();
    EXPECT_GT(toNextBar, 0.0);
    EXPECT_LE(toNextBar, 4.0);
    engine->SetLinkEnabled(false);
    EXPECT_DOUBLE_EQ(engine->GetLinkBeatsToNextBar(), 0.0);
}

TEST_F(LinkSessionSyncTest, AloneEnablingGivesTheSessionTheSongsTempo)
{
    link->SetEnabled(true);
    EXPECT_DOUBLE_EQ(link->GetTempo(), 133.0);
    RunBlocks(20);
    // A session that kept its own 120 would have given the song 120 by now.
    EXPECT_NEAR(link->GetTempo(), 133.0, 1e-6);
    EXPECT_NEAR(song->GetBpm(), 133.0, 1e-6);
    EXPECT_TRUE(TakeSongNotices().isEmpty());
}

TEST_F(LinkSessionSyncTest, TempoRequestsAtOrBelowThirtyAreIgnoredAndHighOnesAreLimited)
{
    link->SetEnabled(true);
    RunBlock();

    struct Case
    {
        double request, sessionTempo, songTempo;
    };
    const Case cases[] = {
        { 1200.0, 999.0, SongData::FoldBpm(999.0) },   // 124.875: the song keeps its own range
        { 30.0, 999.0, SongData::FoldBpm(999.0) },     // ignored
        { 12.0, 999.0, SongData::FoldBpm(999.0) },     // ignored
        { 30.5, 30.5, 30.5 },
        { 250.0, 250.0, 125.0 },
        { 90.0, 90.0, 90.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request);
        link->SetTempo(c.request);
        RunBlocks(3);
        EXPECT_NEAR(link->GetTempo(), c.sessionTempo, 1e-6);
        EXPECT_NEAR(song->GetBpm(), c.songTempo, 1e-6) << "a stopped song takes the session tempo at once";
    }
}

TEST_F(LinkSessionSyncTest, ABusyServerLockSkipsTheSongSideWithoutWaiting)
{
    link->SetEnabled(true);
    RunBlock();
    TakeSongNotices();

    juce::WaitableEvent locked, release;
    std::thread holder([&] {
        const juce::ScopedLock sl(server->GetServerLock());
        locked.signal();
        release.wait(3000);
    });
    ASSERT_TRUE(locked.wait(3000));

    link->SetTempo(150.0);
    const auto before = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ(link->ProcessBlock(blockSamples), blockSamples);
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - before;
    EXPECT_LT(elapsedMs, 500.0) << "the block waited for the server lock";
    EXPECT_DOUBLE_EQ(song->GetBpm(), 133.0) << "no song change without the lock";
    EXPECT_NEAR(link->GetTempo(), 150.0, 1e-6) << "the session side still ran";
    EXPECT_TRUE(TakeSongNotices().isEmpty());

    release.signal();
    holder.join();
    RunBlock();
    EXPECT_NEAR(song->GetBpm(), 150.0, 1e-6);
    EXPECT_EQ(TakeSongNotices(), juce::Array<int>({ DF_BPM }));
}

TEST_F(LinkSessionSyncTest, TheSessionTempoReachesTheTracksOnTheMessageThread)
{
    link->SetEnabled(true);
    RunBlock();
    link->SetTempo(96.0);
    RunBlock();
    ASSERT_NEAR(song->GetBpm(), 96.0, 1e-6);
    EXPECT_NEAR(lead->GetTempo(), 133.0, 1e-3) << "the audio thread does not hand the tempo on";

    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_NEAR(lead->GetTempo(), 96.0, 1e-3);
    EXPECT_NEAR(pattern->GetBpm(), 96.0, 1e-6);
}

TEST_F(LinkSessionSyncTest, LatencyCompensationTakesTheSessionBeatsEarlier)
{
    {
        const juce::ScopedLock sl(server->GetServerLock());
        song->SetTempoValue(120.0);
    }
    link->SetEnabled(true);
    RunBlocks(10);
    const double withoutLatency = link->GetBeatsToNextBar();
    // 500 ms at the song's 120 BPM is one beat: the next bar line is one beat further away,
    // less the block (about 0.02 beats) that passed between the two readings.
    link->SetLatencyCompensation(500.0);
    RunBlock();
    const double withLatency = link->GetBeatsToNextBar();
    const double difference = WrapToRange(withLatency - withoutLatency - 1.0 + 2.0, 4.0) - 2.0;
    EXPECT_NEAR(difference, 0.0, 0.15) << "without " << withoutLatency << ", with " << withLatency;
}

//==============================================================================
// Two peers in one process.
class LinkSessionPeerTest : public LinkSessionSyncTest
{
protected:
    void SetUp() override
    {
        if (! HasMulticastInterface())
            GTEST_SKIP() << "no network interface here can join a multicast group: Link peers cannot meet";
        LinkSessionSyncTest::SetUp();
        peerLink = std::make_unique<ableton::Link>(97.0);
    }

    // The peer leaves the network before the next test (of any program) may start.
    void TearDown() override
    {
        peerLink.reset();
        LinkSessionSyncTest::TearDown();
    }

    bool Met() { return peer().numPeers() >= 1; }
    ableton::Link& peer() { return *peerLink; }

    std::unique_ptr<ableton::Link> peerLink;
};

TEST_F(LinkSessionPeerTest, AloneTheSongsTempoBecomesTheSessionsAndReachesAPeerThatJoins)
{
    link->SetEnabled(true);
    RunBlocks(2);
    LetTheFirstSessionAge();
    peer().enable(true);
    ASSERT_TRUE(RunBlocksUntil([this] { return Met(); })) << "the peers did not meet";
    ASSERT_TRUE(RunBlocksUntil([this] { return std::abs(PeerTempo(peer()) - 133.0) < networkTempoTolerance; }))
        << "the peer has " << PeerTempo(peer());

    // A request reaches the peer limited to the session's range; a low one is ignored.
    link->SetTempo(1200.0);
    EXPECT_TRUE(RunBlocksUntil([this] { return std::abs(PeerTempo(peer()) - 999.0) < networkTempoTolerance; }))
        << "the peer has " << PeerTempo(peer());
    link->SetTempo(30.0);
    RunBlocks(20);
    EXPECT_NEAR(PeerTempo(peer()), 999.0, networkTempoTolerance);
    EXPECT_NEAR(song->GetBpm(), SongData::FoldBpm(999.0), networkTempoTolerance);
}

TEST_F(LinkSessionPeerTest, JoiningAPeersSessionAdoptsItsTempo)
{
    peer().enable(true);
    LetTheFirstSessionAge();
    link->SetEnabled(true);
    ASSERT_TRUE(RunBlocksUntil([this] { return Met(); })) << "the peers did not meet";
    EXPECT_TRUE(RunBlocksUntil([this] { return std::abs(song->GetBpm() - 97.0) < networkTempoTolerance; }))
        << "the song has " << song->GetBpm();
    RunBlocks(10);
    EXPECT_NEAR(link->GetTempo(), 97.0, networkTempoTolerance);
    EXPECT_NEAR(PeerTempo(peer()), 97.0, networkTempoTolerance) << "the session kept its tempo";
    EXPECT_TRUE(TakeSongNotices().contains(DF_BPM));
}

TEST_F(LinkSessionPeerTest, ASessionJoinedBeforeTheFirstBlockKeepsItsTempo)
{
    // Enabled while the device runs no blocks (it opens later, say): the peers meet on Link's own
    // threads, and the song's tempo asked for by enabling must not overrule the session's.
    peer().enable(true);
    LetTheFirstSessionAge();
    link->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([this] { return Met(); })) << "the peers did not meet";
    RunBlocks(20);
    EXPECT_NEAR(PeerTempo(peer()), 97.0, networkTempoTolerance);
    EXPECT_NEAR(song->GetBpm(), 97.0, networkTempoTolerance);

    // A tempo the song asks for later does reach the peers.
    link->SetTempo(104.0);
    EXPECT_TRUE(RunBlocksUntil([this] { return std::abs(PeerTempo(peer()) - 104.0) < networkTempoTolerance; }))
        << "the peer has " << PeerTempo(peer());
}

TEST_F(LinkSessionPeerTest, AStoppedSongFollowsTheSessionAtOnceAndStartsOnItsBarLines)
{
    peer().enable(true);
    LetTheFirstSessionAge();
    link->SetEnabled(true);
    ASSERT_TRUE(RunBlocksUntil([this] { return Met() && std::abs(song->GetBpm() - 97.0) < networkTempoTolerance; }));
    RunBlocks(5);
    TakeSongNotices();

    // A start marker off the session's bar phase goes to the song's next bar line (in phase with
    // the session's), not to the session's own beat count; once on the phase it stays.
    {
        const juce::ScopedLock sl(server->GetServerLock());
        song->SetPlayStartMarker(5.5);
    }
    RunBlock();
    const double marker = song->GetPlayStartMarker();
    EXPECT_DOUBLE_EQ(marker, 8.0);
    EXPECT_EQ(TakeSongNotices(), juce::Array<int>({ DF_PLAY_START_MARKER }));
    RunBlocks(20);
    EXPECT_DOUBLE_EQ(song->GetPlayStartMarker(), marker);
    EXPECT_TRUE(TakeSongNotices().isEmpty());

    // A tempo change of the session reaches the stopped song in the block after the session's
    // tempo arrived, not at a bar line.
    auto state = peer().captureAppSessionState();
    state.setTempo(140.0, peer().clock().micros());
    peer().commitAppSessionState(state);
    ASSERT_TRUE(RunBlocksUntil([this] { return std::abs(link->GetTempo() - 140.0) < networkTempoTolerance; }));
    RunBlock();
    EXPECT_NEAR(song->GetBpm(), 140.0, networkTempoTolerance);
    EXPECT_TRUE(TakeSongNotices().contains(DF_BPM));
}

//==============================================================================
TEST(LinkSessionPhase, APlayingSongJumpsIntoTheSessionsPhaseAndStaysInItsLoop)
{
    struct Case
    {
        double position, sessionBeat;
        bool fold;
        double loopStart, loopEnd;
        double offset, target;
    };
    const Case cases[] = {
        { 8.0, 40.5, false, 0.0, 16.0, 0.5, 8.5 },        // behind by half a beat
        { 9.0, 40.5, false, 0.0, 16.0, -0.5, 8.5 },       // ahead by half a beat
        { 11.0, 40.0, false, 0.0, 16.0, -3.0, 8.0 },      // ahead by three beats: back to the bar line
        { 8.0, 43.0, false, 0.0, 16.0, -1.0, 7.0 },       // behind by more than half a bar: a bar less
        { 13.5, 42.5, true, 2.0, 14.0, 1.0, 2.5 },        // past the loop end: folded into the loop
        { 13.5, 42.5, false, 2.0, 14.0, 1.0, 14.5 },      // no loop: not folded
        { 13.5, 42.5, true, 13.95, 14.0, 1.0, 14.5 },     // a loop of 0.05 beats: not folded
        { 17.0, 41.5, true, 0.0, 16.0, 0.5, 17.5 },       // already after the loop end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.position) + " against " + juce::String(c.sessionBeat));
        const auto jump = LinkSessionSync::FindPhaseJump(c.position, c.sessionBeat, 4.0, c.fold, c.loopStart, c.loopEnd);
        EXPECT_NEAR(jump.offset, c.offset, 1e-9);
        EXPECT_NEAR(jump.target, c.target, 1e-9);
    }
}
