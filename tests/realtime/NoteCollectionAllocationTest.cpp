#include <gtest/gtest.h>

#include "model/NoteArray.h"
#include "model/SemitoneArray.h"
#include "realtime/AllocationCounter.h"

#include <vector>

// The pattern fills its rows on the message thread; the counted part is what the audio thread does
// per block: for every pitch, collect the notes that sound in the block into storage the pattern
// reserved beforehand, keeping a cursor per pitch between blocks.
TEST(NoteCollectionAllocation, CollectingNotesOfBlocksAllocatesNothing)
{
    SemitoneArray notes;
    for (int pitch = 36; pitch < 48; ++pitch)
        for (int step = 0; step < 64; ++step)
            notes.AddNewNote(pitch, step * 0.25, 0.125, 100);

    constexpr int capacity = 256;
    std::vector<NoteData*> reserved(capacity, nullptr);
    std::vector<int> cursors(SemitoneArray::numSemitones, -1);
    const double blockBeats = 0.1;
    std::vector<int> collected;
    collected.reserve(1024);

    AllocationCounter counter;
    for (int block = 0; block < 160; ++block)
    {
        const double from = block * blockBeats, to = from + blockBeats;
        int written = 0;
        for (int pitch = 0; pitch < SemitoneArray::numSemitones; ++pitch)
            written += notes.GetRow(pitch)->CollectInRange(from, to, cursors[(size_t) pitch],
                                                           reserved.data() + written, capacity - written);
        collected.push_back(written);   // within the reserved capacity: no allocation
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);

    // The blocks did find the notes: every note sounds in at least one block, and a block inside
    // a note of each of the 12 pitches sees 12 notes.
    int total = 0;
    for (int n : collected)
        total += n;
    EXPECT_GE(total, 12 * 64);
    EXPECT_EQ(collected[0], 12);

    // A caller with less room gets what fits, and the cursor does not skip the rest.
    int cursor = -1;
    NoteData* two[2] = {};
    NoteArray overlapping;
    for (int i = 0; i < 4; ++i)
    {
        NoteData::Ptr note = new NoteData();
        note->SetStart(i * 0.01);
        note->SetEnd(1.0);
        overlapping.AddSorted(note.get());
    }
    EXPECT_EQ(overlapping.CollectInRange(0.0, 0.5, cursor, two, 2), 2);
    EXPECT_EQ(two[0], overlapping.GetNote(0));
    EXPECT_EQ(two[1], overlapping.GetNote(1));
    EXPECT_EQ(cursor, 1);
}
