#include <gtest/gtest.h>

#include "model/AutomationCurve.h"
#include "model/PatternData.h"
#include "model/TrackData.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

#include <functional>
#include <vector>

namespace PatternEditingTestDetail
{
struct PlannedNote
{
    int pitch;
    double start, end;
};

// A MIDI (or drum) pattern with the notes, nothing selected.
PatternData::Ptr MakePattern(std::initializer_list<PlannedNote> notes, int type = PatternData::midiPattern)
{
    PatternData::Ptr pattern = new PatternData(type);
    for (const auto& n : notes)
        pattern->AddNewNote(n.pitch, n.start, n.end);
    pattern->DeselectAllNotes();
    return pattern;
}

// The starts of the notes of a pitch, in row order.
std::vector<double> StartsAt(const PatternData& pattern, int pitch)
{
    std::vector<double> starts;
    for (int i = 0; i < pattern.GetNumNotesAtSemitone(pitch); ++i)
        starts.push_back(pattern.GetNoteAtSemitone(pitch, i)->GetStart());
    return starts;
}

std::vector<int> PitchesOfAll(const PatternData& pattern)
{
    std::vector<int> pitches;
    const auto all = pattern.GetAllNotes();
    for (int i = 0; i < all->GetCount(); ++i)
        pitches.push_back(all->GetNote(i)->GetSemitone());
    return pitches;
}
} // namespace PatternEditingTestDetail

using namespace PatternEditingTestDetail;

TEST(PatternEditing, AddedNoteOfNoLengthTakesTheDefaultSizeAndMarksChanged)
{
    struct Case { double defaultSize, start, end, expectedEnd; };
    const Case cases[] = {
        { -1.0, 1.0, 1.0, 1.25 },
        { 0.0, 2.0, 2.00005, 2.25 },
        { 0.5, 1.0, 1.0, 1.5 },
        { 0.5, 1.0, 3.0, 3.0 },
    };
    for (const auto& c : cases)
    {
        PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
        pattern->SetDefaultNoteSize(c.defaultSize);
        const auto before = pattern->GetChangeCount();
        auto* note = pattern->AddNewNote(60, c.start, c.end);
        ASSERT_NE(note, nullptr);
        EXPECT_DOUBLE_EQ(note->GetEnd(), c.expectedEnd) << c.defaultSize << " " << c.start;
        EXPECT_NE(pattern->GetChangeCount(), before);
        EXPECT_TRUE(note->IsSelected());
        EXPECT_EQ(pattern->GetFocusNote(), note) << "the added note is the last note";
    }

    PatternData::Ptr audio = new PatternData(PatternData::audioPattern);
    EXPECT_EQ(audio->AddNewNote(60, 0.0, 1.0), nullptr);
    EXPECT_FALSE(audio->HasNotes());
}

TEST(PatternEditing, MovingTheSelectionSnapsTheFocusOrEachNote)
{
    struct Case
    {
        const char* name;
        double x;
        bool absolute, snap;
        double focus, second, third;
    };
    // Focus at 0, the others at 0.5 and 1.0; grid 0.25.
    const Case cases[] = {
        { "absolute, snapped down", 2.1, true, true, 2.0, 2.5, 3.0 },
        { "absolute, snapped up", 2.2, true, true, 2.25, 2.75, 3.25 },
        { "absolute, half a grid rounds down", 2.125, true, true, 2.0, 2.5, 3.0 },
        { "absolute, no snap", 2.1, true, false, 2.1, 2.6, 3.1 },
        { "relative, snap", 0.3, false, true, 0.3, 0.75, 1.25 },
        { "relative, no snap", 0.3, false, false, 0.3, 0.8, 1.3 },
    };
    for (const auto& c : cases)
    {
        auto pattern = MakePattern({ { 60, 0.0, 0.25 }, { 62, 0.5, 0.75 }, { 64, 1.0, 1.25 } });
        for (int pitch : { 60, 62, 64 })
            pattern->GetNoteAtSemitone(pitch, 0)->SetSelectedFlag(true);
        NoteData::Ptr focus = pattern->GetNoteAtSemitone(60, 0);
        NoteData::Ptr second = pattern->GetNoteAtSemitone(62, 0);
        NoteData::Ptr third = pattern->GetNoteAtSemitone(64, 0);

        pattern->MoveSelectedNotesAndNotify(focus.get(), c.x, c.absolute, c.snap);
        EXPECT_NEAR(focus->GetStart(), c.focus, 1e-9) << c.name;
        EXPECT_NEAR(second->GetStart(), c.second, 1e-9) << c.name;
        EXPECT_NEAR(third->GetStart(), c.third, 1e-9) << c.name;
        for (auto* n : { focus.get(), second.get(), third.get() })
            EXPECT_NEAR(n->GetLength(), 0.25, 1e-9) << c.name << ": lengths are kept";
    }

    auto pattern = MakePattern({ { 60, 0.0, 0.25 } });
    EXPECT_FALSE(pattern->MoveSelectedNotes(nullptr, 0.0, false, true));
    EXPECT_TRUE(pattern->MoveSelectedNotes(nullptr, 1.0, false, true)) << "a relative move by a distance";
}

