#include "model/DrumKitUndo.h"

#include "instruments/DrumSampler.h"

DrumKitUndo::DrumKitUndo(StreamProcessorData* slotToKeep)
    : UndoAction(nullptr),
      slot(slotToKeep)
{
    if (slot != nullptr && slot->GetDrumSampler() != nullptr)
        keptDrumMachine = slot->GetCountedProcessor();
}

DrumKitUndo::~DrumKitUndo()
{
    keptDrumMachine = nullptr;
    slot = nullptr;
}

void DrumKitUndo::Restore()
{
    if (slot == nullptr || ! slot->IsInternalPlugin() || keptDrumMachine == nullptr)
        return;
    slot->RestoreDrumSampler(keptDrumMachine.get());
}

UndoAction::Ptr DrumKitUndo::CloneCurrent()
{
    return new DrumKitUndo(slot.get());
}
