#include <gtest/gtest.h>

#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SongData.h"

#include <memory>

namespace SetDataTestDetail
{
// A set whose hold-off clock the test drives.
struct TestSet
{
    TestSet()
    {
        set->SetMillisecondClock([this] { return now; });
    }

    // A song whose folder is called name (in a folder of its own, so names may repeat).
    SongData* Add(const juce::String& name)
    {
        juce::ReferenceCountedObjectPtr<SongData> song = new SongData();
        song->SetName(name, true);
        song->SetFilePath(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(++count))
                              .getChildFile(name).getChildFile("song.song"));
        now += 1000;
        return set->AddSong(song.get(), -1);
    }

    juce::String Cell(SongData* song) const
    {
        int column = -1, row = -1;
        if (! set->GetSongCell(song, column, row))
            return "-";
        return juce::String(column) + "," + juce::String(row);
    }

    juce::String SelectedName() const
    {
        return set->GetSelectedIndex() < 0 ? juce::String("-") : set->GetSongAt(-1)->GetRawName();
    }

    juce::uint32 now = 100000;
    int count = 0;
    std::unique_ptr<SetData> set = std::make_unique<SetData>();
};

juce::String WriteToText(SetData& set)
{
    juce::XmlElement element("set");
    set.WriteSetXml(&element, juce::File::getCurrentWorkingDirectory().getChildFile("Live.set"));
    return element.toString();
}

const char* const setSource =
    "<set version=\"6\" name=\"Old\" description=\"two songs\" selected_child=\"1\""
    " uid=\"{11111111-2222-3333-4444-555555555555}\">"
    "<song name=\"Intro\" uid=\"{aaaaaaaa-2222-3333-4444-555555555555}\" x=\"0\" y=\"0\" bpm=\"120\">"
    "<track name=\"Drums\"/></song>"
    "<song name=\"Verse\" uid=\"{bbbbbbbb-2222-3333-4444-555555555555}\" x=\"1\" y=\"0\" bpm=\"98\"/>"
    "<master_bus name=\"whatever\" description=\"bus notes\"/>"
    "<unknown/>"
    "</set>";
}

TEST(SetData, NewSetHasMasterBusJacksAndNoSong)
{
    SetData set;
    EXPECT_EQ(set.GetNumChildren(), 0);
    EXPECT_EQ(set.GetSongAt(-1), nullptr);
    EXPECT_EQ(set.GetTypeTag(), SetData::setTypeTag);
    ASSERT_NE(set.GetMasterBus(), nullptr);
    EXPECT_EQ(set.GetMasterBus()->GetName(), "Global Master Bus");
    EXPECT_NE(set.GetSwingPresetList(), nullptr);
    EXPECT_EQ(set.GetNumMidiInputs(), 1);
    EXPECT_EQ(set.GetNumMidiOutputs(), 1);
    EXPECT_EQ(set.GetNumAudioInputs(), 64);
    EXPECT_EQ(set.GetNumAudioOutputs(), 64);
    EXPECT_TRUE(set.GetListOrderNavigation());
}

TEST(SetData, AddSongMakesNamesUniquePlacesAfterSelectedAndSelects)
{
    SetDataTestDetail::TestSet t;
    auto* a = t.Add("Song 1");
    auto* b = t.Add("Song 1");
    auto* c = t.Add("Song 1");
    EXPECT_EQ(b->GetRawName(), "Song 2");
    EXPECT_EQ(t.Cell(a), "0,0");
    EXPECT_EQ(t.Cell(b), "1,0");
    EXPECT_EQ(t.Cell(c), "2,0");
    EXPECT_EQ(t.set->GetSongAt(-1), c);

    // The selected song in the last cell: the scan wraps to the first free cell, (2,0) that C left.
    t.set->PlaceSongAt(c, 99, 99);
    auto* d = t.Add("D");
    EXPECT_EQ(t.Cell(d), "2,0");
    EXPECT_EQ(t.set->FindSongIndexAtCell(2, 0), 3);
    EXPECT_EQ(t.set->FindSongIndexAtCell(99, 99), 2);

    // Selecting the first song when none is selected really selects it.
    t.set->SelectSongAt(-1);
    EXPECT_EQ(t.SelectedName(), "-");
    t.now += 1000;
    t.set->SelectSong(a);
    EXPECT_EQ(t.SelectedName(), "Song 1");

    EXPECT_EQ(t.set->AddSong(nullptr, -1), nullptr);
    EXPECT_EQ(t.set->GetNumChildren(), 4);
}

