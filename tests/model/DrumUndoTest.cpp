#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "common/TestProcessors.h"
#include "hosting/StreamProcessorData.h"
#include "instruments/DrumMidiMap.h"
#include "instruments/DrumSampler.h"
#include "model/DrumKitUndo.h"
#include "model/DrumSoundUndo.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/TrackData.h"

#include <vector>

namespace DrumUndoTestDetail
{
// A drum machine in a holder, its MIDI map in the test home; the kit holds `numSounds` sounds.
CountedProcessor::Ptr MakeDrumMachine(const TestHome& home, int numSounds)
{
    auto drums = std::make_unique<DrumSampler>(new DrumMidiMap(home.GetFolder().getChildFile("drum_midi_map.xml")));
    drums->ClearKit();
    while (drums->GetNumSounds(true) < numSounds)
        drums->AddEmptySound(false);
    return new CountedProcessor(std::move(drums));
}

// An instrument slot holding the processor.
StreamProcessorData::Ptr MakeInstrumentSlot(CountedProcessor* processor)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(StreamProcessorData::typeInstrument);
    if (processor != nullptr)
        slot->SetPluginInstanceAndPrepare(processor, StreamProcessorData::kindInternal, true);
    return slot;
}

// A note rack whose first chain holds the slot as its instrument.
RackData::Ptr MakeRack(StreamProcessorData* slot)
{
    RackData::Ptr rack = new RackData(RackData::typeNote);
    rack->LoadChainFile({});
    rack->GetFirstChain()->AddSlot(slot, -1);
    return rack;
}

// A drum track playing a drum machine, with one drum-sound sub track fed by its slot.
struct DrumTrack
{
    explicit DrumTrack(int numSounds = 5)
        : holder(MakeDrumMachine(home, numSounds)),
          slot(MakeInstrumentSlot(holder.get())),
          rack(MakeRack(slot.get())),
          track(new TrackData(TrackData::instrumentTrackType))
    {
        track->SetRack(rack.get());

        soundTrack = new TrackData(TrackData::instrumentTrackType);
        soundRack = MakeRack(MakeInstrumentSlot(nullptr).get());
        soundRack->GetFirstChain()->SetSubTrackMasterInstrument(slot.get());
        soundTrack->SetRack(soundRack.get());
        soundTrack->SetSubTrackMaster(track.get());
    }

    DrumSampler& Drums() const { return *holder->GetAs<DrumSampler>(); }

    std::vector<DrumSound*> Sounds() const
    {
        std::vector<DrumSound*> result;
        for (int i = 0; i < Drums().GetNumSounds(true); ++i)
            result.push_back(Drums().GetSound(i).get());
        return result;
    }

    TestHome home;
    CountedProcessor::Ptr holder;
    StreamProcessorData::Ptr slot;
    RackData::Ptr rack;
    TrackData::Ptr track;
    RackData::Ptr soundRack;
    TrackData::Ptr soundTrack;
};
} // namespace DrumUndoTestDetail

using namespace DrumUndoTestDetail;

