#include <gtest/gtest.h>

#include "model/NoteArray.h"
#include "model/SemitoneArray.h"
#include "model/SwingPreset.h"

#include <atomic>
#include <memory>
#include <thread>

namespace NoteArrayTestDetail
{
NoteData::Ptr MakeNote(double start, double end, bool selected = false)
{
    NoteData::Ptr note = new NoteData();
    note->SetStart(start);
    note->SetEnd(end);
    note->SetSelectedFlag(selected);
    return note;
}

// "[start,end)" of every note in order, positions to five decimals.
std::string Describe(const NoteArray& notes)
{
    juce::StringArray parts;
    for (int i = 0; i < notes.GetCount(); ++i)
        parts.add("[" + juce::String(notes.GetNote(i)->GetStart(), 5) + "," + juce::String(notes.GetNote(i)->GetEnd(), 5) + ")");
    return parts.joinIntoString(" ").toStdString();
}

// A sorted array of the given [start, end) pairs.
NoteArray::Ptr MakeRow(std::initializer_list<std::pair<double, double>> spans)
{
    NoteArray::Ptr row = new NoteArray();
    for (const auto& s : spans)
        row->AddSorted(MakeNote(s.first, s.second).get());
    return row;
}
}

TEST(NoteArray, ResolvingOverlapsMakesTheOtherNotesRoom)
{
    using namespace NoteArrayTestDetail;
    struct Case { std::initializer_list<std::pair<double, double>> row; double refStart; std::string expected; };
    const Case cases[] = {
        // The reference [0, 1) overlapped by a note starting inside it: that one starts after it,
        // and the reference gives up the gap.
        { { { 0.0, 1.0 }, { 0.5, 2.0 } }, 0.0, "[0.00000,0.99999) [1.00001,2.00000)" },
        // The reference inside a long note: the long note is split around it.
        { { { 0.0, 4.0 }, { 1.0, 2.0 } }, 1.0, "[0.00000,0.99999) [1.00000,2.00000) [2.00001,4.00000)" },
        // A note within the reference is removed.
        { { { 0.0, 4.0 }, { 1.0, 2.0 } }, 0.0, "[0.00000,4.00000)" },
        // A note running into the reference from the left ends before it.
        { { { 0.0, 1.5 }, { 1.0, 2.0 } }, 1.0, "[0.00000,0.99999) [1.00000,2.00000)" },
        // Notes that only touch are not overlaps.
        { { { 0.0, 1.0 }, { 1.0, 2.0 } }, 1.0, "[0.00000,1.00000) [1.00000,2.00000)" },
    };
    for (const auto& c : cases)
    {
        auto row = MakeRow(c.row);
        int index = -1;
        for (int i = 0; i < row->GetCount(); ++i)
            if (row->GetNote(i)->GetStart() == c.refStart && index < 0)
                index = i;
        row->ResolveOverlapsWith(index);
        EXPECT_EQ(Describe(*row), c.expected) << "reference at " << c.refStart;
    }
}

TEST(NoteArray, NeighbourRulesTrimJoinAndTruncate)
{
    using namespace NoteArrayTestDetail;
    auto sameStart = MakeRow({ { 1.0, 2.0 }, { 1.0, 3.0 }, { 1.0, 4.0 } });
    sameStart->TrimAdjacentOverlaps();
    EXPECT_EQ(sameStart->GetCount(), 1);

    auto adjacent = MakeRow({ { 0.0, 1.5 }, { 1.0, 2.0 } });
    adjacent->TrimAdjacentOverlaps();
    EXPECT_EQ(Describe(*adjacent), "[0.00000,0.99999) [1.00000,2.00000)");

    NoteArray join;
    join.AddSorted(MakeNote(0.0, 1.0, true).get());
    join.AddSorted(MakeNote(1.0, 2.0, false).get());
    join.AddSorted(MakeNote(2.0, 3.0, true).get());
    join.JoinSelected();
    EXPECT_EQ(Describe(join), "[0.00000,3.00000)");

    auto truncate = MakeRow({ { 1.0, 3.0 }, { 2.0, 4.0 } });
    truncate->TruncateAt(2.0);
    EXPECT_EQ(Describe(*truncate), "[1.00000,1.99999)");

    auto shift = MakeRow({ { 0.5, 1.0 }, { 2.0, 3.0 } });
    shift->ShiftAll(-1.0, 4.0);
    EXPECT_EQ(Describe(*shift), "[1.00000,2.00000) [3.50000,4.00000)");

    // Equal starts: both kept in a fixed order, each found by identity.
    NoteArray twins;
    const auto a = MakeNote(1.0, 2.0);
    const auto b = MakeNote(1.0, 2.0);
    twins.AddSorted(a.get());
    twins.AddSorted(b.get());
    twins.AddSorted(MakeNote(0.0, 0.5).get());
    EXPECT_EQ(twins.GetCount(), 3);
    EXPECT_EQ(twins.GetNote(twins.IndexOf(a.get())), a.get());
    EXPECT_EQ(twins.GetNote(twins.IndexOf(b.get())), b.get());
    EXPECT_NE(twins.IndexOf(a.get()), twins.IndexOf(b.get()));
}

