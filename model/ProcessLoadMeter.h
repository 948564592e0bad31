#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
// Measures how long the engine takes to render each block and gives the load in percent of the
// block's real-time duration. The mean is taken over periods of about half a second of audio
// (more than 500 ms / block duration blocks); the load reads 0 until the first period closes.
//
// Threads: BeginBlock and EndBlock run on the audio thread (the lock is held only for the
// period reset, a few assignments); GetLoadPercent runs on the message or server thread and
// takes the same lock. The overloads with explicit engine values are the same calculations for
// callers (and tests) that have their own values and clock.
class ProcessLoadMeter
{
public:
    ProcessLoadMeter();

    void SetEnabled(bool shouldBeEnabled);
    bool IsEnabled() const;

    // Audio thread: the block starts now (the framework's high-resolution millisecond counter).
    void BeginBlock();
    void BeginBlockAt(double nowMs);

    // Audio thread: the block ends now; gives its processing time in ms (0 when disabled). Uses
    // the engine's sample rate and block size; with no valid engine values (no device yet) the
    // block is not counted.
    double EndBlock();
    double EndBlockAt(double nowMs, double sampleRate, int blockSize);

    // The last period's mean processing time over the block duration, in percent, limited to
    // 0..110; 0 without valid engine values.
    double GetLoadPercent() const;
    double GetLoadPercent(double sampleRate, int blockSize) const;

private:
    std::atomic<bool> enabled { true };
    double blockStart = 0.0;
    double average = 0.0;
    double total = 0.0;
    double maximum = 0.0;
    bool overload = false;
    int count = 0;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE(ProcessLoadMeter)
};
