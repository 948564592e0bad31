#pragma once
#include "model/UndoStackHost.h"

//==============================================================================
// Which changes get undo records. Pure functions of their arguments; any thread.

// The structural snapshot that (data type, data function) asks for: with DF_UNDO the table of
// record kinds by data type, with DF_ENVELOPE_POINT a whole pattern for DT_PATTERN; None for
// every other pair.
UndoSnapshotKind GetUndoSnapshotKind(int dataType, int dataFunction);

// Whether a value change of (data type, data function) gets a value record: the view switches
// for the data types whose targets resolve (song, track, pattern, stream processor, drum sound,
// clip scene) and each type's own list of values.
bool IsValueUndoable(int dataType, int dataFunction);
