// The graph server as the undo stack's host: which object a change names, the records of the
// structural snapshots made from the current selection, the value record and the change notice.
#include "server/GraphTE.h"

#include "hosting/StreamProcessorData.h"
#include "instruments/DrumSound.h"
#include "model/DrumKitUndo.h"
#include "model/DrumSoundUndo.h"
#include "model/AutomationCurve.h"
#include "model/AutomationCurveListUndo.h"
#include "model/AutomationPointListUndo.h"
#include "model/AutomationSet.h"
#include "model/ClipPatternGridUndo.h"
#include "model/ClipSceneData.h"
#include "model/NoteEditorUndo.h"
#include "model/PatternData.h"
#include "model/PatternUndo.h"
#include "model/PeekUndo.h"
#include "model/PluginUndo.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SignalChainUndo.h"
#include "model/SongData.h"
#include "model/TimelinePatternGridUndo.h"
#include "model/TrackData.h"
#include "model/TrackListUndo.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

namespace GraphTEUndoDetail
{
// The data function of the undo state notice; it has no name in the vocabulary.
constexpr int kUndoStateChanged = 3;
} // namespace GraphTEUndoDetail

GraphTEObject* GraphTE::ResolveUndoTarget(int dataType, const DataVar& targetValue)
{
    switch (dataType)
    {
        case DT_SONG:               return GetSongByVar(targetValue);
        case DT_TRACK:              return GetTrackByVar(targetValue);
        case DT_PATTERN:            return GetPatternByVar(targetValue);
        case DT_STREAM_PROCESSOR:   return GetStreamProcessorByVar(targetValue);
        case DT_DRUM_SOUND:         return GetDrumSoundByVar(targetValue);
        case DT_CLIP_SCENE:         return GetClipSceneByVar(targetValue);
        default:                    return nullptr;
    }
}

UndoAction::Ptr GraphTE::MakeSnapshotRecord(UndoSnapshotKind kind)
{
    switch (kind)
    {
        case UndoSnapshotKind::TrackList:
            if (auto* song = GetSong(-1))
                return new TrackListUndo(*song);
            return nullptr;

        case UndoSnapshotKind::PatternGrid:
            if (auto* song = GetSong(-1))
            {
                if (song->IsTimelineView() || song->IsRecordClipsToTimeline())
                    return new TimelinePatternGridUndo(*song);
                if (song->IsClipGridView())
                    return new ClipPatternGridUndo(*song);
            }
            return nullptr;

        case UndoSnapshotKind::ClipPatternGrid:
            if (auto* song = GetSong(-1))
                return new ClipPatternGridUndo(*song);
            return nullptr;

        case UndoSnapshotKind::NoteEditor:
            // Made also without a selected pattern: it then holds no notes and restores nothing.
            return new NoteEditorUndo(GetTrack(-1), GetPattern(-1));

        case UndoSnapshotKind::SignalChain:
            if (auto* chain = GetSignalChain(-1))
                return new SignalChainUndo(chain);
            return nullptr;

        case UndoSnapshotKind::Plugin:
            if (auto* slot = GetSelectedSlotOfChain())
                return new PluginUndo(slot);
            return nullptr;

        case UndoSnapshotKind::PatternAutomationPoints:
            if (auto* curve = GetPatternCurve(-1))
                return new AutomationPointListUndo(curve);
            return nullptr;

        case UndoSnapshotKind::RackAutomationPoints:
            if (auto* curve = GetRackCurve(-1))
                return new AutomationPointListUndo(curve);
            return nullptr;

        case UndoSnapshotKind::PatternAutomationCurves:
            if (auto* pattern = GetPattern(-1); pattern != nullptr && pattern->GetAutomationSet() != nullptr)
                return new AutomationCurveListUndo(pattern->GetAutomationSet());
            return nullptr;

        case UndoSnapshotKind::RackAutomationCurves:
            if (auto* rack = GetRack(-1); rack != nullptr && rack->GetAutomationSet() != nullptr)
                return new AutomationCurveListUndo(rack->GetAutomationSet());
            return nullptr;

        case UndoSnapshotKind::DrumSoundAutomationPoints:
            if (auto* curve = GetCurveOfType(DT_DRUM_SOUND_AUTOMATION_POINT, -1))
                return new AutomationPointListUndo(curve);
            return nullptr;

        case UndoSnapshotKind::WholePattern:
            if (auto* pattern = GetPattern(-1))
                return new PatternUndo(pattern);
            return nullptr;

        case UndoSnapshotKind::MpeNoteAutomationPoints:
            if (auto* curve = GetMpeCurve())
                return new AutomationPointListUndo(curve);
            return nullptr;

        case UndoSnapshotKind::DrumKit:
            if (auto* slot = GetSelectedSlotOfChain())
                return new DrumKitUndo(slot);
            return nullptr;

        case UndoSnapshotKind::DrumSounds:
            if (auto* track = GetTrack(-1))
            {
                // A drum-sound track stands for its drum track, whose machine holds the sounds.
                auto* owner = track->IsDrumSoundTrack() && track->GetSubTrackMaster() != nullptr
                                  ? track->GetSubTrackMaster()
                                  : track;
                return new DrumSoundUndo(owner);
            }
            return nullptr;

        case UndoSnapshotKind::DrumSoundAutomationCurves:
        {
            auto* pattern = GetPattern(-1);
            auto* sound = GetDrumSoundByVar({});
            if (pattern == nullptr || sound == nullptr)
                return nullptr;
            if (auto* set = pattern->FindDrumSoundAutomationSet(sound->GetUid()))
                return new AutomationCurveListUndo(set);
            return nullptr;
        }

        case UndoSnapshotKind::None:
        default:
            return nullptr;
    }
}

UndoAction::Ptr GraphTE::MakeValueRecord(GraphTEObject& target, int dataType, int dataFunction,
                                         const DataVar& firstValue, const DataVar& secondValue)
{
    return new PeekUndo(&target, dataType, dataFunction, firstValue, secondValue);
}

void GraphTE::UndoStateChanged()
{
    PostGuiNotice(DT_GLOBAL, GraphTEUndoDetail::kUndoStateChanged, {}, {}, {});
}
