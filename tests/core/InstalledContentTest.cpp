#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/FolderHelpers.h"
#include "core/InstalledContent.h"
#include "core/Options.h"

// A fixture library and user folder under a fresh TESSARO_HOME, made current for the test.
class InstalledContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLibrary = g_options.library_directory;
        savedLogs = GetLogsFolder();
        library = home.GetFolder().getChildFile("Tessaro Library");
        user = home.GetFolder().getChildFile("Tessaro User").getChildFile("User");
        library.createDirectory();
        user.createDirectory();
        g_options.library_directory = library;
        SetLogsFolder(user);
        g_fresh_install = false;
    }

    void TearDown() override
    {
        g_options.library_directory = savedLibrary;
        SetLogsFolder(savedLogs);
        g_fresh_install = false;
    }

    static void Write(const juce::File& file, const juce::String& text = "x")
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    }

    void MakeIcons(int count) const
    {
        const auto icons = library.getChildFile("Skins").getChildFile("icons");
        for (int i = 0; i < count; ++i)
            Write(icons.getChildFile("icon" + juce::String(i) + ".png"));
    }

    TestHome home;
    juce::File library, user, savedLibrary, savedLogs;
};

TEST_F(InstalledContentTest, CoreContentNeedsOptionsFileAndAllIcons)
{
    // a fresh machine
    MakeIcons(requiredCoreIconCount);
    EXPECT_FALSE(IsCoreContentInstalled(false));
    EXPECT_TRUE(g_fresh_install.load());

    g_fresh_install = false;
    const auto options = user.getChildFile("options.xml");
    Write(options, "<g_options/>");
    EXPECT_TRUE(IsCoreContentInstalled(false));
    EXPECT_FALSE(g_fresh_install.load());

    // one icon short; a sub-folder does not count as an icon
    library.getChildFile("Skins/icons/icon0.png").deleteFile();
    library.getChildFile("Skins/icons/folder").createDirectory();
    Write(library.getChildFile("Skins/icons/folder/nested.png"));
    EXPECT_FALSE(IsCoreContentInstalled(false));
    MakeIcons(requiredCoreIconCount);
    EXPECT_TRUE(IsCoreContentInstalled(false));

    // from an app package the options file must record the finished download
    EXPECT_FALSE(IsCoreContentInstalled(true));
    Write(options, "<g_options><general><TEL314_tree_downloaded>1</TEL314_tree_downloaded></general></g_options>");
    EXPECT_TRUE(IsCoreContentInstalled(true));
    Write(options, "<g_options><general><TEL314_tree_downloaded>0</TEL314_tree_downloaded></general></g_options>");
    EXPECT_FALSE(IsCoreContentInstalled(true));

    // no user folder placed: not installed, and no claim of a fresh machine
    SetLogsFolder(juce::File());
    EXPECT_FALSE(IsCoreContentInstalled(false));
    EXPECT_FALSE(g_fresh_install.load());
}

TEST_F(InstalledContentTest, EngineContentFolderFollowsTheInstallation)
{
    const auto source = home.GetFolder().getChildFile("program/Tessaro Library/Aurimar");
    const auto destination = home.GetFolder().getChildFile("shared/Tessaro Library/Aurimar");

    // an empty source never touches the destination
    source.createDirectory();
    Write(destination.getChildFile("Patch/user.pat"), "kept");
    SyncEngineContentFolder(source, destination);
    EXPECT_EQ(destination.getChildFile("Patch/user.pat").loadFileAsString(), "kept");

    // differing counts: the destination becomes a copy of the source
    Write(source.getChildFile("Patch/a.pat"), "a");
    Write(source.getChildFile("Script/s.txt"), "s");
    SyncEngineContentFolder(source, destination);
    EXPECT_EQ(destination.getChildFile("Patch/a.pat").loadFileAsString(), "a");
    EXPECT_EQ(destination.getChildFile("Script/s.txt").loadFileAsString(), "s");
    EXPECT_FALSE(destination.getChildFile("Patch/user.pat").exists());

    // equal counts: left alone
    Write(destination.getChildFile("Patch/a.pat"), "changed");
    SyncEngineContentFolder(source, destination);
    EXPECT_EQ(destination.getChildFile("Patch/a.pat").loadFileAsString(), "changed");

    // never onto itself
    SyncEngineContentFolder(source, source);
    EXPECT_TRUE(source.getChildFile("Patch/a.pat").existsAsFile());
}

TEST_F(InstalledContentTest, MiniGameNeedsEveryFileAndAnOpenSong)
{
    const auto& names = GetMiniGameFileNames();
    ASSERT_EQ(names.size(), 35);
    EXPECT_EQ(names[0], "SI-B.png");
    EXPECT_EQ(names[11], "1.png");
    EXPECT_EQ(names[22], "12.png");
    EXPECT_EQ(names[34], "SI.drumkit");

    const auto about = library.getChildFile("Skins").getChildFile("About");
    for (const auto& name : names)
        Write(about.getChildFile(name));
    EXPECT_TRUE(IsMiniGameAvailable(true));
    EXPECT_FALSE(IsMiniGameAvailable(false));

    for (const auto* missing : { "SI-B.png", "7.png", "SI.drumkit" })
    {
        about.getChildFile(missing).deleteFile();
        EXPECT_FALSE(IsMiniGameAvailable(true)) << missing;
        Write(about.getChildFile(missing));
    }
    EXPECT_TRUE(IsMiniGameAvailable(true));
}
