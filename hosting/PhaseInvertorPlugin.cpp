#include "hosting/PhaseInvertorPlugin.h"

#include <cstdint>
#include <cstring>

PhaseInvertorPlugin::PhaseInvertorPlugin() = default;

PhaseInvertorPlugin::~PhaseInvertorPlugin() = default;

int PhaseInvertorPlugin::GetInternalPluginType() const
{
    return kTypeId;
}

void PhaseInvertorPlugin::PrepareInternal(double sampleRate, int blockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, blockSize);
}

void PhaseInvertorPlugin::ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int numSamples)
{
    numSamples = juce::jmin(numSamples, buffer.getNumSamples());
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        float* samples = buffer.getWritePointer(channel);
        for (int i = 0; i < numSamples; ++i)
        {
            // The sign bit itself, so 0.0 becomes -0.0 and two passes give back every bit.
            uint32_t bits;
            std::memcpy(&bits, samples + i, sizeof(bits));
            bits ^= 0x80000000u;
            std::memcpy(samples + i, &bits, sizeof(bits));
        }
    }
    buffer.setNotClear();
}

juce::AudioProcessorEditor* PhaseInvertorPlugin::createEditor()
{
    return nullptr;
}

bool PhaseInvertorPlugin::hasEditor() const
{
    return false;
}
