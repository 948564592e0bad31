#include <gtest/gtest.h>

#include "platform/PlatformProcess.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST(PlatformProcess, TellsLivingFromEndedProcesses)
{
    EXPECT_EQ(PlatformProcess::GetCurrentProcessId(), (int) ::getpid());
    EXPECT_TRUE(PlatformProcess::IsProcessAlive(PlatformProcess::GetCurrentProcessId()));
    EXPECT_TRUE(PlatformProcess::IsProcessAlive(1)) << "alive even where it may not be signalled";

    // Zero and negative ids would address whole process groups.
    for (const int pid : { 0, -1, -12345 })
        EXPECT_FALSE(PlatformProcess::IsProcessAlive(pid)) << pid;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(PlatformProcess::IsProcessAlive(child));
}

TEST(PlatformProcess, RequestTerminationEndsTheProcess)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::signal(SIGTERM, SIG_DFL);
        for (;;)
            ::pause();
    }

    EXPECT_TRUE(PlatformProcess::RequestTermination(child));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(PlatformProcess::RequestTermination(child)) << "nothing left to end";
}
