#include "model/RefAudioSampleBuffer.h"

#include "model/PeakData.h"

RefAudioSampleBuffer::RefAudioSampleBuffer() = default;

RefAudioSampleBuffer::RefAudioSampleBuffer(int channels, int samples)
    : buffer(juce::jmax(1, channels), juce::jmax(0, samples)),
      usedChannels(channels < 2 ? 1 : channels),
      usedSamples(juce::jmax(0, samples))
{
    buffer.clear();
}

RefAudioSampleBuffer::RefAudioSampleBuffer(const RefAudioSampleBuffer& other)
    : juce::ReferenceCountedObject(),
      buffer(other.buffer),
      usedChannels(other.usedChannels),
      usedSamples(other.usedSamples)
{
}

RefAudioSampleBuffer::~RefAudioSampleBuffer()
{
    peakData = nullptr;
}

void RefAudioSampleBuffer::SetUsedChannels(int channels)
{
    usedChannels = juce::jmax(1, channels);
}

void RefAudioSampleBuffer::SetUsedSamples(int samples)
{
    usedSamples = juce::jlimit(0, buffer.getNumSamples(), samples);
}

void RefAudioSampleBuffer::SetName(const juce::String& newName)
{
    name = newName;
}

juce::String RefAudioSampleBuffer::GetName() const
{
    return name;
}

void RefAudioSampleBuffer::SetPeakData(PeakData* newPeakData)
{
    if (newPeakData != peakData.get())
        peakData = newPeakData;
}
