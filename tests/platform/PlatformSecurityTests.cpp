#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "platform/PlatformSecurity.h"

#include <sys/stat.h>

namespace PlatformSecurityTestsDetail
{
int ModeOf(const juce::File& file)
{
    struct stat info {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}
} // namespace PlatformSecurityTestsDetail

TEST(PlatformSecurity, PrivateFilesAreTheUsersOnlyWhateverTheProcessMask)
{
    using PlatformSecurityTestsDetail::ModeOf;
    TestHome home;
    const auto file = home.GetFolder().getChildFile("keys/secret.key");
    const juce::MemoryBlock first("first", 5), second("second", 6);

    const auto previousMask = ::umask(0);
    const bool written = PlatformSecurity::WritePrivateFile(file, first, false);
    ::umask(previousMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(ModeOf(file), 0600);
    EXPECT_EQ(ModeOf(file.getParentDirectory()), 0700);
    EXPECT_TRUE(PlatformSecurity::IsPrivateFile(file));

    // Never replaced unless asked; no temporary file is left either way.
    EXPECT_FALSE(PlatformSecurity::WritePrivateFile(file, second, false));
    EXPECT_EQ(file.loadFileAsString(), "first");
    EXPECT_TRUE(PlatformSecurity::WritePrivateFile(file, second, true));
    EXPECT_EQ(file.loadFileAsString(), "second");
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);

    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_FALSE(PlatformSecurity::IsPrivateFile(file));
    EXPECT_TRUE(PlatformSecurity::MakeFilePrivate(file));
    EXPECT_EQ(ModeOf(file), 0600);

    // A link is never taken for the file it points to.
    const auto link = file.getSiblingFile("link.key");
    ASSERT_TRUE(file.createSymbolicLink(link, false));
    EXPECT_FALSE(PlatformSecurity::IsPrivateFile(link));
    EXPECT_FALSE(PlatformSecurity::MakeFilePrivate(link));
}

TEST(PlatformSecurity, RandomBytesAreFilledAndDiffer)
{
    juce::uint8 a[32] = {}, b[32] = {};
    ASSERT_TRUE(PlatformSecurity::FillRandomBytes(a, sizeof(a)));
    ASSERT_TRUE(PlatformSecurity::FillRandomBytes(b, sizeof(b)));
    EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
}
