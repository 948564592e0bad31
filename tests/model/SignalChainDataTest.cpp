#include <gtest/gtest.h>

#include "common/TestProcessors.h"
#include "hosting/CountedProcessor.h"
#include "hosting/StreamProcessorData.h"
#include "model/MidiJack.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"
#include "model/SignalChainData.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"
#include "core/Options.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace SignalChainDataTestDetail
{
StreamProcessorData::Ptr MakeSlot(int type, const juce::String& name)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(type);
    slot->SetName(name, true);
    return slot;
}

// "M1 I A1": the slots' names in order.
juce::String Layout(const SignalChainData& chain)
{
    juce::StringArray names;
    for (int i = 0; i < chain.GetNumChildren(); ++i)
        names.add(chain.GetSlot(i) != nullptr ? chain.GetSlot(i)->GetRawName() : "-");
    return names.joinIntoString(" ");
}

// Adds slots named by their first letter: M MIDI effect, I instrument, A audio effect.
void AddAll(SignalChainData& chain, std::initializer_list<const char*> names)
{
    for (auto* name : names)
    {
        const juce::String text(name);
        const int type = text.startsWith("M") ? 2 : text.startsWith("I") ? 4 : text.startsWith("A") ? 3 : 0;
        chain.AddSlot(MakeSlot(type, text).get(), -1);
    }
}

juce::String ChainElementText(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().withoutHeader());
}
} // namespace SignalChainDataTestDetail

class SignalChainDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyParticlePools();
        CreateParticlePools();
    }

    void TearDown() override
    {
        DestroyParticlePools();
    }
};

TEST_F(SignalChainDataTest, SlotsArePlacedInTheirRegions)
{
    using namespace SignalChainDataTestDetail;
    SignalChainData chain(SignalChainData::instrumentChainFlag);
    AddAll(chain, { "A1", "I1", "M1", "A2", "M2" });
    EXPECT_EQ(Layout(chain), "M1 M2 I1 A1 A2");
    EXPECT_EQ(chain.GetInstrumentIndex(), 2);
    ASSERT_NE(chain.GetInstrument(), nullptr);
    EXPECT_EQ(chain.GetInstrument()->GetRawName(), "I1");
    EXPECT_EQ(chain.GetNumAudioEffects(), 2);

    // A second instrument replaces the first and takes the instrument index. The chain lets go of
    // the replaced slot: the test keeps its own reference to read it afterwards.
    StreamProcessorData::Ptr first = chain.GetInstrument();
    chain.AddSlot(MakeSlot(4, "I2").get(), 0);
    EXPECT_EQ(Layout(chain), "M1 M2 I2 A1 A2");
    EXPECT_EQ(first->GetOwnerId(), -1);

    // A MIDI effect at an index at or above the instrument goes just before it; below, it replaces.
    chain.AddSlot(MakeSlot(2, "M3").get(), 4);
    EXPECT_EQ(Layout(chain), "M1 M2 M3 I2 A1 A2");
    EXPECT_EQ(chain.GetInstrumentIndex(), 3);
    chain.AddSlot(MakeSlot(2, "M4").get(), 1);
    EXPECT_EQ(Layout(chain), "M1 M4 M3 I2 A1 A2");

    // An audio effect replaces only above the instrument, else it is appended.
    chain.AddSlot(MakeSlot(3, "A3").get(), 5);
    EXPECT_EQ(Layout(chain), "M1 M4 M3 I2 A1 A3");
    chain.AddSlot(MakeSlot(3, "A4").get(), 3);
    EXPECT_EQ(Layout(chain), "M1 M4 M3 I2 A1 A3 A4");

    // A slot of another role is answered but not added.
    auto stray = MakeSlot(0, "X");
    EXPECT_EQ(chain.AddSlot(stray.get(), 0), stray.get());
    EXPECT_EQ(chain.GetNumChildren(), 7);
    EXPECT_EQ(chain.AddSlot(nullptr, 0), nullptr);

    // A chain of neither type has no jacks; an audio effect there is still appended.
    SignalChainData plain(0);
    EXPECT_EQ(plain.GetNumAudioInputs(), 0);
    EXPECT_EQ(plain.GetNumMidiInputs(), 0);
    AddAll(plain, { "A1", "A2" });
    plain.AddSlot(MakeSlot(3, "A3").get(), 0);
    EXPECT_EQ(Layout(plain), "A3 A2");
    EXPECT_EQ(plain.GetInstrument(), nullptr);
}

