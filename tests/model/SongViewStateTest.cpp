// The song's view switches: the track views, the mixer and the scene panels, with the views each
// one hides and the notices it posts.
#include <gtest/gtest.h>

#include "common/TestNotices.h"
#include "model/SongData.h"
#include "platform/MessagePump.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

class SongViewStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        AddGuiCallback(&notices);
        song = SongData::CreateNewSong();
    }

    void TearDown() override
    {
        song = nullptr;
        RemoveGuiCallback(&notices);
        server.reset();
        g_graph_server = nullptr;
    }

    // The number of (type, function) notices delivered once everything posted so far is.
    int Delivered(int dataType, int dataFunction)
    {
        PostGuiNotice(0, markerFunction);
        const int expectedMarkers = ++markers;
        EXPECT_TRUE(PumpMessagesUntil([&] { return notices.Count(0, markerFunction) == expectedMarkers; }, 5000));
        return notices.Count(dataType, dataFunction);
    }

    static constexpr int markerFunction = 9999;
    int markers = 0;
    std::unique_ptr<GraphTE> server;
    TestNoticeLog notices;
    SongData::Ptr song;
};

TEST_F(SongViewStateTest, TrackViewSwitchesAndRestores)
{
    song->SetTrackView(SongData::timelineViewState);
    song->SetSingleSceneShown(true);
    song->SetViewStateFlag(true);
    EXPECT_FALSE(song->AreTracksShown());
    const int tracksBefore = Delivered(DT_SONG, DF_SHOW_TRACKS);
    const int editorBefore = Delivered(DT_PATTERN, DF_SHOW_PATTERN_EDITOR);

    // The editor's hiding and the new view are both announced.
    song->SetClipGridView();
    EXPECT_TRUE(song->IsClipGridView());
    EXPECT_FALSE(song->IsSingleSceneShown());
    EXPECT_FALSE(song->GetViewStateFlag());
    EXPECT_TRUE(song->AreTracksShown());
    EXPECT_EQ(Delivered(DT_SONG, DF_SHOW_TRACKS), tracksBefore + 2);
    EXPECT_EQ(Delivered(DT_PATTERN, DF_SHOW_PATTERN_EDITOR), editorBefore + 1);

    // Applying the stored view again changes no view: only the editor's hiding is announced.
    song->SetViewStateFlag(true);
    song->RestoreTrackView();
    EXPECT_TRUE(song->IsClipGridView());
    EXPECT_TRUE(song->AreTracksShown());
    EXPECT_EQ(Delivered(DT_SONG, DF_SHOW_TRACKS), tracksBefore + 3);

    // Leaving the clip grid ends recording clips into the timeline.
    song->SetRecordClipsToTimeline(true);
    song->SetTimelineView();
    EXPECT_TRUE(song->IsTimelineView());
    EXPECT_FALSE(song->IsRecordClipsToTimeline());
    EXPECT_EQ(Delivered(DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE), 2);
}

TEST_F(SongViewStateTest, MixerAndScenePanelsReplaceEachOther)
{
    song->SetMasterEffectsShown(true);
    song->SetViewStateFlag(true);
    song->SetMixerViewShown(true);
    EXPECT_TRUE(song->IsMixerViewShown());
    EXPECT_FALSE(song->AreMasterEffectsShown());
    EXPECT_FALSE(song->GetViewStateFlag());
    EXPECT_FALSE(song->IsOnscreenMidiInputShown());
    song->SetMixerViewShown(true);
    EXPECT_EQ(Delivered(DT_SONG, DF_SHOW_MIXER_VIEW), 1) << "no change, no notice";

    song->SetSceneEditorShown(true);
    EXPECT_FALSE(song->IsMixerViewShown());
    song->SetMixerViewShown(true);
    song->SetMasterEffectsShown(true);
    EXPECT_FALSE(song->IsMixerViewShown());
    EXPECT_TRUE(song->IsSceneEditorShown()) << "master effects leave the scene editor";
    EXPECT_EQ(Delivered(DT_SONG, DF_SHOW_SCENE_EDITOR), 1);
}
