#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/XmlHelpers.h"

TEST(XmlHelpers, ReadersAreNullSafeAndReadTextChildren)
{
    const auto xml = juce::parseXML("<root><name>Piano</name><empty/><count>12</count><flag>1</flag>"
                                    "<ratio>0.25</ratio><junk>abc</junk><nested><b>x</b></nested></root>");
    ASSERT_NE(xml, nullptr);

    EXPECT_EQ(GetXmlChildText(xml.get(), "name"), "Piano");
    EXPECT_EQ(GetXmlChildText(xml.get(), "empty"), "");
    EXPECT_EQ(GetXmlChildText(xml.get(), "nested"), ""); // first child is an element, not text
    EXPECT_EQ(GetXmlChildTextOr(xml.get(), "missing", "default"), "default");
    EXPECT_EQ(GetXmlChildTextOr(xml.get(), "empty", "default"), "");
    EXPECT_EQ(GetXmlChildInt(xml.get(), "count", -1), 12);
    EXPECT_EQ(GetXmlChildInt(xml.get(), "junk", -1), 0); // text that is not a number reads as 0
    EXPECT_EQ(GetXmlChildInt(xml.get(), "missing", -1), -1);
    EXPECT_TRUE(GetXmlChildBool(xml.get(), "flag", false));
    EXPECT_DOUBLE_EQ(GetXmlChildDouble(xml.get(), "ratio", 0.0), 0.25);
    EXPECT_TRUE(HasXmlChildElement(xml.get(), "empty"));
    EXPECT_FALSE(HasXmlChildElement(xml.get(), "b"));

    EXPECT_EQ(GetXmlChildText(nullptr, "name"), "");
    EXPECT_EQ(GetXmlChildInt(nullptr, "count", 7), 7);
    EXPECT_FALSE(HasXmlChildElement(nullptr, "x"));
    EXPECT_EQ(AddXmlTextElement(nullptr, "x", "y"), nullptr);
}

TEST(XmlHelpers, WritersRoundTrip)
{
    juce::XmlElement root("root");
    AddXmlTextElement(&root, "text", "a < b & \"c\"");
    AddXmlBoolElement(&root, "on", true);
    AddXmlIntElement(&root, "n", -42);
    AddXmlDoubleElement(&root, "d", 0.1);
    AddXmlDoubleElement(&root, "precise", 0.5011872336272722);
    AddXmlChildElement(&root, "marker");

    const auto back = juce::parseXML(root.toString());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(GetXmlChildText(back.get(), "text"), "a < b & \"c\"");
    EXPECT_EQ(GetXmlChildText(back.get(), "on"), "1");
    EXPECT_EQ(GetXmlChildInt(back.get(), "n", 0), -42);
    EXPECT_EQ(GetXmlChildDouble(back.get(), "d", 0.0), 0.1);
    EXPECT_EQ(GetXmlChildText(back.get(), "precise"), "0.5011872336272722"); // every digit kept
    EXPECT_TRUE(HasXmlChildElement(back.get(), "marker"));
}

TEST(XmlHelpers, WriteKeepsNumberedBackupsAndNeverTruncates)
{
    TestHome home;
    const auto file = home.GetFolder().getChildFile("deep/folder/options.xml");
    juce::XmlElement first("g_options");
    first.setAttribute("v", 1);
    ASSERT_TRUE(WriteXmlFileWithBackup(first, file, true)); // creates the folders, no backup yet
    EXPECT_FALSE(file.getSiblingFile("Backup").exists());

    juce::XmlElement second("g_options");
    second.setAttribute("v", 2);
    ASSERT_TRUE(WriteXmlFileWithBackup(second, file, true));
    ASSERT_TRUE(WriteXmlFileWithBackup(second, file, true));
    const auto backups = file.getSiblingFile("Backup");
    EXPECT_EQ(juce::parseXML(backups.getChildFile("options.xml.0.backup"))->getIntAttribute("v"), 1);
    EXPECT_EQ(juce::parseXML(backups.getChildFile("options.xml.1.backup"))->getIntAttribute("v"), 2);
    EXPECT_FALSE(backups.getChildFile("options.xml.2.backup").exists());

    const auto before = file.loadFileAsString();
    for (int failAfter : { 0, 10, 40 })
    {
        SetXmlWriteFaultForTesting(failAfter);
        juce::XmlElement third("g_options");
        third.setAttribute("v", 3);
        EXPECT_FALSE(WriteXmlFileWithBackup(third, file, false)) << failAfter;
        SetXmlWriteFaultForTesting(-1);
        EXPECT_EQ(file.loadFileAsString(), before) << failAfter;
    }
    // nothing of the broken writes is left beside the file
    EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false).size(), 1);
}

// Damaged bytes read as far as they can: well-formed UTF-8 stays, a byte-order mark goes, every
// byte of a malformed sequence and every NUL becomes U+FFFD. The framework's parser used to read
// past the end of a text that ended inside a malformed sequence (found by the song reader's fuzz
// target).
TEST(XmlHelpers, ReadsDamagedBytesSafely)
{
    const juce::String replacement = juce::String::charToString((juce::juce_wchar) 0xfffd);
    struct Case
    {
        std::string bytes;
        juce::String expected;
    };
    const Case cases[] = {
        { "plain", "plain" },
        { "\xef\xbb\xbf<a/>", "<a/>" },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", juce::CharPointer_UTF8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5") },
        { "a\xffz", "a" + replacement + "z" },
        { "\xc0\xaf", replacement + replacement },               // overlong slash
        { "\xed\xa0\x80", replacement + replacement + replacement }, // surrogate
        { "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement }, // above U+10FFFF
        { "end\xe2\x82", "end" + replacement + replacement },     // cut inside a sequence
        { std::string("a\0b", 3), "a" + replacement + "b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeXmlText(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes;

    const std::string crash = "<song\xf9\xff\xff\xff\xfa\xff";
    EXPECT_EQ(ParseXmlBytes(crash.data(), crash.size()), nullptr);
    // These used to hang the parser: the unclosed one is now refused, the closed one read.
    const std::string hang = "<??><g r=\"\"m=\"\"n=\"\"><??>E";
    EXPECT_EQ(ParseXmlBytes(hang.data(), hang.size()), nullptr);
    const std::string closed = "<g><?pi?>E</g>";
    auto element = ParseXmlBytes(closed.data(), closed.size());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getAllSubText(), "E");
    const std::string song = "<song name=\"Caf\xc3\xa9\xff\"/>";
    auto parsed = ParseXmlBytes(song.data(), song.size());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->getStringAttribute("name"), juce::String(juce::CharPointer_UTF8("Caf\xc3\xa9")) + replacement);

    TestHome home;
    const auto file = home.GetFolder().getChildFile("damaged.xml");
    ASSERT_TRUE(file.replaceWithData(song.data(), song.size()));
    ASSERT_NE(ReadXmlFile(file), nullptr);
    EXPECT_EQ(ReadXmlFile(home.GetFolder().getChildFile("missing.xml")), nullptr);
}
