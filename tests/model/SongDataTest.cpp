#include <gtest/gtest.h>

#include "model/ClipSceneListData.h"
#include "model/KeyChangeList.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/ScaleLockData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/SwingPreset.h"
#include "model/TrackData.h"
#include "core/Options.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace SongDataTestDetail
{
// A plain audio track, appended to the song; the song holds it.
TrackData* AppendAudioTrack(SongData& song, const juce::String& name)
{
    TrackData::Ptr track = new TrackData(TrackData::audioTrackBit);
    track->SetName(name, true);
    song.AddChild(track.get(), -1);
    return track.get();
}

std::vector<juce::String> Names(const SongData& song)
{
    std::vector<juce::String> names;
    for (int i = 0; i < song.GetNumTracks(); ++i)
        names.push_back(song.GetTrack(i)->GetName());
    return names;
}
} // namespace SongDataTestDetail

TEST(SongDataTest, NewSongStartsWithMainTrackScenesAndDefaults)
{
    const double savedGain = g_options.default_main_track_gain;
    g_options.default_main_track_gain = -6.0;

    SongData::Ptr song = SongData::CreateNewSong();
    g_options.default_main_track_gain = savedGain;

    ASSERT_EQ(song->GetNumTracks(), 1);
    auto* main = song->GetTrack(0);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsMainTrack());
    EXPECT_EQ(main->GetName(), "Main Track");
    EXPECT_TRUE(main->GetNameSetByUser());
    EXPECT_EQ(main->GetIndex(), 0);
    EXPECT_EQ(main->GetRack(), song->GetRackBank()->GetMasterRack());
    EXPECT_NEAR(song->GetRackBank()->GetMasterRack()->GetGain(), 0.501187, 1.0e-5);

    ASSERT_NE(song->GetClipScenes(), nullptr);
    EXPECT_EQ(song->GetClipScenes()->GetNumScenes(), SongData::GetInitialClipSceneCount());
    EXPECT_NE(song->GetScaleLock(), nullptr);
    EXPECT_NE(song->GetSwingPreset(), nullptr);
    EXPECT_NE(song->GetKeyChanges(), nullptr);

    EXPECT_EQ(song->GetBpm(), 120.0);
    EXPECT_EQ(song->GetTempoCopy(), 120.0f);
    EXPECT_EQ(song->GetTimeSignatureNumerator(), 4);
    EXPECT_EQ(song->GetTimeSignatureDenominator(), 4);
    EXPECT_FALSE(song->IsLooping());
    EXPECT_EQ(song->GetLoopStart(), 0.0);
    EXPECT_EQ(song->GetLoopEnd(), 16.0);
    EXPECT_EQ(song->GetGain(), 1.0f);
    EXPECT_EQ(song->GetTrackHeightIndex(), 1);
    EXPECT_TRUE(song->GetShowBeatTime());
    EXPECT_EQ(song->GetSongMouseMode(), 421);
    EXPECT_EQ(song->GetPatternMouseMode(), 421);
    EXPECT_EQ(song->GetStopPosition(), -1.0);
    EXPECT_EQ(song->GetPlayingScene(), -1);
    EXPECT_EQ(song->GetProgramChangeOut(), -1);
    EXPECT_EQ(song->GetProgramChangeOutChannel(), 1);
    EXPECT_TRUE(song->IsLiveRenderEnabled());
    EXPECT_FALSE(song->IsModified());
    EXPECT_EQ(song->GetVisibleTrackCount(), 1);
    EXPECT_TRUE(song->GetName().isEmpty()) << "a song without a file has no name";
}

