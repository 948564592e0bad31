#pragma once
#include "model/ParticlePool.h"

//==============================================================================
// The pool of MIDI particles; filled at once when made (on the start-up thread).
class MidiParticlePool : public ParticlePool
{
public:
    MidiParticlePool();
    ~MidiParticlePool() override;

protected:
    // A MIDI particle holding an all-notes-off message on channel 1.
    std::unique_ptr<StreamParticle> CreateParticle(int blockSize) override;
};
