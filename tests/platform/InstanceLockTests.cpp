#include <gtest/gtest.h>

#include "MessagePump.h"
#include "common/TestHome.h"
#include "platform/InstanceLock.h"
#include "platform/PlatformEnvironment.h"
#include "platform/PlatformFolders.h"
#include "platform/PlatformProcess.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// Collects the command lines handed over, and whether each came on the message thread.
struct InstanceLockTestReceiver
{
    juce::StringArray received;
    bool allOnMessageThread = true;

    std::function<void(const juce::String&)> Callback()
    {
        return [this](const juce::String& commandLine) {
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            received.add(commandLine);
        };
    }

    bool WaitFor(int count) { return PumpMessagesUntil([this, count] { return received.size() >= count; }, 5000); }
};

namespace
{
juce::File InstanceLockTestSocketFile()
{
    // Beside the lock file, under the same name.
    const auto locks = PlatformFolders::GetRuntimeFolder().findChildFiles(juce::File::findFiles, false, "*.lock");
    return locks.size() == 1 ? locks.getFirst().withFileExtension("sock") : juce::File();
}

int InstanceLockTestConnect()
{
    // A deep temporary folder makes the path too long for an address: go through the folder.
    const auto socketFile = InstanceLockTestSocketFile();
    const int folderFd = ::open(socketFile.getParentDirectory().getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto path = "/proc/self/fd/" + juce::String(folderFd) + "/" + socketFile.getFileName();

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.toRawUTF8(), path.getNumBytesAsUTF8());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        ::close(folderFd);
        return -1;
    }
    ::close(folderFd);
    return fd;
}

// Waits for the instance's answer: true for a receipt byte, false when it hung up instead.
bool InstanceLockTestReceiptArrives(int fd, int timeoutMs)
{
    pollfd readable { fd, POLLIN, 0 };
    char byte = 0;
    return ::poll(&readable, 1, timeoutMs) == 1 && ::recv(fd, &byte, 1, 0) == 1;
}

// Sends bytes the way a broken or hostile client might; true when the instance took them.
bool InstanceLockTestSendRaw(const std::string& bytes)
{
    const int fd = InstanceLockTestConnect();
    if (fd < 0)
        return false;
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    const bool taken = InstanceLockTestReceiptArrives(fd, 3000);
    ::close(fd);
    return taken;
}

std::string InstanceLockTestHeader(juce::uint32 length)
{
    return { (char) (length & 0xff), (char) ((length >> 8) & 0xff), (char) ((length >> 16) & 0xff), (char) (length >> 24) };
}
} // namespace

class InstanceLockTest : public ::testing::Test
{
protected:
    TestHome home;
    InstanceLockTestReceiver receiver;
};

TEST_F(InstanceLockTest, OnlyOneHolderAtATime)
{
    EXPECT_EQ(InstanceLock::GetRunningInstancePid(), 0);

    auto first = std::make_unique<InstanceLock>();
    ASSERT_TRUE(first->Acquire());
    EXPECT_TRUE(first->Acquire()) << "a holder asking again still holds it";
    EXPECT_EQ(InstanceLock::GetRunningInstancePid(), PlatformProcess::GetCurrentProcessId());

    InstanceLock second;
    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(second.StartListening(receiver.Callback())) << "only the holder listens";

    first.reset();
    EXPECT_EQ(InstanceLock::GetRunningInstancePid(), 0);
    EXPECT_TRUE(second.Acquire());
}

TEST_F(InstanceLockTest, EachHomeHasItsOwnInstance)
{
    InstanceLock outer;
    ASSERT_TRUE(outer.Acquire());
    ASSERT_TRUE(outer.StartListening(receiver.Callback()));

    {
        TestHome otherHome;
        EXPECT_EQ(InstanceLock::GetRunningInstancePid(), 0);

        InstanceLockTestReceiver innerReceiver;
        InstanceLock inner;
        ASSERT_TRUE(inner.Acquire());
        ASSERT_TRUE(inner.StartListening(innerReceiver.Callback()));
        ASSERT_TRUE(InstanceLock::SendToRunningInstance("for the inner one"));
        ASSERT_TRUE(innerReceiver.WaitFor(1));
        EXPECT_EQ(innerReceiver.received, juce::StringArray("for the inner one"));
    }

    ASSERT_TRUE(InstanceLock::SendToRunningInstance("for the outer one"));
    ASSERT_TRUE(receiver.WaitFor(1));
    EXPECT_EQ(receiver.received, juce::StringArray("for the outer one"));
}

