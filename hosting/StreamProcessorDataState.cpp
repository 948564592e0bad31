#include "hosting/StreamProcessorData.h"

#include <juce_audio_processors/juce_audio_processors.h>

int StreamProcessorData::GetCurrentProgram() const
{
    if (auto* plugin = GetPluginInstance())
        return plugin->getNumPrograms() > 0 ? plugin->getCurrentProgram() : -1;
    return programIndex;
}

void StreamProcessorData::GetPluginState(juce::MemoryBlock& block) const
{
    if (auto* plugin = GetPluginInstance())
        plugin->getStateInformation(block);
}

void StreamProcessorData::SetPluginState(const juce::MemoryBlock& block, int pauseMs)
{
    juce::ignoreUnused(pauseMs);

    if (block.isEmpty())
        return;
    if (auto* plugin = GetPluginInstance())
        plugin->setStateInformation(block.getData(), (int) block.getSize());
}
