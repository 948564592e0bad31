// The song's transport: count-in, play, pause, the scheduled and immediate stop with the rewind,
// the notices in the order they are posted, tap tempo and the tempo from MIDI clock.
#include <gtest/gtest.h>

#include "common/EngineFormatScope.h"
#include "common/TestSongs.h"
#include "model/SongData.h"
#include "platform/MessagePump.h"
#include "server/GraphNotice.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/GuiCallback.h"
#include "server/RequestVocabulary.h"

#include <mutex>
#include <vector>

namespace SongTransportTestDetail
{
// The song's transport notices in the order they arrive.
class TransportNoticeLog : public GuiCallback
{
public:
    void HandleGuiNotice(const GraphNotice& notice) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (notice.dataType == DT_SONG)
            functions.push_back(notice.dataFunction);
    }

    std::vector<int> Take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> taken;
        for (int function : functions)
            if (function != markerFunction)
                taken.push_back(function);
        functions.clear();
        return taken;
    }

    bool HasMarker()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (int function : functions)
            if (function == markerFunction)
                return true;
        return false;
    }

    static constexpr int markerFunction = 9998;

private:
    std::mutex mutex;
    std::vector<int> functions;
};

// 512 samples at 120 bpm and 44100 Hz, in beats.
constexpr double blockBeats = 512.0 / 44100.0 * 2.0;
} // namespace SongTransportTestDetail

using namespace SongTransportTestDetail;

class SongTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        AddGuiCallback(&notices);
        song = SongData::CreateNewSong();
        TestSongs::AddTrack(*song, TrackData::instrumentTrackType, "Keys", RackData::typeNote, 0);
        song->SetTimelineView();
        Posted();
    }

    void TearDown() override
    {
        song = nullptr;
        RemoveGuiCallback(&notices);
        server.reset();
        g_graph_server = nullptr;
    }

    // The song notices delivered since the last call, in order.
    std::vector<int> Posted()
    {
        PostGuiNotice(DT_SONG, TransportNoticeLog::markerFunction);
        EXPECT_TRUE(PumpMessagesUntil([&] { return notices.HasMarker(); }, 5000));
        return notices.Take();
    }

    EngineFormatScope format { 44100.0, 512 };
    std::unique_ptr<GraphTE> server;
    TransportNoticeLog notices;
    SongData::Ptr song;
};

TEST_F(SongTransportTest, CountInIsABarOfWholeBlocksPlusTheMarkersFraction)
{
    struct Case
    {
        int numerator, denominator;
        double marker;
        int blocks;
        double fraction;
    };
    const Case cases[] = { { 4, 4, 8.25, 173, 0.25 }, { 3, 4, 2.0, 130, 0.0 }, { 6, 8, 1.5, 130, 0.5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.numerator);
        song->SetTimeSignatureNumerator(c.numerator);
        song->SetTimeSignatureDenominator(c.denominator);
        song->SetPlayStartMarker(c.marker);
        song->SetPlayMarker(c.marker);
        Posted();

        song->Play(true);
        const double expected = -(c.blocks * blockBeats) - c.fraction;
        EXPECT_TRUE(song->IsPreRollActive());
        EXPECT_FALSE(song->IsPlaying());
        EXPECT_NEAR(song->GetPreRollPosition(), expected, 1.0e-9);
        EXPECT_NEAR(song->GetPreRollStart(), expected, 1.0e-9);
        EXPECT_EQ(Posted(), std::vector<int>({ DF_PRE_ROLL }));

        // A play request during the count-in keeps counting from where it is.
        song->Play(false);
        EXPECT_TRUE(song->IsPreRollActive());
        EXPECT_FALSE(song->IsPlaying());
        EXPECT_NEAR(song->GetPreRollPosition(), expected, 1.0e-9);

        // The render ends the count-in: the marker falls inside the first played block.
        song->SetPlayMarker(c.marker + (expected + c.blocks * blockBeats + c.fraction));
        song->SetPreRollPosition(0.0);
        song->Play(false);
        EXPECT_TRUE(song->IsPlaying());
        EXPECT_FALSE(song->IsPreRollActive());
        EXPECT_EQ(Posted(), std::vector<int>({ DF_PRE_ROLL, DF_PLAY, DF_PAUSE }));

        song->Stop(false);
        EXPECT_FALSE(song->IsPlaying());
        EXPECT_NEAR(song->GetPlayMarker(), c.marker, 1.0e-12);
        Posted();
    }
}

