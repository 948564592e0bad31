#include <gtest/gtest.h>

#include "audio/PlayerTestFiles.h"
#include "common/TestAudioFiles.h"
#include "common/TestHome.h"
#include "common/TestNotices.h"
#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/WorkerThreadPool.h"
#include "core/XmlHelpers.h"
#include "model/AutoSaveTimer.h"
#include "model/GlobalFileFlag.h"
#include "model/LessonData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "platform/MessagePump.h"
#include "server/GraphNotice.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/GuiCallback.h"
#include "server/RequestVocabulary.h"

#include <mutex>
#include <utility>
#include <vector>

namespace SongSaveTestDetail
{
bool WriteSilence(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    return TestAudioFiles::WriteAudioFile(file, wav, 44100.0, 1, 441, [](int, int) { return 0.0f; });
}

void Touch(const juce::File& file, const juce::String& text = "x")
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText(text);
}
} // namespace SongSaveTestDetail

//==============================================================================
// Songs saved into a fresh home: its own log folder, auto-save folder and temporary audio folder,
// and a graph server to carry the notices.
class SongSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLogs = GetLogsFolder();
        savedAutoSave = g_options.user_auto_save_directory;
        savedAudioFiles = g_options.audio_files_directory;
        savedKiosk = g_options.kiosk_mode;
        savedLessonMode = g_options.lesson_editor_mode;

        const auto user = home.GetFolder().getChildFile("User");
        user.createDirectory();
        SetLogsFolder(user);
        g_options.user_auto_save_directory = user.getChildFile("AutoSave Song");
        g_options.audio_files_directory = user.getChildFile("Temp Audio");
        g_options.kiosk_mode = false;
        g_options.lesson_editor_mode = false;
        SetXmlWriteFaultForTesting(-1);

        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        AddGuiCallback(&notices);
    }

    void TearDown() override
    {
        SetXmlWriteFaultForTesting(-1);
        RemoveGuiCallback(&notices);
        server.reset();
        g_options.user_auto_save_directory = savedAutoSave;
        g_options.audio_files_directory = savedAudioFiles;
        g_options.kiosk_mode = savedKiosk;
        g_options.lesson_editor_mode = savedLessonMode;
        SetLogsFolder(savedLogs);
    }

    juce::File SongFolder(const juce::String& name) const
    {
        return home.GetFolder().getChildFile("Songs").getChildFile(name);
    }

    static juce::File AutoSaveCopy() { return GetAutoSaveSongPath(); }

    // Lines "[category] text" written to this run's session log.
    static int CountLogLines(const juce::String& category, const juce::String& text)
    {
        const auto log = GetLogsFolder().getChildFile("sessionlog_current.txt").loadFileAsString();
        const auto needle = "[" + category + "] " + text + "\r\n";
        int count = 0;
        for (int at = log.indexOf(needle); at >= 0; at = log.indexOf(at + 1, needle))
            ++count;
        return count;
    }

    int SaveNotices()
    {
        PumpMessagesFor(30);
        return notices.Count(DT_SONG, DF_SAVE);
    }

    // A saved song in its folder: an audio track playing "Audio Files/<audioName>".
    SongData::Ptr MakeSavedSong(const juce::String& folderName, const juce::String& audioName = "Take 1.wav")
    {
        SongData::Ptr song = SongData::CreateNewSong();
        const auto folder = SongFolder(folderName);
        const auto audio = folder.getChildFile("Audio Files").getChildFile(audioName);
        EXPECT_TRUE(SongSaveTestDetail::WriteSilence(audio));

        TrackData::Ptr track = new TrackData(TrackData::audioTrackType);
        RackData::Ptr rack = new RackData(RackData::typeAudio);
        song->GetRackBank()->AddRack(rack.get(), 0);
        track->SetRack(rack.get());
        song->AddChild(track.get(), 0);

        PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
        pattern->SetBpm(120.0);
        EXPECT_TRUE(pattern->LoadAudioFile(audio.getFullPathName(), false, 1.0, 0.0, 120.0, false, false, 120.0,
                                           1.0, 0.0, false, false));
        track->AddPattern(pattern.get());

        song->SaveAsync(folder, {});
        EXPECT_TRUE(song->GetFilePath().existsAsFile());
        return song;
    }

    // The song read back from its file into a new song that sits in the set (when given) before
    // it is read, as the set opens songs.
    static SongData::Ptr LoadSong(const juce::File& file, SetData* set = nullptr)
    {
        SongData::Ptr song = new SongData();
        if (set != nullptr)
            set->AddSong(song.get(), -1);
        const auto element = juce::parseXML(file);
        EXPECT_NE(element, nullptr);
        EXPECT_TRUE(song->Load(element.get(), file));
        return song;
    }

    TestHome home;
    PlayerTestFiles::PlayerEnvironment players;
    std::unique_ptr<GraphTE> server;
    TestNoticeLog notices;
    juce::File savedLogs, savedAutoSave, savedAudioFiles;
    bool savedKiosk = false, savedLessonMode = false;
};