TEST_F(InstanceLockTest, HandsTheExactCommandLineToTheMessageThread)
{
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire());
    ASSERT_TRUE(lock.StartListening(receiver.Callback()));

    const juce::StringArray commandLines {
        "\"/home/user/My Songs/song one.tsr\" --open 'quoted arg'",
        "",
        juce::String::fromUTF8("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5 \"\\\\server\\share\""),
        juce::String::repeatedString("x", 64 * 1024),
    };
    for (const auto& commandLine : commandLines)
        ASSERT_TRUE(InstanceLock::SendToRunningInstance(commandLine));

    ASSERT_TRUE(receiver.WaitFor(commandLines.size()));
    EXPECT_EQ(receiver.received, commandLines);
    EXPECT_TRUE(receiver.allOnMessageThread);

    EXPECT_FALSE(InstanceLock::SendToRunningInstance(juce::String::repeatedString("x", 64 * 1024 + 1)));
}

TEST_F(InstanceLockTest, BrokenMessagesAreDroppedAndTheListenerCarriesOn)
{
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire());
    ASSERT_TRUE(lock.StartListening(receiver.Callback()));

    // The wire format: a little-endian length, then the UTF-8 text.
    ASSERT_TRUE(InstanceLockTestSendRaw(InstanceLockTestHeader(5) + "first"));

    const std::pair<const char*, std::string> broken[] = {
        { "too long", InstanceLockTestHeader(64 * 1024 + 1) + std::string(100, 'x') },
        { "huge length", InstanceLockTestHeader(0xffffffffu) },
        { "cut short", InstanceLockTestHeader(10) + "abc" },
        { "half a header", std::string("\x05\x00", 2) },
        { "nothing", std::string() },
        { "bad UTF-8", InstanceLockTestHeader(4) + "a\xff\xfe" "b" },
        { "zero byte", InstanceLockTestHeader(3) + std::string("a\0b", 3) },
    };
    for (const auto& [what, bytes] : broken)
        EXPECT_FALSE(InstanceLockTestSendRaw(bytes)) << what;

    ASSERT_TRUE(InstanceLock::SendToRunningInstance("after the garbage"));
    ASSERT_TRUE(receiver.WaitFor(2));
    PumpMessagesFor(100);
    EXPECT_EQ(receiver.received, juce::StringArray("first", "after the garbage"));
}

TEST_F(InstanceLockTest, SilentClientIsDroppedInTime)
{
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire());
    ASSERT_TRUE(lock.StartListening(receiver.Callback()));

    const int silent = InstanceLockTestConnect();
    ASSERT_GE(silent, 0);

    ASSERT_TRUE(InstanceLock::SendToRunningInstance("after the silent one", 5000));
    EXPECT_FALSE(InstanceLockTestReceiptArrives(silent, 1000)) << "the silent client is hung up on";
    ::close(silent);

    ASSERT_TRUE(receiver.WaitFor(1));
    EXPECT_EQ(receiver.received, juce::StringArray("after the silent one"));
}

TEST_F(InstanceLockTest, SenderWaitsForAnInstanceThatIsStillStarting)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE(InstanceLock::SendToRunningInstance("nobody there", 300));
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE(waited, 250.0);
    EXPECT_LT(waited, 2000.0);

    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire());
    std::thread starter([&lock, this] {
        juce::Thread::sleep(300);
        lock.StartListening(receiver.Callback());
    });
    const bool delivered = InstanceLock::SendToRunningInstance("late start", 5000);
    starter.join();

    ASSERT_TRUE(delivered);
    ASSERT_TRUE(receiver.WaitFor(1));
    EXPECT_EQ(receiver.received, juce::StringArray("late start"));
}

