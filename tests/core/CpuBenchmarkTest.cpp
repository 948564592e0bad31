#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/CpuBenchmark.h"
#include "core/CpuCores.h"
#include "core/FolderHelpers.h"
#include "core/SessionLogger.h"
#include "platform/PlatformCpu.h"

#include <map>
#include <set>
#include <thread>
#include <vector>

namespace CpuBenchmarkTestDetail
{
// A machine whose cores, scores and refusals a test writes down. The thread it moves is one
// simulated thread: "current" is where that thread runs, and a test moves it as the system would.
class ScriptedCores : public CpuCores
{
public:
    ScriptedCores(juce::Array<int> coreNumbers, std::map<int, int> coreScores)
        : cores(std::move(coreNumbers)), scores(std::move(coreScores))
    {
        for (const int core : cores)
            if (core < 64)
                affinity |= (juce::uint64) 1 << core;
        originalAffinity = affinity;
        current = cores.isEmpty() ? -1 : cores.getFirst();
    }

    juce::Array<int> GetCoreNumbers() override { return cores; }

    int SetCurrentThreadAffinity(juce::uint64 mask) override
    {
        calls.push_back(mask);
        int lowest = -1;
        for (const int core : cores)
            if (core < 64 && ((mask >> core) & 1u) != 0 && refused.count(core) == 0)
            {
                lowest = core;
                break;
            }
        if (lowest < 0)
            return 22; // the system's "invalid argument"

        affinity = mask;
        const bool landsElsewhere = stray.count(lowest) != 0 && (mask & (mask - 1)) == 0;
        if (!landsElsewhere && ((mask >> current) & 1u) == 0)
            current = lowest;
        return 0;
    }

    juce::uint64 GetCurrentThreadAffinity() override { return affinity; }
    int GetCurrentCore() override { return current; }

    int MeasureCurrentCore(int durationMs) override
    {
        EXPECT_EQ(durationMs, 20);
        const auto found = scores.find(current.load());
        return found != scores.end() ? found->second : 0;
    }

    juce::Array<int> cores;
    std::map<int, int> scores;
    std::set<int> refused; // the affinity call fails for these
    std::set<int> stray;   // the call succeeds, but the thread stays where it was
    std::atomic<int> current { -1 };
    juce::uint64 affinity = 0;
    juce::uint64 originalAffinity = 0;
    std::vector<juce::uint64> calls;
};

juce::uint64 MaskOf(std::initializer_list<int> cores)
{
    juce::uint64 mask = 0;
    for (const int core : cores)
        mask |= (juce::uint64) 1 << core;
    return mask;
}

// Calls the per-block function the given number of times on a thread of its own, as the audio
// device would.
void RunAudioBlocks(int blocks)
{
    std::thread audio([blocks] {
        for (int i = 0; i < blocks; ++i)
            EnsureAudioThreadIsOnFastestCPU();
    });
    audio.join();
}

juce::String Lines(std::initializer_list<const char*> lines)
{
    juce::String text;
    for (const auto* line : lines)
        text << line << "\n";
    return text;
}
} // namespace CpuBenchmarkTestDetail

// The benchmark's globals back at their start, and a logs folder of the test's own.
class CpuBenchmarkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetCpuBenchmarkForTesting();
        previousLogs = GetLogsFolder();
        logs = home.GetFolder().getChildFile("logs");
        logs.createDirectory();
        SetLogsFolder(logs);
        ResetSessionLogForTesting();
    }

    void TearDown() override
    {
        ResetCpuBenchmarkForTesting();
        SetLogsFolder(previousLogs);
        ResetSessionLogForTesting();
    }

    juce::String Log() const { return logs.getChildFile("sessionlog_current.txt").loadFileAsString(); }

    TestHome home;
    juce::File logs, previousLogs;
};

