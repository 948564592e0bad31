#include <gtest/gtest.h>

#include "RackRenderSupport.h"

#include "model/RackData.h"
#include "model/RenderCompletionCounter.h"
#include "model/SignalChainPool.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace SignalChainPoolTestDetail
{
// A job that notes the thread it ran on and signals the counter.
class NotingJob : public juce::ThreadPoolJob
{
public:
    explicit NotingJob(RenderCompletionCounter& doneCounter) : juce::ThreadPoolJob("Noting"), counter(doneCounter) {}

    JobStatus runJob() override
    {
        if (auto* thread = juce::Thread::getCurrentThread())
            threadName = thread->getThreadName();
        juce::Thread::sleep(5);
        ++runs;
        counter.Signal();
        return jobHasFinished;
    }

    RenderCompletionCounter& counter;
    juce::String threadName;
    std::atomic<int> runs { 0 };
};
} // namespace SignalChainPoolTestDetail

TEST(SignalChainPool, WorkersAndWaiterRunEveryJobOnce)
{
    using SignalChainPoolTestDetail::NotingJob;
    RenderCompletionCounter counter;
    SignalChainPool pool(2, juce::Thread::Priority::normal, 8);
    EXPECT_EQ(pool.GetNumThreads(), 2);

    juce::OwnedArray<NotingJob> jobs;
    for (int i = 0; i < 8; ++i)
        jobs.add(new NotingJob(counter));

    counter.Add(8);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(pool.AddJob(jobs[i]));
    EXPECT_FALSE(pool.AddJob(nullptr));
    ASSERT_TRUE(pool.WaitFor(counter, 5000));

    std::set<juce::String> names;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(jobs[i]->runs.load(), 1);
        names.insert(jobs[i]->threadName);
    }
    // Only pool workers and the waiting thread (the test's own) ran them.
    for (const auto& name : names)
        EXPECT_TRUE(name == SignalChainPool::threadName || name.isEmpty()) << name;
    EXPECT_TRUE(names.count(SignalChainPool::threadName) == 1);
    EXPECT_EQ(pool.GetNumQueuedJobs(), 0);
}

TEST(SignalChainPool, FullQueueRefusesAJob)
{
    using SignalChainPoolTestDetail::NotingJob;
    RenderCompletionCounter counter;
    // One worker, blocked on a job that waits for the test, keeps the queue from draining.
    juce::WaitableEvent release;
    struct BlockingJob : juce::ThreadPoolJob
    {
        BlockingJob(juce::WaitableEvent& e, RenderCompletionCounter& c) : juce::ThreadPoolJob("Blocking"), event(e), counter(c) {}
        JobStatus runJob() override
        {
            started.signal();
            event.wait(5000);
            counter.Signal();
            return jobHasFinished;
        }
        juce::WaitableEvent& event;
        RenderCompletionCounter& counter;
        juce::WaitableEvent started;
    } blocking(release, counter);

    SignalChainPool pool(1, juce::Thread::Priority::normal, 2);
    NotingJob a(counter), b(counter), c(counter);
    counter.Add(4);
    ASSERT_TRUE(pool.AddJob(&blocking));
    ASSERT_TRUE(blocking.started.wait(5000));
    EXPECT_TRUE(pool.AddJob(&a));
    EXPECT_TRUE(pool.AddJob(&b));
    EXPECT_FALSE(pool.AddJob(&c));
    c.runJob();
    release.signal();
    EXPECT_TRUE(pool.WaitFor(counter, 5000));
    EXPECT_EQ(a.runs.load() + b.runs.load() + c.runs.load(), 3);
}

namespace SignalChainPoolTestDetail
{
// A job that only counts its runs and signals the counter: the pool's own traffic, as fast as
// it comes.
class CountingJob : public juce::ThreadPoolJob
{
public:
    CountingJob() : juce::ThreadPoolJob("Counting") {}

    JobStatus runJob() override
    {
        runs.fetch_add(1, std::memory_order_relaxed);
        if (auto* thread = juce::Thread::getCurrentThread())
            if (thread->getThreadName() == SignalChainPool::threadName)
                workerRuns.fetch_add(1, std::memory_order_relaxed);
        counter->Signal();
        return jobHasFinished;
    }

    RenderCompletionCounter* counter = nullptr;
    std::atomic<int> runs { 0 };
    std::atomic<int> workerRuns { 0 };
};
} // namespace SignalChainPoolTestDetail

