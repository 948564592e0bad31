#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "platform/PlatformEnvironment.h"
#include "platform/PlatformSharedMemory.h"

#include <algorithm>
#include <thread>

// Helper processes are this test program again, run with a filter on PlatformSharedMemoryHelper
// and the role, block name and marker file in the environment.
namespace PlatformSharedMemoryTestsDetail
{
const char* const roleVariable = "TESSARO_SHM_TEST_ROLE";
const char* const nameVariable = "TESSARO_SHM_TEST_NAME";
const char* const markerVariable = "TESSARO_SHM_TEST_MARKER";
constexpr size_t blockSize = 64 * 1024;

juce::String UniqueName(const char* what)
{
    return "tessaro_test_" + juce::String(what) + "_" + juce::String(juce::Time::currentTimeMillis()) + "_"
           + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64());
}

bool IsAllZero(const PlatformSharedMemory& memory)
{
    const auto* data = memory.GetData();
    return std::all_of(data, data + memory.GetSize(), [](uint8_t b) { return b == 0; });
}

// The pattern a "write" helper leaves: byte i is (i * 7 + 3) & 0xff.
uint8_t PatternByte(size_t i)
{
    return (uint8_t) ((i * 7 + 3) & 0xff);
}

// A helper process playing one role on one block; killed (SIGKILL) when the test is done with it.
class Helper
{
public:
    Helper(const juce::String& role, const juce::String& blockName, const juce::File& marker)
        : markerFile(marker)
    {
        markerFile.deleteFile();
        PlatformEnvironment::Set(roleVariable, role);
        PlatformEnvironment::Set(nameVariable, blockName);
        PlatformEnvironment::Set(markerVariable, markerFile.getFullPathName());
        const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
        started = process.start(juce::StringArray { program, "--gtest_filter=PlatformSharedMemoryHelper.*" }, 0);
        PlatformEnvironment::Unset(roleVariable);
        PlatformEnvironment::Unset(nameVariable);
        PlatformEnvironment::Unset(markerVariable);
    }

    ~Helper() { Kill(); }

    // True once the helper has done its part (its marker holds "done").
    bool WaitUntilDone() const
    {
        return started && WaitUntil([this] { return markerFile.loadFileAsString() == "done"; }, 10000);
    }

    bool WaitForExit() { return WaitUntil([this] { return !process.isRunning(); }, 10000); }

    void Kill()
    {
        if (started && process.isRunning())
        {
            process.kill();
            WaitForExit();
        }
    }

private:
    juce::File markerFile;
    juce::ChildProcess process;
    bool started = false;
};
} // namespace PlatformSharedMemoryTestsDetail

// The helper's side: does nothing unless run as a helper.
TEST(PlatformSharedMemoryHelper, PlaysRole)
{
    using namespace PlatformSharedMemoryTestsDetail;
    const auto role = PlatformEnvironment::Get(roleVariable);
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a helper process";

    PlatformSharedMemory memory;
    ASSERT_TRUE(memory.OpenOrCreate(PlatformEnvironment::Get(nameVariable), blockSize)) << memory.GetLastError();
    if (role.contains("write"))
        for (size_t i = 0; i < memory.GetSize(); ++i)
            memory.GetData()[i] = PatternByte(i);
    if (role.contains("lock"))
        ASSERT_TRUE(memory.Lock());
    ASSERT_TRUE(juce::File(PlatformEnvironment::Get(markerVariable)).replaceWithText("done"));
    if (role.contains("hold"))
        juce::Thread::sleep(60000); // until the test kills this process
}

TEST(PlatformSharedMemoryTests, NewBlocksAreZeroAndOpenedBlocksKeepTheirContents)
{
    using namespace PlatformSharedMemoryTestsDetail;
    const auto name = UniqueName("life");

    PlatformSharedMemory first;
    ASSERT_TRUE(first.OpenOrCreate(name, blockSize)) << first.GetLastError();
    EXPECT_TRUE(first.WasCreated());
    EXPECT_EQ(first.GetSize(), blockSize);
    EXPECT_TRUE(IsAllZero(first));
    std::fill(first.GetData(), first.GetData() + blockSize, (uint8_t) 0x5a);

    // A second holder sees the same bytes and the block is not cleared for it.
    PlatformSharedMemory second;
    ASSERT_TRUE(second.OpenOrCreate(name, blockSize)) << second.GetLastError();
    EXPECT_FALSE(second.WasCreated());
    EXPECT_EQ(second.GetData()[0], 0x5a);
    EXPECT_EQ(second.GetData()[blockSize - 1], 0x5a);
    second.GetData()[100] = 1;
    EXPECT_EQ(first.GetData()[100], 1);

    // An existing block smaller than asked for is refused, not read past.
    PlatformSharedMemory larger;
    EXPECT_FALSE(larger.OpenOrCreate(name, blockSize * 2));
    EXPECT_FALSE(larger.IsMapped());
    EXPECT_TRUE(larger.GetLastError().isNotEmpty());

    // Closing one holder keeps the block; closing the last removes it, so the next one is new.
    second.Close();
    EXPECT_EQ(first.GetData()[0], 0x5a);
    first.Close();
    EXPECT_FALSE(first.IsMapped());
    EXPECT_EQ(first.GetData(), nullptr);

    PlatformSharedMemory again;
    ASSERT_TRUE(again.OpenOrCreate(name, blockSize)) << again.GetLastError();
    EXPECT_TRUE(again.WasCreated());
    EXPECT_TRUE(IsAllZero(again));
}

