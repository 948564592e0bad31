#pragma once
#include "model/VUJack.h"

class AudioParticle;

//==============================================================================
// A jack that holds the audio pushed into it during the current block (one pooled audio particle)
// until the consumer takes it. Further pushes in the same block are added into the held audio.
//
// A push can apply the jack's gain (gain x balance factor): the first push after construction or
// ResetRamp applies it flat; later pushes ramp from the gain of the previous push to the new one,
// over the whole block or over its first samples up to the ramp end. A gain of 1 applies nothing
// (a jump back to unity is not ramped). With crossfade on, a push into a jack that already holds
// audio crossfades the held and the incoming audio.
//
// Threads: Push and Take hold the jack's own lock, so the audio thread and other threads may push
// into and take from one jack; nothing here allocates. The setters are plain stores made under the
// graph server's lock while the engine does not render.
class AudioJack : public VUJack
{
public:
    AudioJack();
    // Releases what the jack holds.
    ~AudioJack() override;

    // The held audio's peak magnitude as both values; two zeros when empty.
    Level GetLevel() const override;

    // Takes ownership of audio (and its chain). Null does nothing. See the class comment for the
    // gain; with applyGain the last gain becomes gain x balance factor and the ramp is cleared.
    void Push(AudioParticle* audio, bool applyGain);
    // The held audio (the caller owns it now); the jack is empty afterwards.
    AudioParticle* Take();
    // The held audio without taking it, or null.
    AudioParticle* Peek() const;
    // Channel 0 of the held audio and its sample count; null and 0 without held audio or for
    // another channel.
    void ReadHeldAudio(int channel, const float*& data, int& numSamples) const;

    void SetGain(double newGain)                { gain = newGain; }
    double GetGain() const                      { return gain; }
    void SetBalanceFactor(double factor)        { balanceFactor = factor; }
    double GetBalanceFactor() const             { return balanceFactor; }

    // Ramps the next gain change over samples [0, end) of the next block: end is limited to
    // 0..(the current ramp end when above 0, else blockSize, the engine block size); 0 resets the
    // ramp.
    void SetRampEnd(int end, int blockSize);
    int GetRampEnd() const                      { return rampEnd; }
    // First push again, no ramp end, last gain := gain x balance factor.
    void ResetRamp();

    // Crossfade on (it stays on); position is the target weight (0..1) of the held audio.
    void StartCrossfade(double position);
    bool IsCrossfadeOn() const                  { return crossfadeOn; }

private:
    void ApplyCrossfade(AudioParticle& incoming);
    void ApplyGain();

    juce::CriticalSection lock;
    AudioParticle* heldAudio = nullptr;
    double gain = 1.0;
    double lastGain = 1.0;
    bool firstPush = true;
    double balanceFactor = 1.0;
    bool crossfadeOn = false;
    double crossfadePosition = 1.0;
    double lastCrossfadePosition = 1.0;
    int rampStart = 0;
    int rampEnd = 0;
};
