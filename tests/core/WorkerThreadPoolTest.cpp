#include <gtest/gtest.h>

#include "common/TestHome.h"

#include "core/AppGlobals.h"
#include "core/CustomMessage.h"
#include "core/WorkerThreadPool.h"
#include "platform/PlatformThreads.h"

#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace WorkerThreadPoolTestSupport
{
void PumpMessages(int ms = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// Stands in for the main window view: keeps every CustomMessage it is sent.
class RecordingView : public juce::MessageListener
{
public:
    struct Received
    {
        int commandId;
        int value;
        juce::String text;
    };

    void handleMessage(const juce::Message& message) override
    {
        if (auto* custom = dynamic_cast<const CustomMessage*>(&message))
            received.push_back({ custom->commandId, custom->value, custom->text });
    }

    std::vector<Received> received;
};

enum class JobEnd
{
    Finishes,        // after workMs
    WhenAskedToStop, // then takes workMs to wind down
    WhenReleased     // ignores requests to stop
};

class ProbeJob : public juce::ThreadPoolJob
{
public:
    explicit ProbeJob(JobEnd endIn = JobEnd::Finishes, int workMsIn = 0)
        : juce::ThreadPoolJob("ProbeJob"), end(endIn), workMs(workMsIn)
    {
    }

    JobStatus runJob() override
    {
        const int nowActive = ++active;
        int seen = maxActive.load();
        while (nowActive > seen && ! maxActive.compare_exchange_weak(seen, nowActive)) {}
        ++runs;

        switch (end)
        {
            case JobEnd::Finishes:
                juce::Thread::sleep(workMs);
                break;
            case JobEnd::WhenAskedToStop:
                while (! shouldExit())
                    juce::Thread::sleep(1);
                juce::Thread::sleep(workMs);
                if (onStopping)
                    onStopping();
                break;
            case JobEnd::WhenReleased:
                while (! released)
                    juce::Thread::sleep(1);
                break;
        }

        --active;
        ++completedRuns;
        return jobHasFinished;
    }

    void Release() { released = true; }

    const JobEnd end;
    const int workMs;
    std::function<void()> onStopping;
    std::atomic<int> runs { 0 };
    std::atomic<int> completedRuns { 0 };
    std::atomic<int> active { 0 };
    std::atomic<int> maxActive { 0 }; // the most runs of this job seen at once
    std::atomic<bool> released { false };
};

// Releases a job that ignores stop requests after a while, so that a wait that should have
// given up fails the test instead of hanging it; releases it at once when destroyed.
class ReleaseLater
{
public:
    ReleaseLater(ProbeJob& jobIn, int ms)
        : job(jobIn), thread([this, ms] { done.wait(ms); job.Release(); })
    {
    }

    ~ReleaseLater()
    {
        done.signal();
        thread.join();
    }

private:
    ProbeJob& job;
    juce::WaitableEvent done;
    std::thread thread;
};

// Installs translations for the test's duration.
struct ScopedTranslations
{
    explicit ScopedTranslations(const juce::String& fileContents)
    {
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(fileContents, false));
    }
    ~ScopedTranslations() { juce::LocalisedStrings::setCurrentMappings(nullptr); }
};

int ElapsedMs(juce::uint32 since)
{
    return (int) (juce::Time::getMillisecondCounter() - since);
}
} // namespace WorkerThreadPoolTestSupport

class WorkerThreadPoolTest : public ::testing::Test
{
protected:
    using ProbeJob = WorkerThreadPoolTestSupport::ProbeJob;
    using JobEnd = WorkerThreadPoolTestSupport::JobEnd;

    void SetUp() override
    {
        savedWorkerPool = g_worker_thread_pool;
        savedShuttingDown = g_shutting_down.load();
        g_shutting_down = false;
        SetMainWindowViewForTesting(&view);
    }

    void TearDown() override
    {
        SetMainWindowViewForTesting(nullptr);
        g_worker_thread_pool = savedWorkerPool;
        g_shutting_down = savedShuttingDown;
        WorkerThreadPoolTestSupport::PumpMessages(10);
    }

    // Delivers what was posted and returns it; the record starts afresh.
    std::vector<WorkerThreadPoolTestSupport::RecordingView::Received> TakeMessages()
    {
        WorkerThreadPoolTestSupport::PumpMessages();
        auto messages = std::move(view.received);
        view.received.clear();
        return messages;
    }