TEST_F(CpuBenchmarkTest, ReportsRanksAndMasksForMachinesOfEverySize)
{
    using namespace CpuBenchmarkTestDetail;
    struct Case
    {
        const char* name;
        juce::Array<int> cores;
        std::map<int, int> scores;
        std::set<int> refused, stray;
        juce::String report;
        int fastest;                // -1: the feature stays off
        std::set<int> usable;
        juce::uint64 threadMask;    // where the measuring thread is left; 0: where it was before
    };

    std::map<int, int> twelve;
    for (int core = 0; core < 12; ++core)
        twelve[core] = core < 5 ? 1500 : core == 5 ? 2000 : 800;

    const Case cases[] = {
        { "one core", { 0 }, { { 0, 500 } }, {}, {},
          Lines({ "System has 1 CPUs", "CPU 0 did 500K calculations", "Only 1 usable CPU, aborting" }), -1, {}, 0 },
        { "cores that cannot be measured do not count", { 0, 1, 2 }, { { 0, 800 } }, {}, {},
          Lines({ "System has 3 CPUs", "CPU 0 did 800K calculations", "CPU 1 did 0K calculations",
                  "CPU 2 did 0K calculations", "Only 1 usable CPU, aborting" }),
          -1, {}, 0 },
        { "two cores alike", { 0, 1 }, { { 0, 1000 }, { 1, 700 } }, {}, {},
          Lines({ "System has 2 CPUs", "CPU 0 did 1000K calculations", "CPU 1 did 700K calculations",
                  "Fastest CPU core: 0", "The two CPUs are close enough, aborting" }),
          -1, {}, 0 },
        { "two cores exactly 1.7 apart", { 0, 1 }, { { 0, 1000 }, { 1, 1700 } }, {}, {},
          Lines({ "System has 2 CPUs", "CPU 0 did 1000K calculations", "CPU 1 did 1700K calculations",
                  "Fastest CPU core: 1", "Norm CPU affinity mask: 01", "Fast CPU affinity mask: 01" }),
          1, { 1 }, MaskOf({ 0 }) },
        { "four cores of three speeds", { 0, 1, 2, 3 }, { { 0, 1000 }, { 1, 900 }, { 2, 400 }, { 3, 0 } }, {}, {},
          Lines({ "System has 4 CPUs", "CPU 0 did 1000K calculations", "CPU 1 did 900K calculations",
                  "CPU 2 did 400K calculations", "CPU 3 did 0K calculations", "Fastest CPU core: 0",
                  "Norm CPU affinity mask: 1110", "Fast CPU affinity mask: 0010" }),
          0, { 0, 1 }, MaskOf({ 1 }) },
        { "twelve cores, one refused, one the thread does not reach", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, twelve,
          { 10 }, { 11 },
          Lines({ "System has 12 CPUs", "CPU 0 did 1500K calculations", "CPU 1 did 1500K calculations",
                  "CPU 2 did 1500K calculations", "CPU 3 did 1500K calculations", "CPU 4 did 1500K calculations",
                  "CPU 5 did 2000K calculations", "CPU 6 did 800K calculations", "CPU 7 did 800K calculations",
                  "CPU 8 did 800K calculations", "CPU 9 did 800K calculations",
                  "CPU 10 could not be tested. Set result is 22", "CPU 11 could not be tested. Set result is 0",
                  "Fastest CPU core: 5", "Norm CPU affinity mask: 1111 1101 1111",
                  "Fast CPU affinity mask: 0000 0001 1111" }),
          5, { 0, 1, 2, 3, 4, 5 }, MaskOf({ 0, 1, 2, 3, 4 }) },
        { "allowed cores that do not start at 0", { 2, 3, 6 }, { { 2, 900 }, { 3, 1000 }, { 6, 300 } }, {}, {},
          Lines({ "System has 3 CPUs", "CPU 2 did 900K calculations", "CPU 3 did 1000K calculations",
                  "CPU 6 did 300K calculations", "Fastest CPU core: 3", "Norm CPU affinity mask: 100 0100",
                  "Fast CPU affinity mask: 000 0100" }),
          3, { 2, 3 }, MaskOf({ 2 }) },
    };

    for (const auto& c : cases)
    {
        ResetCpuBenchmarkForTesting();
        ScriptedCores machine(c.cores, c.scores);
        machine.refused = c.refused;
        machine.stray = c.stray;

        RunCpuBenchmark(machine);

        EXPECT_EQ(g_cpu_analysis_text, c.report) << c.name;
        EXPECT_EQ(g_fastest_cpu.load(), c.fastest) << c.name;
        EXPECT_EQ(machine.affinity, c.threadMask != 0 ? c.threadMask : machine.originalAffinity) << c.name;

        std::set<int> usable;
        juce::Array<int> order;
        for (const auto* record : g_cpu_list)
        {
            order.add(record->score);
            if (record->usable)
                usable.insert(record->cpuIndex);
        }
        EXPECT_EQ(usable, c.usable) << c.name;
        EXPECT_EQ(g_cpu_list.size(), c.cores.size()) << c.name;
        if (c.fastest != -1)
        {
            EXPECT_EQ(g_cpu_list.getFirst()->cpuIndex, c.fastest) << c.name;
            for (int i = 1; i < order.size(); ++i)
                EXPECT_GE(order[i - 1], order[i]) << c.name << ": best score first";
        }
    }
}

