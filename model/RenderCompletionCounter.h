#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
// The count of racks still rendering in one block. The song adds one per rack it queues on the
// "SignalChain Pool", each rack signals once when its block is done, and the song waits until
// the count is back at 0.
//
// Threads: Add and Wait on the thread that renders the song (the audio thread); Signal on any
// pool thread. Nothing allocates, and the lock-free count is exact whatever the order of the
// signals.
//
// Lifetime: the count reaches 0 as the very last thing the last Signal does to the counter (it
// wakes the waiter first, while its own rack still holds the count up). So once IsDone or Wait
// says done, no pool thread touches the counter any more, and the waiter may destroy it.
class RenderCompletionCounter
{
public:
    RenderCompletionCounter();
    ~RenderCompletionCounter();

    // Count n more outstanding racks (n above 0). Call before the racks are queued.
    void Add(int n = 1);
    // One rack is done. The waiter wakes when this was the last one. Pool thread.
    void Signal();
    // The racks not yet done.
    int GetOutstanding() const                  { return outstanding.load(std::memory_order_acquire); }
    bool IsDone() const                         { return GetOutstanding() <= 0; }
    // Blocks until every counted rack signalled or timeoutMs passed (negative: no limit). True
    // when done.
    bool Wait(int timeoutMs);

private:
    std::atomic<int> outstanding { 0 };
    // Set by the last Signal of a round, cleared by the Add that starts the next one: manual
    // reset, so that a waiter woken a moment before the count reaches 0 still finds it set.
    juce::WaitableEvent done { true };

    JUCE_DECLARE_NON_COPYABLE(RenderCompletionCounter)
};