TEST(SongDataTest, OptionsShapeTheNewSong)
{
    const bool savedLoopBuilder = g_options.loop_builder_mode;
    const bool savedClipView = g_options.show_clip_view_on_new_song;
    const int savedPatternSize = g_options.default_pattern_size;
    const bool savedOverdub = g_options.overdub_midi;
    g_options.loop_builder_mode = true;
    g_options.show_clip_view_on_new_song = false;
    g_options.default_pattern_size = 3;
    g_options.overdub_midi = false;

    SongData::Ptr song = new SongData();
    g_options.loop_builder_mode = savedLoopBuilder;
    g_options.show_clip_view_on_new_song = savedClipView;
    g_options.default_pattern_size = savedPatternSize;
    g_options.overdub_midi = savedOverdub;

    EXPECT_EQ(song->GetPatternLaunchBeat(), 0);
    EXPECT_TRUE(song->IsTimelineView());
    EXPECT_EQ(song->GetDefaultPatternSize(), 3);
    EXPECT_FALSE(song->IsOverdub());
}

TEST(SongDataTest, NameIsTheSongFolder)
{
    SongData::Ptr song = new SongData();
    song->SetFilePath(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("Foo").getChildFile("Foo.song"));
    EXPECT_EQ(song->GetName(), "Foo");
}

TEST(SongDataTest, EveryListChangeKeepsTrackIndicesCurrent)
{
    using namespace SongDataTestDetail;

    struct Step
    {
        const char* what;
        std::function<void(SongData&)> change;
        std::vector<juce::String> order;
    };

    const std::vector<Step> steps {
        { "insert at 0", [](SongData& s) { TrackData::Ptr t = new TrackData(TrackData::audioTrackBit); t->SetName("X", true); s.AddChild(t.get(), 0); },
          { "X", "A", "B", "C" } },
        { "move", [](SongData& s) { s.MoveChild(0, 3); }, { "A", "B", "C", "X" } },
        { "swap", [](SongData& s) { s.SwapChildren(0, 2); }, { "C", "B", "A", "X" } },
        { "remove", [](SongData& s) { s.RemoveChild(1, false); }, { "C", "A", "X" } },
        { "remove object", [](SongData& s) { s.RemoveChildObject(s.GetTrack(0)); }, { "A", "X" } },
    };

    SongData::Ptr song = new SongData();
    for (auto* name : { "A", "B", "C" })
        AppendAudioTrack(*song, name);

    for (const auto& step : steps)
    {
        step.change(*song);
        EXPECT_EQ(Names(*song), step.order) << step.what;
        for (int i = 0; i < song->GetNumTracks(); ++i)
            EXPECT_EQ(song->GetTrack(i)->GetIndex(), i) << step.what << ", track " << i;
        EXPECT_EQ(song->GetVisibleTrackCount(), song->GetNumTracks()) << step.what;
    }

    song->Clear();
    EXPECT_EQ(song->GetNumTracks(), 0);
    EXPECT_EQ(song->GetVisibleTrackCount(), 0);
}

TEST(SongDataTest, TempoReachesTracksAndTheirPatterns)
{
    SongData::Ptr song = new SongData();
    auto* early = SongDataTestDetail::AppendAudioTrack(*song, "early");
    PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
    early->AddPattern(pattern.get());

    song->SetTempoValue(93.0);

    EXPECT_EQ(song->GetBpm(), 93.0);
    EXPECT_EQ(song->GetTempoCopy(), 93.0f);
    EXPECT_DOUBLE_EQ(early->GetTempo(), 93.0);
    EXPECT_DOUBLE_EQ(pattern->GetBpm(), 93.0);

    // A track that joins later takes the song's tempo, not its own default.
    auto* late = SongDataTestDetail::AppendAudioTrack(*song, "late");
    EXPECT_DOUBLE_EQ(late->GetTempo(), 93.0);
}

