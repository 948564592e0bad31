#pragma once
#include "hosting/StreamProcessorData.h"
#include "model/UndoAction.h"

//==============================================================================
// The plug-in state of one processor slot: its program index and the state its plug-in writes
// into a memory block. Asked for before a program or preset change. The record has no target, so
// it never merges.
//
// Locks: made, restored and cloned under the graph server's lock (UndoStack).
class PluginUndo : public UndoAction
{
public:
    // The slot's current program (-1 when none) and its plug-in state. Null: the record holds
    // nothing and restores nothing.
    explicit PluginUndo(StreamProcessorData* slot);
    ~PluginUndo() override;

    // The program index is set back, the state is loaded into the slot's plug-in, and
    // (DT_PLUGIN_PROGRAM, DF_SELECT) is posted.
    void Restore() override;
    // A new record of the same slot.
    Ptr CloneCurrent() override;

    int GetProgramIndex() const                     { return programIndex; }
    const juce::MemoryBlock& GetState() const       { return state; }

private:
    StreamProcessorData::Ptr slot;
    int programIndex = -1;
    juce::MemoryBlock state;

    JUCE_DECLARE_NON_COPYABLE(PluginUndo)
};
