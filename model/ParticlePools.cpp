#include "model/ParticlePools.h"

#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/MidiParticle.h"
#include "model/MidiParticlePool.h"

MidiParticlePool* g_midi_particle_pool = nullptr;
AudioParticlePool* g_audio_particle_pool = nullptr;

void CreateParticlePools()
{
    if (g_midi_particle_pool == nullptr)
        g_midi_particle_pool = new MidiParticlePool();
    if (g_audio_particle_pool == nullptr)
        g_audio_particle_pool = new AudioParticlePool();
}

void DestroyParticlePools()
{
    delete g_midi_particle_pool;
    g_midi_particle_pool = nullptr;
    delete g_audio_particle_pool;
    g_audio_particle_pool = nullptr;
}

void ResizeAudioParticlePool(int engineBlockSize)
{
    if (auto* pool = g_audio_particle_pool)
        pool->PrepareForBlockSize(engineBlockSize);
}

namespace ParticlePoolsDetail
{
// Obtains a particle of the pool and fills it; null without a pool or a free particle. No lock: the
// particle is the caller's alone once obtained.
template <typename Particle, typename Fill>
Particle* ObtainFilled(ParticlePool* pool, Fill&& fill)
{
    if (pool == nullptr)
        return nullptr;

    auto* particle = static_cast<Particle*>(pool->Obtain());
    if (particle != nullptr)
        fill(*particle);
    return particle;
}
} // namespace ParticlePoolsDetail

MidiParticle* ObtainMidiParticle(const MidiEventRecord& holder)
{
    return ParticlePoolsDetail::ObtainFilled<MidiParticle>(g_midi_particle_pool,
                                                           [&](MidiParticle& p) { p.SetMessage(holder); });
}

MidiParticle* ObtainMidiParticleCopy(const juce::MidiMessage& message)
{
    return ParticlePoolsDetail::ObtainFilled<MidiParticle>(g_midi_particle_pool,
                                                           [&](MidiParticle& p) { p.SetMessageFrom(message); });
}

AudioParticle* ObtainEmptyAudioParticle()
{
    auto* pool = g_audio_particle_pool;
    if (pool == nullptr)
        return nullptr;

    return static_cast<AudioParticle*>(pool->Obtain());
}

AudioParticle* ObtainAudioParticle(const float* samples, int count)
{
    return ParticlePoolsDetail::ObtainFilled<AudioParticle>(g_audio_particle_pool,
                                                            [&](AudioParticle& p) { p.FillFrom(samples, count); });
}

AudioParticle* ObtainAudioParticleChain(AudioParticle* particle)
{
    auto* pool = g_audio_particle_pool;
    if (pool == nullptr || particle == nullptr)
        return nullptr;

    // No lock: the source chain is the caller's, and the copies are linked while nobody else can see
    // them.
    AudioParticle* first = nullptr;
    AudioParticle* last = nullptr;
    int copied = 0;

    // At most one copy per particle of the pool, so a chain that loops ends.
    for (auto* source = particle; source != nullptr && copied < pool->GetParticleCount();
         source = static_cast<AudioParticle*>(pool->GetNext(source)), ++copied)
    {
        auto* copy = static_cast<AudioParticle*>(pool->Obtain());
        if (copy == nullptr)
        {
            if (first == nullptr)
                return nullptr;
            continue;
        }

        if (! source->GetBuffer().hasBeenCleared())   // a cleared source leaves the copy cleared
            copy->FillFrom(source->GetBuffer().getReadPointer(0), source->GetNumSamples());

        if (last == nullptr)
            first = copy;
        else
        {
            last->SetNextIndex(copy->GetPoolIndex());
            copy->SetPreviousIndex(last->GetPoolIndex());
        }
        last = copy;
    }

    return first;
}

bool ReleaseParticle(StreamParticle* particle)
{
    if (particle == nullptr)
        return false;

    if (particle->GetKind() == StreamParticle::kindMidi && g_midi_particle_pool != nullptr)
        return g_midi_particle_pool->Release(particle, true);

    if (particle->GetKind() == StreamParticle::kindAudio && g_audio_particle_pool != nullptr)
        return g_audio_particle_pool->Release(particle, true);

    return false;
}

MidiParticle* GetNextMidiParticle(MidiParticle* particle)
{
    auto* pool = g_midi_particle_pool;
    return pool != nullptr ? static_cast<MidiParticle*>(pool->GetNext(particle)) : nullptr;
}

AudioParticle* GetNextAudioParticle(AudioParticle* particle)
{
    auto* pool = g_audio_particle_pool;
    return pool != nullptr ? static_cast<AudioParticle*>(pool->GetNext(particle)) : nullptr;
}
