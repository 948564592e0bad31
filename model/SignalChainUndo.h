#pragma once
#include "hosting/StreamProcessorData.h"
#include "model/SignalChainData.h"
#include "model/UndoAction.h"

#include <vector>

//==============================================================================
// The processor slots of one signal chain in their order: asked for before slots are added,
// removed, replaced or moved. Slots are kept by reference and come back as the same objects,
// with the plug-ins they hold.
//
// Locks: made, restored and cloned under the graph server's lock (UndoStack); Restore's request
// re-enters that lock on the same thread.
class SignalChainUndo : public UndoAction
{
public:
    struct SlotEntry
    {
        int position = 0;
        StreamProcessorData::Ptr slot;
    };

    // One entry per slot present. Null: the record holds nothing.
    explicit SignalChainUndo(SignalChainData* chain);
    ~SignalChainUndo() override;

    // Closes the plug-in editor (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR, false); nothing more without a
    // chain. The chain is emptied with instrument index 0 and takes each kept slot again in order
    // (AddSlot at -1), so that its regions are built again by slot type.
    void Restore() override;
    // A new record of the same chain.
    Ptr CloneCurrent() override;

    const std::vector<SlotEntry>& GetEntries() const { return entries; }

private:
    std::vector<SlotEntry> entries;
    SignalChainData::Ptr chain;

    JUCE_DECLARE_NON_COPYABLE(SignalChainUndo)
};
