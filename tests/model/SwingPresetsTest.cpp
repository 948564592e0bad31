#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/Options.h"
#include "model/SwingPreset.h"
#include "model/SwingPresetList.h"

namespace SwingPresetsTestDetail
{
juce::String WriteText(const SwingPreset& preset)
{
    juce::XmlElement element("swing_preset");
    preset.WriteXml(&element);
    return element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

SwingPreset::Ptr ReadText(const juce::String& text, const juce::String& nameOverride = {})
{
    SwingPreset::Ptr preset = new SwingPreset();
    const auto element = juce::parseXML(text);
    preset->ReadXml(element.get(), nameOverride);
    return preset;
}

// "position:offset" of every beat, in order.
juce::String DescribeBeats(const SwingPreset& preset)
{
    juce::StringArray result;
    for (int i = 0; i < preset.GetNumBeats(); ++i)
        result.add(juce::String(preset.GetBeat(i)->position) + ":" + juce::String(preset.GetBeat(i)->offset));
    return result.joinIntoString(" ");
}
} // namespace SwingPresetsTestDetail

TEST(SwingPresets, AddBeatSkipsNearZeroOffsets)
{
    SwingPreset preset;
    EXPECT_FALSE(preset.HasBeats());
    EXPECT_EQ(preset.AddBeat(2.0, 0.00005), nullptr);
    EXPECT_EQ(preset.AddBeat(2.0, -0.00009), nullptr);
    EXPECT_FALSE(preset.HasBeats());
    auto* beat = preset.AddBeat(2.0, -0.1);
    ASSERT_NE(beat, nullptr);
    EXPECT_EQ(preset.GetBeat(0), beat);
    EXPECT_EQ(beat->offset, -0.1);
    preset.AddBeat(1.0, 0.2); // appended in call order, not sorted
    EXPECT_EQ(SwingPresetsTestDetail::DescribeBeats(preset), "2:-0.1 1:0.2");
    EXPECT_EQ(preset.GetBeat(2), nullptr);
    EXPECT_EQ(preset.GetBeat(-1), nullptr);
}

TEST(SwingPresets, FindBeatWrapsIntoTheLoop)
{
    SwingPreset preset;
    preset.SetLength(4.0);
    preset.AddBeat(1.5, 0.25);
    preset.AddBeat(3.0, -0.125);

    const std::pair<double, double> cases[] = {
        // position asked, offset of the beat found (0 = none)
        { 1.5, 0.25 }, { 5.5, 0.25 }, { 1.50004, 0.25 }, { 1.49996, 0.25 }, { 9.5, 0.25 },
        { 3.0, -0.125 }, { 7.0, -0.125 }, { 1.4, 0.0 }, { 2.0, 0.0 }, { 3.5, 0.0 },
        { -2.5, 0.0 }, // the C remainder is -2.5: no beat
        { -1.0, 0.0 }, { 4.0, 0.0 },
    };
    for (const auto& [x, offset] : cases)
    {
        const auto* beat = preset.FindBeat(x);
        EXPECT_EQ(beat != nullptr ? beat->offset : 0.0, offset) << x;
    }

    preset.SetLength(0.0);
    EXPECT_EQ(preset.FindBeat(1.5), nullptr);
    preset.SetLength(-4.0);
    EXPECT_EQ(preset.FindBeat(1.5), nullptr);

    // The walk stops at the first beat after the position: out-of-order beats hide later ones.
    SwingPreset unsorted;
    unsorted.SetLength(4.0);
    unsorted.AddBeat(3.0, 0.1);
    unsorted.AddBeat(1.0, 0.2);
    EXPECT_EQ(unsorted.FindBeat(1.0), nullptr);
    EXPECT_NE(unsorted.FindBeat(3.0), nullptr);

    // AddBeatIfMissing leaves a position that has a beat alone.
    preset.SetLength(4.0);
    preset.AddBeatIfMissing(5.50001, 0.9);
    preset.AddBeatIfMissing(3.5, 0.3);
    preset.AddBeatIfMissing(0.5, 0.0);
    EXPECT_EQ(SwingPresetsTestDetail::DescribeBeats(preset), "1.5:0.25 3:-0.125 3.5:0.3");
}

TEST(SwingPresets, WriteAndReadRoundTripTheText)
{
    SwingPreset preset;
    preset.SetName("Shuffle & \"Drag\" <16th>");
    preset.SetLength(4.0);
    preset.SetGridSize(0.25);
    preset.SetStrength(0.7);
    preset.AddBeat(0.25, 1.0 / 12.0);
    preset.AddBeat(0.75, -0.1);

    const auto text = SwingPresetsTestDetail::WriteText(preset);
    EXPECT_EQ(text, "<swing_preset name=\"Shuffle &amp; &quot;Drag&quot; &lt;16th&gt;\" version=\"2\" length=\"4\" "
                    "grid_size=\"0.25\" strength=\"0.7\">"
                    "<swing_beat position=\"0.25\" offset=\"0.08333333333333333\"/>"
                    "<swing_beat position=\"0.75\" offset=\"-0.1\"/></swing_preset>");

    const auto read = SwingPresetsTestDetail::ReadText(text);
    EXPECT_EQ(read->GetName(), preset.GetName());
    EXPECT_EQ(SwingPresetsTestDetail::WriteText(*read), text);

    // Copying takes everything but the version; the copy writes the same text.
    SwingPreset copy;
    copy.AddBeat(9.0, 9.0);
    copy.CopyFrom(read.get());
    copy.CopyFrom(&copy);
    copy.CopyFrom(nullptr);
    EXPECT_EQ(SwingPresetsTestDetail::WriteText(copy), text);

    // Reading a preset twice without clearing doubles its beats.
    const auto element = juce::parseXML(text);
    copy.ReadXml(element.get(), {});
    EXPECT_EQ(copy.GetNumBeats(), 4);
    copy.ReadXml(nullptr, "ignored");
    EXPECT_EQ(copy.GetName(), preset.GetName());
}

TEST(SwingPresets, ReadingAcceptsLegacyKeysAndKeepsMissingValues)
{
    struct Case
    {
        const char* name;
        const char* xml;
        const char* written; // after reading into a preset named "Old" with length 2, grid 0.5, strength 0.5
    };
    const Case cases[] = {
        { "both length keys: the newer wins", "<swing_preset loop_end_ppq=\"8\" length=\"4\"/>",
          "<swing_preset name=\"Old\" version=\"2\" length=\"4\" grid_size=\"0.5\" strength=\"0.5\"/>" },
        { "newer key first in the element", "<swing_preset length=\"4\" loop_end_ppq=\"8\"/>",
          "<swing_preset name=\"Old\" version=\"2\" length=\"4\" grid_size=\"0.5\" strength=\"0.5\"/>" },
        { "only the legacy keys",
          "<swing_preset name=\"Legacy\" version=\"1\" loop_end_ppq=\"8\" grid_size_ppq=\"0.125\" strength=\"1.5\">"
          "<swing_beat_offset grid_position_ppq=\"0.125\" swing_offset_ppq=\"0.03\"/>"
          "<swing_beat position=\"0.375\" grid_position_ppq=\"9\" swing_offset_ppq=\"0.04\" offset=\"0.05\"/>"
          "<Swing_Beat position=\"1\" offset=\"1\"/><other position=\"2\" offset=\"2\"/>"
          "</swing_preset>",
          "<swing_preset name=\"Legacy\" version=\"2\" length=\"8\" grid_size=\"0.125\" strength=\"1.5\">"
          "<swing_beat position=\"0.125\" offset=\"0.03\"/><swing_beat position=\"0.375\" offset=\"0.05\"/>"
          "</swing_preset>" },
        { "missing attributes keep the values, beats default to 0",
          "<swing_preset><swing_beat/><swing_beat offset=\"0.2\"/></swing_preset>",
          "<swing_preset name=\"Old\" version=\"2\" length=\"2\" grid_size=\"0.5\" strength=\"0.5\">"
          "<swing_beat position=\"0\" offset=\"0\"/><swing_beat position=\"0\" offset=\"0.2\"/></swing_preset>" },
        { "malformed numbers read as 0",
          "<swing_preset name=\"\" length=\"four\" grid_size=\"\" strength=\"x1\"><swing_beat position=\"?\"/></swing_preset>",
          "<swing_preset name=\"\" version=\"2\" length=\"0\" grid_size=\"0\" strength=\"0\">"
          "<swing_beat position=\"0\" offset=\"0\"/></swing_preset>" },
        { "malformed document changes nothing", "<swing_preset length=\"4\"><swing_beat",
          "<swing_preset name=\"Old\" version=\"2\" length=\"2\" grid_size=\"0.5\" strength=\"0.5\"/>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SwingPreset preset;
        preset.SetName("Old");
        preset.SetLength(2.0);
        preset.SetGridSize(0.5);
        preset.SetStrength(0.5);
        const auto element = juce::parseXML(juce::String(c.xml));
        preset.ReadXml(element.get(), {});
        EXPECT_EQ(SwingPresetsTestDetail::WriteText(preset), c.written);
    }

    // A name override wins over the attribute.
    EXPECT_EQ(SwingPresetsTestDetail::ReadText("<swing_preset name=\"Inside\"/>", "File")->GetName(), "File");
}

//==============================================================================
// Preset files in a "Swing Presets" folder under the test's own TESSARO_HOME.
class SwingPresetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousFolder = g_options.swing_presets_directory;
        folder = home.GetFolder().getChildFile("Swing Presets");
        g_options.swing_presets_directory = folder;
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override { g_options.swing_presets_directory = previousFolder; }

    juce::File Write(const juce::String& relativePath, const juce::String& text)
    {
        const auto file = folder.getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    void WritePreset(const juce::String& relativePath, double length)
    {
        Write(relativePath, "<swing_preset name=\"ignored\" length=\"" + juce::String(length) +
                                "\"><swing_beat position=\"0.5\" offset=\"0.1\"/></swing_preset>");
    }

    static juce::StringArray Names(const SwingPresetList& list)
    {
        juce::StringArray names;
        for (int i = 0; i < list.GetNumPresets(); ++i)
            names.add(list.GetPreset(i)->GetName());
        return names;
    }

    TestHome home;
    juce::File folder, previousFolder;
};

TEST_F(SwingPresetFiles, LoadReadsEveryFileSortedByName)
{
    WritePreset("beta.swing", 1.0);
    WritePreset("alpha.swing", 2.0);
    WritePreset("Alpha.swing", 3.0);
    WritePreset("More/Grooves/Gamma.swing", 4.0);
    Write("broken.swing", "<swing_preset length=\"9\"><swing_beat");
    Write("wrong root.swing", "<pattern length=\"9\"/>");
    Write("empty.swing", "");
    WritePreset("notes.txt", 5.0);
    WritePreset("folder.swing/inside.txt", 5.0); // a folder with the extension is not a file

    SwingPresetList list;
    list.Load();
    // Unreadable files stay in the list with the defaults and an empty name.
    EXPECT_EQ(Names(list), juce::StringArray({ "", "", "", "Alpha", "Gamma", "alpha", "beta" }));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list.GetPreset(i)->GetLength(), 0.0);
        EXPECT_EQ(list.GetPreset(i)->GetStrength(), 1.0);
        EXPECT_FALSE(list.GetPreset(i)->HasBeats());
    }
    EXPECT_EQ(list.GetPreset(3)->GetLength(), 3.0);
    EXPECT_EQ(list.GetPreset(4)->GetLength(), 4.0);
    EXPECT_NE(list.GetPreset(4)->FindBeat(4.5), nullptr);

