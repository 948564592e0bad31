#include <gtest/gtest.h>

#include "model/RackBankData.h"
#include "model/TrackData.h"
#include "RackTestSupport.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

namespace RackBankDataTestDetail
{
// "A B Master Rack": the racks' names in order.
juce::String Names(const RackBankData& bank)
{
    juce::StringArray names;
    for (int i = 0; i < bank.GetNumRacks(); ++i)
        names.add(bank.GetRack(i) != nullptr ? bank.GetRack(i)->GetName() : "-");
    return names.joinIntoString(" ");
}

// "S" soloed, "m" muted by solo, "." neither, one letter per rack.
juce::String Flags(const RackBankData& bank)
{
    juce::String flags;
    for (int i = 0; i < bank.GetNumRacks(); ++i)
    {
        auto* rack = bank.GetRack(i);
        flags << (rack->GetSolo() ? "S" : rack->GetMuteBySolo() ? "m" : ".");
    }
    return flags;
}

// A bank [A, B, C, Master Rack].
RackBankData::Ptr MakeBank()
{
    RackBankData::Ptr bank = new RackBankData();
    for (auto* name : { "A", "B", "C" })
        bank->AddRack(RackTestSupport::MakeRack(RackData::typeNote, name).get(), -1);
    return bank;
}
} // namespace RackBankDataTestDetail

TEST(RackBankDataTest, NewBankHoldsOnlyTheMasterRack)
{
    RackBankData::Ptr bank = new RackBankData();
    ASSERT_EQ(bank->GetNumRacks(), 1);
    auto* master = bank->GetMasterRack();
    EXPECT_EQ(master->GetName(), "Master Rack");
    EXPECT_TRUE(master->GetNameSetByUser());
    EXPECT_EQ(master->GetRackType(), 18);
    ASSERT_EQ(master->GetNumChildren(), 1);
    EXPECT_TRUE(master->GetChain(0)->IsAudioChain());
    EXPECT_EQ(bank->GetTypeTag(), DT_RACK_BANK);
    EXPECT_EQ(bank->GetDataType(), 0);
}

TEST(RackBankDataTest, AddRackKeepsTheMasterLast)
{
    struct Case { int index; const char* expected; };
    const Case cases[] = {
        { -1, "A new Master Rack" },
        { 5, "A new Master Rack" },
        { 1, "A new Master Rack" },
        { 0, "new A Master Rack" },
    };
    for (const auto& c : cases)
    {
        RackBankData::Ptr bank = new RackBankData();
        bank->AddRack(RackTestSupport::MakeRack(RackData::typeNote, "A").get(), -1);
        auto added = RackTestSupport::MakeRack(RackData::typeNote, "new");
        EXPECT_EQ(bank->AddRack(added.get(), c.index), added.get());
        EXPECT_EQ(RackBankDataTestDetail::Names(*bank), c.expected) << "index " << c.index;
        EXPECT_EQ(bank->GetSelectedIndex(), bank->FindChildIndex(added.get()));

        // Adding it again changes nothing.
        bank->AddRack(added.get(), 0);
        bank->AddRack(added.get(), -1);
        EXPECT_EQ(RackBankDataTestDetail::Names(*bank), c.expected);
    }

    RackBankData::Ptr bank = new RackBankData();
    bank->RemoveChildAt(0, false);   // the master cannot be removed
    EXPECT_EQ(bank->GetNumRacks(), 1);
    auto second = RackTestSupport::MakeRack(18, "Second Master");
    bank->AddRack(second.get(), 0);
    EXPECT_EQ(bank->GetMasterRack(), second.get());
}