//==============================================================================
TEST_F(SongSaveTest, SaveWritesTheFolderNamedFileAndKeepsNumberedBackups)
{
    SongData::Ptr song = SongData::CreateNewSong();
    const auto folder = SongFolder("Demo");
    const auto file = folder.getChildFile("Demo.song");

    // The first save runs as the song's job on the worker pool.
    WorkerThreadPool pool("WorkerThreadPool", true);
    g_worker_thread_pool = &pool;
    song->SetModified(true);
    song->SaveAsync(folder, {});
    EXPECT_TRUE(PumpMessagesUntil([&] { return file.existsAsFile() && ! pool.IsBusy(); }, 5000));
    g_worker_thread_pool = nullptr;

    EXPECT_EQ(song->GetFilePath(), file);
    EXPECT_EQ(song->GetName(), "Demo");
    EXPECT_TRUE(song->HasBeenSaved());
    EXPECT_FALSE(song->IsModified());
    const auto first = file.loadFileAsString();

    song->SetTempoValue(97.0);
    song->SaveAsync({}, {});                      // no target: the song's own folder
    const auto second = file.loadFileAsString();
    EXPECT_NE(first, second);
    song->SetTempoValue(133.0);
    EXPECT_TRUE(song->Save(file));

    const auto backups = folder.getChildFile("Backup");
    EXPECT_EQ(backups.getChildFile("Demo.song.0.backup").loadFileAsString(), first);
    EXPECT_EQ(backups.getChildFile("Demo.song.1.backup").loadFileAsString(), second);
    EXPECT_FALSE(backups.getChildFile("Demo.song.2.backup").exists());
    EXPECT_EQ(SaveNotices(), 3);
    EXPECT_EQ(CountLogLines("Save song success", file.getFullPathName()), 3);

    // "New Song" is written but the song stays untitled.
    SongData::Ptr untitled = SongData::CreateNewSong();
    untitled->SaveAsync(SongFolder("New Song"), {});
    EXPECT_TRUE(SongFolder("New Song").getChildFile("New Song.song").existsAsFile());
    EXPECT_EQ(untitled->GetFilePath(), juce::File());
    EXPECT_FALSE(untitled->HasBeenSaved());

    // No target and no file: nothing.
    SongData::Ptr nowhere = SongData::CreateNewSong();
    nowhere->SaveAsync({}, {});
    EXPECT_EQ(nowhere->GetFilePath(), juce::File());
    EXPECT_EQ(SaveNotices(), 4);
}

TEST_F(SongSaveTest, FailedWriteIsNoSuccessAndKeepsThePreviousFile)
{
    SongData::Ptr song = SongData::CreateNewSong();
    const auto folder = SongFolder("Demo");
    const auto file = folder.getChildFile("Demo.song");
    ASSERT_TRUE(song->Save(file));
    const auto before = file.loadFileAsString();
    const int noticesBefore = SaveNotices();

    song->SetTempoValue(90.0);
    song->SetModified(true);
    SetXmlWriteFaultForTesting(20);
    EXPECT_FALSE(song->Save(file));
    EXPECT_FALSE(song->SaveOnSuspend());

    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_TRUE(song->IsModified());
    EXPECT_TRUE(song->HasBeenSaved());
    EXPECT_EQ(SaveNotices(), noticesBefore);
    EXPECT_EQ(CountLogLines("Save song success", file.getFullPathName()), 1);
    EXPECT_EQ(CountLogLines("Save song on suspend success", file.getFullPathName()), 0);
    EXPECT_EQ(CountLogLines("SongData::Save()", "could not write the song " + file.getFullPathName()), 1);

    // An untitled song whose first save fails stays untitled.
    SongData::Ptr untitled = SongData::CreateNewSong();
    untitled->SaveAsync(SongFolder("Other"), {});
    EXPECT_EQ(untitled->GetFilePath(), juce::File());
    EXPECT_FALSE(untitled->HasBeenSaved());
    EXPECT_FALSE(SongFolder("Other").getChildFile("Other.song").exists());

    // A failed auto-save leaves the song to be auto-saved again.
    EXPECT_FALSE(song->AutoSave());
    EXPECT_FALSE(song->IsAutoSavedSinceChange());
    SetXmlWriteFaultForTesting(-1);
    EXPECT_TRUE(song->AutoSave());
}

