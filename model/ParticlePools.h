#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

class AudioParticle;
class AudioParticlePool;
class MidiEventRecord;
class MidiParticle;
class MidiParticlePool;
class StreamParticle;

//==============================================================================
// The two process-wide particle pools and the functions the processing stream obtains and
// releases its events with.
//
// The pools are made by the start-up thread (CreateParticlePools) and deleted at shutdown
// (DestroyParticlePools) after audio has stopped; null outside that time, when every function here
// gives null or does nothing.
//
// Audio thread, "SignalChain Pool" workers, MIDI input callbacks and server thread, at once: the
// obtain and release functions allocate nothing and fill a particle outside any lock, as it belongs
// to the caller alone once obtained. A chain belongs to one thread at a time (see ParticlePool).

extern MidiParticlePool* g_midi_particle_pool;
extern AudioParticlePool* g_audio_particle_pool;

// Makes both pools (the MIDI pool filled, the audio pool waiting for the audio device set-up).
// Nothing for a pool that exists. Start-up thread.
void CreateParticlePools();
// Deletes both pools. Shutdown, after the audio device has stopped.
void DestroyParticlePools();
// The audio device set-up (message thread, while the device callback is locked out): the audio
// pool's particles carry the engine block size, and the pool is filled again only when it is
// unfilled or its blocks are smaller (AudioParticlePool::PrepareForBlockSize). Never on the audio
// thread: it allocates. Nothing without a pool.
void ResizeAudioParticlePool(int engineBlockSize);

// A MIDI particle holding a copy of the holder's message and fields; null when the pool is
// exhausted.
MidiParticle* ObtainMidiParticle(const MidiEventRecord& holder);
// A MIDI particle holding the message; null when the pool is exhausted.
MidiParticle* ObtainMidiParticleCopy(const juce::MidiMessage& message);
// A cleared audio particle; null when the pool is unfilled or exhausted.
AudioParticle* ObtainEmptyAudioParticle();
// An audio particle holding up to its buffer's size of the samples.
AudioParticle* ObtainAudioParticle(const float* samples, int count);
// A copy of the particle and every particle after it in its chain, chained in the same order.
// Null for null, or when the first obtain gives nothing; a later copy without a particle is left
// out.
AudioParticle* ObtainAudioParticleChain(AudioParticle* particle);
// Releases the particle with its chain to the pool of its kind; particles of kind 0 and particles
// the pool does not own are ignored. False when nothing was released.
bool ReleaseParticle(StreamParticle* particle);
// The next particle of the chain in the MIDI pool.
MidiParticle* GetNextMidiParticle(MidiParticle* particle);
// The next particle of the chain in the audio pool.
AudioParticle* GetNextAudioParticle(AudioParticle* particle);
