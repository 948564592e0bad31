#include "core/Profiler.h"

#include "core/SessionLogger.h"

Profiler::Profiler(const juce::String& nameToUse, bool logToUse)
    : startMs(juce::Time::getMillisecondCounterHiRes()), name(nameToUse), log(logToUse)
{
}

Profiler::~Profiler()
{
    const double elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;
    if (elapsedMs > thresholdMs && log)
        LogSessionMessage(FormatTotal(name, elapsedMs), "Profiler", false);
}

juce::String Profiler::FormatTotal(const juce::String& nameToUse, double elapsedMs)
{
    return "Profiler total: " + nameToUse + " took " + juce::String(elapsedMs, 3) + " ms";
}
