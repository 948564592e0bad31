#include "platform/PlatformThreads.h"

#include <cstring>
#include <pthread.h>

juce::Thread::Priority PlatformThreads::ToThreadPriority(int priority0to10)
{
    if (priority0to10 <= 0)
        return juce::Thread::Priority::background;
    if (priority0to10 <= 3)
        return juce::Thread::Priority::low;
    if (priority0to10 <= 6)
        return juce::Thread::Priority::normal;
    if (priority0to10 <= 8)
        return juce::Thread::Priority::high;
    return juce::Thread::Priority::highest;
}

void PlatformThreads::SetCurrentThreadName(const juce::String& name)
{
    // The kernel refuses names over 15 bytes outright instead of shortening them.
    constexpr size_t maxBytes = 15;
    char buffer[maxBytes + 1] = {};

    size_t length = 0;
    for (auto p = name.getCharPointer(); !p.isEmpty();)
    {
        const auto start = p;
        p.getAndAdvance();
        const auto bytes = (size_t) (p.getAddress() - start.getAddress());
        if (length + bytes > maxBytes)
            break;
        std::memcpy(buffer + length, start.getAddress(), bytes);
        length += bytes;
    }
    buffer[length] = 0;

    ::pthread_setname_np(::pthread_self(), buffer);
}

juce::String PlatformThreads::GetCurrentThreadName()
{
    char buffer[64] = {};
    if (::pthread_getname_np(::pthread_self(), buffer, sizeof(buffer)) != 0)
        return {};
    return juce::String::fromUTF8(buffer);
}

bool PlatformThreads::SetCurrentThreadTimeCritical()
{
    // -1 not asked yet, 0 refused, 1 granted; one answer per thread.
    thread_local int granted = -1;
    if (granted < 0)
    {
        sched_param param {};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0 ? 1 : 0;
    }
    return granted == 1;
}
