#include <gtest/gtest.h>

#include "hosting/PhaseInvertorPlugin.h"
#include "hosting/SampleDelayPlugin.h"

#include <cmath>
#include <cstring>

namespace SampleDelayAndPhaseInvertTestDetail
{
// Input sample i of channel c is distinct and never 0: (i + 1) + 0.25 c.
float InputSample(int channel, int index)
{
    return (float) (index + 1) + 0.25f * (float) channel;
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace SampleDelayAndPhaseInvertTestDetail

TEST(SampleDelayPlugin, DelaysTheFirstTwoChannelsBy300Samples)
{
    using namespace SampleDelayAndPhaseInvertTestDetail;
    struct Case { int preparedBlock; int block; };
    // The last case processes blocks longer than the prepared size.
    for (const Case c : { Case { 64, 64 }, Case { 512, 512 }, Case { 480, 100 }, Case { 64, 200 } })
    {
        SCOPED_TRACE(juce::String(c.preparedBlock) + " / " + juce::String(c.block));
        SampleDelayPlugin plugin;
        EXPECT_EQ(plugin.getLatencySamples(), 300);
        plugin.prepareToPlay(48000.0, c.preparedBlock);
        EXPECT_EQ(plugin.getTotalNumInputChannels(), 2);
        EXPECT_EQ(plugin.getTotalNumOutputChannels(), 2);

        const auto note = juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90);
        int position = 0;
        for (int block = 0; block < 12; ++block)
        {
            juce::AudioBuffer<float> buffer(3, c.block);
            for (int ch = 0; ch < 3; ++ch)
                for (int i = 0; i < c.block; ++i)
                    buffer.setSample(ch, i, InputSample(ch, position + i));
            juce::MidiBuffer midi;
            midi.addEvent(note, 5);

            plugin.processBlock(buffer, midi);

            for (int i = 0; i < c.block; ++i)
            {
                const int source = position + i - 300;
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ(buffer.getSample(ch, i), source < 0 ? 0.0f : InputSample(ch, source))
                        << "channel " << ch << " sample " << position + i;
                ASSERT_EQ(buffer.getSample(2, i), InputSample(2, position + i));   // not delayed
            }
            ASSERT_EQ(midi.getNumEvents(), 1);
            EXPECT_EQ((*midi.begin()).samplePosition, 5);
            position += c.block;
        }
    }
}

TEST(PhaseInvertorPlugin, FlipsTheSignBitOfEveryChannelWithinTheCount)
{
    using namespace SampleDelayAndPhaseInvertTestDetail;
    PhaseInvertorPlugin plugin;
    plugin.prepareToPlay(44100.0, 16);
    EXPECT_EQ(plugin.getTotalNumOutputChannels(), 2);

    juce::AudioBuffer<float> buffer(3, 8);
    const float values[] = { 1.0f, 0.0f, -0.5f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), 1e-40f, -0.0f, 3.0f };
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 8; ++i)
            buffer.setSample(ch, i, values[i]);
    juce::AudioBuffer<float> original(buffer);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 0);

    plugin.ProcessBlock(buffer, midi, 6);   // the last two samples are outside the count
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Bits(buffer.getSample(ch, i)), Bits(values[i]) ^ (i < 6 ? 0x80000000u : 0u))
                << "channel " << ch << " sample " << i;
    EXPECT_EQ(buffer.getSample(0, 0), -1.0f);
    EXPECT_TRUE(std::signbit(buffer.getSample(1, 1)));
    EXPECT_EQ(midi.getNumEvents(), 1);

    // A second invertor in series gives back the input bit for bit.
    PhaseInvertorPlugin second;
    second.prepareToPlay(44100.0, 16);
    second.ProcessBlock(buffer, midi, 6);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(std::memcmp(buffer.getReadPointer(ch), original.getReadPointer(ch), 8 * sizeof(float)), 0);
}

TEST(SampleDelayAndPhaseInvert, DescribeThemselvesWithoutEditorOrParameters)
{
    SampleDelayPlugin delay;
    PhaseInvertorPlugin invert;
    struct Case { InternalPlugin* plugin; int type; const char* name; const char* tag; };
    for (const Case c : { Case { &delay, 49, "Sample Delay", "SampleDelay" },
                          Case { &invert, 50, "Phase Invertor", "PhaseInvertor" } })
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.plugin->GetInternalPluginType(), c.type);
        EXPECT_EQ(c.plugin->getName(), c.name);
        EXPECT_FALSE(c.plugin->hasEditor());
        EXPECT_EQ(c.plugin->createEditor(), nullptr);
        EXPECT_EQ(c.plugin->getNumParameters(), 0);

        const auto state = c.plugin->SaveStateToXml();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->getTagName(), c.tag);
        EXPECT_EQ(state->getNumChildElements(), 0);
        EXPECT_EQ(state->getNumAttributes(), 0);
    }
}
