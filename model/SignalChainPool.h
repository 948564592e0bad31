#pragma once
#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class RenderCompletionCounter;

//==============================================================================
// The threads that render racks in parallel ("SignalChain Pool"): pre-started workers that take
// jobs (a rack is a juce::ThreadPoolJob named "Rack Thread") from a queue of fixed room made when
// the pool is made.
//
// Why not juce::ThreadPool: in JUCE 7.0.5 it keeps its jobs in an array that grows and shrinks as
// jobs are added and finish, which allocates on the audio thread that queues the racks. Here
// queuing, running and waiting allocate nothing.
//
// A job's runJob is called once per AddJob; its answer is ignored (a rack's job is done when its
// block is). The pool does not own its jobs: a queued job must stay alive until it ran (the song
// waits on its completion counter, which the racks signal).
//
// Threads: AddJob and WaitFor on the thread that renders (the audio thread); the workers run the
// jobs. Construction and destruction on the start-up thread and in shutdown, while nothing renders.
class SignalChainPool
{
public:
    static constexpr const char* threadName = "SignalChain Pool";
    static constexpr int defaultQueueRoom = 1024;

    // Starts numThreads (at least 1) workers at that priority and waits until each runs; the
    // queue holds queueRoom jobs.
    SignalChainPool(int numThreads, juce::Thread::Priority priority, int queueRoom = defaultQueueRoom);
    // Stops the workers (each finishes the job it runs); queued jobs that did not run are dropped.
    ~SignalChainPool();

    int GetNumThreads() const                   { return (int) workers.size(); }
    int GetQueueRoom() const                    { return (int) queue.size(); }

    // Queues the job and wakes a worker. False when the queue is full or the job is null: the
    // caller then runs the job itself.
    bool AddJob(juce::ThreadPoolJob* job);
    // Until the counter is done: runs queued jobs on the calling thread while there are any, and
    // otherwise sleeps on the counter. So the waiting thread is one more worker and a block never
    // waits for a job that nobody has taken up yet. timeoutMs < 0: no limit. True when done.
    bool WaitFor(RenderCompletionCounter& counter, int timeoutMs = -1);

    // Jobs queued and not yet taken.
    int GetNumQueuedJobs() const;

private:
    class Worker;

    // The next queued job, or null; remaining := the jobs still queued after it.
    juce::ThreadPoolJob* TakeJob(int& remaining);
    // One sleeping worker more may run (a token each, so no wake is lost).
    void WakeOne();
    // Worker: sleeps until woken, at most timeoutMs; false when told to exit.
    void SleepUntilWoken(const juce::Thread& worker, int timeoutMs);

    mutable juce::SpinLock queueLock;
    std::vector<juce::ThreadPoolJob*> queue;   // ring of fixed size
    int head = 0;
    int count = 0;
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    std::atomic<int> wakeTokens { 0 };   // changed under wakeMutex, read without it
    std::atomic<bool> stopping { false };
    std::vector<std::unique_ptr<Worker>> workers;

    JUCE_DECLARE_NON_COPYABLE(SignalChainPool)
};
