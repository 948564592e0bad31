#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "common/TestProcessors.h"
#include "hosting/StreamProcessorData.h"
#include "instruments/DrumMidiMap.h"
#include "instruments/DrumSampler.h"
#include "model/DrumKitUndo.h"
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
