// The file-pack indexer: which files an update finds in the factory and user folders, the packs,
// the sorted list with its look-ups and stepping, renames and deletes, and searches.
#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "library/packs/FilePack.h"
#include "server/RequestVocabulary.h"

namespace FilePackTestSupport
{
// A content folder and a user folder with real files (each file holds its own name, so it is
// not empty, unless its name starts with "Zero" or "Empty").
class ContentFolders
{
public:
    ContentFolders()
    {
        root = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("FilePackTest", "");
        factory = root.getChildFile("Library").getChildFile("Drum Kits");
        user = root.getChildFile("User").getChildFile("Drum Kits");
        for (const auto* path : { "Core A.drumkit", "Pack1/Pack B.drumkit", "Pack1/Pack C.drumkitzip",
                                  "Empty.drumkit", "Notes.txt", "Nested/Deeper/Deep Kit.drumkit" })
            Write(factory, path);
        for (const auto* path : { "Mine.drumkitzip", "Old.drumkit", "Sub/Sub Kit.drumkitzip", "Zero.drumkitzip" })
            Write(user, path);
    }

    ~ContentFolders() { root.deleteRecursively(); }

    static void Write(const juce::File& folder, const juce::String& path)
    {
        auto file = folder.getChildFile(path);
        file.getParentDirectory().createDirectory();
        if (path.contains("Zero") || path.contains("Empty"))
            file.create();
        else
            file.replaceWithText(path);
    }

    juce::File root, factory, user;
};

juce::StringArray FileNames(const FilePack& pack)
{
    juce::StringArray names;
    for (int i = 0; i < pack.GetNumFiles(); ++i)
        names.add(pack.GetFileName(i));
    return names;
}

juce::StringArray PackNames(const FilePack& pack)
{
    juce::StringArray names;
    for (int i = 0; i < pack.GetNumPacks(); ++i)
        names.add(pack.GetPackName(i));
    return names;
}
} // namespace FilePackTestSupport

using FilePackTestSupport::ContentFolders;
using FilePackTestSupport::FileNames;

//==============================================================================
struct SearchCase
{
    const char* name;
    const char* factoryPattern;
    const char* userPattern;
    bool subFolders;
    bool userFolderIsFactoryFolder;
    juce::StringArray expected; // in list order
};

TEST(FilePackTest, UpdateFindsTheFactoryPatternsAndOnlyTheUserPatternInTheUserFolder)
{
    const SearchCase cases[] = {
        // The factory folder is searched for both patterns, the user folder for the second one
        // only: the user's old ".drumkit" is not found, nor are the empty files.
        { "two patterns", ".drumkit", ".drumkitzip", true, false,
          { "Core A", "Deep Kit", "Mine", "Pack B", "Pack C", "Sub Kit" } },
        { "without sub-folders", ".drumkit", ".drumkitzip", false, false, { "Core A", "Mine" } },
        { "one pattern", ".drumkit", ".drumkit", true, false, { "Core A", "Deep Kit", "Old", "Pack B" } },
        { "patterns with a star and blanks", " *.drumkitzip ", "*.drumkitzip", true, false,
          { "Mine", "Pack C", "Sub Kit" } },
        // One folder for both (the colour schemes): every file once, none from sub-folders.
        { "one folder for both", ".drumkit", ".drumkit", false, true, { "Core A" } },
    };

    for (const auto& c : cases)
    {
        ContentFolders folders;
        FilePack pack;
        pack.SetFolders(folders.factory, c.factoryPattern, c.userFolderIsFactoryFolder ? folders.factory : folders.user,
                        c.userPattern, {}, 0);
        pack.SetSearchFilesInSubFolders(c.subFolders);
        pack.Update("test", nullptr);

        EXPECT_EQ(FileNames(pack), c.expected) << c.name;
        EXPECT_EQ(pack.GetCurrentIndex(), -1) << c.name;
    }
}

TEST(FilePackTest, ConfigurationAndFoldersThatDoNotExist)
{
    FilePack pack;
    pack.SetFolders(juce::File("/nonexistent/tessaro/Drum Kits"), " .ppd", {}, ".drumkitzip", ".dkd", DT_DRUM_KIT);
    EXPECT_EQ(pack.GetFactoryWildcard(), "*.ppd");
    EXPECT_EQ(pack.GetUserWildcard(), "*.drumkitzip");
    EXPECT_EQ(pack.GetMetadataWildcard(), "*.dkd");
    EXPECT_EQ(pack.GetDataType(), DT_DRUM_KIT);

    pack.Update("missing", nullptr);
    EXPECT_EQ(pack.GetNumFiles(), 0);
    EXPECT_EQ(FilePackTestSupport::PackNames(pack), juce::StringArray({ "All", "User" }));
    EXPECT_EQ(pack.SelectNext(), 0) << "an empty list";
    EXPECT_EQ(pack.SelectPrevious(), -1);
    EXPECT_EQ(pack.GetFilePath(0), "");
    EXPECT_EQ(pack.IndexOfName("anything"), -1);
}