    // Loading again replaces the list rather than adding to it; the selection is kept.
    list.SetSelectedIndex(5);
    list.Load();
    EXPECT_EQ(list.GetNumPresets(), 7);
    EXPECT_EQ(list.GetPreset(-1)->GetName(), "alpha");
    EXPECT_EQ(list.GetPreset(7), nullptr);
    list.SetSelectedIndex(-1);
    EXPECT_EQ(list.GetPreset(-1), nullptr);
    list.SetSelectedIndex(99);
    EXPECT_EQ(list.GetPreset(-5), nullptr);

    // A linked folder leading back to the preset folder is not walked again.
    ASSERT_TRUE(folder.createSymbolicLink(folder.getChildFile("More/Loop"), false));
    list.Load();
    EXPECT_EQ(list.GetNumPresets(), 7);

    // A missing folder gives an empty list.
    g_options.swing_presets_directory = folder.getChildFile("missing");
    list.Load();
    EXPECT_EQ(list.GetNumPresets(), 0);
    g_options.swing_presets_directory = juce::File();
    list.Load();
    EXPECT_EQ(list.GetNumPresets(), 0);
}

TEST_F(SwingPresetFiles, SavedFileHoldsTheWrittenTextAndLoadsBack)
{
    WritePreset("Keep.swing", 1.0);
    WritePreset("Funk.swing", 2.0);
    SwingPresetList list;
    list.Load();
    ASSERT_EQ(Names(list), juce::StringArray({ "Funk", "Keep" }));

    // Saving under a used name drops the old preset and its file, and appends the new one.
    const auto preset = list.SaveAs("Funk");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(Names(list), juce::StringArray({ "Keep", "Funk" }));
    EXPECT_FALSE(folder.getChildFile("Funk.swing").exists());
    EXPECT_EQ(preset->GetLength(), 0.0);
    EXPECT_FALSE(preset->HasBeats());

    preset->SetLength(2.0);
    preset->SetGridSize(0.5);
    preset->SetStrength(0.6);
    preset->AddBeat(0.5, 1.0 / 6.0);
    ASSERT_TRUE(SwingPreset::SavePresetFile(preset.get()));
    const auto file = folder.getChildFile("Funk.swing");
    juce::XmlElement expected("swing_preset");
    preset->WriteXml(&expected);
    EXPECT_EQ(file.loadFileAsString(), expected.toString());

    list.Load();
    ASSERT_EQ(Names(list), juce::StringArray({ "Funk", "Keep" }));
    EXPECT_EQ(SwingPresetsTestDetail::WriteText(*list.GetPreset(0)), SwingPresetsTestDetail::WriteText(*preset));

    // Removing by a name that no preset has changes nothing.
    list.RemoveByName("funk");
    EXPECT_EQ(list.GetNumPresets(), 2);
    EXPECT_TRUE(file.existsAsFile());
    list.RemoveByName("Funk");
    EXPECT_EQ(Names(list), juce::StringArray({ "Keep" }));
    EXPECT_FALSE(file.exists());
}

