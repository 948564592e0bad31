#include "model/AutomationCurve.h"

AutomationPoint* AutomationCurve::AddPoint(double position, double value, bool selected, int type)
{
    AutomationPoint::Ptr point = new AutomationPoint(position, value, type);
    point->SetSelected(selected);
    const int index = InsertPoint(point.get());

    if (selected)
        SelectPoint(index, true, false);

    // points[] answers null outside the list (GetPoint would read a negative index as the
    // selected point).
    auto* previous = points[index - 1].get();
    auto* next = points[index + 1].get();

    if (point->IsControlPoint())
        BuildSplineAt(index);
    if (previous != nullptr && previous->IsControlPoint())
        BuildSplineAt(index - 1);
    if (next != nullptr && next->IsControlPoint() && points[index + 2] != nullptr)
        BuildSplineAt(index + 1);

    if (point->IsStepPoint() && next != nullptr && (next->IsLinePoint() || next->IsControlPoint()))
        point->SetType(AutomationPoint::lineType);

    return point.get();
}

void AutomationCurve::SelectPoint(int index, bool selected, bool exclusive)
{
    if (exclusive)
        DeselectAllPoints();

    selectedPoint = index;
    if (auto* point = points[index].get())
        point->SetSelected(selected);
}

void AutomationCurve::DeselectAllPoints()
{
    selectedPoint = -1;
    for (auto* point : points)
        point->SetSelected(false);
}
