#include <gtest/gtest.h>

#include "model/ClipPatternData.h"
#include "model/ClipSceneListData.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"

namespace TrackPatternsTestDetail
{
PatternData::Ptr MakePattern(double start, double end, bool locked = false)
{
    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    pattern->SetName("Pattern", false);
    pattern->SetBeatRange(start, end);
    pattern->SetLocked(locked);
    return pattern;
}

// "[4, 5] [5, 6]*": the track's patterns in list order after sorting, a star for locked ones.
juce::String Describe(TrackData& track)
{
    track.SortChildren();
    juce::StringArray parts;
    for (int i = 0; i < track.GetNumChildren(); ++i)
    {
        auto* p = track.GetPattern(i);
        parts.add("[" + juce::String(p->GetStartBeat()) + ", " + juce::String(p->GetEndBeat()) + "]"
                  + (p->IsLocked() ? "*" : ""));
    }
    return parts.joinIntoString(" ");
}

// A track whose clip row has the given number of slots.
TrackData::Ptr MakeTrackWithSlots(int slots)
{
    const int before = SongData::GetInitialClipSceneCount();
    SongData::SetInitialClipSceneCount(slots);
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    SongData::SetInitialClipSceneCount(before);
    return track;
}
}

//==============================================================================
// The overlap rule: the existing pattern Q, then P added over it.
struct OverlapCase
{
    double qs, qe;
    bool qLocked;
    double ps, pe;
    const char* expected;
};

class TrackOverlapTest : public ::testing::TestWithParam<OverlapCase>
{
};

