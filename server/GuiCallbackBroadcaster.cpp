#include "server/GuiCallbackBroadcaster.h"

#include "core/CustomMessage.h"
#include "server/GraphNotice.h"
#include "server/GuiCallback.h"

namespace GuiCallbackBroadcasterDetail
{
// The message that Post sends to the broadcaster itself.
constexpr int kDeliverMessage = 0;
// Room for nested passes (a receiver that delivers another notice at once) before any allocation.
constexpr size_t kReservedPasses = 8;
} // namespace GuiCallbackBroadcasterDetail

GuiCallbackBroadcaster::GuiCallbackBroadcaster()
{
    passPositions.reserve(GuiCallbackBroadcasterDetail::kReservedPasses);

    // Posting a message makes the listener's weak-reference holder on first use, which is not safe
    // from two threads at once; make it here, before Post can run anywhere.
    const juce::WeakReference<juce::MessageListener> self(this);
    juce::ignoreUnused(self);
}

GuiCallbackBroadcaster::~GuiCallbackBroadcaster()
{
    ClearPending();
}

void GuiCallbackBroadcaster::AddCallback(GuiCallback* receiver)
{
    if (receiver == nullptr)
        return;

    const juce::ScopedLock sl(listLock);
    for (const auto& entry : receivers)
        if (entry.get() == receiver)
            return;
    receivers.add(juce::WeakReference<GuiCallback>(receiver));
}

void GuiCallbackBroadcaster::RemoveCallback(GuiCallback* receiver)
{
    if (receiver == nullptr)
        return;

    const juce::ScopedLock sl(listLock);
    for (int i = receivers.size(); --i >= 0;)
        if (receivers.getReference(i).get() == receiver)
            RemoveEntryAt(i);
}

void GuiCallbackBroadcaster::RemoveEntryAt(int index)
{
    receivers.remove(index);
    for (auto* position : passPositions)
        if (index <= *position)
            --*position;
}

void GuiCallbackBroadcaster::Post(std::unique_ptr<GraphNotice> notice)
{
    if (notice == nullptr)
        return;

    {
        const juce::ScopedLock sl(queueLock);
        queue.push_back(std::move(notice));
    }
    postMessage(new CustomMessage(GuiCallbackBroadcasterDetail::kDeliverMessage, 0, {}, nullptr));
}

void GuiCallbackBroadcaster::handleMessage(const juce::Message& message)
{
    if (auto* custom = dynamic_cast<const CustomMessage*>(&message))
        if (custom->commandId == GuiCallbackBroadcasterDetail::kDeliverMessage)
            DeliverPending();
}

void GuiCallbackBroadcaster::DeliverPending()
{
    for (;;)
    {
        std::unique_ptr<GraphNotice> notice;
        {
            const juce::ScopedLock listSl(listLock);
            const juce::ScopedLock queueSl(queueLock);
            if (queue.empty())
                return;
            notice = std::move(queue.front());
            queue.pop_front();
        }

        if (!notice->IsEmpty())
            CallCallbacks(*notice);
    }
}

void GuiCallbackBroadcaster::CallCallbacks(const GraphNotice& notice)
{
    const juce::ScopedLock sl(listLock);

    int position = 0;
    passPositions.push_back(&position);

    for (; position < receivers.size(); ++position)
    {
        // A copy holds the weak-reference holder for the length of the call.
        const auto entry = receivers.getReference(position);
        if (auto* receiver = entry.get())
            receiver->HandleGuiNotice(notice);
        else
            RemoveEntryAt(position); // the next entry moves here and is looked at next
    }

    passPositions.pop_back();
}

void GuiCallbackBroadcaster::ClearPending()
{
    const juce::ScopedLock listSl(listLock);
    const juce::ScopedLock queueSl(queueLock);
    std::deque<std::unique_ptr<GraphNotice>>().swap(queue);
}

int GuiCallbackBroadcaster::GetNumCallbacks() const
{
    const juce::ScopedLock sl(listLock);
    return receivers.size();
}

int GuiCallbackBroadcaster::GetNumPending() const
{
    const juce::ScopedLock sl(queueLock);
    return (int) queue.size();
}