// SetBpm halves a tempo above 240 and doubles one below 20 until it fits; what is no tempo (0,
// below 0, NaN, an infinity) or lies within 1e-4 of the current one changes nothing. Every track
// is given the song's tempo in every case.
TEST(SongDataTest, SetBpmFoldsIntoTheTempoRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double value;
        double expected;
    } cases[] = {
        { 480.0, 240.0 }, { 500.0, 125.0 }, { 300.0, 150.0 }, { 10.0, 20.0 }, { 7.0, 28.0 }, { 19.9, 39.8 },
        { 1.0e308, std::ldexp(1.0e308, -1016) }, { 1.0e-300, std::ldexp(1.0e-300, 1001) }, { 128.0, 128.0 },
        { 240.0, 240.0 }, { 20.0, 20.0 }, { 120.00005, 120.0 },
        { 0.0, 120.0 }, { -480.0, 120.0 }, { nan, 120.0 }, { inf, 120.0 }, { -inf, 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        SongData::Ptr song = new SongData();
        auto* track = SongDataTestDetail::AppendAudioTrack(*song, "A");
        track->SetTempo(99.0);

        song->SetBpm(c.value);

        EXPECT_DOUBLE_EQ(song->GetBpm(), c.expected);
        EXPECT_FLOAT_EQ(song->GetTempoCopy(), (float) c.expected);
        EXPECT_FLOAT_EQ((float) track->GetTempo(), (float) c.expected); // the track keeps a float
    }
}

TEST(SongDataTest, BadInputLeavesValuesAlone)
{
    SongData::Ptr song = new SongData();
    auto* track = SongDataTestDetail::AppendAudioTrack(*song, "A");
    song->SetTempoValue(110.0);

    for (double bad : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        song->SetTempoValue(bad);
        EXPECT_EQ(song->GetBpm(), 110.0) << bad;
        EXPECT_DOUBLE_EQ(track->GetTempo(), 110.0) << bad;
    }

    song->SetInspectorPanel(1, true);
    for (int bad : { -1, 3 })
    {
        song->SetInspectorPanel(bad, false);
        EXPECT_EQ(song->GetInspectorPanel(), 1) << bad;
        EXPECT_EQ(track->GetInspectorPanel(), 1) << bad;
    }
    EXPECT_TRUE(song->IsTrackInspectorShown());

    for (int i = 0; i < SongData::maxPendingPairs; ++i)
        ASSERT_TRUE(song->QueuePair(i, i));
    EXPECT_FALSE(song->QueuePair(-1, -1)) << "a 129th pair is dropped";
    EXPECT_EQ(song->GetNumPendingPairs(), SongData::maxPendingPairs);
}

TEST(SongDataTest, SongOwnsBankScenesAndReleasesThemWithTracks)
{
    SongData::Ptr song = SongData::CreateNewSong();
    RackBankData::Ptr bank = song->GetRackBank();
    ClipSceneListData::Ptr scenes = song->GetClipScenes();
    TrackData::Ptr main = song->GetTrack(0);

    EXPECT_EQ(bank->GetParent(), song.get());
    const int bankRefs = bank->getReferenceCount();
    const int sceneRefs = scenes->getReferenceCount();

    song = nullptr;

    EXPECT_LT(bank->getReferenceCount(), bankRefs) << "the song released its bank";
    EXPECT_EQ(scenes->getReferenceCount(), sceneRefs - 1) << "the song released its scenes";
    EXPECT_EQ(main->GetSong(), nullptr) << "the tracks left the song before it went";
}

TEST(SongDataTest, SelectingATrackSelectsItsRackAndOutsideIndicesChangeNothing)
{
    SongData::Ptr song = new SongData();
    auto* bank = song->GetRackBank();
    std::vector<TrackData*> tracks;
    for (auto* name : { "A", "B", "C" })
    {
        RackData::Ptr rack = new RackData(RackData::typeAudio);
        bank->AddRack(rack.get(), -1);
        auto* track = SongDataTestDetail::AppendAudioTrack(*song, name);
        track->SetRack(rack.get());
        tracks.push_back(track);
    }
    song->CreateMainTrack();
    EXPECT_FALSE(song->HasNoSignalChains()) << "the master rack starts with its chain";
    while (bank->GetMasterRack()->GetNumChildren() > 0)
        bank->GetMasterRack()->RemoveChild(0, false);
    EXPECT_TRUE(song->HasNoSignalChains());

    song->SelectChild(1, false);
    EXPECT_EQ(song->GetSelectedIndex(), 1);
    for (int i = 0; i < song->GetNumTracks(); ++i)
        EXPECT_EQ(song->GetTrack(i)->IsSelected(), i == 1) << "track " << i;
    EXPECT_EQ(bank->GetSelectedIndex(), bank->FindChildIndex(tracks[1]->GetRack()));

    for (int outside : { song->GetNumTracks(), -1 })
    {
        song->SelectChild(outside, true);
        EXPECT_EQ(song->GetSelectedIndex(), 1) << outside;
        EXPECT_TRUE(tracks[1]->IsSelected()) << outside;
    }

    // The main track hides the pattern editor and selects the master rack.
    song->SetPatternEditorShown(true);
    song->SelectChild(song->GetNumTracks() - 1, true);
    EXPECT_FALSE(song->IsPatternEditorShown());
    EXPECT_EQ(bank->GetSelectedIndex(), bank->FindChildIndex(bank->GetMasterRack()));

    SignalChainData::Ptr chain = new SignalChainData(0);
    tracks[0]->GetRack()->InsertSignalChain(chain.get(), -1);
    EXPECT_FALSE(song->HasNoSignalChains());
}

