#pragma once
#include "hosting/StreamProcessorData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

//==============================================================================
// Helpers shared by the rack and rack bank tests.
namespace RackTestSupport
{
// A hosted processor that only reports a latency.
class FixedLatencyProcessor : public juce::AudioPluginInstance
{
public:
    explicit FixedLatencyProcessor(int samples)                     { setLatencySamples(samples); }
    const juce::String getName() const override                     { return "Fixed Latency"; }
    void prepareToPlay(double, int) override                        {}
    void releaseResources() override                                {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override                    { return 0.0; }
    bool acceptsMidi() const override                               { return false; }
    bool producesMidi() const override                              { return false; }
    juce::AudioProcessorEditor* createEditor() override             { return nullptr; }
    bool hasEditor() const override                                 { return false; }
    int getNumPrograms() override                                   { return 1; }
    int getCurrentProgram() override                                { return 0; }
    void setCurrentProgram(int) override                            {}
    const juce::String getProgramName(int) override                 { return {}; }
    void changeProgramName(int, const juce::String&) override       {}
    void getStateInformation(juce::MemoryBlock&) override           {}
    void setStateInformation(const void*, int) override             {}
    void fillInPluginDescription(juce::PluginDescription&) const override {}
};

// Appends an audio-effect slot to the chain; with a latency the slot holds a processor that
// reports it.
inline StreamProcessorData* AddEffectSlot(SignalChainData& chain, int latency = 0)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
    if (latency > 0)
    {
        CountedProcessor::Ptr processor = new CountedProcessor(std::make_unique<FixedLatencyProcessor>(latency));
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
