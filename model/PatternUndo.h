#pragma once
#include "model/PatternData.h"
#include "model/UndoAction.h"

//==============================================================================
// A whole pattern: a full copy of it, asked for by editors that change many of a pattern's
// settings at once (the envelope editor, the drum pattern editor). Restoring copies the saved
// copy back into the same pattern object. The record has no target, so it never merges.
//
// Locks: made, restored and cloned under the graph server's lock (UndoStack).
class PatternUndo : public UndoAction
{
public:
    // A new pattern of the same kind filled by the pattern's full copy. Null: the record holds
    // nothing and restores nothing.
    explicit PatternUndo(PatternData* pattern);
    ~PatternUndo() override;

    // The pattern copies the saved copy back into itself (full copy).
    void Restore() override;
    // A new record of the same pattern.
    Ptr CloneCurrent() override;

    PatternData* GetPattern() const                 { return pattern.get(); }
    const PatternData* GetSavedCopy() const         { return savedCopy.get(); }

private:
    PatternData::Ptr pattern;
    PatternData::Ptr savedCopy;

    JUCE_DECLARE_NON_COPYABLE(PatternUndo)
};
