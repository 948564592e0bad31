#include "model/AutomationCurveListUndo.h"

AutomationCurveListUndo::AutomationCurveListUndo(AutomationSet* source)
    : UndoAction(source), set(source)
{
    if (set == nullptr)
        return;

    for (int i = 0; i < set->GetNumCurves(); ++i)
        if (auto curve = set->GetCurve(i))
            entries.push_back({ i, curve });
    selectedIndex = set->GetSelectedIndex();
}

AutomationCurveListUndo::~AutomationCurveListUndo()
{
    while (! entries.empty())
        entries.pop_back();
    set = nullptr;
}

void AutomationCurveListUndo::Restore()
{
    if (set == nullptr)
        return;

    set->Clear();
    for (const auto& entry : entries)
        set->AddCurve(entry.curve.get());
    set->SelectChild(selectedIndex, true);
}

UndoAction::Ptr AutomationCurveListUndo::CloneCurrent()
{
    return new AutomationCurveListUndo(set.get());
}
