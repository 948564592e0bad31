#include "model/TrackData.h"

#include "hosting/StreamProcessorData.h"
#include "instruments/DrumSampler.h"
#include "model/RackData.h"

//==============================================================================
DrumSampler* TrackData::GetDrumSamplerOfDrumTrack() const
{
    auto* slot = rack != nullptr ? rack->GetFirstChainSelectedSlot() : nullptr;
    return slot != nullptr ? slot->GetDrumSampler() : nullptr;
}

StreamProcessorData* TrackData::GetDrumSamplerSlot() const
{
    if (IsDrumSoundTrack())
    {
        // The master's slot that feeds this track; a track not linked to one yet plays its
        // master's drum machine.
        auto* feeding = GetSubTrackMasterInstrument();
        if (feeding != nullptr && feeding->GetDrumSampler() != nullptr)
            return feeding;
        auto* master = GetSubTrackMaster();
        return master != nullptr && master->GetDrumSamplerOfDrumTrack() != nullptr
                   ? master->GetRack()->GetFirstChainSelectedSlot()
                   : nullptr;
    }
    if (! IsDrumTrack() || GetDrumSamplerOfDrumTrack() == nullptr)
        return nullptr;
    return rack->GetFirstChainSelectedSlot();
}

DrumSampler* TrackData::GetDrumSampler() const
{
    auto* slot = GetDrumSamplerSlot();
    return slot != nullptr ? slot->GetDrumSampler() : nullptr;
}
