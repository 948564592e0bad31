#pragma once
#include "model/AutomationCurve.h"
#include "model/UndoAction.h"

#include <vector>

//==============================================================================
// The points of one automation curve: asked for by the automation editor before it adds, moves or
// removes points. Points are kept as values (position, value, type, selected) and made anew on
// restore; the curve itself is kept by reference.
//
// Locks: made, restored and cloned under the graph server's lock (UndoStack).
class AutomationPointListUndo : public UndoAction
{
public:
    struct PointEntry
    {
        int pointIndex = 0;
        double position = 0.0;
        double value = 0.0;
        int type = AutomationPoint::stepType;
        int selected = 0;
    };

    // One entry per point, in order. Null: the record holds nothing and restores nothing.
    explicit AutomationPointListUndo(AutomationCurve* curve);
    ~AutomationPointListUndo() override;

    // Nothing without the curve. The curve drops all its points and adds one per entry, in order;
    // then its splines are built again.
    void Restore() override;
    // A new record of the same curve.
    Ptr CloneCurrent() override;

    const std::vector<PointEntry>& GetEntries() const { return entries; }

private:
    std::vector<PointEntry> entries;
    AutomationCurve::Ptr curve;

    JUCE_DECLARE_NON_COPYABLE(AutomationPointListUndo)
};
