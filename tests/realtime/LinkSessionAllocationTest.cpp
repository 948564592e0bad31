#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "audio/LinkSessionSync.h"
#include "common/TestHome.h"
#include "common/TestSongs.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "realtime/AllocationCounter.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

// The Link session's block as the audio thread runs it, with a song of two tracks whose tempo and
// start marker the session changes and whose change notices go to the message thread. Link's own
// network threads allocate as they like, so the count is this thread's.
TEST(LinkSessionAllocation, BlocksThatChangeTheSongAllocateNothing)
{
    // Link sessions of every test program on this machine meet each other: one at a time.
    juce::InterProcessLock machineLock("tessaro_link_tests");
    ASSERT_TRUE(machineLock.enter(120000));

    TestHome home;
    GraphTE server;
    g_graph_server = &server;
    server.GetProject()->CreateSet();
    SongData::Ptr song = SongData::CreateNewSong();
    auto* track = TestSongs::AddTrack(*song, TrackData::instrumentTrackType, "Lead", RackData::typeNote, 0);
    ASSERT_NE(track->NewPattern(0.0, 4.0, false), nullptr);
    {
        const juce::ScopedLock sl(server.GetServerLock());
        server.GetSet()->AddSong(song.get(), -1);
        song->SetTimelineView();
    }

    std::unique_ptr<AudioInterfaceProcessor> ownEngine;
    if (AudioInterfaceProcessor::GetInstance() == nullptr)
        ownEngine = std::make_unique<AudioInterfaceProcessor>();
    auto* engine = AudioInterfaceProcessor::GetInstance();
    auto& link = *engine->GetLinkSession();
    link.SetEnabled(true);
    for (int i = 0; i < 5; ++i)
    {
        link.ProcessBlock(512);
        juce::Thread::sleep(11);
    }

    std::size_t allocations = 0;
    const double tempi[] = { 150.0, 1200.0, 87.5, 133.0 };
    for (const double tempo : tempi)
    {
        link.SetTempo(tempo);
        {
            const juce::ScopedLock sl(server.GetServerLock());
            song->SetPlayStartMarker(1.5);
        }
        for (int i = 0; i < 3; ++i)
        {
            const auto before = AllocationCounter::CountOnThisThread();
            link.ProcessBlock(512);
            allocations += AllocationCounter::CountOnThisThread() - before;
            juce::Thread::sleep(11);
        }
        EXPECT_NEAR(song->GetBpm(), SongData::FoldBpm(juce::jlimit(20.0, 999.0, tempo)), 1e-6);
        EXPECT_NE(song->GetPlayStartMarker(), 1.5);
    }
    EXPECT_EQ(allocations, 0u);

    // The changes' notices wait in the ring for the message thread.
    int tempoNotices = 0, markerNotices = 0;
    EngineMessageRing::Message message;
    while (engine->GetEngineMessages().Pop(message))
    {
        tempoNotices += message.dataType == DT_SONG && message.dataFunction == DF_BPM ? 1 : 0;
        markerNotices += message.dataType == DT_SONG && message.dataFunction == DF_PLAY_START_MARKER ? 1 : 0;
    }
    EXPECT_GE(tempoNotices, 4);
    EXPECT_EQ(markerNotices, 4);

    link.SetEnabled(false);
    ownEngine.reset();
    g_graph_server = nullptr;
    machineLock.exit();
}
