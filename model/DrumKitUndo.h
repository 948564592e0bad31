#pragma once
#include "hosting/CountedProcessor.h"
#include "hosting/StreamProcessorData.h"
#include "model/UndoAction.h"

//==============================================================================
// The drum machine object of a processor slot, kept before a kit is replaced (loading a kit puts
// a new drum machine into the slot): restoring makes the kept object the slot's processor again,
// with every sound, setting and chain it had. The record has no target (it never merges).
class DrumKitUndo : public UndoAction
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DrumKitUndo>;

    // Keeps the slot and its current drum machine (none when the slot holds no drum machine).
    explicit DrumKitUndo(StreamProcessorData* slot);
    ~DrumKitUndo() override;

    // When the slot holds a built-in processor, the kept drum machine becomes its processor again.
    void Restore() override;
    // A new DrumKitUndo of the same slot.
    UndoAction::Ptr CloneCurrent() override;

    StreamProcessorData* GetSlot() const            { return slot.get(); }
    // The holder of the kept drum machine, or null.
    CountedProcessor* GetKeptDrumMachine() const    { return keptDrumMachine.get(); }

private:
    StreamProcessorData::Ptr slot;
    CountedProcessor::Ptr keptDrumMachine;

    JUCE_DECLARE_NON_COPYABLE(DrumKitUndo)
};
