#include "hosting/InternalPluginFactory.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/SessionLogger.h"
#include "hosting/InternalPlugin.h"
#include "hosting/InternalPluginTypes.h"
#include "hosting/PhaseInvertorPlugin.h"
#include "hosting/SampleDelayPlugin.h"

namespace InternalPluginFactoryDetail
{
// The class of the id, or null for ids without one and classes that do not exist yet.
std::unique_ptr<InternalPlugin> BuildProcessor(int id)
{
    switch (id)
    {
        case kInternalPluginSampleDelay:
            return std::make_unique<SampleDelayPlugin>();
        case kInternalPluginPhaseInvertor:
            return std::make_unique<PhaseInvertorPlugin>();
        default:
            return nullptr;
    }
}
} // namespace InternalPluginFactoryDetail

CountedProcessor::Ptr CreateInternalPlugin(int id, juce::AudioPlayHead* playHead, bool loadDefaultPreset)
{
    auto processor = InternalPluginFactoryDetail::BuildProcessor(id);
    if (processor == nullptr)
    {
        LogSessionMessage("No built-in processor for type " + juce::String(id), "InternalPlugin::CreateInternalPlugin()");
        return nullptr;
    }

    auto* plugin = processor.get();
    plugin->setPlayHead(playHead);
    plugin->prepareToPlay(AudioInterfaceProcessor::GetSampleRate(), AudioInterfaceProcessor::GetBlockSize());

    CountedProcessor::Ptr holder = new CountedProcessor(std::move(processor));
    holder->SetDisplayName(plugin->getName());

    // The per-type preset list is attached here once preset lists exist.
    plugin->IndexParameters();

    if (loadDefaultPreset && plugin->getCurrentProgram() < 0)
        plugin->SelectPresetByName("Default");

    return holder;
}

CountedProcessor::Ptr CreateInternalPluginByName(const juce::String& name, juce::AudioPlayHead* playHead,
                                                 bool loadDefaultPreset)
{
    return CreateInternalPlugin(InternalPluginTypeFromName(name), playHead, loadDefaultPreset);
}
