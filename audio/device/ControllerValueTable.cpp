#include "audio/device/ControllerValueTable.h"

ControllerValueTable::ControllerValueTable()
{
    values.insertMultiple(0, -1.0, initialSize);
}

double ControllerValueTable::Get(int index) const
{
    const juce::ScopedLock sl(lock);
    return juce::isPositiveAndBelow(index, values.size()) ? values.getUnchecked(index) : 0.0;
}

void ControllerValueTable::Set(int index, double value)
{
    if (index < 0)
        return;
    const juce::ScopedLock sl(lock);
    if (index < values.size())
        values.setUnchecked(index, value);
    else
        values.add(value);
}

void ControllerValueTable::EnsureCapacity(int n)
{
    const juce::ScopedLock sl(lock);
    values.ensureStorageAllocated(n);
}

int ControllerValueTable::Size() const
{
    const juce::ScopedLock sl(lock);
    return values.size();
}

//==============================================================================
ControllerValueTable& GetControllerValueTable()
{
    static ControllerValueTable table;
    return table;
}

double GetControllerValue(int index)
{
    return GetControllerValueTable().Get(index);
}

void SetControllerValue(int index, double value)
{
    GetControllerValueTable().Set(index, value);
}