    WorkerThreadPoolTestSupport::RecordingView view;
    WorkerThreadPool* savedWorkerPool = nullptr;
    bool savedShuttingDown = false;
};

TEST_F(WorkerThreadPoolTest, RunJobWithoutTextRunsTheJobAndLeavesTheProgressAlone)
{
    ProbeJob job;
    WorkerThreadPool pool("TestPool", true);
    EXPECT_FALSE(pool.IsBusy());
    pool.SetProgressText("Earlier task");
    pool.SetProgress(0.5);
    TakeMessages();

    pool.RunJob(&job, {}, true, true);

    ASSERT_TRUE(WaitUntil([&] { return job.completedRuns == 1; }));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_DOUBLE_EQ(pool.GetProgress(), 0.5);
    EXPECT_EQ(pool.GetProgressText(), "Earlier task");
}

TEST_F(WorkerThreadPoolTest, RunJobWithTextResetsTheProgressAndAnnouncesTheJob)
{
    struct Case
    {
        bool messageFlag;
        bool secondStyle;
        int expectedId;
    };
    const Case cases[] = { { false, false, 55 }, { true, false, 55 }, { false, true, 56 }, { true, true, 56 } };

    ProbeJob job;
    WorkerThreadPool pool("TestPool", true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flag " << c.messageFlag << ", second style " << c.secondStyle);
        // A half-done task split in sub-steps: all of it must be reset.
        pool.BeginProgress(3);
        pool.AdvanceProgress();
        pool.SetSubSteps(2);
        pool.AdvanceSubStep();
        TakeMessages();

        pool.RunJob(&job, "Loading drums", c.messageFlag, c.secondStyle);

        EXPECT_DOUBLE_EQ(pool.GetProgress(), 0.0);
        EXPECT_EQ(pool.GetProgressText(), "Loading drums");
        const auto messages = TakeMessages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].commandId, 57);
        EXPECT_EQ(messages[0].value, 0);
        EXPECT_EQ(messages[0].text, "Loading drums");
        EXPECT_EQ(messages[1].commandId, c.expectedId);
        EXPECT_EQ(messages[1].value, c.messageFlag ? 1 : 0);
        EXPECT_EQ(messages[1].text, "Loading drums");
        // Step 1 and no sub-steps: one advance completes the task.
        EXPECT_DOUBLE_EQ(pool.AdvanceProgress(), 1.0);

        ASSERT_TRUE(WaitUntil([&] { return ! pool.IsBusy(); }));
    }
    EXPECT_EQ(job.runs, 4);
}

TEST_F(WorkerThreadPoolTest, SetProgressTextStoresTheTranslationAndAnnouncesOnlyNonEmptyText)
{
    WorkerThreadPool pool("TestPool", true);
    auto translations = std::make_unique<WorkerThreadPoolTestSupport::ScopedTranslations>(
        "language: Test\n\"Scanning plug-ins\" = \"Plug-ins werden gesucht\"\n");

    pool.SetProgressText("Scanning plug-ins");
    EXPECT_EQ(pool.GetProgressText(), "Plug-ins werden gesucht");
    auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].commandId, 57);
    EXPECT_EQ(messages[0].value, 0);
    EXPECT_EQ(messages[0].text, "Plug-ins werden gesucht");

    // The job's announcement carries the stored (translated) text too.
    ProbeJob job;
    pool.RunJob(&job, "Scanning plug-ins", true, false);
    messages = TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].commandId, 55);
    EXPECT_EQ(messages[1].text, "Plug-ins werden gesucht");
    translations.reset();

    pool.SetProgressText({});
    EXPECT_TRUE(pool.GetProgressText().isEmpty());
    EXPECT_TRUE(TakeMessages().empty());

    // Without a main view the text is still stored; the announcement is dropped.
    SetMainWindowViewForTesting(nullptr);
    pool.SetProgressText("Saving");
    EXPECT_EQ(pool.GetProgressText(), "Saving");
    EXPECT_TRUE(TakeMessages().empty());

    ASSERT_TRUE(WaitUntil([&] { return ! pool.IsBusy(); }));
}

