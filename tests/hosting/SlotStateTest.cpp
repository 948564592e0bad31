#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "common/TestHome.h"
#include "core/FolderHelpers.h"
#include "hosting/InternalPlugin.h"
#include "hosting/InternalPluginFactory.h"
#include "hosting/PhaseInvertorPlugin.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace SlotStateTestDetail
{
juce::String Text(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().withoutHeader());
}

juce::PluginDescription DescribeBuiltIn(int typeId)
{
    juce::PluginDescription description;
    if (auto holder = CreateInternalPlugin(typeId, nullptr, false))
        holder->Get()->fillInPluginDescription(description);
    return description;
}

juce::String ReadSessionLog()
{
    return GetLogsFolder().getChildFile("sessionlog_current.txt").loadFileAsString();
}
} // namespace SlotStateTestDetail

// A built-in slot writes its description and state and reads back into a slot that the factory
// fills by type id (the phase invertor has no name lookup), with every setting, writes the same
// element again, and processes.
TEST(SlotStateTest, BuiltInSlotRoundTripsThroughItsElement)
{
    using namespace SlotStateTestDetail;
    AudioInterfaceProcessor::SetSampleRate(48000.0);
    AudioInterfaceProcessor::SetBufferSize(64);
    DestroyParticlePools();
    CreateParticlePools();
    g_audio_particle_pool->PrepareForBlockSize(64);

    StreamProcessorData::Ptr source = new StreamProcessorData();
    ASSERT_TRUE(source->LoadPlugin(DescribeBuiltIn(PhaseInvertorPlugin::kTypeId), DT_STREAM_PROCESSOR,
                                   StreamProcessorData::typeAudioEffect, false, false));
    source->SetName("Flip", true);
    source->SetWetDryMix(0.75);
    source->SetPreGain(0.5);
    source->SetPostGain(0.25);
    source->SetEditorPreference(1);
    source->SetWindowPosition(10, 20);
    source->SetBlockCcs(true);

    const auto written = source->WriteXml(3, {}, true);
    ASSERT_NE(written->getChildByName("plugin_xml_data"), nullptr);
    ASSERT_NE(written->getChildByName("plugin_xml_data")->getChildByName("PhaseInvertor"), nullptr);
    EXPECT_EQ(written->getChildByName("PLUGIN")->getStringAttribute("format"), "Lumenhall");

    StreamProcessorData::Ptr read = new StreamProcessorData();
    juce::ReferenceCountedArray<StreamProcessorData> loaded;
    EXPECT_EQ(read->ReadXml(written.get(), {}, &loaded), 3);
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_TRUE(read->IsReady());
    EXPECT_EQ(read->GetInternalPluginType(), PhaseInvertorPlugin::kTypeId);
    EXPECT_TRUE(read->IsInternalPluginType(PhaseInvertorPlugin::kTypeId));
    EXPECT_EQ(read->GetName(), "Flip");
    EXPECT_EQ(read->GetWetDryMix(), 0.75);
    EXPECT_EQ(read->GetPreGain(), 0.5);
    EXPECT_EQ(read->GetPostGain(), 0.25);
    EXPECT_EQ(read->GetEditorPreference(), 1);
    EXPECT_TRUE(read->GetBlockCcs());
    EXPECT_EQ(read->GetStreamProcessorType(), StreamProcessorData::typeAudioEffect);
    EXPECT_EQ(Text(*read->WriteXml(3, {}, true)), Text(*written));

    // It runs: the inverted input at the post gain, mixed 3:1 with the dry input.
    read->SetPreGain(1.0);
    read->SetPostGain(1.0);
    const float in[64] = { 0.5f };
    read->PushAudioInput(ObtainAudioParticle(in, 64), 0);
    read->ProcessBlock();
    auto* out = read->TakeAudioOutput(0);
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(out->GetBuffer().getSample(0, 0), 0.75f * -0.5f + 0.25f * 0.5f, 1e-6f);
    ReleaseParticle(out);
    read->ClearAll();

    DestroyParticlePools();
    AudioInterfaceProcessor::SetSampleRate(44100.0);
    AudioInterfaceProcessor::SetBufferSize(0);
}

