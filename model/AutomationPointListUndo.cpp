#include "model/AutomationPointListUndo.h"

AutomationPointListUndo::AutomationPointListUndo(AutomationCurve* source)
    : UndoAction(source), curve(source)
{
    if (curve == nullptr)
        return;

    for (int i = 0; i < curve->GetNumPoints(); ++i)
        if (auto* point = curve->GetPoint(i))
            entries.push_back({ i, point->GetPosition(), point->GetValue(), point->GetType(),
                                point->IsSelected() ? 1 : 0 });
}

AutomationPointListUndo::~AutomationPointListUndo()
{
    entries.clear();
    curve = nullptr;
}

void AutomationPointListUndo::Restore()
{
    if (curve == nullptr)
        return;

    curve->RemoveAllPoints();
    for (const auto& entry : entries)
        curve->AddPoint(entry.position, entry.value, entry.selected != 0, entry.type);
    curve->BuildAllSplines();
}

UndoAction::Ptr AutomationPointListUndo::CloneCurrent()
{
    return new AutomationPointListUndo(curve.get());
}
