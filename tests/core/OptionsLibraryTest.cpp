#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/LibraryLocations.h"
#include "core/NotchOptions.h"
#include "core/Options.h"
#include "platform/PlatformFolders.h"

//==============================================================================
// The library set-up's moves: older layouts into the user content folder, and the user content
// folder to a new place.
class OptionsLibraryTest : public ::testing::Test
{
protected:
    static void WriteFile(const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(file.replaceWithText(text));
    }

    TestHome home;
    juce::File library = GetDefaultLibraryFolder();
    juce::File defaultUser = GetDefaultUserFolder();
};

TEST_F(OptionsLibraryTest, StartUpMovesOlderLayoutsIntoTheUserContent)
{
    // An older user content place, used while the default one does not exist yet.
    const auto older = PlatformFolders::GetUserDocumentsFolder().getChildFile("Tessaro User");
    WriteFile(older.getChildFile("Songs/Old Song/Old Song.song"), "old song");
    // User data that the older layout kept inside the library.
    WriteFile(library.getChildFile("Songs/Library Song/Library Song.song"), "library song");
    WriteFile(library.getChildFile("Mixdowns/mix.wav"), "mix");
    WriteFile(library.getChildFile("Mixdowns/New Song.wav"), "left out");
    WriteFile(library.getChildFile("AutoSave Song/AutoSave.song"), "autosave");
    WriteFile(library.getChildFile("Recorded Audio/take.wav"), "take");
    WriteFile(library.getChildFile("User/options.xml"), "library options");
    WriteFile(library.getChildFile("User/global_midi_map.xml"), "map");
    WriteFile(older.getChildFile("User/options.xml"), "user options");
    // Stems once kept among the mixdowns.
    WriteFile(older.getChildFile("Mixdowns/Stems of A/a.wav"), "stem");

    Options options;
    options.SetUpLibraries();

    EXPECT_EQ(options.user_library_directory, defaultUser);
    EXPECT_FALSE(older.exists());
    EXPECT_EQ(defaultUser.getChildFile("Songs/Old Song/Old Song.song").loadFileAsString(), "old song");
    EXPECT_EQ(defaultUser.getChildFile("Songs/Library Song/Library Song.song").loadFileAsString(), "library song");
    EXPECT_TRUE(library.getChildFile("Songs").isDirectory()); // emptied, kept
    EXPECT_EQ(defaultUser.getChildFile("Mixdowns/mix.wav").loadFileAsString(), "mix");
    // "New Song" entries are left out and keep their folder.
    EXPECT_EQ(library.getChildFile("Mixdowns/New Song.wav").loadFileAsString(), "left out");
    EXPECT_FALSE(library.getChildFile("AutoSave Song").exists());
    EXPECT_EQ(defaultUser.getChildFile("AutoSave Song/AutoSave.song").loadFileAsString(), "autosave");
    EXPECT_EQ(defaultUser.getChildFile("Recorded Audio/take.wav").loadFileAsString(), "take");
    // The user's own options win; the superseded copy goes with its folder.
    EXPECT_EQ(defaultUser.getChildFile("User/options.xml").loadFileAsString(), "user options");
    EXPECT_EQ(defaultUser.getChildFile("User/global_midi_map.xml").loadFileAsString(), "map");
    EXPECT_FALSE(library.getChildFile("User").exists());
    EXPECT_EQ(defaultUser.getChildFile("Stems/Stems of A/a.wav").loadFileAsString(), "stem");
    EXPECT_FALSE(defaultUser.getChildFile("Mixdowns/Stems of A").exists());
}

TEST_F(OptionsLibraryTest, UserContentMovesAndComesBack)
{
    Options options;
    options.SetUpLibraries();
    WriteFile(defaultUser.getChildFile("Songs/Mine/Mine.song"), "mine");
    ASSERT_TRUE(defaultUser.getChildFile("User/options.xml").replaceWithText("<g_options/>"));

    EXPECT_FALSE(options.MoveUserLibrary(""));
    EXPECT_FALSE(options.MoveUserLibrary("relative/place"));
    EXPECT_EQ(options.user_library_directory, defaultUser);

    const auto elsewhere = home.GetFolder().getChildFile("elsewhere/My Content");
    ASSERT_TRUE(options.MoveUserLibrary(elsewhere.getFullPathName()));
    EXPECT_EQ(options.user_library_directory, elsewhere);
    EXPECT_EQ(options.user_songs_directory, elsewhere.getChildFile("Songs"));
    EXPECT_EQ(elsewhere.getChildFile("Songs/Mine/Mine.song").loadFileAsString(), "mine");
    EXPECT_FALSE(defaultUser.getChildFile("Songs").exists());

    const auto location = juce::parseXML(defaultUser.getChildFile("UserLibraryLocation.xml"));
    ASSERT_NE(location, nullptr);
    EXPECT_TRUE(location->hasTagName("TessaroUser"));
    EXPECT_EQ(location->getChildElementAllSubText("Location", {}), elsewhere.getFullPathName());
    juce::MemoryBlock marker;
    ASSERT_TRUE(defaultUser.getChildFile("Do_Not_Delete.txt").loadFileAsData(marker));
    EXPECT_EQ(marker.toString(), "Do not delete this folder or its contents."); // no byte-order mark, no line end

    // The next start follows the location file.
    Options next;
    next.SetUpLibraries();
    EXPECT_EQ(next.user_library_directory, elsewhere);

    // Back to the default place: the record goes, and the emptied folder with it.
    ASSERT_TRUE(next.MoveUserLibrary(defaultUser.getFullPathName()));
    EXPECT_EQ(defaultUser.getChildFile("Songs/Mine/Mine.song").loadFileAsString(), "mine");
    EXPECT_FALSE(defaultUser.getChildFile("UserLibraryLocation.xml").exists());
    EXPECT_FALSE(defaultUser.getChildFile("Do_Not_Delete.txt").exists());
    EXPECT_FALSE(elsewhere.exists());
}

