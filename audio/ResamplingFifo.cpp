#include "audio/ResamplingFifo.h"

#include "core/SessionLogger.h"

#include <cmath>

ResamplingFifo::ResamplingFifo() = default;

ResamplingFifo::~ResamplingFifo() = default;

bool ResamplingFifo::Prepare(float newRatio, int channels, int blockSize)
{
    if (!(newRatio > 0.0f) || !std::isfinite(newRatio) || blockSize < 0)
    {
        LogSessionMessage("Refused ratio " + juce::String(newRatio) + " with block size " + juce::String(blockSize),
                          "ResamplingFifo::Prepare()");
        return false;
    }

    const int newChannels = channels < 2 ? 1 : channels;
    const int ringSize = juce::roundToInt((float) blockSize * 3.0f * newRatio) + 1;
    const int scratchLength = (int) std::ceil((float) blockSize * newRatio) + 2;

    bool keepRings = false;
    int scratchChannels = 0;
    int scratchSamples = 0;
    {
        const juce::ScopedLock sl(lock);
        keepRings = rings != nullptr && numRings >= newChannels && rings[0].GetSize() >= ringSize;
        scratchChannels = scratch.getNumChannels();
        scratchSamples = scratch.getNumSamples();
    }

    // Everything new is made outside the lock and swapped in under it.
    std::unique_ptr<SampleRingBuffer[]> freshRings;
    if (!keepRings)
    {
        freshRings.reset(new SampleRingBuffer[(size_t) newChannels]);
        for (int i = 0; i < newChannels; ++i)
            freshRings[i].Reset(ringSize);
    }

    juce::AudioBuffer<float> freshScratch;
    const bool newScratch = scratchChannels < newChannels || scratchSamples < scratchLength;
    if (newScratch)
        freshScratch.setSize(juce::jmax(newChannels, scratchChannels), juce::jmax(scratchLength, scratchSamples));

    const juce::ScopedLock sl(lock);
    ratio = newRatio;
    numChannels = newChannels;
    if (!keepRings)
    {
        rings.swap(freshRings);
        numRings = newChannels;
    }
    if (newScratch)
        std::swap(scratch, freshScratch);
    return true;
}

void ResamplingFifo::Write(const float* const* channels, int count, int n)
{
    const juce::ScopedLock sl(lock);
    if (channels == nullptr)
        return;

    for (int i = 0; i < juce::jmin(numChannels, count); ++i)
        if (channels[i] != nullptr)
            rings[i].Write(channels[i], n);
}

void ResamplingFifo::Write(const juce::AudioBuffer<float>& buffer)
{
    Write(buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void ResamplingFifo::WriteSilence(int n)
{
    const juce::ScopedLock sl(lock);
    for (int i = 0; i < numChannels; ++i)
        rings[i].WriteSilence(n);
}

bool ResamplingFifo::IsUnitRatio() const
{
    return std::abs(ratio - 1.0f) < 0.000001f;
}

int ResamplingFifo::SamplesNeeded(int n) const
{
    return (int) std::ceil(n * (double) ratio + position) + (IsUnitRatio() ? 0 : 1);
}

bool ResamplingFifo::HasEnoughInput(int n) const
{
    const juce::ScopedLock sl(lock);
    if (numChannels == 0)
        return false;

    return rings[0].GetFill() >= SamplesNeeded(n);
}

void ResamplingFifo::Read(float* const* channels, int count, int n)
{
    const juce::ScopedLock sl(lock);
    if (numChannels == 0 || n <= 0)
        return;

    const int needed = SamplesNeeded(n);
    if (rings[0].GetFill() < needed || scratch.getNumSamples() < needed)
        return;

    // Every channel moves on, also those the caller does not take, so all stay in step.
    for (int i = 0; i < numChannels; ++i)
        rings[i].Read(scratch.getWritePointer(i), needed);

    Interpolate(channels, count, n, needed, position);

    const double end = n * (double) ratio + position;
    const int consumed = (int) std::floor(end);
    position = end - consumed;

    // The samples read but not consumed are read again next time.
    for (int i = 0; i < numChannels; ++i)
        rings[i].Unread(needed - consumed);
}

void ResamplingFifo::Read(juce::AudioBuffer<float>& buffer)
{
    buffer.setNotClear();
    Read(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void ResamplingFifo::Interpolate(float* const* outputs, int count, int n, int needed, double startPosition)
{
    if (outputs == nullptr)
        return;

    const int channels = juce::jmin(numChannels, scratch.getNumChannels(), count);
    if (IsUnitRatio())
    {
        for (int c = 0; c < channels; ++c)
            if (outputs[c] != nullptr)
                std::copy(scratch.getReadPointer(c), scratch.getReadPointer(c) + n, outputs[c]);
        return;
    }

    for (int j = 0; j < n; ++j)
    {
        // Index and fraction from one position, so they never disagree at a sample boundary.
        const double at = j * (double) ratio + startPosition;
        const int k = juce::jlimit(0, needed - 1, (int) std::floor(at));
        const float x = (float) (at - std::floor(at));
        const bool useNext = x > 0.001f && k + 1 < needed;
        for (int c = 0; c < channels; ++c)
        {
            if (outputs[c] == nullptr)
                continue;
            const float* source = scratch.getReadPointer(c);
            const float s0 = source[k];
            const float s1 = useNext ? source[k + 1] : s0;
            outputs[c][j] = (1.0f - x) * s0 + x * s1;
        }
    }
}

int ResamplingFifo::GetFill() const
{
    const juce::ScopedLock sl(lock);
    return numChannels == 0 ? 0 : rings[0].GetFill();
}

void ResamplingFifo::Reset()
{
    const juce::ScopedLock sl(lock);
    for (int i = 0; i < numRings; ++i)
        rings[i].Rewind();
}

float ResamplingFifo::GetRatio() const
{
    const juce::ScopedLock sl(lock);
    return ratio;
}

int ResamplingFifo::GetNumChannels() const
{
    const juce::ScopedLock sl(lock);
    return numChannels;
}

float ResamplingFifo::GetPosition() const
{
    const juce::ScopedLock sl(lock);
    return (float) position;
}
