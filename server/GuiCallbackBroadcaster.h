#pragma once
#include <juce_events/juce_events.h>

#include <deque>
#include <memory>
#include <vector>

class GraphNotice;
class GuiCallback;

//==============================================================================
// Carries change notices from the model to the views. Post queues a notice from any thread and
// posts a message to itself; on the message thread the queue is drained first in, first out, and
// each notice goes to every registered receiver in the order they registered. So a view never
// sees a notice inside the request that posted it, and notices posted while a drain runs (by a
// receiver or another thread) come in the same drain, after those already queued.
//
// Locks: the list lock (recursive) guards the receivers and is held while they run, so a
// receiver may register and unregister receivers from inside its callback; the queue lock guards
// the queue and is never held while a receiver runs. The list lock is always taken before the
// queue lock.
//
// Delivery in one pass, CallCallbacks: the list size is read afresh at every step, so a receiver
// registered during the pass gets the same notice later in the pass. A receiver removed during
// the pass (by itself or by another) never shifts the pass past the next receiver: everyone still
// registered gets the notice exactly once.
class GuiCallbackBroadcaster : private juce::MessageListener
{
public:
    // Message thread (the message manager must exist).
    GuiCallbackBroadcaster();
    // Queued notices are dropped, not delivered; messages still on their way find nobody.
    ~GuiCallbackBroadcaster() override;

    // Any thread. Registers the receiver once (a second call does nothing); null is ignored.
    void AddCallback(GuiCallback* receiver);

    // Any thread. Removes every entry of the receiver, keeping the order of the rest.
    void RemoveCallback(GuiCallback* receiver);

    // Any thread. Queues the notice (null is ignored) and posts one message to itself.
    void Post(std::unique_ptr<GraphNotice> notice);

    // Message thread. Delivers queued notices until the queue is empty; empty notices reach
    // nobody.
    void DeliverPending();

    // Hands one notice to every live receiver on the calling thread, now. Entries whose
    // receiver was destroyed are dropped on the way.
    void CallCallbacks(const GraphNotice& notice);

    // Any thread. Deletes every queued notice undelivered.
    void ClearPending();

    // Any thread. Registered entries (dead ones not yet dropped included) and queued notices.
    int GetNumCallbacks() const;
    int GetNumPending() const;

private:
    void handleMessage(const juce::Message& message) override;

    // Under the list lock: removes the entry and moves every running pass's position back when
    // the entry lay at or before it.
    void RemoveEntryAt(int index);

    juce::CriticalSection listLock;
    juce::Array<juce::WeakReference<GuiCallback>> receivers; // guarded by listLock
    std::vector<int*> passPositions;                         // guarded by listLock: running passes, innermost last

    juce::CriticalSection queueLock;
    std::deque<std::unique_ptr<GraphNotice>> queue;          // guarded by queueLock

    JUCE_DECLARE_NON_COPYABLE(GuiCallbackBroadcaster)
};