TEST(NoteArray, FindAtGivesTheNoteOrTheNoteAfterTheGap)
{
    using namespace NoteArrayTestDetail;
    auto row = MakeRow({ { 1.0, 2.0 }, { 3.0, 4.0 }, { 4.0, 5.0 }, { 7.0, 8.0 } });
    struct Case { double x; int index; bool inside; };
    for (const auto& c : { Case { 0.0, 0, false }, Case { 0.5, 0, false }, Case { 1.0, 0, true },
                           Case { 1.5, 0, true }, Case { 2.0, 1, false }, Case { 2.5, 1, false },
                           Case { 3.5, 1, true }, Case { 4.0, 2, true }, Case { 4.99995, 3, false },
                           Case { 6.0, 3, false }, Case { 7.5, 3, true }, Case { 8.0, -1, false },
                           Case { 9.0, -1, false } })
    {
        bool inside = ! c.inside;
        EXPECT_EQ(row->FindAt(c.x, inside), c.index) << c.x;
        EXPECT_EQ(inside, c.inside) << c.x;
        // With a cursor anywhere the answer is the same.
        for (int cursor : { -1, 0, 1, 2, 3, 7 })
        {
            bool insideFrom = ! c.inside;
            EXPECT_EQ(row->FindAtFrom(c.x, cursor, insideFrom), c.index) << c.x << " cursor " << cursor;
            EXPECT_EQ(insideFrom, c.inside) << c.x << " cursor " << cursor;
        }
    }
    bool inside = true;
    EXPECT_EQ(NoteArray().FindAt(1.0, inside), -1);
    EXPECT_FALSE(inside);
}

TEST(NoteArray, RowsHoldingReversedNotesAreSearchedSafely)
{
    using namespace NoteArrayTestDetail;
    // Notes of negative length, as a damaged file may give them.
    auto row = MakeRow({ { 1.0, 0.5 }, { 3.0, 2.0 }, { 5.0, 4.0 }, { 6.0, 7.0 } });
    NoteData* out[8] = {};
    for (double x = -1.0; x < 9.0; x += 0.25)
    {
        bool inside = false;
        const int index = row->FindAt(x, inside);
        EXPECT_GE(index, -1);
        EXPECT_LT(index, row->GetCount());
        int cursor = -1;
        const int written = row->CollectInRange(x, x + 0.25, cursor, out, 8);
        EXPECT_GE(written, 0);
        EXPECT_LE(written, 8);
    }
}

TEST(SemitoneArray, PitchesFromFilesAreClampedBeforeTheyIndexARow)
{
    SemitoneArray notes;
    struct Case { int pitch; int row; };
    for (const auto& c : { Case { 300, 127 }, Case { -5, 0 }, Case { 128, 127 }, Case { 64, 64 } })
    {
        NoteData::Ptr note = new NoteData();
        const auto element = juce::parseXML("<note start=\"0\" end=\"1\" semitone=\"" + juce::String(c.pitch) + "\"/>");
        ASSERT_TRUE(note->ReadXml(element.get()));
        notes.Clear();
        notes.AddNote(note.get());
        EXPECT_EQ(notes.GetNoteCountAt(c.row), 1) << c.pitch;
        EXPECT_EQ(note->GetSemitone(), c.row) << c.pitch;
        EXPECT_EQ(notes.IndexOf(note.get()), 0) << c.pitch;
    }
    EXPECT_EQ(notes.GetNoteCountAt(128), 0);
    EXPECT_EQ(notes.GetNoteAt(-1, 0), nullptr);
    EXPECT_EQ(notes.AddNewNote(999, 0.0, 1.0, 100)->GetSemitone(), 127);

    // A note held by a recording pass still takes its row's pitch and keeps its record cursor.
    NoteData::Ptr recorded = new NoteData();
    recorded->SetSemitone(200);
    recorded->SetRecording(true);
    recorded->SetRecordCursor(3);
    notes.AddNote(recorded.get());
    EXPECT_EQ(recorded->GetSemitone(), 127);
    EXPECT_TRUE(recorded->IsRecording());
    EXPECT_EQ(recorded->GetRecordCursor(), 3);
    EXPECT_GE(notes.IndexOf(recorded.get()), 0);
}

