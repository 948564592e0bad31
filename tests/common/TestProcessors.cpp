#include "common/TestProcessors.h"

#include "audio/AudioInterfaceProcessor.h"

DcAddingProcessor::DcAddingProcessor(float offsetToAdd, int inputs, int outputs)
    : offset(offsetToAdd), numInputs(inputs), numOutputs(outputs), lastInput((size_t) kMaxRecordedSamples, 0.0f)
{
    ParameterValueObject::Ptr gain(new ParameterValueObject("Input Gain", 0.0f, 1.0f));
    gain->SetNormalisedValue(1.0);
    AddParameter(gain);
    setPlayConfigDetails(numInputs, numOutputs, getSampleRate(), getBlockSize());
}

float DcAddingProcessor::GetLastChannelPeak(int channel) const
{
    return channel >= 0 && channel < kMaxRecordedChannels ? channelPeaks[channel] : 0.0f;
}

void DcAddingProcessor::PrepareInternal(double sampleRate, int blockSize)
{
    setPlayConfigDetails(numInputs, numOutputs, sampleRate, blockSize);
    preparedRate = sampleRate;
    preparedBlockSize = blockSize;
}

void DcAddingProcessor::ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples)
{
    ++blocksProcessed;
    lastNumSamples = numSamples;
    lastMidiEvents = midi.getNumEvents();
    lastInputPeak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float peak = buffer.getMagnitude(c, 0, numSamples);
        if (c < kMaxRecordedChannels)
            channelPeaks[c] = peak;
        lastInputPeak = juce::jmax(lastInputPeak, peak);
    }

    const int recorded = juce::jmin(numSamples, kMaxRecordedSamples);
    if (buffer.getNumChannels() > 0)
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + recorded, lastInput.begin());

    const float gain = (float) GetParameterObject(0)->GetNormalisedValue();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer(c);
        for (int i = 0; i < numSamples; ++i)
            data[i] = data[i] * gain + offset;
    }
}

//==============================================================================
LatencyProcessor::LatencyProcessor(int latencySamples, float outputGain)
    : latency(juce::jmax(1, latencySamples)), gain(outputGain)
{
    setPlayConfigDetails(2, 2, getSampleRate(), getBlockSize());
    setLatencySamples(latency);
    for (auto& ring : rings)
        ring.assign((size_t) latency, 0.0f);
}

void LatencyProcessor::PrepareInternal(double sampleRate, int blockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, blockSize);
    for (auto& ring : rings)
        std::fill(ring.begin(), ring.end(), 0.0f);
    position = 0;
}

void LatencyProcessor::ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int numSamples)
{
    const int channels = juce::jmin(2, buffer.getNumChannels());
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* data = buffer.getWritePointer(c);
            const float delayed = rings[c][(size_t) position];
            rings[c][(size_t) position] = data[i];
            data[i] = delayed * gain;
        }
        position = (position + 1) % latency;
    }
}

//==============================================================================
StubPluginInstance::StubPluginInstance(const juce::String& pluginName, int latencySamples) : stubName(pluginName)
{
    setLatencySamples(latencySamples);
}

void StubPluginInstance::fillInPluginDescription(juce::PluginDescription& description) const
{
    description.name = stubName;
}

//==============================================================================
CountedProcessor::Ptr MakeCountedTestProcessor(std::unique_ptr<InternalPlugin> processor)
{
    auto* plugin = processor.get();
    plugin->prepareToPlay(AudioInterfaceProcessor::GetSampleRate(), juce::jmax(1, AudioInterfaceProcessor::GetBlockSize()));
    plugin->IndexParameters();
    CountedProcessor::Ptr holder = new CountedProcessor(std::move(processor));
    holder->SetDisplayName(plugin->getName());
    return holder;
}
