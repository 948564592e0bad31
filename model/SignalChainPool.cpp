#include "model/SignalChainPool.h"

#include "model/RenderCompletionCounter.h"

#include <thread>

namespace SignalChainPoolDetail
{
// How long the waiting thread looks for the last racks to finish before it sleeps.
constexpr double spinMs = 0.2;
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
            int remaining = 0;
            if (auto* job = pool.TakeJob(remaining))
            {
                job->runJob();
                continue;
            }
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
SignalChainPool::SignalChainPool(int numThreads, juce::Thread::Priority priority, int queueRoom)
    : queue((size_t) juce::jmax(1, queueRoom), nullptr)
{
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

    {
        const juce::SpinLock::ScopedLockType sl(queueLock);
        if (count >= (int) queue.size())
            return false;
        queue[(size_t) ((head + count) % (int) queue.size())] = job;
        ++count;
    }

    WakeOne();
    return true;
}

void SignalChainPool::WakeOne()
{
    // Every worker already has a wake coming: nothing to do, and no lock taken.
    if (wakeTokens.load(std::memory_order_relaxed) >= (int) workers.size())
        return;
    {
        const std::lock_guard<std::mutex> lock(wakeMutex);
        if (wakeTokens >= (int) workers.size())
            return;
        ++wakeTokens;
    }
    wakeCondition.notify_one();
}

void SignalChainPool::SleepUntilWoken(const juce::Thread& worker, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(wakeMutex);
    wakeCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this, &worker] { return wakeTokens > 0 || stopping.load() || worker.threadShouldExit(); });
    if (wakeTokens > 0)
        --wakeTokens;
}

juce::ThreadPoolJob* SignalChainPool::TakeJob(int& remaining)
{
    const juce::SpinLock::ScopedLockType sl(queueLock);
    remaining = 0;
    if (count == 0)
        return nullptr;

    auto* job = std::exchange(queue[(size_t) head], nullptr);
    head = (head + 1) % (int) queue.size();
    remaining = --count;
    return job;
}

int SignalChainPool::GetNumQueuedJobs() const
{
    const juce::SpinLock::ScopedLockType sl(queueLock);
    return count;
}

bool SignalChainPool::WaitFor(RenderCompletionCounter& counter, int timeoutMs)
{
    const double deadline = timeoutMs < 0 ? 0.0 : juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! counter.IsDone())
    {
        int remaining = 0;
        if (auto* job = TakeJob(remaining))
        {
            job->runJob();
            continue;
        }

        // The last racks are usually a few microseconds from done: look again for a moment
        // before sleeping, as a sleep and its wake cost more than that.
        const double spinUntil = juce::Time::getMillisecondCounterHiRes() + SignalChainPoolDetail::spinMs;
        while (! counter.IsDone() && GetNumQueuedJobs() == 0 && juce::Time::getMillisecondCounterHiRes() < spinUntil)
            std::this_thread::yield();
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
