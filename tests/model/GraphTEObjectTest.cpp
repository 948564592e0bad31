#include <gtest/gtest.h>

#include "model/ChildListData.h"
#include "model/GraphTEObject.h"

namespace GraphTEObjectTestDetail
{
std::unique_ptr<juce::XmlElement> Parse(const juce::String& text)
{
    return juce::parseXML(text);
}

juce::String SingleLine(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

bool IsUidText(const juce::String& text)
{
    return text.length() == 32 && text.containsOnly("0123456789abcdef");
}
} // namespace GraphTEObjectTestDetail

TEST(GraphTEObject, NewObjectWritesTheBaseAttributesInTheirFixedOrder)
{
    GraphTEObject::Ptr object = new GraphTEObject();
    EXPECT_TRUE(GraphTEObjectTestDetail::IsUidText(object->GetUidText()));

    juce::XmlElement element("OBJECT");
    object->WriteXml(&element);
    EXPECT_EQ(GraphTEObjectTestDetail::SingleLine(element), "<OBJECT version=\"6\" build_number=\"9439\" name=\"\" name_set_by_user=\"0\" "
                                   "description=\"\" color=\"ffffffff\" uid=\"" + object->GetUidText() + "\"/>");

    // Attributes the caller wrote first keep their place; the colour has no leading zeros;
    // "selected" is never written.
    GraphTEObject::Ptr named = new GraphTEObject();
    named->SetName("Bass", true);
    named->SetDescription("low end");
    named->SetColour(0x0a0b0c0d);
    named->SetSelectedFlag(true);
    named->SetFormatVersion(8);
    juce::XmlElement ordered("TRACK");
    ordered.setAttribute("uid", "placeholder");
    named->WriteXml(&ordered);
    EXPECT_EQ(GraphTEObjectTestDetail::SingleLine(ordered), "<TRACK uid=\"" + named->GetUidText() + "\" version=\"8\" build_number=\"9439\" "
                                   "name=\"Bass\" name_set_by_user=\"1\" description=\"low end\" color=\"a0b0c0d\"/>");

    GraphTEObject::Ptr other = new GraphTEObject();
    EXPECT_NE(object->GetUid(), other->GetUid());
}

TEST(GraphTEObject, WrittenElementReadsBackIntoAnEqualObject)
{
    GraphTEObject::Ptr source = new GraphTEObject();
    source->SetName("Lead Synth", false);
    source->SetDescription("a \"quoted\" <text> & more");
    source->SetColour(0x80ff0000);
    juce::XmlElement element("OBJECT");
    source->WriteXml(&element);

    auto reparsed = GraphTEObjectTestDetail::Parse(element.toString());
    ASSERT_NE(reparsed, nullptr);
    GraphTEObject::Ptr copy = new GraphTEObject();
    ASSERT_TRUE(copy->ReadXml(reparsed.get()));
    EXPECT_EQ(copy->GetUid(), source->GetUid());
    EXPECT_EQ(copy->GetName(), "Lead Synth");
    EXPECT_FALSE(copy->GetNameSetByUser());
    EXPECT_EQ(copy->GetDescription(), source->GetDescription());
    EXPECT_EQ(copy->GetColour(), 0x80ff0000u);
    EXPECT_EQ(copy->GetLoadedVersion(), 6);
}

TEST(GraphTEObject, UidReading)
{
    // Without "uid" every read gives a new identity.
    auto noUid = GraphTEObjectTestDetail::Parse("<OBJECT name=\"x\"/>");
    GraphTEObject::Ptr object = new GraphTEObject();
    object->ReadXml(noUid.get());
    const auto first = object->GetUid();
    object->ReadXml(noUid.get());
    EXPECT_NE(object->GetUid(), first);
    EXPECT_FALSE(object->GetUid().isNull());
    EXPECT_TRUE(GraphTEObjectTestDetail::IsUidText(object->GetUidText()));

    // Dashes (and case) do not matter; the text is the undashed lower-case form.
    GraphTEObject::Ptr dashed = new GraphTEObject();
    GraphTEObject::Ptr plain = new GraphTEObject();
    dashed->ReadXml(GraphTEObjectTestDetail::Parse("<O uid=\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\"/>").get());
    plain->ReadXml(GraphTEObjectTestDetail::Parse("<O uid=\"3f2504e04f8911d39a0c0305e82c3301\"/>").get());
    EXPECT_EQ(dashed->GetUid(), plain->GetUid());
    EXPECT_EQ(dashed->GetUidText(), "3f2504e04f8911d39a0c0305e82c3301");

    // A short uid fills the missing bytes with zeros; a uid without any hexadecimal digit is
    // not taken as the null uid that every such element would share.
    GraphTEObject::Ptr shortUid = new GraphTEObject();
    shortUid->ReadXml(GraphTEObjectTestDetail::Parse("<O uid=\"ab-cd\"/>").get());
    EXPECT_EQ(shortUid->GetUidText(), "abcd" + juce::String::repeatedString("0", 28));
    GraphTEObject::Ptr junk1 = new GraphTEObject();
    GraphTEObject::Ptr junk2 = new GraphTEObject();
    junk1->ReadXml(GraphTEObjectTestDetail::Parse("<O uid=\"\"/>").get());
    junk2->ReadXml(GraphTEObjectTestDetail::Parse("<O uid=\"not-a-uid\"/>").get());
    EXPECT_FALSE(junk1->GetUid().isNull());
    EXPECT_FALSE(junk2->GetUid().isNull());
    EXPECT_NE(junk1->GetUid(), junk2->GetUid());
}

TEST(GraphTEObject, MissingAndMalformedAttributesTakeDefaults)
{
    GraphTEObject::Ptr object = new GraphTEObject();
    object->SetName("Keep", false);
    object->SetDescription("kept");
    object->SetColour(0xff123456);
    object->SetSelectedFlag(true);

    ASSERT_TRUE(object->ReadXml(GraphTEObjectTestDetail::Parse("<OBJECT/>").get()));
    EXPECT_EQ(object->GetName(), "Keep");
    EXPECT_TRUE(object->GetNameSetByUser()); // a missing flag counts the name as the user's
    EXPECT_EQ(object->GetDescription(), "kept");
    EXPECT_EQ(object->GetColour(), 0xff123456u);
    EXPECT_TRUE(object->IsSelected());
    EXPECT_EQ(object->GetLoadedVersion(), 0);

    ASSERT_TRUE(object->ReadXml(GraphTEObjectTestDetail::Parse("<OBJECT version=\"abc\" name_set_by_user=\"x\" selected=\"1\" "
                                      "color=\"#zz00ff00\" name=\"\"/>").get()));
    EXPECT_EQ(object->GetLoadedVersion(), 0);
    EXPECT_FALSE(object->GetNameSetByUser());
    EXPECT_EQ(object->GetName(), "");
    EXPECT_EQ(object->GetColour(), 0x0000ff00u);

    // Broken documents: what the parser rejects reads as nothing (false, object untouched); what
    // it salvages reads with defaults. Neither crashes.
    for (auto text : { "", "not xml at all", "<a><b></a>", "<OBJECT version=", "<OBJECT uid=\"12",
                       "<OBJECT name=\"\xff\xfe\" color=\"\" selected_child=\"-99999999999\"/>" })
    {
        auto element = GraphTEObjectTestDetail::Parse(text);
        GraphTEObject::Ptr plain = new GraphTEObject();
        ChildListData::Ptr list = new ChildListData();
        const auto uid = plain->GetUid();
        EXPECT_EQ(plain->ReadXml(element.get()), element != nullptr) << text;
        EXPECT_EQ(list->ReadXml(element.get()), element != nullptr) << text;
        if (element == nullptr)
            EXPECT_EQ(plain->GetUid(), uid);
        EXPECT_FALSE(plain->GetUid().isNull()) << text;
        EXPECT_FALSE(list->GetUid().isNull()) << text;
        EXPECT_EQ(list->GetNumChildren(), 0);
    }
    object->WriteXml(nullptr);
}

TEST(GraphTEObject, NamesAndCopies)
{
    GraphTEObject::Ptr object = new GraphTEObject();
    object->SetName("", true);
    EXPECT_FALSE(object->GetNameSetByUser());
    object->SetName("   ", true);
    EXPECT_EQ(object->GetName(), "   ");

    GraphTEObject::Ptr source = new GraphTEObject();
    source->SetName("Drums", true);
    source->SetDescription("kit");
    source->SetColour(0xff00ff00);
    source->SetSelectedFlag(true);
    object->CopyFrom(source.get());
    EXPECT_EQ(object->GetName(), "Drums");
    EXPECT_TRUE(object->GetNameSetByUser());
    EXPECT_EQ(object->GetDescription(), "kit");
    EXPECT_EQ(object->GetColour(), 0xff00ff00u);
    EXPECT_TRUE(object->IsSelected());
    EXPECT_NE(object->GetUid(), source->GetUid());
    object->CopyFrom(nullptr);
    object->CopyFrom(object.get());
    EXPECT_EQ(object->GetName(), "Drums");
}

TEST(GraphTEObject, AncestryIsByUidAndSurvivesAParentsDeletion)
{
    ChildListData::Ptr root = new ChildListData();
    ChildListData::Ptr middle = new ChildListData();
    GraphTEObject::Ptr leaf = new GraphTEObject();
    root->AddChild(middle.get(), -1);
    middle->AddChild(leaf.get(), -1);

    EXPECT_TRUE(root->IsAncestorOf(leaf.get()));
    EXPECT_TRUE(middle->IsAncestorOf(leaf.get()));
    EXPECT_FALSE(leaf->IsAncestorOf(root.get()));
    EXPECT_FALSE(root->IsAncestorOf(root.get()));
    EXPECT_FALSE(root->IsAncestorOf(nullptr));

    GraphTEObject::Ptr twin = new GraphTEObject();
    twin->SetUid(root->GetUid());
    EXPECT_TRUE(twin->IsAncestorOf(leaf.get()));

    // The parent holds the child, never the other way round; once the parent is gone a child
    // held elsewhere reads no parent instead of a dangling one.
    middle->RemoveChildObject(leaf.get());
    EXPECT_EQ(leaf->GetParent(), middle.get());
    EXPECT_EQ(leaf->getReferenceCount(), 1);
    root->RemoveChildAt(0, false);
    middle = nullptr;
    EXPECT_EQ(leaf->GetParent(), nullptr);
    EXPECT_FALSE(root->IsAncestorOf(leaf.get()));
}
