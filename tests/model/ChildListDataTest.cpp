#include <gtest/gtest.h>

#include "model/ChildListData.h"

#include <functional>
#include <vector>

namespace ChildListDataTestDetail
{
ChildListData::Ptr MakeList(const std::vector<const char*>& names)
{
    ChildListData::Ptr list = new ChildListData();
    for (auto* name : names)
    {
        GraphTEObject::Ptr child = new GraphTEObject();
        child->SetName(name, false);
        list->AddChild(child.get(), -1);
    }
    return list;
}

// "A B -": the children's names in order, "-" for an empty entry.
juce::String Names(const ChildListData& list)
{
    juce::StringArray names;
    for (int i = 0; i < list.GetNumChildren(); ++i)
        names.add(list.GetChild(i) != nullptr ? list.GetChild(i)->GetName() : "-");
    return names.joinIntoString(" ");
}

// "010": the children's selected flags, "-" for an empty entry.
juce::String Flags(const ChildListData& list)
{
    juce::String flags;
    for (int i = 0; i < list.GetNumChildren(); ++i)
        flags << (list.GetChild(i) == nullptr ? "-" : list.GetChild(i)->IsSelected() ? "1" : "0");
    return flags;
}

struct ListCase
{
    const char* what;
    std::vector<const char*> names;   // owns its elements: a case's initializer list dies with the table's construction
    int selectFirst; // SelectChild (n, true) before the operation; -2 = leave the append's selection
    std::function<bool(ChildListData&)> operation;
    bool result;
    const char* namesAfter;
    int storedAfter;
    int selectedAfter;
    const char* flagsAfter;
};
} // namespace ChildListDataTestDetail

TEST(ChildListData, NewListWritesTheBaseAttributesThenSelectedChild)
{
    ChildListData::Ptr list = new ChildListData();
    juce::XmlElement element("SONG");
    list->WriteXml(&element);
    EXPECT_EQ(element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              "<SONG version=\"6\" build_number=\"9439\" name=\"\" name_set_by_user=\"0\" description=\"\" "
              "color=\"ffffffff\" uid=\"" + list->GetUidText() + "\" selected_child=\"-1\"/>");
    EXPECT_EQ(list->GetNumChildren(), 0);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
}

TEST(ChildListData, ReadsSelectedChildButAnEmptyListSelectsNothing)
{
    ChildListData::Ptr list = new ChildListData();
    auto element = juce::parseXML("<SONG selected_child=\"3\"/>");
    ASSERT_TRUE(list->ReadXml(element.get()));
    EXPECT_EQ(list->GetStoredSelectedIndex(), 3);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_EQ(list->GetChild(-1), nullptr);

    ASSERT_TRUE(list->ReadXml(juce::parseXML("<SONG selected_child=\"junk\"/>").get()));
    EXPECT_EQ(list->GetStoredSelectedIndex(), 0);
    ASSERT_TRUE(list->ReadXml(juce::parseXML("<SONG/>").get()));
    EXPECT_EQ(list->GetStoredSelectedIndex(), -1);
}

