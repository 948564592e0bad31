#include "model/ProcessLoadMeter.h"

#include "audio/AudioInterfaceProcessor.h"

ProcessLoadMeter::ProcessLoadMeter() = default;

void ProcessLoadMeter::SetEnabled(bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
}

bool ProcessLoadMeter::IsEnabled() const
{
    return enabled;
}

void ProcessLoadMeter::BeginBlock()
{
    BeginBlockAt(juce::Time::getMillisecondCounterHiRes());
}

void ProcessLoadMeter::BeginBlockAt(double nowMs)
{
    blockStart = nowMs;
}

double ProcessLoadMeter::EndBlock()
{
    return EndBlockAt(juce::Time::getMillisecondCounterHiRes(), AudioInterfaceProcessor::GetSampleRate(),
                      AudioInterfaceProcessor::GetBlockSize());
}

double ProcessLoadMeter::EndBlockAt(double nowMs, double sampleRate, int blockSize)
{
    if (!enabled)
        return 0.0;

    const double elapsed = nowMs - blockStart;
    if (sampleRate <= 0.0 || blockSize <= 0)
        return elapsed;   // no block duration to measure against

    ++count;
    const double blockDuration = blockSize / sampleRate * 1000.0;
    if (elapsed >= blockDuration)
        overload = true;
    maximum = juce::jmax(maximum, elapsed);

    if (count > 500.0 / blockDuration)
    {
        const juce::ScopedLock sl(lock);
        average = total / count;
        count = 0;
        total = 0.0;
        overload = false;
        maximum = 0.0;
    }

    // The block that closes a period opens the next one's total.
    total += elapsed;
    return elapsed;
}

double ProcessLoadMeter::GetLoadPercent() const
{
    return GetLoadPercent(AudioInterfaceProcessor::GetSampleRate(), AudioInterfaceProcessor::GetBlockSize());
}

double ProcessLoadMeter::GetLoadPercent(double sampleRate, int blockSize) const
{
    if (sampleRate <= 0.0 || blockSize <= 0)
        return 0.0;

    const juce::ScopedLock sl(lock);
    return juce::jlimit(0.0, 110.0, sampleRate * 0.1 / blockSize * average);
}
