#include "platform/PlatformCpu.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>

juce::Array<int> PlatformCpu::GetAllowedCores()
{
    juce::Array<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::pthread_getaffinity_np(::pthread_self(), sizeof(set), &set) != 0)
        return cores;

    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set))
            cores.add(core);
    return cores;
}

int PlatformCpu::SetCurrentThreadAffinity(juce::uint64 mask)
{
    if (mask == 0)
        return EINVAL;

    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core = 0; core < 64; ++core)
        if ((mask >> core) & 1u)
            CPU_SET(core, &set);

    // pthread functions return the error number instead of setting errno.
    return ::pthread_setaffinity_np(::pthread_self(), sizeof(set), &set);
}

juce::uint64 PlatformCpu::GetCurrentThreadAffinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::pthread_getaffinity_np(::pthread_self(), sizeof(set), &set) != 0)
        return 0;

    juce::uint64 mask = 0;
    for (int core = 0; core < 64; ++core)
        if (CPU_ISSET(core, &set))
            mask |= (juce::uint64) 1 << core;
    return mask;
}

int PlatformCpu::GetCurrentProcessorNumber()
{
    const int core = ::sched_getcpu();
    return core >= 0 ? core : -1;
}
