#pragma once
#include "common/TestProcessors.h"
#include "hosting/StreamProcessorData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

//==============================================================================
// Helpers shared by the rack and rack bank tests.
namespace RackTestSupport
{
// Appends an audio-effect slot to the chain; with a latency the slot holds a processor that
// reports it.
inline StreamProcessorData* AddEffectSlot(SignalChainData& chain, int latency = 0)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
    if (latency > 0)
    {
        CountedProcessor::Ptr processor =
            new CountedProcessor(std::make_unique<StubPluginInstance>("Fixed Latency", latency));
        slot->SetPluginInstance(processor.get(), StreamProcessorData::kindVst3, true);
    }
    return chain.AddSlot(slot.get(), -1);
}

// A rack of the type with its default chain (and a slot of that latency in it when given).
inline RackData::Ptr MakeRack(int type, const juce::String& name, int latency = -1)
{
    RackData::Ptr rack = new RackData(type);
    rack->SetName(name, true);
    rack->LoadChainFile({});
    if (latency >= 0)
        AddEffectSlot(*rack->GetFirstChain(), latency);
    return rack;
}

inline juce::String ToText(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().withoutHeader()).trimEnd();
}
} // namespace RackTestSupport
