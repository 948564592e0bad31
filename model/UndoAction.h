#pragma once
#include "model/GraphTEObject.h"

//==============================================================================
// The base of the undo records: a reference-counted snapshot of one part of the document, taken
// just before a change. The undo stack calls CloneCurrent to take the opposite snapshot first and
// then Restore to put this one back, so the same record kinds serve undo and redo.
//
// A record keeps its target alive by reference. Structural records (notes, clip grid, track
// list, signal chain, ...) carry data type and data function 0; value records carry the
// request's data type and function. Both are the basis of merging: repeated changes of one value
// of one object within mergeWindowMs make one record.
//
// Locks: records are made, restored and cloned under the graph server's lock (GraphTE); Restore
// sends requests that re-enter the same re-entrant lock on the same thread, and the stack's
// restoring flag keeps them from making records.
class UndoAction : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<UndoAction>;

    static constexpr juce::uint32 mergeWindowMs = 1500;

    // The time stamp is the framework's approximate millisecond counter now.
    explicit UndoAction(GraphTEObject* target, int dataType = 0, int dataFunction = 0);
    ~UndoAction() override;

    // Puts the snapshot back.
    virtual void Restore() = 0;
    // A new record of the same class made from the current state of the same object, or null.
    virtual Ptr CloneCurrent() = 0;

    // Whether a change (data type, data function) of the object that the change's target value
    // resolves to belongs to this record: false when this record's data type is not 0 and the
    // type or the function differs; else the resolved object must be this record's target
    // (never for null) and the record younger than mergeWindowMs at nowMs.
    bool IsMergeable(int dataType, int dataFunction, const GraphTEObject* resolvedTarget, juce::uint32 nowMs) const;
    // The object is this record's target (never for null) and the record is younger than
    // mergeWindowMs at nowMs.
    bool IsRecentFor(const GraphTEObject* object, juce::uint32 nowMs) const;

    void SetTimeStamp(juce::uint32 value)           { timeStamp = value; }
    juce::uint32 GetTimeStamp() const               { return timeStamp; }

    GraphTEObject* GetTarget() const                { return target.get(); }
    int GetDataType() const                         { return dataType; }
    int GetDataFunction() const                     { return dataFunction; }

    // The clock of the time stamps: the framework's approximate millisecond counter.
    static juce::uint32 Now();

private:
    bool IsYoungAt(juce::uint32 nowMs) const;

    GraphTEObject::Ptr target;
    int dataType = 0;
    int dataFunction = 0;
    juce::uint32 timeStamp = 0;

    JUCE_DECLARE_NON_COPYABLE(UndoAction)
};
