#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/XmlHelpers.h"

#include <chrono>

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

// The text repair alone: well-formed UTF-8 stays, a byte-order mark goes, every byte of a malformed
// sequence and every NUL becomes U+FFFD.
TEST(XmlHelpers, MakeXmlTextRepairsDamagedUtf8)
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
}

// What the framework's writer produces reads back as the same tree and writes back byte for byte:
// attribute order, escaped characters, text with its white space, line breaks of every format.
TEST(XmlHelpers, ReadsWhatTheWriterWritesByteForByte)
{
    juce::XmlElement song("song");
    song.setAttribute("zeta", 1);
    song.setAttribute("name", juce::String(juce::CharPointer_UTF8("Caf\xc3\xa9 <\"&'> \xf0\x9f\x8e\xb5 a\tb\nc\r")));
    song.setAttribute("bpm", 97.5);
    song.setAttribute("empty", "");
    song.setAttribute("alpha", "last");
    auto* track = song.createNewChildElement("track");
    track->setAttribute("uid", "0123456789abcdef0123456789abcdef");
    track->addTextElement("  text with <markup> & entities\nover two lines  ");
    for (int i = 0; i < 3000; ++i)
        song.createNewChildElement("note")->setAttribute("i", i);
    song.createNewChildElement("empty_element");

    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine(),
                                juce::XmlElement::TextFormat().withoutHeader() })
    {
        const auto text = song.toString(format);
        juce::String error = "stale";
        auto parsed = ParseXmlBytes(text.toRawUTF8(), text.getNumBytesAsUTF8(), &error);
        ASSERT_NE(parsed, nullptr) << error;
        EXPECT_TRUE(error.isEmpty()) << error;
        EXPECT_TRUE(parsed->isEquivalentTo(&song, false));
        EXPECT_EQ(parsed->toString(format), text);
    }
}