TEST_F(SongSaveTest, AutoSaveCopiesAChangedSavedSongAndOnlyItsOwnSaveRemovesTheCopy)
{
    // Never for an untitled song.
    SongData::Ptr untitled = SongData::CreateNewSong();
    untitled->SetModified(true);
    EXPECT_FALSE(untitled->AutoSave());
    EXPECT_FALSE(AutoSaveCopy().exists());

    SongData::Ptr song = SongData::CreateNewSong();
    const auto file = SongFolder("Demo").getChildFile("Demo.song");
    ASSERT_TRUE(song->Save(file));
    const auto own = file.loadFileAsString();
    EXPECT_FALSE(song->AutoSave());               // unchanged

    song->SetTempoValue(101.0);
    song->MarkModified(DT_SONG, DF_BPM);
    g_options.kiosk_mode = true;
    EXPECT_FALSE(song->AutoSave());
    g_options.kiosk_mode = false;

    ASSERT_TRUE(song->AutoSave());
    const auto copy = juce::parseXML(AutoSaveCopy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getStringAttribute("auto_save_song_file"), file.getFullPathName());
    EXPECT_EQ(file.loadFileAsString(), own);
    EXPECT_FALSE(file.getSiblingFile("Backup").exists());
    EXPECT_TRUE(song->IsModified());              // still unsaved
    EXPECT_FALSE(GetGlobalFileFlag());

    // Nothing new to copy until the next change.
    ASSERT_TRUE(AutoSaveCopy().deleteFile());
    EXPECT_FALSE(song->AutoSave());
    EXPECT_FALSE(AutoSaveCopy().exists());
    song->MarkModified(DT_SONG, DF_PLAY);         // not a change
    EXPECT_FALSE(song->AutoSave());
    song->MarkModified(DT_TRACK, DF_NAME);
    EXPECT_TRUE(song->AutoSave());

    // Saving another song leaves the copy; saving this one removes it with its folder.
    SongData::Ptr other = SongData::CreateNewSong();
    ASSERT_TRUE(other->Save(SongFolder("Other").getChildFile("Other.song")));
    EXPECT_TRUE(AutoSaveCopy().existsAsFile());
    ASSERT_TRUE(song->Save(file));
    EXPECT_FALSE(AutoSaveCopy().exists());
    EXPECT_FALSE(g_options.user_auto_save_directory.exists());
    EXPECT_FALSE(song->IsModified());
}

TEST_F(SongSaveTest, PictureReplacesCoverAndASaveWithoutOneKeepsIt)
{
    SongData::Ptr song = SongData::CreateNewSong();
    const auto folder = SongFolder("Demo");
    const auto cover = folder.getChildFile("cover.png");

    song->SaveAsync(folder, juce::var(juce::MemoryBlock("first", 5)));
    EXPECT_EQ(cover.loadFileAsString(), "first");
    song->SaveAsync(folder, {});
    EXPECT_EQ(cover.loadFileAsString(), "first");
    song->SaveAsync(folder, juce::var(juce::MemoryBlock("second", 6)));
    EXPECT_EQ(cover.loadFileAsString(), "second");
}

TEST_F(SongSaveTest, ModifiedFlagFollowsTheRequestRule)
{
    const struct
    {
        int dataType, dataFunction;
        bool marks;
    } cases[] = {
        { DT_TRACK, DF_NAME, true },      // also when it only reads the name
        { DT_GLOBAL, DF_NAME, false },    // not a document type
        { DT_SONG, DF_PLAY, false },
        { DT_SONG, DF_BPM, true },
        { DT_TRACK, DF_SELECT, false },
        { DT_DRUM_KIT, DF_SELECT, true },
        { DT_GLOBAL, DF_LOAD, true },     // any type
        { DT_SONG, DF_GRID_SIZE, false },
        { DT_PATTERN, DF_ZOOM_IN, false },
        { DT_SEND_TRACK, DF_MUTE, true },
        { DT_OPTIONS, DF_MUTE, false },
    };
    for (const auto& c : cases)
    {
        SongData::Ptr song = new SongData();
        song->MarkModified(c.dataType, c.dataFunction);
        EXPECT_EQ(song->IsModified(), c.marks) << c.dataType << "/" << c.dataFunction;
        EXPECT_EQ(SongData::DoesRequestMarkModified(c.dataType, c.dataFunction), c.marks);
    }

    // Saved means a flag and a file.
    SongData::Ptr song = new SongData();
    song->SetHasBeenSaved(true);
    EXPECT_FALSE(song->HasBeenSaved());
    song->SetFilePath(SongFolder("Demo").getChildFile("Demo.song"));
    EXPECT_TRUE(song->HasBeenSaved());
}

