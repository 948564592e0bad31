#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/NumericCompare.h"
#include "model/AutomationSet.h"
#include "model/RackBankData.h"
#include "model/TrackData.h"
#include "RackTestSupport.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

#include <functional>

namespace RackDataTestDetail
{
juce::StringArray AttributeNames(const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add(element.getAttributeName(i));
    return names;
}
} // namespace RackDataTestDetail

TEST(RackDataTest, NewRackTypesAndJacks)
{
    struct Case { int type; int audioIn, midiIn, midiOut, left, right; };
    const Case cases[] = {
        { RackData::typeNote, 2, 1, 1, -1, -1 },
        { RackData::typeAudio, 2, 0, 0, -1, -1 },
        { 18, 2, 0, 0, 0, 1 },   // the master rack
    };
    for (const auto& c : cases)
    {
        RackData::Ptr rack = new RackData(c.type);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(rack->GetDataType(), DT_RACK);
        EXPECT_EQ(rack->GetName(), "Rack 1");
        EXPECT_EQ(rack->GetNumAudioInputs(), c.audioIn);
        EXPECT_EQ(rack->GetNumAudioOutputs(), 2);
        EXPECT_EQ(rack->GetNumMidiInputs(), c.midiIn);
        EXPECT_EQ(rack->GetNumMidiOutputs(), c.midiOut);
        EXPECT_EQ(rack->GetOutputChannelLeft(), c.left);
        EXPECT_EQ(rack->GetOutputChannelRight(), c.right);
        EXPECT_EQ(rack->getJobName(), "Rack Thread");
    }
}

// Each setter's clamp, from the rack's state before it.
TEST(RackDataTest, SettingsAreClamped)
{
    struct Case
    {
        const char* what;
        std::function<void(RackData&)> act;
        std::function<double(const RackData&)> read;
        double expected;
    };
    const Case cases[] = {
        { "low cut keeps the gap below high cut", [](RackData& r) { r.SetLowCut(0.995); }, [](const RackData& r) { return r.GetLowCut(); }, 0.99 },
        { "high cut keeps the gap above low cut", [](RackData& r) { r.SetLowCut(0.5); r.SetHighCut(0.2); }, [](const RackData& r) { return r.GetHighCut(); }, 0.51 },
        { "low cut not below 0", [](RackData& r) { r.SetLowCut(-3); }, [](const RackData& r) { return r.GetLowCut(); }, 0.0 },
        { "high cut not above 1", [](RackData& r) { r.SetHighCut(3); }, [](const RackData& r) { return r.GetHighCut(); }, 1.0 },
        { "pan clamped to 1", [](RackData& r) { r.SetPan(1.7); }, [](const RackData& r) { return r.GetPan(); }, 1.0 },
        { "pan clamped to -1", [](RackData& r) { r.SetPan(-4); }, [](const RackData& r) { return r.GetPan(); }, -1.0 },
        { "a negative right channel takes left", [](RackData& r) { r.SetOutputChannels(4, -1); }, [](const RackData& r) { return (double) r.GetOutputChannelRight(); }, 4.0 },
    };
    for (const auto& c : cases)
    {
        RackData::Ptr rack = new RackData(RackData::typeAudio);
        c.act(*rack);
        EXPECT_NEAR(c.read(*rack), c.expected, 1e-12) << c.what;
    }

    RackData::Ptr rack = new RackData(RackData::typeAudio);
    rack->SetOutputChannels(4, -1);
    EXPECT_FALSE(rack->HasStereoOutputChannels());
    rack->SetOutputChannels(4, 5);
    EXPECT_TRUE(rack->HasStereoOutputChannels());
}