// Every reader of the program goes through one parser: what it reads (each case written back on one
// line, the framework's writer escaping everything outside ASCII) and what it refuses, always with a
// reason and quickly. Among the refusals: the texts that hung or over-read the framework's parser,
// one nested far deeper than any file of the program, and entity declarations, the "billion laughs"
// bomb among them (no entity is ever expanded, nothing outside the text is ever loaded).
TEST(XmlHelpers, ParsesOrRefusesWithAReason)
{
    const std::string deep = juce::String::repeatedString("<a>", 100000).toStdString()
                           + juce::String::repeatedString("</a>", 100000).toStdString();
    const std::string deepest = juce::String::repeatedString("<a>", maxXmlDepth).toStdString()
                              + juce::String::repeatedString("</a>", maxXmlDepth).toStdString();
    const std::string tooDeep = "<b>" + deepest + "</b>";
    std::string mostAttributes = "<a";
    for (int i = 1; i <= maxXmlAttributes; ++i)
        mostAttributes += " a" + std::to_string(i) + "=\"\"";
    const std::string manyAttributes = mostAttributes + " b=\"\"/>";
    mostAttributes += "/>";
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level)
    {
        bomb += " <!ENTITY lol" + std::to_string(level) + " \"";
        for (int k = 0; k < 10; ++k)
            bomb += level == 1 ? "&lol;" : "&lol" + std::to_string(level - 1) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<lolz>&lol9;</lolz>";

    juce::XmlElement written("song");
    written.setAttribute("name", "Cut");
    for (int i = 0; i < 20; ++i)
        written.createNewChildElement("track")->setAttribute("uid", i);
    const auto whole = written.toString().toStdString();

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* read;   // the element written back on one line; null when refused
        const char* reason; // null when read; else a part of the reason for the refusal
    };
    const Case cases[] = {
        { "as written", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<song b=\"2\" a=\"1\">\r\n  <track n=\"x\"/>\r\n</song>\r\n",
          "<song b=\"2\" a=\"1\"><track n=\"x\"/></song>", nullptr },
        { "byte-order mark, text with its spaces", "\xef\xbb\xbf<a> t </a>", "<a> t </a>", nullptr },
        { "declared in another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a n=\"\xc3\xa9\"/>",
          "<a n=\"&#233;\"/>", nullptr },
        { "bad UTF-8 repaired", "<song name=\"Caf\xc3\xa9\xff\"/>", "<song name=\"Caf&#233;&#65533;\"/>", nullptr },
        { "cut inside a sequence", "<a>end\xe2\x82</a>", "<a>end&#65533;&#65533;</a>", nullptr },
        { "NUL and control characters repaired", std::string("<a>x\0y\x01z\xef\xbf\xbf</a>", 15),
          "<a>x&#65533;y&#65533;z&#65533;</a>", nullptr },
        { "closed processing instructions skipped", "  <??>\n<?xml version=\"1.0\"?><a>E<?pi x?>F</a><?tail?>", "<a>EF</a>", nullptr },
        { "comments, CDATA, references", "<a>x<!-- c -->y<![CDATA[<raw>&amp;]]>&#65;&#x42;&#X43;&lt;</a>",
          "<a>xy&lt;raw&gt;&amp;amp;ABC&lt;</a>", nullptr },
        { "an unknown reference stays as written", "<a b=\"&nbsp;&#1;\">&unknown; & z</a>",
          "<a b=\"&amp;nbsp;&amp;#1;\">&amp;unknown; &amp; z</a>", nullptr },
        { "a document type without entities", "<!DOCTYPE a [ <!ATTLIST a d CDATA \"x\"> <!-- ']>' --> <?pi?> ]><a/>", "<a/>", nullptr },
        { "an external subset is not loaded", "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a>&u;</a>", "<a>&amp;u;</a>", nullptr },
        { "line ends in text as XML has them", "<a>x\r\ny\rz</a>", "<a>x\ny\nz</a>", nullptr },
        { "nested as deep as allowed", deepest, nullptr, nullptr },
        { "as many attributes as allowed", mostAttributes, nullptr, nullptr },

        { "nothing", "", nullptr, "no element" },
        { "only a declaration", "<?xml version=\"1.0\"?>", nullptr, "no element" },
        { "text", "text", nullptr, "line 1" },
        { "cut off in a tag", whole.substr(0, whole.size() / 2), nullptr, "line" },
        { "cut off before the last tag", whole.substr(0, whole.rfind("</song>")), nullptr, "line" },
        { "cut off in a value", "<song a=\"1>", nullptr, "line" },
        { "unquoted value", "<song a=1/>", nullptr, "line" },
        { "'<' in a value", "<song a=\"<\"/>", nullptr, "line" },
        { "mismatched tag", "<song><track></song>", nullptr, "mismatched tag" },
        { "two document elements", "<song/><song/>", nullptr, "junk after document element" },
        { "unclosed comment", "<song><!-- open</song>", nullptr, "line" },
        { "unclosed CDATA", "<song><![CDATA[open</song>", nullptr, "line" },
        { "unclosed processing instruction", "<song><?open</song>", nullptr, "unclosed processing instruction at byte 6" },
        { "hung the framework's parser", "<??><g r=\"\"m=\"\"n=\"\"><??>E", nullptr, "line" },
        { "over-read the framework's parser", "<song\xf9\xff\xff\xff\xfa\xff", nullptr, "line" },
        { "found by the fuzz target",
          "<sg d=\"0f\"w=\"1\"ir=\"3 <k r=\"99\"e=\"O\xef\xbf\xbd<?v\"?>\n<<!--so\"swd\" ui00<?-8\"?>\n[<", nullptr, "" },
        { "100,000 levels", deep, nullptr, "nested deeper than 256 levels" },
        { "one level too deep", tooDeep, nullptr, "nested deeper than 256 levels" },
        { "one attribute too many", manyAttributes, nullptr, "more than 1024 attributes" },
        { "billion laughs", bomb, nullptr, "declares the entity lol " },
        { "an entity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", nullptr, "declares the entity e " },
        { "an external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>", nullptr, "entity e " },
        { "a parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"/etc/passwd\"> %p;]><a/>", nullptr, "entity p " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        juce::String error = "stale";
        auto element = ParseXmlBytes(c.bytes.data(), c.bytes.size(), &error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        if (c.reason == nullptr)
        {
            ASSERT_NE(element, nullptr) << error;
            EXPECT_TRUE(error.isEmpty()) << error;
            if (c.read != nullptr)
                EXPECT_EQ(element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()), c.read);
        }
        else
        {
            EXPECT_EQ(element, nullptr);
            EXPECT_TRUE(error.isNotEmpty());
            EXPECT_TRUE(error.contains(c.reason)) << error;
        }
    }
}

TEST(XmlHelpers, ReadsFilesWithAReasonForEachRefusal)
{
    TestHome home;
    const auto file = home.GetFolder().getChildFile("damaged.xml");
    const std::string song = "<song name=\"Caf\xc3\xa9\xff\"/>";
    ASSERT_TRUE(file.replaceWithData(song.data(), song.size()));
    juce::String error;
    auto read = ReadXmlFile(file, &error);
    ASSERT_NE(read, nullptr) << error;
    EXPECT_EQ(read->getStringAttribute("name"), juce::String(juce::CharPointer_UTF8("Caf\xc3\xa9\xef\xbf\xbd")));

    ASSERT_TRUE(file.replaceWithText(""));
    EXPECT_EQ(ReadXmlFile(file, &error), nullptr);
    EXPECT_TRUE(error.contains("no element found")) << error;
    EXPECT_EQ(ReadXmlFile(home.GetFolder().getChildFile("missing.xml"), &error), nullptr);
    EXPECT_TRUE(error.contains("missing.xml")) << error;
}
