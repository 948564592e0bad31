#include "model/MidiParticlePool.h"

#include "model/MidiParticle.h"

MidiParticlePool::MidiParticlePool()
{
    Fill(0);
}

MidiParticlePool::~MidiParticlePool() = default;

std::unique_ptr<StreamParticle> MidiParticlePool::CreateParticle(int)
{
    return std::make_unique<MidiParticle>();
}
