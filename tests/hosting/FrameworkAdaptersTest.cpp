#include <gtest/gtest.h>

#include "common/TestProcessors.h"
#include "hosting/CountedProcessor.h"
#include "hosting/PluginDescriptionRecord.h"
#include "hosting/ProcessorAdapters.h"
#include "hosting/Vst2EffectLoader.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cstring>
#include <vector>

namespace FrameworkAdaptersTestDetail
{
// A plain framework processor (not a built-in one) that adds 1 to every sample it is given and
// records the size.
class CountingProcessor : public StubPluginInstance
{
public:
    CountingProcessor() : StubPluginInstance("Counting") {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { Touch(buffer); }
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) override { Touch(buffer); }
    bool supportsDoublePrecisionProcessing() const override { return true; }

    int lastSize = -1;

private:
    template <typename T>
    void Touch(juce::AudioBuffer<T>& buffer)
    {
        lastSize = buffer.getNumSamples();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i, buffer.getSample(c, i) + T(1));
    }
};

// A VST2 effect made in the test: an instrument with two outputs that sends MIDI and has no
// unique id. Its dispatcher records the opcodes and the block size it is given.
struct FakeEffect
{
    AEffect effect {};
    std::vector<int> opcodes;
    int blockSize = -1;
    bool sendsMidi = true;
};

FakeEffect* g_fake_effect = nullptr;

t_fstPtrInt FakeDispatcher(AEffect*, int opcode, int, t_fstPtrInt value, void* const ptr, float)
{
    g_fake_effect->opcodes.push_back(opcode);
    if (opcode == effSetBlockSize)
        g_fake_effect->blockSize = (int) value;
    if (opcode == effCanDo && ptr != nullptr)
        return g_fake_effect->sendsMidi && std::strcmp(static_cast<const char*>(ptr), "sendVstMidiEvent") == 0 ? 1 : 0;
    return 0;
}

void FakeProcess(AEffect*, float**, float**, int) {}
void FakeSetParameter(AEffect*, int, float) {}
float FakeGetParameter(AEffect*, int) { return 0.0f; }

void SetUpFakeEffect(FakeEffect& fake)
{
    g_fake_effect = &fake;
    fake.effect.magic = 0x56737450;
    fake.effect.dispatcher = &FakeDispatcher;
    fake.effect.process = &FakeProcess;
    fake.effect.processReplacing = &FakeProcess;
    fake.effect.setParameter = &FakeSetParameter;
    fake.effect.getParameter = &FakeGetParameter;
    fake.effect.numInputs = 0;
    fake.effect.numOutputs = 2;
    fake.effect.flags = effFlagsIsSynth | effFlagsCanReplacing;
    fake.effect.uniqueID = 0;
}

bool Contains(const std::vector<int>& values, int value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}
} // namespace FrameworkAdaptersTestDetail

TEST(PluginDescriptionRecord, MidiEffectFlagSitsAfterIsInstrumentAndDefaultsToFalse)
{
    PluginDescriptionRecord record;
    record.name = "Arp";
    record.pluginFormatName = "VST3";
    record.isInstrument = true;
    record.isMidiEffect = true;
    record.uniqueId = 0x1234;

    const auto xml = record.CreateXml();
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PLUGIN");
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add(xml->getAttributeName(i));
    const int at = names.indexOf("isInstrument");
    ASSERT_GE(at, 0);
    EXPECT_EQ(names[at + 1], "isMidiEffect");
    EXPECT_EQ(names.size(), juce::PluginDescription(record).createXml()->getNumAttributes() + 1);

    PluginDescriptionRecord back;
    ASSERT_TRUE(back.LoadFromXml(*xml));
    EXPECT_TRUE(back.isMidiEffect);
    EXPECT_TRUE(back.isInstrument);
    EXPECT_EQ(back.uniqueId, 0x1234);
    EXPECT_TRUE(back.isDuplicateOf(record));

    // Written by a program that does not know the flag.
    const auto plain = juce::PluginDescription(record).createXml();
    back.isMidiEffect = true;
    ASSERT_TRUE(back.LoadFromXml(*plain));
    EXPECT_FALSE(back.isMidiEffect);

    EXPECT_FALSE(back.LoadFromXml(juce::XmlElement("NOTPLUGIN")));
}