TEST(PatternEditing, MovedNotesAreSortedAgainOnTheirRow)
{
    auto pattern = MakePattern({ { 60, 0.0, 0.5 }, { 60, 2.0, 2.5 } });
    NoteData::Ptr first = pattern->GetNoteAtSemitone(60, 0);
    first->SetSelectedFlag(true);
    pattern->MoveSelectedNotesAndNotify(first.get(), 3.0, true, false);
    EXPECT_EQ(StartsAt(*pattern, 60), (std::vector<double> { 2.0, 3.0 }));
    EXPECT_EQ(pattern->IndexOfNote(first.get()), 1) << "the row's search finds the moved note";
}

TEST(PatternEditing, TransposingFollowsTheScaleLockAndTheAllowedRange)
{
    struct Case
    {
        const char* name;
        int type;
        bool scaleLock;
        std::vector<PlannedNote> notes;
        std::function<void(PatternData&)> edit;
        std::vector<int> expected; // pitches of all notes in pitch order afterwards
    };
    const Case cases[] = {
        { "one scale step: E to F, C to D", PatternData::midiPattern, true, { { 60, 0, 1 }, { 64, 0, 1 } },
          [](PatternData& p) { p.TransposeSelectedNotes(1, false, false); }, { 62, 65 } },
        { "ignoring the scale: semitones", PatternData::midiPattern, true, { { 60, 0, 1 }, { 64, 0, 1 } },
          [](PatternData& p) { p.TransposeSelectedNotes(1, false, true); }, { 61, 65 } },
        { "from E to G is two scale steps", PatternData::midiPattern, true, { { 60, 0, 1 }, { 64, 0, 1 } },
          [](PatternData& p) { p.TransposeTo(67, 64, false); }, { 64, 67 } },
        { "without scale lock: semitones", PatternData::midiPattern, false, { { 60, 0, 1 }, { 64, 0, 1 } },
          [](PatternData& p) { p.TransposeTo(67, 64, false); }, { 63, 67 } },
        { "by an octave", PatternData::midiPattern, true, { { 60, 0, 1 }, { 64, 0, 1 } },
          [](PatternData& p) { p.TransposeSelectedNotesByOctaves(12); }, { 72, 76 } },
        { "a note leaving 0..127 moves none", PatternData::midiPattern, false, { { 60, 0, 1 }, { 127, 0, 1 } },
          [](PatternData& p) { p.TransposeSelectedNotes(1, false, true); }, { 60, 127 } },
        { "drum pattern: 16 sounds from 36 allow 51", PatternData::drumPattern, false, { { 36, 0, 1 }, { 50, 0, 1 } },
          [](PatternData& p) { p.TransposeSelectedNotes(1, false, true); }, { 37, 51 } },
        { "drum pattern: 52 is no sound, nothing moves", PatternData::drumPattern, false, { { 36, 0, 1 }, { 50, 0, 1 } },
          [](PatternData& p) { p.TransposeSelectedNotes(2, false, true); }, { 36, 50 } },
        { "drum pattern: below the first sound, nothing moves", PatternData::drumPattern, false, { { 36, 0, 1 }, { 50, 0, 1 } },
          [](PatternData& p) { p.TransposeSelectedNotes(-1, false, true); }, { 36, 50 } },
    };
    for (const auto& c : cases)
    {
        PatternData::Ptr pattern = new PatternData(c.type);
        ScaleLockData cMajor;
        cMajor.SetRootKey(0);
        cMajor.SetMode(0);
        cMajor.SetActive(c.scaleLock);
        pattern->SetScaleLock(cMajor);
        for (const auto& n : c.notes)
            pattern->AddNewNote(n.pitch, n.start, n.end);
        pattern->SelectAllNotes();

        c.edit(*pattern);
        EXPECT_EQ(PitchesOfAll(*pattern), c.expected) << c.name;
    }

    // Only the selection moves unless all is asked for.
    auto pattern = MakePattern({ { 60, 0, 1 }, { 62, 0, 1 } });
    pattern->FocusNoteAt(62, 0, true);
    pattern->TransposeSelectedNotes(1, false, true);
    EXPECT_EQ(PitchesOfAll(*pattern), (std::vector<int> { 60, 63 }));
    pattern->TransposeSelectedNotes(2, true, true);
    EXPECT_EQ(PitchesOfAll(*pattern), (std::vector<int> { 62, 65 }));
}