TEST(FilePackTest, PacksUserPackAndTheSortedList)
{
    ContentFolders folders;
    // Natural order, and a folder that holds only a folder is no pack.
    for (const auto* path : { "Loops/Loop 10.drumkit", "Loops/Loop 2.drumkit" })
        ContentFolders::Write(folders.factory, path);

    FilePack pack;
    pack.SetFolders(folders.factory, ".drumkit", folders.user, ".drumkitzip", {}, 0);
    pack.Update("packs", nullptr);

    EXPECT_EQ(FilePackTestSupport::PackNames(pack), juce::StringArray({ "All", "User", "Loops", "Pack1", "Sub" }));
    const juce::StringArray all { "Core A", "Deep Kit", "Loop 2", "Loop 10", "Mine", "Pack B", "Pack C", "Sub Kit" };
    EXPECT_EQ(FileNames(pack), all);

    pack.SelectPack(FilePack::userPackIndex);
    EXPECT_EQ(FileNames(pack), juce::StringArray({ "Mine", "Sub Kit" }));
    EXPECT_TRUE(pack.IsUserFile(0));
    EXPECT_EQ(pack.GetNumInstrumentTypes(), 0) << "the user pack has no types";

    pack.SelectPack(3); // "Pack1": the files of that folder
    EXPECT_EQ(FileNames(pack), juce::StringArray({ "Pack B", "Pack C" }));
    EXPECT_FALSE(pack.IsUserFile(0));

    pack.SelectPack(FilePack::allPackIndex);
    EXPECT_EQ(pack.GetInstrumentType(0), "All");
    EXPECT_EQ(pack.IndexOfFile(folders.user.getChildFile("Mine.drumkitzip")), all.indexOf("Mine"));
    EXPECT_EQ(pack.FindPathByFileName("Mine.drumkitzip"), folders.user.getChildFile("Mine.drumkitzip").getFullPathName());
    EXPECT_EQ(pack.FindPathByFileName("mine.drumkitzip"), "") << "exactly the name";

    // The binary phase finds a name that differs in case when it lands on it; the final
    // linear phase wants the exact name.
    EXPECT_EQ(pack.IndexOfName("Loop 10"), 3);
    EXPECT_EQ(pack.IndexOfName("loop 10"), 3);
    EXPECT_EQ(pack.IndexOfName("Core A"), 0);
    EXPECT_EQ(pack.IndexOfName("core a"), -1);

    pack.SetCurrentIndex(all.size() - 1);
    EXPECT_EQ(pack.SelectNext(), 0);
    EXPECT_EQ(pack.SelectPrevious(), all.size() - 1);
}

TEST(FilePackTest, RenameAndDeleteUpdateTheList)
{
    ContentFolders folders;
    FilePack pack;
    pack.SetFolders(folders.factory, ".drumkit", folders.user, ".drumkitzip", {}, 0);
    pack.Update("files", nullptr);

    const int mine = FileNames(pack).indexOf("Mine");
    ASSERT_GE(mine, 0);
    EXPECT_TRUE(pack.RenameFile(mine, "Yours/Best"));
    EXPECT_TRUE(folders.user.getChildFile("YoursBest.drumkitzip").existsAsFile()) << "a legal file name";
    auto names = FileNames(pack);
    EXPECT_TRUE(names.contains("YoursBest"));
    EXPECT_FALSE(names.contains("Mine")) << "the old name is not listed beside the new one";

    pack.DeleteFile(names.indexOf("YoursBest"));
    EXPECT_FALSE(folders.user.getChildFile("YoursBest.drumkitzip").exists());
    EXPECT_FALSE(FileNames(pack).contains("YoursBest"));
    EXPECT_FALSE(pack.RenameFile(99, "Nothing"));
}

TEST(FilePackTest, SearchesRunOnThePacksThread)
{
    ContentFolders folders;
    FilePack pack;
    pack.SetFolders(folders.factory, ".drumkit", folders.user, ".drumkitzip", {}, 0);
    pack.Update("search", nullptr);

    // A file found in a folder is matched by its name, ignoring case.
    pack.Search("ine", DT_DRUM_KIT);
    EXPECT_TRUE(WaitUntil([&] { return FileNames(pack) == juce::StringArray({ "Mine" }); }));
    pack.Search("KIT", DT_DRUM_KIT);
    EXPECT_TRUE(WaitUntil([&] { return FileNames(pack) == juce::StringArray({ "Deep Kit", "Sub Kit" }); }));

    pack.Search("", DT_DRUM_KIT);
    EXPECT_TRUE(WaitUntil([&] { return pack.GetNumFiles() == 6; }));
}
