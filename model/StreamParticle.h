#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// One event of the processing stream, passed from jack to jack: a MIDI message (MidiParticle) or
// a mono block of audio (AudioParticle). Particles are made in advance by a pool (ParticlePool)
// and obtained from it, so that the audio thread never allocates an event.
//
// Particles can be chained into lists (several MIDI messages of one block, several audio blocks)
// by pool indices: next and previous name the neighbours' places in the same pool, -1 for none.
// Releasing the first particle of a chain returns the whole chain.
//
// No lock: an obtained particle belongs to the code holding it until it is released or passed on.
// The links are changed by the pool under its lock. Audio thread: nothing here allocates.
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

    bool IsInUse() const            { return inUse != 0; }
    int GetPoolIndex() const        { return poolIndex; }
    int GetNextIndex() const        { return next; }
    int GetPreviousIndex() const    { return previous; }
    void SetNextIndex(int index)    { next = index; }
    void SetPreviousIndex(int index){ previous = index; }

private:
    friend class ParticlePool;

    int inUse = 0;
    int poolIndex = -1;
    int next = -1;
    int previous = -1;
};
