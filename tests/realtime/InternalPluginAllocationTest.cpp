#include <gtest/gtest.h>

#include "common/TestProcessors.h"
#include "hosting/InternalPlugin.h"
#include "hosting/ProcessorAdapters.h"
#include "realtime/AllocationCounter.h"

namespace InternalPluginAllocationTestDetail
{
class SilentProcessor : public InternalPlugin
{
public:
    SilentProcessor() { AddParameter(ParameterValueObject::Ptr(new ParameterValueObject("Level", 0.0f, 1.0f))); }
    int GetInternalPluginType() const override { return 1; }
    void PrepareInternal(double, int) override {}
    void ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int numSamples) override
    {
        const float level = (float) GetParameterObject(0)->GetNormalisedValue();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGain(c, 0, numSamples, level);
    }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
};

// A plain framework processor: the adapter gives it a view of the buffer.
class PlainProcessor : public StubPluginInstance
{
public:
    PlainProcessor() : StubPluginInstance("Plain") {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain(0.5f); }
    using StubPluginInstance::processBlock;
};
} // namespace InternalPluginAllocationTestDetail

// A block with note MIDI through the base's processing and through the sample-count adapter,
// including partial blocks (a view of the buffer is made on the stack).
TEST(InternalPluginAllocation, BlockProcessingAllocatesNothing)
{
    InternalPluginAllocationTestDetail::SilentProcessor processor;
    InternalPluginAllocationTestDetail::PlainProcessor plainProcessor;
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.ensureSize(256);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 300);

    AllocationCounter counter;
    for (int block = 0; block < 50; ++block)
    {
        processor.ProcessBlock(buffer, midi, 512);
        ProcessBlockWithSampleCount(processor, buffer, midi, 128 + block);
        juce::AudioProcessor& asFramework = processor;
        asFramework.processBlock(buffer, midi);
        ProcessBlockWithSampleCount(plainProcessor, buffer, midi, 64 + block);
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
}