//==============================================================================
TEST(DrumAccessorsTest, TracksAndSlotsFindTheirDrumMachine)
{
    DrumTrack drums;
    auto* machine = &drums.Drums();

    EXPECT_TRUE(drums.track->IsDrumTrack()) << "a rack holding the drum machine makes a drum track";
    EXPECT_EQ(drums.slot->GetDrumSampler(), machine);
    EXPECT_EQ(drums.track->GetDrumSamplerOfDrumTrack(), machine);
    EXPECT_EQ(drums.track->GetDrumSampler(), machine);
    EXPECT_EQ(drums.track->GetDrumSamplerSlot(), drums.slot.get());

    ASSERT_TRUE(drums.soundTrack->IsDrumSoundTrack());
    EXPECT_EQ(drums.soundTrack->GetDrumSampler(), machine) << "a drum-sound track plays its master's";
    EXPECT_EQ(drums.soundTrack->GetDrumSamplerSlot(), drums.slot.get());
    EXPECT_EQ(drums.soundTrack->GetDrumSamplerOfDrumTrack(), nullptr);

    drums.soundRack->GetFirstChain()->SetSubTrackMasterInstrument(nullptr);
    EXPECT_EQ(drums.soundTrack->GetDrumSampler(), machine) << "without the link: the master's own";

    auto other = MakeInstrumentSlot(MakeCountedTestProcessor(std::make_unique<DcAddingProcessor>()).get());
    EXPECT_EQ(other->GetDrumSampler(), nullptr) << "another built-in processor";
    TrackData::Ptr plain = new TrackData(TrackData::instrumentTrackType);
    plain->SetRack(MakeRack(other.get()).get());
    EXPECT_FALSE(plain->IsDrumTrack());
    EXPECT_EQ(plain->GetDrumSampler(), nullptr);
    EXPECT_EQ(plain->GetDrumSamplerSlot(), nullptr);

    drums.slot->SetOwnerId(6);
    EXPECT_EQ(machine->GetOwnerId(), 6) << "the slot hands its owner id to the drum machine";
    EXPECT_EQ(machine->GetSound(2)->GetMeterId(), 6 + 2 + 1);
}

//==============================================================================
TEST(DrumKitUndoTest, RestorePutsTheKeptDrumMachineBackIntoTheSlot)
{
    DrumTrack drums;
    drums.Drums().SetSoundName(1, "Kick");
    DrumKitUndo::Ptr record = new DrumKitUndo(drums.slot.get());
    EXPECT_EQ(record->GetTarget(), nullptr);

    TestHome home;
    auto loaded = MakeDrumMachine(home, 4);
    drums.slot->SetPluginInstanceAndPrepare(loaded.get(), StreamProcessorData::kindInternal, true);
    auto redo = record->CloneCurrent();
    ASSERT_EQ(drums.slot->GetDrumSampler(), loaded->GetAs<DrumSampler>());

    auto* kept = drums.holder->GetAs<DrumSampler>();
    drums.holder = nullptr;   // only the record and the slot hold it from here on
    record->Restore();
    EXPECT_EQ(drums.slot->GetDrumSampler(), kept);
    EXPECT_EQ(kept->GetSoundName(1), "Kick") << "the kit comes back as it was";
    EXPECT_EQ(drums.track->GetDrumSampler(), kept);

    redo->Restore();
    EXPECT_EQ(drums.slot->GetDrumSampler(), loaded->GetAs<DrumSampler>());
}

TEST(DrumKitUndoTest, SlotsWithoutABuiltInDrumMachineAreLeftAlone)
{
    TestHome home;
    auto holder = MakeDrumMachine(home, 4);
    auto other = MakeCountedTestProcessor(std::make_unique<DcAddingProcessor>());
    auto slot = MakeInstrumentSlot(other.get());

    DrumKitUndo::Ptr empty = new DrumKitUndo(slot.get());
    EXPECT_EQ(empty->GetKeptDrumMachine(), nullptr);
    empty->Restore();
    EXPECT_EQ(slot->GetCountedProcessor(), other.get());

    auto drumSlot = MakeInstrumentSlot(holder.get());
    DrumKitUndo::Ptr record = new DrumKitUndo(drumSlot.get());
    drumSlot->SetPluginInstanceAndPrepare(nullptr, StreamProcessorData::kindNone, false);
    record->Restore();
    EXPECT_EQ(drumSlot->GetCountedProcessor(), nullptr) << "a slot that holds no built-in processor now";
    DrumKitUndo::Ptr none = new DrumKitUndo(nullptr);
    none->Restore();
    EXPECT_NE(none->CloneCurrent(), nullptr);
}