TEST_F(CpuBenchmarkTest, MoreThanThirtyTwoCoresMeasuresTheFirstThirtyTwoOnce)
{
    using namespace CpuBenchmarkTestDetail;
    juce::Array<int> cores;
    std::map<int, int> scores;
    for (int core = 0; core < 40; ++core)
    {
        cores.add(core);
        scores[core] = core == 7 ? 3000 : 1000;
    }
    ScriptedCores machine(cores, scores);
    RunCpuBenchmark(machine);

    const auto lines = juce::StringArray::fromLines(g_cpu_analysis_text.trimEnd());
    EXPECT_EQ(lines[0], "System has 32 CPUs");
    EXPECT_EQ(g_cpu_list.size(), 32);
    EXPECT_FALSE(g_cpu_analysis_text.contains("CPU 32 "));
    EXPECT_EQ(g_fastest_cpu.load(), 7);
    // nothing is close to a core three times as fast: the fast mask is the normal one
    EXPECT_EQ(lines[lines.size() - 2], "Norm CPU affinity mask: 1111 1111 1111 1111 1111 1111 0111 1111");
    EXPECT_EQ(lines[lines.size() - 1], "Fast CPU affinity mask: 1111 1111 1111 1111 1111 1111 0111 1111");
    EXPECT_EQ(g_fast_cpu_mask.load(), 0xFFFFFF7Fu);

    // the benchmark runs once: a second call leaves the list that the audio thread reads alone
    const auto report = g_cpu_analysis_text;
    RunCpuBenchmark(machine);
    EXPECT_EQ(g_cpu_list.size(), 32);
    EXPECT_EQ(g_cpu_analysis_text, report);
}

