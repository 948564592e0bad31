#include <gtest/gtest.h>

#include "common/TestProcessors.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioJack.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace StreamProcessorDataTestDetail
{
// A holder of a plug-in instance with a name and a latency, and nothing else.
CountedProcessor::Ptr MakeStub(const juce::String& name, int latency)
{
    return new CountedProcessor(std::make_unique<StubPluginInstance>(name, latency));
}

juce::PluginDescription Describe(const juce::String& name, const juce::String& format)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = format;
    return description;
}

juce::String SlotElementText(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().withoutHeader());
}

const char* const foreignSlotText =
    R"(<stream_processor version="7" build_number="100" name="Verb" name_set_by_user="1" description="" )"
    R"(color="ff00ff00" uid="00112233445566778899aabbccddeeff" selected_child="-1" index="1" block_ccs="0" )"
    R"(bypass="0" wet_dry_mix="0.50" pre_gain="1.0" post_gain="1" mpe_enabled="0" stream_processor_type="3" )"
    R"(sidechain_input_track_index="4" sidechain_pre_signal_chain_input="1" program_index="2" )"
    R"(show_editor_preference="1" plugin_window_x="12" plugin_window_y="34" future_key="x">)"
    R"(<cached_parameters><parameter index="0" name="Mix" value="0.5"/></cached_parameters>)"
    R"(<PLUGIN name="Verb" format="VST3" category="Fx" manufacturer="Maker" version="1" file="/nowhere/Verb.vst3" )"
    R"(uid="1234" isInstrument="0" numInputs="2" numOutputs="2"/>)"
    R"(<plugin_block_data>STATE</plugin_block_data><future_child a="1"/></stream_processor>)";
// The element with a three-byte state block in the file's encoding.
std::unique_ptr<juce::XmlElement> ParseForeignSlot()
{
    const juce::uint8 bytes[] = { 0, 1, 2 };
    const juce::MemoryBlock state(bytes, sizeof(bytes));
    return juce::parseXML(juce::String(foreignSlotText).replace("STATE", state.toBase64Encoding()));
}
} // namespace StreamProcessorDataTestDetail

TEST(StreamProcessorDataTest, NamesFollowWhatTheSlotHolds)
{
    using namespace StreamProcessorDataTestDetail;
    StreamProcessorData slot;
    EXPECT_EQ(slot.GetDataType(), DT_STREAM_PROCESSOR);
    EXPECT_EQ(slot.GetName(), "");

    slot.LoadPlugin(Describe("Verb", "VST3"), DT_STREAM_PROCESSOR, 3, false, false);
    EXPECT_EQ(slot.GetKind(), StreamProcessorData::kindVst3);
    EXPECT_EQ(slot.GetStreamProcessorType(), 3);
    EXPECT_EQ(slot.GetName(), "Verb is missing");
    slot.SetLoading(true);
    EXPECT_EQ(slot.GetName(), "Verb is loading");

    const std::pair<int, const char*> suffixes[] = {
        { StreamProcessorData::kindVst2, "Engine (VST2)" }, { StreamProcessorData::kindVst3, "Engine (VST3)" },
        { StreamProcessorData::kindAudioUnit, "Engine (AU)" }, { StreamProcessorData::kindInternal, "Engine" },
    };
    for (auto [kind, name] : suffixes)
    {
        slot.SetPluginInstance(MakeStub("Engine", 64).get(), kind, true);
        EXPECT_EQ(slot.GetName(), name);
    }
    EXPECT_TRUE(slot.IsInternalPlugin());
    EXPECT_EQ(slot.GetLatency(), 64);

    auto named = MakeStub("Engine", 0);
    named->SetDisplayName("Engine Display");
    slot.SetPluginInstance(named.get(), StreamProcessorData::kindVst3, true);
    EXPECT_EQ(slot.GetName(), "Engine Display");
    slot.SetName("My Engine", true);
    EXPECT_EQ(slot.GetName(), "My Engine");

    // An instance that is not usable shows the description again.
    slot.SetPluginInstance(MakeStub("Engine", 0).get(), StreamProcessorData::kindVst3, false);
    EXPECT_EQ(slot.GetName(), "Verb is missing");
    slot.ReleasePluginInstance();
    EXPECT_EQ(slot.GetLatency(), 0);
}

