// The graph server's target getters: from the open set through the selection to the model object
// that a request names.
#include "server/GraphTE.h"

#include "hosting/InternalPlugin.h"
#include "hosting/InternalPluginTypes.h"
#include "hosting/StreamProcessorData.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSound.h"
#include "model/AutoTestData.h"
#include "model/AutomationCurve.h"
#include "model/AutomationSet.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/ProjectData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

namespace GraphTETargets
{
// The index a request value names: the int of an int value, -1 (the selected child) for any
// other kind.
int IndexOf(const DataVar& value)
{
    return value.GetKind() == DataVar::kindInt ? value.GetInt() : -1;
}

// The curve at the index of the set (a negative index: its selected curve). The set holds it.
AutomationCurve* CurveOf(const AutomationSet* set, int index)
{
    return set != nullptr ? set->GetCurve(index).get() : nullptr;
}
} // namespace GraphTETargets

//==============================================================================
SetData* GraphTE::GetSet() const
{
    return project != nullptr ? project->GetSet() : nullptr;
}

SongData* GraphTE::GetSong(int index) const
{
    const juce::ReferenceCountedObjectPtr<SetData> set = GetSet();
    return set != nullptr ? set->GetSongAt(index) : nullptr;
}

SongData* GraphTE::GetSongByVar(const DataVar& value) const
{
    return GetSong(GraphTETargets::IndexOf(value));
}

TrackData* GraphTE::GetTrack(int index) const
{
    const SongData::Ptr song = GetSong(-1);
    return song != nullptr ? song->GetTrack(index) : nullptr;
}

TrackData* GraphTE::GetTrackByVar(const DataVar& value) const
{
    return GetTrack(GraphTETargets::IndexOf(value));
}

//==============================================================================
PatternData* GraphTE::GetPattern(int index) const
{
    const SongData::Ptr song = GetSong(-1);
    if (song == nullptr)
        return nullptr;

    TrackData::Ptr track = song->GetTrack(-1);
    // A drum-sound track shows its drum track's patterns.
    if (track != nullptr && track->IsDrumSoundTrack())
        track = track->GetSubTrackMaster();
    if (track == nullptr)
        return nullptr;

    if (song->IsClipGridView())
        return track->GetClipPattern(index).get(); // the slot keeps the clip
    return track->GetPattern(index);
}

PatternData* GraphTE::GetPatternByVar(const DataVar& value) const
{
    return GetPattern(GraphTETargets::IndexOf(value));
}

PatternData* GraphTE::GetTimelinePattern(int index) const
{
    const TrackData::Ptr track = GetTrack(-1);
    return track != nullptr ? track->GetPattern(index) : nullptr;
}

PatternData* GraphTE::GetTimelinePatternByVar(const DataVar& value) const
{
    return GetTimelinePattern(GraphTETargets::IndexOf(value));
}

ClipPatternData* GraphTE::GetClipPattern(int index) const
{
    const TrackData::Ptr track = GetTrack(-1);
    return track != nullptr ? track->GetClipPattern(index).get() : nullptr;
}

ClipPatternData* GraphTE::GetClipPatternByVar(const DataVar& value) const
{
    return GetClipPattern(GraphTETargets::IndexOf(value));
}

ClipSceneData* GraphTE::GetClipScene(int index) const
{
    const SongData::Ptr song = GetSong(-1);
    if (song == nullptr)
        return nullptr;
    const ClipSceneListData::Ptr scenes = song->GetClipScenes();
    return scenes != nullptr ? scenes->GetScene(index) : nullptr;
}

ClipSceneData* GraphTE::GetClipSceneByVar(const DataVar& value) const
{
    return GetClipScene(GraphTETargets::IndexOf(value));
}

NoteData* GraphTE::GetNote(int semitone, int index) const
{
    const PatternData::Ptr pattern = GetPattern(-1);
    if (pattern == nullptr)
        return nullptr;
    if (semitone < 0 || index < 0)
        return pattern->GetFocusNote();
    return pattern->GetNoteAtSemitone(semitone, index);
}

NoteData* GraphTE::GetNoteByVar(const DataVar& semitone, const DataVar& index) const
{
    if (index.GetKind() != DataVar::kindInt)
        return GetNote(-1, -1);
    return GetNote(GraphTETargets::IndexOf(semitone), index.GetInt());
}

//==============================================================================
RackData* GraphTE::GetRack(int index) const
{
    const juce::ReferenceCountedObjectPtr<SetData> set = GetSet();
    if (set == nullptr)
        return nullptr;
    if (set->IsMasterBusSelected())
        return set->GetMasterBus();

    const SongData::Ptr song = set->GetSongAt(-1);
    if (song == nullptr || song->GetRackBank() == nullptr)
        return nullptr;
    // The bank's own GetRack names no selected rack; the list's GetChild does.
    return dynamic_cast<RackData*>(song->GetRackBank()->GetChild(index));
}

RackData* GraphTE::GetRackByVar(const DataVar& value) const
{
    return GetRack(GraphTETargets::IndexOf(value));
}

RackData* GraphTE::GetMasterRack() const
{
    const juce::ReferenceCountedObjectPtr<SetData> set = GetSet();
    return set != nullptr ? set->GetMasterBus() : nullptr;
}

RackBankData* GraphTE::GetSongRackList() const
{
    const juce::ReferenceCountedObjectPtr<SetData> set = GetSet();
    if (set == nullptr || set->IsMasterBusSelected())
        return nullptr;
    const SongData::Ptr song = set->GetSongAt(-1);
    return song != nullptr ? song->GetRackBank() : nullptr;
}