TEST(RackDataTest, RequestsSetAndAnswerThroughTheirLaws)
{
    RackData::Ptr rack = new RackData(RackData::typeAudio);

    rack->SetValue(DF_POST_GAIN, 0, DataVar::FromDouble(0.8), false);
    EXPECT_NEAR(rack->GetGain(), 1.0, 1e-9);
    EXPECT_NEAR(rack->GetValue(DF_POST_GAIN, 0).GetDouble(), 0.8, 1e-9);

    rack->SetPan(-1.0);
    EXPECT_DOUBLE_EQ(rack->GetValue(DF_PAN, 0).GetDouble(), 0.0);
    rack->SetValue(DF_PAN, 0, DataVar::FromDouble(0.5), false);
    EXPECT_DOUBLE_EQ(rack->GetPan(), 0.0);
    EXPECT_DOUBLE_EQ(rack->GetValue(DF_PAN, 0).GetDouble(), 0.5);
    rack->SetValue(DF_PAN, 0, DataVar::FromDouble(0.25), false);
    EXPECT_DOUBLE_EQ(rack->GetPan(), -0.5);

    rack->SetValue(DF_PAN_LOGARITHMIC, 0, DataVar::FromDouble(0.9), false);
    EXPECT_NEAR(rack->GetPan(), ApplyBipolarDbCurve(0.8), 1e-12);
    EXPECT_NEAR(rack->GetValue(DF_PAN_LOGARITHMIC, 0).GetDouble(), 0.9, 1e-9);

    rack->SetValue(DF_FILTER_HIGH_CUT, 0, DataVar::FromDouble(0.7), false);
    rack->SetValue(DF_FILTER_LOW_CUT, 0, DataVar::FromDouble(0.9), false);
    EXPECT_NEAR(rack->GetValue(DF_FILTER_LOW_CUT, 0).GetDouble(), 0.69, 1e-12);
    EXPECT_NEAR(rack->GetValue(DF_FILTER_HIGH_CUT, 0).GetDouble(), 0.7, 1e-12);

    // Recording without a selected song records nothing but still sets the value.
    rack->SetValue(DF_MUTE, 0, DataVar::FromBool(true), true);
    EXPECT_TRUE(rack->GetMute());
    EXPECT_TRUE(rack->GetValue(DF_MUTE, 0).GetBool());

    TrackData::Ptr target = new TrackData(TrackData::sendTrackType);
    rack->SetSend(target.get(), 0.0);
    rack->SetValue(DF_SEND_AMOUNT, 0, DataVar::FromDouble(0.8), false);
    EXPECT_NEAR(rack->GetSendAmount(0), 1.0, 1e-9);
    EXPECT_NEAR(rack->GetValue(DF_SEND_AMOUNT, 0).GetDouble(), 0.8, 1e-9);

    EXPECT_DOUBLE_EQ(rack->GetValue(DF_REPEATER_PARAMETER, 2).GetDouble(), 0.0);
    EXPECT_TRUE(rack->GetValue(DF_TRANSPOSE, 0).IsEmpty());

    // Solo goes through the bank; a rack without one does nothing.
    rack->SetValue(DF_SOLO, 0, DataVar::FromBool(true), false);
    EXPECT_FALSE(rack->GetSolo());
}

TEST(RackDataTest, SoloClearsMuteAndTheMasterIsNeverMutedBySolo)
{
    RackData::Ptr rack = new RackData(RackData::typeNote);
    rack->SetMute(true);
    rack->SetMuteBySolo(true);
    rack->SetSolo(true);
    EXPECT_FALSE(rack->GetMute());
    EXPECT_FALSE(rack->GetMuteBySolo());

    RackData::Ptr master = new RackData(18);
    master->SetMuteBySolo(true);
    EXPECT_FALSE(master->GetMuteBySolo());
}

// The flags are read mute_by_solo, mute, solo: a rack saved soloed loads unmuted.
TEST(RackDataTest, SoloMuteFlagsReadInOrder)
{
    struct Case { const char* solo; const char* mute; const char* muteBySolo; bool expSolo, expMute, expMuteBySolo; };
    const Case cases[] = {
        { "1", "1", "1", true, false, false },
        { "0", "1", "1", false, true, true },
        { "0", "0", "1", false, false, true },
        { "2", "-1", "0", true, false, false },
    };
    for (const auto& c : cases)
    {
        juce::XmlElement element("rack");
        element.setAttribute("solo", c.solo);
        element.setAttribute("mute", c.mute);
        element.setAttribute("mute_by_solo", c.muteBySolo);
        RackData::Ptr rack = new RackData(0);
        ASSERT_TRUE(rack->ReadXml(&element));
        SCOPED_TRACE(RackTestSupport::ToText(element));
        EXPECT_EQ(rack->GetSolo(), c.expSolo);
        EXPECT_EQ(rack->GetMute(), c.expMute);
        EXPECT_EQ(rack->GetMuteBySolo(), c.expMuteBySolo);
    }
}

