#pragma once
#include "model/StreamParticle.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

//==============================================================================
// A stream particle carrying one mono block of samples: a buffer of one channel and the block size
// of the pool's fill, made with the particle and cleared at creation.
//
// "The engine block size" below is the audio pool's current engine block size (which may be
// below the block size of the fill); a particle made alone uses its own buffer size. The buffer's
// clear flag is kept: a cleared buffer counts as silence.
//
// Audio thread: nothing here allocates, except AccumulateMinMax when the caller's list has no
// room left.
class AudioParticle : public StreamParticle
{
public:
    // A (minimum, maximum) pair of one window of samples.
    struct MinMax
    {
        float minimum = 0.0f;
        float maximum = 0.0f;
    };

    // A cleared buffer of one channel and blockSize samples (at least 0). The engine block size is
    // read from engineBlockSize when given, else it is blockSize.
    explicit AudioParticle(int blockSize, const std::atomic<int>* engineBlockSize = nullptr);
    ~AudioParticle() override;

    int GetKind() const override;
    // When other is an audio particle and the audio pool exists: links the tail of this chain to
    // the head of other's chain. Nothing when both are already in one chain.
    void Append(StreamParticle* other) override;
    // n = the engine block size limited to both buffers; a cleared source zeroes the own samples
    // (unless already cleared), else n samples of other's channel 0 are copied.
    void CopyFrom(const StreamParticle* other) override;
    // Clears the buffer.
    void Reset() override;

    // Copies min(count, buffer size) samples into channel 0.
    void FillFrom(const float* samples, int count);
    // min(engine block size, buffer size).
    int GetNumSamples() const;
    // The peak magnitude over GetNumSamples samples.
    float GetMagnitude() const;
    // When other is an audio particle and n = GetNumSamples (limited to other's buffer) is above
    // 0, other's samples are copied in when this buffer is cleared, else added; a cleared other
    // adds nothing. Then, when asked, other is released with its chain.
    void MixFrom(StreamParticle* other, bool releaseOther);
    // Reduces the samples to (minimum, maximum) pairs of window samples each, continuing the window
    // left open by the previous particle: pendingCount is how many samples the open window has
    // taken (negative: nothing is done), running its pair so far. Each completed window is appended
    // to pairs; an incomplete one stays open in running and pendingCount. A cleared buffer counts as
    // samples of 0. Nothing for a window below 1.
    void AccumulateMinMax(int window, std::vector<MinMax>& pairs, MinMax& running, int& pendingCount) const;

    juce::AudioBuffer<float>& GetBuffer()               { return buffer; }
    const juce::AudioBuffer<float>& GetBuffer() const   { return buffer; }

private:
    int GetEngineBlockSize() const;

    juce::AudioBuffer<float> buffer;
    const std::atomic<int>* engineBlockSize = nullptr;
};