TEST_F(CpuBenchmarkTest, AudioThreadStaysOnUsableCoresAndReturnsToTheBestOne)
{
    using namespace CpuBenchmarkTestDetail;
    // off: no benchmark, then a benchmark that gave up; the audio thread is never moved
    ScriptedCores alike({ 0, 1 }, { { 0, 1000 }, { 1, 900 } });
    alike.current = 1;
    RunAudioBlocks(600);
    RunCpuBenchmark(alike);
    alike.calls.clear();
    alike.current = 1;
    RunAudioBlocks(600);
    EXPECT_TRUE(alike.calls.empty());
    ResetCpuBenchmarkForTesting();

    // cores 0 (best), 1 (usable), 2 and 3 (slow)
    ScriptedCores machine({ 0, 1, 2, 3 }, { { 0, 1000 }, { 1, 900 }, { 2, 400 }, { 3, 0 } });
    RunCpuBenchmark(machine);
    ASSERT_EQ(g_fastest_cpu.load(), 0);
    machine.calls.clear();

    // on the best core: nothing to do
    machine.current = 0;
    RunAudioBlocks(1000);
    EXPECT_TRUE(machine.calls.empty());

    // moved to a slow core: pinned back at once, without a switch to report
    machine.current = 2;
    RunAudioBlocks(1);
    ASSERT_EQ(machine.calls.size(), 1u);
    EXPECT_EQ(machine.calls[0], MaskOf({ 0 }));
    EXPECT_EQ(machine.current.load(), 0);
    EXPECT_EQ(g_fastest_cpu.load(), 0);

    // moved to the usable core: it stays there until the 500th call since the last re-check
    machine.calls.clear();
    machine.current = 1;
    const int callsBeforeRecheck = g_cpu_recheck_interval - g_cpu_switch_counter.load();
    RunAudioBlocks(callsBeforeRecheck - 1);
    EXPECT_TRUE(machine.calls.empty());
    EXPECT_EQ(g_fastest_cpu.load(), 1);
    RunAudioBlocks(1);
    ASSERT_EQ(machine.calls.size(), 1u);
    EXPECT_EQ(machine.calls[0], MaskOf({ 0 }));
    EXPECT_EQ(g_fastest_cpu.load(), 0);
    EXPECT_EQ(g_cpu_switch_counter.load(), 0);

    // the best core no longer accepts the thread: it goes to the next one, and the masks follow
    machine.refused = { 0 };
    machine.current = 3;
    machine.calls.clear();
    RunAudioBlocks(1);
    EXPECT_EQ(machine.calls, (std::vector<juce::uint64> { MaskOf({ 0 }), MaskOf({ 1 }) }));
    EXPECT_EQ(g_fastest_cpu.load(), 1);
    EXPECT_EQ(g_norm_cpu_mask.load(), MaskOf({ 0, 2, 3 }));
    EXPECT_EQ(g_fast_cpu_mask.load(), MaskOf({ 0 }));

    // no core accepts it: it stays where it is
    machine.refused = { 0, 1, 2, 3 };
    machine.current = 2;
    RunAudioBlocks(1);
    EXPECT_EQ(machine.current.load(), 2);
    EXPECT_EQ(g_fastest_cpu.load(), 1);

    // the audio thread wrote nothing; the moves reach the log from another thread, in order
    EXPECT_FALSE(Log().contains("Switching"));
    WritePendingAudioThreadSwitches();
    const auto log = Log();
    const int first = log.indexOf("[EnsureAudioThreadIsOnFastestCPU] Switching audio thread from CPU 1 to CPU 0\r\n");
    const int second = log.indexOf("[EnsureAudioThreadIsOnFastestCPU] Switching audio thread from CPU 0 to CPU 1\r\n");
    EXPECT_GE(first, 0) << log;
    EXPECT_GT(second, first) << log;
    WritePendingAudioThreadSwitches();
    EXPECT_EQ(Log(), log);
}