TEST_F(OptionsLibraryTest, MovingIntoOwnSubFolderDoesNotRecurse)
{
    Options options;
    options.SetUpLibraries();
    WriteFile(defaultUser.getChildFile("Songs/Mine/Mine.song"), "mine");

    const auto inside = defaultUser.getChildFile("Nested");
    ASSERT_TRUE(options.MoveUserLibrary(inside.getFullPathName()));
    EXPECT_EQ(inside.getChildFile("Songs/Mine/Mine.song").loadFileAsString(), "mine");
    EXPECT_FALSE(inside.getChildFile("Nested").exists());
    EXPECT_EQ(options.user_library_directory, inside);
}

TEST_F(OptionsLibraryTest, OlderSongsFolderMovesWithTheUserContent)
{
    Options options;
    options.SetUpLibraries();
    const auto oldSongs = home.GetFolder().getChildFile("Music/My Songs");
    WriteFile(oldSongs.getChildFile("Tune/Tune.song"), "tune");
    WriteFile(oldSongs.getChildFile("loose.txt"), "loose");
    ASSERT_TRUE(options.GetOptionsFile().replaceWithText(
        "<g_options><general><songs_directory>" + oldSongs.getFullPathName() + "</songs_directory></general></g_options>"));

    options.LoadOptions({});
    const auto moved = oldSongs.getChildFile("Tessaro User");
    EXPECT_EQ(options.user_library_directory, moved);
    EXPECT_EQ(moved.getChildFile("Songs/Tune/Tune.song").loadFileAsString(), "tune");
    EXPECT_TRUE(moved.getChildFile("User/options.xml").existsAsFile());
    EXPECT_EQ(oldSongs.getChildFile("loose.txt").loadFileAsString(), "loose"); // only folders are songs
}

TEST_F(OptionsLibraryTest, SongsFolderHoldingTheProgramsFoldersIsNotMoved)
{
    Options options;
    options.SetUpLibraries();
    WriteFile(PlatformFolders::GetUserHomeFolder().getChildFile("Documents/letter.txt"), "letter");
    ASSERT_TRUE(options.GetOptionsFile().replaceWithText(
        "<g_options><general><songs_directory>" + PlatformFolders::GetUserHomeFolder().getFullPathName()
        + "</songs_directory></general></g_options>"));

    options.LoadOptions({});
    EXPECT_EQ(options.user_library_directory, defaultUser);
    EXPECT_EQ(PlatformFolders::GetUserHomeFolder().getChildFile("Documents/letter.txt").loadFileAsString(), "letter");
}

TEST(NotchOptions, SavedSettingLoadsBackAndBadValuesAreIgnored)
{
    TestHome home;
    g_notch_setting = 2;
    ASSERT_TRUE(SaveNotchOptions());
    EXPECT_EQ(GetNotchOptionsFile(), GetDefaultLibraryFolder().getChildFile("Skins/NotchOptions.xml"));
    g_notch_setting = 0;
    LoadNotchOptions();
    EXPECT_EQ(g_notch_setting.load(), 2);

    ASSERT_TRUE(GetNotchOptionsFile().replaceWithText(
        "<notch_options><general><notch_setting>3</notch_setting></general>"
        "<general><notch_setting>7</notch_setting></general></notch_options>"));
    LoadNotchOptions();
    EXPECT_EQ(g_notch_setting.load(), 3);

    ASSERT_TRUE(GetNotchOptionsFile().replaceWithText("<notch_options><general>"));
    LoadNotchOptions();
    EXPECT_EQ(g_notch_setting.load(), 3);
    g_notch_setting = 0;
}

TEST(ServiceEnvironment, NameFollowsTheServiceAddress)
{
    const auto saved = g_options.te_server_name;
    const std::pair<juce::String, const char*> cases[] = {
        { g_options.uat_server_address, "UAT" },
        { g_options.test_server_address, "Test" },
        { g_options.dev_server_address, "Dev" },
        { g_options.production_server_address, "Production" },
        { "https://elsewhere.example", "Production" },
    };
    for (const auto& [address, name] : cases)
    {
        g_options.te_server_name = address;
        EXPECT_EQ(GetServerEnvironmentName(), name);
    }
    g_options.te_server_name = saved;
}

TEST_F(OptionsLibraryTest, ScanModeMovesNothing)
{
    WriteFile(library.getChildFile("Mixdowns/mix.wav"), "mix");
    g_scan_mode = true;
    Options options;
    options.SetUpLibraries();
    g_scan_mode = false;
    EXPECT_EQ(options.user_library_directory, defaultUser);
    EXPECT_EQ(library.getChildFile("Mixdowns/mix.wav").loadFileAsString(), "mix");
    EXPECT_FALSE(defaultUser.getChildFile("Mixdowns/mix.wav").exists());
}
