#include "hosting/Vst2EffectLoader.h"

#include "core/SessionLogger.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

namespace Vst2EffectLoaderDetail
{
// The framework's VST2 host makes an instance from an entry function, which it calls with its
// host callback. The entry below hands over the effect given to CreateVstPluginFromEffect; the
// message thread runs one creation at a time, and the lock keeps that so.
juce::CriticalSection g_effect_handover_lock;
AEffect* g_effect_to_hand_over = nullptr;
void* g_last_host_callback = nullptr;

AEffect* VSTCALLBACK HandOverEffect(audioMasterCallback hostCallback)
{
    g_last_host_callback = reinterpret_cast<void*>(hostCallback);
    return g_effect_to_hand_over;
}
} // namespace Vst2EffectLoaderDetail

std::unique_ptr<juce::AudioPluginInstance> CreateVstPluginFromEffect(AEffect* effect, double sampleRate,
                                                                     int blockSize)
{
    using namespace Vst2EffectLoaderDetail;
    if (effect == nullptr)
        return nullptr;

    const juce::ScopedLock lock(g_effect_handover_lock);
    g_effect_to_hand_over = effect;
    std::unique_ptr<juce::AudioPluginInstance> instance(juce::VSTPluginFormat::createCustomVSTFromMainCall(
        reinterpret_cast<void*>(&HandOverEffect), sampleRate, blockSize));
    g_effect_to_hand_over = nullptr;

    if (instance == nullptr)
        LogSessionMessage("The effect could not be made into a plug-in instance",
                          "Vst2EffectLoader::CreateVstPluginFromEffect()");
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> CreatePluginFromEffect(juce::AudioPluginFormatManager& formatManager,
                                                                  AEffect* effect, double sampleRate,
                                                                  int blockSize)
{
    for (int i = 0; i < formatManager.getNumFormats(); ++i)
        if (auto* format = formatManager.getFormat(i); format != nullptr && format->getName() == "VST")
            return CreateVstPluginFromEffect(effect, sampleRate, blockSize);
    return nullptr;
}

void* GetVstHostCallbackOfLastEffect()
{
    return Vst2EffectLoaderDetail::g_last_host_callback;
}
