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
        // The ring now holds the delay in zero samples.
        ring.Reset(newCapacity, newDelay);
        delay = newDelay;
        capacity = newCapacity;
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

void StereoSampleDelayQueue::ProcessBuffer(juce::AudioBuffer<float>& buffer, int count)
{
    count = juce::jmin(count, buffer.getNumSamples());
    if (capacity == 0 || count <= 0)
        return;

    for (int channel = 0; channel < juce::jmin(2, buffer.getNumChannels()); ++channel)
        rings[(size_t) channel].PassThrough(buffer.getWritePointer(channel), count);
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
            rings[(size_t) jack].PassThrough(samples.getWritePointer(0), n);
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