TEST_F(WorkerThreadPoolTest, RunJobLeavesARunningJobThatDoesNotStopAlone)
{
    ProbeJob job(JobEnd::WhenReleased);
    WorkerThreadPool pool("TestPool", true);
    WorkerThreadPoolTestSupport::ReleaseLater safety(job, 8000);

    pool.RunJob(&job, "First", false, false);
    ASSERT_TRUE(WaitUntil([&] { return job.runs == 1; }));
    TakeMessages();

    const auto start = juce::Time::getMillisecondCounter();
    pool.RunJob(&job, "Again", true, false);
    const int waited = WorkerThreadPoolTestSupport::ElapsedMs(start);

    EXPECT_GE(waited, 3900);
    EXPECT_LT(waited, 7500); // gave up; did not wait for the job
    EXPECT_TRUE(pool.IsBusy());
    EXPECT_EQ(pool.GetProgressText(), "First");
    EXPECT_TRUE(TakeMessages().empty());

    job.Release();
    ASSERT_TRUE(WaitUntil([&] { return ! pool.IsBusy(); }));
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(job.completedRuns, 1);
}

TEST_F(WorkerThreadPoolTest, RunJobRestartsAJobThatStopsAndRemoveJobWaitsForIt)
{
    ProbeJob job(JobEnd::WhenAskedToStop, 200);
    WorkerThreadPool pool("TestPool", true);

    pool.RunJob(&job, {}, false, false);
    ASSERT_TRUE(WaitUntil([&] { return job.runs == 1; }));

    pool.RunJob(&job, {}, false, false);
    EXPECT_EQ(job.completedRuns, 1); // the first run had ended before RunJob returned
    ASSERT_TRUE(WaitUntil([&] { return job.runs == 2; }));
    EXPECT_EQ(job.maxActive, 1);

    pool.RemoveJob(&job);
    EXPECT_EQ(job.completedRuns, 2); // its 200 ms wind-down was waited for
    EXPECT_FALSE(pool.IsBusy());
    EXPECT_EQ(job.runs, 2);
}

TEST_F(WorkerThreadPoolTest, RemoveJobDropsAQueuedJobAndIgnoresAnUnusedPool)
{
    ProbeJob blocker(JobEnd::WhenAskedToStop);
    ProbeJob queued;
    WorkerThreadPool unused("Unused", false);
    WorkerThreadPool pool("TestPool", false);

    unused.RemoveJob(&queued);
    EXPECT_FALSE(unused.IsBusy());

    pool.RunJob(&blocker, {}, false, false);
    pool.RunJob(&queued, {}, false, false);
    ASSERT_TRUE(WaitUntil([&] { return blocker.runs == 1; }));

    pool.RemoveJob(&queued);
    pool.RemoveJob(&blocker);
    EXPECT_FALSE(pool.IsBusy());
    juce::Thread::sleep(50);
    EXPECT_EQ(queued.runs, 0);
}

TEST_F(WorkerThreadPoolTest, AJobStoppedByRemoveJobCanStillRunAnotherJob)
{
    // RemoveJob must not hold the pool lock while it waits: a lock held here would hang this test.
    ProbeJob next;
    ProbeJob first(JobEnd::WhenAskedToStop);
    WorkerThreadPool pool("TestPool", true);
    first.onStopping = [&] { pool.RunJob(&next, {}, false, false); };

    pool.RunJob(&first, {}, false, false);
    ASSERT_TRUE(WaitUntil([&] { return first.runs == 1; }));

    pool.RemoveJob(&first);
    EXPECT_EQ(first.completedRuns, 1);
    ASSERT_TRUE(WaitUntil([&] { return next.completedRuns == 1; }));
}

TEST_F(WorkerThreadPoolTest, AFinishedJobStaysWithItsOwnerAndCanRunAgain)
{
    // On the stack: were the pool to delete it, the process would abort here.
    ProbeJob job;
    WorkerThreadPool pool("TestPool", true);

    for (int i = 1; i <= 3; ++i)
    {
        pool.RunJob(&job, {}, false, false);
        ASSERT_TRUE(WaitUntil([&] { return ! pool.IsBusy(); }));
        EXPECT_EQ(job.completedRuns, i);
    }
}