TEST(SetData, PlaceSongAtPushesNeighboursOnOrBack)
{
    SetDataTestDetail::TestSet t;
    auto* a = t.Add("A");
    auto* b = t.Add("B");
    auto* c = t.Add("C");
    t.set->PlaceSongAt(c, 99, 0);       // end of the first row
    auto* d = t.Add("D");
    t.set->PlaceSongAt(d, 5, 3);

    // Forward: A, B move one on; C at the row's end wraps into the next row.
    t.set->PlaceSongAt(b, 99, 0);
    EXPECT_EQ(t.Cell(b), "99,0");
    EXPECT_EQ(t.Cell(c), "0,1");
    t.set->PlaceSongAt(d, 0, 0);
    EXPECT_EQ(t.Cell(d), "0,0");
    EXPECT_EQ(t.Cell(a), "1,0");
    EXPECT_EQ(t.Cell(b), "99,0");

    // Backward: no free cell at or after the last cell, so its occupants move back.
    t.set->PlaceSongAt(a, 99, 99);
    t.set->PlaceSongAt(b, 98, 99);
    t.set->PlaceSongAt(c, 99, 99);
    EXPECT_EQ(t.Cell(c), "99,99");
    EXPECT_EQ(t.Cell(a), "98,99");
    EXPECT_EQ(t.Cell(b), "97,99");

    // Outside the grid: nothing moves.
    for (auto cell : { std::pair<int, int> { -1, 0 }, { 0, -1 }, { 100, 0 }, { 0, 100 } })
    {
        t.set->PlaceSongAt(c, cell.first, cell.second);
        EXPECT_EQ(t.Cell(c), "99,99");
        EXPECT_EQ(t.set->FindSongIndexAtCell(cell.first, cell.second), -1);
    }
    EXPECT_EQ(t.set->FindSongIndexAtCell(50, 50), -1);
}

TEST(SetData, SelectionHoldOffAndMasterBusFlag)
{
    SetDataTestDetail::TestSet t;
    auto* a = t.Add("A");
    t.Add("B");
    t.now += 1000;
    t.set->SelectSong(a);
    EXPECT_EQ(t.SelectedName(), "A");

    t.now += 100;
    t.set->SelectSongAt(1);
    EXPECT_EQ(t.SelectedName(), "A");
    t.set->SelectNextSong();
    EXPECT_EQ(t.SelectedName(), "A");

    t.now += 151;
    t.set->SetMasterBusSelected(true);
    t.set->SelectSongAt(1);
    EXPECT_EQ(t.SelectedName(), "B");
    EXPECT_FALSE(t.set->IsMasterBusSelected());

    // Deselecting is never held off.
    t.set->SelectSong(nullptr);
    EXPECT_EQ(t.SelectedName(), "-");
}

TEST(SetData, NextAndPreviousFollowListOrGrid)
{
    SetDataTestDetail::TestSet t;
    auto* a = t.Add("A");
    auto* b = t.Add("B");
    auto* c = t.Add("C");
    t.set->PlaceSongAt(c, 0, 0);        // grid order: C, A, B
    t.set->PlaceSongAt(a, 1, 0);
    t.set->PlaceSongAt(b, 5, 2);

    struct Step { bool listOrder; bool next; const char* expected; };
    const Step steps[] = {
        { true,  true,  "A" },     // from C, wrapping in the list
        { true,  true,  "B" },
        { true,  false, "A" },
        { true,  false, "C" },     // wrapping to the last
        { false, true,  "A" },     // grid: C(0,0) -> A(1,0)
        { false, true,  "B" },
        { false, true,  "C" },     // wrapping to the first cell
        { false, false, "B" },     // backwards from the first cell wraps to the last
    };
    for (const auto& step : steps)
    {
        t.now += 1000;
        t.set->SetListOrderNavigation(step.listOrder);
        step.next ? t.set->SelectNextSong() : t.set->SelectPreviousSong();
        EXPECT_EQ(t.SelectedName(), step.expected) << step.listOrder << step.next;
    }
}

TEST(SetData, RemoveSongEmptiesItsCell)
{
    SetDataTestDetail::TestSet t;
    t.Add("A");
    auto* b = t.Add("B");
    t.Add("C");
    t.set->RemoveSong(-1);
    t.set->RemoveSong(3);
    EXPECT_EQ(t.set->GetNumChildren(), 3);

    t.set->RemoveSong(0);
    EXPECT_EQ(t.set->GetNumChildren(), 2);
    EXPECT_EQ(t.set->FindSongIndexAtCell(0, 0), -1);
    EXPECT_EQ(t.set->FindSongIndexAtCell(1, 0), 0);
    EXPECT_EQ(t.set->FindSongIndexAtCell(2, 0), 1);
    EXPECT_EQ(t.SelectedName(), "-");
    EXPECT_EQ(t.Cell(b), "1,0");

    t.set->Clear();
    EXPECT_EQ(t.set->GetNumChildren(), 0);
    EXPECT_EQ(t.set->FindSongIndexAtCell(1, 0), -1);
    EXPECT_EQ(t.set->GetMasterBus()->GetName(), "Global Master Bus");
}

