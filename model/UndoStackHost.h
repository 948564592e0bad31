#pragma once
#include "model/UndoAction.h"

class DataVar;

//==============================================================================
// The structural snapshots that a change can ask for before it edits (data function DF_UNDO, or
// DF_ENVELOPE_POINT for a whole pattern). Each names the record class and what it is made from;
// the host builds it from its current selection (GetUndoSnapshotKind in UndoRules.h maps the
// data types to these).
enum class UndoSnapshotKind
{
    None,
    TrackList,                  // TrackListUndo of the selected song
    PatternGrid,                // TimelinePatternGridUndo when the selected song shows the timeline or
                                // records clips to the timeline, ClipPatternGridUndo when it shows the
                                // clip grid, else none
    ClipPatternGrid,            // ClipPatternGridUndo of the selected song
    NoteEditor,                 // NoteEditorUndo (selected track, selected pattern); made also
                                // without a selected pattern (it then restores nothing)
    SignalChain,                // SignalChainUndo of the selected signal chain
    Plugin,                     // PluginUndo of the selected slot of the selected chain
    PatternAutomationPoints,    // AutomationPointListUndo: selected curve of the selected pattern's set
    RackAutomationPoints,       // AutomationPointListUndo: selected curve of the selected rack's set
    PatternAutomationCurves,    // AutomationCurveListUndo: the selected pattern's automation set
    RackAutomationCurves,       // AutomationCurveListUndo: the selected rack's automation set
    DrumSounds,                 // DrumSoundUndo: the selected track, or its sub-track master when it
                                // is a drum-sound track
    DrumKit,                    // DrumKitUndo: the selected slot of the selected chain
    DrumSoundAutomationCurves,  // AutomationCurveListUndo: selected pattern's set of the selected drum sound
    DrumSoundAutomationPoints,  // AutomationPointListUndo: the selected curve of that set
    WholePattern,               // PatternUndo of the selected pattern
    MpeNoteAutomationPoints     // AutomationPointListUndo: the selected MPE curve of the current note
};

//==============================================================================
// What the undo stack needs of its owner, the graph server: target lookup, the concrete records
// (which know the song, track and pattern classes) and the change notice. All calls come from
// UndoStack operations, that is on the request's thread under the graph server's lock.
class UndoStackHost
{
public:
    virtual ~UndoStackHost() = default;

    // The object that (data type, target value) names: for DT_SONG, DT_TRACK, DT_PATTERN,
    // DT_STREAM_PROCESSOR, DT_DRUM_SOUND (of the selected drum machine) and DT_CLIP_SCENE an int
    // value is an index and any other value names the selected object; every other data type,
    // and an object that does not exist, gives null.
    virtual GraphTEObject* ResolveUndoTarget(int dataType, const DataVar& targetValue) = 0;

    // The structural record of the kind from the current selection, or null when the object is
    // missing (NoteEditor: see the kind).
    virtual UndoAction::Ptr MakeSnapshotRecord(UndoSnapshotKind kind) = 0;

    // The value record (PeekUndo) of a change of (data type, data function) of the target; its
    // construction reads the value before the change.
    virtual UndoAction::Ptr MakeValueRecord(GraphTEObject& target, int dataType, int dataFunction,
                                            const DataVar& firstValue, const DataVar& secondValue) = 0;

    // Can undo or can redo changed: the host posts the notice (DT_GLOBAL, 3).
    virtual void UndoStateChanged() = 0;
};