TEST_F(SongTransportTest, PlayPauseAndStopPostInOrder)
{
    song->Play(false);
    EXPECT_TRUE(song->IsPlaying());
    EXPECT_TRUE(song->HasStarted());
    song->Play(false); // already playing: nothing more
    EXPECT_EQ(Posted(), std::vector<int>({ DF_PLAY, DF_PAUSE }));

    song->Pause();
    EXPECT_TRUE(Posted().empty());
    song->Stop(false); // the render reaches the stop position
    EXPECT_EQ(Posted(), std::vector<int>({ DF_PAUSE }));

    song->Play(false);
    song->Stop(true);
    EXPECT_EQ(Posted(), std::vector<int>({ DF_PLAY, DF_PAUSE, DF_STOP }));

    // Stopping a stopped song posts nothing; the stop request rewinds and says so.
    song->Stop(false);
    EXPECT_TRUE(Posted().empty());
    song->RequestStop();
    EXPECT_EQ(Posted(), std::vector<int>({ DF_PLAY_START_MARKER, DF_STOP }));
}

TEST_F(SongTransportTest, PauseKeepsThePositionsAndPlayResumesThere)
{
    song->SetPlayStartMarker(2.0);
    song->SetPlayMarker(5.0);
    song->SetClipPosition(3.0);
    song->Play(false);

    song->Pause();
    EXPECT_TRUE(song->IsPlaying());
    EXPECT_TRUE(song->HasStoredPosition());
    EXPECT_NEAR(song->GetStopPosition(), 5.0 + blockBeats, 1.0e-9);

    song->Stop(false);
    EXPECT_FALSE(song->IsPlaying());
    EXPECT_TRUE(song->IsPauseSet());
    EXPECT_FALSE(song->HasStoredPosition());
    EXPECT_DOUBLE_EQ(song->GetPlayMarker(), 5.0);
    EXPECT_DOUBLE_EQ(song->GetClipLauncherPosition(), 3.0);

    song->Play(false);
    EXPECT_TRUE(song->IsPlaying());
    EXPECT_FALSE(song->IsPauseSet());
    EXPECT_DOUBLE_EQ(song->GetPlayMarker(), 5.0);

    // A stop request while paused is a real stop: back to the play start marker.
    song->Pause();
    song->Stop(false);
    Posted();
    song->RequestStop();
    EXPECT_FALSE(song->IsPauseSet());
    EXPECT_DOUBLE_EQ(song->GetPlayMarker(), 2.0);
    EXPECT_DOUBLE_EQ(song->GetClipLauncherPosition(), 0.0);
    EXPECT_DOUBLE_EQ(song->GetPlayStartMarker(), 2.0);
    EXPECT_EQ(Posted(), std::vector<int>({ DF_STOP })); // only the request: the song was not playing
}

TEST_F(SongTransportTest, StopRequestSchedulesThenStopRewinds)
{
    // Timeline: the next whole beat at least a quarter note ahead, the same on a second request.
    song->SetPlayStartMarker(2.0);
    song->Play(false);
    song->SetPlayMarker(10.3);
    song->RequestStop();
    EXPECT_TRUE(song->IsPlaying());
    EXPECT_DOUBLE_EQ(song->GetStopPosition(), 11.0);
    song->SetPlayMarker(10.8);
    song->RequestStop();
    EXPECT_DOUBLE_EQ(song->GetStopPosition(), 12.0);

    song->Stop(true);
    EXPECT_FALSE(song->IsPlaying());
    EXPECT_FALSE(song->HasStoredPosition());
    EXPECT_DOUBLE_EQ(song->GetPlayMarker(), 2.0);
    EXPECT_DOUBLE_EQ(song->GetPlayPosition(), 2.0);

    // Stopped: a stop request returns to the start, unless the song records.
    song->SetRecordingTimeline(true);
    song->RequestStop();
    EXPECT_DOUBLE_EQ(song->GetPlayStartMarker(), 2.0);
    song->SetRecordingTimeline(false);
    song->RequestStop();
    EXPECT_DOUBLE_EQ(song->GetPlayStartMarker(), 0.0);

    // Clip grid, one bar launch step in 4/4: the next launch boundary, then the next block.
    song->SetClipGridView();
    song->Play(false);
    song->SetClipPosition(6.5);
    EXPECT_DOUBLE_EQ(song->GetPlayPosition(), 6.5);
    song->RequestStop();
    EXPECT_DOUBLE_EQ(song->GetStopPosition(), 8.0);
    song->RequestStop();
    EXPECT_NEAR(song->GetStopPosition(), 6.5 + blockBeats, 1.0e-9);

    // Close to a boundary the stop moves on a whole step.
    song->Stop(true);
    song->Play(false);
    song->SetClipPosition(7.99);
    song->RequestStop();
    EXPECT_DOUBLE_EQ(song->GetStopPosition(), 12.0);
    song->Stop(true);
    EXPECT_DOUBLE_EQ(song->GetClipLauncherPosition(), 0.0);
}

