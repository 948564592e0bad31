#pragma once
#include <juce_events/juce_events.h>

#include <functional>

// Runs the message loop on the calling thread (the message thread in tests) until the
// condition holds; false when timeoutMs passed first.
inline bool PumpMessagesUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

// Runs the message loop for a while, so that anything already queued has its chance to run.
inline void PumpMessagesFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