TEST_F(InstanceLockTest, SocketIsPrivateAndGoesWithTheLock)
{
    auto lock = std::make_unique<InstanceLock>();
    ASSERT_TRUE(lock->Acquire());
    ASSERT_TRUE(lock->StartListening(receiver.Callback()));
    EXPECT_FALSE(lock->StartListening(receiver.Callback()));

    const auto socketFile = InstanceLockTestSocketFile();
    ASSERT_TRUE(socketFile.exists());
    struct stat info {};
    ASSERT_EQ(::stat(socketFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Delivered, but not yet run on the message thread when the lock goes: never run.
    ASSERT_TRUE(InstanceLock::SendToRunningInstance("too late"));
    lock.reset();
    PumpMessagesFor(200);
    EXPECT_TRUE(receiver.received.isEmpty());
    EXPECT_FALSE(socketFile.exists());
    EXPECT_FALSE(InstanceLock::SendToRunningInstance("nobody there", 100));
}

TEST_F(InstanceLockTest, WorksInAHomeTooDeepForASocketAddress)
{
    const auto deepHome = home.GetFolder().getChildFile(juce::String::repeatedString("a-rather-long-folder/", 6));
    ASSERT_TRUE(deepHome.createDirectory().wasOk());
    PlatformEnvironment::Set("TESSARO_HOME", deepHome.getFullPathName()); // TestHome puts it back

    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire());
    ASSERT_TRUE(lock.StartListening(receiver.Callback()));

    const auto socketFile = InstanceLockTestSocketFile();
    ASSERT_GT(socketFile.getFullPathName().getNumBytesAsUTF8(), sizeof(sockaddr_un::sun_path));
    struct stat info {};
    ASSERT_EQ(::stat(socketFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_TRUE(InstanceLock::SendToRunningInstance("deep"));
    ASSERT_TRUE(receiver.WaitFor(1));
    EXPECT_EQ(receiver.received, juce::StringArray("deep"));
}

// Runs only as a child process of LockOfAProcessThatDiedIsFree: takes the lock in the home
// that test names, and ends without giving it up once the test says so.
TEST(InstanceLockChild, DISABLED_HoldTheLockUntilReleased)
{
    const auto folder = PlatformEnvironment::Get("TESSARO_TEST_LOCK_HOME");
    if (folder.isEmpty())
        GTEST_SKIP() << "only run by LockOfAProcessThatDiedIsFree";

    PlatformEnvironment::Set("TESSARO_HOME", folder);
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire());

    const auto release = juce::File(folder).getChildFile("release");
    for (int i = 0; i < 2000 && !release.exists(); ++i)
        juce::Thread::sleep(10);
    ASSERT_TRUE(release.exists());

    // The process ends at once, as one that dies does: no destructor gives the lock up, and no
    // exit handler runs (nothing was leaked for a leak check to find either).
    std::_Exit(0);
}

TEST_F(InstanceLockTest, LockOfAProcessThatDiedIsFree)
{
    const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    std::string arguments[] = { program.toStdString(), "--gtest_filter=InstanceLockChild.DISABLED_HoldTheLockUntilReleased",
                                "--gtest_also_run_disabled_tests" };
    char* argv[] = { arguments[0].data(), arguments[1].data(), arguments[2].data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    PlatformEnvironment::Set("TESSARO_TEST_LOCK_HOME", home.GetFolder().getFullPathName());
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
    PlatformEnvironment::Unset("TESSARO_TEST_LOCK_HOME");
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    int status = 0;
    const auto waitForChild = [&child, &status](int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 10)
        {
            if (::waitpid(child, &status, WNOHANG) == child)
                return true;
            juce::Thread::sleep(10);
        }
        return false;
    };

    const bool childHoldsLock = PumpMessagesUntil([child] { return InstanceLock::GetRunningInstancePid() == child; }, 20000);
    InstanceLock lock;
    const bool acquiredWhileChildLived = lock.Acquire();

    home.GetFolder().getChildFile("release").create();
    const bool childEnded = waitForChild(20000);
    if (!childEnded)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }

    ASSERT_TRUE(childHoldsLock);
    EXPECT_FALSE(acquiredWhileChildLived);
    ASSERT_TRUE(childEnded);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(InstanceLock::GetRunningInstancePid(), 0);
    EXPECT_TRUE(lock.Acquire());
    EXPECT_EQ(InstanceLock::GetRunningInstancePid(), PlatformProcess::GetCurrentProcessId());
}