TEST_F(SwingPresetFiles, RemoveDeletesThePresetsOwnFileAndReloads)
{
    WritePreset("Funk.swing", 1.0);
    WritePreset("Sub/Funk.swing", 2.0);
    WritePreset("Zed.swing", 3.0);
    SwingPresetList list;
    list.Load();
    ASSERT_EQ(Names(list), juce::StringArray({ "Funk", "Funk", "Zed" }));

    // The preset from the sub-folder goes with its own file, never the same-named one beside it.
    const int fromSub = list.GetPreset(0)->GetLength() == 2.0 ? 0 : 1;
    list.Remove(fromSub);
    EXPECT_FALSE(folder.getChildFile("Sub/Funk.swing").exists());
    EXPECT_TRUE(folder.getChildFile("Funk.swing").existsAsFile());
    ASSERT_EQ(Names(list), juce::StringArray({ "Funk", "Zed" }));
    EXPECT_EQ(list.GetPreset(0)->GetLength(), 1.0);

    list.Remove(2);
    list.Remove(-1);
    EXPECT_EQ(list.GetNumPresets(), 2);

    // An unreadable file can be removed too.
    Write("broken.swing", "not xml");
    list.Load();
    ASSERT_EQ(list.GetPreset(0)->GetName(), "");
    list.Remove(0);
    EXPECT_FALSE(folder.getChildFile("broken.swing").exists());
    EXPECT_EQ(Names(list), juce::StringArray({ "Funk", "Zed" }));
}