TEST_P(TrackOverlapTest, NewPatternTrimsSplitsOrGivesWay)
{
    const auto& c = GetParam();
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    track->AddPattern(TrackPatternsTestDetail::MakePattern(c.qs, c.qe, c.qLocked).get());
    track->AddPattern(TrackPatternsTestDetail::MakePattern(c.ps, c.pe).get());
    EXPECT_EQ(TrackPatternsTestDetail::Describe(*track), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackOverlapTest,
    ::testing::Values(
        OverlapCase { 5, 6, false, 4, 8, "[4, 8]" },
        OverlapCase { 5, 6, true,  4, 8, "[4, 5] [5, 6]* [6, 8]" },
        OverlapCase { 4, 8, false, 5, 6, "[4, 5] [5, 6] [6, 8]" },
        OverlapCase { 4, 8, true,  5, 6, "[4, 8]*" },
        OverlapCase { 4, 8, false, 2, 5, "[2, 5] [5, 8]" },
        OverlapCase { 4, 8, true,  2, 5, "[2, 4] [4, 8]*" },
        OverlapCase { 4, 8, false, 6, 10, "[4, 6] [6, 10]" },
        OverlapCase { 4, 8, true,  6, 10, "[4, 8]* [8, 10]" },
        OverlapCase { 4, 8, false, 8, 10, "[4, 8] [8, 10]" },
        OverlapCase { 4, 8, false, 4.00005, 8, "[4.00005, 8]" },   // equal within the tolerance
        OverlapCase { 4, 8, true,  4, 8, "[4, 8]*" },              // nothing of the new one is left
        OverlapCase { 4, 6, true,  4, 8, "[4, 6]* [6, 8]" }));

TEST(TrackPatterns, NamesKindsRemovalAndLookups)
{
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    auto* first = track->AddPattern(TrackPatternsTestDetail::MakePattern(0, 4).get());
    auto* second = track->AddPattern(TrackPatternsTestDetail::MakePattern(4, 8).get());
    auto* third = track->AddPattern(TrackPatternsTestDetail::MakePattern(8, 12, true).get());
    EXPECT_EQ(first->GetName(), "Pattern");
    EXPECT_EQ(second->GetName(), "Pattern 2");
    EXPECT_EQ(third->GetName(), "Pattern 3");
    EXPECT_EQ(track->AddPattern(nullptr), nullptr);

    EXPECT_EQ(track->FindPatternAt(4.0), 1);
    EXPECT_EQ(track->FindPatternAt(12.0), -1);
    EXPECT_EQ(track->FindPatternStartingAt(3.99995), 1);
    EXPECT_EQ(track->FindPatternStartingAt(9.0), -1);
    EXPECT_EQ(track->CountPatternsInRange(3.0, 9.0), 3);
    EXPECT_EQ(track->CountPatternsInRange(4.0, 4.0), 0);
    EXPECT_EQ(track->IndexOfPattern(second), 1);
    EXPECT_EQ(track->GetPatternsEnd(), 12.0);
    EXPECT_TRUE(track->AnyPatternLocked());

    // A locked pattern stays, by either removal.
    track->RemoveChild(2, false);
    EXPECT_TRUE(track->RemovePatternIfUnlocked(2));
    EXPECT_EQ(track->GetNumChildren(), 3);
    EXPECT_FALSE(track->RemovePatternIfUnlocked(7));

    // Removing the selected pattern leaves nothing selected.
    track->SelectChild(1, true);
    track->RemovePatternObject(second);
    EXPECT_EQ(track->GetNumChildren(), 2);
    EXPECT_EQ(track->GetSelectedIndex(), -1);

    TrackData::Ptr group = new TrackData(TrackData::groupTrackType);
    EXPECT_EQ(group->NewPattern(0.0, 4.0, false), nullptr);
    TrackData::Ptr main = new TrackData(TrackData::mainTrackType);
    auto* made = main->NewPattern(2.0, 4.0, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPatternType(), PatternData::mainTrackPattern);
    EXPECT_EQ(made->GetEndBeat(), 6.0);
    EXPECT_TRUE(track->NewPattern(20.0, 4.0, false)->IsLooping()) << "an instrument track's new pattern loops";
    EXPECT_FALSE(track->NewPattern(30.0, 4.0, true)->IsLooping()) << "unless it comes from a recording";
}

TEST(TrackPatterns, SortingKeepsTheSelectionAndDuplicatesFollowTheirSource)
{
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    auto* late = track->AddPattern(TrackPatternsTestDetail::MakePattern(8, 12).get());
    track->AddPattern(TrackPatternsTestDetail::MakePattern(0, 2).get());
    track->SelectChild(0, true);
    ASSERT_EQ(track->GetPattern(0), late);

    track->SortChildren();
    EXPECT_EQ(track->GetPattern(1), late);
    EXPECT_EQ(track->GetSelectedIndex(), 1);

    // The selected pattern [8, 12] gets a copy at [12, 16].
    track->DuplicateSelectedPatterns();
    EXPECT_EQ(TrackPatternsTestDetail::Describe(*track), "[0, 2] [8, 12] [12, 16]");
    EXPECT_TRUE(track->GetPattern(2)->IsSelected());
}

//==============================================================================
TEST(TrackClipSlots, SelectionFollowsRemovedSlotsAndTheRowGrows)
{
    auto track = TrackPatternsTestDetail::MakeTrackWithSlots(4);
    track->SelectClip(7, true);
    EXPECT_EQ(track->GetClipPattern(-1), nullptr) << "selected index outside the row";

    auto slots = TrackPatternsTestDetail::MakeTrackWithSlots(8);
    ClipPatternData::Ptr clips[4];
    for (int i = 0; i < 4; ++i)
    {
        clips[i] = new ClipPatternData(PatternData::midiPattern);
        slots->SetClipPattern(i, clips[i].get(), false);
    }
    slots->SelectClip(3, true);
    EXPECT_EQ(slots->GetClipPattern(-1), clips[3]);
    EXPECT_TRUE(clips[3]->IsSelected());

    slots->ClearClipSlot(1, false, false);
    EXPECT_EQ(slots->GetSelectedClipIndex(), 3) << "emptying keeps the selection";
    EXPECT_EQ(slots->GetClipSlotCount(), 8);
    slots->ClearClipSlot(1, true, false);
    EXPECT_EQ(slots->GetSelectedClipIndex(), 2) << "removing a slot before it moves it down";
    EXPECT_EQ(slots->GetClipSlotCount(), 7);
    EXPECT_EQ(slots->GetClip(2), clips[3]);
    EXPECT_EQ(clips[3]->GetAttachIndex(), 2) << "renumbered";

    auto row = TrackPatternsTestDetail::MakeTrackWithSlots(8);
    ClipPatternData::Ptr far = new ClipPatternData(PatternData::midiPattern);
    row->SetClipPattern(10, far.get(), true);
    EXPECT_EQ(row->GetClipSlotCount(), 11);
    EXPECT_EQ(row->GetClip(8), nullptr);
    EXPECT_EQ(row->GetClip(9), nullptr);
    EXPECT_EQ(row->GetSelectedClipIndex(), 10);
    EXPECT_EQ(row->CountClips(), 1);
    EXPECT_EQ(far->GetParent(), row.get());
}

TEST(TrackClipSlots, MoveLockNewClipAndSceneColour)
{
    auto track = TrackPatternsTestDetail::MakeTrackWithSlots(8);
    ClipSceneListData::Ptr scenes = new ClipSceneListData();
    for (int i = 0; i < 8; ++i)
        scenes->CreateScene({}, -1)->SetColorIndex(20 + i);
    track->SetClipSceneList(scenes.get());

    ClipPatternData::Ptr a = new ClipPatternData(PatternData::midiPattern);
    ClipPatternData::Ptr b = new ClipPatternData(PatternData::midiPattern);
    ClipPatternData::Ptr c = new ClipPatternData(PatternData::midiPattern);
    track->SetClipPattern(1, a.get(), false);
    track->SetClipPattern(2, b.get(), false);
    track->SetClipPattern(3, c.get(), false);
    EXPECT_EQ(a->GetColorIndex(), 21) << "a clip takes its scene's colour";

    track->MoveClip(1, 3);
    EXPECT_EQ(track->GetClip(1), b);
    EXPECT_EQ(track->GetClip(2), c);
    EXPECT_EQ(track->GetClip(3), a);
    EXPECT_EQ(a->GetSceneIndex(), 3);
    EXPECT_EQ(a->GetColorIndex(), 23);
    EXPECT_EQ(track->GetSelectedClipIndex(), 3);

    a->SetLocked(true);
    track->ClearClipSlot(3, false, false);
    EXPECT_EQ(track->GetClip(3), a) << "a locked clip stays without force";
    track->ClearClipSlot(3, false, true);
    EXPECT_EQ(track->GetClip(3), nullptr);

    track->SetClipRecordSlot(5);
    auto* made = track->NewClip(5, 8.0, PatternData::midiPattern);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(track->GetClip(5), made);
    EXPECT_TRUE(made->IsLooping());
    EXPECT_EQ(made->GetLoopEndBeat(), 8.0);
    EXPECT_EQ(made->GetUpperBound(), 8.0);
    EXPECT_EQ(track->GetClipRecordSlot(), -1);
    EXPECT_EQ(track->GetSelectedClipIndex(), 5);
    EXPECT_TRUE(track->HasAnyClip());

    made->GetSemitoneArray()->AddNewNote(60, 0.0, 1.0, 100);
    EXPECT_TRUE(track->HasClipNotesAt(60));
    EXPECT_FALSE(track->HasClipNotesAt(61));
    EXPECT_FALSE(track->HasTimelineNotesAt(60));
    EXPECT_EQ(track->GetPatternAt(5, false), made);
}

TEST(TrackClipSlots, RecordingHandOver)
{
    auto track = TrackPatternsTestDetail::MakeTrackWithSlots(8);
    ClipPatternData::Ptr first = new ClipPatternData(PatternData::midiPattern);
    ClipPatternData::Ptr second = new ClipPatternData(PatternData::midiPattern);
    track->SetClipPattern(2, first.get(), false);
    track->SetClipPattern(3, second.get(), false);
    track->SetClipRecordSlot(2);

    track->SetRecordingClip(first.get());
    EXPECT_EQ(track->GetClipRecordingPattern(), first.get());
    EXPECT_EQ(track->GetNextClipRecordingPattern(), nullptr);

    // The first has finished recording: the second takes over directly.
    track->SetRecordingClip(second.get());
    EXPECT_EQ(track->GetClipRecordingPattern(), second.get());
    EXPECT_EQ(track->GetNextClipRecordingPattern(), nullptr);

    // Recording stops with an empty clip: its slot is emptied and nothing is armed.
    track->SetRecordingClip(nullptr);
    EXPECT_EQ(track->GetClipRecordingPattern(), nullptr);
    EXPECT_EQ(track->GetClipRecordSlot(), -1);
    EXPECT_EQ(track->GetClip(3), nullptr);
    EXPECT_EQ(track->GetClip(2), first) << "only the clip that was recording leaves";

    // A locked empty clip is kept.
    first->SetLocked(true);
    track->SetRecordingClip(first.get());
    track->SetRecordingClip(nullptr);
    EXPECT_EQ(track->GetClip(2), first);
}

TEST(TrackClipSlots, ABlockRendersTheLaunchedClipOrElseTheTimeline)
{
    auto track = TrackPatternsTestDetail::MakeTrackWithSlots(4);
    auto* timeline = track->AddPattern(TrackPatternsTestDetail::MakePattern(0, 16).get());
    auto* clip = track->NewClip(2, 4.0, PatternData::midiPattern);
    ASSERT_NE(clip, nullptr);

    // Nothing launched: with split the timeline plays the block.
    track->RenderClipsBlock(6.0, 1.0, true);
    EXPECT_EQ(track->GetPlayingClip(), -1);
    EXPECT_TRUE(timeline->IsPlaying());

    timeline->StopPlayback();
    clip->StartPlayback(5.3, 4.0);
    track->RenderClipsBlock(7.0, 1.0, false);
    EXPECT_EQ(track->GetPlayingClip(), -1) << "launched, not yet at its start";
    EXPECT_FALSE(timeline->IsPlaying()) << "without split the timeline is not rendered here";

    track->RenderClipsBlock(8.0, 1.0, false);
    EXPECT_EQ(track->GetPlayingClip(), 2);
    EXPECT_TRUE(clip->IsPlaying());

    // A clip stopping inside a split block hands the rest of the block to the timeline.
    clip->QueueStop(8.5, 1.0);
    track->RenderClipsBlock(8.5, 1.0, true);
    EXPECT_FALSE(clip->IsLaunched());
    EXPECT_TRUE(timeline->IsPlaying());
}
