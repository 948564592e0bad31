#include <gtest/gtest.h>

#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/IOBox.h"
#include "model/MidiJack.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "model/SongOutputTap.h"
#include "model/TrackColourSource.h"
#include "model/TrackData.h"

#include <functional>
#include <memory>
#include <vector>

namespace SongRowsTestDetail
{
// A track of the type, with a rack of the song's bank when withRack, put into the song at index.
TrackData* AddTrack(SongData& song, int type, const juce::String& name, int index = -1, bool withRack = false)
{
    TrackData::Ptr track = new TrackData(type);
    track->SetName(name, true);

    if (withRack)
    {
        RackData::Ptr rack = new RackData(RackData::typeNote);
        song.GetRackBank()->AddRack(rack.get(), -1);
        track->SetRack(rack.get());
    }

    song.InsertTrack(track.get(), index);
    return track.get();
}

juce::String Names(const SongData& song)
{
    juce::StringArray names;
    for (int i = 0; i < song.GetNumTracks(); ++i)
        names.add(song.GetTrack(i)->GetName());
    return names.joinIntoString(" ");
}

PatternData* AddSelectedPattern(TrackData& track, double start, double end, bool selected = true)
{
    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    pattern->SetName("Pattern", false);
    pattern->SetBeatRange(start, end);
    auto* added = track.AddPattern(pattern.get());
    added->SetSelectedFlag(selected);
    return added;
}

struct FourColours : TrackColourSource
{
    int GetTrackPaletteSize() const override                  { return 4; }
    juce::uint32 GetTrackPaletteColour(int index) const override { return (juce::uint32) index; }
    juce::uint32 GetDefaultColour() const override            { return 0xff000000; }
};

struct CountingTap : SongOutputTap
{
    void TakeSongOutput(const float* left, const float*, int, int numSamples) override
    {
        ++calls;
        lastLeft = left[0];
        lastCount = numSamples;
    }

    int calls = 0;
    float lastLeft = 0.0f;
    int lastCount = 0;
};
} // namespace SongRowsTestDetail

//==============================================================================
// [A, drum D, its sounds S1 and S2, B]: the sounds take rows only while D shows them.
TEST(SongRowsTest, RowsFollowShownSubTracks)
{
    using namespace SongRowsTestDetail;
    SongData song;
    AddTrack(song, TrackData::audioTrackType, "A");
    auto* drum = AddTrack(song, TrackData::drumTrackType, "D");
    for (auto name : { "S1", "S2" })
    {
        TrackData::Ptr sound = new TrackData(TrackData::instrumentTrackType);
        sound->SetName(name, true);
        sound->SetSubTrackMaster(drum);
        song.InsertTrack(sound.get(), -1);
    }
    AddTrack(song, TrackData::audioTrackType, "B");
    ASSERT_EQ(Names(song), "A D S1 S2 B");

    struct Case { bool shown; std::function<int()> query; int expected; const char* what; };
    const std::vector<Case> cases {
        { false, [&] { return song.FindTrackRow(4); }, 2, "row of B, sounds hidden" },
        { false, [&] { return song.FindTrackRow(2); }, 1, "a hidden sound shares D's row count" },
        { false, [&] { return song.FindTrackRow(5); }, -1, "no track" },
        { false, [&] { return song.FindTrackRow(-1); }, -1, "negative index" },
        { false, [&] { return song.FindVisibleTrackRow(2); }, 4, "row 2 shows B" },
        { false, [&] { return song.FindVisibleTrackRow(3); }, 5, "below the last row: track count" },
        { false, [&] { return song.FindVisibleTrackRow(1024); }, -1, "above 1023" },
        { false, [&] { return song.FindVisibleTrackRow(-1); }, -1, "negative row" },
        { false, [&] { return song.CountVisibleRows(); }, 3, "visible rows" },
        { true,  [&] { return song.FindTrackRow(4); }, 4, "row of B, sounds shown" },
        { true,  [&] { return song.FindVisibleTrackRow(3); }, 3, "row 3 shows S2" },
        { true,  [&] { return song.CountVisibleRows(); }, 5, "visible rows, shown" },
        { true,  [&] { return song.CountTopLevelTracks(); }, 3, "A, D and B have no master" },
        { true,  [&] { return song.GetTopLevelIndex(4); }, 2, "A and D come before B" },
        { true,  [&] { return song.GetTopLevelIndex(9); }, -1, "no track" },
    };

    for (const auto& c : cases)
    {
        drum->SetShowSubTracksFlag(c.shown);
        song.RenumberTracks();
        EXPECT_EQ(c.query(), c.expected) << c.what;
    }

    // The cached count is counted again when it reads 0.
    song.HideDrumSubTracks();
    EXPECT_FALSE(drum->GetShowSubTracksFlag());
    EXPECT_EQ(song.GetVisibleRowCount(), 3);
}

