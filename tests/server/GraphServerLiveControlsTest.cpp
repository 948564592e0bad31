// The live-control and MPE channel commands of the graph server on a real song: the MPE channel
// that the on-screen keyboards, the live surfaces and MIDI input ask for each new note.
#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "common/TestSongs.h"
#include "model/SetData.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <memory>
#include <vector>

namespace GraphServerLiveControlsTestDetail
{
class GraphServerLiveControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        server->Initialize();
        ASSERT_TRUE(WaitUntil([this] { return ! server->IsLoadingContent(); }));
    }

    void TearDown() override
    {
        server.reset();
        g_graph_server = nullptr;
    }

    // A song with one instrument track whose rack (of the type) holds a selected instrument slot,
    // selected in the server's set.
    void AddSong(int rackType, bool mpe)
    {
        song = SongData::CreateNewSong();
        auto* track = TestSongs::AddTrack(*song, TrackData::instrumentTrackType, "Lead", rackType, 0);
        slot = TestSongs::AddSelectedInstrumentSlot(*track->GetRack(), mpe);
        ASSERT_NE(slot, nullptr);

        const juce::ScopedLock sl(server->GetServerLock());
        server->GetSet()->AddSong(song.get(), -1);
        for (int i = 0; i < song->GetNumTracks(); ++i)
            if (song->GetTrack(i) == track)
                song->SelectChild(i, true);
        ASSERT_EQ(server->GetRack(-1), track->GetRack());
    }

    static int AskMpeChannel()
    {
        const auto answer = SendGraphRequest(DT_MPE_CHANNEL, DF_MIDI_CHANNEL);
        EXPECT_EQ(answer.GetKind(), DataVar::kindInt);
        return answer.GetInt();
    }

    TestHome home;
    std::unique_ptr<GraphTE> server;
    SongData::Ptr song;
    StreamProcessorData* slot = nullptr;
};
} // namespace GraphServerLiveControlsTestDetail

using GraphServerLiveControlsTestDetail::GraphServerLiveControlsTest;

TEST_F(GraphServerLiveControlsTest, MpeChannelStepsThroughTwoToSixteenWhileTheSelectedRackPlaysMpe)
{
    AddSong(RackData::typeNote, true);
    std::vector<int> channels;
    for (int i = 0; i < 17; ++i)
        channels.push_back(AskMpeChannel());
    EXPECT_EQ(channels, (std::vector<int> { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 2, 3 }));

    // Without MPE every note shares channel 1 and the rotation does not move.
    slot->SetMpeEnabled(false);
    EXPECT_EQ(AskMpeChannel(), 1);
    EXPECT_EQ(AskMpeChannel(), 1);
    slot->SetMpeEnabled(true);
    EXPECT_EQ(AskMpeChannel(), 4);

    // The values are not read: a query with values answers the same way.
    EXPECT_EQ(SendGraphQuery(DT_MPE_CHANNEL, DF_MIDI_CHANNEL, DataVar::FromInt(9), DataVar::FromInt(3)).GetInt(), 5);
}

TEST_F(GraphServerLiveControlsTest, MpeChannelIsOneWhenTheCheckFails)
{
    // No song, so no selected rack.
    EXPECT_EQ(AskMpeChannel(), 1);

    // An MPE slot in a rack that is not a note rack.
    AddSong(RackData::typeAudio, true);
    EXPECT_EQ(AskMpeChannel(), 1);
    EXPECT_EQ(server->AllocateMidiChannel(), 2) << "a failed check leaves the rotation where it was";
}

TEST_F(GraphServerLiveControlsTest, MidiChannelAnswersEmptyForTypesItDoesNotServe)
{
    AddSong(RackData::typeNote, true);
    for (int type : { DT_TRACK, DT_RACK, DT_GLOBAL, 0, 9999 })
        EXPECT_TRUE(SendGraphRequest(type, DF_MIDI_CHANNEL, {}, DataVar::FromInt(4)).IsEmpty()) << type;
    EXPECT_EQ(server->AllocateMidiChannel(), 2);
}
