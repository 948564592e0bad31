#pragma once
#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

// A named pool of background threads that runs juce::ThreadPoolJob objects, together with the
// progress (a value 0..1 and a text) that the running job reports and the main view shows.
//
// The application keeps two: g_worker_thread_pool ("WorkerThreadPool", one thread per CPU) and
// g_disk_loader_pool ("DiskLoader", one thread). The framework pool behind it is created by the
// first RunJob, so a pool that is never used costs no threads.
//
// Jobs belong to their callers: the pool never deletes a job. A job's owner must take it out of
// the pool (RemoveJob) before deleting it; owners usually do that in their destructor.
//
// Threads: unless said otherwise a function may be called from any thread. The progress value,
// step and sub-step are written by the running job and read by the main view without a lock;
// only one job at a time should report progress on one pool.
class WorkerThreadPool
{
public:
    WorkerThreadPool(const juce::String& name, bool multiThreaded);

    // Deletes the framework pool first: running jobs are asked to stop and waited for, jobs not
    // yet started are dropped. Jobs must not call RunJob on a pool that is being destroyed.
    ~WorkerThreadPool();

    const juce::String& GetName() const { return name; }

    // Any thread (the message thread or a job). Starts the job, or starts it again when the pool
    // already holds it: a queued job is taken out, a running one is asked to stop and waited for
    // up to 4 seconds. A job that has not stopped by then is left running and not queued again.
    // A non-empty text resets the progress, becomes the progress text and is announced to the
    // main view (messageFlag is passed on to it; secondStyle selects the other announcement).
    // Serialised by the pool lock, which is held through the wait: a job must not RunJob itself,
    // and a job being waited for that calls RunJob on this pool blocks until the wait times out.
    void RunJob(juce::ThreadPoolJob* job, const juce::String& progressText, bool messageFlag,
                bool secondStyle);

    // Any thread but the job's own. Asks the job to stop if it runs, takes it out of the pool and
    // waits for it without a time limit. The pool lock is not held while waiting, so the job may
    // still call RunJob on this pool while it winds down.
    void RemoveJob(juce::ThreadPoolJob* job);

    // True when at least one job is queued or running.
    bool IsBusy() const;

    // True when g_worker_thread_pool holds the scan job (queued or running).
    static bool IsPluginScanQueued(juce::ThreadPoolJob* scanJob);

    // Waits up to 2 seconds for the job to leave g_worker_thread_pool. Any thread but the job's own.
    static void WaitForJob(juce::ThreadPoolJob* job);

    juce::String GetProgressText() const;

    // A non-empty text is translated, stored and announced to the main view; an empty one clears
    // the stored text and announces nothing.
    void SetProgressText(const juce::String& text);

    double GetProgress() const;
    void SetProgress(double newProgress); // clamped to 0..1

    // Starts a task of numSteps equal steps: progress 0, and each AdvanceProgress adds 1/numSteps.
    void BeginProgress(int numSteps);

    // Ends the current step. Without sub-steps: adds one step and returns the new progress. With
    // sub-steps: the sub-steps already moved the progress, so this only ends them and returns 0.
    double AdvanceProgress();

    // Splits the current step into n sub-steps and returns the size of one; n <= 0 changes
    // nothing and returns 0.
    double SetSubSteps(int n);

    // Adds one sub-step to the progress and returns the new progress.
    double AdvanceSubStep();

private:
    // The framework pool, or nullptr before the first RunJob. Once created it lives as long as
    // this object, so a pointer read under the lock may be used after the lock is released.
    juce::ThreadPool* GetPool() const;

    // Any thread but a pool thread; called under the pool lock right after creating the pool.
    void NamePoolThreads(int numThreads);

    // Adds delta to progress, keeping it within 0..1; returns the new progress.
    double AddToProgress(double delta);

    juce::CriticalSection poolLock;
    std::unique_ptr<juce::ThreadPool> pool;
    bool multiThreaded;
    juce::String name;
    juce::CriticalSection progressLock; // guards progressText
    juce::String progressText;
    std::atomic<double> progress { 0.0 };
    std::atomic<double> step { 1.0 };
    std::atomic<double> subStep { 0.0 }; // > 0 while the current step is split in sub-steps

    JUCE_DECLARE_NON_COPYABLE(WorkerThreadPool)
};
