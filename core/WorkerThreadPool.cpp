#include "core/WorkerThreadPool.h"

#include "core/AppGlobals.h"
#include "core/CustomMessage.h"
#include "platform/PlatformThreads.h"

namespace WorkerThreadPoolDetail
{
// Announcements to the main view.
constexpr int kJobStartedMessage = 55;
constexpr int kJobStartedSecondStyleMessage = 56;
constexpr int kProgressTextMessage = 57;

constexpr int kThreadPriority = 5;       // on the 0..10 scale of PlatformThreads
constexpr int kRestartStopWaitMs = 4000; // RunJob on a running job: how long it may take to stop
constexpr int kWaitForJobMs = 2000;
constexpr int kNamingWaitMs = 10000;     // only reached when a pool thread failed to start

// Shared by the jobs that name the threads of a new pool. Each job waits until all of them run,
// so no thread can take two and every thread takes exactly one.
struct NamingRendezvous
{
    explicit NamingRendezvous(int numThreads) : notStarted(numThreads), notFinished(numThreads) {}

    std::atomic<int> notStarted;
    std::atomic<int> notFinished;
    juce::WaitableEvent allStarted { true };
    juce::WaitableEvent allFinished { true };
};

void PostToMainView(int commandId, int value, const juce::String& text)
{
    if (auto* view = GetActiveMainWindowView())
        PostCustomMessage(view, commandId, value, text);
}
} // namespace WorkerThreadPoolDetail

WorkerThreadPool::WorkerThreadPool(const juce::String& poolName, bool useOneThreadPerCpu)
    : multiThreaded(useOneThreadPerCpu), name(poolName)
{
}

WorkerThreadPool::~WorkerThreadPool()
{
    // The framework pool goes before the progress members, which its running jobs may still use.
    pool.reset();
}

juce::ThreadPool* WorkerThreadPool::GetPool() const
{
    const juce::ScopedLock sl(poolLock);
    return pool.get();
}

void WorkerThreadPool::NamePoolThreads(int numThreads)
{
    auto rendezvous = std::make_shared<WorkerThreadPoolDetail::NamingRendezvous>(numThreads);

    for (int i = 0; i < numThreads; ++i)
    {
        pool->addJob([rendezvous, threadName = name]
        {
            if (--rendezvous->notStarted == 0)
                rendezvous->allStarted.signal();

            rendezvous->allStarted.wait(WorkerThreadPoolDetail::kNamingWaitMs);
            PlatformThreads::SetCurrentThreadName(threadName);

            if (--rendezvous->notFinished == 0)
                rendezvous->allFinished.signal();
        });
    }

    // The naming jobs are gone once this returns, so they never count as work (IsBusy).
    rendezvous->allFinished.wait(2 * WorkerThreadPoolDetail::kNamingWaitMs);
}

void WorkerThreadPool::RunJob(juce::ThreadPoolJob* job, const juce::String& text, bool messageFlag,
                              bool secondStyle)
{
    jassert(job != nullptr);
    if (job == nullptr)
        return;

    const juce::ScopedLock sl(poolLock);

    if (pool == nullptr)
    {
        const int numThreads = multiThreaded ? juce::jmax(1, juce::SystemStats::getNumCpus()) : 1;
        pool = std::make_unique<juce::ThreadPool>(
            numThreads, 0, PlatformThreads::ToThreadPriority(WorkerThreadPoolDetail::kThreadPriority));
        NamePoolThreads(numThreads);
    }

    bool removed = true;
    if (pool->contains(job))
        removed = pool->removeJob(job, true, WorkerThreadPoolDetail::kRestartStopWaitMs);

    // Still running after the wait: it has been asked to stop and leaves the pool when it does;
    // starting it again now would run it twice at once.
    if (pool->contains(job))
        return;

    if (text.isNotEmpty())
    {
        SetProgressText(text);
        progress = 0.0;
        step = 1.0;
        subStep = 0.0;
        WorkerThreadPoolDetail::PostToMainView(secondStyle ? WorkerThreadPoolDetail::kJobStartedSecondStyleMessage
                                                           : WorkerThreadPoolDetail::kJobStartedMessage,
                                               messageFlag ? 1 : 0, GetProgressText());
    }

    // The job stopped only after the wait ran out: it was running until just now, leave it be.
    if (removed)
        pool->addJob(job, false);
}

void WorkerThreadPool::RemoveJob(juce::ThreadPoolJob* job)
{
    // The pool lock is released before waiting: RunJob holds it while it waits for a job, and a
    // job winding down may itself call RunJob, so holding it here with no time limit could hang.
    if (auto* p = GetPool())
        p->removeJob(job, true, -1);
}

bool WorkerThreadPool::IsBusy() const
{
    auto* p = GetPool();
    return p != nullptr && p->getNumJobs() > 0;
}

bool WorkerThreadPool::IsPluginScanQueued(juce::ThreadPoolJob* scanJob)
{
    if (g_worker_thread_pool == nullptr)
        return false;

    auto* p = g_worker_thread_pool->GetPool();
    return p != nullptr && p->contains(scanJob);
}

void WorkerThreadPool::WaitForJob(juce::ThreadPoolJob* job)
{
    if (g_worker_thread_pool == nullptr)
        return;

    if (auto* p = g_worker_thread_pool->GetPool())
        p->waitForJobToFinish(job, WorkerThreadPoolDetail::kWaitForJobMs);
}

juce::String WorkerThreadPool::GetProgressText() const
{
    const juce::ScopedLock sl(progressLock);
    return progressText;
}

void WorkerThreadPool::SetProgressText(const juce::String& text)
{
    if (text.isEmpty())
    {
        const juce::ScopedLock sl(progressLock);
        progressText.clear();
        return;
    }

    const juce::String translated = juce::translate(text);
    {
        const juce::ScopedLock sl(progressLock);
        progressText = translated;
    }
    WorkerThreadPoolDetail::PostToMainView(WorkerThreadPoolDetail::kProgressTextMessage, 0, translated);
}

double WorkerThreadPool::GetProgress() const
{
    return progress.load();
}

void WorkerThreadPool::SetProgress(double newProgress)
{
    progress = juce::jlimit(0.0, 1.0, newProgress);
}

void WorkerThreadPool::BeginProgress(int numSteps)
{
    // A task of no steps (or a negative count from a caller's miscount) is done in one step.
    const int n = juce::jmax(1, numSteps);
    progress = 0.0;
    step = 1.0 / n;
}

double WorkerThreadPool::AdvanceProgress()
{
    if (subStep.load() <= 0.0)
        return AddToProgress(step.load());

    subStep = 0.0;
    return 0.0;
}

double WorkerThreadPool::SetSubSteps(int n)
{
    if (n <= 0)
        return 0.0;

    const double size = step.load() / n;
    subStep = size;
    return size;
}

double WorkerThreadPool::AdvanceSubStep()
{
    return AddToProgress(subStep.load());
}

double WorkerThreadPool::AddToProgress(double delta)
{
    // Clamped like SetProgress: a job that advances once too often (or a rounding error in many
    // small steps) must not show more than done.
    double current = progress.load();
    double next = juce::jlimit(0.0, 1.0, current + delta);
    while (! progress.compare_exchange_weak(current, next))
        next = juce::jlimit(0.0, 1.0, current + delta);
    return next;
}
