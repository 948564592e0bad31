#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "hosting/InternalPlugin.h"
#include "hosting/InternalPluginFactory.h"
#include "hosting/InternalPluginTypes.h"
#include "hosting/PhaseInvertorPlugin.h"
#include "hosting/PluginDescriptionRecord.h"
#include "hosting/SampleDelayPlugin.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace InternalPluginTestDetail
{
// A built-in processor with three parameters; it records what the base hands it.
class ProbeProcessor : public InternalPlugin
{
public:
    explicit ProbeProcessor(int typeIdToReport = 1) : typeId(typeIdToReport)
    {
        auto gain = ParameterValueObject::Ptr(new ParameterValueObject("Gain", 0.0f, 10.0f));
        gain->SetUnits("dB");
        AddParameter(gain);
        auto frequency = ParameterValueObject::Ptr(new ParameterValueObject("Frequency", 20.0f, 2000.0f));
        frequency->SetIdentifier("Cutoff");
        frequency->SetUnits("Hz");
        AddParameter(frequency);
        AddParameter(ParameterValueObject::Ptr(new ParameterValueObject("Depth", 0.0f, 1.0f)));
        AddParameter(ParameterValueObject::Ptr(new ParameterValueObject("Shape", 0.0f, 100.0f)));
    }

    int GetInternalPluginType() const override { return typeId; }
    void PrepareInternal(double sampleRate, int blockSize) override
    {
        preparedBlockSize = blockSize;
        setPlayConfigDetails(inputs, 2, sampleRate, blockSize);
    }
    void ProcessInternal(juce::AudioBuffer<float>&, juce::MidiBuffer&, int numSamples) override
    {
        processedSamples = numSamples;
        if (blockEntered != nullptr)
        {
            blockEntered->signal();
            blockRelease->wait(5000);
        }
    }
    void ParameterValueChanged(ParameterValueObject*) override { ++changesSeen; }
    void setCurrentProgram(int index) override { programsApplied.push_back(index); }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int typeId;
    int inputs = 2;
    int preparedBlockSize = -1;
    int processedSamples = -1;
    std::atomic<int> changesSeen { 0 };
    std::vector<int> programsApplied;
    juce::WaitableEvent* blockEntered = nullptr;
    juce::WaitableEvent* blockRelease = nullptr;
};

struct TypeRow
{
    int id;
    const char* name;
    int kind;
};

// Every id with all conditions met; "" means no name.
const TypeRow kExpectedTypes[] = {
    { 0, "Drums", 19 }, { 1, "Compressor", 20 }, { 2, "Delay", 20 }, { 3, "Filter", 20 },
    { 4, "Equalizer", 20 }, { 5, "Reverb", 20 }, { 6, "Flanger", 20 }, { 7, "Chorus", 20 },
    { 8, "BitCrusher", 20 }, { 9, "Limiter", 20 }, { 10, "VoltanSynth", 19 }, { 11, "VoltanKeys", 19 },
    { 12, "VoltanGuitar", 19 }, { 13, "VoltanBass", 19 }, { 14, "VoltanOrgan", 19 }, { 15, "Chorder", 22 },
    { 16, "Phrase Arpeggiator", 22 }, { 17, "Tessaro Arpeggiator", 22 }, { 18, "Velocity", 22 },
    { 19, "Octave Shift", 22 }, { 20, "Glitch6", 20 }, { 21, "AutoWah", 20 }, { 22, "AutoFilter", 20 },
    { 23, "Gater", 20 }, { 24, "VoltanPulse", 19 }, { 25, "Drive", 20 }, { 26, "VoltanComposer", 19 },
    { 27, "", 0 }, { 28, "", 0 }, { 29, "", 0 }, { 30, "", 0 }, { 31, "", 0 }, { 32, "", 0 },
    { 33, "XY Filter", 20 }, { 34, "XY Glitch", 20 }, { 35, "Sonavale", 19 }, { 36, "Keldor Flanger", 20 },
    { 37, "Tessaro Chorus", 20 }, { 38, "Keldor Delay", 20 }, { 39, "Keldor Doubler", 20 },
    { 40, "Tessaro EQ", 20 }, { 41, "Tessaro SC-Comp", 21 }, { 42, "Tessaro PolyVerb", 20 },
    { 43, "Keldor Filter", 20 }, { 44, "Tessaro SC-Pump", 21 }, { 45, "Tessaro SC-Envelope", 21 },
    { 46, "Tessaro Limiter", 20 }, { 47, "QX7", 19 }, { 48, "", 0 }, { 49, "Sample Delay", 20 },
    { 50, "Phase Invertor", 20 }, { 51, "DynamicFilter", 20 }, { 52, "", 0 }, { -1, "", 0 }, { 1000, "", 0 },
};

class FixedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

juce::MidiBuffer MakeMidi(std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    int position = 0;
    for (const auto& message : messages)
        midi.addEvent(message, position++);
    return midi;
}

// A processor whose change handler, like a real one, looks a parameter up in its own list. The
// test can hold one call inside the handler; the gate lives outside the processor.
class ListReadingProcessor : public InternalPlugin
{
public:
    struct Gate
    {
        std::atomic<bool> holdNext { false };
        juce::WaitableEvent entered, release;
    };

    explicit ListReadingProcessor(Gate& gateToUse) : gate(gateToUse)
    {
        AddParameter(ParameterValueObject::Ptr(new ParameterValueObject("Gain", 0.0f, 10.0f)));
    }

    int GetInternalPluginType() const override { return 1; }
    void PrepareInternal(double, int) override {}
    void ProcessInternal(juce::AudioBuffer<float>&, juce::MidiBuffer&, int) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void ParameterValueChanged(ParameterValueObject*) override
    {
        auto& held = gate;
        if (held.holdNext.exchange(false))
        {
            held.entered.signal();
            held.release.wait(5000);
        }
        GetParameterObject(0);
    }

private:
    Gate& gate;
};
} // namespace InternalPluginTestDetail

