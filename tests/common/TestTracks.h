#pragma once
#include "hosting/StreamProcessorData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/TrackData.h"

//==============================================================================
// Tracks built for the tests.
namespace TestTracks
{
// A send track whose rack holds one audio chain with one empty effect slot, so that sends reach it.
inline TrackData::Ptr MakeSendTrack()
{
    TrackData::Ptr track = new TrackData(TrackData::sendTrackType);
    RackData::Ptr rack = new RackData(RackData::typeAudio);
    rack->LoadChainFile({});
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
    rack->GetFirstChain()->AddSlot(slot.get(), -1);
    track->SetRack(rack.get());
    return track;
}
} // namespace TestTracks
