#pragma once
#include "hosting/InternalPlugin.h"
#include "model/StereoSampleDelayQueue.h"

//==============================================================================
// Built-in effect type 49 ("Sample Delay"): delays the first two channels by a fixed number of
// samples and reports that delay to the host as its latency. No parameters, editor or presets;
// built only by id. Its state element is the base's ("SampleDelay") with no parameter entries.
class SampleDelayPlugin : public InternalPlugin
{
public:
    static constexpr int kTypeId = 49;
    static constexpr int kDefaultDelay = 300;

    // Reports a latency of 300 samples.
    SampleDelayPlugin();
    ~SampleDelayPlugin() override;

    int GetInternalPluginType() const override;

    // Under the processing lock (InternalPlugin::prepareToPlay): a 2-in/2-out play configuration
    // at that rate and block size; the queue holds block size + delay samples per channel and
    // starts with delay zero samples.
    void PrepareInternal(double sampleRate, int blockSize) override;

    // Audio thread: the first two channels come out delayed by the delay; other channels and the
    // MIDI pass unchanged. Allocates nothing.
    void ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int GetDelay() const;

private:
    StereoSampleDelayQueue delayQueue;
    int delay = kDefaultDelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SampleDelayPlugin)
};