TEST(RackBankDataTest, SoloMutesTheOthersButNotTheMaster)
{
    auto bank = RackBankDataTestDetail::MakeBank();
    auto* a = bank->GetRack(0);
    auto* c = bank->GetRack(2);

    a->SetValue(DF_SOLO, 0, DataVar::FromBool(true), false);
    EXPECT_EQ(RackBankDataTestDetail::Flags(*bank), "Smm.");
    EXPECT_TRUE(bank->IsAnySoloed());
    bank->SetRackSolo(a, false);
    EXPECT_EQ(RackBankDataTestDetail::Flags(*bank), "....");

    // A rack added while another is soloed is muted at once.
    bank->SetRackSolo(c, true);
    bank->AddRack(RackTestSupport::MakeRack(RackData::typeNote, "D").get(), -1);
    EXPECT_EQ(RackBankDataTestDetail::Flags(*bank), "mmSm.");

    // Removing the soloed rack un-solos it first.
    bank->RemoveChildAt(2, false);
    EXPECT_EQ(RackBankDataTestDetail::Names(*bank), "A B D Master Rack");
    EXPECT_EQ(RackBankDataTestDetail::Flags(*bank), "....");
    EXPECT_FALSE(bank->IsAnySoloed());
}

TEST(RackBankDataTest, MasterSoloRemembersAndRestoresSolos)
{
    auto bank = RackBankDataTestDetail::MakeBank();
    auto* a = bank->GetRack(0);
    auto* b = bank->GetRack(1);
    auto* c = bank->GetRack(2);
    auto* master = bank->GetMasterRack();
    bank->SetRackSolo(a, true);
    bank->SetRackSolo(b, true);
    EXPECT_EQ(RackBankDataTestDetail::Flags(*bank), "SSm.");

    bank->SetRackSolo(master, true);
    EXPECT_EQ(RackBankDataTestDetail::Flags(*bank), "....");
    EXPECT_FALSE(master->GetSolo());
    ASSERT_EQ(bank->GetRememberedSolos().size(), 2u);
    EXPECT_TRUE(bank->HasSoloState());

    bank->SetRackSolo(master, true);
    EXPECT_EQ(RackBankDataTestDetail::Flags(*bank), "SSm.");
    EXPECT_TRUE(bank->GetRememberedSolos().empty());

    // Soloing another rack in between forgets the memory.
    bank->SetRackSolo(master, true);
    bank->SetRackSolo(c, true);
    EXPECT_TRUE(bank->GetRememberedSolos().empty());
    bank->SetRackSolo(c, false);
    EXPECT_FALSE(bank->HasSoloState());
    bank->SetRackSolo(master, true);
    EXPECT_EQ(RackBankDataTestDetail::Flags(*bank), "....");
}

TEST(RackBankDataTest, SubTrackRacksFollowTheirMastersSolo)
{
    auto bank = RackBankDataTestDetail::MakeBank();
    auto group = RackTestSupport::MakeRack(RackData::typeNote | RackData::typeSubTrackMaster, "G");
    bank->AddRack(group.get(), -1);
    auto* a = bank->GetRack(0);
    auto* b = bank->GetRack(1);
    b->SetSubTrackMasterRack(group.get());   // B plays G's instrument

    bank->SetRackSolo(group.get(), true);
    EXPECT_FALSE(b->GetMuteBySolo());
    EXPECT_TRUE(a->GetMuteBySolo());
    bank->SetRackSolo(group.get(), false);

    bank->SetRackSolo(b, true);
    EXPECT_TRUE(bank->IsLinkedToSoloedRack(group.get()));
    EXPECT_FALSE(group->GetMuteBySolo());
    EXPECT_FALSE(bank->IsLinkedToSoloedRack(a));
}

TEST(RackBankDataTest, MaxLatencyAddsTheLateRacks)
{
    RackBankData::Ptr bank = new RackBankData();
    bank->AddRack(RackTestSupport::MakeRack(RackData::typeAudio, "A", 64).get(), -1);
    bank->AddRack(RackTestSupport::MakeRack(RackData::typeAudio, "B", 128).get(), -1);
    bank->AddRack(RackTestSupport::MakeRack(RackData::typeAudio | RackData::typeNoSendInput, "Late", 32).get(), -1);
    RackTestSupport::AddEffectSlot(*bank->GetMasterRack()->GetFirstChain(), 1000);
    EXPECT_EQ(bank->GetMaxLatency(), 160);
}