//==============================================================================
SignalChainData* GraphTE::GetSignalChain(int index) const
{
    if (IsDrumSoundTrackSelected())
    {
        const DrumSound::Ptr sound = GetDrumSoundByVar({});
        return sound != nullptr ? sound->GetSignalChain() : nullptr;
    }

    // The selected rack rather than the selected track's: selecting a track selects its rack in
    // the bank, and in the master view no track is selected while the master rack's chains are
    // the ones the requests mean.
    const RackData::Ptr rack = GetRack(-1);
    return rack != nullptr ? rack->GetChain(index) : nullptr;
}

SignalChainData* GraphTE::GetSignalChainByVar(const DataVar& value) const
{
    return GetSignalChain(GraphTETargets::IndexOf(value));
}

StreamProcessorData* GraphTE::GetStreamProcessor(int index) const
{
    if (IsDrumSoundTrackSelected())
        return GetDrumSoundSlot(index);

    const SignalChainData::Ptr chain = GetSignalChain(-1);
    return chain != nullptr ? chain->GetSlot(index) : nullptr;
}

StreamProcessorData* GraphTE::GetStreamProcessorByVar(const DataVar& value) const
{
    return GetStreamProcessor(GraphTETargets::IndexOf(value));
}

StreamProcessorData* GraphTE::GetSelectedSlotOfChain() const
{
    const SignalChainData::Ptr chain = GetSignalChain(-1);
    return chain != nullptr ? chain->GetSelectedSlot() : nullptr;
}

InternalPlugin* GraphTE::GetSamplerInstrument() const
{
    const StreamProcessorData::Ptr slot = GetStreamProcessor(-1);
    if (slot == nullptr || ! slot->IsInternalPluginType(kInternalPluginSampler))
        return nullptr;
    return slot->GetInternalPlugin();
}

//==============================================================================
bool GraphTE::IsDrumSoundTrackSelected() const
{
    const TrackData::Ptr track = GetTrack(-1);
    return track != nullptr && track->IsDrumSoundTrack();
}

DrumSampler* GraphTE::GetDrumSampler() const
{
    // The drum machine lives in a processor slot, which keeps it while the request runs.
    const TrackData::Ptr track = GetTrack(-1);
    if (track == nullptr)
        return nullptr;
    return track->IsDrumSoundTrack() ? track->GetDrumSampler() : track->GetDrumSamplerOfDrumTrack();
}

DrumSound* GraphTE::GetDrumSoundByVar(const DataVar& value) const
{
    auto* sampler = GetDrumSampler();
    // The kit keeps the sound.
    return sampler != nullptr ? sampler->GetSound(GraphTETargets::IndexOf(value)).get() : nullptr;
}

StreamProcessorData* GraphTE::GetDrumSoundSlot(int index) const
{
    const DrumSound::Ptr sound = GetDrumSoundByVar({});
    if (sound == nullptr)
        return nullptr;
    const SignalChainData::Ptr chain = sound->GetSignalChain();
    return chain != nullptr ? chain->GetSlot(index) : nullptr;
}

//==============================================================================
AutomationCurve* GraphTE::GetPatternCurve(int index) const
{
    const PatternData::Ptr pattern = GetPattern(-1);
    return pattern != nullptr ? GraphTETargets::CurveOf(pattern->GetAutomationSet(), index) : nullptr;
}

AutomationCurve* GraphTE::GetPatternCurveByVar(const DataVar& value) const
{
    return GetPatternCurve(GraphTETargets::IndexOf(value));
}

AutomationCurve* GraphTE::GetRackCurve(int index) const
{
    const RackData::Ptr rack = GetRack(-1);
    return rack != nullptr ? GraphTETargets::CurveOf(rack->GetAutomationSet(), index) : nullptr;
}

AutomationCurve* GraphTE::GetRackCurveByVar(const DataVar& value) const
{
    return GetRackCurve(GraphTETargets::IndexOf(value));
}

AutomationCurve* GraphTE::GetDrumSoundCurve(int index) const
{
    const PatternData::Ptr pattern = GetPattern(-1);
    const DrumSound::Ptr sound = GetDrumSoundByVar({});
    if (pattern == nullptr || sound == nullptr)
        return nullptr;
    return GraphTETargets::CurveOf(pattern->FindDrumSoundAutomationSet(sound->GetUid()), index);
}

AutomationCurve* GraphTE::GetDrumSoundCurveByVar(const DataVar& value) const
{
    return GetDrumSoundCurve(GraphTETargets::IndexOf(value));
}

AutomationCurve* GraphTE::GetMpeCurve() const
{
    const NoteData::Ptr note = GetNote(-1, -1);
    return note != nullptr ? note->GetMpeCurve(0) : nullptr;
}

AutomationCurve* GraphTE::GetCurveOfType(int dataType, int index) const
{
    switch (dataType)
    {
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_PATTERN_AUTOMATION_CURVE:
            return GetPatternCurve(index);
        case DT_RACK_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_CURVE:
            return GetRackCurve(index);
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
            return GetDrumSoundCurve(index);
        case DT_MPE_NOTE_AUTOMATION_POINT:
        case DT_MPE_NOTE_AUTOMATION_CURVE:
            return GetMpeCurve();
        default:
            return nullptr;
    }
}

AutomationCurve* GraphTE::GetCurveOfTypeByVar(int dataType, const DataVar& value) const
{
    return GetCurveOfType(dataType, GraphTETargets::IndexOf(value));
}

//==============================================================================
AutoTestData* GraphTE::GetAutoTest() const
{
    const SongData::Ptr song = GetSong(-1);
    return song != nullptr ? song->GetAutoTest() : nullptr;
}
