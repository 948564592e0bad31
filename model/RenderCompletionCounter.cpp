#include "model/RenderCompletionCounter.h"

#include <thread>

RenderCompletionCounter::RenderCompletionCounter() = default;

RenderCompletionCounter::~RenderCompletionCounter() = default;

void RenderCompletionCounter::Add(int n)
{
    if (n <= 0)
        return;
    // A waiter that saw the previous round end must not take its signal for this round's.
    if (outstanding.fetch_add(n, std::memory_order_acq_rel) <= 0)
        done.reset();
}

void RenderCompletionCounter::Signal()
{
    int count = outstanding.load(std::memory_order_acquire);
    for (;;)
    {
        if (count != 1)
        {
            // Not the last rack: count it down, and that is all this call does.
            if (outstanding.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_acquire))
                return;
            continue;
        }

        // The last rack (every other one has counted itself down, and each signals once). Wake
        // the waiter while this rack still holds the count at 1: a waiter returns only once the
        // count is 0, so the step to 0 must be the last touch of the counter, which the waiter
        // may destroy at once.
        done.signal();
        if (outstanding.compare_exchange_strong(count, 0, std::memory_order_acq_rel, std::memory_order_acquire))
            return;

        // An Add for the next round came in between: this rack is not the last one any more, and
        // the round's real last Signal sets the event again.
        done.reset();
    }
}

bool RenderCompletionCounter::Wait(int timeoutMs)
{
    const auto deadline = timeoutMs < 0 ? 0.0 : juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! IsDone())
    {
        int waitMs = -1;
        if (timeoutMs >= 0)
        {
            const double left = deadline - juce::Time::getMillisecondCounterHiRes();
            if (left <= 0.0)
                return IsDone();
            waitMs = juce::jmax(1, (int) left);
        }
        // Set means the last rack has woken us and is one step from counting itself down.
        if (done.wait(waitMs) && ! IsDone())
            std::this_thread::yield();
    }
    return true;
}