TEST(PatternEditing, TransposeRangeOfDrumPatternsIsTheirSounds)
{
    struct Case { bool drum; int first, count, low, high; };
    const Case cases[] = {
        { false, 36, 8, 0, 127 },
        { true, 36, 8, 36, 43 },
        { true, 120, 16, 120, 127 },
        { true, 36, 0, 36, 35 },
    };
    for (const auto& c : cases)
    {
        int low = -1, high = -1;
        PatternData::GetTransposeRange(c.drum, c.first, c.count, low, high);
        EXPECT_EQ(low, c.low) << c.first << " " << c.count;
        EXPECT_EQ(high, c.high) << c.first << " " << c.count;
    }
}

TEST(PatternEditing, TrimmingTheSelectionMovesEveryNoteByTheFocusNotesChange)
{
    auto pattern = MakePattern({ { 60, 1.0, 2.0 }, { 62, 3.0, 4.0 }, { 64, 5.0, 6.0 } });
    pattern->GetNoteAtSemitone(62, 0)->SetSelectedFlag(true);
    pattern->FocusNoteAt(60, 0, true);
    NoteData::Ptr focus = pattern->GetNoteAtSemitone(60, 0);
    NoteData::Ptr other = pattern->GetNoteAtSemitone(62, 0);
    NoteData::Ptr unselected = pattern->GetNoteAtSemitone(64, 0);

    EXPECT_TRUE(pattern->SetSelectedNotesStart(1.5));
    EXPECT_EQ(focus->GetStart(), 1.5);
    EXPECT_EQ(other->GetStart(), 3.5);
    EXPECT_TRUE(pattern->SetSelectedNotesEnd(1.75));
    EXPECT_EQ(focus->GetEnd(), 1.75);
    EXPECT_EQ(other->GetEnd(), 3.75);
    EXPECT_FALSE(pattern->SetSelectedNotesEnd(1.75)) << "no change: no note moved";

    pattern->NudgeSelectedNotesStart(-0.5);
    pattern->NudgeSelectedNotesEnd(0.25);
    EXPECT_EQ(focus->GetStart(), 1.0);
    EXPECT_EQ(focus->GetEnd(), 2.0);
    EXPECT_EQ(other->GetStart(), 3.0);
    EXPECT_EQ(other->GetEnd(), 4.0);
    EXPECT_EQ(unselected->GetStart(), 5.0);
    EXPECT_EQ(unselected->GetEnd(), 6.0);

    PatternData::Ptr empty = new PatternData(PatternData::midiPattern);
    EXPECT_FALSE(empty->SetSelectedNotesStart(1.0)) << "no focus note";
    EXPECT_FALSE(empty->SetSelectedNotesEnd(1.0));
}

