#include "model/AudioParticlePool.h"

#include "model/AudioParticle.h"

AudioParticlePool::AudioParticlePool() = default;

AudioParticlePool::~AudioParticlePool() = default;

void AudioParticlePool::PrepareForBlockSize(int blockSize)
{
    blockSize = juce::jmax(0, blockSize);

    engineBlockSize.store(blockSize, std::memory_order_relaxed);

    if (GetParticleCount() == 0 || blockSize > GetBlockSize())
        Fill(blockSize);
}

std::unique_ptr<StreamParticle> AudioParticlePool::CreateParticle(int blockSize)
{
    return std::make_unique<AudioParticle>(blockSize, &engineBlockSize);
}