TEST_F(CpuBenchmarkTest, SystemCoresGiveAReportAndKeepTheThreadOnListedCores)
{
    juce::Array<int> allowed;
    juce::uint64 before = 0, after = 0;
    std::thread message([&] {
        allowed = PlatformCpu::GetAllowedCores();
        before = PlatformCpu::GetCurrentThreadAffinity();
        RunCpuBenchmark();
        after = PlatformCpu::GetCurrentThreadAffinity();
    });
    message.join();

    allowed.removeIf([](int core) { return core >= 32; });
    const auto lines = juce::StringArray::fromLines(g_cpu_analysis_text.trimEnd());
    ASSERT_GT(lines.size(), allowed.size());
    EXPECT_EQ(lines[0], "System has " + juce::String(allowed.size()) + " CPUs");
    for (int i = 0; i < allowed.size(); ++i)
        EXPECT_TRUE(lines[i + 1].startsWith("CPU " + juce::String(allowed[i]) + " ")) << lines[i + 1];

    const auto& last = lines[lines.size() - 1];
    if (g_fastest_cpu.load() == -1)
    {
        EXPECT_TRUE(last == "Only 1 usable CPU, aborting" || last == "The two CPUs are close enough, aborting") << last;
        EXPECT_EQ(after, before) << "the measuring thread gets its cores back";
        return;
    }

    EXPECT_TRUE(last.startsWith("Fast CPU affinity mask: ")) << last;
    EXPECT_EQ(after, (juce::uint64) g_fast_cpu_mask.load());

    // a thread the system put on each listed core in turn: it stays on the best and the usable
    // cores and is moved from the others to the best one
    const int best = g_cpu_list.getFirst()->cpuIndex;
    for (const auto* record : g_cpu_list)
    {
        int fastestAfter = -1, coreAfter = -1;
        juce::uint64 affinityAfter = 0;
        std::thread audio([&] {
            ASSERT_EQ(PlatformCpu::SetCurrentThreadAffinity((juce::uint64) 1 << record->cpuIndex), 0);
            EnsureAudioThreadIsOnFastestCPU();
            fastestAfter = g_fastest_cpu.load();
            coreAfter = PlatformCpu::GetCurrentProcessorNumber();
            affinityAfter = PlatformCpu::GetCurrentThreadAffinity();
        });
        audio.join();

        const bool stays = record->cpuIndex == best || record->usable;
        const int expected = stays ? record->cpuIndex : best;
        EXPECT_EQ(coreAfter, expected) << "from core " << record->cpuIndex;
        EXPECT_EQ(fastestAfter, expected) << "from core " << record->cpuIndex;
        EXPECT_EQ(affinityAfter, (juce::uint64) 1 << expected) << "from core " << record->cpuIndex;
    }
}

TEST_F(CpuBenchmarkTest, SwitchFileLiesInTheLibraryFolder)
{
    const auto library = home.GetFolder().getChildFile("Tessaro Library");
    library.createDirectory();
    EXPECT_FALSE(IsCpuBenchmarkRequested(library));
    library.getChildFile("analyze_cpus.txt").createDirectory();
    EXPECT_FALSE(IsCpuBenchmarkRequested(library)) << "a folder of that name is no switch";
    library.getChildFile("analyze_cpus.txt").deleteRecursively();
    library.getChildFile("analyze_cpus.txt").replaceWithText("");
    EXPECT_TRUE(IsCpuBenchmarkRequested(library));
    EXPECT_FALSE(IsCpuBenchmarkRequested(juce::File()));
}

TEST_F(CpuBenchmarkTest, SwitchLogTimerWritesMovesWhileTheFeatureIsOn)
{
    using namespace CpuBenchmarkTestDetail;
    StartAudioThreadSwitchLog();
    EXPECT_FALSE(StopAudioThreadSwitchLog()) << "no timer while the feature is off";

    ScriptedCores machine({ 0, 1, 2 }, { { 0, 1000 }, { 1, 950 }, { 2, 300 } });
    RunCpuBenchmark(machine);
    ASSERT_EQ(g_fastest_cpu.load(), 0);
    StartAudioThreadSwitchLog();

    machine.refused = { 0 };
    machine.current = 2;
    RunAudioBlocks(1); // off the slow core; the best one refuses, so to core 1
    ASSERT_EQ(g_fastest_cpu.load(), 1);

    const auto line = "[EnsureAudioThreadIsOnFastestCPU] Switching audio thread from CPU 0 to CPU 1\r\n";
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while (!Log().contains(line) && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(Log().contains(line)) << Log();

    EXPECT_TRUE(StopAudioThreadSwitchLog());
    EXPECT_FALSE(StopAudioThreadSwitchLog());
}
