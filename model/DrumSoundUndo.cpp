#include "model/DrumSoundUndo.h"

#include "hosting/StreamProcessorData.h"
#include "instruments/DrumSampler.h"
#include "model/RackData.h"

namespace DrumSoundUndoDetail
{
// The slot holding the drum machine of the record: the master's for a drum-sound track, the
// track's own first chain's otherwise.
StreamProcessorData* DrumMachineSlotOf(const TrackData& track)
{
    if (track.IsDrumSoundTrack())
        return track.GetDrumSamplerSlot();
    auto* rack = track.GetRack();
    auto* slot = rack != nullptr ? rack->GetFirstChainSelectedSlot() : nullptr;
    return slot != nullptr && slot->GetDrumSampler() != nullptr ? slot : nullptr;
}
} // namespace DrumSoundUndoDetail

DrumSoundUndo::DrumSoundUndo(TrackData* owner)
    : UndoAction(owner), track(owner)
{
    if (track == nullptr)
        return;

    if (auto* slot = DrumSoundUndoDetail::DrumMachineSlotOf(*track))
        drumMachine = slot->GetCountedProcessor();

    if (auto* drums = GetDrumSampler())
    {
        const int count = drums->GetNumSounds(true);
        for (int i = 0; i < count; ++i)
        {
            auto sound = drums->GetSound(i);
            if (sound == nullptr)
                continue;
            if (sound->IsPreview())
                sound = drums->GetAuditionReplacedSound();
            if (sound != nullptr)
                entries.push_back({ i, sound });
        }
        selectedIndex = drums->GetSelectedSoundIndex();
    }

    for (int i = 0; i < track->GetNumChildren(); ++i)
        if (auto* pattern = track->GetPattern(i))
            patternRecords.push_back(new NoteEditorUndo(track.get(), pattern));
    for (int i = 0; i < track->GetNumClipSlots(); ++i)
        if (auto clip = track->GetClip(i))
            patternRecords.push_back(new NoteEditorUndo(track.get(), clip.get()));
}

DrumSoundUndo::~DrumSoundUndo()
{
    // Entries last to first, then the objects, then (in the base) the target.
    while (! patternRecords.empty())
        patternRecords.pop_back();
    while (! entries.empty())
        entries.pop_back();
    drumMachine = nullptr;
    track = nullptr;
}

DrumSampler* DrumSoundUndo::GetDrumSampler() const
{
    return drumMachine != nullptr ? drumMachine->GetAs<DrumSampler>() : nullptr;
}

void DrumSoundUndo::Restore()
{
    if (auto* drums = GetDrumSampler())
    {
        drums->RemoveAllSounds();
        for (const auto& entry : entries)
            drums->AppendSound(entry.sound.get());
        drums->SetSelectedSound(selectedIndex);
    }

    if (track != nullptr)
        for (auto& record : patternRecords)
            record->Restore();
}

UndoAction::Ptr DrumSoundUndo::CloneCurrent()
{
    return new DrumSoundUndo(track.get());
}
