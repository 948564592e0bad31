// The graph server's hold on the selected song of its open set: requests mark it modified by the
// song's rule, and timer 0 auto-saves it once the interval has passed without a request.
#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "server/DataVar.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

class GraphServerSongTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLogs = GetLogsFolder();
        savedAutoSaveFolder = g_options.user_auto_save_directory;
        savedAutoSave = g_options.autosave_song;
        savedInterval = g_options.autosave_interval_time;
        const auto user = home.GetFolder().getChildFile("User");
        user.createDirectory();
        SetLogsFolder(user);
        g_options.user_auto_save_directory = user.getChildFile("AutoSave Song");
        g_options.autosave_song = true;
        g_options.autosave_interval_time = 1;

        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        server->Initialize();
        ASSERT_TRUE(WaitUntil([this] { return !server->IsLoadingContent(); }));

        song = SongData::CreateNewSong();
        ASSERT_TRUE(song->Save(home.GetFolder().getChildFile("Songs/Demo/Demo.song")));
        ASSERT_FALSE(song->IsModified());
        const juce::ScopedLock sl(server->GetServerLock());
        server->GetSet()->AddSong(song.get(), -1);
        ASSERT_EQ(server->GetSong(-1), song.get());
    }

    void TearDown() override
    {
        server.reset();
        g_graph_server = nullptr;
        g_options.autosave_song = savedAutoSave;
        g_options.autosave_interval_time = savedInterval;
        g_options.user_auto_save_directory = savedAutoSaveFolder;
        SetLogsFolder(savedLogs);
    }

    void Ticks(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            server->timerCallback(GraphTE::autoSaveTimerId);
    }

    TestHome home;
    std::unique_ptr<GraphTE> server;
    SongData::Ptr song;
    juce::File savedLogs, savedAutoSaveFolder;
    bool savedAutoSave = false;
    int savedInterval = 0;
};

TEST_F(GraphServerSongTest, RequestsMarkTheSelectedSongByItsRule)
{
    server->HandleRequest(DT_SONG, DF_PLAY, {}, {}, {});
    EXPECT_FALSE(song->IsModified());
    server->HandleQuery(DT_SONG, DF_BPM, {}, {}, {});
    EXPECT_FALSE(song->IsModified()) << "a query is no change";
    server->HandleRequest(DT_SONG, DF_BPM, {}, {}, {});
    EXPECT_TRUE(song->IsModified());
}

TEST_F(GraphServerSongTest, TimerZeroAutoSavesAfterTheIntervalAndARequestStartsTheCountAgain)
{
    server->HandleRequest(DT_SONG, DF_BPM, {}, {}, {});
    ASSERT_TRUE(song->IsModified());
    const auto copy = GetAutoSaveSongPath();

    Ticks(59);
    server->HandleRequest(DT_SONG, DF_PLAY, {}, {}, {}); // any request restarts the minute
    Ticks(59);
    EXPECT_FALSE(copy.exists());
    Ticks(1);
    EXPECT_TRUE(copy.existsAsFile());
    EXPECT_TRUE(song->IsAutoSavedSinceChange());
    EXPECT_TRUE(song->IsModified()) << "only a real save clears the modified state";

    // Without a selected song the timer counts nothing and writes nothing.
    ASSERT_TRUE(copy.deleteFile());
    {
        const juce::ScopedLock sl(server->GetServerLock());
        server->GetSet()->RemoveSong(0);
    }
    song->MarkModified(DT_SONG, DF_BPM);
    Ticks(120);
    EXPECT_FALSE(copy.exists());
}
