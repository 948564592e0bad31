#pragma once
#include "model/AutomationCurve.h"
#include "model/AutomationSet.h"
#include "model/UndoAction.h"

#include <vector>

//==============================================================================
// The curves of one automation set and which one is selected: asked for before curves are added
// to or removed from a pattern's, a rack's or a drum sound's automation. Curves are kept by
// reference and come back as the same objects.
//
// Locks: made, restored and cloned under the graph server's lock (UndoStack).
class AutomationCurveListUndo : public UndoAction
{
public:
    struct CurveEntry
    {
        int position = 0;
        AutomationCurve::Ptr curve;
    };

    // One entry per curve (AutomationSet::GetCurve by position) and the selected index. Null: the
    // record holds nothing and restores nothing.
    explicit AutomationCurveListUndo(AutomationSet* set);
    ~AutomationCurveListUndo() override;

    // Nothing without the set. The set is cleared, each kept curve is added back in order, and
    // the kept index is selected.
    void Restore() override;
    // A new record of the same set.
    Ptr CloneCurrent() override;

    const std::vector<CurveEntry>& GetEntries() const { return entries; }
    int GetSelectedIndex() const                    { return selectedIndex; }

private:
    std::vector<CurveEntry> entries;
    int selectedIndex = -1;
    AutomationSet::Ptr set;

    JUCE_DECLARE_NON_COPYABLE(AutomationCurveListUndo)
};