TEST(PlatformSharedMemoryTests, LockIsRecursiveAndSharedBetweenHoldersOfOneBlock)
{
    using namespace PlatformSharedMemoryTestsDetail;
    const auto name = UniqueName("lock");
    PlatformSharedMemory first, second;
    ASSERT_TRUE(first.OpenOrCreate(name, blockSize));
    ASSERT_TRUE(second.OpenOrCreate(name, blockSize));

    ASSERT_TRUE(first.Lock());
    ASSERT_TRUE(first.TryLock()); // the owning thread again
    first.Unlock();

    bool otherThreadGotIt = true;
    std::thread other([&] { otherThreadGotIt = second.TryLock(); });
    other.join();
    EXPECT_FALSE(otherThreadGotIt);

    first.Unlock();
    std::thread after([&] {
        otherThreadGotIt = second.TryLock();
        if (otherThreadGotIt)
            second.Unlock();
    });
    after.join();
    EXPECT_TRUE(otherThreadGotIt);

    PlatformSharedMemory closed;
    EXPECT_FALSE(closed.Lock());
    EXPECT_FALSE(closed.TryLock());
}

TEST(PlatformSharedMemoryTests, AnotherProcessSharesContentsAndAKilledHolderDoesNotBlockTheLock)
{
    using namespace PlatformSharedMemoryTestsDetail;
    TestHome home;
    const auto name = UniqueName("procs");
    const auto marker = home.GetFolder().getChildFile("marker.txt");

    PlatformSharedMemory memory;
    ASSERT_TRUE(memory.OpenOrCreate(name, blockSize)) << memory.GetLastError();
    {
        Helper writer("write", name, marker);
        ASSERT_TRUE(writer.WaitUntilDone());
        ASSERT_TRUE(writer.WaitForExit());
    }
    for (size_t i : { (size_t) 0, (size_t) 1, blockSize / 2, blockSize - 1 })
        EXPECT_EQ(memory.GetData()[i], PatternByte(i)) << "byte " << i;

    // The next opener keeps what the writer left.
    {
        Helper holder("hold lock", name, marker);
        ASSERT_TRUE(holder.WaitUntilDone());
        EXPECT_EQ(memory.GetData()[blockSize - 1], PatternByte(blockSize - 1));
        EXPECT_FALSE(memory.TryLock()) << "the helper holds the lock";
        holder.Kill();
    }
    ASSERT_TRUE(WaitUntil([&] { return memory.TryLock(); }, 5000)) << "the dead holder's lock was not taken over";
    memory.Unlock();
    EXPECT_TRUE(memory.Lock());
    memory.Unlock();
}

TEST(PlatformSharedMemoryTests, ABlockLeftByAKilledProcessIsMadeAnew)
{
    using namespace PlatformSharedMemoryTestsDetail;
    TestHome home;
    const auto name = UniqueName("stale");
    {
        Helper helper("write hold lock", name, home.GetFolder().getChildFile("marker.txt"));
        ASSERT_TRUE(helper.WaitUntilDone());
        helper.Kill();
    }

    PlatformSharedMemory memory;
    ASSERT_TRUE(memory.OpenOrCreate(name, blockSize)) << memory.GetLastError();
    EXPECT_TRUE(memory.WasCreated());
    EXPECT_TRUE(IsAllZero(memory));
    EXPECT_TRUE(memory.TryLock());
    memory.Unlock();
}

TEST(PlatformSharedMemoryTests, SystemNameKeepsOnlySafePrefixCharacters)
{
    struct Case
    {
        const char* prefix;
        const char* expectedStart;
    };
    for (const auto& c : { Case { "", "block-u" }, Case { "run1_", "run1_block-u" },
                           Case { "../../etc/", "....etcblock-u" }, Case { "a b/c", "abcblock-u" } })
    {
        PlatformEnvironment::Set("TESSARO_SHM_PREFIX", c.prefix);
        const auto systemName = PlatformSharedMemory::GetSystemName("block");
        EXPECT_TRUE(systemName.startsWith(c.expectedStart)) << c.prefix << " -> " << systemName;
        EXPECT_FALSE(systemName.containsChar('/')) << systemName;
    }
    PlatformEnvironment::Unset("TESSARO_SHM_PREFIX");
    EXPECT_TRUE(PlatformSharedMemory::GetSystemName("block").startsWith("block-u"));
}