// Many blocks of many jobs, back to back and with pauses that let the workers fall asleep, over
// a ring smaller than a block (so it fills and wraps): every job runs exactly once per block.
// Some blocks are waited for on the counter alone, so the workers must run all of those jobs
// themselves, from asleep: a wake lost or never sent shows as a block that takes too long.
TEST(SignalChainPool, ManyBlocksOfManyJobsAllCompleteUnderSeveralWorkerCounts)
{
    using SignalChainPoolTestDetail::CountingJob;
    struct Case { int workers; int jobs; int room; };
    for (const auto& c : { Case { 1, 64, 16 }, Case { 2, 16, 1024 }, Case { 3, 64, 64 }, Case { 7, 64, 24 }, Case { 7, 200, 1024 } })
    {
        SCOPED_TRACE("workers " + std::to_string(c.workers) + ", jobs " + std::to_string(c.jobs));
        SignalChainPool pool(c.workers, juce::Thread::Priority::normal, c.room);
        RenderCompletionCounter counter;
        std::vector<CountingJob> jobs((size_t) c.jobs);
        for (auto& job : jobs)
            job.counter = &counter;

        constexpr int blocks = 300;
        // A sleeping worker also looks every 100 ms on its own: a block that takes longer than
        // this (twice a loaded machine's worst wake) was only found by that look.
        constexpr int wakeBoundMs = 60;
        for (int block = 0; block < blocks; ++block)
        {
            const bool workersOnly = c.room >= c.jobs && block % 50 == 7;
            if (workersOnly || block % 25 == 3)
                juce::Thread::sleep(2);   // longer than the workers look before they sleep

            counter.Add(c.jobs);
            for (auto& job : jobs)
            {
                if (! pool.AddJob(&job))
                {
                    ASSERT_FALSE(workersOnly) << "a ring as big as the block was full";
                    job.runJob();
                }
            }
            if (workersOnly)
                ASSERT_TRUE(counter.Wait(wakeBoundMs)) << "block " << block;
            else
                ASSERT_TRUE(pool.WaitFor(counter, 5000)) << "block " << block;
            ASSERT_EQ(counter.GetOutstanding(), 0);
            ASSERT_EQ(pool.GetNumQueuedJobs(), 0);
        }

        int workerRuns = 0;
        for (auto& job : jobs)
        {
            EXPECT_EQ(job.runs.load(), blocks);
            workerRuns += job.workerRuns.load();
        }
        // The blocks waited for on the counter alone were the workers' entirely.
        EXPECT_GE(workerRuns, c.room >= c.jobs ? (blocks / 50) * c.jobs : 0);
    }
}

// The thread that renders a block may destroy the block's counter as soon as the wait says done
// (a counter on its stack): by then no worker may still be inside Signal. Blocks of a few jobs,
// each with a counter of its own that goes the moment the wait returns, waited for both ways
// (the pool's waiter, which takes jobs and looks at the count, and the counter's own Wait). A
// worker that touches a destroyed counter is what AddressSanitizer and ThreadSanitizer report.
TEST(SignalChainPool, WaiterMayDestroyTheCounterAsSoonAsTheBlockIsDone)
{
    using SignalChainPoolTestDetail::CountingJob;
    constexpr int jobsPerBlock = 4;
    constexpr int blocks = 3000;
    std::vector<CountingJob> jobs((size_t) jobsPerBlock);
    SignalChainPool pool(3, juce::Thread::Priority::normal, 16);

    for (int block = 0; block < blocks; ++block)
    {
        auto counter = std::make_unique<RenderCompletionCounter>();
        counter->Add(jobsPerBlock);
        for (auto& job : jobs)
        {
            job.counter = counter.get();
            ASSERT_TRUE(pool.AddJob(&job));
        }
        if (block % 2 == 0)
            ASSERT_TRUE(pool.WaitFor(*counter, 5000)) << "block " << block;
        else
            ASSERT_TRUE(counter->Wait(5000)) << "block " << block;
        ASSERT_EQ(counter->GetOutstanding(), 0);
        counter.reset();
    }
    for (auto& job : jobs)
        EXPECT_EQ(job.runs.load(), blocks);
}

class SignalChainPoolRenderTest : public RackRenderSupport::EngineScope, public ::testing::Test
{
};

// Racks rendered as pool jobs give the same blocks as racks rendered one after the other, and
// each signals the counter once.
TEST_F(SignalChainPoolRenderTest, PooledRacksRenderAsOnOneThread)
{
    juce::ReferenceCountedArray<RackData> pooled, single;
    for (int i = 0; i < 12; ++i)
    {
        for (auto* list : { &pooled, &single })
        {
            RackData::Ptr rack = new RackData(RackData::typeAudio);
            rack->LoadChainFile({});
            RackRenderSupport::AddTestSlot(*rack->GetFirstChain(), std::make_unique<DcAddingProcessor>(0.01f * (float) i));
            rack->SetForceMono(i % 2 == 0);
            list->add(rack);
        }
    }

    SignalChainPool pool(3, juce::Thread::Priority::normal);
    RenderCompletionCounter counter;
    for (int block = 0; block < 3; ++block)
    {
        for (int i = 0; i < pooled.size(); ++i)
        {
            const auto left = RackRenderSupport::BlockOf(0.001f * (float) (i + block), 0.0001f);
            const auto right = RackRenderSupport::BlockOf(-0.2f, 0.0002f);
            RackRenderSupport::PushStereo(*pooled[i], left, right);
            RackRenderSupport::PushStereo(*single[i], left, right);
        }

        counter.Add(pooled.size());
        for (auto* rack : pooled)
        {
            rack->SetCompletionCounter(&counter);
            ASSERT_TRUE(pool.AddJob(rack));
        }
        for (auto* rack : single)
            rack->Process();
        ASSERT_TRUE(pool.WaitFor(counter, 5000));

        for (int i = 0; i < pooled.size(); ++i)
        {
            EXPECT_EQ(pooled[i]->GetCompletionCounter(), nullptr);
            for (int side = 0; side < 2; ++side)
            {
                const auto expected = RackRenderSupport::ReadOutput(*single[i], side);
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(RackRenderSupport::ReadOutput(*pooled[i], side), expected) << "rack " << i;
            }
            pooled[i]->ClearAll();
            single[i]->ClearAll();
        }
    }
}
