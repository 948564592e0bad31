#include <gtest/gtest.h>

#include "model/GraphTEObject.h"
#include "model/MidiEventRecord.h"
#include "server/DataVar.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace DataVarTestDetail
{
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

juce::String XmlText(const DataVar& value, int index)
{
    return value.WriteXml(index)->toString(juce::XmlElement::TextFormat().withoutHeader().singleLine());
}
} // namespace DataVarTestDetail

// Every reader on every kind: the wrong kind gives the reader's default, never a failure.
TEST(DataVar, ReadersOfEveryKind)
{
    int someObject = 0;
    MidiEventRecord record;
    struct Case
    {
        const char* label;
        DataVar value;
        int kind;
        int asInt;
        double asDouble;
        bool asBool;
        const char* asString;
        juce::uint32 asColour;
    };
    const Case cases[] = {
        { "empty", DataVar(), 0, 0, 0.0, false, "", 0xFFFFFFFFu },
        { "int 7", DataVar::FromInt(7), 1, 7, 7.0, true, "", 0xFFFFFFFFu },
        { "int 1", DataVar::FromInt(1), 1, 1, 1.0, true, "", 0xFFFFFFFFu },
        { "int 0", DataVar::FromInt(0), 1, 0, 0.0, false, "", 0xFFFFFFFFu },
        { "int -1", DataVar::FromInt(-1), 1, -1, -1.0, false, "", 0xFFFFFFFFu },
        { "colour", DataVar::FromColour(0x80112233u), 2, 0, 0.0, false, "", 0x80112233u },
        { "double 2.25", DataVar::FromDouble(2.25), 3, 2, 2.25, true, "", 0xFFFFFFFFu },
        { "double 0.00005", DataVar::FromDouble(0.00005), 3, 0, 0.00005, false, "", 0xFFFFFFFFu },
        { "double -0.0001", DataVar::FromDouble(-0.0001), 3, 0, -0.0001, true, "", 0xFFFFFFFFu },
        { "float 0.5", DataVar::FromFloat(0.5f), 3, 0, 0.5, true, "", 0xFFFFFFFFu },
        { "bool true", DataVar::FromBool(true), 4, 0, 1.0, true, "", 0xFFFFFFFFu },
        { "bool false", DataVar::FromBool(false), 4, 0, 0.0, false, "", 0xFFFFFFFFu },
        { "pointer", DataVar::FromObjectPointer(&someObject), 5, 0, 0.0, false, "", 0xFFFFFFFFu },
        { "pointer 7", DataVar::FromObjectPointer7(&someObject), 7, 0, 0.0, false, "", 0xFFFFFFFFu },
        { "string", DataVar::FromString("12"), 11, 0, 0.0, false, "12", 0xFFFFFFFFu },
        { "c string", DataVar::FromCString("true"), 11, 0, 0.0, false, "true", 0xFFFFFFFFu },
        { "null c string", DataVar::FromCString(nullptr), 11, 0, 0.0, false, "", 0xFFFFFFFFu },
        { "buffer", DataVar::FromBuffer(&record), 12, 0, 0.0, false, "", 0xFFFFFFFFu },
        { "object", DataVar::FromObject(nullptr), 13, 0, 0.0, false, "", 0xFFFFFFFFu },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.value.GetKind(), c.kind);
        EXPECT_EQ(c.value.IsEmpty(), c.kind == 0);
        EXPECT_EQ(c.value.GetInt(), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.GetDouble(), c.asDouble);
        EXPECT_EQ(c.value.GetBool(), c.asBool);
        EXPECT_EQ(c.value.GetString(), juce::String(c.asString));
        EXPECT_EQ(c.value.GetColour(), c.asColour);
        EXPECT_EQ(c.value.GetObjectPointer(), c.kind == 5 ? &someObject : nullptr);
        EXPECT_EQ(c.value.GetObjectPointer7(), c.kind == 7 ? &someObject : nullptr);
        EXPECT_EQ(c.value.GetBuffer(), c.kind == 12 ? &record : nullptr);
        EXPECT_EQ(c.value.GetObject(), nullptr);
    }
}