TEST_F(WorkerThreadPoolTest, OnlyAMultiThreadedPoolRunsJobsSideBySide)
{
    // Every job waits a while for a second one to join it; on one thread none ever does.
    struct OverlapJob : juce::ThreadPoolJob
    {
        explicit OverlapJob(std::atomic<int>& activeIn, std::atomic<int>& maxIn)
            : juce::ThreadPoolJob("OverlapJob"), active(activeIn), maxSeen(maxIn) {}

        JobStatus runJob() override
        {
            const int now = ++active;
            int seen = maxSeen.load();
            while (now > seen && ! maxSeen.compare_exchange_weak(seen, now)) {}
            WaitUntil([this] { return active.load() > 1; }, 100);
            --active;
            done = true;
            return jobHasFinished;
        }

        std::atomic<int>& active;
        std::atomic<int>& maxSeen;
        std::atomic<bool> done { false };
    };

    struct Case
    {
        bool multiThreaded;
        int expectedMostAtOnce;
    };
    for (const Case c : { Case { false, 1 }, Case { true, 2 } })
    {
        SCOPED_TRACE(testing::Message() << "multi-threaded " << c.multiThreaded);
        if (c.multiThreaded && juce::SystemStats::getNumCpus() < 2)
            continue; // nothing to compare with on one CPU

        std::atomic<int> active { 0 }, mostAtOnce { 0 };
        std::vector<std::unique_ptr<OverlapJob>> jobs;
        for (int i = 0; i < 4; ++i)
            jobs.push_back(std::make_unique<OverlapJob>(active, mostAtOnce));
        WorkerThreadPool pool("TestPool", c.multiThreaded);

        for (auto& job : jobs)
            pool.RunJob(job.get(), {}, false, false);
        ASSERT_TRUE(WaitUntil([&] { return ! pool.IsBusy(); }));

        for (auto& job : jobs)
            EXPECT_TRUE(job->done);
        if (c.multiThreaded)
            EXPECT_GE(mostAtOnce, c.expectedMostAtOnce);
        else
            EXPECT_EQ(mostAtOnce, c.expectedMostAtOnce);
    }
}

TEST_F(WorkerThreadPoolTest, EveryPoolThreadCarriesThePoolName)
{
    // As many jobs as the pool has threads, each holding its thread until all run, so that each
    // lands on a thread of its own and every thread is seen.
    struct NameJob : juce::ThreadPoolJob
    {
        NameJob(std::atomic<int>& runningIn, int totalIn)
            : juce::ThreadPoolJob("NameJob"), running(runningIn), total(totalIn) {}

        JobStatus runJob() override
        {
            threadName = PlatformThreads::GetCurrentThreadName();
            threadId = juce::Thread::getCurrentThreadId();
            ++running;
            WaitUntil([this] { return running.load() >= total; }, 10000);
            return jobHasFinished;
        }

        std::atomic<int>& running;
        const int total;
        juce::String threadName;
        juce::Thread::ThreadID threadId {};
    };

    struct Case
    {
        const char* name;
        bool multiThreaded;
    };
    for (const Case c : { Case { "DiskLoader", false }, Case { "TestWorkers", true } })
    {
        SCOPED_TRACE(c.name);
        const int numThreads = c.multiThreaded ? juce::SystemStats::getNumCpus() : 1;
        std::atomic<int> running { 0 };
        std::vector<std::unique_ptr<NameJob>> jobs;
        for (int i = 0; i < numThreads; ++i)
            jobs.push_back(std::make_unique<NameJob>(running, numThreads));
        WorkerThreadPool pool(c.name, c.multiThreaded);

        for (auto& job : jobs)
            pool.RunJob(job.get(), {}, false, false);
        ASSERT_TRUE(WaitUntil([&] { return ! pool.IsBusy(); }, 15000));

        std::set<juce::Thread::ThreadID> threads;
        for (auto& job : jobs)
        {
            EXPECT_EQ(job->threadName, c.name);
            threads.insert(job->threadId);
        }
        EXPECT_EQ((int) threads.size(), numThreads);
    }
}

TEST_F(WorkerThreadPoolTest, BeginProgressSplitsTheTaskInEqualSteps)
{
    struct Case
    {
        int numSteps;
        int advances;
        double expected;
    };
    const Case cases[] = {
        { 4, 4, 1.0 }, { 4, 1, 0.25 }, { 3, 3, 1.0 }, { 10, 10, 1.0 },
        { 0, 1, 1.0 }, { -2, 1, 1.0 }, // no steps: one step does it all
        { 2, 5, 1.0 },                 // advancing past the end stays at the end
    };
    WorkerThreadPool pool("TestPool", true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.numSteps << " steps, " << c.advances << " advances");
        pool.SetProgress(0.7);
        pool.BeginProgress(c.numSteps);
        EXPECT_EQ(pool.GetProgress(), 0.0);
        double last = -1.0;
        for (int i = 0; i < c.advances; ++i)
            last = pool.AdvanceProgress();
        EXPECT_NEAR(last, c.expected, 1e-9);
        EXPECT_NEAR(pool.GetProgress(), c.expected, 1e-9);
    }
}

