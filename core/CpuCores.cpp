#include "core/CpuCores.h"

#include "platform/PlatformCpu.h"

juce::Array<int> CpuCores::GetCoreNumbers()
{
    return PlatformCpu::GetAllowedCores();
}

int CpuCores::SetCurrentThreadAffinity(juce::uint64 mask)
{
    return PlatformCpu::SetCurrentThreadAffinity(mask);
}

juce::uint64 CpuCores::GetCurrentThreadAffinity()
{
    return PlatformCpu::GetCurrentThreadAffinity();
}

int CpuCores::GetCurrentCore()
{
    return PlatformCpu::GetCurrentProcessorNumber();
}

int CpuCores::MeasureCurrentCore(int durationMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    int reads = 0;
    while (juce::Time::getMillisecondCounter() - start < (juce::uint32) durationMs)
        ++reads;
    return reads;
}

CpuCores& CpuCores::GetSystemCores()
{
    static CpuCores systemCores;
    return systemCores;
}
