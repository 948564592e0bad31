#include "model/PluginUndo.h"

#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

PluginUndo::PluginUndo(StreamProcessorData* source)
    : UndoAction(nullptr), slot(source)
{
    if (slot == nullptr)
        return;

    programIndex = slot->GetCurrentProgram();
    slot->GetPluginState(state);
}

PluginUndo::~PluginUndo()
{
    slot = nullptr;
}

void PluginUndo::Restore()
{
    if (slot == nullptr)
        return;

    slot->SetProgramIndex(programIndex);
    slot->SetPluginState(state, 0);
    PostGuiNotice(DT_PLUGIN_PROGRAM, DF_SELECT);
}

UndoAction::Ptr PluginUndo::CloneCurrent()
{
    return new PluginUndo(slot.get());
}
