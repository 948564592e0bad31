#include "core/StereoRingBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace StereoRingBufferDetail
{
constexpr int ringChannels = 2;
constexpr float silenceThreshold = 0.01f;

bool IsUsableRing(const juce::AudioBuffer<float>& ring, const juce::AudioBuffer<float>& other)
{
    return ring.getNumChannels() >= ringChannels && other.getNumChannels() >= ringChannels
           && ring.getNumSamples() > 0;
}

int WrapRingPosition(int position, int ringLength)
{
    const int wrapped = position % ringLength;
    return wrapped < 0 ? wrapped + ringLength : wrapped;
}

// Calls part(ringPosition, blockOffset, length) for each stretch of a block of count samples
// that starts at the position: the block is split wherever it passes the ring's end.
template <typename PartFunction>
void ForEachRingPart(int ringLength, int position, int count, PartFunction&& part)
{
    int ringPosition = WrapRingPosition(position, ringLength);
    for (int done = 0; done < count;)
    {
        const int length = juce::jmin(count - done, ringLength - ringPosition);
        part(ringPosition, done, length);
        done += length;
        ringPosition = 0;
    }
}

// The gain of a linear ramp over count samples at the given sample of the block.
float RampGainAt(float startGain, float endGain, int offset, int count)
{
    if (startGain == endGain)
        return startGain;
    return (float) (startGain + (double) (endGain - startGain) * offset / count);
}
} // namespace StereoRingBufferDetail

void WriteToRingWithRamp(juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& source,
                         int count, float startGain, float endGain)
{
    using namespace StereoRingBufferDetail;
    if (!IsUsableRing(ring, source) || count <= 0 || source.getNumSamples() < count)
        return;

    ForEachRingPart(ring.getNumSamples(), position, count, [&](int ringPosition, int offset, int length) {
        const float partStart = RampGainAt(startGain, endGain, offset, count);
        const float partEnd = RampGainAt(startGain, endGain, offset + length, count);
        for (int channel = 0; channel < ringChannels; ++channel)
            ring.copyFromWithRamp(channel, ringPosition, source.getReadPointer(channel, offset), length, partStart,
                                  partEnd);
    });
}

void ReadFromRing(juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& ring, int position)
{
    using namespace StereoRingBufferDetail;
    if (!IsUsableRing(ring, destination))
        return;

    ForEachRingPart(ring.getNumSamples(), position, destination.getNumSamples(),
                    [&](int ringPosition, int offset, int length) {
                        for (int channel = 0; channel < ringChannels; ++channel)
                            destination.copyFrom(channel, offset, ring, channel, ringPosition, length);
                    });
}

void AddToRingWithRamp(juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& source,
                       float startGain, float endGain)
{
    using namespace StereoRingBufferDetail;
    const int count = source.getNumSamples();
    if (!IsUsableRing(ring, source) || count <= 0 || source.hasBeenCleared())
        return;

    ForEachRingPart(ring.getNumSamples(), position, count, [&](int ringPosition, int offset, int length) {
        const float partStart = RampGainAt(startGain, endGain, offset, count);
        const float partEnd = RampGainAt(startGain, endGain, offset + length, count);
        for (int channel = 0; channel < ringChannels; ++channel)
            ring.addFromWithRamp(channel, ringPosition, source.getReadPointer(channel, offset), length, partStart,
                                 partEnd);
    });
}

void ReadAddFromRing(juce::AudioBuffer<float>& destination, int count, const juce::AudioBuffer<float>& ring,
                     int position)
{
    using namespace StereoRingBufferDetail;
    if (!IsUsableRing(ring, destination) || count <= 0 || destination.getNumSamples() < count)
        return;

    ForEachRingPart(ring.getNumSamples(), position, count, [&](int ringPosition, int offset, int length) {
        for (int channel = 0; channel < ringChannels; ++channel)
            destination.addFrom(channel, offset, ring, channel, ringPosition, length);
    });
}

void CopyAudioBlock(const juce::AudioBuffer<float>* source, int sourceStart, int sourceChannels,
                    juce::AudioBuffer<float>* destination, int destinationStart, int count)
{
    if (source == nullptr || destination == nullptr || source == destination || sourceStart < 0
        || destinationStart < 0 || source->getNumChannels() <= 0)
        return;

    // Never past the destination's end.
    count = juce::jmin(count, destination->getNumSamples() - destinationStart);
    if (count <= 0)
        return;

    const int channelsToRead = juce::jlimit(1, source->getNumChannels(), sourceChannels);
    const int copied = juce::jlimit(0, count, source->getNumSamples() - sourceStart);

    for (int channel = 0; channel < destination->getNumChannels(); ++channel)
    {
        // A clear source clears the range (nothing to do when the destination is clear as well).
        if (copied > 0)
            destination->copyFrom(channel, destinationStart, *source, juce::jmin(channel, channelsToRead - 1),
                                  sourceStart, copied);
        if (copied < count)
            destination->clear(channel, destinationStart + copied, count - copied);
    }
}

bool IsSilentSample(const juce::AudioBuffer<float>* buffer, int index)
{
    using namespace StereoRingBufferDetail;
    if (buffer == nullptr || buffer->getNumChannels() <= 0 || buffer->getNumSamples() <= 0
        || index >= buffer->getNumSamples())
        return false;

    index = juce::jmax(index, 0);
    if (std::abs(buffer->getSample(0, index)) >= silenceThreshold)
        return false;
    return buffer->getNumChannels() < 2 || std::abs(buffer->getSample(1, index)) < silenceThreshold;
}