TEST(SemitoneArray, AddedNoteIsCutBeforeItsFollowerAndBecomesTheFocus)
{
    using namespace NoteArrayTestDetail;
    SemitoneArray notes;
    notes.AddNewNote(60, 2.0, 2.0, 100);
    const auto added = MakeNote(1.0, 3.0);
    added->SetSemitone(60);
    notes.AddNote(added.get());
    EXPECT_EQ(Describe(*notes.GetRow(60)), "[1.00000,1.99999) [2.00000,4.00000)");
    EXPECT_TRUE(added->IsSelected());
    EXPECT_EQ(notes.GetCurrentFocus(), nullptr);
    EXPECT_EQ(notes.GetFocusNote(), added.get());

    double earliest = 0, latest = 0;
    int lowest = 0, highest = 0;
    SemitoneArray().GetExtent(earliest, latest, lowest, highest);
    EXPECT_EQ(earliest, 2147483647.0);
    EXPECT_EQ(latest, 0.0);
    EXPECT_EQ(lowest, 2147483647);
    EXPECT_EQ(highest, -1);
    notes.AddNewNote(10, 0.5, 1.0, 100);
    notes.GetExtent(earliest, latest, lowest, highest);
    EXPECT_EQ(earliest, 0.5);
    EXPECT_EQ(latest, 4.0);
    EXPECT_EQ(lowest, 10);
    EXPECT_EQ(highest, 60);
}

TEST(SemitoneArray, DeselectAllRemembersTheFocusNotesMpeLane)
{
    SemitoneArray notes;
    auto* first = notes.AddNewNote(60, 0.0, 1.0, 100);
    notes.SetFocusNote(first, true);
    first->SetMidiChannel(2);
    first->SetMpeFunction(495);
    notes.DeselectAll();
    EXPECT_EQ(first->GetMpeFunction(), 0);
    EXPECT_FALSE(first->IsSelected());
    EXPECT_EQ(notes.GetFocusNote(), nullptr);
    auto* second = notes.AddNewNote(62, 0.0, 1.0, 100);
    notes.SetFocusNote(second, true);
    EXPECT_EQ(second->GetMpeFunction(), 495);
}

TEST(SemitoneArray, RowEditsRenumberAndKeepOneHundredTwentyEightRows)
{
    SemitoneArray notes;
    auto* at60 = notes.AddNewNote(60, 0.0, 1.0, 100);
    notes.AddNewNote(127, 0.0, 1.0, 100);
    auto* at125 = notes.AddNewNote(125, 2.0, 1.0, 100);

    // One selected note would leave the range: nothing moves at all.
    notes.DeselectAll();
    at60->SetSelectedFlag(true);
    at125->SetSelectedFlag(true);
    notes.TransposeNotes(5, false, 0, 127, nullptr);
    EXPECT_EQ(at60->GetSemitone(), 60);
    EXPECT_EQ(notes.GetNoteCountAt(125), 1);
    notes.TransposeNotes(-2, false, 0, 127, nullptr);
    EXPECT_EQ(at60->GetSemitone(), 58);
    EXPECT_EQ(notes.GetNoteAt(58, 0), at60);
    EXPECT_EQ(notes.GetNoteAt(123, 0), at125);

    notes.InsertSemitone(58);
    EXPECT_EQ(notes.GetNoteAt(59, 0), at60);
    EXPECT_EQ(at60->GetSemitone(), 59);
    EXPECT_EQ(notes.GetNoteCountAt(127), 0);      // the former top row is gone
    EXPECT_EQ(notes.GetNoteCount(), 2);
    EXPECT_NE(notes.GetRow(127), nullptr);
    EXPECT_EQ(notes.GetRow(128), nullptr);

    notes.DuplicateSemitone(59);
    EXPECT_EQ(notes.GetNoteCountAt(60), 1);
    EXPECT_EQ(notes.GetNoteAt(60, 0)->GetSemitone(), 60);
    EXPECT_NE(notes.GetNoteAt(60, 0), at60);
    notes.RemoveSemitone(59);
    EXPECT_EQ(notes.GetNoteAt(59, 0)->GetSemitone(), 59);
    EXPECT_EQ(notes.GetNoteCount(), 2);
    notes.SwapSemitones(59, 10);
    EXPECT_EQ(notes.GetNoteAt(10, 0)->GetSemitone(), 10);
    notes.SwapSemitones(-1, 300);                 // out of range: nothing
    EXPECT_EQ(notes.GetNoteCount(), 2);
}