TEST(SongDataTest, CopyRebuildsTracksOnItsOwnRacksAndIgnoresItself)
{
    SongData::Ptr source = new SongData();
    for (auto* name : { "A", "B" })
    {
        RackData::Ptr rack = new RackData(RackData::typeAudio);
        source->GetRackBank()->AddRack(rack.get(), -1);
        SongDataTestDetail::AppendAudioTrack(*source, name)->SetRack(rack.get());
    }
    source->CreateMainTrack();
    source->SetTempoValue(141.0);
    source->SetPlayStartMarker(8.0);
    source->SelectChild(1, true);

    source->CopyFrom(source.get());
    EXPECT_EQ(SongDataTestDetail::Names(*source), (std::vector<juce::String> { "A", "B", "Main Track" }))
        << "copying into itself changes nothing";

    SongData::Ptr copy = new SongData();
    copy->CopyFrom(source.get());

    ASSERT_EQ(SongDataTestDetail::Names(*copy), SongDataTestDetail::Names(*source));
    EXPECT_EQ(copy->GetBpm(), 141.0);
    EXPECT_EQ(copy->GetPlayStartMarker(), 8.0);
    EXPECT_EQ(copy->GetSelectedIndex(), 1);

    auto* copyBank = copy->GetRackBank();
    for (int i = 0; i < copy->GetNumTracks(); ++i)
    {
        auto* track = copy->GetTrack(i);
        EXPECT_NE(track, source->GetTrack(i)) << i;
        EXPECT_EQ(track->GetIndex(), i);
        EXPECT_DOUBLE_EQ(track->GetTempo(), 141.0) << i;
        ASSERT_NE(track->GetRack(), nullptr) << i;
        EXPECT_EQ(copyBank->FindChildIndex(track->GetRack()),
                  source->GetRackBank()->FindChildIndex(source->GetTrack(i)->GetRack())) << i;
    }
    EXPECT_EQ(copy->GetTrack(2)->GetRack(), copyBank->GetMasterRack());
}

TEST(SongDataTest, OutputProgramChangeStaysAValidMessage)
{
    struct Case
    {
        int program, channel;
        bool sent;
        int status, number;
    };

    const Case cases[] {
        { -1, 1, false, 0, 0 },     // none by default
        { 5, 1, true, 0xC0, 5 },
        { 5, 16, true, 0xCF, 5 },
        { 5, 0, true, 0xC0, 5 },    // channel below 1
        { 5, 40, true, 0xCF, 5 },   // channel above 16
        { 200, 3, true, 0xC2, 72 }, // program beyond 7 bits
    };

    SongData::Ptr song = new SongData();
    for (const auto& c : cases)
    {
        song->SetOutputProgramChange(c.program, c.channel);
        juce::uint8 status = 0, number = 0;
        ASSERT_EQ(song->GetOutputProgramChangeBytes(status, number), c.sent) << c.program << "/" << c.channel;
        EXPECT_EQ((int) status, c.status) << c.program << "/" << c.channel;
        EXPECT_EQ((int) number, c.number) << c.program << "/" << c.channel;
    }
}