TEST(SongRowsTest, SendAndInstrumentCounts)
{
    using namespace SongRowsTestDetail;
    auto song = SongData::CreateNewSong();
    auto* master = AddTrack(*song, TrackData::instrumentTrackType, "M");
    master->MakeSubTrackMaster();
    TrackData::Ptr sub = new TrackData(TrackData::instrumentTrackType);
    sub->SetName("Sub", true);
    sub->SetSubTrackMaster(master);
    song->InsertTrack(sub.get(), -1);
    AddTrack(*song, TrackData::sendTrackType, "Send");
    AddTrack(*song, TrackData::audioTrackType, "Audio");
    ASSERT_EQ(Names(*song), "M Sub Audio Send Main Track");

    EXPECT_EQ(song->CountSendTracks(), 1);
    EXPECT_EQ(song->GetSendIndex(4), 1);
    EXPECT_EQ(song->GetSendIndex(3), 0);
    EXPECT_EQ(song->GetSendIndex(5), -1);
    EXPECT_EQ(song->CountPlayableTracks(), 3);

    master->SetShowSubTracksFlag(false);
    EXPECT_EQ(song->CountInstrumentRows(), 1);
    EXPECT_EQ(song->GetInstrumentRowTrack(0), 0);     // the master stands for its hidden block
    EXPECT_EQ(song->GetInstrumentRowTrack(1), -1);

    master->SetShowSubTracksFlag(true);
    EXPECT_EQ(song->CountInstrumentRows(), 2);
    EXPECT_EQ(song->GetInstrumentRowTrack(0), 1);     // the sub track, not the master
    EXPECT_EQ(song->GetInstrumentRowTrack(1), -1);
}

//==============================================================================
TEST(SongRowsTest, InsertTrackPlaces)
{
    using namespace SongRowsTestDetail;
    struct Case { int type; const char* name; int index; const char* expected; };
    const std::vector<Case> steps {
        { TrackData::audioTrackType, "A", -1, "A Main Track" },                  // before the main track
        { TrackData::sendTrackType, "S", 0, "A S Main Track" },                  // send before main, index ignored
        { TrackData::audioTrackType, "B", -1, "A B S Main Track" },              // default: before the sends
        { TrackData::audioTrackType, "C", 0, "C A B S Main Track" },             // an index is kept
        { TrackData::audioTrackType, "D", 99, "C A B S D Main Track" },          // never after the main track
        { TrackData::sendTrackType, "T", 1, "C A B S D T Main Track" },
    };

    auto song = SongData::CreateNewSong();
    song->SetTempoValue(93.0);

    for (const auto& step : steps)
    {
        auto* track = AddTrack(*song, step.type, step.name, step.index);
        EXPECT_EQ(Names(*song), step.expected) << step.name;
        EXPECT_EQ(track->GetSong(), song.get());
        EXPECT_DOUBLE_EQ(track->GetTempo(), 93.0);
        EXPECT_EQ(track->GetSelectedClipIndex(), 0);
    }

    for (int i = 0; i < song->GetNumTracks(); ++i)
        EXPECT_EQ(song->GetTrack(i)->GetIndex(), i);

    // A main track goes last, whatever the index.
    SongData bare;
    AddTrack(bare, TrackData::audioTrackType, "A");
    AddTrack(bare, TrackData::mainTrackType, "Main", 0);
    AddTrack(bare, TrackData::sendTrackType, "S", 0);
    EXPECT_EQ(Names(bare), "A S Main");

    // Inserting a track that is already in the song does not add it twice.
    bare.InsertTrack(bare.GetTrack(0), 2);
    EXPECT_EQ(Names(bare), "A S Main");
}

