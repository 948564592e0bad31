#pragma once
#include "hosting/InternalPlugin.h"

//==============================================================================
// Built-in effect type 50 ("Phase Invertor"): inverts the polarity of every channel. No
// parameters, editor or presets; built only by id. Its state element is the base's
// ("PhaseInvertor") with no parameter entries.
class PhaseInvertorPlugin : public InternalPlugin
{
public:
    static constexpr int kTypeId = 50;

    PhaseInvertorPlugin();
    ~PhaseInvertorPlugin() override;

    int GetInternalPluginType() const override;

    // Under the processing lock: a 2-in/2-out play configuration at that rate and block size.
    void PrepareInternal(double sampleRate, int blockSize) override;

    // Audio thread: flips the sign bit of the first numSamples samples of every channel (so 0.0
    // becomes -0.0 and two passes restore the input bit for bit); MIDI passes unchanged.
    void ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PhaseInvertorPlugin)
};
