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
    // queue holds room jobs.
    SignalChainPool(int numThreads, juce::Thread::Priority priority, int room = defaultQueueRoom);
    // Stops the workers (each finishes the job it runs); queued jobs that did not run are dropped.
    ~SignalChainPool();

    int GetNumThreads() const                   { return (int) workers.size(); }
    int GetQueueRoom() const                    { return (int) queueRoom; }

    // Queues the job and, when no worker is free to see it, wakes one sleeping worker (never
    // more workers than there are queued jobs). False when the queue is full or the job is null:
    // the caller then runs the job itself. Lock-free unless a worker has to be woken.
    bool AddJob(juce::ThreadPoolJob* job);
    // Until the counter is done: runs queued jobs on the calling thread while there are any,
    // then looks for a moment for the last jobs to finish, and otherwise sleeps on the counter.
    // So the waiting thread is one more worker and a block never waits for a job that nobody
    // has taken up yet. timeoutMs < 0: no limit. True when done.
    bool WaitFor(RenderCompletionCounter& counter, int timeoutMs = -1);

    // Jobs queued and not yet taken (a job being queued or taken this moment may count).
    int GetNumQueuedJobs() const;

private:
    class Worker;

    // A place in the ring. Its sequence says whose turn it is: equal to the position that may
    // fill it when free, one above that position when it holds a job.
    struct Slot
    {
        std::atomic<size_t> sequence { 0 };
        juce::ThreadPoolJob* job = nullptr;
    };

    // The next queued job, or null. Lock-free; any thread.
    juce::ThreadPoolJob* TakeJob();
    // Worker: after its work ran out, looks at the ring for a moment before it sleeps. True
    // when a job came in meanwhile.
    bool SpinForJob(const juce::Thread& worker);
    // Wakes a sleeping worker when the queued jobs outnumber the workers free to take them.
    void WakeIfNeeded();
    // Worker: sleeps until woken, at most timeoutMs, unless a job is queued.
    void SleepUntilWoken(const juce::Thread& worker, int timeoutMs);

    size_t queueRoom = 1;
    std::unique_ptr<Slot[]> queue;   // ring of fixed size, made with the pool
    alignas(64) std::atomic<size_t> enqueuePos { 0 };
    alignas(64) std::atomic<size_t> dequeuePos { 0 };
    alignas(64) std::atomic<int> numSpinning { 0 };   // workers looking at the ring
    std::atomic<int> numSleeping { 0 };               // workers asleep or on their way
    std::atomic<int> wakeTokens { 0 };                // wakes sent and not yet taken; under wakeMutex
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    std::atomic<bool> stopping { false };
    std::vector<std::unique_ptr<Worker>> workers;

    JUCE_DECLARE_NON_COPYABLE(SignalChainPool)
};
