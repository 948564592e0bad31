#pragma once
#include "model/UndoAction.h"

class DataVar;
class UndoStackHost;

//==============================================================================
// The program's undo history: a ring of the 10 most recent undo records, owned by the graph
// server. Undo restores the record at the cursor and puts the opposite record (CloneCurrent) in
// its place, so one ring serves both directions. A new push discards what only redo could reach;
// the eleventh push replaces the oldest record.
//
// Locks: none of its own. Every operation runs on the request's thread under the graph server's
// lock (GraphTE). Records restore themselves by sending requests that re-enter that lock on the
// same thread; the restoring flag keeps those requests from recording.
class UndoStack
{
public:
    static constexpr int defaultCapacity = 10;

    // An empty stack. Without a host PushUndoForChange records nothing and no notices are sent.
    explicit UndoStack(UndoStackHost* host = nullptr);
    ~UndoStack();

    void SetHost(UndoStackHost* newHost)            { host = newHost; }

    // Called by every change handler before it changes the model: decides whether the change
    // gets a record and of which kind, and pushes it. Nothing while restoring or suspended.
    //  - DF_UNDO: the structural snapshot of the data type (GetUndoSnapshotKind); for DT_NOTE
    //    none while the top record is a recent record of the selected pattern.
    //  - DF_ENVELOPE_POINT: a whole-pattern snapshot for DT_PATTERN.
    //  - any other function: nothing when the top record is mergeable with the change; else a
    //    value record when IsValueUndoable and the target resolves.
    void PushUndoForChange(int dataType, int dataFunction, const DataVar& firstValue, const DataVar& secondValue);

    // Pushes a record (null: nothing). Afterwards undo reaches it and then exactly what undo could
    // reach before; redo reaches nothing.
    void Push(UndoAction::Ptr record);
    // One undo step; nothing when none is possible or while a record is being restored.
    void Undo();
    // One redo step; nothing when none is possible or while a record is being restored.
    void Redo();
    // The record the next undo restores, or null.
    UndoAction* Top() const;
    bool CanUndo() const                            { return canUndo; }
    bool CanRedo() const                            { return canRedo; }
    // Empties the stack (records released, both flags false with their notices).
    void Reset();

    void SetSuspended(bool shouldBeSuspended)       { suspended = shouldBeSuspended; }
    bool IsSuspended() const                        { return suspended; }
    bool IsRestoring() const                        { return restoring; }

    // Ring positions, for diagnostics and tests.
    int GetCapacity() const                         { return capacity; }
    int GetCursor() const                           { return cursor; }
    int GetOldestPosition() const                   { return oldest; }
    int GetNewestPosition() const                   { return newest; }
    // The record stored at a ring position (reachable or not), or null.
    UndoAction* GetRecordAt(int position) const     { return records.getObjectPointer(position); }

private:
    void SetCanUndo(bool value);
    void SetCanRedo(bool value);
    // CloneCurrent, Restore under the restoring flag, clone in place. False when the stack was
    // reset meanwhile (by a request that Restore sent).
    bool RestoreAt(int position);
    int Wrap(int position) const;

    UndoStackHost* host = nullptr;
    int capacity = defaultCapacity;
    juce::ReferenceCountedArray<UndoAction> records;
    int cursor = -1;
    int oldest = 0;
    int newest = 0;
    bool canUndo = false;
    bool canRedo = false;
    bool restoring = false;
    bool suspended = false;
    juce::uint32 resetCount = 0;

    JUCE_DECLARE_NON_COPYABLE(UndoStack)
};
