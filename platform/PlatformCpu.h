#pragma once
#include <juce_core/juce_core.h>

// The processor cores of the machine and the placement of threads on them. Core numbers are the
// system's (0, 1, ...); a mask has bit n set for core n, so masks reach cores 0 to 63.
class PlatformCpu
{
public:
    // The cores the calling thread may run on, in ascending order (the cores of the machine less
    // those the process is kept from). Empty when the system cannot tell.
    static juce::Array<int> GetAllowedCores();

    // Any thread, also the audio thread (no allocation, one system call): restricts the calling
    // thread to the cores of the mask. Returns 0 when done, else the system's error number (the
    // thread then stays where it was). A mask that holds no allowed core is refused.
    static int SetCurrentThreadAffinity(juce::uint64 mask);

    // The cores the calling thread may run on now, as a mask; 0 when the system cannot tell.
    static juce::uint64 GetCurrentThreadAffinity();

    // Any thread, also the audio thread: the core the calling thread runs on at this moment, or
    // -1 when the system cannot tell.
    static int GetCurrentProcessorNumber();
};
