#include "model/StereoSampleDelayQueue.h"

#include "model/AudioParticle.h"
#include "model/ParticlePools.h"

StereoSampleDelayQueue::StereoSampleDelayQueue()
{
    CreateAudioInputJacks(2);
    CreateAudioOutputJacks(2);
}

StereoSampleDelayQueue::~StereoSampleDelayQueue() = default;

void StereoSampleDelayQueue::SetDelay(int blockSize, int newDelay)
{
    ClearAll();

    newDelay = juce::jmax(0, newDelay);
    blockSize = juce::jmax(newDelay > 0 ? 1 : 0, blockSize);
    const int newCapacity = blockSize + newDelay;

    for (auto& ring : rings)
    {
        // Made outside the lock; the old samples are freed after it.
        std::vector<float> fresh((size_t) newCapacity, 0.0f);
        {
            const juce::ScopedLock sl(ring.lock);
            ring.samples.swap(fresh);
            ring.readIndex = 0;
            ring.writeIndex = newDelay % juce::jmax(1, newCapacity);
            ring.fill = newDelay;   // delay zero samples
            delay = newDelay;
            capacity = newCapacity;
        }
    }
}

int StereoSampleDelayQueue::GetDelay() const
{
    return delay;
}

int StereoSampleDelayQueue::GetCapacity() const
{
    return capacity;
}

void StereoSampleDelayQueue::WriteToRing(ChannelRing& ring, const float* data, int count)
{
    const int size = (int) ring.samples.size();
    if (size == 0 || ring.fill + count > size)
        return;

    for (int i = 0; i < count; ++i)
    {
        ring.samples[(size_t) ring.writeIndex] = data[i];
        if (++ring.writeIndex >= size)
            ring.writeIndex = 0;
    }
    ring.fill += count;
}

void StereoSampleDelayQueue::ReadFromRing(ChannelRing& ring, float* data, int count)
{
    const int size = (int) ring.samples.size();
    if (size == 0 || count <= 0 || ring.fill < count)
        return;

    for (int i = 0; i < count; ++i)
    {
        data[i] = ring.samples[(size_t) ring.readIndex];
        if (++ring.readIndex >= size)
            ring.readIndex = 0;
    }
    ring.fill -= count;
}

void StereoSampleDelayQueue::DelayInPlace(ChannelRing& ring, float* data, int count)
{
    const juce::ScopedLock sl(ring.lock);

    // Between blocks the ring holds the delay, so a stretch of up to capacity - delay fits.
    const int stretch = (int) ring.samples.size() - ring.fill;
    if (stretch <= 0 || data == nullptr)
        return;

    for (int done = 0; done < count; done += stretch)
    {
        const int n = juce::jmin(stretch, count - done);
        WriteToRing(ring, data + done, n);
        ReadFromRing(ring, data + done, n);
    }
}

void StereoSampleDelayQueue::ProcessBuffer(juce::AudioBuffer<float>& buffer, int count)
{
    count = juce::jmin(count, buffer.getNumSamples());
    if (capacity == 0 || count <= 0)
        return;

    for (int channel = 0; channel < juce::jmin(2, buffer.getNumChannels()); ++channel)
        DelayInPlace(rings[(size_t) channel], buffer.getWritePointer(channel), count);
}

AudioParticle* StereoSampleDelayQueue::ReceiveAudioParticle(int jack, AudioParticle* input, int count)
{
    if (capacity == 0)
        return input;

    if (jack < 0 || jack > 1)
    {
        ReleaseParticle(input);
        return ObtainEmptyAudioParticle();
    }

    int n = 0;
    if (input != nullptr)
    {
        // The ring moves on with every block, even when no particle is left to carry the output.
        auto& samples = input->GetBuffer();
        n = juce::jmin(count, samples.getNumSamples());
        if (n > 0)
            DelayInPlace(rings[(size_t) jack], samples.getWritePointer(0), n);
    }

    auto* output = ObtainEmptyAudioParticle();
    if (output != nullptr && n > 0)
        output->FillFrom(input->GetBuffer().getReadPointer(0), n);

    ReleaseParticle(input);
    return output;
}

void StereoSampleDelayQueue::ReceiveAudio(int jack, int count)
{
    auto* input = TakeAudioInput(jack);
    if (input == nullptr && capacity == 0)
        return;

    if (auto* output = ReceiveAudioParticle(jack, input, count))
        PushAudioOutput(output, jack, false);
}
