#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/XmlHelpers.h"
#include "model/SongData.h"
#include "server/RequestVocabulary.h"
#include "shell/SuspendSave.h"

//==============================================================================
// The current song when the program is ended from outside: written over its own file when the
// options allow it, else (or when that fails) copied to the auto-save file.
class SuspendSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLogs = GetLogsFolder();
        savedAutoSave = g_options.user_auto_save_directory;
        savedSuspend = g_options.save_song_on_suspend;
        const auto user = home.GetFolder().getChildFile("User");
        user.createDirectory();
        SetLogsFolder(user);
        g_options.user_auto_save_directory = user.getChildFile("AutoSave Song");
        SetXmlWriteFaultForTesting(-1);

        song = SongData::CreateNewSong();
        file = home.GetFolder().getChildFile("Songs/Demo/Demo.song");
        ASSERT_TRUE(song->Save(file));
        original = file.loadFileAsString();
        song->SetTempoValue(99.0);
        song->MarkModified(DT_SONG, DF_BPM);
    }

    void TearDown() override
    {
        SetXmlWriteFaultForTesting(-1);
        g_options.save_song_on_suspend = savedSuspend;
        g_options.user_auto_save_directory = savedAutoSave;
        SetLogsFolder(savedLogs);
    }

    static juce::String AutoSaveTarget()
    {
        const auto copy = juce::parseXML(GetAutoSaveSongPath());
        return copy != nullptr ? copy->getStringAttribute("auto_save_song_file") : juce::String();
    }

    TestHome home;
    SongData::Ptr song;
    juce::File file, savedLogs, savedAutoSave;
    juce::String original;
    bool savedSuspend = false;
};

TEST_F(SuspendSaveTest, SavesOverTheSongFileOnlyWhenTheOptionAllowsIt)
{
    EXPECT_EQ(SaveSongOnSuspend(nullptr), SuspendSaveResult::noSong);

    // Option off: the changed song goes to the auto-save copy, its own file untouched.
    g_options.save_song_on_suspend = false;
    EXPECT_EQ(SaveSongOnSuspend(song.get()), SuspendSaveResult::autoSaved);
    EXPECT_EQ(file.loadFileAsString(), original);
    EXPECT_EQ(AutoSaveTarget(), file.getFullPathName());
    EXPECT_TRUE(song->IsModified());
    // Nothing changed since: nothing more to write.
    EXPECT_EQ(SaveSongOnSuspend(song.get()), SuspendSaveResult::nothingWritten);

    // Option on: written over its own file with a backup; its auto-save copy goes.
    g_options.save_song_on_suspend = true;
    EXPECT_EQ(SaveSongOnSuspend(song.get()), SuspendSaveResult::savedToFile);
    EXPECT_NE(file.loadFileAsString(), original);
    EXPECT_EQ(file.getSiblingFile("Backup").getChildFile("Demo.song.0.backup").loadFileAsString(), original);
    EXPECT_FALSE(GetAutoSaveSongPath().exists());
    EXPECT_FALSE(song->IsModified());
    EXPECT_TRUE(GetLogsFolder().getChildFile("sessionlog_current.txt").loadFileAsString()
                    .contains("[Save song on suspend success] " + file.getFullPathName()));
}

TEST_F(SuspendSaveTest, WritesNothingWhenTheSongFileIsGoneOrEveryWriteFails)
{
    g_options.save_song_on_suspend = true;

    // The song's file is gone: nothing can be written over it, and there is nothing to copy.
    ASSERT_TRUE(file.moveFileTo(file.getSiblingFile("Moved.song")));
    EXPECT_EQ(SaveSongOnSuspend(song.get()), SuspendSaveResult::nothingWritten);
    EXPECT_FALSE(file.exists());
    ASSERT_TRUE(file.getSiblingFile("Moved.song").moveFileTo(file));

    // A write that fails leaves the file whole and the song modified.
    SetXmlWriteFaultForTesting(10);
    EXPECT_EQ(SaveSongOnSuspend(song.get()), SuspendSaveResult::nothingWritten);
    EXPECT_EQ(file.loadFileAsString(), original);
    EXPECT_TRUE(song->IsModified());

    // An untitled song is only ever auto-saved, which it never is.
    SetXmlWriteFaultForTesting(-1);
    SongData::Ptr untitled = SongData::CreateNewSong();
    untitled->SetModified(true);
    EXPECT_EQ(SaveSongOnSuspend(untitled.get()), SuspendSaveResult::nothingWritten);
    EXPECT_FALSE(GetAutoSaveSongPath().exists());
}