TEST(ChildListData, ListRules)
{
    using ChildListDataTestDetail::ListCase;
    GraphTEObject::Ptr extra = new GraphTEObject();
    extra->SetName("D", false);

    const std::vector<ListCase> cases {
        { "append three selects the third", { "A", "B", "C" }, -2,
          [](ChildListData&) { return true; }, true, "A B C", 2, 2, "001" },
        { "remove the selected last child", { "A", "B", "C" }, 2,
          [](ChildListData& l) { l.RemoveChildAt(2, false); return true; }, true, "A B", 1, 1, "00" },
        { "remove the only child", { "A" }, 0,
          [](ChildListData& l) { l.RemoveChildAt(0, false); return true; }, true, "", 0, -1, "" },
        { "remove before the selected child selects the next by position", { "A", "B", "C" }, 1,
          [](ChildListData& l) { l.RemoveChildAt(0, false); return true; }, true, "B C", 1, 1, "10" },
        { "remove before a selected last child keeps it selected", { "A", "B", "C" }, 2,
          [](ChildListData& l) { l.RemoveChildAt(0, false); return true; }, true, "B C", 1, 1, "01" },
        { "remove outside the list", { "A", "B" }, 1,
          [](ChildListData& l) { l.RemoveChildAt(7, false); l.RemoveChildAt(-1, false); return true; },
          true, "A B", 1, 1, "01" },
        { "keep place leaves an empty entry", { "A", "B", "C" }, 0,
          [](ChildListData& l) { l.RemoveChildAt(1, true); return true; }, true, "A - C", 0, 0, "1-0" },
        { "keep place past the end appends an empty entry", { "A", "B" }, 0,
          [](ChildListData& l) { l.RemoveChildAt(5, true); return true; }, true, "A B -", 0, 0, "10-" },
        { "remove object not in the list", { "A", "B" }, 0,
          [&](ChildListData& l) { l.RemoveChildObject(extra.get()); l.RemoveChildObject(nullptr); return true; },
          true, "A B", 0, 0, "10" },
        { "move the first child to the end", { "A", "B", "C" }, 0,
          [](ChildListData& l) { return l.MoveChild(0, -1); }, true, "B C A", 2, 2, "001" },
        { "move past the end goes last", { "A", "B", "C" }, 1,
          [](ChildListData& l) { return l.MoveChild(0, 9); }, true, "B C A", 2, 2, "100" },
        { "move with a negative position", { "A", "B", "C" }, 1,
          [](ChildListData& l) { return l.MoveChild(-2, 0); }, false, "A B C", 1, 1, "010" },
        { "swap first and last keeps the selection", { "A", "B", "C" }, 2,
          [](ChildListData& l) { return l.SwapChildren(0, -1); }, true, "C B A", 2, 2, "100" },
        { "swap with a negative position", { "A", "B", "C" }, 2,
          [](ChildListData& l) { return l.SwapChildren(-3, 1); }, false, "A B C", 2, 2, "001" },
        { "select outside the list clears an exclusive selection", { "A", "B", "C" }, 1,
          [](ChildListData& l) { l.SelectChild(5, true); return true; }, true, "A B C", -1, -1, "000" },
        { "select outside the list with nothing selected leaves the flags", { "A", "B", "C" }, -2,
          [](ChildListData& l) { l.SelectChild(-1, false); l.SelectChild(5, true); return true; },
          true, "A B C", -1, -1, "001" },
        { "any negative index selects nothing", { "A", "B" }, 0,
          [](ChildListData& l) { l.SelectChild(-7, true); return true; }, true, "A B", -1, -1, "00" },
        { "select without exclusive adds a flag", { "A", "B", "C" }, 0,
          [](ChildListData& l) { l.SelectChild(2, false); return true; }, true, "A B C", 2, 2, "101" },
        { "deselect all", { "A", "B", "C" }, 1,
          [](ChildListData& l) { l.SelectChild(2, false); l.DeselectAll(); return true; }, true, "A B C", -1, -1, "000" },
        { "insert past the end appends and selects it", { "A", "B" }, 0,
          [&](ChildListData& l) { l.AddChild(extra.get(), 9); return true; }, true, "A B D", 2, 2, "001" },
        { "insert in the middle", { "A", "B" }, 0,
          [&](ChildListData& l) { l.AddChild(extra.get(), 1); return true; }, true, "A D B", 1, 1, "010" },
        { "append a child already held adds no entry and selects it", { "A", "B", "C" }, 0,
          [](ChildListData& l) { l.AppendChild(l.GetChild(1)); return true; }, true, "A B C", 1, 1, "010" },
        { "add null does nothing", { "A" }, 0,
          [](ChildListData& l) { l.AddChild(nullptr, -1); l.AppendChild(nullptr); return true; }, true, "A", 0, 0, "1" },
        { "clear", { "A", "B", "C" }, 1,
          [](ChildListData& l) { l.Clear(); return true; }, true, "", -1, -1, "" },
        { "sort in natural order without case", { "Track 10", "track 2", "Track 1" }, 2,
          [](ChildListData& l) { l.SortChildren(); return true; }, true, "Track 1 track 2 Track 10", 2, 2, "100" },
        { "sort puts empty entries last", { "b", "-", "A" }, 0,
          [](ChildListData& l) { l.RemoveChildAt(1, true); l.SortChildren(); return true; }, true, "A b -", 0, 0, "01-" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto list = ChildListDataTestDetail::MakeList(c.names);
        if (c.selectFirst != -2)
            list->SelectChild(c.selectFirst, true);

        EXPECT_EQ(c.operation(*list), c.result);
        EXPECT_EQ(ChildListDataTestDetail::Names(*list), c.namesAfter);
        EXPECT_EQ(list->GetStoredSelectedIndex(), c.storedAfter);
        EXPECT_EQ(list->GetSelectedIndex(), c.selectedAfter);
        EXPECT_EQ(ChildListDataTestDetail::Flags(*list), c.flagsAfter);
        list->RemoveChildObject(extra.get());
    }
}

TEST(ChildListData, UniqueChildNames)
{
    auto list = ChildListDataTestDetail::MakeList({ "Bass", "Bass 2", "Drums 9", "Drums 10", "Lead 2" });
    EXPECT_EQ(list->MakeUniqueChildName("  Bass "), "Bass 3");
    EXPECT_EQ(list->MakeUniqueChildName("Drums 9"), "Drums 11");
    EXPECT_EQ(list->MakeUniqueChildName("Lead"), "Lead");
    EXPECT_EQ(list->MakeUniqueChildName("Lead 2"), "Lead 3");
    EXPECT_EQ(list->MakeUniqueChildName("bass"), "bass");
    EXPECT_EQ(list->MakeUniqueChildName("   "), "");
    list->RemoveChildAt(0, true);
    EXPECT_EQ(list->MakeUniqueChildName("Bass"), "Bass");
}

TEST(ChildListData, LookupsAndRenames)
{
    auto list = ChildListDataTestDetail::MakeList({ "Kick", "Snare", "kick" });
    auto* snare = list->GetChild(1);

    EXPECT_EQ(list->FindChildIndexByName("kick"), 2);
    EXPECT_EQ(list->FindChildIndexByName("Hat"), -1);
    EXPECT_EQ(list->FindChildIndexByUid(snare->GetUidText()), 1);
    EXPECT_EQ(list->FindChildIndexByUid(snare->GetUid().toDashedString()), -1); // the text must match exactly
    EXPECT_EQ(list->FindChildIndexByUuid(snare->GetUid()), 1);
    EXPECT_EQ(list->IndexOfChildObject(snare), 1);
    EXPECT_EQ(list->FindChildIndex(nullptr), -1);
    EXPECT_EQ(list->GetChild(9), nullptr);
    EXPECT_EQ(list->GetChild(-1), list->GetChild(2));

    // A different object with the same uid is found by uid, not by identity.
    GraphTEObject::Ptr twin = new GraphTEObject();
    twin->SetUid(snare->GetUid());
    EXPECT_EQ(list->FindChildIndex(twin.get()), 1);
    EXPECT_EQ(list->IndexOfChildObject(twin.get()), -1);

    EXPECT_EQ(list->RenameChild(1, "Clap", true), "Clap");
    EXPECT_TRUE(snare->GetNameSetByUser());
    EXPECT_EQ(list->RenameChild(-1, "Nope", true), "");
    EXPECT_EQ(list->RenameChild(17, "Nope", true), "");
    EXPECT_EQ(list->RenameChildByName("Kick", "Kick", true), "Kick");
    EXPECT_EQ(list->RenameChildByName("Kick", "Bass Drum", false), "Bass Drum");
    EXPECT_EQ(list->RenameChildByName("Missing", "X", false), "");
    EXPECT_EQ(ChildListDataTestDetail::Names(*list), "Bass Drum Clap kick");
}

TEST(ChildListData, NestedSelectionAndReferences)
{
    ChildListData::Ptr song = new ChildListData();
    ChildListData::Ptr first = new ChildListData();
    ChildListData::Ptr second = new ChildListData();
    EXPECT_EQ(first->GetParentSelectedIndex(), -1);
    song->AddChild(first.get(), -1);
    song->AddChild(second.get(), -1);
    EXPECT_EQ(first->GetParentSelectedIndex(), 1);
    song->SelectChild(0, true);
    EXPECT_EQ(second->GetParentSelectedIndex(), 0);

    // The list holds one reference per entry and releases it on removal and on destruction.
    EXPECT_EQ(second->getReferenceCount(), 2);
    song->RemoveChildAt(1, false);
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_EQ(second->GetParent(), song.get());
    song = nullptr;
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(second->GetParent(), nullptr);

    // CopyFrom copies the stored selection but no children.
    auto source = ChildListDataTestDetail::MakeList({ "A", "B" });
    source->SetName("Rack", false);
    ChildListData::Ptr copy = new ChildListData();
    copy->CopyFrom(source.get());
    EXPECT_EQ(copy->GetName(), "Rack");
    EXPECT_EQ(copy->GetStoredSelectedIndex(), 1);
    EXPECT_EQ(copy->GetNumChildren(), 0);
}
