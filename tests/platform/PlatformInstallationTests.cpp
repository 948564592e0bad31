#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "platform/PlatformInstallation.h"

TEST(PlatformInstallation, ExecutableFileIsTheRunningProgram)
{
    const auto program = PlatformInstallation::GetExecutableFile();
    EXPECT_TRUE(program.existsAsFile());
    EXPECT_EQ(program.getFileName(), "tessaro_platform_tests");
}

TEST(PlatformInstallation, SameVolume)
{
    TestHome home;
    const auto folder = home.GetFolder();
    const auto file = folder.getChildFile("a.txt");
    ASSERT_TRUE(file.create().wasOk());
    const auto notYet = folder.getChildFile("not/there/yet").getFullPathName();

    EXPECT_TRUE(PlatformInstallation::AreOnSameVolume(folder.getFullPathName(), file.getFullPathName()));
    EXPECT_TRUE(PlatformInstallation::AreOnSameVolume(notYet, file.getFullPathName())); // nearest existing parent
    EXPECT_FALSE(PlatformInstallation::AreOnSameVolume("/proc/self", file.getFullPathName())); // a file system of its own
    EXPECT_FALSE(PlatformInstallation::AreOnSameVolume("", file.getFullPathName()));
    EXPECT_FALSE(PlatformInstallation::AreOnSameVolume("relative/path", "relative/path"));
}