TEST(SongRowsTest, InsertTrackGivesColourFromPalette)
{
    using namespace SongRowsTestDetail;
    FourColours palette;
    TrackData::SetColourSource(&palette);

    SongData song;
    std::vector<int> colours;
    for (auto name : { "A", "B", "C", "D", "E" })
        colours.push_back(AddTrack(song, TrackData::audioTrackType, name)->GetColorIndex());

    TrackData::Ptr coloured = new TrackData(TrackData::audioTrackType);
    coloured->SetColorIndex(2);
    song.InsertTrack(coloured.get(), -1);
    TrackData::SetColourSource(nullptr);

    EXPECT_EQ(colours, (std::vector<int> { 1, 2, 3, 0, 1 }));
    EXPECT_EQ(coloured->GetColorIndex(), 2);

    // Without a palette every track takes colour 0.
    SongData plain;
    EXPECT_EQ(AddTrack(plain, TrackData::audioTrackType, "A")->GetColorIndex(), 0);
}

//==============================================================================
TEST(SongRowsTest, SoloOfOneTrackMutesTheOthersBySolo)
{
    using namespace SongRowsTestDetail;
    auto song = SongData::CreateNewSong();
    std::vector<TrackData*> tracks;
    for (auto name : { "A", "B", "C" })
        tracks.push_back(AddTrack(*song, TrackData::instrumentTrackType, name, -1, true));
    auto* main = song->GetTrack(song->GetNumTracks() - 1);
    ASSERT_TRUE(main->IsMainTrack());

    song->SetTrackSolo(1, true);
    EXPECT_TRUE(SongData::IsTrackSoloed(tracks[1]));
    EXPECT_TRUE(tracks[0]->IsMutedBySolo());
    EXPECT_FALSE(tracks[1]->IsMutedBySolo());
    EXPECT_TRUE(tracks[2]->IsMutedBySolo());
    EXPECT_FALSE(main->IsMutedBySolo());
    EXPECT_TRUE(song->AnyRackSolo());

    song->SetTrackSolo(1, false);
    for (auto* track : tracks)
        EXPECT_FALSE(track->IsMutedBySolo()) << track->GetName();

    // ClearSoloAll takes every solo away and the mutes by solo with it.
    song->SetTrackSolo(0, true);
    song->SetTrackSolo(2, true);
    EXPECT_TRUE(tracks[1]->IsMutedBySolo());
    song->ClearSoloAll();
    EXPECT_FALSE(song->AnyRackSolo());
    for (auto* track : tracks)
    {
        EXPECT_FALSE(SongData::IsTrackSoloed(track)) << track->GetName();
        EXPECT_FALSE(track->IsMutedBySolo()) << track->GetName();
    }
}

TEST(SongRowsTest, MuteGoesToTheRackAndClearMuteAllKeepsTheMainTrack)
{
    using namespace SongRowsTestDetail;
    auto song = SongData::CreateNewSong();
    auto* a = AddTrack(*song, TrackData::instrumentTrackType, "A", -1, true);
    auto* b = AddTrack(*song, TrackData::instrumentTrackType, "B", -1, true);
    auto* mainRack = song->GetRackBank()->GetMasterRack();

    song->SetTrackMute(1, true);
    EXPECT_FALSE(a->GetRack()->GetMute());
    EXPECT_TRUE(b->GetRack()->GetMute());
    EXPECT_TRUE(song->AnyRackMuted());

    mainRack->SetMute(true);
    a->SetMute(true);
    song->ClearMuteAll();
    EXPECT_FALSE(a->IsMuted());
    EXPECT_FALSE(b->GetRack()->GetMute());
    EXPECT_TRUE(mainRack->GetMute());
}