TEST(PatternEditing, SelectionLengthMakesRoomOnTheRow)
{
    auto pattern = MakePattern({ { 60, 0.0, 0.5 }, { 60, 1.0, 1.5 }, { 60, 3.0, 3.5 } });
    NoteData::Ptr first = pattern->GetNoteAtSemitone(60, 0);
    first->SetSelectedFlag(true);

    pattern->SetSelectedNotesLength(0.0);
    pattern->SetSelectedNotesLength(-1.0);
    EXPECT_EQ(first->GetEnd(), 0.5) << "lengths not above 0 are refused";

    pattern->SetSelectedNotesLength(2.0);
    EXPECT_EQ(first->GetEnd(), 2.0);
    EXPECT_EQ(StartsAt(*pattern, 60), (std::vector<double> { 0.0, 3.0 })) << "the note inside it is gone";
}

TEST(PatternEditing, QuantisingKeepsRowsSortedAndGluingJoinsTheSelection)
{
    struct Case { double start, strength, expected; };
    const Case cases[] = {
        { 1.1, 1.0, 1.0 },
        { 1.2, 1.0, 1.25 },
        { 1.1, 0.5, 1.05 },
        { 1.1, 0.0, 1.1 },
    };
    for (const auto& c : cases)
    {
        auto pattern = MakePattern({ { 60, c.start, c.start + 0.05 } });
        pattern->SelectAllNotes();
        pattern->QuantizeNotes(c.strength, 0.25);
        EXPECT_NEAR(pattern->GetNoteAtSemitone(60, 0)->GetStart(), c.expected, 1e-9) << c.start << " " << c.strength;
        EXPECT_NEAR(pattern->GetNoteAtSemitone(60, 0)->GetLength(), 0.05, 1e-9);
    }

    // A quantised note that passes an unselected neighbour.
    auto pattern = MakePattern({ { 60, 0.26, 0.28 }, { 60, 0.30, 0.35 } });
    NoteData::Ptr moved = pattern->GetNoteAtSemitone(60, 1);
    moved->SetSelectedFlag(true);
    pattern->QuantizeNotes(1.0, 0.25);
    EXPECT_EQ(pattern->GetNoteAtSemitone(60, 0), moved.get());
    EXPECT_EQ(pattern->IndexOfNote(moved.get()), 0);

    auto glued = MakePattern({ { 60, 0.0, 1.0 }, { 60, 2.0, 3.0 }, { 62, 0.0, 1.0 } });
    glued->SelectAllNotes();
    glued->GlueSelectedNotes();
    ASSERT_EQ(glued->GetNumNotesAtSemitone(60), 1);
    EXPECT_EQ(glued->GetNoteAtSemitone(60, 0)->GetEnd(), 3.0);
    EXPECT_EQ(glued->GetNumNotesAtSemitone(62), 1);
}

