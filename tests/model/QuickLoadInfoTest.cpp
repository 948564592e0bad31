#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "model/QuickLoadInfo.h"

namespace QuickLoadInfoTestDetail
{
juce::File MakeFile(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText("RIFF");
    return file;
}
}

TEST(QuickLoadInfo, SaveWritesTheAttributesInOrderAndLoadReadsThemBack)
{
    TestHome home;
    const auto source = QuickLoadInfoTestDetail::MakeFile(home.GetFolder().getChildFile("Drum Loop.wav"));
    const auto cached = QuickLoadInfoTestDetail::MakeFile(source.getSiblingFile("QuickLoad").getChildFile("Drum Loop 1.wav"));

    QuickLoadInfo info;
    ASSERT_TRUE(info.Save(cached, source, 98.5, 120.0, 1.25, true, 48000.0));
    EXPECT_EQ(info.GetInfoFile(), cached.getSiblingFile("Drum Loop 1.quickload"));

    const auto root = juce::parseXML(info.GetInfoFile());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "quick_load");
    const char* const expected[] = { "version", "source_audio_file", "file_bpm", "song_bpm", "pitch_ratio",
                                     "preserve_pitch", "samplerate" };
    ASSERT_EQ(root->getNumAttributes(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(root->getAttributeName(i), expected[i]);
    EXPECT_EQ(root->getStringAttribute("version"), "3");
    EXPECT_EQ(root->getStringAttribute("source_audio_file"), source.getFullPathName());
    EXPECT_EQ(root->getStringAttribute("preserve_pitch"), "1");

    QuickLoadInfo loaded;
    ASSERT_TRUE(loaded.Load(cached));
    EXPECT_EQ(loaded.GetSourceFile(), source);
    EXPECT_EQ(loaded.GetFileBpm(), 98.5);
    EXPECT_EQ(loaded.GetPitchRatio(), 1.25);
    EXPECT_EQ(loaded.GetSampleRate(), 48000.0);

    // Nothing is written for a missing cached file.
    const auto missing = cached.getSiblingFile("Gone.wav");
    EXPECT_FALSE(info.Save(missing, source, 98.5, 120.0, 1.25, true, 48000.0));
    EXPECT_FALSE(missing.getSiblingFile("Gone.quickload").exists());
}

TEST(QuickLoadInfo, ValidityOfACachedFile)
{
    TestHome home;
    const auto source = QuickLoadInfoTestDetail::MakeFile(home.GetFolder().getChildFile("Bass.wav"));
    const auto cached = QuickLoadInfoTestDetail::MakeFile(source.getSiblingFile("QuickLoad").getChildFile("Bass.wav"));
    const auto infoFile = QuickLoadInfo::GetInfoFileFor(cached);

    QuickLoadInfo info;
    ASSERT_TRUE(info.Save(cached, source, 100.0, 120.0, 1.0, false, 44100.0));
    const auto savedText = infoFile.loadFileAsString();

    struct Case { const char* what; double songBpm; double sampleRate; bool preserve; const char* from; const char* to; bool valid; };
    const Case cases[] = {
        { "as saved",                  120.0,     44100.0, false, nullptr, nullptr, true },
        { "tempo within 1e-4",         120.00005, 44100.0, false, nullptr, nullptr, true },
        { "tempo beyond 1e-4",         120.001,   44100.0, false, nullptr, nullptr, false },
        { "another sample rate",       120.0,     48000.0, false, nullptr, nullptr, false },
        { "another preserve flag",     120.0,     44100.0, true,  nullptr, nullptr, false },
        { "an older version",          120.0,     44100.0, false, "version=\"3\"", "version=\"2\"", false },
        { "without preserve_pitch",    120.0,     44100.0, false, "preserve_pitch=\"0\"", "", false },
        { "not XML",                   120.0,     44100.0, false, "<quick_load", "quick_load", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        infoFile.replaceWithText(c.from != nullptr ? savedText.replace(c.from, c.to) : savedText);
        EXPECT_EQ(IsQuickLoadFileValid(cached, source, 100.0, c.songBpm, 1.0, c.preserve, c.sampleRate), c.valid);
    }

    infoFile.replaceWithText(savedText);
    EXPECT_FALSE(IsQuickLoadFileValid(cached, source.getSiblingFile("Other.wav"), 100.0, 120.0, 1.0, false, 44100.0));
    EXPECT_FALSE(IsQuickLoadFileValid(cached.getSiblingFile("None.wav"), source, 100.0, 120.0, 1.0, false, 44100.0));
}

TEST(QuickLoadInfo, FindReturnsTheFirstValidFileOfTheSource)
{
    TestHome home;
    const auto source = QuickLoadInfoTestDetail::MakeFile(home.GetFolder().getChildFile("Drum Loop.wav"));

    // No QuickLoad folder: nothing.
    EXPECT_EQ(FindQuickLoadFile(source, 100.0, 120.0, 1.0, true, 48000.0), juce::File());

    const auto folder = source.getSiblingFile("QuickLoad");
    const auto stale = QuickLoadInfoTestDetail::MakeFile(folder.getChildFile("Drum Loop.wav"));
    const auto match = QuickLoadInfoTestDetail::MakeFile(folder.getChildFile("Drum Loop 2.wav"));
    const auto foreign = QuickLoadInfoTestDetail::MakeFile(folder.getChildFile("Snare Drum Loop.wav"));

    QuickLoadInfo info;
    ASSERT_TRUE(info.Save(stale, source, 100.0, 90.0, 1.0, true, 48000.0));
    ASSERT_TRUE(info.Save(match, source, 100.0, 120.0, 1.0, true, 48000.0));
    ASSERT_TRUE(info.Save(foreign, source, 100.0, 120.0, 1.0, true, 48000.0));

    EXPECT_EQ(FindQuickLoadFile(source, 100.0, 120.0, 1.0, true, 48000.0), match);
    EXPECT_EQ(FindQuickLoadFile(source, 100.0, 140.0, 1.0, true, 48000.0), juce::File());
}
