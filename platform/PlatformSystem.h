#pragma once
#include <juce_core/juce_core.h>

// Facts about the machine and the running process: the operating system, the processors and
// the memory counters. Every call asks the system again; all calls are thread-safe and none is
// meant for the audio thread (they read system files).
class PlatformSystem
{
public:
    struct MachineMemory
    {
        juce::uint64 totalBytes = 0;     // the machine's physical memory
        juce::uint64 availableBytes = 0; // what programs can still take without swapping
    };

    // The physical memory of the machine. False when it cannot be read.
    static bool GetMachineMemory(MachineMemory& result);

    // The physical memory the process occupies now (its resident pages, the working set). False
    // when it cannot be read.
    static bool GetProcessResidentBytes(juce::uint64& result);

    // The system's own name for itself ("Debian GNU/Linux 12 (bookworm)"), or its kernel's name
    // when the distribution does not say.
    static juce::String GetOperatingSystemName();

    // The kernel's release ("6.1.0-18-amd64"); empty when unknown.
    static juce::String GetOperatingSystemVersion();

    static bool IsOperatingSystem64Bit();

    // The processor's model name ("AMD Ryzen 7 5800X 8-Core Processor"); empty when the system
    // does not name it.
    static juce::String GetProcessorName();

    // The processors the system has online; at least 1.
    static int GetNumProcessors();

    //==============================================================================
    // The readers of the system's text files, open to tests.

    // "/proc/meminfo": MemTotal and MemAvailable (MemFree + Buffers + Cached on kernels without
    // MemAvailable). False without MemTotal.
    static bool ParseMemoryInfo(const juce::String& text, MachineMemory& result);

    // "/proc/self/statm": the second number, the resident pages. False when it is missing.
    static bool ParseResidentPages(const juce::String& text, juce::uint64& pages);

    // "/proc/cpuinfo": the first "model name" (or, on systems without one, "Processor", "cpu
    // model" or "cpu"); empty when none is there.
    static juce::String ParseProcessorName(const juce::String& text);

    // "/etc/os-release": PRETTY_NAME, else NAME and VERSION, without their quotes; empty when
    // neither is there.
    static juce::String ParseOsReleaseName(const juce::String& text);
};
