#pragma once
// Song building blocks shared by the song tests and the song reader's fuzz target (which writes
// its seed songs with them).
#include "hosting/InternalPluginFactory.h"
#include "hosting/StreamProcessorData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"

namespace TestSongs
{
// An audio-effect slot running the built-in processor of the type (empty when there is none).
inline StreamProcessorData::Ptr MakeBuiltInSlot(int type)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
    if (auto processor = CreateInternalPlugin(type, nullptr, false))
        slot->SetPluginInstanceAndPrepare(processor.get(), StreamProcessorData::kindInternal, true);
    return slot;
}

// An instrument slot without a processor, added to the rack's first chain and selected there.
// With mpe the rack plays MPE (RackData::IsFirstProcessorMarked, for a note rack).
inline StreamProcessorData* AddSelectedInstrumentSlot(RackData& rack, bool mpe)
{
    auto* chain = rack.GetFirstChain();
    if (chain == nullptr)
        return nullptr;
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(StreamProcessorData::typeInstrument);
    slot->SetMpeEnabled(mpe);
    chain->AddSlot(slot.get(), -1);
    for (int i = 0; i < chain->GetNumChildren(); ++i)
        if (chain->GetSlot(i) == slot.get())
            chain->SelectChild(i, true);
    return slot.get();
}

// A track of the type with a rack of its own in the song's bank; the rack's chain holds the
// built-in processor when one is given.
inline TrackData* AddTrack(SongData& song, int type, const juce::String& name, int rackType, int builtIn)
{
    RackData::Ptr rack = new RackData(rackType);
    rack->SetName(name + " Rack", true);
    rack->LoadChainFile({});
    if (builtIn > 0 && rack->GetFirstChain() != nullptr)
        rack->GetFirstChain()->AddSlot(MakeBuiltInSlot(builtIn).get(), -1);
    song.GetRackBank()->AddRack(rack.get(), -1);

    TrackData::Ptr track = new TrackData(type);
    track->SetName(name, true);
    track->SetRack(rack.get());
    song.InsertTrack(track.get(), -1);
    return track.get();
}
} // namespace TestSongs
