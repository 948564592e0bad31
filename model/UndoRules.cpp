#include "model/UndoRules.h"

#include "server/RequestVocabulary.h"

#include <algorithm>
#include <initializer_list>

namespace UndoRulesDetail
{
bool Contains(std::initializer_list<int> ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The view switches that record for every data type whose targets resolve.
bool IsViewSwitch(int function)
{
    return Contains({ DF_SHOW_PATTERN_EDITOR, DF_SHOW_PLUGIN_EDITOR, DF_SHOW_INSPECTOR, DF_SHOW_TRACKS,
                      DF_SHOW_ONSCREEN_MIDI_INPUT, DF_SHOW_CLIP_VIEW, DF_SHOW_TIMELINE_VIEW,
                      DF_SHOW_STEP_SEQUENCER, DF_SHOW_MIXER_VIEW },
                    function);
}
} // namespace UndoRulesDetail

UndoSnapshotKind GetUndoSnapshotKind(int dataType, int dataFunction)
{
    if (dataFunction == DF_ENVELOPE_POINT)
        return dataType == DT_PATTERN ? UndoSnapshotKind::WholePattern : UndoSnapshotKind::None;
    if (dataFunction != DF_UNDO)
        return UndoSnapshotKind::None;

    switch (dataType)
    {
        case DT_SONG:
        case DT_TRACK:                          return UndoSnapshotKind::TrackList;
        case DT_PATTERN:                        return UndoSnapshotKind::PatternGrid;
        case DT_NOTE:                           return UndoSnapshotKind::NoteEditor;
        case DT_STREAM_PROCESSOR:               return UndoSnapshotKind::SignalChain;
        case DT_PLUGIN_PROGRAM:                 return UndoSnapshotKind::Plugin;
        case DT_PATTERN_AUTOMATION_POINT:       return UndoSnapshotKind::PatternAutomationPoints;
        case DT_RACK_AUTOMATION_POINT:          return UndoSnapshotKind::RackAutomationPoints;
        case DT_PATTERN_AUTOMATION_CURVE:       return UndoSnapshotKind::PatternAutomationCurves;
        case DT_RACK_AUTOMATION_CURVE:          return UndoSnapshotKind::RackAutomationCurves;
        case DT_DRUM_SOUND:
        case DT_DRUM_AUDIO_FILE_SOUND:          return UndoSnapshotKind::DrumSounds;
        case DT_DRUM_KIT:                       return UndoSnapshotKind::DrumKit;
        case DT_CLIP_SCENE:                     return UndoSnapshotKind::ClipPatternGrid;
        case DT_DRUM_SOUND_AUTOMATION_CURVE:    return UndoSnapshotKind::DrumSoundAutomationCurves;
        case DT_DRUM_SOUND_AUTOMATION_POINT:    return UndoSnapshotKind::DrumSoundAutomationPoints;
        case DT_DRUM_PATTERN:                   return UndoSnapshotKind::WholePattern;
        case DT_MPE_NOTE_AUTOMATION_POINT:      return UndoSnapshotKind::MpeNoteAutomationPoints;
        default:                                return UndoSnapshotKind::None;
    }
}

bool IsValueUndoable(int dataType, int dataFunction)
{
    using UndoRulesDetail::Contains;

    switch (dataType)
    {
        case DT_SONG:
            return UndoRulesDetail::IsViewSwitch(dataFunction)
                   || Contains({ DF_NAME, DF_SOLO, DF_MUTE, DF_PAN, DF_BPM, DF_COLOR, DF_FREEZE, DF_SNAP_TO_GRID,
                                 DF_PLAY_START_MARKER, DF_START_REGION, DF_END_REGION, DF_LOOP,
                                 DF_TIME_SIGNATURE_NUMERATOR, DF_TIME_SIGNATURE_DENOMINATOR, DF_QUANTIZE_STRENGTH,
                                 DF_MOVE_REGION, DF_SCALE_LOCK_ACTIVE, DF_SCALE_LOCK_KEY, DF_SCALE_LOCK_MODE,
                                 DF_OVERDUB, DF_SWING_ACTIVE, DF_SWING_STRENGTH, DF_QUANTIZE_ON_RECORD,
                                 DF_PAN_LOGARITHMIC },
                               dataFunction);
        case DT_TRACK:
            return UndoRulesDetail::IsViewSwitch(dataFunction)
                   || Contains({ DF_NAME, DF_POST_GAIN, DF_PRE_GAIN, DF_SOLO, DF_MUTE, DF_PAN,
                                 DF_MIDI_INPUT_CHANNEL, DF_MIDI_OUTPUT_CHANNEL, DF_FREEZE, DF_INPUT_CHANNEL,
                                 DF_OUTPUT_CHANNEL, DF_MONITOR, DF_ARM_RECORD, DF_MIDI_INPUT_DEVICE_SLOT,
                                 DF_MIDI_OUTPUT_DEVICE_SLOT, DF_OUTPUT_TARGET, DF_HEIGHT, DF_FILTER_LOW_HIGH_CUT,
                                 DF_FILTER_LOW_CUT, DF_FILTER_HIGH_CUT, DF_ICON, DF_SEND_AMOUNT,
                                 DF_PAN_LOGARITHMIC },
                               dataFunction);
        case DT_PATTERN:
            return UndoRulesDetail::IsViewSwitch(dataFunction)
                   || Contains({ DF_NAME, DF_POST_GAIN, DF_BPM, DF_TRANSPOSE, DF_COLOR, DF_DEFAULT_SIZE,
                                 DF_ARM_RECORD, DF_SNAP_TO_GRID, DF_PLAY_START_MARKER, DF_VIEWPORT_UPPER_BOUND,
                                 DF_START_REGION, DF_END_REGION, DF_ACTIVE, DF_LAUNCH_BEAT, DF_LOOP,
                                 DF_MOVE_REGION, DF_TIMESTRETCH, DF_SCALE_LOCK_ACTIVE, DF_PRESERVE_PITCH },
                               dataFunction);
        case DT_STREAM_PROCESSOR:
            return UndoRulesDetail::IsViewSwitch(dataFunction)
                   || Contains({ DF_NAME, DF_POST_GAIN, DF_PRE_GAIN, DF_WET_DRY_MIX, DF_BYPASS, DF_ACTIVE },
                               dataFunction);
        case DT_DRUM_SOUND:
            return UndoRulesDetail::IsViewSwitch(dataFunction)
                   || Contains({ DF_NAME, DF_POST_GAIN, DF_SOLO, DF_MUTE, DF_BYPASS, DF_PAN, DF_BPM,
                                 DF_START_REGION, DF_END_REGION, DF_LINK, DF_PITCH_WHEEL, DF_TIMESTRETCH,
                                 DF_FILTER_LOW_HIGH_CUT, DF_FILTER_LOW_CUT, DF_FILTER_HIGH_CUT,
                                 DF_PAN_LOGARITHMIC, DF_REVERSE },
                               dataFunction);
        case DT_CLIP_SCENE:
            return UndoRulesDetail::IsViewSwitch(dataFunction)
                   || Contains({ DF_NAME, DF_COLOR, DF_START_REGION, DF_END_REGION, DF_FOLLOW_PLAY_CURSOR,
                                 DF_LOOP_COUNT },
                               dataFunction);
        default:
            return false;
    }
}