TEST(SemitoneArray, RangeEditsClearFillCopyAndSwing)
{
    using namespace NoteArrayTestDetail;
    SemitoneArray notes;
    notes.AddNewNote(40, -0.5, 3.5, 100);         // starts before 0: cleared although its middle is outside
    notes.ClearRange(40, 0.0, 1.0);
    EXPECT_EQ(notes.GetNoteCountAt(40), 0);

    notes.FillRepeated(60, 0.0, 1.0, 100, 0.25, 0.25);
    EXPECT_EQ(Describe(*notes.GetRow(60)), "[0.00000,0.25000) [0.25000,0.50000) [0.50000,0.75000) [0.75000,1.00000)");
    EXPECT_EQ(notes.GetNoteAt(60, 2)->GetVelocity(), 100);
    notes.FillRepeated(60, 0.0, 1.0, 100, 0.25, 0.0);   // no step: nothing, not an endless loop
    EXPECT_EQ(notes.GetNoteCountAt(60), 4);

    // The destination is cleared before the source is read: [2, 4) copied to 3 keeps only the
    // note at 2 (moved to 3) since the note at 3 was cleared first.
    SemitoneArray copyFrom;
    copyFrom.AddNewNote(50, 2.0, 0.5, 100);
    copyFrom.AddNewNote(50, 3.0, 0.5, 100);
    copyFrom.CopyRange(2.0, 4.0, 3.0);
    EXPECT_EQ(Describe(*copyFrom.GetRow(50)), "[2.00000,2.50000) [3.00000,3.50000)");
    EXPECT_EQ(copyFrom.GetNoteCount(), 2);

    SwingPreset::Ptr preset = new SwingPreset();
    preset->SetLength(1.0);
    preset->AddBeat(0.5, -0.1);
    SemitoneArray swung;
    auto* first = swung.AddNewNote(70, 0.0, 0.5, 100);
    auto* second = swung.AddNewNote(70, 0.5, 0.5, 100);
    swung.ApplySwing(preset.get(), 0.0);
    EXPECT_NEAR(second->GetPlayStart(), 0.4, 1e-12);
    EXPECT_NEAR(first->GetPlayEnd(), 0.4, 1e-12);
    swung.ApplySwing(nullptr, 0.0);
    EXPECT_DOUBLE_EQ(first->GetPlayEnd(), 0.5);
}

// Two stores copied into each other from two threads at once: each copy takes one lock at a
// time, so neither waits for the other for ever, and every copy is whole (one source's notes,
// never a mix). The stores live as long as the threads even if they were to hang.
TEST(SemitoneArray, CopiesBothWaysAtOnceNeitherDeadlockNorMix)
{
    struct Shared
    {
        SemitoneArray a, b;
        std::atomic<int> finished { 0 };
    };
    auto shared = std::make_shared<Shared>();
    for (int i = 0; i < 3; ++i)
        shared->a.AddNewNote(60, i, 0.5, 100);
    for (int i = 0; i < 5; ++i)
        shared->b.AddNewNote(72, i, 0.25, 90);

    constexpr int copies = 200;
    std::thread aFromB([shared] { for (int i = 0; i < copies; ++i) shared->a.CopyFrom(shared->b); ++shared->finished; });
    std::thread bFromA([shared] { for (int i = 0; i < copies; ++i) shared->b.CopyFrom(shared->a); ++shared->finished; });
    for (int waited = 0; waited < 20000 && shared->finished.load() < 2; waited += 10)
        juce::Thread::sleep(10);
    if (shared->finished.load() < 2)
    {
        aFromB.detach();
        bFromA.detach();
        FAIL() << "the two copies wait for each other";
    }
    aFromB.join();
    bFromA.join();

    for (auto* store : { &shared->a, &shared->b })
    {
        const bool fromA = store->GetNoteCountAt(60) == 3 && store->GetNoteCount() == 3;
        const bool fromB = store->GetNoteCountAt(72) == 5 && store->GetNoteCount() == 5;
        EXPECT_TRUE(fromA || fromB) << store->GetNoteCountAt(60) << " + " << store->GetNoteCountAt(72);
    }
}