TEST_F(SignalChainDataTest, MovesKeepTheRegions)
{
    using namespace SignalChainDataTestDetail;
    struct MoveCase { int from; int to; bool answer; const char* layout; };
    const MoveCase cases[] = {
        { 7, 8, false, "M1 M2 I1 A1 A2 A3 A4 A5 A6" },   // not to position 8
        { 8, 7, true,  "M1 M2 I1 A1 A2 A3 A4 A6 A5" },
        { 3, 2, false, "M1 M2 I1 A1 A2 A3 A4 A5 A6" },   // not onto the instrument
        { 0, 1, true,  "M2 M1 I1 A1 A2 A3 A4 A5 A6" },
        { 0, 2, false, "M1 M2 I1 A1 A2 A3 A4 A5 A6" },   // not past the instrument
        { 2, 4, false, "M1 M2 I1 A1 A2 A3 A4 A5 A6" },   // the instrument stays
        { -1, 4, false, "M1 M2 I1 A1 A2 A3 A4 A5 A6" },
    };

    for (const auto& c : cases)
    {
        SignalChainData chain(SignalChainData::instrumentChainFlag);
        AddAll(chain, { "M1", "M2", "I1", "A1", "A2", "A3", "A4", "A5", "A6" });
        EXPECT_EQ(chain.MoveChildIfAllowed(c.from, c.to), c.answer) << c.from << " -> " << c.to;
        EXPECT_EQ(Layout(chain), c.layout) << c.from << " -> " << c.to;
        EXPECT_NE(chain.GetInstrument(), nullptr);
    }

    SignalChainData audio(SignalChainData::audioChainFlag);
    AddAll(audio, { "A1", "A2" });
    EXPECT_TRUE(audio.MoveChildIfAllowed(1, 0));
    EXPECT_EQ(Layout(audio), "A2 A1");

    SignalChainData plain(0);
    AddAll(plain, { "A1", "A2" });
    EXPECT_FALSE(plain.MoveChildIfAllowed(1, 0));
}

TEST_F(SignalChainDataTest, RemoveSlotNamesTheSelectedOne)
{
    using namespace SignalChainDataTestDetail;
    SignalChainData chain(SignalChainData::instrumentChainFlag);
    chain.SetOwnerTrackIndex(3);
    AddAll(chain, { "M1", "M2", "I1", "A1" });
    StreamProcessorData::Ptr removed = chain.GetSlot(1);   // held: the chain lets go of it
    EXPECT_EQ(removed->GetOwnerId(), 3);

    chain.SelectChild(1, true);
    chain.RemoveSlot(-1);
    EXPECT_EQ(Layout(chain), "M1 I1 A1");
    EXPECT_EQ(chain.GetInstrumentIndex(), 1);
    EXPECT_EQ(removed->GetOwnerId(), -1);
    EXPECT_EQ(chain.GetInstrument()->GetRawName(), "I1");

    chain.RemoveSlot(9);
    chain.RemoveSlot(3);   // the audio effect: the instrument index stays
    EXPECT_EQ(Layout(chain), "M1 I1 A1");
    chain.RemoveSlot(2);
    EXPECT_EQ(Layout(chain), "M1 I1");
    EXPECT_EQ(chain.GetInstrumentIndex(), 1);
}

TEST_F(SignalChainDataTest, KeyRangeAndChannelClamps)
{
    SignalChainData chain(SignalChainData::instrumentChainFlag);
    EXPECT_EQ(chain.GetLowKey(), 0);
    EXPECT_EQ(chain.GetHighKey(), 127);

    chain.SetLowKey(200, 0);
    EXPECT_EQ(chain.GetLowKey(), 0);
    chain.SetHighKey(127, 127);
    EXPECT_EQ(chain.GetHighKey(), 127);
    chain.SetHighKey(90, 127);
    chain.SetLowKey(-5, 0);
    EXPECT_EQ(chain.GetLowKey(), 0);
    EXPECT_EQ(chain.GetHighKey(), 90);
    chain.SetSplitKey(60);
    EXPECT_EQ(chain.GetLowKey(), 60);
    EXPECT_EQ(chain.GetHighKey(), 59);

    // Toggling against the keyboard's 36..96 splits a full range at 66 and opens a split one.
    chain.ToggleSplit(36, 96);
    EXPECT_EQ(chain.GetLowKey(), 0);
    EXPECT_EQ(chain.GetHighKey(), 127);
    chain.ToggleSplit(36, 96);
    EXPECT_EQ(chain.GetLowKey(), 66);
    EXPECT_EQ(chain.GetHighKey(), 65);

    const std::pair<int, int> channels[] = { { 20, 15 }, { -3, 0 }, { 7, 7 } };
    for (auto [in, stored] : channels)
    {
        chain.SetInputMidiChannel(in);
        EXPECT_EQ(chain.GetInputMidiChannel(), stored) << in;
    }

    // The request accepts 0..16 (16 stored as 15) and ignores the rest.
    chain.SetValue(DF_MIDI_INPUT_CHANNEL, 0, DataVar::FromInt(16), false);
    EXPECT_EQ(chain.GetInputMidiChannel(), 15);
    chain.SetValue(DF_MIDI_INPUT_CHANNEL, 0, DataVar::FromInt(17), false);
    EXPECT_EQ(chain.GetInputMidiChannel(), 15);
}

