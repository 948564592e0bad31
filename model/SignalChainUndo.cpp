#include "model/SignalChainUndo.h"

#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

SignalChainUndo::SignalChainUndo(SignalChainData* source)
    : UndoAction(source), chain(source)
{
    if (chain == nullptr)
        return;

    for (int i = 0; i < chain->GetNumChildren(); ++i)
        if (auto* slot = chain->GetSlot(i))
            entries.push_back({ i, slot });
}

SignalChainUndo::~SignalChainUndo()
{
    while (! entries.empty())
        entries.pop_back();
    chain = nullptr;
}

void SignalChainUndo::Restore()
{
    SendGraphRequest(DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR, {}, DataVar::FromBool(false), {});

    if (chain == nullptr)
        return;

    chain->Clear();
    chain->SetInstrumentIndex(0);
    for (const auto& entry : entries)
        chain->AddSlot(entry.slot.get(), -1);
}

UndoAction::Ptr SignalChainUndo::CloneCurrent()
{
    return new SignalChainUndo(chain.get());
}
