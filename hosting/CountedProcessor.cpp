#include "hosting/CountedProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

CountedProcessor::CountedProcessor(std::unique_ptr<juce::AudioPluginInstance> instanceToOwn)
    : instance(std::move(instanceToOwn))
{
}

CountedProcessor::~CountedProcessor() = default;
