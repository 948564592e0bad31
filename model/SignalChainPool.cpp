#include "model/SignalChainPool.h"

#include "model/RenderCompletionCounter.h"

#include <cstddef>
#include <thread>

namespace SignalChainPoolDetail
{
// How long the waiting thread looks for the last racks to finish before it sleeps.
constexpr double waiterSpinMs = 0.2;
// How long a worker whose work ran out looks for more before it sleeps: long enough to see the
// racks of the next block when blocks follow closely, short enough to leave the processors free
// between blocks of a running song.
constexpr double workerSpinMs = 0.1;
// Looks between two readings of the clock while spinning.
constexpr int looksPerClockReading = 16;

ptrdiff_t SequenceDistance(size_t sequence, size_t position)
{
    return (ptrdiff_t) (sequence - position);
}
} // namespace SignalChainPoolDetail

//==============================================================================
class SignalChainPool::Worker : public juce::Thread
{
public:
    explicit Worker(SignalChainPool& ownerPool)
        : juce::Thread(SignalChainPool::threadName), pool(ownerPool)
    {
    }

    ~Worker() override
    {
        stopThread(-1);
    }

    void run() override
    {
        running.signal();
        while (! threadShouldExit())
        {
            if (auto* job = pool.TakeJob())
            {
                job->runJob();
                continue;
            }
            if (pool.SpinForJob(*this))
                continue;
            pool.SleepUntilWoken(*this, 100);
        }
    }

    // Signalled once the thread runs: by then the framework's per-thread set-up (which
    // allocates) is behind it.
    juce::WaitableEvent running;

private:
    SignalChainPool& pool;
};

//==============================================================================
SignalChainPool::SignalChainPool(int numThreads, juce::Thread::Priority priority, int room)
    : queueRoom((size_t) juce::jmax(1, room)), queue(new Slot[queueRoom])
{
    for (size_t i = 0; i < queueRoom; ++i)
        queue[i].sequence.store(i, std::memory_order_relaxed);

    for (int i = 0; i < juce::jmax(1, numThreads); ++i)
    {
        workers.push_back(std::make_unique<Worker>(*this));
        workers.back()->startThread(priority);
    }
    // Started means running: the first block must not meet a thread still setting itself up.
    for (auto& worker : workers)
        worker->running.wait(5000);
}

SignalChainPool::~SignalChainPool()
{
    for (auto& worker : workers)
        worker->signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> lock(wakeMutex);
        stopping = true;
    }
    wakeCondition.notify_all();
    workers.clear();
}