TEST_F(SignalChainDataTest, SoloMuteAndNoteOffs)
{
    SignalChainData chain(SignalChainData::instrumentChainFlag);
    auto holdNote = [&chain]
    {
        chain.PushMidiInput(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100)), 0);
        chain.ClearInputs();
    };
    auto takeNoteOffs = [&chain]
    {
        auto* offs = chain.TakeMidiOutput(0);
        int count = 0;
        for (auto* p = offs; p != nullptr; p = GetNextMidiParticle(p))
            count += p->GetMessage().GetMessage()->isNoteOff(true) ? 1 : 0;
        ReleaseParticle(offs);
        return count;
    };

    holdNote();
    chain.SetMute(true);
    EXPECT_EQ(takeNoteOffs(), 1);

    chain.SetMuteBySolo(true);
    chain.SetSolo(true);
    EXPECT_FALSE(chain.GetMute());
    EXPECT_FALSE(chain.GetMuteBySolo());

    // Unmuting sends nothing; a changed target channel ends held notes.
    holdNote();
    chain.SetSolo(false);
    chain.SetMute(false);
    EXPECT_EQ(takeNoteOffs(), 0);
    chain.SetTargetMidiChannel(0);
    EXPECT_EQ(takeNoteOffs(), 0);
    chain.SetTargetMidiChannel(2);
    EXPECT_EQ(takeNoteOffs(), 1);

    SignalChainData safe(SignalChainData::instrumentChainFlag | SignalChainData::soloSafeFlag);
    safe.SetMuteBySolo(true);
    EXPECT_FALSE(safe.GetMuteBySolo());
}

TEST_F(SignalChainDataTest, PluginSlotsAndTheReplacementRecord)
{
    SignalChainData chain(SignalChainData::instrumentChainFlag);
    juce::PluginDescription synth, delay, unnamed;
    synth.name = "Synth";
    synth.pluginFormatName = "VST3";
    delay.name = "Delay";

    EXPECT_EQ(chain.AddPlugin(DT_INSTRUMENT_PLUGIN, nullptr, 0, -1), nullptr);
    EXPECT_EQ(chain.AddPlugin(DT_INSTRUMENT_PLUGIN, &unnamed, 0, -1), nullptr);
    EXPECT_EQ(chain.AddPlugin(0, &synth, 0, -1), nullptr);

    auto added = chain.AddPlugin(DT_AUDIO_EFFECT_PLUGIN, &delay, 0, -1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetStreamProcessorType(), 3);
    EXPECT_EQ(added->GetName(), "Delay is missing");
    auto instrument = chain.AddPlugin(DT_INSTRUMENT_PLUGIN, &synth, 0, -1);
    EXPECT_EQ(instrument->GetKind(), StreamProcessorData::kindVst3);
    EXPECT_EQ(chain.GetInstrument(), instrument.get());

    // Auditioning another instrument records the one in place and where the new one went.
    juce::PluginDescription other = synth;
    other.name = "Other";
    chain.ReplaceInstrument(DT_INSTRUMENT_PLUGIN, &other);
    EXPECT_EQ(chain.GetReplacedInstrument(), instrument.get());
    EXPECT_TRUE(chain.IsReplacePending());
    EXPECT_EQ(chain.GetReplacementIndex(), chain.GetInstrumentIndex());
    EXPECT_EQ(chain.GetInstrument()->GetDescription().name, "Other");
    chain.ClearReplacedInstrument();
    EXPECT_EQ(chain.GetReplacedInstrument(), nullptr);
    EXPECT_EQ(chain.GetReplacementIndex(), -1);

    // Every plug-in of an audio chain is an audio effect.
    SignalChainData audio(SignalChainData::audioChainFlag);
    EXPECT_EQ(audio.AddPlugin(DT_INSTRUMENT_PLUGIN, &synth, 0, -1)->GetStreamProcessorType(), 3);
}

