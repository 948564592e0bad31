#include "model/UndoStack.h"

#include "model/UndoRules.h"
#include "model/UndoStackHost.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

UndoStack::UndoStack(UndoStackHost* stackHost)
    : host(stackHost)
{
    Reset();
}

UndoStack::~UndoStack() = default;

int UndoStack::Wrap(int position) const
{
    if (position >= capacity)
        return 0;
    if (position < 0)
        return capacity - 1;
    return position;
}

void UndoStack::SetCanUndo(bool value)
{
    if (canUndo == value)
        return;
    canUndo = value;
    if (host != nullptr)
        host->UndoStateChanged();
}

void UndoStack::SetCanRedo(bool value)
{
    if (canRedo == value)
        return;
    canRedo = value;
    if (host != nullptr)
        host->UndoStateChanged();
}

UndoAction* UndoStack::Top() const
{
    return canUndo ? records.getObjectPointer(cursor) : nullptr;
}

void UndoStack::Reset()
{
    ++resetCount;
    SetCanUndo(false);
    SetCanRedo(false);
    cursor = -1;
    oldest = 0;
    newest = 0;
    restoring = false;
    records.clear();
}

//==============================================================================
void UndoStack::PushUndoForChange(int dataType, int dataFunction, const DataVar& firstValue, const DataVar& secondValue)
{
    if (restoring || suspended || host == nullptr)
        return;

    auto* top = Top();
    const auto now = UndoAction::Now();
    UndoAction::Ptr record;

    if (dataFunction == DF_UNDO || dataFunction == DF_ENVELOPE_POINT)
    {
        const auto kind = GetUndoSnapshotKind(dataType, dataFunction);
        if (kind == UndoSnapshotKind::None)
            return;

        // Note edits in quick succession on one pattern share one snapshot.
        if (kind == UndoSnapshotKind::NoteEditor && top != nullptr
            && top->IsRecentFor(host->ResolveUndoTarget(DT_PATTERN, DataVar()), now))
            return;

        record = host->MakeSnapshotRecord(kind);
    }
    else
    {
        auto* target = host->ResolveUndoTarget(dataType, firstValue);
        if (top != nullptr && top->IsMergeable(dataType, dataFunction, target, now))
            return;
        if (target == nullptr || ! IsValueUndoable(dataType, dataFunction))
            return;

        record = host->MakeValueRecord(*target, dataType, dataFunction, firstValue, secondValue);
    }

    Push(record);
}

void UndoStack::Push(UndoAction::Ptr record)
{
    if (record == nullptr)
        return;

    const bool couldUndo = canUndo;

    cursor = Wrap(cursor + 1);
    records.set(cursor, record); // appends while the ring is still growing
    newest = cursor;

    if (! couldUndo)
        oldest = cursor;
    else if (records.size() == capacity && cursor == oldest)
        oldest = Wrap(cursor + 1);

    SetCanUndo(true);
    SetCanRedo(false);
}

bool UndoStack::RestoreAt(int position)
{
    const UndoAction::Ptr record = records[position];
    if (record == nullptr)
        return true;

    const auto resetsBefore = resetCount;
    const UndoAction::Ptr clone = record->CloneCurrent();

    restoring = true;
    record->Restore();
    restoring = false;

    if (resetCount != resetsBefore)
        return false;

    if (clone != nullptr)
        records.set(position, clone);
    return true;
}

void UndoStack::Undo()
{
    if (restoring || ! canUndo || records.getObjectPointer(cursor) == nullptr)
        return;

    if (! RestoreAt(cursor))
        return;

    if (cursor == oldest)
        SetCanUndo(false);
    else
        cursor = Wrap(cursor - 1);

    SetCanRedo(true);
}

void UndoStack::Redo()
{
    if (restoring || ! canRedo)
        return;

    if (canUndo)
        cursor = Wrap(cursor + 1);
    if (cursor == newest)
        SetCanRedo(false);

    if (records.getObjectPointer(cursor) == nullptr)
        return;

    if (! RestoreAt(cursor))
        return;

    SetCanUndo(true);
}
