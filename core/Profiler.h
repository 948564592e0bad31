#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Measures a block from construction to destruction. With logging on, the duration goes to the
// session log as "Profiler total: <name> took <ms with three decimals> ms" (category "Profiler").
class Profiler
{
public:
    Profiler(const juce::String& name, bool log);
    ~Profiler();

    // The line written for a duration, as the destructor writes it.
    static juce::String FormatTotal(const juce::String& name, double elapsedMs);

private:
    const double startMs;
    const juce::String name;
    const double thresholdMs = 0.0;
    const bool log;

    JUCE_DECLARE_NON_COPYABLE(Profiler)
};