TEST(RackDataTest, UnfreezeCombinesTheStoredValues)
{
    RackData::Ptr rack = new RackData(RackData::typeAudio);
    rack->SetGain(0.5);
    rack->SetPan(0.8);
    rack->SetLowCut(0.2);
    rack->SetHighCut(0.9);
    rack->SaveUnfreezeValues();

    rack->Unfreeze();   // not frozen: nothing
    EXPECT_DOUBLE_EQ(rack->GetGain(), 0.5);

    rack->BeginFreeze();
    rack->SetGain(0.5);
    rack->SetPan(0.5);
    rack->SetLowCut(0.3);    // higher than the stored 0.2: kept
    rack->SetHighCut(0.95);  // higher than the stored 0.9: the stored one wins
    rack->Unfreeze();

    EXPECT_FALSE(rack->IsFrozen());
    EXPECT_NEAR(rack->GetGain(), 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(rack->GetPan(), 1.0);
    EXPECT_DOUBLE_EQ(rack->GetLowCut(), 0.3);
    EXPECT_DOUBLE_EQ(rack->GetHighCut(), 0.9);

    // The values are used once: a later freeze that stored none does not apply them again.
    rack->BeginFreeze();
    rack->Unfreeze();
    EXPECT_NEAR(rack->GetGain(), 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(rack->GetPan(), 1.0);
}

TEST(RackDataTest, WritesAttributesInTheFileOrder)
{
    RackData::Ptr rack = new RackData(RackData::typeNote);
    juce::XmlElement plain("rack");
    rack->WriteXml(&plain);
    EXPECT_EQ(RackDataTestDetail::AttributeNames(plain).joinIntoString(" "),
              "version build_number name name_set_by_user description color uid selected_child gain "
              "force_mono filter_low_cut filter_high_cut transpose solo mute_by_solo mute "
              "audio_output_left audio_output_right audio_output_aux1_left audio_output_aux1_right "
              "rack_type phase_invert_audio_output post_send");

    rack->SetPan(0.25);
    rack->SetOutputChannels(2, 3);
    rack->SaveUnfreezeValues();
    rack->BeginFreeze();
    juce::XmlElement full("rack");
    rack->WriteXml(&full);
    EXPECT_EQ(RackDataTestDetail::AttributeNames(full).joinIntoString(" "),
              "version build_number name name_set_by_user description color uid selected_child gain "
              "unfeeze_post_gain unfreeze_pan unfreeze_low_cut unfreeze_high_cut pan_linear "
              "force_mono filter_low_cut filter_high_cut transpose solo mute_by_solo mute "
              "audio_output_channel_left audio_output_channel_right "
              "audio_output_left audio_output_right audio_output_aux1_left audio_output_aux1_right "
              "rack_type phase_invert_audio_output post_send");
    ASSERT_NE(full.getChildByName("automation_set"), nullptr);
    EXPECT_EQ(full.getChildElement(full.getNumChildElements() - 1)->getTagName(), "automation_set");
}

// Elements of parts the program does not know yet (a slot's foreign settings, an unknown child of
// the rack) come back exactly as they were read, and so does everything else.
TEST(RackDataTest, XmlRoundTripIsByteIdentical)
{
    RackData::Ptr rack = RackTestSupport::MakeRack(RackData::typeAudio, "Strip");
    SignalChainData::Ptr layer = new SignalChainData(SignalChainData::audioChainFlag);
    rack->InsertSignalChain(layer.get(), -1);
    RackTestSupport::AddEffectSlot(*rack->GetFirstChain());
    rack->SetGain(0.707);
    rack->SetPan(-0.3);
    rack->SetLowCut(0.125);
    rack->SetHighCut(0.875);
    rack->SetTranspose(-7);
    rack->SetForceMono(true);
    rack->SetPhaseInvert(true);
    rack->SetOutputChannels(2, 3);
    rack->SetAuxOutputLeft(4);
    rack->SetMute(true);
    rack->SetPreInserts();
    TrackData::Ptr target = new TrackData(TrackData::sendTrackType);
    rack->SetSend(target.get(), 0.3);
    rack->SaveUnfreezeValues();
    rack->BeginFreeze();
    rack->SelectChild(0, true);

    juce::XmlElement first("rack");
    rack->WriteXml(&first);
    auto* slotElement = first.getChildByName("signal_chain")->getChildByName("stream_processor");
    ASSERT_NE(slotElement, nullptr);
    slotElement->setAttribute("vendor_setting", "7");
    slotElement->createNewChildElement("vendor_state")->setAttribute("bank", "A");
    first.createNewChildElement("future_part")->addTextElement("kept");
    // An unresolved send: its uid is kept.
    first.createNewChildElement("send_track");
    first.getChildElement(first.getNumChildElements() - 1)->setAttribute("send_track_uid", "00112233445566778899aabbccddeeff");

    RackData::Ptr read = new RackData(0);
    ASSERT_TRUE(read->ReadXml(&first));
    read->BeginFreeze();   // the track marks its rack frozen again after loading
    EXPECT_EQ(read->GetSendCount(), 2);
    juce::XmlElement second("rack");
    read->WriteXml(&second);

    RackData::Ptr again = new RackData(0);
    ASSERT_TRUE(again->ReadXml(&second));
    again->BeginFreeze();
    juce::XmlElement third("rack");
    again->WriteXml(&third);

    EXPECT_EQ(RackTestSupport::ToText(third), RackTestSupport::ToText(second));
    const auto text = RackTestSupport::ToText(second);
    EXPECT_TRUE(text.contains("vendor_setting=\"7\""));
    EXPECT_TRUE(text.contains("<vendor_state bank=\"A\"/>"));
    EXPECT_TRUE(text.contains("00112233445566778899aabbccddeeff"));
    EXPECT_TRUE(text.contains(target->GetUidText()));
    EXPECT_EQ(second.getChildElement(second.getNumChildElements() - 1)->getTagName(), "future_part");
    EXPECT_EQ(read->GetNumChildren(), 2);
    EXPECT_NEAR(read->GetPan(), -0.3, 1e-15);
    EXPECT_TRUE(read->IsPreInserts());
}

// A frozen rack's unfreeze values survive a load that does not mark the rack frozen again.
TEST(RackDataTest, UnfreezeValuesSurviveASaveAfterLoading)
{
    juce::XmlElement element("rack");
    element.setAttribute("unfeeze_post_gain", "0.5");
    element.setAttribute("unfreeze_pan", "0.25");
    RackData::Ptr rack = new RackData(0);
    ASSERT_TRUE(rack->ReadXml(&element));
    EXPECT_TRUE(rack->HasUnfreezeValues());
    EXPECT_DOUBLE_EQ(rack->GetUnfreezeGain(), 0.5);
    EXPECT_DOUBLE_EQ(rack->GetUnfreezeLowCut(), 0.0);   // missing: the default

    juce::XmlElement written("rack");
    rack->WriteXml(&written);
    EXPECT_EQ(written.getStringAttribute("unfeeze_post_gain"), "0.5");
    EXPECT_FALSE(written.hasAttribute("pan_linear"));
}

TEST(RackDataTest, MissingOrMalformedAttributesReadAsDefaults)
{
    RackData::Ptr rack = new RackData(0);
    EXPECT_FALSE(rack->ReadXml(nullptr));

    juce::XmlElement element("rack");
    element.setAttribute("rack_type", "note");
    element.setAttribute("gain", "loud");
    element.setAttribute("pan_linear", "1e999");
    element.setAttribute("filter_low_cut", "");
    element.setAttribute("filter_high_cut", "0.5x");
    element.setAttribute("transpose", "3.5");
    element.setAttribute("audio_output_left", "--1");
    element.createNewChildElement("signal_chain");   // an empty chain element
    element.createNewChildElement("automation_set")->setAttribute("selected_child", "many");
    ASSERT_TRUE(rack->ReadXml(&element));

    EXPECT_EQ(rack->GetRackType(), 0);
    EXPECT_DOUBLE_EQ(rack->GetGain(), 1.0);
    EXPECT_DOUBLE_EQ(rack->GetPan(), 0.0);
    EXPECT_DOUBLE_EQ(rack->GetLowCut(), 0.0);
    EXPECT_DOUBLE_EQ(rack->GetHighCut(), 1.0);
    EXPECT_EQ(rack->GetTranspose(), 0);
    EXPECT_EQ(rack->GetOutputLeft(), 0);
    EXPECT_EQ(rack->GetNumChildren(), 1);

    // The older combined cut: positive is a low cut, negative a high cut raised to low + gap.
    juce::XmlElement older("rack");
    older.setAttribute("filter_low_high_cut", "-0.4");
    RackData::Ptr olderRack = new RackData(0);
    ASSERT_TRUE(olderRack->ReadXml(&older));
    EXPECT_NEAR(olderRack->GetHighCut(), 0.01, 1e-12);
}

//==============================================================================
TEST(RackDataTest, ChainSoloStaysConsistent)
{
    RackData::Ptr rack = RackTestSupport::MakeRack(RackData::typeAudio, "R");
    SignalChainData::Ptr soloed = new SignalChainData(SignalChainData::audioChainFlag);
    soloed->SetSolo(true);
    rack->InsertSignalChain(soloed.get(), -1);
    EXPECT_TRUE(rack->GetChain(0)->GetMuteBySolo());
    EXPECT_EQ(rack->GetSelectedIndex(), 1);

    SignalChainData::Ptr late = new SignalChainData(SignalChainData::audioChainFlag);
    rack->InsertSignalChain(late.get(), 0);
    EXPECT_EQ(rack->GetChain(0), late.get());
    EXPECT_TRUE(late->GetMuteBySolo());

    // Removing the soloed chain un-solos it, so the others play again.
    rack->RemoveChain(2, false);
    ASSERT_EQ(rack->GetNumChildren(), 2);
    EXPECT_FALSE(rack->GetChain(0)->GetMuteBySolo());
    EXPECT_FALSE(rack->GetChain(1)->GetMuteBySolo());

    rack->SetChainSolo(true, 1);
    EXPECT_TRUE(rack->GetChain(0)->GetMuteBySolo());
    EXPECT_FALSE(rack->GetChain(1)->GetMuteBySolo());
    rack->SetChainSolo(false, 1);
    EXPECT_FALSE(rack->GetChain(0)->GetMuteBySolo());
}

TEST(RackDataTest, SoloSafeChainsCannotBeRemovedOrMoved)
{
    RackData::Ptr rack = RackTestSupport::MakeRack(RackData::typeAudio, "R");
    SignalChainData::Ptr safe = new SignalChainData(SignalChainData::audioChainFlag | SignalChainData::soloSafeFlag);
    rack->InsertSignalChain(safe.get(), -1);
    SignalChainData::Ptr third = new SignalChainData(SignalChainData::audioChainFlag);
    rack->InsertSignalChain(third.get(), -1);

    EXPECT_FALSE(rack->MoveChain(1, 2));
    EXPECT_FALSE(rack->MoveChild(2, 1));
    EXPECT_FALSE(rack->MoveChain(0, 7));
    EXPECT_TRUE(rack->MoveChain(2, 0));
    EXPECT_EQ(rack->GetChain(0), third.get());

    rack->RemoveChain(rack->IndexOfChildObject(safe.get()), false);
    EXPECT_EQ(rack->GetNumChildren(), 3);
    rack->RemoveChild(0, false);
    EXPECT_EQ(rack->GetNumChildren(), 2);
    EXPECT_EQ(rack->IndexOfChildObject(third.get()), -1);
}

TEST(RackDataTest, InputLinksFollowRemovalAndRefuseLoops)
{
    RackData::Ptr rack = new RackData(RackData::typeNote);
    SignalChainData::Ptr a = new SignalChainData(SignalChainData::instrumentChainFlag);
    SignalChainData::Ptr b = new SignalChainData(SignalChainData::instrumentChainFlag);
    SignalChainData::Ptr c = new SignalChainData(SignalChainData::instrumentChainFlag);
    rack->InsertSignalChain(a.get(), -1);
    rack->InsertSignalChain(b.get(), -1);
    rack->InsertSignalChain(c.get(), -1);

    b->SetTargetChain(rack.get(), a.get());
    c->SetTargetChain(rack.get(), b.get());
    EXPECT_TRUE(rack->IsUpstreamOf(a.get(), c.get()));
    EXPECT_FALSE(rack->IsUpstreamOf(c.get(), a.get()));
    a->SetTargetChain(rack.get(), c.get());   // would close a loop
    EXPECT_EQ(a->GetTargetChain(), nullptr);

    b->SetName("Lead", true);
    rack->NameChainFromContents(c.get());
    EXPECT_EQ(c->GetName(), ">>" + b->GetName());

    rack->RemoveChain(rack->IndexOfChildObject(b.get()), false);
    EXPECT_EQ(c->GetTargetChain(), nullptr);

    // A chain from another rack is not a valid input: inserting drops the link.
    RackData::Ptr other = new RackData(RackData::typeNote);
    SignalChainData::Ptr foreign = new SignalChainData(SignalChainData::instrumentChainFlag);
    other->InsertSignalChain(foreign.get(), -1);
    SignalChainData::Ptr linked = new SignalChainData(SignalChainData::instrumentChainFlag);
    linked->SetTargetChain(other.get(), foreign.get());
    rack->InsertSignalChain(linked.get(), -1);
    EXPECT_EQ(linked->GetTargetChain(), nullptr);

    // A copied rack links its own copies, never the source rack's chains.
    linked->SetTargetChain(rack.get(), a.get());
    RackData::Ptr copy = new RackData(RackData::typeNote);
    copy->CopyFrom(rack.get());
    const int linkedIndex = rack->IndexOfChildObject(linked.get());
    ASSERT_NE(copy->GetChain(linkedIndex), nullptr);
    EXPECT_EQ(copy->GetChain(linkedIndex)->GetTargetChain(), copy->GetChain(rack->IndexOfChildObject(a.get())));
}

TEST(RackDataTest, LoadChainFileCases)
{
    TestHome home;
    const auto chainFile = home.GetFolder().getChildFile("Warm Pad.chain");
    const auto otherFile = home.GetFolder().getChildFile("other.xml");
    {
        SignalChainData::Ptr chain = new SignalChainData(SignalChainData::audioChainFlag);
        RackTestSupport::AddEffectSlot(*chain);
        ASSERT_TRUE(chain->WriteXml(0, {})->writeTo(chainFile));
        ASSERT_TRUE(juce::XmlElement("preset").writeTo(otherFile));
    }

    RackData::Ptr audio = new RackData(RackData::typeAudio);
    EXPECT_FALSE(audio->LoadChainFile({}));
    ASSERT_EQ(audio->GetNumChildren(), 1);
    EXPECT_TRUE(audio->GetChain(0)->IsAudioChain());

    RackData::Ptr note = new RackData(RackData::typeNote);
    EXPECT_FALSE(note->LoadChainFile({}));
    ASSERT_EQ(note->GetNumChildren(), 1);
    EXPECT_TRUE(note->GetChain(0)->IsInstrumentChain());

    EXPECT_TRUE(audio->LoadChainFile(chainFile.getFullPathName()));
    ASSERT_EQ(audio->GetNumChildren(), 2);
    EXPECT_EQ(audio->GetChain(1)->GetName(), "Warm Pad");
    EXPECT_TRUE(audio->HasAnySlot());

    EXPECT_FALSE(audio->LoadChainFile(otherFile.getFullPathName()));
    EXPECT_FALSE(audio->LoadChainFile(home.GetFolder().getChildFile("none.chain").getFullPathName()));
    EXPECT_FALSE(audio->LoadChainFile("relative/path.chain"));
    EXPECT_EQ(audio->GetNumChildren(), 2);
}

TEST(RackDataTest, LatencyIgnoresSoloSafeChains)
{
    RackData::Ptr rack = RackTestSupport::MakeRack(RackData::typeAudio, "R", 64);
    SignalChainData::Ptr safe = new SignalChainData(SignalChainData::audioChainFlag | SignalChainData::soloSafeFlag);
    RackTestSupport::AddEffectSlot(*safe, 512);
    rack->InsertSignalChain(safe.get(), -1);
    SignalChainData::Ptr layer = new SignalChainData(SignalChainData::audioChainFlag);
    RackTestSupport::AddEffectSlot(*layer, 96);
    rack->InsertSignalChain(layer.get(), -1);
    EXPECT_EQ(rack->GetLatency(), 96);
    EXPECT_EQ(RackData::Ptr(new RackData(RackData::typeAudio))->GetLatency(), 0);
}

TEST(RackDataTest, FindByUidSearchesSetCurvesChainsAndSlots)
{
    RackData::Ptr rack = RackTestSupport::MakeRack(RackData::typeAudio, "R");
    SignalChainData::Ptr second = new SignalChainData(SignalChainData::audioChainFlag);
    rack->InsertSignalChain(second.get(), -1);
    auto* slot = RackTestSupport::AddEffectSlot(*rack->GetFirstChain());
    RackTestSupport::AddEffectSlot(*rack->GetFirstChain());

    EXPECT_EQ(rack->FindByUid(rack->GetAutomationSet()->GetUidText(), false), rack.get());
    EXPECT_EQ(rack->FindByUid(rack->GetUidText(), false), rack.get());

    EXPECT_EQ(rack->FindByUid(second->GetUidText(), false), second.get());
    rack->SelectChild(0, true);
    EXPECT_EQ(rack->FindByUid(second->GetUidText(), true), second.get());
    EXPECT_EQ(rack->GetSelectedIndex(), 1);

    // A slot found is selected with its chain, select or not.
    EXPECT_EQ(rack->FindByUid(slot->GetUidText(), false), slot);
    EXPECT_EQ(rack->GetSelectedIndex(), 0);
    EXPECT_EQ(rack->GetFirstChain()->GetSelectedIndex(), 0);
    EXPECT_EQ(rack->FindByUid("ffffffffffffffffffffffffffffffff", true), nullptr);
}

TEST(RackDataTest, CopyFromTakesTheStripButNotItsRuntimeState)
{
    RackData::Ptr source = RackTestSupport::MakeRack(RackData::typeAudio, "Source", 32);
    source->SetGain(0.3);
    source->SetPan(0.4);
    source->SetTranspose(5);
    source->SetMute(true);
    source->SetLowCut(0.1);
    source->SetHighCut(0.6);
    source->SetPhaseInvert(true);
    source->SetOutputChannels(6, 7);
    source->SetAuxOutputRight(9);
    source->SetForceMono(true);
    source->SetMuteBySolo(true);
    source->SaveUnfreezeValues();
    TrackData::Ptr target = new TrackData(TrackData::sendTrackType);
    source->SetSend(target.get(), 0.5);
    juce::XmlElement sendsOnly("rack");
    sendsOnly.createNewChildElement("send_track")->setAttribute("send_track_uid", "abc");
    source->SendTrackBroadcaster::ReadXml(&sendsOnly);   // plus one unresolved send

    RackData::Ptr copy = new RackData(RackData::typeNote);
    copy->CopyFrom(source.get());
    copy->CopyFrom(copy.get());
    copy->CopyFrom(nullptr);

    EXPECT_EQ(copy->GetName(), "Source");
    EXPECT_EQ(copy->GetRackType(), RackData::typeAudio);
    EXPECT_EQ(copy->GetNumMidiInputs(), 0);
    EXPECT_DOUBLE_EQ(copy->GetGain(), 0.3);
    EXPECT_DOUBLE_EQ(copy->GetPan(), 0.4);
    EXPECT_EQ(copy->GetTranspose(), 5);
    EXPECT_TRUE(copy->GetMute());
    EXPECT_DOUBLE_EQ(copy->GetLowCut(), 0.1);
    EXPECT_DOUBLE_EQ(copy->GetHighCut(), 0.6);
    EXPECT_TRUE(copy->GetPhaseInvert());
    EXPECT_EQ(copy->GetOutputChannelRight(), 7);
    EXPECT_EQ(copy->GetAuxOutputRight(), 9);
    EXPECT_FALSE(copy->GetForceMono());
    EXPECT_FALSE(copy->GetMuteBySolo());
    EXPECT_FALSE(copy->HasUnfreezeValues());
    EXPECT_EQ(copy->GetSendCount(), 1);
    EXPECT_EQ(copy->GetSendTarget(0), target.get());
    ASSERT_EQ(copy->GetNumChildren(), 1);
    EXPECT_NE(copy->GetChain(0), source->GetChain(0));
    EXPECT_EQ(copy->GetLatency(), 32);
    EXPECT_NE(copy->GetUidText(), source->GetUidText());
}