TEST(StreamProcessorDataTest, GainsByDataFunctionReachTheJacks)
{
    StreamProcessorData slot;
    slot.CreateAudioInputJacks(2);
    slot.CreateAudioOutputJacks(2);
    EXPECT_FALSE(slot.AcceptsSidechain());

    slot.SetValue(DF_PRE_GAIN, 0, DataVar::FromDouble(0.8), false);
    EXPECT_NEAR(slot.GetPreGain(), 1.0, 1e-9);
    EXPECT_NEAR(slot.GetValue(DF_PRE_GAIN, 0).GetDouble(), 0.8, 1e-9);

    slot.SetValue(DF_POST_GAIN, 0, DataVar::FromDouble(0.4), false);
    EXPECT_LT(slot.GetPostGain(), 1.0);
    EXPECT_GT(slot.GetPostGain(), 0.0);
    EXPECT_NEAR(slot.GetValue(DF_POST_GAIN, 0).GetDouble(), 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(slot.GetAudioOutputJack(1)->GetGain(), slot.GetPostGain());
    EXPECT_DOUBLE_EQ(slot.GetAudioInputJack(0)->GetGain(), 1.0);

    slot.SetValue(DF_WET_DRY_MIX, 0, DataVar::FromDouble(0.99995), false);
    EXPECT_EQ(slot.GetWetDryMix(), 1.0);
    slot.SetValue(DF_WET_DRY_MIX, 0, DataVar::FromDouble(0.25), false);
    EXPECT_EQ(slot.GetValue(DF_WET_DRY_MIX, 0).GetDouble(), 0.25);

    slot.SetValue(DF_BYPASS, 0, DataVar::FromBool(true), false);
    EXPECT_TRUE(slot.GetValue(DF_BYPASS, 0).GetBool());
    EXPECT_TRUE(slot.GetValue(DF_PLUGIN_PARAMETER, 0).IsEmpty());

    slot.CreateAudioInputJacks(3);
    EXPECT_TRUE(slot.AcceptsSidechain());
}

TEST(StreamProcessorDataTest, ElementIsWrittenBackAsReadWithOnlyChangedKeysUpdated)
{
    using namespace StreamProcessorDataTestDetail;
    auto element = ParseForeignSlot();
    ASSERT_NE(element, nullptr);

    StreamProcessorData::Ptr slotPtr = new StreamProcessorData();
    auto& slot = *slotPtr;
    juce::ReferenceCountedArray<StreamProcessorData> loaded;
    EXPECT_EQ(slot.ReadXml(element.get(), {}, &loaded), 1);
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(slot.GetName(), "Verb is missing");
    EXPECT_EQ(slot.GetKind(), StreamProcessorData::kindVst3);
    EXPECT_EQ(slot.GetWetDryMix(), 0.5);
    EXPECT_EQ(slot.GetPendingSidechainTrackIndex(), 4);
    EXPECT_EQ(slot.GetProgramIndex(), 2);
    EXPECT_EQ(slot.GetEditorPreference(), 1);
    EXPECT_EQ(slot.GetPluginStateBlock().getSize(), 3u);
    EXPECT_EQ(slot.FindByUid("00112233445566778899aabbccddeeff"), &slot);
    EXPECT_EQ(slot.FindByUid("0"), nullptr);

    EXPECT_EQ(SlotElementText(*slot.WriteXml(1, {}, true)), SlotElementText(*element));

    // A changed value and position are updated in place; the rest stays as read.
    slot.SetBypass(true);
    auto moved = slot.WriteXml(2, {}, true);
    auto expected = std::make_unique<juce::XmlElement>(*element);
    expected->setAttribute("index", 2);
    expected->setAttribute("bypass", 1);
    EXPECT_EQ(SlotElementText(*moved), SlotElementText(*expected));

    // Without plug-in data the description and state are left out.
    auto stateless = slot.WriteXml(1, {}, false);
    EXPECT_EQ(stateless->getChildByName("PLUGIN"), nullptr);
    EXPECT_EQ(stateless->getChildByName("plugin_block_data"), nullptr);
    EXPECT_NE(stateless->getChildByName("future_child"), nullptr);

    EXPECT_EQ(slot.ReadXml(nullptr, {}, nullptr), -1);
}

TEST(StreamProcessorDataTest, CopyKeepsWhatTheSlotHolds)
{
    using namespace StreamProcessorDataTestDetail;
    auto element = ParseForeignSlot();
    StreamProcessorData::Ptr source = new StreamProcessorData();
    source->ReadXml(element.get(), {}, nullptr);
    source->CreateAudioInputJacks(3);
    source->SetPreGain(0.5);
    source->SetPluginInstance(MakeStub("Engine", 0).get(), StreamProcessorData::kindVst3, true);

    StreamProcessorData::Ptr copy = new StreamProcessorData();
    copy->CopyFrom(source.get());
    EXPECT_TRUE(copy->SharesPluginWith(source.get()));
    EXPECT_EQ(copy->GetDescription().name, "Verb");
    EXPECT_EQ(copy->GetNumAudioInputs(), 3);
    EXPECT_DOUBLE_EQ(copy->GetAudioInputJack(2)->GetGain(), 0.5);
    EXPECT_EQ(copy->GetStreamProcessorType(), 3);
    EXPECT_NE(copy->GetUidText(), source->GetUidText());

    // The copy writes the foreign keys too, under its own uid.
    auto written = copy->WriteXml(1, {}, true);
    EXPECT_EQ(written->getStringAttribute("future_key"), "x");
    EXPECT_EQ(written->getStringAttribute("uid"), copy->GetUidText());
    EXPECT_EQ(written->getStringAttribute("pre_gain"), "0.5");

    copy->CopyFrom(copy.get());
    copy->CopyFrom(nullptr);
    EXPECT_EQ(copy->GetPreGain(), 0.5);
}
