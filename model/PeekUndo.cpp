#include "model/PeekUndo.h"

#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

PeekUndo::PeekUndo(GraphTEObject* object, int dataType, int dataFunction, const DataVar& first,
                   const DataVar& second)
    : UndoAction(object, dataType, dataFunction), firstValue(first), secondValue(second)
{
    oldValue = SendGraphQuery(dataType, dataFunction, firstValue, secondValue, {});
}

PeekUndo::~PeekUndo() = default;

void PeekUndo::SelectTarget() const
{
    SendGraphRequest(DT_GLOBAL, DF_FIND_BY_UID, DataVar::FromString(GetTarget()->GetUidText()),
                     DataVar::FromBool(true), {});
}

void PeekUndo::Restore()
{
    if (GetTarget() == nullptr)
        return;

    SelectTarget();

    if (secondValue.IsEmpty())
        SendGraphRequest(GetDataType(), GetDataFunction(), firstValue, oldValue, {});
    else
        SendGraphRequest(GetDataType(), GetDataFunction(), firstValue, secondValue, oldValue);
}

UndoAction::Ptr PeekUndo::CloneCurrent()
{
    if (GetTarget() == nullptr)
        return nullptr;

    SelectTarget();

    Ptr clone = new PeekUndo(GetTarget(), GetDataType(), GetDataFunction(), firstValue, secondValue);
    clone->SetTimeStamp(GetTimeStamp());
    return clone;
}
