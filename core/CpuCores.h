#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The processor cores as the CPU benchmark and the audio-thread pinning see them. This class
// asks the system; a test derives from it to script a machine of any size.
//
// Every function acts on the calling thread. SetCurrentThreadAffinity and GetCurrentCore are
// called on the audio thread: overrides must not allocate, lock or log there.
class CpuCores
{
public:
    virtual ~CpuCores() = default;

    // The cores the program may run on, in ascending order.
    virtual juce::Array<int> GetCoreNumbers();

    // Restricts the calling thread to the cores whose bits are set. 0 when done, else the
    // system's error number.
    virtual int SetCurrentThreadAffinity(juce::uint64 mask);

    // The calling thread's cores as a mask; 0 when unknown.
    virtual juce::uint64 GetCurrentThreadAffinity();

    // The core the calling thread runs on; -1 when unknown.
    virtual int GetCurrentCore();

    // The score of the core the calling thread runs on: how often the millisecond clock can be
    // read before the duration has passed.
    virtual int MeasureCurrentCore(int durationMs);

    // The instance that asks the system; lives as long as the process.
    static CpuCores& GetSystemCores();
};