//==============================================================================
TEST(SongRowsTest, LoopRegionSetters)
{
    struct Case { const char* what; std::function<void(SongData&)> edit; bool recording; double start, end; };
    const std::vector<Case> cases {
        { "move start keeps the length", [] (SongData& s) { s.MoveLoopStart(8.0); }, false, 8.0, 16.0 },
        { "move start not below 0", [] (SongData& s) { s.MoveLoopStart(-3.0); }, false, 0.0, 8.0 },
        { "negative start moves the end", [] (SongData& s) { s.SetLoopStart(-2.0); }, false, 0.0, 10.0 },
        { "start not past the end", [] (SongData& s) { s.SetLoopStart(20.0); }, false, 12.0, 12.0 },
        { "end not before the start", [] (SongData& s) { s.SetLoopEnd(2.0); }, false, 4.0, 4.0 },
        { "end", [] (SongData& s) { s.SetLoopEnd(14.0); }, false, 4.0, 14.0 },
        { "nothing while recording", [] (SongData& s) { s.MoveLoopStart(8.0); s.SetLoopStart(0.0); s.SetLoopEnd(30.0); },
          true, 4.0, 12.0 },
    };

    for (const auto& c : cases)
    {
        SongData song;
        song.SetLoopEnd(12.0);
        song.SetLoopStart(4.0);
        ASSERT_DOUBLE_EQ(song.GetLoopLength(), 8.0);

        song.SetRecordingTimeline(c.recording);
        c.edit(song);
        EXPECT_DOUBLE_EQ(song.GetLoopStart(), c.start) << c.what;
        EXPECT_DOUBLE_EQ(song.GetLoopEnd(), c.end) << c.what;
    }

    SongData song;
    const double upper = song.GetUpperBound();
    song.SetLoopEnd(upper + 100.0);
    EXPECT_DOUBLE_EQ(song.GetUpperBound(), upper + 100.0);
    EXPECT_DOUBLE_EQ(song.GetLoopEnd(), upper + 100.0);
}

//==============================================================================
TEST(SongRowsTest, AlignGridToBars)
{
    struct Case { double grid; int numerator, denominator; double expected; };
    const std::vector<Case> cases {
        { 6.0, 4, 4, 8.0 },     // one and a half bars: halves go to even
        { 5.0, 4, 4, 4.0 },
        { 10.0, 4, 4, 8.0 },    // two and a half bars
        { 14.0, 4, 4, 16.0 },   // three and a half bars
        { 0.25, 4, 4, 0.25 },   // not above a quarter note
        { 1.0, 4, 4, 1.0 },
        { 3.0, 3, 4, 3.0 },
        { 7.0, 6, 8, 6.0 },     // bar of 3 quarter notes
        { 2.0, 4, 4, 4.0 },     // half a bar still leaves a grid of one bar
    };

    for (const auto& c : cases)
    {
        SongData song;
        song.SetTimeSignatureNumerator(c.numerator);
        song.SetTimeSignatureDenominator(c.denominator);
        song.SetGridSize(c.grid);
        song.AlignGridToBars();
        EXPECT_DOUBLE_EQ(song.GetGridSize(), c.expected) << c.grid << " in " << c.numerator << "/" << c.denominator;
    }

    // The setters align, and refuse a signature that is no signature.
    SongData song;
    song.SetGridSize(5.0);
    song.SetTimeSignatureNumerator(3);
    EXPECT_DOUBLE_EQ(song.GetGridSize(), 6.0);
    song.SetTimeSignatureDenominator(3);
    song.SetTimeSignatureNumerator(0);
    EXPECT_EQ(song.GetTimeSignatureDenominator(), 4);
    EXPECT_EQ(song.GetTimeSignatureNumerator(), 3);
}