TEST(ProcessorAdapters, ProcessesOnlyTheGivenSampleCount)
{
    using namespace FrameworkAdaptersTestDetail;
    CountingProcessor processor;
    juce::MidiBuffer midi;
    struct Case { int count; int expectedSize; };
    for (const auto& c : { Case { 100, 100 }, Case { 512, 512 }, Case { 4000, 512 }, Case { -3, -1 }, Case { 0, -1 } })
    {
        juce::AudioBuffer<float> buffer(2, 512);
        buffer.clear();
        juce::AudioBuffer<double> doubles(2, 512);
        doubles.clear();
        processor.lastSize = -1;
        ProcessBlockWithSampleCount(processor, buffer, midi, c.count);
        EXPECT_EQ(processor.lastSize, c.expectedSize) << c.count;
        const int touched = juce::jmax(0, c.expectedSize);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (touched > 0)
                EXPECT_EQ(buffer.getSample(ch, touched - 1), 1.0f);
            if (touched < 512)
                EXPECT_EQ(buffer.getSample(ch, touched), 0.0f) << c.count; // past the count: untouched
        }
        processor.lastSize = -1;
        ProcessBlockWithSampleCount(processor, doubles, midi, c.count);
        EXPECT_EQ(processor.lastSize, c.expectedSize) << c.count;
        if (touched < 512)
            EXPECT_EQ(doubles.getSample(1, touched), 0.0);
    }
}

TEST(Vst2EffectLoader, MakesAnInstanceFromAnEffectWithoutAModule)
{
    using namespace FrameworkAdaptersTestDetail;
    EXPECT_EQ(CreateVstPluginFromEffect(nullptr, 48000.0, 512), nullptr);

    FakeEffect fake;
    SetUpFakeEffect(fake);
    auto instance = CreateVstPluginFromEffect(&fake.effect, 48000.0, 16);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(fake.effect.resvd2, (t_fstPtrInt) instance.get()); // the host callback finds it
    EXPECT_TRUE(Contains(fake.opcodes, effOpen));
    EXPECT_EQ(fake.blockSize, 32); // raised to at least 32
    EXPECT_EQ(instance->getTotalNumOutputChannels(), 2);

    // The effect reaches the host through the callback the framework handed over.
    auto hostCallback = reinterpret_cast<audioMasterCallback>(GetVstHostCallbackOfLastEffect());
    ASSERT_NE(hostCallback, nullptr);
    EXPECT_EQ(hostCallback(&fake.effect, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);

    // An instrument that sends MIDI is described as a MIDI effect too.
    const auto record = DescribePluginInstance(*instance);
    EXPECT_EQ(record.name, "InternalAurimar");
    EXPECT_EQ(record.fileOrIdentifier, "InternalAurimar");
    EXPECT_EQ(record.pluginFormatName, "VST");
    EXPECT_EQ(record.uniqueId, 0);
    EXPECT_TRUE(record.isInstrument);
    EXPECT_TRUE(record.isMidiEffect);
    EXPECT_EQ(record.numInputChannels, 0);
    EXPECT_EQ(record.numOutputChannels, 2);
    EXPECT_GT(record.lastFileModTime.toMilliseconds(), juce::Time(2020, 0, 1, 0, 0).toMilliseconds());

    // Held by counted reference; the last reference closes the effect.
    CountedProcessor::Ptr holder = new CountedProcessor(std::move(instance));
    holder->SetDisplayName("InternalAurimar");
    CountedProcessor::Ptr second = holder;
    holder = nullptr;
    EXPECT_FALSE(Contains(fake.opcodes, effClose));
    second = nullptr;
    EXPECT_TRUE(Contains(fake.opcodes, effClose));
    g_fake_effect = nullptr;
}

TEST(Vst2EffectLoader, FormatManagerNeedsTheVstFormat)
{
    using namespace FrameworkAdaptersTestDetail;
    FakeEffect fake;
    SetUpFakeEffect(fake);
    fake.sendsMidi = false;

    juce::AudioPluginFormatManager empty;
    EXPECT_EQ(CreatePluginFromEffect(empty, &fake.effect, 44100.0, 256), nullptr);
    EXPECT_TRUE(fake.opcodes.empty());

    juce::AudioPluginFormatManager withVst;
    withVst.addFormat(new juce::VST3PluginFormat());
    withVst.addFormat(new juce::VSTPluginFormat());
    auto instance = CreatePluginFromEffect(withVst, &fake.effect, 44100.0, 256);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(fake.blockSize, 256);
    EXPECT_FALSE(DescribePluginInstance(*instance).isMidiEffect);
    instance.reset();
    g_fake_effect = nullptr;
}
