#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

//==============================================================================
// Reads a positionable audio source (an audio file's reader source) at the engine sample rate,
// forwards or backwards, through the framework's two-channel resampler.
//
// The resampler reads three source samples ahead. A seek therefore starts reading three samples
// early and drops the first three output samples, so that the output starts at the position; at
// the start of the source three zero samples stand in for the samples before it.
//
// Reversed, a block covers the source samples mirrored from the end: output position 0 is the
// source's last block, with its samples reversed in place. The player positions the reader for
// every reversed block.
//
// One thread at a time: the player's (the audio thread) once prepared; PrepareToPlay on the
// thread that sets the player up. GetNextAudioBlock allocates nothing for blocks up to the
// prepared block size.
class ResamplingReader
{
public:
    static constexpr int resamplerLatency = 3;
    static constexpr int scratchSamples = 16;
    static constexpr double lowestOutputRate = 8000.0;

    // Makes the two-channel resampler over the source (null allowed: the reader reads nothing).
    // With ownsSource the reader deletes the source.
    ResamplingReader(juce::PositionableAudioSource* fileSource, bool ownsSource);
    ~ResamplingReader();

    ResamplingReader(const ResamplingReader&) = delete;
    ResamplingReader& operator=(const ResamplingReader&) = delete;

    // Nothing without a source or for an output rate below 8000 (the reader stays unprepared and
    // leaves blocks untouched). Otherwise ratio = source rate / output rate, the source is prepared
    // for blocks of 1024, the resampler for the block size, and the reader is positioned at 0.
    void PrepareToPlay(double sourceSampleRate, int blockSize, double outputSampleRate, bool reverse);
    // Positions the next read at the output position for a block of the output length. Unless
    // forced, a forward seek to the output position the reader has reached (the last position plus
    // the samples read since) does nothing, so that continuous playback keeps the resampler's
    // state.
    void SetPosition(juce::int64 outputPosition, juce::int64 outputLength, bool force);
    // Fills the block with resampled audio (channels 0 and 1). An unprepared reader clears it.
    void GetNextAudioBlock(const juce::AudioSourceChannelInfo& block);
    // The source's next read position in output samples (reversed: mirrored for a block of the
    // length given, limited to the source).
    juce::int64 GetPositionInOutputSamples(juce::int64 blockLength) const;
    // The source's length in output samples, truncated.
    juce::int64 GetLengthInOutputSamples() const;

    void SetReverse(bool shouldReverse)         { reverse = shouldReverse; }
    bool IsReversed() const                     { return reverse; }
    bool IsPrepared() const                     { return prepared; }
    double GetRatio() const                     { return ratio; }
    // Where the next source read starts.
    juce::int64 GetNextReadPosition() const     { return nextReadPosition; }

private:
    class PrimingSource;

    juce::PositionableAudioSource* fileSource = nullptr;
    std::unique_ptr<juce::PositionableAudioSource> ownedSource;
    std::unique_ptr<PrimingSource> primingSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    double ratio = 1.0;
    int sourceSamplesPerBlock = 0;
    juce::int64 nextReadPosition = 0;
    juce::int64 nextOutputPosition = -1;
    int pendingLatencySamples = 0;
    juce::AudioBuffer<float> scratch;
    juce::int64 reverseEndPosition = 0;
    bool reverse = false;
    bool prepared = false;
};
