#include <gtest/gtest.h>

#include "core/XmlTextParser.h"

#include <chrono>

// What the framework's writer produces reads back as the same tree.
TEST(XmlTextParser, ReadsWhatTheWriterWrites)
{
    juce::XmlElement song("song");
    song.setAttribute("name", juce::String(juce::CharPointer_UTF8("Caf\xc3\xa9 <\"&'> \xf0\x9f\x8e\xb5")));
    song.setAttribute("bpm", 97.5);
    song.setAttribute("empty", "");
    auto* track = song.createNewChildElement("track");
    track->setAttribute("uid", "0123456789abcdef0123456789abcdef");
    track->addTextElement("  text with <markup> & entities  ");
    for (int i = 0; i < 3000; ++i)
        song.createNewChildElement("note")->setAttribute("i", i);
    song.createNewChildElement("empty_element");

    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine(),
                                juce::XmlElement::TextFormat().withoutHeader() })
    {
        const auto text = song.toString(format);
        juce::String error;
        auto parsed = XmlTextParser::Parse(text, &error);
        ASSERT_NE(parsed, nullptr) << error;
        EXPECT_TRUE(parsed->isEquivalentTo(&song, false)) << text.substring(0, 200);
        EXPECT_TRUE(error.isEmpty());
    }
}

TEST(XmlTextParser, SkipsMarkupThatCarriesNoData)
{
    const char* text = "\xef\xbb\xbf"
                              "<?xml version=\"1.0\"?>\n<!DOCTYPE song [ <!ENTITY x \"]>\"> ]>\n<!-- c -->"
                              "<song a='1' b = \"&#65;&#x42;&lt;&unknown;\">a<!-- c -->b<?pi x?><![CDATA[<raw>&amp;]]>"
                              "<c/>\n  \n</song><!-- after --> ";
    juce::String error;
    auto parsed = XmlTextParser::Parse(juce::String(juce::CharPointer_UTF8(text)), &error);
    ASSERT_NE(parsed, nullptr) << error;
    EXPECT_EQ(parsed->getStringAttribute("a"), "1");
    EXPECT_EQ(parsed->getStringAttribute("b"), "AB<&unknown;");
    ASSERT_EQ(parsed->getNumChildElements(), 3);
    EXPECT_EQ(parsed->getChildElement(0)->getText(), "ab");
    EXPECT_EQ(parsed->getChildElement(1)->getText(), "<raw>&amp;");
    EXPECT_TRUE(parsed->getChildElement(2)->hasTagName("c"));
}

// Malformed texts are refused with a reason, quickly: among them the two that hung the framework's
// parser and one nested deeper than any file of the program.
TEST(XmlTextParser, RefusesMalformedTextsQuickly)
{
    const juce::String deep = juce::String::repeatedString("<a>", 100000) + juce::String::repeatedString("</a>", 100000);
    const juce::String cases[] = {
        "",
        "   ",
        "<?xml version=\"1.0\"?>",
        "text",
        "<song",
        "<song a=\"1>",
        "<song a=1/>",
        "<song a=\"<\"/>",
        "<song>",
        "<song><track></song>",
        "<song></songs>",
        "<song/><song/>",
        "<song/>tail",
        "<song><!-- open</song>",
        "<song><![CDATA[open</song>",
        "<song><?open</song>",
        "<!DOCTYPE open",
        "< song/>",
        "<??><g r=\"\"m=\"\"n=\"\"><??>E",
        "<sg d=\"0f\"w=\"1\"ir=\"3 <k r=\"99\"e=\"O\xef\xbf\xbd<?v\"?>\n<<!--so\"swd\" ui00<?-8\"?>\n[<",
        deep,
    };
    for (const auto& text : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        juce::String error;
        EXPECT_EQ(XmlTextParser::Parse(text, &error), nullptr) << text.substring(0, 80);
        EXPECT_TRUE(error.isNotEmpty()) << text.substring(0, 80);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << text.substring(0, 80);
    }

    // The deepest nesting that is read.
    const auto depth = XmlTextParser::maxDepth;
    const auto nested = juce::String::repeatedString("<a>", depth) + juce::String::repeatedString("</a>", depth);
    EXPECT_NE(XmlTextParser::Parse(nested), nullptr);
}
