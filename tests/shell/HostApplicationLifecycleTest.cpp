// The application's lifecycle operations against a real graph server holding an open set.
#include <gtest/gtest.h>

#include "audio/EngineProcessObjects.h"
#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/CustomMessage.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/XmlHelpers.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "server/DataVar.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"
#include "shell/HostApplication.h"
#include "shell/SuspendSave.h"
#include "views/MainWindowView.h"

#include <vector>

namespace HostApplicationLifecycleTestDetail
{
// A graph server that records the commands it is asked to run.
class RecordingServer : public GraphTE
{
public:
    std::vector<std::pair<int, int>> commands;

protected:
    DataVar ExecuteCommand(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                           const DataVar& value3) override
    {
        commands.emplace_back(dataType, dataFunction);
        return GraphTE::ExecuteCommand(dataType, dataFunction, value1, value2, value3);
    }
};
} // namespace HostApplicationLifecycleTestDetail

//==============================================================================
// An application object that never ran start-up, a graph server with its open set, and a saved
// song of the set that has changed since.
class HostApplicationLifecycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = { g_options.user_auto_save_directory, g_options.user_temp_directory, g_options.user_user_directory,
                  g_options.library_directory };
        savedSuspend = g_options.save_song_on_suspend;
        savedScale = g_options.ui_scale;
        savedLogs = GetLogsFolder();
        savedTablet = g_tablet_mode_state;

        user = home.GetFolder().getChildFile("User");
        user.createDirectory();
        SetLogsFolder(user);
        g_options.user_auto_save_directory = user.getChildFile("AutoSave Song");
        g_options.user_temp_directory = user.getChildFile("temp");
        g_options.user_user_directory = user;
        g_options.library_directory = home.GetFolder().getChildFile("Library");
        SetXmlWriteFaultForTesting(-1);

        juce::JUCEApplicationBase::createInstance = &CreateHostApplication; // as the program's main does
        app.reset(CreateHostApplication());
        server = std::make_unique<HostApplicationLifecycleTestDetail::RecordingServer>();
        g_graph_server = server.get();
        server->Initialize();
        ASSERT_TRUE(WaitUntil([this] { return !server->IsLoadingContent(); }));

        song = SongData::CreateNewSong();
        file = home.GetFolder().getChildFile("Songs/Demo/Demo.song");
        ASSERT_TRUE(song->Save(file));
        original = file.loadFileAsString();
        {
            const juce::ScopedLock sl(server->GetServerLock());
            ASSERT_NE(server->GetSet(), nullptr);
            server->GetSet()->AddSong(song.get(), -1);
            ASSERT_EQ(server->GetSong(-1), song.get());
        }
        song->SetTempoValue(99.0);
        song->MarkModified(DT_SONG, DF_BPM);
    }

    void TearDown() override
    {
        server.reset();
        g_graph_server = nullptr;
        app.reset();
        g_exiting = false;
        g_options.user_auto_save_directory = saved[0];
        g_options.user_temp_directory = saved[1];
        g_options.user_user_directory = saved[2];
        g_options.library_directory = saved[3];
        g_options.save_song_on_suspend = savedSuspend;
        g_options.ui_scale = savedScale;
        g_tablet_mode_state = savedTablet;
        SetLogsFolder(savedLogs);
    }

    HostApplication& Host() { return *static_cast<HostApplication*>(app.get()); }

    juce::String Log() const { return user.getChildFile("sessionlog_current.txt").loadFileAsString(); }

    TestHome home;
    std::unique_ptr<juce::JUCEApplicationBase> app;
    std::unique_ptr<HostApplicationLifecycleTestDetail::RecordingServer> server;
    SongData::Ptr song;
    juce::File file, user, savedLogs;
    std::vector<juce::File> saved;
    juce::String original;
    bool savedSuspend = false;
    double savedScale = 0.0;
    TabletModeState savedTablet;
};

