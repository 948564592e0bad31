#include "core/CpuBenchmark.h"

#include <juce_events/juce_events.h>

#include "core/CpuCores.h"
#include "core/SessionLogger.h"

#include <algorithm>
#include <array>
#include <mutex>

// g_cpu_list and g_cpu_analysis_text are defined in shell/ProcessObjects.cpp (process-wide object order).
std::atomic<int> g_fastest_cpu { -1 };
std::atomic<juce::uint32> g_norm_cpu_mask { 0 };
std::atomic<juce::uint32> g_fast_cpu_mask { 0 };
std::atomic<int> g_cpu_switch_counter { 0 };

namespace CpuBenchmarkDetail
{
const char* const switchCategory = "EnsureAudioThreadIsOnFastestCPU";

// The cores the benchmark measured with; the audio thread pins through the same object.
std::atomic<CpuCores*> activeCores { nullptr };

CpuCores& ActiveCores()
{
    auto* cores = activeCores.load();
    return cores != nullptr ? *cores : CpuCores::GetSystemCores();
}

// Moves of the audio thread, from the audio thread (the only writer) to whoever writes the log.
struct CoreSwitch
{
    int from = -1;
    int to = -1;
};
constexpr int switchQueueSize = 32;
std::array<CoreSwitch, switchQueueSize> switchQueue;
juce::AbstractFifo switchFifo { switchQueueSize };
std::atomic<int> droppedSwitches { 0 };
std::mutex switchReaderLock; // only between readers; the audio thread never takes it

// Audio thread: no allocation, no lock.
void QueueSwitch(int from, int to)
{
    const auto scope = switchFifo.write(1);
    if (scope.blockSize1 > 0)
        switchQueue[(size_t) scope.startIndex1] = { from, to };
    else
        droppedSwitches.fetch_add(1);
}

void AppendReportLine(const juce::String& line)
{
    g_cpu_analysis_text << line << "\n";
}

int HighestListedCore()
{
    int highest = 0;
    for (const auto* record : g_cpu_list)
        highest = juce::jmax(highest, record->cpuIndex);
    return highest;
}

class SwitchLogTimer : private juce::Timer
{
public:
    SwitchLogTimer() { startTimer(500); }
    ~SwitchLogTimer() override { stopTimer(); }

private:
    void timerCallback() override { WritePendingAudioThreadSwitches(); }
};
std::unique_ptr<SwitchLogTimer> switchLogTimer; // message thread only
} // namespace CpuBenchmarkDetail

//==============================================================================
bool IsCpuBenchmarkRequested(const juce::File& libraryDirectory)
{
    return libraryDirectory != juce::File() && libraryDirectory.getChildFile(g_cpu_analysis_file_name).existsAsFile();
}

void RunCpuBenchmark()
{
    RunCpuBenchmark(CpuCores::GetSystemCores());
}

void RunCpuBenchmark(CpuCores& cores)
{
    using namespace CpuBenchmarkDetail;
    if (!g_cpu_list.isEmpty())
        return; // the audio thread may already rely on the list

    activeCores = &cores;
    g_fastest_cpu = -1;

    // Measuring moves this thread from core to core; it gets its cores back unless the result
    // says where it should stay.
    const auto originalAffinity = cores.GetCurrentThreadAffinity();
    const auto giveBackCores = [&cores, originalAffinity] {
        if (originalAffinity != 0)
            cores.SetCurrentThreadAffinity(originalAffinity);
    };

    juce::Array<int> coreNumbers;
    for (const int core : cores.GetCoreNumbers())
        if (core >= 0 && core < g_cpu_benchmark_max_cores && coreNumbers.size() < g_cpu_benchmark_max_cores)
            coreNumbers.addIfNotAlreadyThere(core);
    coreNumbers.sort();

    AppendReportLine("System has " + juce::String(coreNumbers.size()) + " CPUs");

    int measured = 0;
    for (const int core : coreNumbers)
    {
        auto* record = g_cpu_list.add(new CpuRecord { core, 0, false });
        const int result = cores.SetCurrentThreadAffinity((juce::uint64) 1 << core);
        if (result == 0 && cores.GetCurrentCore() == core)
        {
            record->score = juce::jmax(0, cores.MeasureCurrentCore(g_cpu_benchmark_duration_ms));
            AppendReportLine("CPU " + juce::String(core) + " did " + juce::String(record->score) + "K calculations");
            if (record->score > 0)
                ++measured;
        }
        else
        {
            AppendReportLine("CPU " + juce::String(core) + " could not be tested. Set result is " + juce::String(result));
        }
    }

    if (measured < 2)
    {
        AppendReportLine("Only 1 usable CPU, aborting");
        giveBackCores();
        return;
    }

    std::stable_sort(g_cpu_list.begin(), g_cpu_list.end(),
                     [](const CpuRecord* a, const CpuRecord* b) { return a->score > b->score; });
    const int fastest = g_cpu_list.getFirst()->cpuIndex;
    AppendReportLine("Fastest CPU core: " + juce::String(fastest));

    if (measured == 2 && (double) g_cpu_list[0]->score / (double) g_cpu_list[1]->score < g_cpu_close_score_ratio)
    {
        AppendReportLine("The two CPUs are close enough, aborting");
        giveBackCores();
        return;
    }

    g_fastest_cpu = fastest; // no audio thread exists yet: the flags below are set before it reads them
    ComputeCpuAffinityMasks(true);

    const auto fast = g_fast_cpu_mask.load();
    const auto mask = fast != 0 ? fast : g_norm_cpu_mask.load();
    if (mask == 0 || cores.SetCurrentThreadAffinity(mask) != 0)
        giveBackCores();
}