TEST_F(SignalChainDataTest, LatencyCountsTheCompensatedActiveSlots)
{
    using namespace SignalChainDataTestDetail;
    SignalChainData chain(SignalChainData::audioChainFlag);
    const int latencies[] = { 10, 200, 3000 };
    for (int latency : latencies)
    {
        auto slot = MakeSlot(3, "A");
        CountedProcessor::Ptr processor = new CountedProcessor(std::make_unique<StubPluginInstance>("Latency", latency));
        slot->SetPluginInstance(processor.get(), StreamProcessorData::kindVst3, true);
        chain.AddSlot(slot.get(), -1);
    }
    chain.AddSlot(MakeSlot(3, "Empty").get(), -1);
    EXPECT_EQ(chain.GetLatency(), 3210);

    chain.GetSlot(1)->SetBypass(true);
    chain.GetSlot(2)->SetCompensateLatency(false);
    EXPECT_EQ(chain.GetLatency(), 10);

    const bool compensation = g_options.use_delay_compensation;
    g_options.use_delay_compensation = false;
    EXPECT_EQ(chain.GetLatency(), 0);
    g_options.use_delay_compensation = compensation;
}

TEST_F(SignalChainDataTest, CopyRebuildsTheRegions)
{
    using namespace SignalChainDataTestDetail;
    SignalChainData source(SignalChainData::instrumentChainFlag);
    AddAll(source, { "M1", "I1", "A1" });
    source.SetGain(0.5);
    source.SetTranspose(-12);
    source.SetSplitKey(48);
    source.SetInputMidiChannel(4);
    source.SetMidiCompressionRatio(2.5);
    source.SelectChild(2, true);
    auto master = MakeSlot(4, "Master");
    source.SetSubTrackMasterInstrument(master.get());
    source.SetSubTrackAudioChannel1(2);

    SignalChainData copy(0);
    copy.CopyFrom(&source);
    EXPECT_EQ(Layout(copy), "M1 I1 A1");
    EXPECT_EQ(copy.GetInstrumentIndex(), 1);
    EXPECT_NE(copy.GetSlot(1), source.GetSlot(1));
    EXPECT_EQ(copy.GetSelectedIndex(), 2);
    EXPECT_EQ(copy.GetNumMidiInputs(), 1);
    EXPECT_EQ(copy.GetGain(), 0.5);
    EXPECT_EQ(copy.GetTranspose(), -12);
    EXPECT_EQ(copy.GetLowKey(), 48);
    EXPECT_EQ(copy.GetHighKey(), 47);
    EXPECT_EQ(copy.GetInputMidiChannel(), 4);
    EXPECT_EQ(copy.GetMidiCompressionRatio(), 2.5);
    EXPECT_EQ(copy.GetSubTrackMasterInstrument(), master.get());
    EXPECT_EQ(copy.GetSubTrackAudioChannel1(), 2);
    EXPECT_NE(copy.GetUidText(), source.GetUidText());
}