TEST_F(HostApplicationLifecycleTest, SuspendSaveTakesTheSelectedSongOfTheServer)
{
    // Option off: the auto-save copy is written, the song's own file is untouched.
    g_options.save_song_on_suspend = false;
    EXPECT_EQ(Host().SaveSelectedSongOnSuspend(), SuspendSaveResult::autoSaved);
    EXPECT_EQ(file.loadFileAsString(), original);
    EXPECT_TRUE(GetAutoSaveSongPath().existsAsFile());

    // Option on: written over its own file.
    g_options.save_song_on_suspend = true;
    song->MarkModified(DT_SONG, DF_BPM);
    EXPECT_EQ(Host().SaveSelectedSongOnSuspend(), SuspendSaveResult::savedToFile);
    EXPECT_NE(file.loadFileAsString(), original);
    EXPECT_FALSE(song->IsModified());
    EXPECT_TRUE(Log().contains("[Save song on suspend success] " + file.getFullPathName())) << Log();

    // A set without a selected song, and no server at all: nothing.
    {
        const juce::ScopedLock sl(server->GetServerLock());
        server->GetSet()->RemoveSong(0);
        ASSERT_EQ(server->GetSong(-1), nullptr);
    }
    song->MarkModified(DT_SONG, DF_BPM);
    const auto written = file.loadFileAsString();
    EXPECT_EQ(Host().SaveSelectedSongOnSuspend(), SuspendSaveResult::noSong);
    g_graph_server = nullptr;
    EXPECT_EQ(Host().SaveSelectedSongOnSuspend(), SuspendSaveResult::noSong);
    EXPECT_EQ(file.loadFileAsString(), written);
}

TEST_F(HostApplicationLifecycleTest, SuspendKeepsTheSongOnceAndNeverAfterTheExitPreparation)
{
    g_options.save_song_on_suspend = true;
    app->suspended();
    EXPECT_NE(file.loadFileAsString(), original);
    EXPECT_TRUE(Log().contains("[HostApplication::suspended] Suspending Tessaro")) << Log();

    // Still suspended: a second suspend writes nothing; resuming lets the next one save again.
    song->MarkModified(DT_SONG, DF_BPM);
    const auto afterFirst = file.loadFileAsString();
    app->suspended();
    EXPECT_EQ(file.loadFileAsString(), afterFirst);
    EXPECT_TRUE(song->IsModified());
    app->resumed();
    EXPECT_TRUE(Log().contains("[HostApplication::resumed] Resuming Tessaro"));

    // After the exit preparation a suspend keeps nothing: the user has already left the program.
    ASSERT_TRUE(PrepareForExit());
    app->suspended();
    EXPECT_TRUE(song->IsModified());
    EXPECT_FALSE(GetAutoSaveSongPath().exists());
}

TEST_F(HostApplicationLifecycleTest, ExitPreparationSavesOptionsClearsScratchFoldersAndClosesTheSet)
{
    const auto library = g_options.library_directory;
    for (const auto& scratch : { g_options.user_temp_directory.getChildFile("part.wav"),
                                 library.getChildFile("ImportedFiles/sub/a.wav"),
                                 library.getChildFile("DownloadTemp/b.zip") })
    {
        scratch.getParentDirectory().createDirectory();
        ASSERT_TRUE(scratch.replaceWithText("x"));
    }
    // tablet mode chose its own scale: the next start gets the desktop one back
    g_tablet_mode_state.inTabletMode = true;
    g_tablet_mode_state.savedScale = 1.25;
    g_options.ui_scale = 2.0;

    // The main view's exit message reaches the exit preparation through the installed hook.
    g_exiting = false;
    HostApplication::InstallInterfaceHooks();
    MainWindowView view;
    PostCustomMessage(&view, MainWindowView::prepareForExitMessage, 0, {});
    ASSERT_TRUE(WaitUntil([] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return g_exiting.load();
    }, 2000));

    EXPECT_TRUE(g_exiting.load());
    EXPECT_DOUBLE_EQ(g_options.ui_scale, 1.25);
    const auto optionsFile = user.getChildFile("options.xml");
    ASSERT_TRUE(optionsFile.existsAsFile());
    EXPECT_TRUE(optionsFile.loadFileAsString().contains("1.25"));
    EXPECT_FALSE(g_options.user_temp_directory.exists());
    EXPECT_TRUE(library.getChildFile("ImportedFiles").isDirectory());
    EXPECT_EQ(library.getChildFile("ImportedFiles").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE(library.getChildFile("DownloadTemp").isDirectory());
    EXPECT_EQ(library.getChildFile("DownloadTemp").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    ASSERT_FALSE(server->commands.empty());
    EXPECT_EQ(server->commands.back(), std::make_pair(DT_GLOBAL, DF_CLOSE));

    // Without a graph server only the flag is set: nothing is saved or deleted.
    g_exiting = false;
    ASSERT_TRUE(optionsFile.deleteFile());
    const auto imported = library.getChildFile("ImportedFiles/c.wav");
    ASSERT_TRUE(imported.replaceWithText("x"));
    g_graph_server = nullptr;
    EXPECT_FALSE(PrepareForExit());
    EXPECT_TRUE(g_exiting.load());
    EXPECT_FALSE(optionsFile.exists());
    EXPECT_TRUE(imported.existsAsFile());
}