TEST(PatternEditing, NotePropertiesOfTheSelection)
{
    struct Case
    {
        int function;
        DataVar value;
        std::function<double(const NoteData&)> read;
        double expected;
    };
    const Case cases[] = {
        { DF_PAN, DataVar::FromDouble(2.0), [](const NoteData& n) { return n.GetPan(); }, 1.0 },
        { DF_VELOCITY, DataVar::FromInt(200), [](const NoteData& n) { return (double) n.GetVelocity(); }, 127.0 },
        { DF_VELOCITY, DataVar::FromInt(-3), [](const NoteData& n) { return (double) n.GetVelocity(); }, 1.0 },
        { DF_PROBABILITY, DataVar::FromDouble(0.5), [](const NoteData& n) { return n.GetProbability(); }, 0.5 },
        { DF_SUB_DIVIDE, DataVar::FromInt(3), [](const NoteData& n) { return (double) n.GetSubDivision(); }, 3.0 },
        { DF_REVERSE, DataVar::FromBool(true), [](const NoteData& n) { return n.GetReverse() ? 1.0 : 0.0; }, 1.0 },
        { DF_PUSH_PULL, DataVar::FromDouble(1.5), [](const NoteData& n) { return n.GetStart(); }, 1.5 },
        { DF_MUTE, DataVar::FromBool(true), [](const NoteData& n) { return n.IsMuted() ? 1.0 : 0.0; }, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto pattern = MakePattern({ { 60, 1.0, 3.0 }, { 62, 1.0, 3.0 }, { 64, 1.0, 3.0 } });
        pattern->GetNoteAtSemitone(60, 0)->SetSelectedFlag(true);
        pattern->GetNoteAtSemitone(62, 0)->SetSelectedFlag(true);
        const double unselectedBefore = c.read(*pattern->GetNoteAtSemitone(64, 0));
        pattern->SetSelectedNotesProperty(c.function, c.value);
        EXPECT_DOUBLE_EQ(c.read(*pattern->GetNoteAtSemitone(60, 0)), c.expected) << c.function;
        EXPECT_DOUBLE_EQ(c.read(*pattern->GetNoteAtSemitone(62, 0)), c.expected) << c.function;
        EXPECT_DOUBLE_EQ(c.read(*pattern->GetNoteAtSemitone(64, 0)), unselectedBefore) << c.function;
    }

    // Pushed onto one place, the selected notes of a row no longer overlap.
    auto pattern = MakePattern({ { 60, 1.0, 2.0 }, { 60, 2.5, 4.0 } });
    pattern->SelectAllNotes();
    pattern->SetSelectedNotesProperty(DF_PUSH_PULL, DataVar::FromDouble(1.5));
    for (int i = 1; i < pattern->GetNumNotesAtSemitone(60); ++i)
        EXPECT_LE(pattern->GetNoteAtSemitone(60, i - 1)->GetEnd(), pattern->GetNoteAtSemitone(60, i)->GetStart());
    ASSERT_GE(pattern->GetNumNotesAtSemitone(60), 1);
    EXPECT_EQ(pattern->GetNoteAtSemitone(60, 0)->GetStart(), 1.5);
}

TEST(PatternEditing, VelocityOfTheSelectionFollowsTheFocusNote)
{
    struct Case { int v; bool absolute; int focus, other; };
    // Focus 100, other 60 (or 5 for the clamp case).
    const Case cases[] = {
        { -10, false, 90, 50 },
        { 120, true, 120, 80 },
        { 40, true, 40, 1 },
        { 50, false, 127, 110 },
    };
    for (const auto& c : cases)
    {
        auto pattern = MakePattern({ { 60, 0, 1 }, { 62, 0, 1 }, { 64, 0, 1 } });
        pattern->GetNoteAtSemitone(62, 0)->SetSelectedFlag(true);
        pattern->FocusNoteAt(60, 0, true);
        pattern->GetNoteAtSemitone(60, 0)->SetVelocity(100);
        pattern->GetNoteAtSemitone(62, 0)->SetVelocity(60);
        pattern->GetNoteAtSemitone(64, 0)->SetVelocity(70);
        pattern->SetNoteVelocity(nullptr, c.v, c.absolute);
        EXPECT_EQ(pattern->GetNoteAtSemitone(60, 0)->GetVelocity(), c.focus) << c.v;
        EXPECT_EQ(pattern->GetNoteAtSemitone(62, 0)->GetVelocity(), c.other) << c.v;
        EXPECT_EQ(pattern->GetNoteAtSemitone(64, 0)->GetVelocity(), 70) << "not selected";
    }

    auto pattern = MakePattern({ { 60, 0, 1 } });
    auto* note = pattern->GetNoteAtSemitone(60, 0);
    note->SetVelocity(10);
    pattern->SetNoteVelocity(note, -20, false);
    EXPECT_EQ(note->GetVelocity(), 1);
    pattern->SetNoteVelocity(note, 64, true);
    EXPECT_EQ(note->GetVelocity(), 64);
}

TEST(PatternEditing, RecordingNotesSurviveRemovalAndBadIndicesChangeNothing)
{
    auto pattern = MakePattern({ { 60, 0, 1 }, { 60, 2, 3 }, { 62, 0, 1 } });
    pattern->GetNoteAtSemitone(60, 0)->SetRecording(true);

    pattern->RemoveNote(60, 0);
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(60), 2) << "held by a recording";
    for (auto [pitch, index] : { std::pair<int, int> { 60, 5 }, { 60, -1 }, { 200, 0 }, { -3, 0 } })
    {
        const auto before = pattern->GetChangeCount();
        pattern->RemoveNote(pitch, index);
        EXPECT_EQ(pattern->GetAllNotes()->GetCount(), 3) << pitch << " " << index;
        EXPECT_NE(pattern->GetChangeCount(), before);
    }
    pattern->RemoveNote(60, 1);
    EXPECT_EQ(StartsAt(*pattern, 60), (std::vector<double> { 0.0 }));

    pattern->SelectAllNotes();
    pattern->RemoveSelectedNotes();
    EXPECT_EQ(pattern->GetAllNotes()->GetCount(), 1);
    EXPECT_TRUE(pattern->GetNoteAtSemitone(60, 0)->IsRecording());

    // Rows of drum sounds: swapped, and removed with the rows above moving down.
    auto drums = MakePattern({ { 36, 0, 1 }, { 38, 1, 2 }, { 40, 2, 3 } }, PatternData::drumPattern);
    drums->MoveNoteToPitch(36, 38);
    EXPECT_EQ(StartsAt(*drums, 36), (std::vector<double> { 1.0 }));
    EXPECT_EQ(StartsAt(*drums, 38), (std::vector<double> { 0.0 }));
    drums->MoveNoteToPitch(-1, 300);
    drums->MoveNotesToPitch(38);
    EXPECT_EQ(StartsAt(*drums, 39), (std::vector<double> { 2.0 }));
    EXPECT_EQ(drums->GetNoteAtSemitone(39, 0)->GetSemitone(), 39);
    drums->MoveNotesToPitch(500);
    EXPECT_EQ(drums->GetAllNotes()->GetCount(), 2);

    // Edits of an empty pattern and of an audio pattern change no notes.
    for (int type : { PatternData::midiPattern, PatternData::audioPattern })
    {
        PatternData::Ptr empty = new PatternData(type);
        empty->SelectAllNotes();
        EXPECT_FALSE(empty->MoveSelectedNotesAndNotify(nullptr, 2.0, true, true));
        empty->TransposeSelectedNotes(3, true, false);
        empty->QuantizeNotes(1.0, 0.25);
        empty->SetSelectedNotesLength(1.0);
        empty->SetSelectedNotesProperty(DF_VELOCITY, DataVar::FromInt(3));
        empty->SetNoteVelocity(nullptr, 3, true);
        empty->GlueSelectedNotes();
        EXPECT_FALSE(empty->HasNotes());
    }
}

