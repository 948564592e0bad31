#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "hosting/XmlHelpers.h"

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
