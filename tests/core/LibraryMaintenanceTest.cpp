#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/LibraryMaintenance.h"
#include "core/Options.h"

// A fixture library under a fresh TESSARO_HOME, made current in the options for the test.
class LibraryMaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLibrary = g_options.library_directory;
        savedColorSchemes = g_options.color_schemes_directory;
        library = home.GetFolder().getChildFile("Tessaro Library");
        library.createDirectory();
        g_options.library_directory = library;
        g_options.color_schemes_directory = library.getChildFile("Color Schemes");
    }

    void TearDown() override
    {
        g_options.library_directory = savedLibrary;
        g_options.color_schemes_directory = savedColorSchemes;
    }

    juce::File Make(const juce::String& relativePath, const juce::String& text = "x") const
    {
        const auto file = library.getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }

    bool Exists(const juce::String& relativePath) const { return library.getChildFile(relativePath).exists(); }

    TestHome home;
    juce::File library, savedLibrary, savedColorSchemes;
};

TEST_F(LibraryMaintenanceTest, RemoveObsoleteContentFolders)
{
    const char* obsolete[] = {
        "Audio Samples/Core/a.wav",
        "Drum Kits/Core/k.drumkitzip",
        "Drum Kits/Core Kits/k.drumkitzip",
        "Drum Kits/Drum Wideo/k.drumkitzip",
        "Drum Kits/Drum Wideo 2/k.drumkitzip",
        "Drum Kits/Demo Kits/k.drumkitzip",
        "Plugin Presets/VoltanBass/- Core/p.presetzip",
        "Plugin Presets/VoltanComposer/Core/p.presetzip",
        "Plugin Presets/VoltanGuitar/- Core/p.presetzip",
        "Plugin Presets/VoltanKeys/- Core/p.presetzip",
        "Plugin Presets/VoltanOrgan/- Core/p.presetzip",
        "Plugin Presets/VoltanPulse/- Core/p.presetzip",
        "Plugin Presets/VoltanSynth/- Core/p.presetzip",
        "Drum Patterns/loose.drumpattern",
        "Skins/share_facebook.png",
        "Skins/shared.png",
        "Color Schemes/Pulsegrid/s.tec",
        "Color Schemes/RapidLanes/s.tec",
        "TuneForge/Tessaro Lessons/l.lesson2",
        "TuneForge/TuneForge Lessons/l.lesson2",
        "TuneForge/Demo Songs/d.song",
        "Plugin Presets/QX7/Free/f.kpl",
    };
    const char* kept[] = {
        "Audio Samples/Core Extra/a.wav",
        "Audio Samples/mine.wav",
        "Drum Kits/Mine/k.drumkitzip",
        "Plugin Presets/VoltanComposer/- Core/p.presetzip", // the composer's old folder has no dash
        "Plugin Presets/VoltanBass/Core/p.presetzip",
        "Drum Patterns/Rock/beat.drumpattern",             // sub-folders of the pattern folder stay
        "Skins/myshare.png",
        "Skins/share.jpg",
        "Skins/Sub/share_x.png",
        "Color Schemes/Starhold/s.tec",
        "TuneForge/Tessaro Lessons V3/l.lesson2",
        "TuneForge/Templates/t.song",
        "Plugin Presets/QX7/Free Collection/f.kpl",
    };
    for (auto* path : obsolete)
        Make(path);
    for (auto* path : kept)
        Make(path);

    RemoveObsoleteContentFolders();

    for (auto* path : obsolete)
        EXPECT_FALSE(Exists(path)) << path;
    for (auto* path : kept)
        EXPECT_TRUE(Exists(path)) << path;
    EXPECT_FALSE(Exists("Plugin Presets/QX7/Free"));
    EXPECT_TRUE(Exists("Drum Patterns"));
}

TEST_F(LibraryMaintenanceTest, OldFreeEngineSoundsStayWithoutTheNewCollection)
{
    Make("Plugin Presets/QX7/Free/f.kpl");
    RemoveObsoleteContentFolders();
    EXPECT_TRUE(Exists("Plugin Presets/QX7/Free/f.kpl"));

    // nothing happens while no library is placed
    g_options.library_directory = juce::File();
    Make("Drum Patterns/loose.drumpattern");
    RemoveObsoleteContentFolders();
    EXPECT_TRUE(Exists("Drum Patterns/loose.drumpattern"));
}