TEST(PatternEditing, SplittingCutsOnlyInsideThePattern)
{
    auto pattern = MakePattern({ { 60, 0.0, 1.0 }, { 60, 5.0, 6.0 } });
    pattern->SetBeatRange(4.0, 12.0);

    for (double x : { 4.0, 12.0, 3.0, 13.0 })
        EXPECT_EQ(pattern->SplitAt(x), nullptr) << x;
    EXPECT_EQ(pattern->GetEndBeat(), 12.0);

    auto right = pattern->SplitAt(8.0);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(pattern->GetStartBeat(), 4.0);
    EXPECT_EQ(pattern->GetEndBeat(), 8.0);
    EXPECT_EQ(right->GetStartBeat(), 8.0);
    EXPECT_EQ(right->GetEndBeat(), 12.0);
    EXPECT_EQ(right->GetLoopPlayStart(), 4.0) << "its content stays in place on the timeline";
    ASSERT_EQ(right->GetNumNotesAtSemitone(60), 2);
    EXPECT_NE(right->GetNoteAtSemitone(60, 1), pattern->GetNoteAtSemitone(60, 1)) << "a deep copy";

    EXPECT_EQ(PatternData::SplitTrackPatternAt(pattern.get(), 6.0), nullptr) << "no track to take it";
    EXPECT_EQ(PatternData::SplitTrackPatternAt(nullptr, 6.0), nullptr);
    EXPECT_EQ(pattern->GetEndBeat(), 8.0);

    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    track->AddPattern(pattern.get());
    pattern->AttachToTrack(track.get(), 0);
    const int before = track->GetNumChildren();
    auto onTrack = PatternData::SplitTrackPatternAt(pattern.get(), 6.0);
    ASSERT_NE(onTrack, nullptr);
    EXPECT_EQ(track->GetNumChildren(), before + 1);
    EXPECT_EQ(pattern->GetEndBeat(), 6.0);
}

