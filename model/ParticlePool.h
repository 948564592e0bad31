#pragma once
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class StreamParticle;

//==============================================================================
// A fixed set of preallocated stream particles (1024), handed out by Obtain and taken back by
// Release. The pool never grows: when every particle is in use, Obtain gives null and the caller
// drops the event.
//
// Threads: Obtain, Release and the chain look-ups run on the audio thread, the MIDI input
// callbacks and the server thread; each holds the pool's re-entrant lock for a few steps and
// allocates nothing. Fill makes the particles and deletes the old ones: it runs on the message or
// start-up thread while no particle is held (before the audio device starts), never on the audio
// thread.
class ParticlePool
{
public:
    static constexpr int defaultSize = 1024;

    ParticlePool();
    virtual ~ParticlePool();

    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;

    // Deletes every particle, then makes size new ones (not in use, pool index = position) for
    // the block size given (the engine block size for audio particles). Cursor and in-use count
    // back to 0. Not on the audio thread.
    void Fill(int blockSize);

    // A particle not in use, marked in use with no links and Reset; null when the pool is unfilled
    // or every particle is in use.
    StreamParticle* Obtain();
    // False, and nothing changes, unless the particle is this pool's particle at its pool index
    // and in use. Its neighbours are linked past it; with chain, the particles after it follow.
    bool Release(StreamParticle* particle, bool withChain);

    // Follows previous links to the particle without one. The particle itself when the links lead
    // back to it; null for null, for a link outside the pool or a loop that does not pass it.
    StreamParticle* FindChainHead(StreamParticle* particle);
    // The same along next links.
    StreamParticle* FindChainTail(StreamParticle* particle);

    // Links the chain of the second particle behind the chain of the first, under the pool
    // lock. False when either is not in a chain of this pool or both are in the same chain
    // (that would make a loop).
    bool LinkChains(StreamParticle* first, StreamParticle* second);
    // The particle at the next index; null when there is none or it is the particle itself.
    StreamParticle* GetNext(StreamParticle* particle);

    // The particle at the index; null outside the pool.
    StreamParticle* GetParticle(int index) const;
    // True when the particle is this pool's particle at its pool index.
    bool Owns(const StreamParticle* particle) const;

    int GetSize() const             { return size; }
    int GetInUseCount() const;
    int GetParticleCount() const;
    // The block size of the last fill.
    int GetBlockSize() const;

    // Held by the obtain functions across obtaining and filling a particle.
    const juce::CriticalSection& GetLock() const { return lock; }

protected:
    // One new particle, for the block size of the fill under way.
    virtual std::unique_ptr<StreamParticle> CreateParticle(int blockSize) = 0;

private:
    StreamParticle* FollowChain(StreamParticle* particle, bool forwards);

    std::vector<std::unique_ptr<StreamParticle>> particles;
    int cursor = 0;
    const int size = defaultSize;
    int inUseCount = 0;
    int blockSize = 0;
    juce::CriticalSection lock;
};
