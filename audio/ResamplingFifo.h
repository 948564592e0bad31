#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include "audio/SampleRingBuffer.h"

#include <memory>

//==============================================================================
// A multi-channel FIFO whose ends run at different sample rates: samples are written at one rate
// and read at another, converted on reading by linear interpolation at a fixed ratio (input
// samples consumed per output sample). n outputs consume floor(n x ratio + position) inputs and
// carry the fraction forward, so that over many reads exactly one input is consumed per
// 1 / ratio outputs. Every channel is a SampleRingBuffer of the same size; channel 0's fill
// stands for all.
//
// Threads: Prepare allocates and runs outside the audio thread. Every other operation may run on
// the audio thread (writer and reader may be on different threads): each takes the FIFO lock
// briefly, then the ring locks, and allocates nothing. Unprepared (no channels), every operation
// does nothing and HasEnoughInput is false.
class ResamplingFifo
{
public:
    ResamplingFifo();
    ~ResamplingFifo();

    // Ratio r, channels c (at least 1), block size b (the most a single read or write asks for).
    // The rings hold round(b x 3 x r) + 1 samples; existing rings that are large enough and
    // numerous enough are kept with their contents, otherwise new zeroed rings replace them.
    // A ratio that is not above 0 (or not finite) or a negative block size is refused (false,
    // logged) and changes nothing.
    bool Prepare(float ratio, int channels, int blockSize);

    // Appends n samples to each of the first min(channel count, count) channels; a null pointer
    // skips that channel. A write that does not fit a ring's free space is dropped for it.
    void Write(const float* const* channels, int count, int n);
    void Write(const juce::AudioBuffer<float>& buffer);
    // Appends n zero samples to every channel (as many as fit).
    void WriteSilence(int n);

    // Whether n output samples can be produced now: channel 0 holds at least
    // ceil(n x ratio + position), plus one more when the ratio is not 1 (the interpolation's
    // next sample).
    bool HasEnoughInput(int n) const;

    // Produces n output samples into the first min(channel count, count) channels. Every channel
    // of the FIFO moves on by the same consumption, so channels the caller does not take stay in
    // step. Without enough input (or for a read larger than the prepared block size allows)
    // nothing changes and the outputs are left untouched.
    void Read(float* const* channels, int count, int n);
    // Fills every channel and sample of the buffer (marked as not cleared first).
    void Read(juce::AudioBuffer<float>& buffer);

    int GetFill() const;
    // Every ring's indices and fill to 0 (contents kept); the fractional position stays.
    void Reset();
    float GetRatio() const;
    int GetNumChannels() const;
    float GetPosition() const;

private:
    bool IsUnitRatio() const;
    int SamplesNeeded(int n) const;
    void Interpolate(float* const* outputs, int count, int n, int needed, double startPosition);

    juce::CriticalSection lock;
    double position = 0.0;   // 0 <= position < 1
    int numChannels = 0;
    float ratio = 1.0f;
    std::unique_ptr<SampleRingBuffer[]> rings;
    int numRings = 0;
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE(ResamplingFifo)
};