TEST(PatternEditing, AppendingPlacesTheOtherPatternsNotesWhereTheySound)
{
    struct Case
    {
        const char* name;
        double thisPlayStart, otherStart, otherPlayStart;
        PlannedNote otherNote;
        double expectedStart, expectedEnd;
    };
    const Case cases[] = {
        { "plain", 0.0, 4.0, 0.0, { 62, 1.0, 2.0 }, 5.0, 6.0 },
        { "the other's content starts later", 0.0, 4.0, 1.0, { 62, 2.0, 3.0 }, 5.0, 6.0 },
        { "a note running into the other's start is cut there", 0.0, 4.0, 1.0, { 62, 0.5, 2.0 }, 4.0, 5.0 },
        { "this pattern's content starts later", 2.0, 4.0, 0.0, { 62, 0.0, 1.0 }, 6.0, 7.0 },
    };
    for (const auto& c : cases)
    {
        auto first = MakePattern({ { 60, c.thisPlayStart, c.thisPlayStart + 8.0 } });
        first->SetBeatRange(0.0, 4.0);
        first->SetLoopRegion(0.0, 4.0, c.thisPlayStart);
        auto second = MakePattern({ c.otherNote, { 64, 0.0, 0.25 } });
        second->SetBeatRange(c.otherStart, c.otherStart + 4.0);
        second->SetLoopRegion(0.0, 4.0, c.otherPlayStart);

        first->AppendPattern(second.get());
        EXPECT_EQ(first->GetStartBeat(), 0.0) << c.name;
        EXPECT_EQ(first->GetEndBeat(), c.otherStart + 4.0) << c.name;
        EXPECT_EQ(first->GetLoopEndBeat(), c.otherStart + 4.0) << c.name;
        ASSERT_EQ(first->GetNumNotesAtSemitone(62), 1) << c.name;
        EXPECT_DOUBLE_EQ(first->GetNoteAtSemitone(62, 0)->GetStart(), c.expectedStart) << c.name;
        EXPECT_DOUBLE_EQ(first->GetNoteAtSemitone(62, 0)->GetEnd(), c.expectedEnd) << c.name;
        EXPECT_LT(first->GetNoteAtSemitone(60, 0)->GetEnd(), c.thisPlayStart + 4.0) << c.name << ": cut at the old end";
        EXPECT_EQ(first->GetNumNotesAtSemitone(64), c.otherPlayStart > 0.0 ? 0 : 1) << c.name;
    }

    auto later = MakePattern({ { 60, 0, 1 } });
    later->SetBeatRange(8.0, 12.0);
    auto earlier = MakePattern({ { 62, 0, 1 } });
    earlier->SetBeatRange(0.0, 4.0);
    later->AppendPattern(earlier.get());
    EXPECT_EQ(later->GetStartBeat(), 8.0) << "only a pattern that starts at or after this one";
    EXPECT_FALSE(later->HasNotesAtPitch(62));
    later->AppendPattern(nullptr);
    later->AppendPattern(later.get());
    EXPECT_EQ(later->GetAllNotes()->GetCount(), 1);
}

TEST(PatternEditing, UnrollingWritesOutEveryLoopPass)
{
    auto pattern = MakePattern({ { 60, 0.5, 0.75 }, { 62, 0.0, 0.25 } });
    pattern->SetBeatRange(0.0, 4.0);
    pattern->SetLoopRegion(0.0, 1.0, 0.0);

    auto plain = pattern->CreateUnrolledCopy();
    EXPECT_EQ(plain->GetAllNotes()->GetCount(), 2) << "not looping: a copy";

    pattern->SetLoopFlag(true);
    auto unrolled = pattern->CreateUnrolledCopy();
    EXPECT_FALSE(unrolled->IsLooping());
    EXPECT_EQ(StartsAt(*unrolled, 60), (std::vector<double> { 0.5, 1.5, 2.5, 3.5 }));
    EXPECT_EQ(StartsAt(*unrolled, 62), (std::vector<double> { 0.0, 1.0, 2.0, 3.0 }));
    EXPECT_FALSE(unrolled->HasSelectedNotes());
    EXPECT_EQ(pattern->GetAllNotes()->GetCount(), 2) << "the source keeps its notes";

    // A pass that would start after the end writes out only what fits.
    pattern->SetBeatRange(0.0, 2.4);
    pattern->SetLoopRegion(0.0, 1.0, 0.0);
    auto partial = pattern->CreateUnrolledCopy();
    EXPECT_EQ(StartsAt(*partial, 60), (std::vector<double> { 0.5, 1.5 }));
    EXPECT_EQ(StartsAt(*partial, 62), (std::vector<double> { 0.0, 1.0, 2.0 }));
}

