#include "model/UndoAction.h"

UndoAction::UndoAction(GraphTEObject* targetObject, int type, int function)
    : target(targetObject), dataType(type), dataFunction(function), timeStamp(Now())
{
}

UndoAction::~UndoAction() = default;

juce::uint32 UndoAction::Now()
{
    return juce::Time::getApproximateMillisecondCounter();
}

bool UndoAction::IsYoungAt(juce::uint32 nowMs) const
{
    // Unsigned difference: correct across the counter's wrap.
    return nowMs - timeStamp < mergeWindowMs;
}

bool UndoAction::IsMergeable(int type, int function, const GraphTEObject* resolvedTarget, juce::uint32 nowMs) const
{
    if (dataType != 0 && (type != dataType || function != dataFunction))
        return false;
    return IsRecentFor(resolvedTarget, nowMs);
}

bool UndoAction::IsRecentFor(const GraphTEObject* object, juce::uint32 nowMs) const
{
    return object != nullptr && object == target.get() && IsYoungAt(nowMs);
}