TEST_F(WorkerThreadPoolTest, SubStepsMoveTheProgressAndTheNextAdvanceOnlyEndsThem)
{
    WorkerThreadPool pool("TestPool", true);
    pool.BeginProgress(4);

    EXPECT_DOUBLE_EQ(pool.SetSubSteps(2), 0.125);
    EXPECT_DOUBLE_EQ(pool.AdvanceSubStep(), 0.125);
    EXPECT_DOUBLE_EQ(pool.AdvanceSubStep(), 0.25);
    EXPECT_EQ(pool.AdvanceProgress(), 0.0);
    EXPECT_DOUBLE_EQ(pool.GetProgress(), 0.25);

    // Sub-steps over: back to whole steps; a zero count splits nothing.
    EXPECT_EQ(pool.SetSubSteps(0), 0.0);
    EXPECT_EQ(pool.SetSubSteps(-1), 0.0);
    EXPECT_DOUBLE_EQ(pool.AdvanceProgress(), 0.5);
}

TEST_F(WorkerThreadPoolTest, SetProgressIsClampedToZeroToOne)
{
    const std::pair<double, double> cases[] = { { 1.5, 1.0 }, { -1.0, 0.0 }, { 0.3, 0.3 }, { 1.0, 1.0 }, { 0.0, 0.0 } };
    WorkerThreadPool pool("TestPool", true);
    for (const auto& [given, expected] : cases)
    {
        pool.SetProgress(given);
        EXPECT_DOUBLE_EQ(pool.GetProgress(), expected) << "given " << given;
    }
}

TEST_F(WorkerThreadPoolTest, IsPluginScanQueuedLooksAtTheWorkerPoolOnly)
{
    ProbeJob blocker(JobEnd::WhenAskedToStop);
    ProbeJob scan;
    WorkerThreadPool workers("WorkerThreadPool", false);
    WorkerThreadPool diskLoader("DiskLoader", false);

    g_worker_thread_pool = nullptr;
    EXPECT_FALSE(WorkerThreadPool::IsPluginScanQueued(&scan));
    g_worker_thread_pool = &workers;
    EXPECT_FALSE(WorkerThreadPool::IsPluginScanQueued(&scan)); // no pool yet

    workers.RunJob(&blocker, {}, false, false);
    workers.RunJob(&scan, {}, false, false);
    EXPECT_TRUE(WorkerThreadPool::IsPluginScanQueued(&scan));
    workers.RemoveJob(&scan);
    EXPECT_FALSE(WorkerThreadPool::IsPluginScanQueued(&scan));

    diskLoader.RunJob(&scan, {}, false, false);
    EXPECT_FALSE(WorkerThreadPool::IsPluginScanQueued(&scan));

    diskLoader.RemoveJob(&scan);
    workers.RemoveJob(&blocker);
}

TEST_F(WorkerThreadPoolTest, WaitForJobWaitsUpToTwoSeconds)
{
    ProbeJob quick(JobEnd::Finishes, 300);
    ProbeJob stubborn(JobEnd::WhenReleased);
    WorkerThreadPool workers("WorkerThreadPool", true);
    WorkerThreadPoolTestSupport::ReleaseLater safety(stubborn, 6000);

    g_worker_thread_pool = nullptr;
    WorkerThreadPool::WaitForJob(&quick); // no worker pool (shutdown): nothing to wait on

    g_worker_thread_pool = &workers;
    workers.RunJob(&quick, {}, false, false);
    WorkerThreadPool::WaitForJob(&quick);
    EXPECT_EQ(quick.completedRuns, 1);

    workers.RunJob(&stubborn, {}, false, false);
    const auto start = juce::Time::getMillisecondCounter();
    WorkerThreadPool::WaitForJob(&stubborn);
    const int waited = WorkerThreadPoolTestSupport::ElapsedMs(start);
    EXPECT_GE(waited, 1900);
    EXPECT_LT(waited, 5000);
    EXPECT_EQ(stubborn.completedRuns, 0);

    stubborn.Release();
    workers.RemoveJob(&stubborn);
}