// Racks read back in the order they were stored, a master rack is added when the file has none,
// and writing what was read gives the same text.
TEST(RackBankDataTest, ReadKeepsTheStoredOrderAndRoundTrips)
{
    juce::XmlElement stored("bank");
    for (auto* name : { "A", "B", "C" })
    {
        auto rack = RackTestSupport::MakeRack(RackData::typeNote, name);
        rack->WriteXml(stored.createNewChildElement("rack"));
    }

    RackBankData::Ptr bank = new RackBankData();
    ASSERT_TRUE(bank->ReadXml(&stored));
    EXPECT_EQ(RackBankDataTestDetail::Names(*bank), "A B C Master Rack");
    EXPECT_EQ(bank->GetSelectedIndex(), 0);

    // A master stored in the middle still ends last.
    juce::XmlElement mixed("bank");
    RackTestSupport::MakeRack(18, "Main")->WriteXml(mixed.createNewChildElement("master_rack"));
    RackTestSupport::MakeRack(RackData::typeAudio, "X")->WriteXml(mixed.createNewChildElement("rack"));
    RackBankData::Ptr mixedBank = new RackBankData();
    ASSERT_TRUE(mixedBank->ReadXml(&mixed));
    EXPECT_EQ(RackBankDataTestDetail::Names(*mixedBank), "X Main");

    // Round trip with sends, resolved and not.
    TrackData::Ptr sendTrack = new TrackData(TrackData::sendTrackType);
    bank->GetRack(1)->SetSend(sendTrack.get(), 0.6);
    juce::XmlElement lost("rack");
    lost.createNewChildElement("send_track")->setAttribute("send_track_uid", "deadbeefdeadbeefdeadbeefdeadbeef");
    bank->GetRack(2)->SendTrackBroadcaster::ReadXml(&lost);
    bank->SetSelectedIndex(0, true);

    juce::XmlElement first("bank");
    bank->WriteXml(&first);
    EXPECT_EQ(first.getNumChildElements(), 4);
    RackBankData::Ptr reread = new RackBankData();
    ASSERT_TRUE(reread->ReadXml(&first));
    juce::XmlElement second("bank");
    reread->WriteXml(&second);
    EXPECT_EQ(RackTestSupport::ToText(second), RackTestSupport::ToText(first));
    EXPECT_EQ(reread->GetUidText(), bank->GetUidText());
    EXPECT_EQ(reread->GetRack(1)->GetSendTargetUid(0), sendTrack->GetUidText());
}

TEST(RackBankDataTest, BadBankInput)
{
    RackBankData::Ptr bank = new RackBankData();
    EXPECT_FALSE(bank->ReadXml(nullptr));
    EXPECT_EQ(bank->GetNumRacks(), 1);   // untouched

    juce::XmlElement junk("bank");
    junk.setAttribute("selected_child", "many");
    junk.createNewChildElement("rack");                                    // no attributes at all
    junk.createNewChildElement("rack")->setAttribute("rack_type", "x");
    junk.createNewChildElement("tracks");                                  // not a rack
    ASSERT_TRUE(bank->ReadXml(&junk));
    EXPECT_EQ(bank->GetNumRacks(), 3);
    EXPECT_TRUE(bank->GetMasterRack()->IsMain());
    EXPECT_EQ(bank->GetSelectedIndex(), 0);
}

TEST(RackBankDataTest, CopyFromKeepsTheOrder)
{
    auto source = RackBankDataTestDetail::MakeBank();
    source->SetRackSolo(source->GetRack(1), true);
    source->SetSelectedIndex(2, true);

    RackBankData::Ptr copy = new RackBankData();
    copy->CopyFrom(source.get());
    EXPECT_EQ(RackBankDataTestDetail::Names(*copy), "A B C Master Rack");
    EXPECT_EQ(RackBankDataTestDetail::Flags(*copy), "mSm.");
    EXPECT_EQ(copy->GetSelectedIndex(), 2);
    EXPECT_NE(copy->GetRack(0), source->GetRack(0));

    copy->RemoveAllButMaster();
    EXPECT_EQ(RackBankDataTestDetail::Names(*copy), "Master Rack");
}
