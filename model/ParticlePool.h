#pragma once
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

class StreamParticle;

//==============================================================================
// A fixed set of preallocated stream particles (1024), handed out by Obtain and taken back by
// Release. The pool never grows: when every particle is in use, Obtain gives null and the caller
// drops the event.
//
// Threads: Obtain, Release, the chain look-ups and LinkChains run on the audio thread, the
// "SignalChain Pool" workers, the MIDI input callbacks and the server thread, all at once; none of
// them allocates.
// - Obtain takes no lock: it claims a particle by moving its in-use flag from 0 to 1 with a
//   compare-exchange, trying the particle at the cursor first and then the following ones. The
//   claimed particle belongs to the caller alone, so Reset and whatever fills it run outside any
//   lock. The cursor and the in-use count are atomics; the count is exact whenever no obtain or
//   release is under way.
// - Release moves the flag from 1 to 2 (being released; still in use to everyone else), so two
//   releases of one particle cannot both succeed, and clears it to 0 with release ordering last,
//   which hands everything written to the particle to its next owner. A particle without links is
//   released without the lock; one with links takes the lock for the whole walk.
// - Links change only under the lock, apart from those of particles nobody else can reach yet (a
//   particle just obtained, the copies ObtainAudioParticleChain links): LinkChains and the release
//   of a linked particle hold it, and the particle after a released one is claimed under it. So
//   two particles of one chain released on two threads, or a release beside a LinkChains, leave
//   the chain whole. GetNext reads one link without the lock.
// - A chain belongs to one thread at a time: that thread walks, links (LinkChains: it owns both
//   chains) and releases it, and a chain passed on (a jack, a job of the "SignalChain Pool", a
//   queue) is handed over with ordering, as the job queue and the completion counter give. A
//   particle is released once by its owner; a stale link to a particle released and obtained again
//   elsewhere is the owner's fault, which no lock can mend.
// Fill makes the particles and deletes the old ones: it runs on the message or start-up thread
// under the lock while no block runs (before the audio device starts, or when a device change
// grows the particles), never on the audio thread and never beside the functions above. Old
// particles still held then are kept, retired from the pool, so their holders never read freed
// memory.
class ParticlePool
{
public:
    static constexpr int defaultSize = 1024;

    ParticlePool();
    virtual ~ParticlePool();

    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;

    // Deletes every particle not in use and retires the others (a holder may still read them;
    // releasing one does nothing), then makes size new ones (not in use, pool index = position)
    // for the block size given (the engine block size for audio particles). Cursor and in-use
    // count back to 0. Not on the audio thread.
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

    // Links the chain of the second particle behind the chain of the first; the caller owns both
    // chains. False when either is not in a chain of this pool or both are in the same chain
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

    // Held where links change (LinkChains, the release of a linked particle, the chain look-ups)
    // and by Fill; obtaining, filling and releasing a particle without links do not take it.
    const juce::CriticalSection& GetLock() const { return lock; }

protected:
    // One new particle, for the block size of the fill under way.
    virtual std::unique_ptr<StreamParticle> CreateParticle(int blockSize) = 0;

private:
    StreamParticle* FollowChain(StreamParticle* particle, bool forwards);
    // Moves the particle's in-use flag from one state to another; false when it was not in that one.
    static bool MoveInUse(StreamParticle* particle, int from, int to, std::memory_order order);

    std::vector<std::unique_ptr<StreamParticle>> particles;
    // Particles that were in use at a fill (see Fill); kept until the pool is deleted.
    std::vector<std::unique_ptr<StreamParticle>> retired;
    std::atomic<int> cursor { 0 };
    const int size = defaultSize;
    std::atomic<int> inUseCount { 0 };
    // Written by Fill under the lock; read without it (the audio thread checks it every block).
    std::atomic<int> blockSize { 0 };
    juce::CriticalSection lock;
};
