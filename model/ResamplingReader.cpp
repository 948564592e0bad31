#include "model/ResamplingReader.h"

#include <cmath>

//==============================================================================
// Stands between the resampler and the file source: hands out a number of zero samples first
// (standing in for the samples before the source's start), then the source's own samples.
class ResamplingReader::PrimingSource : public juce::AudioSource
{
public:
    explicit PrimingSource(juce::PositionableAudioSource* sourceToRead) : source(sourceToRead) {}

    void SetZeros(int count)            { zeros = juce::jmax(0, count); }

    // The reader prepares the file source itself (for blocks of 1024 at the source rate).
    void prepareToPlay(int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override
    {
        const int zeroCount = juce::jmin(zeros, info.numSamples);
        if (zeroCount > 0)
        {
            info.buffer->clear(info.startSample, zeroCount);
            zeros -= zeroCount;
        }

        const int rest = info.numSamples - zeroCount;
        if (rest <= 0)
            return;

        if (source != nullptr)
            source->getNextAudioBlock(juce::AudioSourceChannelInfo(info.buffer, info.startSample + zeroCount, rest));
        else
            info.buffer->clear(info.startSample + zeroCount, rest);
    }

private:
    juce::PositionableAudioSource* source;
    int zeros = 0;
};

//==============================================================================
ResamplingReader::ResamplingReader(juce::PositionableAudioSource* source, bool ownsSource)
    : fileSource(source), scratch(2, scratchSamples)
{
    if (ownsSource)
        ownedSource.reset(source);

    primingSource = std::make_unique<PrimingSource>(fileSource);
    resampler = std::make_unique<juce::ResamplingAudioSource>(primingSource.get(), false, 2);
}

ResamplingReader::~ResamplingReader()
{
    // The resampler reads through the priming source, which reads the file source: delete in
    // that order.
    resampler.reset();
    primingSource.reset();
    ownedSource.reset();
}

void ResamplingReader::PrepareToPlay(double sourceSampleRate, int blockSize, double outputSampleRate,
                                     bool shouldReverse)
{
    if (fileSource == nullptr || outputSampleRate < lowestOutputRate || sourceSampleRate <= 0.0 || blockSize <= 0)
        return;

    ratio = sourceSampleRate / outputSampleRate;
    sourceSamplesPerBlock = (int) (ratio * blockSize);
    reverse = shouldReverse;

    fileSource->prepareToPlay(1024, sourceSampleRate);
    resampler->setResamplingRatio(ratio);
    resampler->prepareToPlay(blockSize, outputSampleRate);
    prepared = true;

    SetPosition(0, 0, true);
}

void ResamplingReader::SetPosition(juce::int64 outputPosition, juce::int64 outputLength, bool force)
{
    if (fileSource == nullptr || ! prepared)
        return;

    const juce::int64 total = fileSource->getTotalLength();
    if (total <= 0)
        return;

    juce::int64 sourceLength = juce::jmax((juce::int64) 0, (juce::int64) std::llround((double) outputLength * ratio));
    const juce::int64 sourcePosition
        = (juce::int64) std::llround(juce::jlimit(0.0, (double) (total - 1), (double) outputPosition * ratio));

    juce::int64 start = sourcePosition;

    if (! reverse)
    {
        reverseEndPosition = sourcePosition + sourceLength;

        if (! force && outputPosition == nextOutputPosition)
            return;
    }
    else
    {
        start = total - sourcePosition - sourceLength;
        if (start < 0)
        {
            sourceLength = juce::jmax((juce::int64) 0, total - sourcePosition);
            start = juce::jmax((juce::int64) 0, total - sourcePosition - sourceLength);
        }
        reverseEndPosition = juce::jmax(start - sourceLength, (juce::int64) 0);
    }

    pendingLatencySamples = resamplerLatency;
    resampler->flushBuffers();

    if (start > resamplerLatency)
    {
        primingSource->SetZeros(0);
        start -= resamplerLatency;   // these samples are dropped by the next block
    }
    else
    {
        primingSource->SetZeros(resamplerLatency);
    }

    start = juce::jmax((juce::int64) 0, start);
    fileSource->setNextReadPosition(start);
    nextReadPosition = start;
    nextOutputPosition = outputPosition;
}

void ResamplingReader::GetNextAudioBlock(const juce::AudioSourceChannelInfo& block)
{
    if (block.buffer == nullptr || block.numSamples <= 0)
        return;

    if (fileSource == nullptr || ! prepared)
    {
        block.clearActiveBufferRegion();
        return;
    }

    int count = block.numSamples;

    if (reverse && nextReadPosition < 0)
    {
        const int fillable = (int) juce::jlimit((juce::int64) 0, (juce::int64) count,
                                                (juce::int64) std::llround((double) nextReadPosition / ratio) + count);
        if (fillable < count)
            block.buffer->clear(block.startSample + fillable, count - fillable);
        count = fillable;
        nextReadPosition = 0;
    }

    if (pendingLatencySamples > 0)
    {
        const int toDrop = juce::jmin(pendingLatencySamples, scratchSamples);
        resampler->getNextAudioBlock(juce::AudioSourceChannelInfo(&scratch, 0, toDrop));
        pendingLatencySamples = 0;
    }

    if (count > 0)
    {
        resampler->getNextAudioBlock(juce::AudioSourceChannelInfo(block.buffer, block.startSample, count));

        if (reverse)
        {
            for (int channel = 0; channel < juce::jmin(2, block.buffer->getNumChannels()); ++channel)
                block.buffer->reverse(channel, block.startSample, count);
            fileSource->setNextReadPosition(reverseEndPosition);
        }
    }

    nextReadPosition = fileSource->getNextReadPosition();
    nextOutputPosition = reverse ? -1 : nextOutputPosition + count;
}

juce::int64 ResamplingReader::GetPositionInOutputSamples(juce::int64 blockLength) const
{
    if (fileSource == nullptr || ratio <= 0.0)
        return 0;

    juce::int64 position = fileSource->getNextReadPosition();
    if (reverse)
    {
        const juce::int64 total = fileSource->getTotalLength();
        position = juce::jlimit((juce::int64) 0, juce::jmax((juce::int64) 0, total), total - blockLength - position);
    }

    return (juce::int64) std::llround((double) position / ratio);
}

juce::int64 ResamplingReader::GetLengthInOutputSamples() const
{
    if (fileSource == nullptr || ratio <= 0.0)
        return 0;

    return (juce::int64) ((double) fileSource->getTotalLength() / ratio);
}