TEST_F(LibraryMaintenanceTest, RemoveOldSplashFolders)
{
    Make("Locales/en/Skins/Splash/Splash_01.png");
    Make("Skins/Splash/Splash_01.png");
    Make("Locales/de/Skins/Splash/Splash_01.png");
    Make("Skins/Splash_02.png");
    RemoveOldSplashFolders();
    EXPECT_FALSE(Exists("Locales/en/Skins/Splash"));
    EXPECT_FALSE(Exists("Skins/Splash"));
    EXPECT_TRUE(Exists("Locales/en/Skins"));
    EXPECT_TRUE(Exists("Locales/de/Skins/Splash/Splash_01.png"));
    EXPECT_TRUE(Exists("Skins/Splash_02.png"));
}

TEST_F(LibraryMaintenanceTest, RemoveFile)
{
    const auto file = Make("a.txt");
    EXPECT_TRUE(RemoveFile(file));
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(RemoveFile(file)); // nothing there is fine

    const auto emptyFolder = library.getChildFile("Empty");
    emptyFolder.createDirectory();
    EXPECT_TRUE(RemoveFile(emptyFolder));
    EXPECT_FALSE(emptyFolder.exists());

    const auto fullFolder = Make("Full/inside.txt").getParentDirectory();
    EXPECT_FALSE(RemoveFile(fullFolder));
    EXPECT_TRUE(fullFolder.getChildFile("inside.txt").existsAsFile());
}

TEST_F(LibraryMaintenanceTest, CopyDrumSamplerFiles)
{
    const auto source = Make("Songs/A/A.song").getParentDirectory();
    Make("Songs/A/Drum Sampler Files/kick.wav", "kick");
    Make("Songs/A/Drum Sampler Files/Layer/snare.wav", "snare");
    Make("Songs/A/piano.instrumentsamples", "new piano");
    Make("Songs/A/notes.txt");
    const auto target = library.getChildFile("Songs").getChildFile("B");
    Make("Songs/B/piano.instrumentsamples", "old piano");

    CopyDrumSamplerFiles(source, target);
    EXPECT_EQ(target.getChildFile("Drum Sampler Files/kick.wav").loadFileAsString(), "kick");
    EXPECT_EQ(target.getChildFile("Drum Sampler Files/Layer/snare.wav").loadFileAsString(), "snare");
    EXPECT_EQ(target.getChildFile("piano.instrumentsamples").loadFileAsString(), "new piano");
    EXPECT_FALSE(target.getChildFile("notes.txt").exists());
    EXPECT_FALSE(target.getChildFile("A.song").exists());

    // a source without a drum-sampler folder still hands over its sample banks
    const auto plain = Make("Songs/C/strings.instrumentsamples").getParentDirectory();
    const auto fresh = library.getChildFile("Songs").getChildFile("D");
    CopyDrumSamplerFiles(plain, fresh);
    EXPECT_TRUE(fresh.getChildFile("strings.instrumentsamples").existsAsFile());
    EXPECT_FALSE(fresh.getChildFile("Drum Sampler Files").exists());

    CopyDrumSamplerFiles(juce::File(), fresh.getChildFile("E"));
    EXPECT_FALSE(fresh.getChildFile("E").exists());
}

TEST(LibraryMaintenancePaths, NativeSeparators)
{
    const auto s = juce::File::getSeparatorString();
    EXPECT_EQ(MakeDisplayPath("Samples/Piano/C4.wav"), "Samples" + s + "Piano" + s + "C4.wav");
    EXPECT_EQ(ToNativeSeparators("Samples\\Piano\\C4.wav"), "Samples" + s + "Piano" + s + "C4.wav");
    EXPECT_EQ(ToNativeSeparators("C4.wav"), "C4.wav");
    EXPECT_EQ(ToNativeSeparators(""), "");

    // a relative sample reference written on another system resolves here
    TestHome home;
    const auto sample = home.GetFolder().getChildFile("Samples").getChildFile("Piano").getChildFile("C4.wav");
    sample.getParentDirectory().createDirectory();
    sample.replaceWithText("x");
    EXPECT_TRUE(home.GetFolder().getChildFile(ToNativeSeparators("Samples\\Piano\\C4.wav")).existsAsFile());
}
