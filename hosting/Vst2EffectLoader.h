#pragma once
#include <juce_core/juce_core.h>

#include <memory>

struct AEffect;
namespace juce
{
class AudioPluginInstance;
class AudioPluginFormatManager;
}

//==============================================================================
// VST2 instances made from an effect record that the program created itself (the integrated
// instrument's in-process engine), without a module file.
//
// The framework's VST2 host makes the instance: it identifies the effect, sets the sample rate
// and the block size (raised to at least 32), opens it, derives the bus layout from it, stores the
// instance in the effect's second reserved field (so the host callback finds it) and initialises
// it. The effect's dispatcher therefore sees effOpen from the framework; the program must not
// have opened it already. The instance closes the effect when it is deleted.
//
// Message thread (the framework's VST2 host expects it).

// Null (and a session-log line) when the effect is null or the framework refuses it.
std::unique_ptr<juce::AudioPluginInstance> CreateVstPluginFromEffect(AEffect* effect, double sampleRate,
                                                                     int blockSize);

// The same through the first format of the manager whose name is "VST"; null without one.
std::unique_ptr<juce::AudioPluginInstance> CreatePluginFromEffect(juce::AudioPluginFormatManager& formatManager,
                                                                  AEffect* effect, double sampleRate,
                                                                  int blockSize);

// The host callback the framework handed to the effect when it made the last instance
// (the effect's calls to its host must go there); null before the first. Message thread.
void* GetVstHostCallbackOfLastEffect();
