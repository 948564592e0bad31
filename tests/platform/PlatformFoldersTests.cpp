#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "platform/PlatformEnvironment.h"
#include "platform/PlatformFolders.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Sets or clears an environment variable for one scope and puts the old value back.
class PlatformFoldersScopedVariable
{
public:
    PlatformFoldersScopedVariable(const juce::String& nameToUse, const juce::String& value)
        : name(nameToUse), previous(PlatformEnvironment::Get(nameToUse)), hadValue(::getenv(nameToUse.toRawUTF8()) != nullptr)
    {
        if (value.isEmpty())
            PlatformEnvironment::Unset(name);
        else
            PlatformEnvironment::Set(name, value);
    }

    ~PlatformFoldersScopedVariable()
    {
        if (hadValue)
            PlatformEnvironment::Set(name, previous);
        else
            PlatformEnvironment::Unset(name);
    }

private:
    juce::String name, previous;
    bool hadValue;
};

struct PlatformFoldersCase
{
    const char* what;
    juce::File (*getter)();
    juce::String expectedRelativePath;
};

int PlatformFoldersMode(const juce::File& folder)
{
    struct stat info {};
    if (::stat(folder.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    return (int) (info.st_mode & 07777);
}

const juce::String platformFoldersUid = juce::String((juce::uint32) ::getuid());
} // namespace

TEST(PlatformFolders, EverythingButTheProgramLiesInsideTessaroHome)
{
    TestHome home;
    const auto& root = home.GetFolder();
    ASSERT_TRUE(PlatformFolders::IsHomeOverridden());

    const PlatformFoldersCase cases[] = {
        { "shared documents", PlatformFolders::GetSharedDocumentsFolder, "shared" },
        { "home", PlatformFolders::GetUserHomeFolder, "home" },
        { "documents", PlatformFolders::GetUserDocumentsFolder, "home/Documents" },
        { "application data", PlatformFolders::GetApplicationDataFolder, "appdata" },
        { "temp", PlatformFolders::GetTempFolder, "tmp" },
        { "runtime", PlatformFolders::GetRuntimeFolder, "run" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.getter().getFullPathName(), root.getChildFile(c.expectedRelativePath).getFullPathName()) << c.what;

    // Only the runtime folder is made, and only for this user.
    EXPECT_EQ(PlatformFoldersMode(root.getChildFile("run")), 0700);
    for (const auto* name : { "shared", "home", "appdata", "tmp" })
        EXPECT_FALSE(root.getChildFile(name).exists()) << name;

    const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    EXPECT_EQ(PlatformFolders::GetApplicationFolder(), program.getParentDirectory());
    EXPECT_FALSE(PlatformFolders::GetApplicationFolder().isAChildOf(root));
}

TEST(PlatformFolders, RuntimeFolderThatWasOpenIsMadePrivate)
{
    TestHome home;
    const auto run = home.GetFolder().getChildFile("run");
    ASSERT_TRUE(run.createDirectory().wasOk());
    ASSERT_EQ(::chmod(run.getFullPathName().toRawUTF8(), 0755), 0);

    EXPECT_EQ(PlatformFolders::GetRuntimeFolder(), run);
    EXPECT_EQ(PlatformFoldersMode(run), 0700);
}

TEST(PlatformFolders, RelativeTessaroHomeIsTakenFromTheWorkingFolder)
{
    const PlatformFoldersScopedVariable tessaroHome("TESSARO_HOME", "relative/home");
    const auto expected = juce::File::getCurrentWorkingDirectory().getChildFile("relative/home/appdata");
    EXPECT_EQ(PlatformFolders::GetApplicationDataFolder(), expected);
}

TEST(PlatformFolders, WithoutTessaroHomeTheUsersFoldersAreUsed)
{
    TestHome scratch; // a fake user home inside it; the real one is never touched
    const auto fakeHome = scratch.GetFolder().getChildFile("user");
    const auto runtime = scratch.GetFolder().getChildFile("runtime");
    ASSERT_TRUE(fakeHome.createDirectory().wasOk());
    ASSERT_TRUE(runtime.createDirectory().wasOk());

    const PlatformFoldersScopedVariable noOverride("TESSARO_HOME", {});
    const PlatformFoldersScopedVariable homeVariable("HOME", fakeHome.getFullPathName());
    const PlatformFoldersScopedVariable tmpVariable("TMPDIR", scratch.GetFolder().getChildFile("tmpdir").getFullPathName());
    const PlatformFoldersScopedVariable runtimeVariable("XDG_RUNTIME_DIR", runtime.getFullPathName());
    ASSERT_FALSE(PlatformFolders::IsHomeOverridden());

    EXPECT_EQ(PlatformFolders::GetUserHomeFolder(), fakeHome);
    EXPECT_EQ(PlatformFolders::GetRuntimeFolder(), runtime);
    EXPECT_EQ(PlatformFolders::GetTempFolder(), scratch.GetFolder().getChildFile("tmpdir/tessaro-" + platformFoldersUid));

    {
        // XDG base folders when set (and absolute), the usual folders of the home otherwise.
        const PlatformFoldersScopedVariable dataHome("XDG_DATA_HOME", fakeHome.getChildFile("data").getFullPathName());
        const PlatformFoldersScopedVariable configHome("XDG_CONFIG_HOME", fakeHome.getChildFile("config").getFullPathName());
        EXPECT_EQ(PlatformFolders::GetSharedDocumentsFolder(), fakeHome.getChildFile("data"));
        EXPECT_EQ(PlatformFolders::GetApplicationDataFolder(), fakeHome.getChildFile("config/tessaro"));
    }
    for (const juce::String value : { "", "relative/folder" })
    {
        const PlatformFoldersScopedVariable dataHome("XDG_DATA_HOME", value);
        const PlatformFoldersScopedVariable configHome("XDG_CONFIG_HOME", value);
        EXPECT_EQ(PlatformFolders::GetSharedDocumentsFolder(), fakeHome.getChildFile(".local/share")) << value;
        EXPECT_EQ(PlatformFolders::GetApplicationDataFolder(), fakeHome.getChildFile(".config/tessaro")) << value;
    }

    // Documents: the folder named in the user's XDG folder list when it exists.
    EXPECT_EQ(PlatformFolders::GetUserDocumentsFolder(), fakeHome.getChildFile("Documents"));
    ASSERT_TRUE(fakeHome.getChildFile("Papers").createDirectory().wasOk());
    ASSERT_TRUE(fakeHome.getChildFile(".config").createDirectory().wasOk());
    ASSERT_TRUE(fakeHome.getChildFile(".config/user-dirs.dirs").replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"));
    EXPECT_EQ(PlatformFolders::GetUserDocumentsFolder(), fakeHome.getChildFile("Papers"));
}

TEST(PlatformFolders, ComputerNameIsNeverEmpty)
{
    const auto name = PlatformFolders::GetComputerName();
    EXPECT_TRUE(name.isNotEmpty());
    EXPECT_EQ(name, name.trim());
}