TEST_F(SongSaveTest, LessonTravelsWithTheSongInLessonEditorMode)
{
    SongData::Ptr song = SongData::CreateNewSong();
    const auto file = SongFolder("Demo").getChildFile("Demo.song");
    ASSERT_TRUE(song->Save(file));

    auto lesson = std::make_unique<LessonData>();
    lesson->SetDocument(juce::parseXML("<lesson><step text='one'/><step text='two'/></lesson>"));
    song->SetLesson(std::move(lesson));

    EXPECT_FALSE(song->SaveLesson());             // only in lesson editor mode
    g_options.lesson_editor_mode = true;
    EXPECT_TRUE(song->SaveLesson());
    const auto lessonFile = file.withFileExtension(".lesson2");
    ASSERT_TRUE(lessonFile.existsAsFile());

    SongData::Ptr reader = new SongData();
    reader->SetFilePath(file);
    ASSERT_TRUE(reader->LoadLesson());
    ASSERT_NE(reader->GetLesson(), nullptr);
    EXPECT_EQ(reader->GetLesson()->GetNumSteps(), 2);
    EXPECT_TRUE(reader->GetLesson()->GoToStep(1));
    EXPECT_FALSE(reader->GetLesson()->GoToStep(2));
    EXPECT_EQ(reader->GetLesson()->GetCurrentStep(), 1);
}

//==============================================================================
// Load-time purges.
TEST_F(SongSaveTest, PurgeKeepsWhatTheSetUsesAndNeverFollowsLinks)
{
    using SongSaveTestDetail::Touch;
    auto saved = MakeSavedSong("Demo");
    const auto file = saved->GetFilePath();
    const auto audio = file.getSiblingFile("Audio Files");
    const auto drums = file.getSiblingFile("Drum Sampler Files");

    // A drum sound of a part not built yet is kept in the track element and names Kick.wav.
    auto document = juce::parseXML(file);
    ASSERT_NE(document, nullptr);
    auto* trackElement = document->getChildByName("track");
    ASSERT_NE(trackElement, nullptr);
    trackElement->createNewChildElement("drum_sampler")->createNewChildElement("drum_sound")
        ->setAttribute("sample_file", "C:\\Somewhere\\Kick.wav");
    ASSERT_TRUE(WriteXmlFileWithBackup(*document, file, false));

    Touch(audio.getChildFile("Take 1.wav.lhpeak"));
    Touch(audio.getChildFile("Take 3.wav"));
    Touch(audio.getChildFile("Take 3.wav.lhpeak"));
    Touch(audio.getChildFile("Sub/Old.wav"));
    Touch(audio.getChildFile("Shared.wav"));
    Touch(drums.getChildFile("Kick.aif"));
    Touch(drums.getChildFile("Snare.wav"));
    const auto outside = home.GetFolder().getChildFile("Elsewhere/Target.wav");
    Touch(outside);
    ASSERT_TRUE(outside.createSymbolicLink(audio.getChildFile("Link.wav"), true));
    const auto outsideFolder = home.GetFolder().getChildFile("Elsewhere/Folder");
    Touch(outsideFolder.getChildFile("Inner.wav"));
    ASSERT_TRUE(outsideFolder.createSymbolicLink(audio.getChildFile("Linked Folder"), true));

    // Another song of the set plays a file named Shared.wav.
    SetData set;
    auto other = MakeSavedSong("Other", "Shared.wav");
    set.AddSong(other.get(), -1);

    auto loaded = LoadSong(file, &set);
    ASSERT_TRUE(loaded->DidLastLoadResolveAllReferences());
    loaded->PurgeUnusedMediaFiles();

    EXPECT_TRUE(audio.getChildFile("Take 1.wav").existsAsFile());
    EXPECT_TRUE(audio.getChildFile("Take 1.wav.lhpeak").existsAsFile());
    EXPECT_FALSE(audio.getChildFile("Take 3.wav").exists());
    EXPECT_FALSE(audio.getChildFile("Take 3.wav.lhpeak").exists());
    EXPECT_FALSE(audio.getChildFile("Sub/Old.wav").exists());
    EXPECT_TRUE(audio.getChildFile("Shared.wav").existsAsFile());
    EXPECT_TRUE(drums.getChildFile("Kick.aif").existsAsFile());
    EXPECT_FALSE(drums.getChildFile("Snare.wav").exists());
    EXPECT_TRUE(audio.getChildFile("Link.wav").isSymbolicLink());
    EXPECT_TRUE(outside.existsAsFile());
    EXPECT_TRUE(outsideFolder.getChildFile("Inner.wav").existsAsFile());

    // The temporary audio folder: what no song of the set uses goes, unless this is the
    // auto-save copy being read.
    const auto temp = g_options.audio_files_directory;
    Touch(temp.getChildFile("Audio-1.wav"));
    Touch(temp.getChildFile("Shared.wav"));
    loaded->SetFilePath(AutoSaveCopy());
    EXPECT_EQ(loaded->PurgeTemporaryFiles(), 0);
    loaded->SetFilePath(file);
    EXPECT_EQ(loaded->PurgeTemporaryFiles(), 1);
    EXPECT_FALSE(temp.getChildFile("Audio-1.wav").exists());
    EXPECT_TRUE(temp.getChildFile("Shared.wav").existsAsFile());
    set.Clear();
}

