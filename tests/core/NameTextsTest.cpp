#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/NameTexts.h"
#include "platform/PlatformFolders.h"

// Loads a small German word list as the interface strings for one test.
class NameTextsTranslated : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
            "language: German\n"
            "\"Track\" = \"Spur\"\n"
            "\"Track copy\" = \"Spur Kopie\"\n"
            "\"Track 0\" = \"Spur null\"\n"
            "\"Bass\" = \"Bass-Spur\"\n",
            false));
    }
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings(nullptr); }
};

TEST_F(NameTextsTranslated, TranslateNumberedName)
{
    struct Case
    {
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        { "Track", "Spur" },
        { "Track 3", "Spur 3" },
        { "Track 12", "Spur 12" },
        { "Track 3 copy 3", "Spur Kopie 3" },   // every " 3" is removed before the lookup
        { "Track 0", "Spur null" },             // 0 is no number: the whole name is looked up
        { "Track 03", "Track 03" },             // " 3" is not its end: looked up whole, not found
        { "Track3", "Track3" },                 // no blank before the number
        { "Bass 123456789012345678901", "Bass-Spur 123456789012345678901" },
        { "Lead 7", "Lead 7" },                 // no translation: the name itself
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateNumberedName(c.name), juce::String(c.result)) << c.name;
}

TEST(NameTexts, IncrementNameNumber)
{
    struct Case
    {
        const char* name;
        const char* next;
    };
    const Case cases[] = {
        { "Bass", "Bass 2" },
        { "Bass 2", "Bass 3" },
        { "Bass 2   ", "Bass 3" },
        { "Bass 9", "Bass 10" },
        { "Bass 99", "Bass 100" },
        { "Take 007", "Take 008" },
        { "Take 009", "Take 0010" },   // the digits of the number are replaced, its zeros stay
        { "Track3", "Track3 2" },      // no blank in the name
        { "My Track3", "My Track4" },
        { " 5", " 5 2" },              // the last blank is the first character
        { "Bass 0", "Bass 0 2" },
        { "Mix 18446744073709551615", "Mix 18446744073709551616" },
        { "", " 2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IncrementNameNumber(c.name), juce::String(c.next)) << c.name;
}

TEST(NameTexts, AlignmentNames)
{
    const char* const names[] = { "auto", "bottom", "top", "left", "right", "center" };
    for (int value = 1; value <= 6; ++value)
    {
        EXPECT_EQ(AlignmentToName(value), juce::String(names[value - 1]));
        EXPECT_EQ(AlignmentFromName(names[value - 1]), value);
    }
    EXPECT_EQ(AlignmentFromName("Center"), 1);
    EXPECT_EQ(AlignmentFromName(" top"), 1);
    EXPECT_EQ(AlignmentFromName(""), 1);
    EXPECT_EQ(AlignmentToName(0), "auto");
    EXPECT_EQ(AlignmentToName(7), "auto");
}

TEST(NameTexts, ProcessorKindLabel)
{
    const int streamProcessor = 11, liveControl = 34, track = 3;
    struct Case
    {
        int type;
        const char* label;
    };
    // The generator slot (index 2) labelled by its built-in processor type.
    const Case generatorCases[] = {
        { -1, "Plugin" },     { 0, "Plugin" },      { 1, "Effect" },      { 9, "Effect" },
        { 10, "Instrument" }, { 14, "Instrument" }, { 15, "Plugin" },     { 19, "Plugin" },
        { 20, "Effect" },     { 23, "Effect" },     { 24, "Instrument" }, { 25, "Effect" },
        { 26, "Instrument" }, { 29, "Effect" },     { 30, "Plugin" },     { 33, "Effect" },
        { 34, "Plugin" },     { 35, "Instrument" }, { 36, "Plugin" },
    };
    for (const auto& c : generatorCases)
    {
        EXPECT_EQ(GetProcessorKindLabel(streamProcessor, 2, 2, c.type), juce::String(c.label)) << c.type;
        EXPECT_EQ(GetProcessorKindLabel(streamProcessor, 3, 2, c.type), "Effect") << c.type;
    }
    EXPECT_EQ(GetProcessorKindLabel(liveControl, 0, 0, 10), "Live Control");
    EXPECT_EQ(GetProcessorKindLabel(track, 0, 0, 10), "");
}

TEST(NameTexts, NumberTexts)
{
    struct SizeCase
    {
        juce::int64 bytes;
        const char* text;
    };
    const juce::int64 gib = (juce::int64) 1 << 30;
    const SizeCase sizes[] = {
        { 0, "0" },
        { 1023, "1023" },
        { 1024, "1KB" },
        { 1048575, "1023KB" },
        { 1048576, "1MB" },
        { gib * 5 / 2, "2560MB" },
        { 10 * gib - 1, "10239MB" },
        { 10 * gib, "10GB" },
        { 25 * gib + 12345, "25GB" },
    };
    for (const auto& c : sizes)
        EXPECT_EQ(FormatByteSize(c.bytes), juce::String(c.text)) << c.bytes;

    struct CountCase
    {
        juce::int64 value;
        const char* text;
    };
    const CountCase counts[] = {
        { 0, "0" },           { 999, "999" },           { 1000, "1,000" },
        { 999999, "999,999" }, { 1234567, "1,234,567" }, { 9223372036854775807LL, "9,223,372,036,854,775,807" },
        { -1234, "-1,234" },
    };
    for (const auto& c : counts)
        EXPECT_EQ(FormatWithThousandsSeparators(c.value), juce::String(c.text)) << c.value;
}

TEST(NameTexts, UserDisplayName)
{
    EXPECT_EQ(GetUserDisplayName("Ana", "ana@example.org"), "Ana");
    EXPECT_EQ(GetUserDisplayName("", " ana b @example.org"), "anab");
    EXPECT_EQ(GetUserDisplayName("", "a@b@c"), "a");
    EXPECT_EQ(GetUserDisplayName("", "no address"), "noaddress");
    EXPECT_EQ(GetUserDisplayName("", ""), "");
}

TEST(NameTexts, ChildElementText)
{
    const auto xml = juce::parseXML("<reply><title>  First <b>bold</b> \n</title><title>Second</title>"
                                    "<alt> Fallback </alt><empty/></reply>");
    ASSERT_NE(xml, nullptr);

    EXPECT_EQ(GetChildElementText(xml.get(), "title"), "First bold");
    EXPECT_EQ(GetChildElementText(xml.get(), "missing", "alt"), "Fallback");
    EXPECT_EQ(GetChildElementText(xml.get(), "title", "alt"), "First bold");
    EXPECT_EQ(GetChildElementText(xml.get(), "missing"), "");
    EXPECT_EQ(GetChildElementText(xml.get(), "missing", "other"), "");
    EXPECT_EQ(GetChildElementText(xml.get(), "empty"), "");
    EXPECT_EQ(GetChildElementText(nullptr, "title", "alt"), "");
}

TEST(NameTexts, DefaultDeviceNameIsTheComputerName)
{
    const auto name = GetDefaultDeviceName();
    EXPECT_TRUE(name.isNotEmpty());
    EXPECT_LE(name.length(), 127);
    EXPECT_TRUE(PlatformFolders::GetComputerName().startsWith(name));
}