bool SignalChainPool::AddJob(juce::ThreadPoolJob* job)
{
    if (job == nullptr)
        return false;

    // A bounded ring whose places hand over by sequence number: whoever wins the position owns
    // the place until it publishes it.
    size_t position = enqueuePos.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;)
    {
        slot = &queue[position % queueRoom];
        const auto distance = SignalChainPoolDetail::SequenceDistance(slot->sequence.load(std::memory_order_acquire), position);
        if (distance == 0)
        {
            if (enqueuePos.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (distance < 0)
        {
            return false;   // the place still holds a job a full round back: the ring is full
        }
        else
        {
            position = enqueuePos.load(std::memory_order_relaxed);
        }
    }
    slot->job = job;
    slot->sequence.store(position + 1, std::memory_order_release);

    WakeIfNeeded();
    return true;
}

juce::ThreadPoolJob* SignalChainPool::TakeJob()
{
    size_t position = dequeuePos.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;)
    {
        slot = &queue[position % queueRoom];
        const auto distance = SignalChainPoolDetail::SequenceDistance(slot->sequence.load(std::memory_order_acquire), position + 1);
        if (distance == 0)
        {
            if (dequeuePos.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (distance < 0)
        {
            return nullptr;   // not filled yet: the ring is empty
        }
        else
        {
            position = dequeuePos.load(std::memory_order_relaxed);
        }
    }
    auto* job = slot->job;
    slot->job = nullptr;
    slot->sequence.store(position + queueRoom, std::memory_order_release);
    return job;
}

int SignalChainPool::GetNumQueuedJobs() const
{
    // The taken position first: the queued one read after it is never behind it.
    const size_t taken = dequeuePos.load(std::memory_order_acquire);
    const size_t queued = enqueuePos.load(std::memory_order_acquire);
    return queued > taken ? (int) (queued - taken) : 0;
}

void SignalChainPool::WakeIfNeeded()
{
    // Pairs with the fence in SleepUntilWoken: either this sees the worker going to sleep, or
    // the worker sees the job just queued.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const int sleeping = numSleeping.load(std::memory_order_relaxed);
    if (sleeping == 0)
        return;
    const int tokens = wakeTokens.load(std::memory_order_relaxed);
    if (tokens >= sleeping)
        return;
    // Workers looking at the ring, and those already woken, take queued jobs without help.
    if (GetNumQueuedJobs() <= numSpinning.load(std::memory_order_relaxed) + tokens)
        return;

    {
        const std::lock_guard<std::mutex> lock(wakeMutex);
        if (wakeTokens.load(std::memory_order_relaxed) >= numSleeping.load(std::memory_order_relaxed))
            return;
        wakeTokens.fetch_add(1, std::memory_order_relaxed);
    }
    wakeCondition.notify_one();
}

bool SignalChainPool::SpinForJob(const juce::Thread& worker)
{
    numSpinning.fetch_add(1, std::memory_order_seq_cst);
    const double spinUntil = juce::Time::getMillisecondCounterHiRes() + SignalChainPoolDetail::workerSpinMs;
    bool found = false;
    for (int look = 1; ! worker.threadShouldExit(); ++look)
    {
        if (GetNumQueuedJobs() > 0)
        {
            found = true;
            break;
        }
        if (look % SignalChainPoolDetail::looksPerClockReading == 0
            && juce::Time::getMillisecondCounterHiRes() >= spinUntil)
            break;
        std::this_thread::yield();
    }
    numSpinning.fetch_sub(1, std::memory_order_seq_cst);
    return found;
}

void SignalChainPool::SleepUntilWoken(const juce::Thread& worker, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(wakeMutex);
    numSleeping.fetch_add(1, std::memory_order_seq_cst);
    // Pairs with the fence in WakeIfNeeded (see there).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (GetNumQueuedJobs() == 0)
    {
        wakeCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, &worker] {
            return wakeTokens.load(std::memory_order_relaxed) > 0 || stopping.load() || worker.threadShouldExit();
        });
    }
    if (wakeTokens.load(std::memory_order_relaxed) > 0)
        wakeTokens.fetch_sub(1, std::memory_order_relaxed);
    numSleeping.fetch_sub(1, std::memory_order_seq_cst);
}

bool SignalChainPool::WaitFor(RenderCompletionCounter& counter, int timeoutMs)
{
    const double deadline = timeoutMs < 0 ? 0.0 : juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! counter.IsDone())
    {
        if (auto* job = TakeJob())
        {
            job->runJob();
            continue;
        }

        // The last racks are usually a few microseconds from done: look again for a moment
        // before sleeping, as a sleep and its wake cost more than that.
        const double spinUntil = juce::Time::getMillisecondCounterHiRes() + SignalChainPoolDetail::waiterSpinMs;
        for (int look = 1; ! counter.IsDone() && GetNumQueuedJobs() == 0; ++look)
        {
            if (look % SignalChainPoolDetail::looksPerClockReading == 0
                && juce::Time::getMillisecondCounterHiRes() >= spinUntil)
                break;
            std::this_thread::yield();
        }
        if (counter.IsDone())
            return true;
        if (GetNumQueuedJobs() > 0)
            continue;

        int waitMs = -1;
        if (timeoutMs >= 0)
        {
            const double left = deadline - juce::Time::getMillisecondCounterHiRes();
            if (left <= 0.0)
                return counter.IsDone();
            waitMs = juce::jmax(1, (int) left);
        }
        return counter.Wait(waitMs);
    }
    return true;
}