// A double reads as the nearest int, a half going to the even neighbour, whatever the current
// rounding mode, and never beyond the int range.
TEST(DataVar, DoubleToIntRounding)
{
    using DataVarTestDetail::intMax;
    using DataVarTestDetail::intMin;
    struct Case
    {
        double value;
        int expected;
    };
    const Case cases[] = {
        { 2.5, 2 },   { 3.5, 4 },   { 0.5, 0 },     { 1.5, 2 },     { -0.5, 0 },   { -1.5, -2 },
        { -2.5, -2 }, { 2.4999999, 2 }, { 2.5000001, 3 }, { -2.5000001, -3 }, { 7.0, 7 },
        { 1.0e12, intMax }, { -1.0e12, intMin }, { 2147483647.5, intMax }, { -2147483648.5, intMin },
        { std::numeric_limits<double>::infinity(), intMax },
        { -std::numeric_limits<double>::infinity(), intMin },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    const int savedMode = std::fegetround();
    for (int mode : { FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO })
    {
        std::fesetround(mode);
        for (const auto& c : cases)
            EXPECT_EQ(DataVar::FromDouble(c.value).GetInt(), c.expected) << c.value << " mode " << mode;
    }
    std::fesetround(savedMode);
}

TEST(DataVar, Equals)
{
    int a = 0, b = 0;
    MidiEventRecord recordA, recordB;
    GraphTEObject::Ptr objectA(new GraphTEObject()), objectB(new GraphTEObject());
    struct Case
    {
        const char* label;
        DataVar left;
        DataVar right;
        bool equal;
    };
    const Case cases[] = {
        { "two empty values", DataVar(), DataVar(), false },
        { "empty and int 0", DataVar(), DataVar::FromInt(0), false },
        { "int 3 and double 3.0", DataVar::FromInt(3), DataVar::FromDouble(3.0), false },
        { "int and bool", DataVar::FromInt(1), DataVar::FromBool(true), false },
        { "ints", DataVar::FromInt(-4), DataVar::FromInt(-4), true },
        { "different ints", DataVar::FromInt(4), DataVar::FromInt(5), false },
        { "doubles 1.00001 and 1.00009", DataVar::FromDouble(1.00001), DataVar::FromDouble(1.00009), true },
        { "doubles 1.0 and 1.00011", DataVar::FromDouble(1.0), DataVar::FromDouble(1.00011), false },
        { "float and double", DataVar::FromFloat(0.25f), DataVar::FromDouble(0.25), true },
        { "bools", DataVar::FromBool(false), DataVar::FromBool(false), true },
        { "different bools", DataVar::FromBool(true), DataVar::FromBool(false), false },
        { "colours", DataVar::FromColour(0xFF00FF00u), DataVar::FromColour(0xFF00FF00u), true },
        { "different colours", DataVar::FromColour(0xFF00FF00u), DataVar::FromColour(0xFE00FF00u), false },
        { "strings", DataVar::FromString("Bass"), DataVar::FromCString("Bass"), true },
        { "strings by case", DataVar::FromString("Bass"), DataVar::FromString("bass"), false },
        { "empty strings", DataVar::FromString({}), DataVar::FromString({}), true },
        { "same pointer", DataVar::FromObjectPointer(&a), DataVar::FromObjectPointer(&a), true },
        { "other pointer", DataVar::FromObjectPointer(&a), DataVar::FromObjectPointer(&b), false },
        { "pointer kinds 5 and 7", DataVar::FromObjectPointer(&a), DataVar::FromObjectPointer7(&a), false },
        { "same record", DataVar::FromBuffer(&recordA), DataVar::FromBuffer(&recordA), true },
        { "equal records, other address", DataVar::FromBuffer(&recordA), DataVar::FromBuffer(&recordB), false },
        { "same object", DataVar::FromObject(objectA.get()), DataVar::FromObject(objectA.get()), true },
        { "other object", DataVar::FromObject(objectA.get()), DataVar::FromObject(objectB.get()), false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.left.Equals(c.right), c.equal) << c.label;
        EXPECT_EQ(c.right.Equals(c.left), c.equal) << c.label << " (reversed)";
    }
}

// A setter writes its own field and the kind; the text of an earlier string stays behind and is
// seen again only through a string reader of kind 11.
TEST(DataVar, SettersChangeTheKind)
{
    DataVar value = DataVar::FromString("kept");
    value.SetInt(9);
    EXPECT_EQ(value.GetKind(), DataVar::kindInt);
    EXPECT_EQ(value.GetString(), juce::String());
    EXPECT_EQ(value.GetInt(), 9);

    value.SetBool(true);
    EXPECT_EQ(value.GetInt(), 0); // a bool never reads as an int
    EXPECT_TRUE(value.GetBool());

    value.SetFloat(-3.5f);
    EXPECT_EQ(value.GetKind(), DataVar::kindDouble);
    EXPECT_EQ(value.GetInt(), -4);

    value.SetColour(0x01020304u);
    EXPECT_EQ(value.GetColour(), 0x01020304u);
    EXPECT_EQ(value.GetDouble(), 0.0);
}

// Kind 13 holds a counted reference. The request-value copy (Assign, FromDataVar) leaves the
// object out; C++ copies and moves keep it.
TEST(DataVar, ObjectReferences)
{
    GraphTEObject::Ptr object(new GraphTEObject());
    GraphTEObject::Ptr other(new GraphTEObject());
    const int baseCount = object->getReferenceCount();
    {
        DataVar value = DataVar::FromObject(object.get());
        EXPECT_EQ(value.GetObject(), object.get());
        EXPECT_EQ(object->getReferenceCount(), baseCount + 1);

        const DataVar requestCopy = DataVar::FromDataVar(value);
        EXPECT_EQ(requestCopy.GetKind(), DataVar::kindObject);
        EXPECT_EQ(requestCopy.GetObject(), nullptr);

        // Assigning onto a value that holds another object releases it: the copy never names an
        // object other than the source's.
        DataVar target = DataVar::FromObject(other.get());
        target.Assign(value);
        EXPECT_EQ(target.GetKind(), DataVar::kindObject);
        EXPECT_EQ(target.GetObject(), nullptr);
        EXPECT_EQ(other->getReferenceCount(), baseCount);

        target.Assign(target); // self-assignment changes nothing
        EXPECT_EQ(target.GetKind(), DataVar::kindObject);

        DataVar cppCopy(value);
        EXPECT_EQ(cppCopy.GetObject(), object.get());
        EXPECT_EQ(object->getReferenceCount(), baseCount + 2);

        DataVar moved(std::move(cppCopy));
        EXPECT_EQ(moved.GetObject(), object.get());
        EXPECT_EQ(object->getReferenceCount(), baseCount + 2);

        // The value keeps the object alive when every other reference is gone.
        GraphTEObject* raw = object.get();
        object = nullptr;
        EXPECT_EQ(value.GetObject(), raw);
        EXPECT_EQ(raw->getReferenceCount(), 2);
        object = raw;

        value.SetObject(nullptr);
        EXPECT_EQ(value.GetKind(), DataVar::kindObject);
        EXPECT_EQ(value.GetObject(), nullptr);
        EXPECT_EQ(object->getReferenceCount(), baseCount + 1);
    }
    EXPECT_EQ(object->getReferenceCount(), baseCount);
}

// Assign copies payload, text and kind of every kind but 13.
TEST(DataVar, AssignCopiesPlainKinds)
{
    MidiEventRecord record;
    const DataVar sources[] = { DataVar(), DataVar::FromInt(5), DataVar::FromColour(0x11223344u),
                                DataVar::FromDouble(0.125), DataVar::FromBool(true),
                                DataVar::FromString("text"), DataVar::FromBuffer(&record) };
    for (const auto& source : sources)
    {
        DataVar target = DataVar::FromString("before");
        target.Assign(source);
        EXPECT_EQ(target.GetKind(), source.GetKind());
        EXPECT_TRUE(source.IsEmpty() || target.Equals(source)) << source.GetKind();
        EXPECT_EQ(target.GetString(), source.GetString());
        EXPECT_EQ(DataVar::FromDataVar(source).GetKind(), source.GetKind());
    }
}

TEST(DataVar, WritesXml)
{
    int pointee = 0;
    struct Case
    {
        DataVar value;
        int index;
        const char* xml;
    };
    const Case cases[] = {
        { DataVar::FromBool(true), 0, "<dvar index=\"0\" bool=\"1\"/>" },
        { DataVar::FromBool(false), 1, "<dvar index=\"1\" bool=\"0\"/>" },
        { DataVar::FromInt(-12), 2, "<dvar index=\"2\" int=\"-12\"/>" },
        { DataVar::FromDouble(0.5), 1, "<dvar index=\"1\" double=\"0.5\"/>" },
        { DataVar::FromDouble(120.0), 0, "<dvar index=\"0\" double=\"120.0\"/>" },
        { DataVar::FromString("a<b & \"c\""), 0, "<dvar index=\"0\" string=\"a&lt;b &amp; &quot;c&quot;\"/>" },
        { DataVar::FromString({}), 0, "<dvar index=\"0\" string=\"\"/>" },
        { DataVar(), 2, "<dvar index=\"2\"/>" },
        { DataVar::FromColour(0xFF336699u), 1, "<dvar index=\"1\"/>" },
        { DataVar::FromObjectPointer(&pointee), 0, "<dvar index=\"0\"/>" },
        { DataVar::FromObject(nullptr), 0, "<dvar index=\"0\"/>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataVarTestDetail::XmlText(c.value, c.index), juce::String(c.xml)) << c.xml;
}

TEST(DataVar, XmlRoundTrip)
{
    const DataVar values[] = {
        DataVar::FromInt(0), DataVar::FromInt(DataVarTestDetail::intMin), DataVar::FromInt(DataVarTestDetail::intMax),
        DataVar::FromDouble(0.1), DataVar::FromDouble(-123.456789), DataVar::FromDouble(2.5),
        DataVar::FromDouble(1.0e-9), DataVar::FromDouble(7.25e12), DataVar::FromBool(true),
        DataVar::FromBool(false), DataVar::FromString(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f" "e, \"quoted\" <tag>\nline")),
    };
    for (const auto& value : values)
    {
        const auto xml = DataVarTestDetail::XmlText(value, 1);
        const auto parsed = juce::parseXML(xml);
        ASSERT_NE(parsed, nullptr) << xml;
        EXPECT_EQ(parsed->getIntAttribute("index"), 1);

        DataVar read;
        EXPECT_TRUE(read.ReadXml(parsed.get())) << xml;
        EXPECT_EQ(read.GetKind(), value.GetKind()) << xml;
        EXPECT_TRUE(read.Equals(value)) << xml;
        EXPECT_EQ(read.GetInt(), value.GetInt()) << xml;
        EXPECT_EQ(read.GetString(), value.GetString()) << xml;
    }
    // Doubles of ordinary size keep every digit.
    for (double d : { 0.1, 2.5, -123.456789, 0.3333333333333333 })
    {
        DataVar read;
        read.ReadXml(juce::parseXML(DataVarTestDetail::XmlText(DataVar::FromDouble(d), 0)).get());
        EXPECT_EQ(read.GetDouble(), d);
    }
}

// The first typed attribute in the order string, double, int, bool sets the value; bad input
// leaves the value as it was or reads as 0, never a failure.
TEST(DataVar, ReadsXml)
{
    using DataVarTestDetail::intMax;
    using DataVarTestDetail::intMin;
    struct Case
    {
        const char* xml;
        bool read;
        int kind;
        const char* text;
        double number;
    };
    const Case cases[] = {
        { "<dvar index=\"0\" int=\"4\" string=\"four\"/>", true, 11, "four", 0.0 },
        { "<dvar int=\"4\" double=\"2.5\"/>", true, 3, "", 2.5 },
        { "<dvar bool=\"1\" int=\"-3\"/>", true, 1, "", -3.0 },
        { "<dvar bool=\"1\"/>", true, 4, "", 1.0 },
        { "<dvar bool=\"0\"/>", true, 4, "", 0.0 },
        { "<dvar bool=\"true\"/>", true, 4, "", 1.0 },
        { "<dvar bool=\"yes\"/>", true, 4, "", 1.0 },
        { "<dvar bool=\"\"/>", true, 4, "", 0.0 },
        { "<dvar string=\"\"/>", true, 11, "", 0.0 },
        { "<dvar int=\"abc\"/>", true, 1, "", 0.0 },
        { "<dvar int=\"\"/>", true, 1, "", 0.0 },
        { "<dvar double=\"xyz\"/>", true, 3, "", 0.0 },
        { "<dvar int=\"99999999999\"/>", true, 1, "", (double) intMax },
        { "<dvar int=\"-99999999999\"/>", true, 1, "", (double) intMin },
        { "<dvar index=\"1\"/>", false, 11, "before", 0.0 },
        { "<dvar INT=\"5\" String=\"x\"/>", false, 11, "before", 0.0 },
        { "<DVAR int=\"5\"/>", false, 11, "before", 0.0 },
        { "<value int=\"5\"/>", false, 11, "before", 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto element = juce::parseXML(juce::String(c.xml));
        ASSERT_NE(element, nullptr) << c.xml;
        DataVar value = DataVar::FromString("before");
        EXPECT_EQ(value.ReadXml(element.get()), c.read) << c.xml;
        EXPECT_EQ(value.GetKind(), c.kind) << c.xml;
        EXPECT_EQ(value.GetString(), juce::String(c.text)) << c.xml;
        EXPECT_DOUBLE_EQ(value.GetDouble(), c.number) << c.xml;
    }

    // Missing or unparsable XML gives no element: nothing is read.
    DataVar value = DataVar::FromInt(3);
    EXPECT_FALSE(value.ReadXml(nullptr));
    for (const char* broken : { "<dvar int=5/>", "", "dvar", "<dvar><" })
        EXPECT_FALSE(value.ReadXml(juce::parseXML(juce::String(broken)).get())) << broken;
    EXPECT_EQ(value.GetInt(), 3);
}