//==============================================================================
// The kit's sounds come back as the same objects in their order, with the selected sound, and
// the notes of the track's timeline pattern and clip come back with them.
TEST(DrumSoundUndoTest, RestoreBringsBackTheSoundsTheSelectionAndTheNotes)
{
    DrumTrack drums(5);
    auto& machine = drums.Drums();
    machine.SetSelectedSound(2);
    const auto before = drums.Sounds();

    auto* pattern = drums.track->NewPattern(0.0, 4.0, false);
    ASSERT_NE(pattern, nullptr);
    ASSERT_TRUE(pattern->IsDrumPattern());
    auto* kick = pattern->AddNewNote(36, 0.0, 0.25);
    pattern->AddNewNote(38, 1.0, 1.25);
    auto* clip = drums.track->NewClip(0, 4.0, PatternData::drumPattern);
    ASSERT_NE(clip, nullptr);
    clip->AddNewNote(37, 2.0, 2.25);

    DrumSoundUndo::Ptr record = new DrumSoundUndo(drums.track.get());
    EXPECT_EQ(record->GetTarget(), drums.track.get());
    EXPECT_EQ(record->GetNumPatternRecords(), 2);

    machine.RemoveSound(1);
    machine.MoveSound(0, 3);
    machine.AddEmptySound(false);
    machine.SetSelectedSound(0);
    pattern->RemoveAllNotes();
    pattern->AddNewNote(40, 3.0, 3.25);
    clip->RemoveAllNotes();
    auto redo = record->CloneCurrent();

    record->Restore();
    EXPECT_EQ(drums.Sounds(), before);
    EXPECT_EQ(machine.GetSelectedSoundIndex(), 2);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(machine.GetSoundNote(i), 36 + i);
        EXPECT_EQ(machine.GetSound(i)->IsSelected(), i == 2) << i;
    }
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(36), 1);
    EXPECT_EQ(pattern->GetNoteAtSemitone(36, 0), kick) << "the same note object";
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(38), 1);
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(40), 0) << "a note added since is gone";
    EXPECT_EQ(clip->GetNumNotesAtSemitone(37), 1);

    redo->Restore();
    EXPECT_EQ(machine.GetNumSounds(true), 5);
    EXPECT_EQ(machine.GetSelectedSoundIndex(), 0);
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(40), 1);
    EXPECT_EQ(clip->GetNumNotesAtSemitone(37), 0);
}

// A drum-sound track's record is the master's kit; the sound an audition put into the kit is
// kept as the sound it holds aside, or left out for the preview slot.
TEST(DrumSoundUndoTest, AuditionedSoundsAreKeptAsTheReservedSound)
{
    DrumTrack drums(4);
    auto& machine = drums.Drums();
    const auto before = drums.Sounds();
    machine.SetSelectedSound(1);
    DrumSound::Ptr auditioned = new DrumSound();
    machine.PlaceAuditionSound(auditioned.get(), false);
    ASSERT_EQ(machine.GetSound(1).get(), auditioned.get());

    DrumSoundUndo::Ptr inPlace = new DrumSoundUndo(drums.soundTrack.get());
    EXPECT_EQ(inPlace->GetDrumSampler(), &machine);
    ASSERT_EQ(inPlace->GetEntries().size(), 4u);
    EXPECT_EQ(inPlace->GetEntries()[1].sound.get(), before[1]) << "the replaced sound, not the audition";
    inPlace->Restore();
    EXPECT_EQ(machine.GetSound(1).get(), before[1]);
    machine.EndAudition();

    DrumSound::Ptr preview = new DrumSound();
    machine.PlaceAuditionSound(preview.get(), true);
    ASSERT_EQ(machine.GetSound(0).get(), preview.get());
    DrumSoundUndo::Ptr slotted = new DrumSoundUndo(drums.track.get());
    for (const auto& entry : slotted->GetEntries())
        EXPECT_NE(entry.sound.get(), preview.get()) << "the preview slot's sound is left out";
    EXPECT_EQ(slotted->GetEntries().size(), 2u) << "one less is counted while a preview plays";

    TrackData::Ptr plain = new TrackData(TrackData::instrumentTrackType);
    DrumSoundUndo::Ptr noMachine = new DrumSoundUndo(plain.get());
    EXPECT_EQ(noMachine->GetDrumSampler(), nullptr);
    EXPECT_TRUE(noMachine->GetEntries().empty());
    noMachine->Restore();
}
