#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/SfzTextReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <random>

namespace SfzTextReaderTestDetail
{
juce::String DescribeNode(const juce::ValueTree& node)
{
    juce::StringArray properties;
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName(i);
        properties.add(name.toString() + "=" + node[name].toString());
    }
    return node.getType().toString() + ": " + properties.joinIntoString(", ");
}

// The root and then each child, one per line.
juce::String DescribeTree(const juce::ValueTree& tree)
{
    juce::StringArray lines { DescribeNode(tree) };
    for (const auto& child : tree)
        lines.add(DescribeNode(child));
    return lines.joinIntoString("\n");
}
} // namespace SfzTextReaderTestDetail

TEST(SfzTextReader, ReadsHeadersAndOpcodesInFileOrder)
{
    using namespace SfzTextReaderTestDetail;
    const auto tree = ParseSfzTextToTree("<group> lovel=1\n"
                                         "hivel=64\n"
                                         "<region> sample=Bass Drum 1.wav key=36\n"
                                         "<region> sample=Snare.wav key=38 // backing\n");
    EXPECT_EQ(DescribeTree(tree), "SFZTree: \n"
                                  "group: lovel=1, hivel=64\n"
                                  "region: sample=Bass Drum 1.wav, key=36\n"
                                  "region: sample=Snare.wav, key=38");
    EXPECT_EQ(tree.getChild(1)["sample"].toString(), "Bass Drum 1.wav");
}

TEST(SfzTextReader, ReadsTheFixtureFile)
{
    using namespace SfzTextReaderTestDetail;
    const juce::File fixture(juce::String(TESSARO_TEST_DATA_DIR) + "/core/data/DrumKit.sfz");
    ASSERT_TRUE(fixture.existsAsFile());
    EXPECT_EQ(DescribeTree(ParseSfzToTree(fixture)), "SFZTree: default_volume=-3\n"
                                                     "control: default_path=Samples\\Drums\\\n"
                                                     "global: ampeg_release=0.4, volume=-6\n"
                                                     "group: lovel=1, hivel=64\n"
                                                     "region: sample=Bass Drum 1.wav, key=36\n"
                                                     "region: sample=Snare.wav, key=38\n"
                                                     "region: sample=Hat Closed.wav, key=43, tune=-5\n"
                                                     "region: sample=Broken.wav\n"
                                                     "curve: curve_index=7, v000=0, v127=1\n"
                                                     "region: sample=Tom Low.wav, lokey=41, hikey=41");

    // What cannot be read gives the bare root.
    TestHome home;
    for (const auto& unreadable : { home.GetFolder().getChildFile("missing.sfz"), home.GetFolder() })
    {
        const auto tree = ParseSfzToTree(unreadable);
        EXPECT_EQ(tree.getType().toString(), "SFZTree");
        EXPECT_EQ(tree.getNumChildren(), 0);
        EXPECT_EQ(tree.getNumProperties(), 0);
    }
}

TEST(SfzTextReader, KeepsWhatItCanReadFromBrokenText)
{
    using namespace SfzTextReaderTestDetail;
    const struct
    {
        const char* text;
        const char* tree;
    } cases[] = {
        { "sample=Kick.wav", "SFZTree: sample=Kick.wav" },
        { "// <region> sample=x.wav", "SFZTree: " },
        { "<region> key = 40", "SFZTree: \nregion: key=40" },
        { "key=1\nkey=2", "SFZTree: key=2" },
        { "<region>\r\nkey=1\r\n\r\n<group>lovel=3", "SFZTree: \nregion: key=1\ngroup: lovel=3" },
        { "\t <region>\tsample=a b.wav\tkey=5", "SFZTree: \nregion: sample=a b.wav, key=5" },
        { "=5", "SFZTree: " },
        { "=", "SFZTree: " },
        { "====", "SFZTree: " },
        { "a= b=2", "SFZTree: b=2" },
        { "a=1 =2 c=3", "SFZTree: a=1, c=3" },
        { "a=1b=2 c=3", "SFZTree: " },
        { "x=1 a=1b=2 c=3", "SFZTree: x=1" },
        { "a = b = c", "SFZTree: a=b" },
        { "<region", "SFZTree: " },
        { "<region key=1\nkey=2", "SFZTree: " },
        { "<group> a=1\n<>\nb=2\n<region> c=3", "SFZTree: \ngroup: a=1\nregion: c=3" },
        { "< >x=1", "SFZTree: " },
        { "<", "SFZTree: " },
        { ">", "SFZTree: " },
        { "<<>>", "SFZTree: \n<: " },
        { "<a><b> c=1", "SFZTree: \na: <b> c=1" },   // one header per line
        { "//", "SFZTree: " },
        { "a=1 //b=2", "SFZTree: a=1" },
        { "a=//", "SFZTree: " },
        { "\n\n\r\n\r", "SFZTree: " },
        { "", "SFZTree: " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeTree(ParseSfzTextToTree(juce::String::fromUTF8(c.text))), juce::String(c.tree))
            << juce::String(c.text).replace("\n", "\\n").replace("\r", "\\r");
}

TEST(SfzTextReader, RandomTextAlwaysGivesTwoLevelsOfCleanOpcodes)
{
    // Random lines of the characters that matter to the reader: every input is read to the end,
    // and the tree is always two levels of non-empty names and values without "=".
    const char alphabet[] = "<>=/ \t\r\nab1.";
    std::mt19937 random(20240607);
    std::uniform_int_distribution<int> pick(0, (int) sizeof(alphabet) - 2);
    std::uniform_int_distribution<int> length(0, 80);

    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        for (int i = length(random); i > 0; --i)
            text += alphabet[pick(random)];

        const auto tree = ParseSfzTextToTree(juce::String(text));
        const auto checkNode = [&](const juce::ValueTree& node) {
            for (int i = 0; i < node.getNumProperties(); ++i)
            {
                const auto name = node.getPropertyName(i).toString();
                const auto value = node[node.getPropertyName(i)].toString();
                EXPECT_TRUE(name.isNotEmpty() && !name.containsChar('=') && name == name.trim()) << text;
                EXPECT_TRUE(value.isNotEmpty() && !value.containsChar('=') && value == value.trim()) << text;
            }
        };
        ASSERT_EQ(tree.getType().toString(), "SFZTree") << text;
        checkNode(tree);
        for (const auto& child : tree)
        {
            ASSERT_EQ(child.getNumChildren(), 0) << text;
            EXPECT_TRUE(child.getType().toString().trim().isNotEmpty()) << text;
            checkNode(child);
        }
    }

    // One long line of opcodes.
    std::string longLine("<region>");
    for (int i = 0; i < 3000; ++i)
        longLine += " k" + std::to_string(i) + "=v " + std::to_string(i);
    const auto tree = ParseSfzTextToTree(juce::String(longLine));
    ASSERT_EQ(tree.getNumChildren(), 1);
    EXPECT_EQ(tree.getChild(0).getNumProperties(), 3000);
    EXPECT_EQ(tree.getChild(0)["k2999"].toString(), "v 2999");
}
