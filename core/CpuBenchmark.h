#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

class CpuCores;

//==============================================================================
// On machines whose cores differ in speed the audio thread should run on the fastest one. When
// the switch file "analyze_cpus.txt" lies in the library folder, start-up measures every core
// (RunCpuBenchmark), ranks them and marks the cores fast enough for audio; from then on the audio
// callback calls EnsureAudioThreadIsOnFastestCPU at every block, which moves its thread back to a
// suitable core whenever the system has moved it elsewhere. Without the file, or when the cores
// are alike, none of this has any effect.

// One measured core.
struct CpuRecord
{
    int cpuIndex = 0;    // the system's core number, 0 to 31
    int score = 0;       // the benchmark count; 0 when the core could not be measured
    bool usable = false; // the core may carry the audio thread
};

// The measured cores: in core order while measuring, then best score first. Filled once by the
// benchmark before any audio thread exists, read without a lock from then on; never emptied.
extern juce::OwnedArray<CpuRecord> g_cpu_list;

// The core the audio thread should run on; -1 while the feature is off (the default).
extern std::atomic<int> g_fastest_cpu;

// Bit n for every listed core n but g_fastest_cpu; and for those of them whose score is close to
// the best (the normal mask again when there is none).
extern std::atomic<juce::uint32> g_norm_cpu_mask;
extern std::atomic<juce::uint32> g_fast_cpu_mask;

// Calls of EnsureAudioThreadIsOnFastestCPU since the last forced re-check.
extern std::atomic<int> g_cpu_switch_counter;

// The benchmark's report, lines ended by "\n". Start-up writes it to the session log once the
// logger exists.
extern juce::String g_cpu_analysis_text;

// The switch file's name, in the library folder.
inline constexpr const char* g_cpu_analysis_file_name = "analyze_cpus.txt";

inline constexpr int g_cpu_benchmark_max_cores = 32;
inline constexpr int g_cpu_benchmark_duration_ms = 20;
inline constexpr double g_cpu_close_score_ratio = 1.7; // best / score below this is close to the best
inline constexpr int g_cpu_recheck_interval = 500;     // calls between forced moves back to the best core

//==============================================================================
// True when the switch file lies in the library folder (g_options.library_directory).
bool IsCpuBenchmarkRequested(const juce::File& libraryDirectory);

// Message thread, once, before any audio thread exists. Measures every allowed core (at most
// 32) for 20 ms each on the calling thread, fills g_cpu_list, g_fastest_cpu and both masks, and
// appends its report to g_cpu_analysis_text. When the feature turns on, the calling thread is
// left on the fast cores (on the other cores when none is close to the best); otherwise it gets
// back the cores it had. A second call does nothing.
void RunCpuBenchmark();

// The same with the cores given; EnsureAudioThreadIsOnFastestCPU then uses them too. The object
// must outlive every later call of it (tests reset with ResetCpuBenchmarkForTesting).
void RunCpuBenchmark(CpuCores& cores);

// Recomputes both masks from g_cpu_list; with apply set it also resets the usable flags and
// appends the masks to the report. Does nothing while the feature is off. Without apply it runs
// on the audio thread: it neither allocates nor locks then.
void ComputeCpuAffinityMasks(bool apply);

// The mask as the report writes it: one binary digit per core from the highest core down to core
// 0, a blank after every fourth digit counted from core 0 ("1111 1110" for eight cores and
// every core but core 0).
juce::String FormatCpuAffinityMask(juce::uint32 mask, int highestCore);

// Audio thread, at the start of every block. Returns at once while the feature is off. Reads the
// current core and, when it is neither the best nor a usable one (or at every 500th call when it
// is not the best), pins the thread to the best core that accepts it. Never allocates, locks or
// logs: a move to another core is queued for WritePendingAudioThreadSwitches.
void EnsureAudioThreadIsOnFastestCPU();

// Any thread but the audio thread: writes the queued moves to the session log as "Switching
// audio thread from CPU a to CPU b" (category "EnsureAudioThreadIsOnFastestCPU").
void WritePendingAudioThreadSwitches();

// Message thread. While the feature is on, a timer writes the queued moves twice a second.
// Stop writes what is left and ends the timer (shutdown, once the audio device is closed and
// before the session logger goes); false when no timer ran.
void StartAudioThreadSwitchLog();
bool StopAudioThreadSwitchLog();

// Test hook: back to the state before the benchmark, with the system's cores.
void ResetCpuBenchmarkForTesting();