TEST_F(SongTransportTest, PositionsFollowTheView)
{
    song->SetPlayMarker(9.0);
    song->SetClipPosition(3.0);
    EXPECT_DOUBLE_EQ(song->GetPlayPosition(), 9.0);
    EXPECT_DOUBLE_EQ(song->GetLauncherPosition(), 3.0);

    song->SetClipGridView();
    EXPECT_DOUBLE_EQ(song->GetPlayPosition(), 3.0);
    song->SetRecordClipsToTimeline(true);
    EXPECT_DOUBLE_EQ(song->GetPlayPosition(), 9.0);
    EXPECT_DOUBLE_EQ(song->GetLauncherPosition(), 9.0);
}

TEST_F(SongTransportTest, MidiClockSetsTheTempoAlsoRightAfterAStart)
{
    // 24 clocks per quarter note; the tempo is measured over 96 intervals.
    auto sendClocks = [&](double start, int count, double bpm) {
        const double interval = 60000.0 / (bpm * 24.0);
        for (int i = 0; i < count; ++i)
            song->HandleMidiClock(start + i * interval);
        return start + (count - 1) * interval;
    };

    double last = sendClocks(1000.0, 96, 100.0);
    EXPECT_DOUBLE_EQ(song->GetBpm(), 120.0); // 95 intervals so far
    sendClocks(last + 25.0, 1, 100.0);
    EXPECT_DOUBLE_EQ(song->GetBpm(), 100.0);
    EXPECT_EQ(song->GetNumMidiClockIntervals(), 0);

    // A start in the middle of a series: only clocks after it count, not the start's own time
    // stamp (the first clock comes 5 ms after it here).
    last = sendClocks(5000.0, 50, 100.0);
    song->ResetMidiClock(last + 10.0);
    EXPECT_EQ(song->GetNumMidiClockIntervals(), 0);
    last = sendClocks(last + 15.0, 97, 90.0);
    EXPECT_DOUBLE_EQ(song->GetBpm(), 90.0);

    // A measurement outside 50 to 254 bpm is dropped, the list starts over all the same.
    sendClocks(last + 400.0, 96, 40.0);
    EXPECT_DOUBLE_EQ(song->GetBpm(), 90.0);
    EXPECT_EQ(song->GetNumMidiClockIntervals(), 0);
}

TEST_F(SongTransportTest, TapTempoAveragesASeriesAndStartsOverAfterAPause)
{
    song->TapTempoAt(10000.0);
    EXPECT_EQ(song->GetPendingTempo(), 0);
    EXPECT_TRUE(Posted().empty());

    for (double t : { 10500.0, 11000.0, 11500.0 })
    {
        song->TapTempoAt(t);
        EXPECT_EQ(song->GetPendingTempo(), 120);
    }
    EXPECT_EQ(Posted(), std::vector<int>({ DF_BPM_TAP_TEMPO, DF_BPM_TAP_TEMPO, DF_BPM_TAP_TEMPO }));

    // 1.6 s later: a new series, nothing posted; the next tap measures from there.
    song->TapTempoAt(13100.0);
    EXPECT_TRUE(Posted().empty());
    song->TapTempoAt(13400.0);
    EXPECT_EQ(song->GetPendingTempo(), 200);
}