//==============================================================================
TEST(SongRowsTest, MidiControlsFromTheInputChain)
{
    DestroyParticlePools();
    CreateParticlePools();
    {
        SongData song;
        song.SetAftertouch(0.25);
        for (const auto& message : { juce::MidiMessage::pitchWheel(1, 8192),
                                     juce::MidiMessage::controllerEvent(1, 1, 127),
                                     juce::MidiMessage::controllerEvent(2, 11, 64),
                                     juce::MidiMessage::controllerEvent(1, 64, 127),
                                     juce::MidiMessage::controllerEvent(1, 7, 0),         // volume: ignored
                                     juce::MidiMessage::channelPressureChange(1, 0),     // not key pressure
                                     juce::MidiMessage::aftertouchChange(1, 60, 127),
                                     juce::MidiMessage::controllerEvent(1, 64, 0) })
            song.PushMidiInput(ObtainMidiParticleCopy(message), 0);

        auto* first = song.PeekFirstMidiInput();
        ASSERT_NE(first, nullptr);
        song.TrackMidiControls(first);

        EXPECT_NEAR(song.GetPitchWheel(), 0.50003, 1.0e-5);
        EXPECT_DOUBLE_EQ(song.GetModulation(), 1.0);
        EXPECT_DOUBLE_EQ(song.GetExpression(), 64.0 / 127.0);
        EXPECT_DOUBLE_EQ(song.GetSustain(), 0.0);               // the later message wins
        EXPECT_DOUBLE_EQ(song.GetAftertouch(), 1.0);

        ReleaseParticle(song.GetFirstMidiInputJack()->Take());

        // The setters keep the values within [0, 1].
        EXPECT_DOUBLE_EQ(song.SetPitchWheel(1.5), 1.0);
        EXPECT_DOUBLE_EQ(song.SetModulation(-0.5), 0.0);
        EXPECT_DOUBLE_EQ(song.SetExpression(std::nan("")), 0.0);
        song.TrackMidiControls(nullptr);
        EXPECT_DOUBLE_EQ(song.GetPitchWheel(), 1.0);
    }
    DestroyParticlePools();
}

TEST(SongRowsTest, OutputTapsAddRemoveAndDeadOwners)
{
    using namespace SongRowsTestDetail;
    SongData song;
    CountingTap kept;
    auto gone = std::make_unique<CountingTap>();

    song.AddOutputTap(&kept);
    song.AddOutputTap(&kept);
    song.AddOutputTap(gone.get());
    song.AddOutputTap(nullptr);
    EXPECT_EQ(song.GetNumOutputTaps(), 2);

    // A tap that went without removing itself is skipped.
    gone.reset();
    EXPECT_EQ(song.GetNumOutputTaps(), 1);

    const float left[4] = { 0.5f, 0.0f, 0.0f, 0.0f };
    const float right[4] = {};
    song.CallOutputTaps(left, right, 4);
    EXPECT_EQ(kept.calls, 1);
    EXPECT_FLOAT_EQ(kept.lastLeft, 0.5f);
    EXPECT_EQ(kept.lastCount, 4);

    // A new tap at the freed address is a new entry.
    auto again = std::make_unique<CountingTap>();
    song.AddOutputTap(again.get());
    EXPECT_EQ(song.GetNumOutputTaps(), 2);
    song.RemoveOutputTap(again.get());

    song.RemoveOutputTap(&kept);
    song.RemoveOutputTap(&kept);
    EXPECT_EQ(song.GetNumOutputTaps(), 0);
    song.CallOutputTaps(left, right, 4);
    EXPECT_EQ(kept.calls, 1);
}