TEST_F(SwingPresetFiles, NamesNeverReachOutsideTheFolder)
{
    const auto victim = folder.getSiblingFile("victim.swing");
    ASSERT_TRUE(victim.replaceWithText("keep"));

    for (const auto* name : { "../victim", "../escaped", "a/b", "a\\b", "..", ".", "", "C:evil", "tab\tname" })
    {
        SCOPED_TRACE(name);
        SwingPreset preset;
        preset.SetName(name);
        EXPECT_EQ(SwingPreset::GetPresetFile(folder, name), juce::File());
        EXPECT_FALSE(SwingPreset::SavePresetFile(&preset));
        SwingPreset::DeletePresetFile(&preset);
    }
    EXPECT_EQ(victim.loadFileAsString(), "keep");
    EXPECT_FALSE(folder.getSiblingFile("escaped.swing").exists());
    EXPECT_FALSE(folder.getChildFile("a").exists());

    // Ordinary punctuation is a fine name.
    SwingPreset preset;
    preset.SetName("Swing #2, loose (MPC)");
    ASSERT_TRUE(SwingPreset::SavePresetFile(&preset));
    EXPECT_TRUE(folder.getChildFile("Swing #2, loose (MPC).swing").existsAsFile());
    SwingPreset::DeletePresetFile(&preset);
    EXPECT_FALSE(folder.getChildFile("Swing #2, loose (MPC).swing").exists());
    EXPECT_FALSE(SwingPreset::SavePresetFile(nullptr));
    SwingPreset::DeletePresetFile(nullptr);
}