// A built-in type that cannot be built, or a state the processor cannot take, leaves the slot
// empty with a session-log line; the element is still written back as it was read.
TEST(SlotStateTest, UnknownTypesAndMalformedStatesGiveAnEmptySlot)
{
    using namespace SlotStateTestDetail;
    TestHome home;
    const auto previousLogs = GetLogsFolder();
    const auto logs = home.GetFolder().getChildFile("Logs");
    ASSERT_TRUE(logs.createDirectory());
    SetLogsFolder(logs);
    const auto plugin = DescribeBuiltIn(PhaseInvertorPlugin::kTypeId).createXml()->toString(
        juce::XmlElement::TextFormat().singleLine().withoutHeader());
    struct Case
    {
        const char* children;
        const char* logged;
        const char* name;
    };
    const Case cases[] = {
        { R"(<PLUGIN name="No Such Box" format="Lumenhall" category="Native" manufacturer="Tessaro" )"
          R"(version="1" file="No Such Box" uid="3e7" isInstrument="0" numInputs="2" numOutputs="2"/>)",
          "Create plugin instance failed: No Such Box", "No Such Box is missing" },
        { "PLUGIN_XML<plugin_xml_data><SampleDelay/></plugin_xml_data>", "(element SampleDelay)", "Phase Invertor is missing" },
        { "PLUGIN_XML<plugin_xml_data/>", "Malformed state for Phase Invertor", "Phase Invertor is missing" },
        { "PLUGIN_XML<plugin_block_data>@@@</plugin_block_data>", "Malformed state for Phase Invertor", "Phase Invertor is missing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.children);
        const juce::String text = juce::String("<stream_processor uid=\"0123456789abcdef0123456789abcdef\" index=\"0\" ")
                                  + "stream_processor_type=\"3\"><cached_parameters/>"
                                  + juce::String(c.children).replace("PLUGIN_XML", plugin) + "</stream_processor>";
        const auto element = juce::parseXML(text);
        ASSERT_NE(element, nullptr);

        StreamProcessorData::Ptr slot = new StreamProcessorData();
        EXPECT_EQ(slot->ReadXml(element.get(), {}, nullptr), 0);
        EXPECT_EQ(slot->GetPluginInstance(), nullptr);
        EXPECT_FALSE(slot->IsReady());
        EXPECT_EQ(slot->GetName(), c.name);
        EXPECT_TRUE(ReadSessionLog().contains(c.logged));
        EXPECT_EQ(Text(*slot->WriteXml(0, {}, true)), Text(*element));
    }
    SetLogsFolder(previousLogs);
}

// Freezing keeps the built-in processor's description, state and mix and releases it; the frozen
// slot writes and reads its frozen keys without a processor; unfreezing builds it again.
TEST(SlotStateTest, FrozenBuiltInSlotKeepsItsProcessorAside)
{
    using namespace SlotStateTestDetail;
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    ASSERT_TRUE(slot->LoadPlugin(DescribeBuiltIn(PhaseInvertorPlugin::kTypeId), DT_STREAM_PROCESSOR,
                                 StreamProcessorData::typeAudioEffect, false, false));
    slot->SetWetDryMix(0.5);
    slot->Freeze();
    EXPECT_TRUE(slot->IsFrozen());
    EXPECT_EQ(slot->GetPluginInstance(), nullptr);
    EXPECT_EQ(slot->GetName(), "Phase Invertor");

    const auto written = slot->WriteXml(0, {}, true);
    EXPECT_EQ(written->getIntAttribute("frozen"), 1);
    EXPECT_EQ(written->getDoubleAttribute("frozen_wet_dry_mix"), 0.5);
    ASSERT_NE(written->getChildByName("plugin_xml_data"), nullptr);
    EXPECT_NE(written->getChildByName("plugin_xml_data")->getChildByName("PhaseInvertor"), nullptr);
    EXPECT_EQ(slot->WriteXml(0, {}, false)->getIntAttribute("frozen"), 1);

    StreamProcessorData::Ptr read = new StreamProcessorData();
    read->ReadXml(written.get(), {}, nullptr);
    EXPECT_TRUE(read->IsFrozen());
    EXPECT_EQ(read->GetPluginInstance(), nullptr);
    EXPECT_FALSE(read->GetFrozenStateBlock().isEmpty());
    EXPECT_EQ(Text(*read->WriteXml(0, {}, true)), Text(*written));

    read->Unfreeze();
    EXPECT_FALSE(read->IsFrozen());
    EXPECT_EQ(read->GetInternalPluginType(), PhaseInvertorPlugin::kTypeId);
    EXPECT_EQ(read->GetWetDryMix(), 0.5);
    EXPECT_TRUE(read->GetFrozenStateBlock().isEmpty());
}

// Duplicating a built-in slot builds a new processor of the same type (not a shared one) with the
// other slot's name, identity and mix; anything but a slot duplicates nothing.
TEST(SlotStateTest, DuplicateBuildsItsOwnBuiltInProcessor)
{
    using namespace SlotStateTestDetail;
    StreamProcessorData::Ptr source = new StreamProcessorData();
    ASSERT_TRUE(source->LoadPlugin(DescribeBuiltIn(PhaseInvertorPlugin::kTypeId), DT_STREAM_PROCESSOR,
                                   StreamProcessorData::typeAudioEffect, false, false));
    source->SetWetDryMix(0.4);
    source->SetPostGain(0.5);
    source->SetBypass(true);

    StreamProcessorData::Ptr copy = new StreamProcessorData();
    EXPECT_TRUE(copy->DuplicateFrom(source.get(), true));
    EXPECT_EQ(copy->GetInternalPluginType(), PhaseInvertorPlugin::kTypeId);
    EXPECT_FALSE(copy->SharesPluginWith(source.get()));
    EXPECT_EQ(copy->GetName(), source->GetName());
    EXPECT_EQ(copy->GetUidText(), source->GetUidText());
    EXPECT_EQ(copy->GetWetDryMix(), 0.4);
    EXPECT_EQ(copy->GetPostGain(), 0.5);
    EXPECT_TRUE(copy->GetBypass());
    EXPECT_EQ(copy->GetStreamProcessorType(), StreamProcessorData::typeAudioEffect);

    StreamProcessorData::Ptr other = new StreamProcessorData();
    EXPECT_FALSE(other->DuplicateFrom(nullptr, true));
    EXPECT_TRUE(other->DuplicateFrom(source.get(), false));
    EXPECT_EQ(other->GetPluginInstance(), nullptr);
}