//==============================================================================
TEST(SongRowsTest, SongWideEditsOfSelectedPatterns)
{
    using namespace SongRowsTestDetail;
    auto song = SongData::CreateNewSong();
    auto* track = AddTrack(*song, TrackData::instrumentTrackType, "A");
    auto* other = AddTrack(*song, TrackData::instrumentTrackType, "B");

    // Quantize: only selected patterns move, keeping their lengths.
    auto* p1 = AddSelectedPattern(*track, 5.0, 7.0);
    auto* p2 = AddSelectedPattern(*other, 13.0, 14.0);
    auto* idle = AddSelectedPattern(*other, 21.0, 22.0, false);
    p2->SetSelectedFlag(true);      // adding a pattern selects it alone
    song->SetGridSize(0.0);
    song->QuantizeSelectedStarts();
    EXPECT_DOUBLE_EQ(p1->GetStartBeat(), 5.0);
    song->SetGridSize(4.0);
    song->QuantizeSelectedStarts();
    EXPECT_DOUBLE_EQ(p1->GetStartBeat(), 4.0);
    EXPECT_DOUBLE_EQ(p1->GetEndBeat(), 6.0);
    EXPECT_DOUBLE_EQ(p2->GetStartBeat(), 12.0);
    EXPECT_DOUBLE_EQ(idle->GetStartBeat(), 21.0);

    // Zoom: the view spans the selected patterns.
    song->ZoomToSelectedPatterns();
    EXPECT_DOUBLE_EQ(song->GetStart(), 4.0);
    EXPECT_DOUBLE_EQ(song->GetEnd(), 13.0);

    // Colour: selected patterns only.
    const int idleColour = idle->GetColorIndex();
    song->SetSelectedPatternsColour(7);
    EXPECT_EQ(p1->GetColorIndex(), 7);
    EXPECT_EQ(p2->GetColorIndex(), 7);
    EXPECT_EQ(idle->GetColorIndex(), idleColour);

    // Split at the paste marker: only patterns that strictly contain it.
    song->SetPasteMarker(5.0);
    auto parts = song->SplitSelectedPatterns();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_DOUBLE_EQ(p1->GetEndBeat(), 5.0);
    EXPECT_DOUBLE_EQ(parts[0]->GetStartBeat(), 5.0);
    EXPECT_DOUBLE_EQ(parts[0]->GetEndBeat(), 6.0);
    EXPECT_EQ(track->GetNumChildren(), 2);
    song->SetPasteMarker(12.0);
    EXPECT_EQ(song->SplitSelectedPatterns().size(), 0);     // 12 is p2's start

    // Glue: the selected patterns of a track become one.
    for (int i = 0; i < track->GetNumChildren(); ++i)
        track->GetPattern(i)->SetSelectedFlag(true);
    p2->SetSelectedFlag(false);
    song->GlueSelectedPatterns();
    ASSERT_EQ(track->GetNumChildren(), 1);
    EXPECT_DOUBLE_EQ(track->GetPattern(0)->GetStartBeat(), 4.0);
    EXPECT_DOUBLE_EQ(track->GetPattern(0)->GetEndBeat(), 6.0);
    EXPECT_EQ(other->GetNumChildren(), 2);
}

TEST(SongRowsTest, ScenesFollowCountdownAndBrowserState)
{
    SongData song;
    ASSERT_GT(song.GetClipScenes()->GetNumScenes(), 1);
    EXPECT_FALSE(song.AnySceneFollows());
    song.GetClipScenes()->GetScene(1)->SetFollowActive(true);
    EXPECT_TRUE(song.AnySceneFollows());
    song.SetScenesFollow(true);
    for (int i = 0; i < song.GetClipScenes()->GetNumScenes(); ++i)
        EXPECT_TRUE(song.GetClipScenes()->GetScene(i)->GetFollowActive());
    song.SetScenesFollow(false);
    EXPECT_FALSE(song.AnySceneFollows());

    song.StartCountdown(100000);
    EXPECT_EQ(song.GetCountdownAt(100000), 20);
    EXPECT_EQ(song.GetCountdownAt(105400), 15);
    EXPECT_EQ(song.GetCountdownAt(105600), 14);

    song.ShowSoundBrowser(3, 78, 12, 2);
    EXPECT_TRUE(song.IsSoundBrowserShown());
    EXPECT_EQ(song.GetSoundBrowserPage(), 3);
    EXPECT_EQ(song.GetSoundBrowserDataType(), 78);
    EXPECT_EQ(song.GetSoundBrowserListSize(), 12);
    song.HideSoundBrowser();
    EXPECT_FALSE(song.IsSoundBrowserShown());

    song.SetMenuState(5);
    EXPECT_TRUE(song.IsMenuState(5));
    EXPECT_FALSE(song.IsMenuState(4));
}