void ComputeCpuAffinityMasks(bool apply)
{
    const int fastest = g_fastest_cpu.load();
    if (g_cpu_list.isEmpty() || fastest == -1)
        return;

    const int bestScore = g_cpu_list.getUnchecked(0)->score;
    juce::uint32 normMask = 0, fastMask = 0;
    for (auto* record : g_cpu_list)
    {
        const auto bit = (juce::uint32) 1 << record->cpuIndex;
        if (apply)
            record->usable = record->cpuIndex == fastest;

        if (record->cpuIndex == fastest)
            continue;

        normMask |= bit;
        const double ratio = record->score >= 1 ? (double) bestScore / (double) record->score : 0.0;
        if (ratio > 0.0 && ratio < g_cpu_close_score_ratio)
        {
            fastMask |= bit;
            if (apply)
                record->usable = true;
        }
    }

    g_norm_cpu_mask = normMask;
    g_fast_cpu_mask = fastMask != 0 ? fastMask : normMask;

    if (apply)
    {
        const int highest = CpuBenchmarkDetail::HighestListedCore();
        CpuBenchmarkDetail::AppendReportLine("Norm CPU affinity mask: " + FormatCpuAffinityMask(g_norm_cpu_mask, highest));
        CpuBenchmarkDetail::AppendReportLine("Fast CPU affinity mask: " + FormatCpuAffinityMask(g_fast_cpu_mask, highest));
    }
}

juce::String FormatCpuAffinityMask(juce::uint32 mask, int highestCore)
{
    highestCore = juce::jlimit(0, 31, highestCore);
    juce::String text;
    for (int core = highestCore; core >= 0; --core)
    {
        text << (((mask >> core) & 1u) != 0 ? "1" : "0");
        if (core > 0 && core % 4 == 0)
            text << " ";
    }
    return text;
}

void EnsureAudioThreadIsOnFastestCPU()
{
    using namespace CpuBenchmarkDetail;
    const int fastest = g_fastest_cpu.load();
    if (fastest == -1 || g_cpu_list.isEmpty())
        return;

    auto& cores = ActiveCores();
    const int current = cores.GetCurrentCore();
    if (current == g_cpu_list.getUnchecked(0)->cpuIndex)
    {
        g_fastest_cpu = current;
        return;
    }

    // Only this thread writes the counter.
    const int calls = g_cpu_switch_counter.load() + 1;
    if (calls >= g_cpu_recheck_interval)
    {
        g_cpu_switch_counter = 0;
    }
    else
    {
        g_cpu_switch_counter = calls;
        for (const auto* record : g_cpu_list)
            if (record->cpuIndex == current && record->usable)
            {
                g_fastest_cpu = current;
                return;
            }
    }

    int pinned = -1;
    for (const auto* record : g_cpu_list)
        if (cores.SetCurrentThreadAffinity((juce::uint64) 1 << record->cpuIndex) == 0)
        {
            pinned = record->cpuIndex;
            break;
        }

    if (pinned == -1 || pinned == g_fastest_cpu.load())
        return;

    QueueSwitch(g_fastest_cpu.load(), pinned);
    g_fastest_cpu = pinned;
    ComputeCpuAffinityMasks(false);
}

void WritePendingAudioThreadSwitches()
{
    using namespace CpuBenchmarkDetail;
    const std::lock_guard<std::mutex> guard(switchReaderLock);

    const int dropped = droppedSwitches.exchange(0);
    if (dropped > 0)
        LogSessionMessage(juce::String(dropped) + " moves of the audio thread were not logged", switchCategory);

    while (switchFifo.getNumReady() > 0)
    {
        CoreSwitch next;
        {
            const auto scope = switchFifo.read(1);
            if (scope.blockSize1 <= 0)
                break;
            next = switchQueue[(size_t) scope.startIndex1];
        }
        LogSessionMessage("Switching audio thread from CPU " + juce::String(next.from) + " to CPU " + juce::String(next.to),
                          switchCategory);
    }
}

void StartAudioThreadSwitchLog()
{
    if (g_fastest_cpu.load() == -1 || CpuBenchmarkDetail::switchLogTimer != nullptr)
        return;
    CpuBenchmarkDetail::switchLogTimer = std::make_unique<CpuBenchmarkDetail::SwitchLogTimer>();
}

bool StopAudioThreadSwitchLog()
{
    if (CpuBenchmarkDetail::switchLogTimer == nullptr)
        return false;
    CpuBenchmarkDetail::switchLogTimer.reset();
    WritePendingAudioThreadSwitches();
    return true;
}

void ResetCpuBenchmarkForTesting()
{
    using namespace CpuBenchmarkDetail;
    switchLogTimer.reset();
    g_fastest_cpu = -1;
    g_cpu_list.clear();
    g_norm_cpu_mask = 0;
    g_fast_cpu_mask = 0;
    g_cpu_switch_counter = 0;
    g_cpu_analysis_text.clear();
    activeCores = nullptr;
    switchFifo.reset();
    droppedSwitches = 0;
}
