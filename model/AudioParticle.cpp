#include "model/AudioParticle.h"

#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"

AudioParticle::AudioParticle(int blockSize, const std::atomic<int>* engineBlockSizeSource)
    : buffer(1, juce::jmax(0, blockSize)), engineBlockSize(engineBlockSizeSource)
{
    buffer.clear();
}

AudioParticle::~AudioParticle() = default;

int AudioParticle::GetKind() const
{
    return kindAudio;
}

int AudioParticle::GetEngineBlockSize() const
{
    return engineBlockSize != nullptr ? engineBlockSize->load(std::memory_order_relaxed) : buffer.getNumSamples();
}

void AudioParticle::Append(StreamParticle* other)
{
    auto* pool = g_audio_particle_pool;
    if (pool == nullptr || other == nullptr || other->GetKind() != kindAudio)
        return;

    pool->LinkChains(this, other);
}

void AudioParticle::CopyFrom(const StreamParticle* other)
{
    if (other == nullptr || other == this || other->GetKind() != kindAudio)
        return;

    const auto& source = static_cast<const AudioParticle*>(other)->buffer;
    const int n = juce::jmin(GetEngineBlockSize(), buffer.getNumSamples(), source.getNumSamples());
    if (n <= 0 || source.getNumChannels() < 1)
        return;

    if (source.hasBeenCleared())
    {
        if (! buffer.hasBeenCleared())
            buffer.clear(0, 0, n);
        return;
    }

    buffer.copyFrom(0, 0, source, 0, 0, n);
}

void AudioParticle::Reset()
{
    buffer.clear();
}

void AudioParticle::FillFrom(const float* samples, int count)
{
    const int n = juce::jmin(count, buffer.getNumSamples());
    if (samples == nullptr || n <= 0)
        return;

    buffer.copyFrom(0, 0, samples, n);
}

int AudioParticle::GetNumSamples() const
{
    return juce::jmax(0, juce::jmin(GetEngineBlockSize(), buffer.getNumSamples()));
}

float AudioParticle::GetMagnitude() const
{
    const int n = GetNumSamples();
    return n > 0 ? buffer.getMagnitude(0, 0, n) : 0.0f;
}

void AudioParticle::MixFrom(StreamParticle* other, bool releaseOther)
{
    if (other == nullptr || other == this || other->GetKind() != kindAudio)
        return;

    const auto& source = static_cast<const AudioParticle*>(other)->buffer;
    const int n = juce::jmin(GetNumSamples(), source.getNumSamples());

    if (n > 0 && ! source.hasBeenCleared())
    {
        if (buffer.hasBeenCleared())
            buffer.copyFrom(0, 0, source, 0, 0, n);
        else
            buffer.addFrom(0, 0, source, 0, 0, n);
    }

    if (releaseOther)
        ReleaseParticle(other);
}

void AudioParticle::AccumulateMinMax(int window, std::vector<MinMax>& pairs, MinMax& running,
                                     int& pendingCount) const
{
    if (window < 1 || pendingCount < 0)
        return;

    const int n = GetNumSamples();
    const bool cleared = buffer.hasBeenCleared();
    const float* samples = n > 0 ? buffer.getReadPointer(0) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        const float sample = cleared ? 0.0f : samples[i];

        if (pendingCount == 0)
        {
            running.minimum = sample;
            running.maximum = sample;
        }
        else
        {
            running.minimum = juce::jmin(running.minimum, sample);
            running.maximum = juce::jmax(running.maximum, sample);
        }

        if (++pendingCount >= window)
        {
            pairs.push_back(running);
            pendingCount = 0;
        }
    }
}
