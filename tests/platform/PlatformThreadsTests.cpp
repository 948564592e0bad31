#include <gtest/gtest.h>

#include "platform/PlatformThreads.h"

#include <pthread.h>
#include <thread>

TEST(PlatformThreads, PriorityScaleMapsToThreadPriorities)
{
    using Priority = juce::Thread::Priority;
    const std::pair<int, Priority> cases[] = {
        { -3, Priority::background }, { 0, Priority::background }, { 1, Priority::low },
        { 3, Priority::low },         { 4, Priority::normal },     { 5, Priority::normal },
        { 6, Priority::normal },      { 7, Priority::high },       { 8, Priority::high },
        { 9, Priority::highest },     { 10, Priority::highest },   { 99, Priority::highest },
    };
    for (const auto& [scale, expected] : cases)
        EXPECT_EQ(PlatformThreads::ToThreadPriority(scale), expected) << scale;
}

TEST(PlatformThreads, ThreadNamesAreCutToWholeCharactersWithinFifteenBytes)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { "Audio", "Audio" },
        { "Exactly15Bytes!", "Exactly15Bytes!" },
        { "Instance Listener", "Instance Listen" },
        // 4 + 3 * 3 bytes fit; the next 3-byte character would not.
        { juce::String::fromUTF8("Mix \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x86"),
          juce::String::fromUTF8("Mix \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e") },
    };
    for (const auto& [name, expected] : cases)
    {
        char seen[64] = {};
        std::thread worker([&name, &seen] {
            PlatformThreads::SetCurrentThreadName(name);
            ::pthread_getname_np(::pthread_self(), seen, sizeof(seen));
        });
        worker.join();
        EXPECT_EQ(juce::String::fromUTF8(seen), expected) << name;
    }
}

// The audio thread asks for time-critical priority every block: the system is asked once per
// thread and the answer holds; when granted the thread runs under real-time scheduling.
TEST(PlatformThreads, TimeCriticalIsAskedOncePerThread)
{
    bool first = false, second = false;
    int policy = -1;
    std::thread worker([&] {
        first = PlatformThreads::SetCurrentThreadTimeCritical();
        second = PlatformThreads::SetCurrentThreadTimeCritical();
        sched_param param {};
        pthread_getschedparam(pthread_self(), &policy, &param);
    });
    worker.join();

    EXPECT_EQ(first, second);
    EXPECT_EQ(policy == SCHED_FIFO, first);
}