TEST(SongRowsTest, InspectorVisibility)
{
    using namespace SongRowsTestDetail;
    EXPECT_FALSE(SongData::IsInspectorVisible(nullptr));

    SongData song;
    auto* track = AddTrack(song, TrackData::audioTrackType, "A");
    track->SetSelectedFlag(false);
    EXPECT_FALSE(SongData::IsInspectorVisible(&song));
    song.SetInspectorFlag(true);
    EXPECT_TRUE(SongData::IsInspectorVisible(&song));       // no track selected

    song.SelectChild(0, true);
    ASSERT_TRUE(track->IsSelected());
    EXPECT_FALSE(SongData::IsInspectorVisible(&song));
    song.SetPatternInspectorShown(true);
    EXPECT_TRUE(SongData::IsInspectorVisible(&song));
    song.SetMixerViewShown(true);
    EXPECT_FALSE(SongData::IsInspectorVisible(&song));
}

TEST(SongRowsTest, MonitorByArmAndRowCounts)
{
    using namespace SongRowsTestDetail;
    auto song = SongData::CreateNewSong();
    auto* a = AddTrack(*song, TrackData::instrumentTrackType, "A");
    AddTrack(*song, TrackData::sendTrackType, "S");
    AddSelectedPattern(*a, 0.0, 4.0);
    AddSelectedPattern(*a, 8.0, 12.0);

    EXPECT_FALSE(song->AnyMonitorByArm());
    song->SetMonitorByArmAll(true);
    EXPECT_TRUE(a->IsMonitorByArm());
    EXPECT_FALSE(song->GetTrack(1)->IsMonitorByArm());      // only plain tracks
    EXPECT_TRUE(song->AnyMonitorByArm());
    EXPECT_EQ(song->CountAllRows(), 2);
}

TEST(SongRowsTest, SubTrackSoloAndSelectionOfADrumTrack)
{
    using namespace SongRowsTestDetail;
    SongData song;
    auto* drum = AddTrack(song, TrackData::drumTrackType, "D", -1, true);
    std::vector<TrackData*> sounds;
    for (auto name : { "S1", "S2" })
    {
        TrackData::Ptr sound = new TrackData(TrackData::instrumentTrackType);
        sound->SetName(name, true);
        RackData::Ptr rack = new RackData(RackData::typeNote);
        song.GetRackBank()->AddRack(rack.get(), -1);
        sound->SetRack(rack.get());
        sound->SetSubTrackMaster(drum);
        song.InsertTrack(sound.get(), -1);
        sounds.push_back(sound.get());
    }
    auto* after = AddTrack(song, TrackData::instrumentTrackType, "B", -1, true);
    for (int i = 0; i < song.GetNumTracks(); ++i)
        song.GetTrack(i)->SetSelectedFlag(false);

    EXPECT_FALSE(song.HasSoloedSubTrack(drum));
    song.GetRackBank()->SetRackSolo(after->GetRack(), true);      // not one of its sounds
    EXPECT_FALSE(song.HasSoloedSubTrack(drum));
    song.GetRackBank()->SetRackSolo(sounds[1]->GetRack(), true);
    EXPECT_TRUE(song.HasSoloedSubTrack(drum));
    EXPECT_FALSE(song.HasSoloedSubTrack(after));                   // no sub tracks

    EXPECT_FALSE(song.HasSelectedSubTrack(drum));
    after->SetSelectedFlag(true);
    EXPECT_FALSE(song.HasSelectedSubTrack(drum));
    sounds[0]->SetSelectedFlag(true);
    EXPECT_TRUE(song.HasSelectedSubTrack(drum));
    EXPECT_FALSE(song.HasSelectedSubTrack(nullptr));
}
