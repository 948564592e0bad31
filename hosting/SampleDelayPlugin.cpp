#include "hosting/SampleDelayPlugin.h"

SampleDelayPlugin::SampleDelayPlugin()
{
    setLatencySamples(delay);
}

SampleDelayPlugin::~SampleDelayPlugin() = default;

int SampleDelayPlugin::GetInternalPluginType() const
{
    return kTypeId;
}

void SampleDelayPlugin::PrepareInternal(double sampleRate, int blockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, blockSize);
    delayQueue.SetDelay(blockSize, delay);
}

void SampleDelayPlugin::ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int numSamples)
{
    delayQueue.ProcessBuffer(buffer, numSamples);
}

juce::AudioProcessorEditor* SampleDelayPlugin::createEditor()
{
    return nullptr;
}

bool SampleDelayPlugin::hasEditor() const
{
    return false;
}

int SampleDelayPlugin::GetDelay() const
{
    return delay;
}