TEST_F(SongSaveTest, NoPurgeAfterALoadWithAnUnresolvedReferenceOrWhileTheFileFlagIsUp)
{
    using SongSaveTestDetail::Touch;
    auto saved = MakeSavedSong("Demo");
    const auto file = saved->GetFilePath();
    const auto unused = file.getSiblingFile("Audio Files").getChildFile("Take 3.wav");
    Touch(unused);
    Touch(g_options.audio_files_directory.getChildFile("Audio-1.wav"));

    auto document = juce::parseXML(file);
    ASSERT_NE(document, nullptr);
    auto* trackElement = document->getChildByName("track");
    ASSERT_NE(trackElement, nullptr);
    trackElement->setAttribute("output_track_uid", "0123456789abcdef0123456789abcdef");
    const auto broken = SongFolder("Broken").getChildFile("Broken.song");
    ASSERT_TRUE(file.getSiblingFile("Audio Files").copyDirectoryTo(broken.getSiblingFile("Audio Files")));
    ASSERT_TRUE(WriteXmlFileWithBackup(*document, broken, false));

    auto loaded = LoadSong(broken);
    EXPECT_FALSE(loaded->DidLastLoadResolveAllReferences());
    EXPECT_EQ(loaded->PurgeUnusedMediaFiles(), 0);
    EXPECT_EQ(loaded->PurgeTemporaryFiles(), 0);
    EXPECT_TRUE(broken.getSiblingFile("Audio Files").getChildFile("Take 3.wav").existsAsFile());
    EXPECT_TRUE(g_options.audio_files_directory.getChildFile("Audio-1.wav").existsAsFile());

    auto clean = LoadSong(file);
    ASSERT_TRUE(clean->DidLastLoadResolveAllReferences());
    SetGlobalFileFlag(true);
    EXPECT_EQ(clean->PurgeUnusedMediaFiles(), 0);
    SetGlobalFileFlag(false);
    clean->PurgeUnusedMediaFiles();
    EXPECT_FALSE(unused.exists());

    // A song never saved keeps everything.
    SongData::Ptr untitled = new SongData();
    EXPECT_EQ(untitled->PurgeUnusedMediaFiles(), 0);
}

//==============================================================================
TEST(AutoSaveTimerTest, CountsWholeMinutesAndSkipsFreezesAndPlayback)
{
    AutoSaveTimer timer;
    auto ticks = [&](int n, bool enabled, int minutes, bool freezing, bool playing) {
        int fired = 0;
        for (int i = 0; i < n; ++i)
            fired += timer.Tick(enabled, minutes, freezing, playing) ? 1 : 0;
        return fired;
    };

    EXPECT_EQ(ticks(600, false, 2, false, false), 0);  // off: nothing counts
    EXPECT_EQ(timer.GetSeconds(), 0);
    EXPECT_EQ(ticks(119, true, 2, false, false), 0);
    EXPECT_EQ(ticks(1, true, 2, false, false), 1);      // the 120th second
    EXPECT_EQ(timer.GetSeconds(), 0);
    EXPECT_EQ(ticks(120, true, 2, false, true), 0);     // playing: skipped, count starts again
    EXPECT_EQ(timer.GetSeconds(), 0);
    EXPECT_EQ(ticks(120, true, 2, true, false), 0);     // freezing: skipped
    EXPECT_EQ(ticks(120, true, 2, false, false), 1);
    EXPECT_EQ(ticks(60, true, 0, false, false), 60);    // an interval of 0 saves on every tick
}
