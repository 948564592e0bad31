#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/FolderMoves.h"
#include "platform/PlatformInstallation.h"

//==============================================================================
class FolderMovesTest : public ::testing::Test
{
protected:
    static void WriteFile(const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(file.replaceWithText(text));
    }

    static juce::String Read(const juce::File& file) { return file.loadFileAsString(); }

    TestHome home;
    juce::File source = home.GetFolder().getChildFile("source");
    juce::File destination = home.GetFolder().getChildFile("destination");
};

TEST_F(FolderMovesTest, MovesChosenKindsAndRespectsReplacing)
{
    WriteFile(source.getChildFile("a.txt"), "new a");
    WriteFile(source.getChildFile("b.txt"), "new b");
    WriteFile(source.getChildFile("Folder/inner.txt"), "inner");
    WriteFile(destination.getChildFile("a.txt"), "old a");

    // Folders only, without replacing: the files stay.
    EXPECT_TRUE(FolderMoves::MoveFolderContents(source, destination, false, false, FolderMoves::Kinds::folders));
    EXPECT_EQ(Read(destination.getChildFile("Folder/inner.txt")), "inner");
    EXPECT_EQ(Read(source.getChildFile("a.txt")), "new a");

    // Files without replacing: the existing one stays on both sides, so the source stays too.
    EXPECT_FALSE(FolderMoves::MoveFolderContents(source, destination, false, true, FolderMoves::Kinds::files));
    EXPECT_EQ(Read(destination.getChildFile("a.txt")), "old a");
    EXPECT_EQ(Read(destination.getChildFile("b.txt")), "new b");
    EXPECT_EQ(Read(source.getChildFile("a.txt")), "new a");

    // Replacing: the source's wins and the emptied source goes.
    EXPECT_TRUE(FolderMoves::MoveFolderContents(source, destination, true, true, FolderMoves::Kinds::both));
    EXPECT_EQ(Read(destination.getChildFile("a.txt")), "new a");
    EXPECT_FALSE(source.exists());
}

TEST_F(FolderMovesTest, LeftOutNewSongKeepsTheSourceFolder)
{
    WriteFile(source.getChildFile("New Song.wav"), "unsaved");
    WriteFile(source.getChildFile("New Song/New Song.song"), "unsaved song");
    WriteFile(source.getChildFile("Kept.wav"), "kept");

    EXPECT_TRUE(FolderMoves::MoveFolderContents(source, destination, true, true, FolderMoves::Kinds::both));
    EXPECT_EQ(Read(destination.getChildFile("Kept.wav")), "kept");
    EXPECT_EQ(Read(source.getChildFile("New Song.wav")), "unsaved");
    EXPECT_EQ(Read(source.getChildFile("New Song/New Song.song")), "unsaved song");
    EXPECT_FALSE(destination.getChildFile("New Song").exists());
}

TEST_F(FolderMovesTest, NeverMovesIntoItselfNorDeletesItsSource)
{
    WriteFile(source.getChildFile("Songs/a.song"), "a");

    // The destination inside an entry of the source: that entry stays.
    const auto inner = source.getChildFile("Songs/Inner");
    EXPECT_FALSE(FolderMoves::MoveFolderContents(source, inner, true, true, FolderMoves::Kinds::both));
    EXPECT_EQ(Read(source.getChildFile("Songs/a.song")), "a");
    EXPECT_FALSE(inner.getChildFile("Songs").exists());

    // The same folder: nothing to do.
    EXPECT_TRUE(FolderMoves::MoveFolderContents(source, source, true, true, FolderMoves::Kinds::both));
    EXPECT_EQ(Read(source.getChildFile("Songs/a.song")), "a");

    // Replacing an entry of the destination that holds the source would delete the source.
    const auto nested = destination.getChildFile("Box/source");
    WriteFile(nested.getChildFile("Box"), "a file named like the folder that holds the source");
    EXPECT_FALSE(FolderMoves::MoveFolderContents(nested, destination, true, true, FolderMoves::Kinds::both));
    EXPECT_TRUE(nested.getChildFile("Box").existsAsFile());
    EXPECT_TRUE(destination.getChildFile("Box").isDirectory());

    EXPECT_TRUE(FolderMoves::MoveFolderContents(home.GetFolder().getChildFile("missing"), destination, true, true,
                                                FolderMoves::Kinds::both));
}

TEST_F(FolderMovesTest, UserFilesKeepTheUsersOwnOptions)
{
    WriteFile(source.getChildFile("options.xml"), "library options");
    WriteFile(source.getChildFile("map.xml"), "new map");
    WriteFile(destination.getChildFile("options.xml"), "user options");
    WriteFile(destination.getChildFile("map.xml"), "old map");

    EXPECT_TRUE(FolderMoves::MoveUserFiles(source, destination));
    EXPECT_EQ(Read(destination.getChildFile("options.xml")), "user options");
    EXPECT_EQ(Read(destination.getChildFile("map.xml")), "new map");
    EXPECT_FALSE(source.exists()); // only the superseded options were left

    // A folder inside keeps the source, with what could not be moved.
    WriteFile(source.getChildFile("options.xml"), "moves: none at the destination");
    WriteFile(source.getChildFile("Sub/file.txt"), "sub");
    destination.getChildFile("options.xml").deleteFile();
    EXPECT_TRUE(FolderMoves::MoveUserFiles(source, destination));
    EXPECT_EQ(Read(destination.getChildFile("options.xml")), "moves: none at the destination");
    EXPECT_EQ(Read(source.getChildFile("Sub/file.txt")), "sub");
}

TEST_F(FolderMovesTest, CopyAcrossVolumesKeepsLinksAsLinks)
{
    // The copy fallback runs only when a rename cannot: across file systems.
    const juce::File otherVolume("/dev/shm");
    if (!otherVolume.isDirectory() || !otherVolume.hasWriteAccess()
        || PlatformInstallation::AreOnSameVolume(otherVolume.getFullPathName(), home.GetFolder().getFullPathName()))
        GTEST_SKIP() << "no second writable file system";

    const auto target = otherVolume.getChildFile("tessaro-test-" + juce::Uuid().toString());
    WriteFile(source.getChildFile("Song/a.song"), "a");
    // A link back up the tree: following it would copy forever.
    ASSERT_TRUE(source.createSymbolicLink(source.getChildFile("Song/loop"), false));

    EXPECT_TRUE(FolderMoves::MoveEntryWithCopyFallback(source.getChildFile("Song"), target));
    EXPECT_EQ(Read(target.getChildFile("a.song")), "a");
    EXPECT_TRUE(target.getChildFile("loop").isSymbolicLink());
    EXPECT_FALSE(source.getChildFile("Song").exists());
    target.deleteRecursively(false);
}
