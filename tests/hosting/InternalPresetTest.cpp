#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "hosting/InternalPreset.h"

namespace InternalPresetTestDetail
{
juce::File WriteText(const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText(text);
    return file;
}

// A ".presetzip" holding the given state document and one sample file, entries stored.
juce::File WriteZip(const juce::File& zipFile, const juce::String& stateText, bool withState)
{
    juce::ZipFile::Builder builder;
    if (withState)
        builder.addEntry(new juce::MemoryInputStream(stateText.toRawUTF8(), stateText.getNumBytesAsUTF8(), true), 0,
                         InternalPreset::kZipStateFileName, juce::Time::getCurrentTime());
    const juce::String sample = "RIFF";
    builder.addEntry(new juce::MemoryInputStream(sample.toRawUTF8(), sample.getNumBytesAsUTF8(), true), 0,
                     "Samples/kick.wav", juce::Time::getCurrentTime());
    zipFile.getParentDirectory().createDirectory();
    juce::FileOutputStream out(zipFile);
    builder.writeToStream(out, nullptr);
    return zipFile;
}
} // namespace InternalPresetTestDetail

TEST(InternalPreset, ReadsPresetsFilesWithEitherRoot)
{
    using namespace InternalPresetTestDetail;
    TestHome home;
    const auto folder = home.GetFolder().getChildFile("Presets");

    // A "preset" root: the state is its first child; a missing "wet_dry_mix" keeps 0.5.
    InternalPreset wrapped;
    ASSERT_TRUE(wrapped.Load(WriteText(folder.getChildFile("Warm.presets"),
                                       "<preset name=\"old\" pre_gain_x=\"0.5\" post_gain_x=\"2\">"
                                       "<Compressor><Ratio value=\"4\"/></Compressor></preset>")));
    EXPECT_EQ(wrapped.GetName(), "Warm");
    EXPECT_DOUBLE_EQ(wrapped.GetPreGain(), 0.5);
    EXPECT_DOUBLE_EQ(wrapped.GetPostGain(), 2.0);
    EXPECT_DOUBLE_EQ(wrapped.GetWetDryMix(), 0.5);
    auto state = wrapped.GetStateXml();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getTagName(), "Compressor");
    EXPECT_NE(state->getChildByName("Ratio"), nullptr);

    // The state element as root.
    InternalPreset plain;
    ASSERT_TRUE(plain.Load(WriteText(folder.getChildFile("Bright.presets"), "<Delay wet_dry_mix=\"0.25\"/>")));
    EXPECT_DOUBLE_EQ(plain.GetWetDryMix(), 0.25);
    ASSERT_NE(plain.GetStateXml(), nullptr);
    EXPECT_EQ(plain.GetStateXml()->getTagName(), "Delay");

    // Nothing to read: an empty "preset", text that is not XML, a missing file, another extension.
    InternalPreset empty;
    EXPECT_TRUE(empty.Load(WriteText(folder.getChildFile("Empty.presets"), "<preset/>")));
    EXPECT_EQ(empty.GetStateXml(), nullptr);
    struct Case { const char* file; const char* text; };
    for (const auto& c : { Case { "Broken.presets", "not a document" }, Case { "Missing.presets", nullptr },
                           Case { "Other.xml", "<Delay/>" } })
    {
        const auto file = folder.getChildFile(c.file);
        if (c.text != nullptr)
            WriteText(file, c.text);
        InternalPreset preset;
        EXPECT_FALSE(preset.Load(file)) << c.file;
        EXPECT_EQ(preset.GetStateXml(), nullptr) << c.file;
        EXPECT_EQ(preset.GetName(), "") << c.file;
    }
}

TEST(InternalPreset, ReadsZipPresetsIntoAFolderOfTheirOwn)
{
    using namespace InternalPresetTestDetail;
    TestHome home;
    const auto temp = home.GetFolder().getChildFile("temp");
    temp.createDirectory();
    const auto zip = WriteZip(home.GetFolder().getChildFile("User/Default.presetzip"),
                              "<preset pre_gain_x=\"0.75\"><Sonavale sample=\"Samples/kick.wav\"/></preset>", true);

    InternalPreset preset;
    ASSERT_TRUE(preset.Load(zip, temp));
    EXPECT_EQ(preset.GetName(), "Default");
    EXPECT_EQ(preset.GetSourceFile(), zip);
    EXPECT_DOUBLE_EQ(preset.GetPreGain(), 0.75);
    const auto extracted = preset.GetStateFile().getParentDirectory();
    EXPECT_TRUE(extracted.isAChildOf(temp));
    EXPECT_TRUE(extracted.getChildFile("Samples/kick.wav").existsAsFile()); // the state's files beside it
    auto state = preset.GetStateXml();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getStringAttribute("sample"), "Samples/kick.wav");

    // Two loads never share a folder.
    InternalPreset again;
    ASSERT_TRUE(again.Load(zip, temp));
    EXPECT_NE(again.GetStateFile(), preset.GetStateFile());

    // An archive without the state document reads nothing.
    const auto noState = WriteZip(home.GetFolder().getChildFile("User/Bare.presetzip"), {}, false);
    InternalPreset bare;
    EXPECT_FALSE(bare.Load(noState, temp));
    EXPECT_EQ(bare.GetStateXml(), nullptr);
}

TEST(InternalPreset, SaveWritesTheValuesOnTheStateElement)
{
    TestHome home;
    InternalPreset preset;
    preset.SetName("Punchy");
    preset.SetPreGain(0.8);
    preset.SetPostGain(1.25);
    preset.SetWetDryMix(0.3);
    juce::XmlElement state("Compressor");
    state.createNewChildElement("Ratio")->setAttribute("value", 6);
    const auto file = home.GetFolder().getChildFile("New/Folder/Punchy.presets");
    ASSERT_TRUE(preset.Save(file, &state));
    EXPECT_EQ(preset.GetStateFile(), file);

    InternalPreset back;
    ASSERT_TRUE(back.Load(file));
    EXPECT_EQ(back.GetName(), "Punchy");
    EXPECT_DOUBLE_EQ(back.GetPreGain(), 0.8);
    EXPECT_DOUBLE_EQ(back.GetPostGain(), 1.25);
    EXPECT_DOUBLE_EQ(back.GetWetDryMix(), 0.3);
    auto read = back.GetStateXml();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getChildByName("Ratio")->getIntAttribute("value"), 6);

    EXPECT_FALSE(preset.Save(home.GetFolder().getChildFile("Null.presets"), nullptr));
    EXPECT_FALSE(home.GetFolder().getChildFile("Null.presets").exists());
}