TEST(PatternEditing, ScalingTimeStretchesLoopAndViewport)
{
    PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
    pattern->SetViewportUpperBound(8.0);
    pattern->SetViewportStart(0.0);
    pattern->SetLoopRegion(1.0, 3.0, 2.0);

    for (double bad : { 0.0, -2.0 })
    {
        pattern->ScaleTime(bad);
        EXPECT_EQ(pattern->GetLoopEndBeat(), 3.0) << bad;
    }
    pattern->ScaleTime(2.0);
    EXPECT_EQ(pattern->GetLoopStartBeat(), 2.0);
    EXPECT_EQ(pattern->GetLoopEndBeat(), 6.0);
    EXPECT_EQ(pattern->GetLoopPlayStart(), 4.0);
    EXPECT_EQ(pattern->GetUpperBound(), 16.0);
    pattern->ScaleTime(0.25);
    EXPECT_EQ(pattern->GetLoopEndBeat(), 1.5);
    EXPECT_EQ(pattern->GetUpperBound(), 4.0);
}

TEST(PatternEditing, AutomationTakenFromTheTrackStartsAtThePatternStart)
{
    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    pattern->SetBeatRange(4.0, 12.0);
    TrackData::Ptr target = new TrackData(TrackData::instrumentTrackType);

    AutomationCurve::Ptr source = new AutomationCurve(DT_RACK_AUTOMATION_CURVE);
    source->SetTarget(target.get(), DT_TRACK, DF_PAN, -1);
    source->InsertPoint(new AutomationPoint(0.0, 0.0, AutomationPoint::lineType));
    source->InsertPoint(new AutomationPoint(2.0, 0.2, AutomationPoint::lineType));
    source->InsertPoint(new AutomationPoint(8.0, 1.0, AutomationPoint::lineType));
    const double valueAtStart = source->GetValueAt(4.0);

    auto* copy = pattern->AddAutomationCurve(source.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDataType(), DT_PATTERN_AUTOMATION_CURVE);
    EXPECT_EQ(copy->GetTarget(), target.get());
    ASSERT_EQ(copy->GetNumPoints(), 2) << "the point before the start is gone";
    EXPECT_EQ(copy->GetPoint(0)->GetPosition(), 0.0);
    EXPECT_NEAR(copy->GetPoint(0)->GetValue(), valueAtStart, 1e-9);
    EXPECT_EQ(copy->GetPoint(1)->GetPosition(), 4.0);
    EXPECT_EQ(source->GetNumPoints(), 3) << "the track's curve is untouched";

    pattern->AddAutomationCurve(source.get());
    EXPECT_EQ(pattern->GetAutomationSet()->GetNumCurves(), 1) << "one curve per target";
    EXPECT_EQ(pattern->AddAutomationCurve(nullptr), nullptr);

    pattern->ScaleTime(2.0);
    EXPECT_EQ(pattern->GetAutomationSet()->GetCurve(0)->GetPoint(1)->GetPosition(), 8.0);

    pattern->PrintAutomation(-1);
    EXPECT_EQ(pattern->GetAutomationSet()->GetNumCurves(), 1) << "no track: nothing printed";

    // A curve whose target is gone is unlinked; one that is still found stays.
    pattern->UnlinkAutomation([&](const juce::String& uid) -> GraphTEObject*
                              { return uid == target->GetUidText() ? target.get() : nullptr; });
    EXPECT_EQ(pattern->GetAutomationSet()->GetNumCurves(), 1);
    pattern->UnlinkAutomation([](const juce::String&) -> GraphTEObject* { return nullptr; });
    EXPECT_EQ(pattern->GetAutomationSet()->GetNumCurves(), 0);
}
