#pragma once
#include "hosting/CountedProcessor.h"
#include "hosting/InternalPlugin.h"

#include <vector>

//==============================================================================
// Built-in processors that exist only for tests: real InternalPlugin subclasses, handed to slots
// through CountedProcessor (MakeCountedTestProcessor). Two inputs and two outputs; both accept
// MIDI. Type ids outside the built-in table, so the factory never builds them.
//
// Every block is recorded without allocating (the record is sized in the constructor and by
// prepareToPlay): the sample count, the first input channel as it came in, the MIDI event count.

// Multiplies every channel by its one parameter, "Input Gain" (normalised, 1 at the start), then
// adds a constant to every sample of every channel.
class DcAddingProcessor : public InternalPlugin
{
public:
    static constexpr int kTypeId = 1001;
    // The most samples per block that are recorded, and the most channels whose peak is.
    static constexpr int kMaxRecordedSamples = 8192;
    static constexpr int kMaxRecordedChannels = 8;

    explicit DcAddingProcessor(float offsetToAdd = 0.25f, int inputs = 2, int outputs = 2);

    const juce::String getName() const override { return "DC Adder"; }
    int GetInternalPluginType() const override { return kTypeId; }
    void PrepareInternal(double sampleRate, int blockSize) override;
    void ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples) override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    float GetOffset() const { return offset; }
    int GetBlocksProcessed() const { return blocksProcessed; }
    int GetLastNumSamples() const { return lastNumSamples; }
    int GetLastMidiEventCount() const { return lastMidiEvents; }
    double GetPreparedSampleRate() const { return preparedRate; }
    int GetPreparedBlockSize() const { return preparedBlockSize; }
    // Channel 0 of the last block's input (GetLastNumSamples samples).
    const float* GetLastInput() const { return lastInput.data(); }
    // The peak magnitude of the last block's input over all channels, and of one channel.
    float GetLastInputPeak() const { return lastInputPeak; }
    float GetLastChannelPeak(int channel) const;

private:
    float offset;
    int numInputs;
    int numOutputs;
    float channelPeaks[kMaxRecordedChannels] = {};
    int blocksProcessed = 0;
    int lastNumSamples = 0;
    int lastMidiEvents = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    float lastInputPeak = 0.0f;
    std::vector<float> lastInput;
};

// Delays its input by a fixed latency (reported to the host) and multiplies it by a gain: gain 0
// makes a processor that reports latency and outputs silence.
class LatencyProcessor : public InternalPlugin
{
public:
    static constexpr int kTypeId = 1002;

    LatencyProcessor(int latencySamples, float outputGain);

    const juce::String getName() const override { return "Latency Tester"; }
    int GetInternalPluginType() const override { return kTypeId; }
    void PrepareInternal(double sampleRate, int blockSize) override;
    void ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples) override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

private:
    int latency;
    float gain;
    // One ring of `latency` samples per channel, written and read per sample.
    std::vector<float> rings[2];
    int position = 0;
};

//==============================================================================
// A hosted plug-in instance that does nothing: a name (also its description's name), a latency
// reported to the host, one unnamed program, no state and no editor. Tests derive from it and
// override the few calls they watch (all of the framework's calls stay virtual).
class StubPluginInstance : public juce::AudioPluginInstance
{
public:
    explicit StubPluginInstance(const juce::String& pluginName = "Stub", int latencySamples = 0);

    void fillInPluginDescription(juce::PluginDescription& description) const override;
    const juce::String getName() const override { return stubName; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    juce::String stubName;
};

// The processor in a holder whose display name is the processor's name; the processor is
// prepared at the engine's current rate and block size (at least 1).
CountedProcessor::Ptr MakeCountedTestProcessor(std::unique_ptr<InternalPlugin> processor);