TEST_F(SignalChainDataTest, ElementRoundTripKeepsWhatItDoesNotKnow)
{
    using namespace SignalChainDataTestDetail;
    SignalChainData chain(SignalChainData::instrumentChainFlag);
    chain.SetName("Lead", true);
    AddAll(chain, { "M1", "I1", "A1" });
    chain.SetGain(0.7071);
    chain.SetPan(-0.25);
    chain.SetTranspose(3);
    chain.SetSolo(true);
    chain.SetHighKey(100, 127);
    chain.SetInputMidiChannel(9);
    chain.SetMidiCompressionLow(10);
    chain.SetMidiCompressionRatio(1.5);
    chain.SetMidiCompressionFullOn(true);
    chain.SelectChild(chain.GetInstrumentIndex(), true);

    // A slot element with keys and children this program does not read yet, and a foreign child.
    auto foreign = juce::parseXML(R"(<stream_processor version="7" build_number="100" name="Verb" name_set_by_user="1" )"
                                  R"(description="" color="ff00ff00" uid="00112233445566778899aabbccddeeff" selected_child="-1" )"
                                  R"(index="3" block_ccs="0" bypass="1" wet_dry_mix="0.50" pre_gain="1.0" post_gain="1" )"
                                  R"(mpe_enabled="0" stream_processor_type="3" program_index="-1" show_editor_preference="0" )"
                                  R"(plugin_window_x="12" plugin_window_y="34" future_key="x">)"
                                  R"(<cached_parameters><parameter index="0" name="Mix" value="0.5"/></cached_parameters>)"
                                  R"(<PLUGIN name="Verb" format="VST3" category="Fx" manufacturer="Maker" version="1" )"
                                  R"(file="/nowhere/Verb.vst3" uid="1234" isInstrument="0" numInputs="2" numOutputs="2"/>)"
                                  R"(<plugin_block_data>AAEC</plugin_block_data></stream_processor>)");
    ASSERT_NE(foreign, nullptr);

    auto first = chain.WriteXml(2, {});
    first->addChildElement(new juce::XmlElement(*foreign));
    first->createNewChildElement("chain_notes")->setAttribute("text", "kept");

    SignalChainData read(0);
    juce::ReferenceCountedArray<StreamProcessorData> loaded;
    EXPECT_EQ(read.ReadXml(first.get(), {}, &loaded), 2);
    EXPECT_EQ(loaded.size(), 4);
    EXPECT_EQ(Layout(read), "M1 I1 A1 Verb");
    EXPECT_EQ(read.GetSlot(3)->GetName(), "Verb is missing");
    EXPECT_TRUE(read.GetSlot(3)->GetBypass());
    EXPECT_EQ(read.GetSolo(), true);
    EXPECT_EQ(read.GetHighKey(), 100);

    auto second = read.WriteXml(2, {});
    EXPECT_EQ(ChainElementText(*second), ChainElementText(*first));

    // Attributes in the order of the file format.
    juce::StringArray keys;
    for (int i = 0; i < second->getNumAttributes(); ++i)
        keys.add(second->getAttributeName(i));
    EXPECT_EQ(keys.joinIntoString(" "),
              "version build_number name name_set_by_user description color uid selected_child index gain pan "
              "tranpose solo mute low_key_range high_key_range input_midi_channel target_midi_channel "
              "signal_chain_type midi_compression_low midi_compression_high midi_compression_ratio "
              "midi_compression_full_on");
}

TEST_F(SignalChainDataTest, TargetAndSubTrackTextsAreKeptUntilResolved)
{
    const char* bothTargets = R"(<signal_chain uid="1" target_signal_chain="Chain 2" target_signal_chain_uid="abc" )"
                              R"(sub_track_master_instrument="def" sub_track_audio_ch1="4" sub_track_audio_ch2="5"/>)";
    auto element = juce::parseXML(bothTargets);
    SignalChainData chain(SignalChainData::instrumentChainFlag);
    EXPECT_EQ(chain.ReadXml(element.get(), {}, nullptr), -1);
    EXPECT_EQ(chain.GetLegacyTargetText(), "Chain 2");
    EXPECT_EQ(chain.GetPendingTargetUid(), "");
    EXPECT_EQ(chain.GetSubTrackMasterUid(), "def");
    EXPECT_EQ(chain.GetSubTrackAudioChannel2(), 5);

    // Unresolved texts are written back rather than dropped.
    auto written = chain.WriteXml(0, {});
    EXPECT_EQ(written->getStringAttribute("target_signal_chain"), "Chain 2");
    EXPECT_EQ(written->getStringAttribute("sub_track_master_instrument"), "def");

    auto uidOnly = juce::parseXML(R"(<signal_chain target_signal_chain_uid="abc" is_sub_track_master="1" )"
                                  R"(sub_track_master_instrument="def" sub_track_audio_ch1="4"/>)");
    SignalChainData second(SignalChainData::instrumentChainFlag);
    second.ReadXml(uidOnly.get(), {}, nullptr);
    EXPECT_EQ(second.GetPendingTargetUid(), "abc");
    EXPECT_EQ(second.GetSubTrackMasterUid(), "");
    EXPECT_EQ(second.GetSubTrackAudioChannel1(), 0);
    EXPECT_EQ(second.WriteXml(0, {})->getStringAttribute("target_signal_chain_uid"), "abc");

    // Once linked, the link's uid is written.
    auto master = SignalChainDataTestDetail::MakeSlot(4, "Master");
    chain.SetSubTrackMasterInstrument(master.get());
    EXPECT_EQ(chain.WriteXml(0, {})->getStringAttribute("sub_track_master_instrument"), master->GetUidText());

    EXPECT_EQ(chain.ReadXml(nullptr, {}, nullptr), -1);
}
