#pragma once
#include "model/ParticlePool.h"

#include <atomic>

//==============================================================================
// The pool of audio particles. Not filled when made: the audio device set-up prepares it for the
// engine block size (PrepareForBlockSize) before the device starts. Until then every obtain gives
// null.
//
// The pool is never refilled on the audio thread: a block longer than the pool's block size is
// carried by particles of the pool's size (GetNumSamples is limited to the buffer).
class AudioParticlePool : public ParticlePool
{
public:
    AudioParticlePool();
    ~AudioParticlePool() override;

    // Audio device set-up (message or server thread, while the device is stopped and no particle
    // is held): fills the pool when it is unfilled or the block size has grown beyond the pool's,
    // and makes the block size the engine block size the particles read.
    void PrepareForBlockSize(int blockSize);

    // The engine block size the particles read (any thread).
    int GetEngineBlockSize() const      { return engineBlockSize.load(std::memory_order_relaxed); }

protected:
    std::unique_ptr<StreamParticle> CreateParticle(int blockSize) override;

private:
    std::atomic<int> engineBlockSize { 0 };
};
