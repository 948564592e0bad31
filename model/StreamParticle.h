#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
// One event of the processing stream, passed from jack to jack: a MIDI message (MidiParticle) or
// a mono block of audio (AudioParticle). Particles are made in advance by a pool (ParticlePool)
// and obtained from it, so that the audio thread never allocates an event.
//
// Particles can be chained into lists (several MIDI messages of one block, several audio blocks)
// by pool indices: next and previous name the neighbours' places in the same pool, -1 for none.
// Releasing the first particle of a chain returns the whole chain.
//
// No lock: an obtained particle belongs to the code holding it until it is released or passed on,
// and a chain belongs to one thread at a time (see ParticlePool). The in-use flag is what the pool
// claims a particle with (compare-exchange on obtain, cleared with release ordering); the links are
// changed only by the chain's owner. Audio thread: nothing here allocates or locks.
class StreamParticle
{
public:
    static constexpr int kindNone = 0;
    static constexpr int kindMidi = 1;
    static constexpr int kindAudio = 2;

    StreamParticle() = default;
    virtual ~StreamParticle();

    StreamParticle(const StreamParticle&) = delete;
    StreamParticle& operator=(const StreamParticle&) = delete;

    // 0 here, 1 for a MIDI particle, 2 for an audio particle.
    virtual int GetKind() const;
    // Links the tail of this particle's chain to the head of other's chain.
    virtual void Append(StreamParticle* other) = 0;
    // Takes other's content (not its links).
    virtual void CopyFrom(const StreamParticle* other) = 0;
    // Called by the pool on every obtain: the content back to its starting state.
    virtual void Reset() = 0;

    bool IsInUse() const            { return inUse.load(std::memory_order_acquire) != 0; }
    int GetPoolIndex() const        { return poolIndex; }
    int GetNextIndex() const        { return next.load(std::memory_order_relaxed); }
    int GetPreviousIndex() const    { return previous.load(std::memory_order_relaxed); }
    void SetNextIndex(int index)    { next.store(index, std::memory_order_relaxed); }
    void SetPreviousIndex(int index){ previous.store(index, std::memory_order_relaxed); }

private:
    friend class ParticlePool;

    // 0 free, 1 in use, 2 while a release is taking it back (still in use to everyone else).
    std::atomic<int> inUse { 0 };
    int poolIndex = -1;
    std::atomic<int> next { -1 };
    std::atomic<int> previous { -1 };
};
