#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/WorkerThreadPool.h"
#include "model/ProjectData.h"
#include "platform/MessagePump.h"

#include <juce_graphics/juce_graphics.h>

namespace ProjectDataTestDetail
{
juce::File MakeSong(const juce::File& parent, const juce::String& name)
{
    const auto folder = parent.getChildFile(name);
    folder.createDirectory();
    const auto song = folder.getChildFile(name + ".song");
    song.replaceWithText("<song/>");
    return song;
}

juce::File WritePicture(const juce::File& file, int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    image.clear(image.getBounds(), juce::Colours::red);
    juce::FileOutputStream out(file);
    out.setPosition(0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}
} // namespace ProjectDataTestDetail

class ProjectDataTest : public ::testing::Test
{
protected:
    TestHome home;
    juce::File songs = home.GetFolder().getChildFile("Songs");
    void SetUp() override { songs.createDirectory(); }
    void TearDown() override { ProjectData::SetCoverWriteFaultForTesting(false); }
};

TEST_F(ProjectDataTest, FieldsStartAsDocumented)
{
    ProjectData project;
    EXPECT_TRUE(project.GetEditMode());
    EXPECT_EQ(project.GetSetFile(), juce::File());
    EXPECT_EQ(project.getJobName(), "Project");
    project.SetEditMode(false);
    EXPECT_FALSE(project.GetEditMode());
}

TEST_F(ProjectDataTest, HidingAndShowingTheNameFollowsTheMarker)
{
    const auto song = ProjectDataTestDetail::MakeSong(songs, "Tune");
    const auto marker = song.getSiblingFile("hide_song_name");

    EXPECT_TRUE(ProjectData::IsSongNameShown(song));
    EXPECT_TRUE(ProjectData::SetSongNameShown(song, false));
    ASSERT_TRUE(marker.existsAsFile());
    EXPECT_EQ(marker.getSize(), 0);
    EXPECT_FALSE(ProjectData::IsSongNameShown(song));
    EXPECT_TRUE(ProjectData::SetSongNameShown(song, false)); // twice: still hidden, one marker

    EXPECT_TRUE(ProjectData::SetSongNameShown(song, true));
    EXPECT_FALSE(marker.exists());
    EXPECT_TRUE(ProjectData::IsSongNameShown(song));

    // A song path that names no proper folder writes nothing anywhere.
    EXPECT_FALSE(ProjectData::SetSongNameShown(juce::File(), false));
    EXPECT_FALSE(ProjectData::SetSongNameShown(songs.getChildFile("Tune").getChildFile(".."), false));
    EXPECT_FALSE(ProjectData::SetSongNameShown(songs.getChildFile("Tune/Missing.song"), false));
    EXPECT_FALSE(songs.getChildFile("hide_song_name").exists());
    EXPECT_FALSE(home.GetFolder().getChildFile("hide_song_name").exists());
    EXPECT_FALSE(marker.exists());
}

TEST_F(ProjectDataTest, MovingASongRenamesItsFileAndEveryNumberedBackup)
{
    const auto oldSong = ProjectDataTestDetail::MakeSong(songs, "Old");
    const auto folder = oldSong.getParentDirectory();
    folder.getChildFile("Old.song.backup").replaceWithText("b0");
    folder.getChildFile("Backup").createDirectory();
    folder.getChildFile("Backup/Old.song.1.backup").replaceWithText("b1");
    folder.getChildFile("Backup/Old.song.2.backup").replaceWithText("b2");
    folder.getChildFile("Backup/notes.backup").replaceWithText("other"); // no ".song": stays
    folder.getChildFile("cover.png").replaceWithText("png");

    const auto newSong = songs.getChildFile("New/New.song");
    ASSERT_TRUE(ProjectData::RenameSongFiles(oldSong, newSong, {}));

    const auto moved = songs.getChildFile("New");
    EXPECT_FALSE(folder.exists());
    EXPECT_EQ(newSong.loadFileAsString(), "<song/>");
    EXPECT_EQ(moved.getChildFile("New.song.backup").loadFileAsString(), "b0");
    EXPECT_EQ(moved.getChildFile("Backup/New.song.1.backup").loadFileAsString(), "b1");
    EXPECT_EQ(moved.getChildFile("Backup/New.song.2.backup").loadFileAsString(), "b2");
    EXPECT_TRUE(moved.getChildFile("Backup/notes.backup").existsAsFile());
    EXPECT_TRUE(moved.getChildFile("cover.png").existsAsFile());
}

TEST_F(ProjectDataTest, RefusedMovesLeaveEverythingInPlace)
{
    const auto song = ProjectDataTestDetail::MakeSong(songs, "Keep");
    const auto other = ProjectDataTestDetail::MakeSong(songs, "Taken");

    struct Case
    {
        const char* what;
        juce::File target;
        juce::File openSong;
    };
    const Case cases[] = {
        { "the open song", songs.getChildFile("Moved/Moved.song"), song },
        { "a folder with content", other.getParentDirectory(), {} },
        { "inside its own folder", song.getParentDirectory().getChildFile("Sub/Sub.song"), {} },
        { "the songs folder through \"..\"", songs.getChildFile("X").getChildFile(".."), {} },
        { "no target", juce::File(), {} },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(ProjectData::RenameSongFiles(song, c.target, c.openSong)) << c.what;
        EXPECT_TRUE(song.existsAsFile()) << c.what;
    }
    EXPECT_EQ(other.loadFileAsString(), "<song/>");
    EXPECT_FALSE(ProjectData::RenameSongFiles(songs.getChildFile("Gone/Gone.song"), songs.getChildFile("N/N.song"), {}));
}

TEST_F(ProjectDataTest, BackupNamesNeverLeaveTheirFolder)
{
    const auto song = ProjectDataTestDetail::MakeSong(songs, "Old");
    const auto folder = song.getParentDirectory();
    // After the last ".song" of the path comes a separator: only the file name counts.
    folder.getChildFile("Take.songs").createDirectory();
    folder.getChildFile("Take.songs/x.backup").replaceWithText("x");
    // A linked folder pointing outside the song is not entered.
    const auto outside = home.GetFolder().getChildFile("Outside");
    outside.createDirectory();
    outside.getChildFile("Old.song.backup").replaceWithText("outside");
    const bool linked = outside.createSymbolicLink(folder.getChildFile("Link"), true);

    ASSERT_TRUE(ProjectData::RenameSongFiles(song, songs.getChildFile("New/New.song"), {}));
    const auto moved = songs.getChildFile("New");
    EXPECT_TRUE(moved.getChildFile("Take.songs/x.backup").existsAsFile());
    EXPECT_EQ(moved.getChildFile("Take.songs").getNumberOfChildFiles(juce::File::findFiles), 1);
    if (linked)
        EXPECT_EQ(outside.getChildFile("Old.song.backup").loadFileAsString(), "outside");
}

TEST_F(ProjectDataTest, CoverIsScaledToTheLimitsKeepingProportions)
{
    const auto song = ProjectDataTestDetail::MakeSong(songs, "Tune");
    const auto picture = ProjectDataTestDetail::WritePicture(home.GetFolder().getChildFile("big.png"), 400, 200);

    ASSERT_TRUE(ProjectData::StoreSongCoverImage(song, picture, 100, 300, nullptr));
    const auto cover = juce::ImageFileFormat::loadFrom(song.getSiblingFile("cover.png"));
    ASSERT_TRUE(cover.isValid());
    EXPECT_EQ(cover.getWidth(), 100);
    EXPECT_EQ(cover.getHeight(), 50);

    // Never scaled up; a zero limit means no limit on that side.
    const auto small = ProjectData::FitCoverSize(40, 30, 100, 100);
    EXPECT_EQ(small.width, 40);
    EXPECT_EQ(small.height, 30);
    const auto tall = ProjectData::FitCoverSize(300, 900, 0, 300);
    EXPECT_EQ(tall.width, 100);
    EXPECT_EQ(tall.height, 300);
}

TEST_F(ProjectDataTest, FailedCoverLeavesTheOldOne)
{
    const auto song = ProjectDataTestDetail::MakeSong(songs, "Tune");
    const auto cover = song.getSiblingFile("cover.png");
    cover.replaceWithText("old cover");

    const auto notAPicture = home.GetFolder().getChildFile("text.png");
    notAPicture.replaceWithText("not an image");
    EXPECT_FALSE(ProjectData::StoreSongCoverImage(song, notAPicture, 100, 100, nullptr));
    EXPECT_EQ(cover.loadFileAsString(), "old cover");

    const auto picture = ProjectDataTestDetail::WritePicture(home.GetFolder().getChildFile("p.png"), 20, 20);
    ProjectData::SetCoverWriteFaultForTesting(true);
    EXPECT_FALSE(ProjectData::StoreSongCoverImage(song, picture, 100, 100, nullptr));
    EXPECT_EQ(cover.loadFileAsString(), "old cover");
    EXPECT_EQ(song.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*"), 2); // song and cover, no leftovers

    ProjectData::SetCoverWriteFaultForTesting(false);
    EXPECT_TRUE(ProjectData::StoreSongCoverImage(song, picture, 100, 100, nullptr));
    EXPECT_TRUE(juce::ImageFileFormat::loadFrom(cover).isValid());
}

TEST_F(ProjectDataTest, SongImageJobWritesTheCoverOnThePool)
{
    const auto song = ProjectDataTestDetail::MakeSong(songs, "Tune");
    const auto picture = ProjectDataTestDetail::WritePicture(home.GetFolder().getChildFile("wide.png"), 300, 100);
    const auto cover = song.getSiblingFile("cover.png");

    WorkerThreadPool pool("ProjectDataTestPool", false);
    {
        ProjectData project;
        project.SetSongImage(song, picture, 150, 150, pool);
        EXPECT_TRUE(PumpMessagesUntil([&] { return cover.existsAsFile() && !pool.IsBusy(); }, 5000));
    }
    const auto image = juce::ImageFileFormat::loadFrom(cover);
    EXPECT_EQ(image.getWidth(), 150);
    EXPECT_EQ(image.getHeight(), 50);
}