TEST(InternalPluginTypes, TableGivesEveryIdItsNameAndKind)
{
    using namespace InternalPluginTestDetail;
    const InternalPluginNameConditions all { true, true };
    for (const auto& row : kExpectedTypes)
    {
        int kind = -7;
        EXPECT_EQ(InternalPluginTypeName(row.id, kind, all), juce::String(row.name)) << "id " << row.id;
        EXPECT_EQ(kind, row.name[0] != 0 ? row.kind : -7) << "id " << row.id; // untouched without a name
    }

    // Conditional names: 33 and 34 only in loop-builder mode, 47 only with the integrated engine.
    const InternalPluginNameConditions none {};
    for (int id : { 33, 34, 47 })
    {
        int kind = -7;
        EXPECT_EQ(InternalPluginTypeName(id, kind, none), "") << "id " << id;
        EXPECT_EQ(kind, -7);
    }
    int kind = 0;
    EXPECT_EQ(InternalPluginTypeName(47, kind, InternalPluginNameConditions { false, true }), "QX7");
    EXPECT_EQ(InternalPluginTypeName(33, kind, InternalPluginNameConditions { false, true }), "");
}

TEST(InternalPluginTypes, NameLookupFollowsFixedNamesThenTheSearchedRange)
{
    const InternalPluginNameConditions none {};
    const InternalPluginNameConditions all { true, true };
    struct Case { const char* name; InternalPluginNameConditions conditions; int id; };
    const Case cases[] = {
        { "Parametric EQ", none, 4 },        { "Sidechain Envelope", none, 45 }, { "Sidechain Pump", none, 44 },
        { "Compressor", none, 1 },           { "compressor", none, -1 },         { "Tessaro Limiter", none, 46 },
        { "Sample Delay", all, -1 },         { "Phase Invertor", all, -1 },      { "DynamicFilter", all, -1 },
        { "XY Filter", none, -1 },           { "XY Filter", all, 33 },           { "QX7", none, -1 },
        { "QX7", all, 47 },                  { "", all, -1 },                    { "Drums ", none, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(InternalPluginTypeFromName(c.name, c.conditions), c.id) << c.name;
}

TEST(InternalPluginFactory, BuildsOnlyTheProcessorsThatExist)
{
    using namespace InternalPluginTestDetail;
    FixedPlayHead playHead;
    for (int id : { 27, 28, 48, 51, 52, 1000, -1, 0, 1, 47 })
        EXPECT_EQ(CreateInternalPlugin(id, &playHead, true), nullptr) << "id " << id;

    auto delay = CreateInternalPlugin(49, &playHead, true);
    ASSERT_NE(delay, nullptr);
    ASSERT_NE(delay->GetAs<SampleDelayPlugin>(), nullptr);
    EXPECT_EQ(delay->GetDisplayName(), "Sample Delay");
    EXPECT_EQ(delay->Get()->getPlayHead(), &playHead);
    EXPECT_EQ(delay->GetAs<InternalPlugin>()->GetFilteredName(), "SampleDelay");
    EXPECT_EQ(delay->GetAs<InternalPlugin>()->getNumPrograms(), 0);

    auto invertor = CreateInternalPlugin(50, nullptr, false);
    ASSERT_NE(invertor, nullptr);
    EXPECT_NE(invertor->GetAs<PhaseInvertorPlugin>(), nullptr);
    EXPECT_EQ(invertor->GetDisplayName(), "Phase Invertor");

    // Ids above 47 are never found by name.
    EXPECT_EQ(CreateInternalPluginByName("Sample Delay", nullptr, false), nullptr);
}

TEST(InternalPlugin, ParameterInterfaceAnswersNeutrallyOutsideTheList)
{
    InternalPluginTestDetail::ProbeProcessor processor;
    ASSERT_EQ(processor.getNumParameters(), 4);
    EXPECT_EQ(processor.getParameterName(0), "Gain");
    EXPECT_EQ(processor.getParameterName(1), "Cutoff"); // the identifier when there is one

    processor.setParameter(0, 0.25f);
    EXPECT_FLOAT_EQ(processor.getParameter(0), 0.25f);
    EXPECT_EQ(processor.getParameterText(0), "2.50 dB");
    processor.setParameter(2, 0.5f);
    EXPECT_EQ(processor.getParameterText(2), "0.50");
    EXPECT_TRUE(processor.isParameterAutomatable(3));

    for (int index : { -1, 4, 100 })
    {
        EXPECT_EQ(processor.getParameterName(index), "");
        EXPECT_EQ(processor.getParameterText(index), "");
        EXPECT_EQ(processor.getParameter(index), 0.0f);
        EXPECT_FALSE(processor.isParameterAutomatable(index));
        EXPECT_EQ(processor.GetParameterObject(index), nullptr);
        processor.setParameter(index, 0.75f); // nothing happens
    }
    EXPECT_FLOAT_EQ(processor.getParameter(0), 0.25f);
    EXPECT_DOUBLE_EQ(processor.GetMixParameter()->GetNormalisedValue(), 1.0);
}

TEST(InternalPlugin, StateElementRoundTripsAndLegacyValuesYieldToOwnEntries)
{
    using namespace InternalPluginTestDetail;
    ProbeProcessor source(41); // "Tessaro SC-Comp"
    source.GetParameterObject(0)->SetValue(7.5, 1);
    source.GetParameterObject(1)->SetValue(440.0, 1);

    auto xml = source.SaveStateToXml();
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "TessaroSCComp");

    // Through the framework's binary form into another processor.
    juce::MemoryBlock block;
    source.getStateInformation(block);
    ProbeProcessor target(41);
    target.setStateInformation(block.getData(), (int) block.getSize());
    EXPECT_DOUBLE_EQ(target.GetParameterObject(0)->GetValueAsDouble(), 7.5);
    EXPECT_DOUBLE_EQ(target.GetParameterObject(1)->GetValueAsDouble(), 440.0);

    // Garbage and null leave the state as it is.
    const char garbage[] = "not a state";
    target.setStateInformation(garbage, (int) sizeof(garbage));
    target.LoadStateFromXml(nullptr);
    EXPECT_DOUBLE_EQ(target.GetParameterObject(0)->GetValueAsDouble(), 7.5);

    // Legacy values: Parameter3 applies (its own entry is gone), Parameter0 loses to the own
    // entry, an unreadable Parameter2 (own entry gone too) keeps the current value.
    xml->removeChildElement(xml->getChildByName("Shape"), true);
    xml->removeChildElement(xml->getChildByName("Depth"), true);
    xml->setAttribute("Parameter3", "42.5");
    xml->setAttribute("Parameter0", "1.0");
    xml->setAttribute("Parameter2", "loud");
    ProbeProcessor legacy(41);
    legacy.GetParameterObject(2)->SetValue(0.3, 1);
    legacy.LoadStateFromXml(xml.get());
    EXPECT_DOUBLE_EQ(legacy.GetParameterObject(3)->GetValueAsDouble(), 42.5);
    EXPECT_DOUBLE_EQ(legacy.GetParameterObject(0)->GetValueAsDouble(), 7.5);
    EXPECT_DOUBLE_EQ(legacy.GetParameterObject(2)->GetValueAsDouble(), 0.3);
}

TEST(InternalPlugin, SubProcessorStateIsFoundInItsOwnersTree)
{
    using namespace InternalPluginTestDetail;
    // A name with '-' keeps it in the lookup filter but not in the written tag.
    ProbeProcessor inner(45); // "Tessaro SC-Envelope"
    inner.GetParameterObject(3)->SetValue(12.0, 1);
    juce::ValueTree owner("Owner");
    inner.SaveStateToValueTree(owner);
    ASSERT_EQ(owner.getNumChildren(), 1);

    ProbeProcessor restored(45);
    restored.LoadStateFromValueTree(owner);
    EXPECT_DOUBLE_EQ(restored.GetParameterObject(3)->GetValueAsDouble(), 12.0);

    juce::ValueTree empty("Owner");
    restored.GetParameterObject(3)->SetValue(5.0, 1);
    restored.LoadStateFromValueTree(empty);
    EXPECT_DOUBLE_EQ(restored.GetParameterObject(3)->GetValueAsDouble(), 5.0);

    // A processor without a display name still writes an element XML can hold.
    ProbeProcessor nameless(28);
    auto xml = nameless.SaveStateToXml();
    ASSERT_NE(xml, nullptr);
    EXPECT_NE(juce::parseXML(xml->toString()), nullptr);
}

TEST(InternalPlugin, ParameterChangesWaitForTheBlockInProgress)
{
    using namespace InternalPluginTestDetail;
    ProbeProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    EXPECT_EQ(processor.preparedBlockSize, 256);

    juce::WaitableEvent entered, release;
    processor.blockEntered = &entered;
    processor.blockRelease = &release;
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    std::thread audio([&] { processor.ProcessBlock(buffer, midi, 100); });
    ASSERT_TRUE(entered.wait(5000));

    const int before = processor.changesSeen.load();
    std::thread changer([&] { processor.GetParameterObject(0)->SetValue(3.0, 2); });
    juce::Thread::sleep(50);
    EXPECT_EQ(processor.changesSeen.load(), before); // held back by the processing lock
    release.signal();
    audio.join();
    changer.join();
    EXPECT_EQ(processor.changesSeen.load(), before + 1);
    EXPECT_EQ(processor.processedSamples, 100);
}

TEST(InternalPlugin, ProgramChangesAreAppliedInOrderOffTheAudioThread)
{
    using namespace InternalPluginTestDetail;
    ProbeProcessor processor;
    juce::AudioBuffer<float> buffer(2, 64);
    auto midi = MakeMidi({ juce::MidiMessage::programChange(1, 3), juce::MidiMessage::noteOn(1, 60, 0.5f),
                           juce::MidiMessage::programChange(2, 7) });
    processor.processBlock(buffer, midi);
    EXPECT_EQ(midi.getNumEvents(), 3);           // the messages stay in the buffer
    EXPECT_TRUE(processor.programsApplied.empty()); // nothing applied on the audio thread
    processor.ApplyQueuedProgramChanges();
    EXPECT_EQ(processor.programsApplied, (std::vector<int> { 3, 7 }));

    // More than the queue holds: the rest are dropped and counted, the first ones still apply.
    processor.programsApplied.clear();
    juce::MidiBuffer flood;
    for (int i = 0; i < 70; ++i)
        flood.addEvent(juce::MidiMessage::programChange(1, i), i);
    processor.processBlock(buffer, flood);
    processor.ApplyQueuedProgramChanges();
    const int held = InternalPlugin::kProgramQueueSize - 1;
    ASSERT_EQ((int) processor.programsApplied.size(), held);
    EXPECT_EQ(processor.programsApplied.front(), 0);
    EXPECT_EQ(processor.programsApplied.back(), held - 1);
    EXPECT_EQ(processor.GetDroppedProgramChanges(), 70 - held);
}

TEST(InternalPlugin, DescriptionAndTempo)
{
    using namespace InternalPluginTestDetail;
    ProbeProcessor effect(41);
    effect.prepareToPlay(44100.0, 128);
    auto record = DescribePluginInstance(effect);
    EXPECT_EQ(record.name, "Tessaro SC-Comp");
    EXPECT_EQ(record.descriptiveName, "Tessaro SC-Comp");
    EXPECT_EQ(record.fileOrIdentifier, "Tessaro SC-Comp");
    EXPECT_EQ(record.pluginFormatName, "Lumenhall");
    EXPECT_EQ(record.category, "Native");
    EXPECT_EQ(record.manufacturerName, "Tessaro");
    EXPECT_EQ(record.version, "1");
    EXPECT_EQ(record.uniqueId, 41);
    EXPECT_EQ(record.numInputChannels, 2);
    EXPECT_EQ(record.numOutputChannels, 2);
    EXPECT_FALSE(record.isInstrument);
    EXPECT_FALSE(record.isMidiEffect);

    ProbeProcessor instrument(10);
    instrument.inputs = 0;
    instrument.prepareToPlay(44100.0, 128);
    EXPECT_TRUE(DescribePluginInstance(instrument).isInstrument);

    EXPECT_EQ(effect.GetHostBpm(), 0.0);
    FixedPlayHead playHead;
    effect.setPlayHead(&playHead);
    EXPECT_EQ(effect.GetHostBpm(), 120.0); // no position at all
    playHead.position = juce::AudioPlayHead::PositionInfo();
    EXPECT_EQ(effect.GetHostBpm(), 120.0); // tempo left unset
    playHead.position->setBpm(96.0);
    EXPECT_EQ(effect.GetHostBpm(), 96.0);
    effect.setPlayHead(nullptr);
}

TEST(InternalPlugin, EngineBlockSizeProcessingUsesTheEngineCountWithinTheBuffer)
{
    InternalPluginTestDetail::ProbeProcessor processor;
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    const int engineSize = AudioInterfaceProcessor::GetBufferSize();
    for (const auto& [engine, expected] : { std::pair { 100, 100 }, std::pair { 1024, 256 } })
    {
        AudioInterfaceProcessor::SetBufferSize(engine);
        processor.ProcessWithEngineBlockSize(buffer, midi);
        EXPECT_EQ(processor.processedSamples, expected) << engine;
    }
    AudioInterfaceProcessor::SetBufferSize(engineSize);
}

// A parameter set on another thread holds the parameter's listener lock, then the processing
// lock, and the handler takes the list lock; a processor destroyed meanwhile must not wait for
// that listener lock while it holds its list lock (two threads, each waiting for the other).
TEST(InternalPlugin, DestructionDoesNotDeadlockAgainstAParameterSetOnAnotherThread)
{
    using namespace InternalPluginTestDetail;
    // Shared with the threads, so that nothing they use goes away should they hang.
    auto gate = std::make_shared<ListReadingProcessor::Gate>();
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    auto* processor = new ListReadingProcessor(*gate);
    ParameterValueObject::Ptr gain = processor->GetParameterObject(0);
    ASSERT_TRUE(gain != nullptr);

    gate->holdNext = true;
    std::thread setter([gain, gate] { gain->SetValue(4.0, 2); });
    const bool entered = gate->entered.wait(5000);
    std::thread destroyer([processor, destroyed] { delete processor; *destroyed = true; });
    juce::Thread::sleep(50); // the destructor is on its way to the parameter's listener lock
    gate->release.signal();

    for (int waited = 0; waited < 10000 && ! destroyed->load(); waited += 10)
        juce::Thread::sleep(10);
    if (! destroyed->load())
    {
        setter.detach();
        destroyer.detach();
        FAIL() << "the destructor and the parameter change wait for each other";
    }
    setter.join();
    destroyer.join();
    EXPECT_TRUE(entered);

    // Detached: a later change reaches no listener of the deleted processor.
    gain->SetValue(5.0, 2);
    EXPECT_DOUBLE_EQ(gain->GetValueAsDouble(), 5.0);
}