TEST(SetData, SetElementRoundTripsAndKeepsSongsAndMasterBus)
{
    auto source = juce::parseXML(SetDataTestDetail::setSource);
    ASSERT_NE(source, nullptr);

    SetData first;
    ASSERT_TRUE(first.ReadSetXml(source.get(), "Live"));
    EXPECT_EQ(first.GetName(), "Live");
    EXPECT_EQ(first.GetDescription(), "two songs");
    EXPECT_EQ(first.GetUidText(), SetData::ParseUidText("{11111111-2222-3333-4444-555555555555}").toString());
    ASSERT_EQ(first.GetNumChildren(), 2);
    EXPECT_EQ(first.GetSelectedIndex(), 1);
    EXPECT_EQ(first.GetSongAt(-1)->GetRawName(), "Verse");
    EXPECT_EQ(first.FindSongIndexAtCell(1, 0), 1);
    EXPECT_EQ(first.GetMasterBus()->GetName(), "Global Master Bus");
    EXPECT_EQ(first.GetMasterBus()->GetDescription(), "bus notes");

    const auto written = SetDataTestDetail::WriteToText(first);
    auto writtenXml = juce::parseXML(written);
    ASSERT_NE(writtenXml, nullptr);
    EXPECT_EQ(writtenXml->getStringAttribute("version"), "6");
    EXPECT_EQ(writtenXml->getStringAttribute("selected_child"), "1");
    // Each song element is the song's own, written in list order with what was read.
    ASSERT_EQ(writtenXml->getNumChildElements(), 3);
    for (int i = 0; i < 2; ++i)
    {
        auto* song = writtenXml->getChildElement(i);
        auto* read = source->getChildElement(i);
        ASSERT_TRUE(song->hasTagName("song"));
        for (auto* key : { "name", "x", "y", "bpm" })
            EXPECT_EQ(song->getStringAttribute(key), read->getStringAttribute(key)) << key;
        EXPECT_EQ(song->getStringAttribute("uid"), SetData::ParseUidText(read->getStringAttribute("uid")).toString());
    }
    EXPECT_EQ(writtenXml->getChildElement(0)->getChildByName("track")->getStringAttribute("name"), "Drums");
    EXPECT_TRUE(writtenXml->getChildElement(2)->hasTagName("rack"));

    // The master bus written as "rack" is read back, and once the songs have been through the
    // song reader (which gives them their main track) the text is stable byte for byte.
    SetData second;
    ASSERT_TRUE(second.ReadSetXml(writtenXml.get(), "Live"));
    EXPECT_EQ(second.GetMasterBus()->GetDescription(), "bus notes");
    const auto rewritten = SetDataTestDetail::WriteToText(second);
    auto rewrittenXml = juce::parseXML(rewritten);
    ASSERT_NE(rewrittenXml, nullptr);
    SetData third;
    ASSERT_TRUE(third.ReadSetXml(rewrittenXml.get(), "Live"));
    EXPECT_EQ(SetDataTestDetail::WriteToText(third), rewritten);
}

TEST(SetData, BadSetElementsAreRejectedOrTamed)
{
    SetDataTestDetail::TestSet t;
    t.Add("Keep");

    auto wrongTag = juce::parseXML("<song name=\"x\"/>");
    EXPECT_FALSE(t.set->ReadSetXml(nullptr, "Live"));
    EXPECT_FALSE(t.set->ReadSetXml(wrongTag.get(), "Live"));
    EXPECT_EQ(t.set->GetNumChildren(), 1);      // untouched

    // A selection past the list, duplicate names and cells, a song without attributes.
    auto odd = juce::parseXML("<set selected_child=\"7\">"
                              "<song name=\"Same\" x=\"3\" y=\"3\"/><song name=\"Same\"/><song x=\"-4\" y=\"zz\"/>"
                              "</set>");
    ASSERT_TRUE(t.set->ReadSetXml(odd.get(), "Odd"));
    EXPECT_EQ(t.set->GetNumChildren(), 3);
    EXPECT_EQ(t.SelectedName(), "-");
    EXPECT_EQ(t.set->GetSongAt(1)->GetRawName(), "Same");
    EXPECT_NE(t.set->GetSongAt(0)->GetUid(), t.set->GetSongAt(1)->GetUid());
    EXPECT_EQ(t.set->FindSongIndexAtCell(3, 3), 0);
    EXPECT_EQ(t.set->FindSongIndexAtCell(0, 0), 1);
    EXPECT_EQ(t.set->FindSongIndexAtCell(1, 0), 2);     // its own cell (0,0) was taken
    for (int i = 0; i < 3; ++i)
    {
        int column = -1, row = -1;
        EXPECT_TRUE(t.set->GetSongCell(t.set->GetSongAt(i), column, row));
        EXPECT_EQ(t.set->FindSongIndexAtCell(column, row), i);
    }
}
