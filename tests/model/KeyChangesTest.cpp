#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "model/KeyChangeList.h"

namespace KeyChangesTestDetail
{
// The entries as "key/mode@beat" texts, in list order.
juce::StringArray Describe(const KeyChangeList& list)
{
    juce::StringArray result;
    for (int i = 0; i < list.GetNumEntries(); ++i)
    {
        const auto* e = list.GetEntry(i);
        result.add(juce::String(e->key) + "/" + juce::String(e->mode) + "@" + juce::String(e->beat, 5));
    }
    return result;
}

juce::String WriteText(const KeyChangeList& list)
{
    juce::XmlElement parent("pattern");
    list.WriteXml(&parent);
    return parent.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

std::unique_ptr<KeyChangeList> ReadText(const juce::String& text)
{
    auto list = MakeKeyChangeList();
    const auto parent = juce::parseXML(text);
    list->ReadXml(parent.get());
    return list;
}
} // namespace KeyChangesTestDetail

TEST(KeyChanges, NewListHasOneZeroEntryThatServesEveryBeat)
{
    const auto list = MakeKeyChangeList();
    ASSERT_EQ(list->GetNumEntries(), 1);
    for (const double beat : { -16.0, 0.0, 0.00005, 3.3, 1.0e6 })
    {
        EXPECT_EQ(list->GetKeyAt(beat), 0) << beat;
        EXPECT_EQ(list->GetModeAt(beat), 0) << beat;
    }
    EXPECT_EQ(list->Find(0.00005, true), list->GetEntry(0));
    EXPECT_EQ(list->Find(1.0, true), nullptr);
    EXPECT_EQ(list->GetEntry(1), nullptr);
    EXPECT_EQ(list->GetEntry(-1), nullptr);
}

TEST(KeyChanges, LookUpsUseTheEntryInForceWithTolerance)
{
    KeyChangeList list;
    list.SetKeyAt(0.0, 2);
    list.SetModeAt(0.0, 1);
    list.Insert(5, 3, 8.0);
    ASSERT_EQ(KeyChangesTestDetail::Describe(list), juce::StringArray({ "2/1@0.00000", "5/3@8.00000" }));

    struct Case
    {
        double beat;
        int key, mode;
    };
    const Case cases[] = {
        { -4.0, 2, 1 },     // before every entry: the first entry
        { 0.0, 2, 1 },      { 7.9, 2, 1 },
        { 7.99989, 2, 1 },  // just outside the tolerance
        { 7.99995, 5, 3 },  // within 1e-4 of 8
        { 8.0, 5, 3 },      { 8.00005, 5, 3 }, { 100.0, 5, 3 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(list.GetKeyAt(c.beat), c.key) << c.beat;
        EXPECT_EQ(list.GetModeAt(c.beat), c.mode) << c.beat;
    }
    EXPECT_EQ(list.Find(7.99995, true), list.GetEntry(1));
    EXPECT_EQ(list.Find(7.9, true), nullptr);

    // A single entry later than the asked beat still serves it.
    KeyChangeList single;
    single.Insert(7, 4, 4.0);
    single.RemoveAt(0.0);
    ASSERT_EQ(single.GetNumEntries(), 1);
    EXPECT_EQ(single.GetKeyAt(1.0), 7);
    EXPECT_EQ(single.GetModeAt(1.0), 4);
}

TEST(KeyChanges, SetKeyAndModeChangeAnExactEntryOrInsertANewOne)
{
    KeyChangeList list;
    list.SetKeyAt(0.0, 2);
    list.SetKeyAt(8.0, 5);

    // No entry at 3: a new (key 0, mode 1) entry between the others, although key 2 held there.
    list.SetModeAt(3.0, 1);
    EXPECT_EQ(KeyChangesTestDetail::Describe(list),
              juce::StringArray({ "2/0@0.00000", "0/1@3.00000", "5/0@8.00000" }));

    // Within 1e-4 of the entry at 3: that entry changes, its mode kept, nothing added.
    list.SetKeyAt(3.00005, 9);
    list.SetModeAt(7.99996, 6);
    EXPECT_EQ(KeyChangesTestDetail::Describe(list),
              juce::StringArray({ "2/0@0.00000", "9/1@3.00000", "5/6@8.00000" }));
}

TEST(KeyChanges, InsertKeepsEntriesSortedAndApart)
{
    KeyChangeList list;
    juce::Random random(7);
    for (int i = 0; i < 300; ++i)
    {
        // Beats on a coarse grid with jitter below the tolerance, so that many land on an entry.
        const double beat = random.nextInt(40) * 0.5 + (random.nextDouble() - 0.5) * 1.0e-4;
        list.Insert(i, i % 7, beat);
        ASSERT_EQ(list.Find(beat, true)->key, i);
    }
    ASSERT_GT(list.GetNumEntries(), 30);
    for (int i = 1; i < list.GetNumEntries(); ++i)
        EXPECT_GE(list.GetEntry(i)->beat - list.GetEntry(i - 1)->beat, 1.0e-4) << i;

    // The bisection over a fixed list: an equal beat goes after the existing one.
    KeyChangeList fixed;
    for (const double beat : { 2.0, 4.0, 6.0, 8.0 })
        fixed.Insert(0, 0, beat);
    const std::pair<double, int> places[] = { { -1.0, 0 }, { 0.0, 1 }, { 1.0, 1 }, { 2.0, 2 }, { 5.0, 3 },
                                              { 6.0, 4 },  { 7.0, 4 }, { 8.0, 5 }, { 9.0, 5 } };
    for (const auto& [beat, index] : places)
        EXPECT_EQ(fixed.FindInsertIndex(beat), index) << beat;
}

TEST(KeyChanges, RemovingTheLastEntryLeavesAnEmptyListThatWritesNothing)
{
    KeyChangeList list;
    list.RemoveAt(1.0); // no entry there
    ASSERT_EQ(list.GetNumEntries(), 1);
    list.RemoveAt(0.00003);
    ASSERT_EQ(list.GetNumEntries(), 0);
    EXPECT_EQ(list.Find(2.0, false), nullptr);
    EXPECT_EQ(list.GetKeyAt(2.0), 0);
    EXPECT_EQ(list.GetModeAt(2.0), 0);
    EXPECT_EQ(KeyChangesTestDetail::WriteText(list), "<pattern/>");
    list.RemoveAt(0.0);
    list.WriteXml(nullptr);
    list.SetKeyAt(4.0, 3);
    EXPECT_EQ(KeyChangesTestDetail::Describe(list), juce::StringArray({ "3/0@4.00000" }));
}

TEST(KeyChanges, WriteAndReadRoundTripTheText)
{
    KeyChangeList list;
    list.SetKeyAt(0.0, 11);
    list.Insert(-3, 7, 1.0 / 3.0);
    list.Insert(4, 2, 0.1);
    list.Insert(2147483647, -2147483647 - 1, 123456.789);

    const auto text = KeyChangesTestDetail::WriteText(list);
    EXPECT_EQ(text, "<pattern><key_change_list>"
                    "<key_change key=\"11\" mode=\"0\" beat=\"0\"/>"
                    "<key_change key=\"4\" mode=\"2\" beat=\"0.1\"/>"
                    "<key_change key=\"-3\" mode=\"7\" beat=\"0.3333333333333333\"/>"
                    "<key_change key=\"2147483647\" mode=\"-2147483648\" beat=\"123456.789\"/>"
                    "</key_change_list></pattern>");

    const auto read = KeyChangesTestDetail::ReadText(text);
    EXPECT_EQ(KeyChangesTestDetail::WriteText(*read), text);
    EXPECT_EQ(read->GetEntry(2)->beat, 1.0 / 3.0);
}

TEST(KeyChanges, ReadingTakesDefaultsAndKeepsTheFileOrder)
{
    struct Case
    {
        const char* name;
        const char* xml;
        const char* expected; // entries after reading into a list holding 5/1@2 and 6/0@9
    };
    const Case cases[] = {
        { "no element", "<song><other/></song>", "5/1@2.00000|6/0@9.00000" },
        { "malformed document", "<song><key_change_list><key_change key=", "5/1@2.00000|6/0@9.00000" },
        { "empty element", "<song><key_change_list/></song>", "0/0@0.00000" },
        { "only other children", "<song><key_change_list><key/><KEY_CHANGE key=\"3\"/></key_change_list></song>",
          "0/0@0.00000" },
        { "missing attributes", "<song><key_change_list><key_change/><key_change beat=\"4\"/></key_change_list></song>",
          "0/0@0.00000|0/0@4.00000" },
        { "malformed numbers",
          "<song><key_change_list><key_change key=\"x\" mode=\"\" beat=\"abc\"/></key_change_list></song>",
          "0/0@0.00000" },
        { "nested list is not read", "<song><track><key_change_list><key_change key=\"3\"/></key_change_list></track></song>",
          "5/1@2.00000|6/0@9.00000" },
        { "file order kept",
          "<song><key_change_list><key_change key=\"5\" beat=\"8\"/><key_change key=\"2\" beat=\"0\"/>"
          "<key_change key=\"7\" mode=\"1\" beat=\"4\"/></key_change_list></song>",
          "5/0@8.00000|2/0@0.00000|7/1@4.00000" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KeyChangeList list;
        list.Insert(5, 1, 2.0);
        list.RemoveAt(0.0);
        list.Insert(6, 0, 9.0);
        const auto parent = juce::parseXML(juce::String(c.xml));
        list.ReadXml(parent.get());
        EXPECT_EQ(KeyChangesTestDetail::Describe(list).joinIntoString("|"), c.expected);
    }

    // Unsorted entries: the walk stops at the first entry after the beat.
    const auto unsorted = KeyChangesTestDetail::ReadText(
        "<song><key_change_list><key_change key=\"5\" beat=\"8\"/><key_change key=\"2\" beat=\"0\"/>"
        "<key_change key=\"7\" beat=\"4\"/></key_change_list></song>");
    EXPECT_EQ(unsorted->GetKeyAt(6.0), 5); // stops at 8: the first entry serves
    EXPECT_EQ(unsorted->GetKeyAt(9.0), 7); // all lie before 9: the last one holds
    EXPECT_EQ(unsorted->Find(0.0, true), nullptr); // hidden behind the entry at 8
    EXPECT_EQ(unsorted->Find(4.0, true), nullptr);
    EXPECT_EQ(unsorted->Find(8.0, true), unsorted->GetEntry(0));
}
