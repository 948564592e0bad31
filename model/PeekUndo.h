#pragma once
#include "model/UndoAction.h"
#include "server/DataVar.h"

//==============================================================================
// The value record: one value of one object, reached through the request interface. It keeps the
// change's two request values and the value before the change (the answer of a query with the
// same data type, data function and values). Restoring selects the object again by its uid
// (DT_GLOBAL, DF_FIND_BY_UID), so that a request addressed to the selected object reaches it,
// and then sends the old value back with the same data type and function.
//
// Locks: made, restored and cloned under the graph server's lock (UndoStack); the construction's
// query and the requests of Restore go through the global entry points and so re-enter that lock
// on the same thread.
class PeekUndo : public UndoAction
{
public:
    // Keeps the object as the target and reads the value now in force (SendGraphQuery (type,
    // function, first value, second value, empty)).
    PeekUndo(GraphTEObject* object, int dataType, int dataFunction, const DataVar& firstValue,
             const DataVar& secondValue);
    ~PeekUndo() override;

    // Nothing without a target. Selects the target by its uid text, then requests (type, function,
    // first value, old value) when the second value is empty, else (type, function, first value,
    // second value, old value).
    void Restore() override;
    // Null without a target; otherwise the same selection, then a new record of the same target,
    // type, function and values (reading the value now in force) with this record's time stamp.
    Ptr CloneCurrent() override;

    const DataVar& GetFirstValue() const            { return firstValue; }
    const DataVar& GetSecondValue() const           { return secondValue; }
    const DataVar& GetOldValue() const              { return oldValue; }

private:
    // (DT_GLOBAL, DF_FIND_BY_UID, the target's uid text, true).
    void SelectTarget() const;

    DataVar firstValue;
    DataVar secondValue;
    DataVar oldValue;

    JUCE_DECLARE_NON_COPYABLE(PeekUndo)
};
