#include "model/RenderCompletionCounter.h"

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
    if (outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1)
        done.signal();
}

bool RenderCompletionCounter::Wait(int timeoutMs)
{
    if (IsDone())
        return true;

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
        done.wait(waitMs);
    }
    return true;
}
