#include "audio/SampleRingBuffer.h"

void SampleRingBuffer::Reset(int size, int heldZeros)
{
    size = juce::jmax(0, size);
    std::vector<float> fresh((size_t) size, 0.0f);
    const int held = juce::jlimit(0, size, heldZeros);
    const juce::ScopedLock sl(lock);
    samples.swap(fresh);
    readIndex = 0;
    writeIndex = size > 0 ? held % size : 0;
    fill = held;
}

void SampleRingBuffer::Rewind()
{
    const juce::ScopedLock sl(lock);
    readIndex = 0;
    writeIndex = 0;
    fill = 0;
}

void SampleRingBuffer::Write(const float* source, int n)
{
    const juce::ScopedLock sl(lock);
    const int size = (int) samples.size();
    if (source == nullptr || n <= 0 || size == 0 || fill + n > size)
        return;

    const int first = juce::jmin(n, size - writeIndex);
    std::copy(source, source + first, samples.data() + writeIndex);
    std::copy(source + first, source + n, samples.data());
    fill += n;
    writeIndex = (writeIndex + n) % size;
}

void SampleRingBuffer::WriteSilence(int n)
{
    const juce::ScopedLock sl(lock);
    const int size = (int) samples.size();
    n = juce::jmin(n, size - fill);
    for (int i = 0; i < n; ++i)
    {
        samples[(size_t) writeIndex] = 0.0f;
        writeIndex = (writeIndex + 1) % size;
    }
    fill += juce::jmax(0, n);
}

void SampleRingBuffer::Read(float* destination, int n)
{
    const juce::ScopedLock sl(lock);
    const int size = (int) samples.size();
    if (destination == nullptr || n <= 0 || fill < n || size == 0)
        return;

    const int first = juce::jmin(n, size - readIndex);
    std::copy(samples.data() + readIndex, samples.data() + readIndex + first, destination);
    std::copy(samples.data(), samples.data() + (n - first), destination + first);
    fill -= n;
    readIndex = (readIndex + n) % size;
}

void SampleRingBuffer::PassThrough(float* data, int n)
{
    const juce::ScopedLock sl(lock);
    const int stretch = (int) samples.size() - fill;
    if (data == nullptr || stretch <= 0)
        return;

    // Write and Read take the same (re-entrant) lock, so the whole pass is one step.
    for (int done = 0; done < n; done += stretch)
    {
        const int count = juce::jmin(stretch, n - done);
        Write(data + done, count);
        Read(data + done, count);
    }
}

void SampleRingBuffer::Unread(int n)
{
    const juce::ScopedLock sl(lock);
    const int size = (int) samples.size();
    n = juce::jmin(n, size - fill);
    if (n <= 0)
        return;

    readIndex = (readIndex - n + size) % size;
    fill += n;
}

int SampleRingBuffer::GetSize() const
{
    const juce::ScopedLock sl(lock);
    return (int) samples.size();
}

int SampleRingBuffer::GetFill() const
{
    const juce::ScopedLock sl(lock);
    return fill;
}
