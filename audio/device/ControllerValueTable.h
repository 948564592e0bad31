#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// A locked, growable table of doubles. Its one process-wide instance, the controller value table,
// keeps the last known value of each controllable parameter: the set writes a parameter's value
// whenever it changes, and the MIDI controller map reads it to decide whether a moved control has
// caught up with the parameter. −1.0 means that no value was reported yet.
//
// Threads: any; every member takes the table's lock. Set allocates only when it appends past the
// reserved storage.
class ControllerValueTable
{
public:
    static constexpr int initialSize = 2048;

    // initialSize entries of −1.0.
    ControllerValueTable();

    // The entry, or 0 for an index outside the table.
    double Get(int index) const;
    // A negative index is ignored; an index inside the table is overwritten; any other index
    // appends the value at the end.
    void Set(int index, double value);
    // Reserves storage for n entries.
    void EnsureCapacity(int n);
    int Size() const;

private:
    juce::CriticalSection lock;
    juce::Array<double> values;

    JUCE_DECLARE_NON_COPYABLE(ControllerValueTable)
};

// The process-wide table (made on first use, at start-up).
ControllerValueTable& GetControllerValueTable();
// The process-wide table's entry (0 outside it) and its write.
double GetControllerValue(int index);
void SetControllerValue(int index, double value);
