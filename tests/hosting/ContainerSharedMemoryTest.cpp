#include <gtest/gtest.h>

#include "audio/EngineProcessObjects.h"
#include "common/TestHome.h"
#include "hosting/ContainerSharedMemory.h"
#include "platform/PlatformEnvironment.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

// Every test here points TESSARO_SHM_PREFIX at a name of its own, so the blocks it makes (and the
// process-wide ones of a helper process it starts) are never a running instance's.
namespace ContainerSharedMemoryTestDetail
{
const char* const roleVariable = "TESSARO_CONTAINER_SHM_TEST_ROLE";

juce::MemoryBlock Pattern(int seed, size_t numBytes)
{
    juce::MemoryBlock block(numBytes);
    juce::Random random(seed);
    random.fillBitsRandomly(block.getData(), block.getSize());
    return block;
}

// Sets a unique block-name prefix for the test's lifetime.
class UniqueBlockNames
{
public:
    UniqueBlockNames()
    {
        prefix = "tessaro_test_" + juce::String(juce::Time::currentTimeMillis()) + "_"
                 + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + "_";
        PlatformEnvironment::Set("TESSARO_SHM_PREFIX", prefix);
    }
    ~UniqueBlockNames() { PlatformEnvironment::Unset("TESSARO_SHM_PREFIX"); }

private:
    juce::String prefix;
};

void SetStoredLength(ContainerSharedMemory& fxb, int32_t length)
{
    const auto value = juce::ByteOrder::swapIfBigEndian((uint32_t) length);
    std::memcpy(fxb.GetBlock().GetData() + g_fxb_length_offset, &value, sizeof(value));
}

int32_t StoredLength(ContainerSharedMemory& fxb)
{
    return (int32_t) juce::ByteOrder::littleEndianInt(fxb.GetBlock().GetData() + g_fxb_length_offset);
}

const juce::String parentName = juce::String::fromUTF8("Tessaro Plugin F\xc3\xablt Shared Memory {0f8fad5b-d9cb-469f-a165-70867728950e}");
const juce::String helperName = "from the helper";
constexpr size_t parentChunkSize = 300001;
constexpr size_t helperChunkSize = 12345;
} // namespace ContainerSharedMemoryTestDetail

// The helper process's side, through the process-wide blocks that its static initialisation
// opened: reads what the test wrote, then answers with its own chunk and name.
TEST(ContainerSharedMemoryHelper, Exchanges)
{
    using namespace ContainerSharedMemoryTestDetail;
    if (PlatformEnvironment::Get(roleVariable) != "exchange")
        GTEST_SKIP() << "runs only as a helper process";

    ASSERT_TRUE(g_fxb_shared_memory.IsMapped()) << g_fxb_shared_memory.GetOpenError();
    ASSERT_TRUE(g_startup_shared_memory.IsMapped()) << g_startup_shared_memory.GetOpenError();
    EXPECT_FALSE(g_fxb_shared_memory.GetBlock().WasCreated());
    EXPECT_FALSE(g_startup_shared_memory.GetBlock().WasCreated());

    juce::MemoryBlock chunk;
    ASSERT_TRUE(ReadFxbChunk(g_fxb_shared_memory, chunk));
    EXPECT_TRUE(chunk == Pattern(1, parentChunkSize));
    EXPECT_EQ(ReadStartupInstanceName(g_startup_shared_memory), parentName);

    const auto answer = Pattern(2, helperChunkSize);
    EXPECT_TRUE(WriteFxbChunk(g_fxb_shared_memory, answer.getData(), answer.getSize()));
    EXPECT_TRUE(WriteStartupInstanceName(g_startup_shared_memory, helperName));
}

TEST(ContainerSharedMemoryTest, TwoProcessesShareBothBlocks)
{
    using namespace ContainerSharedMemoryTestDetail;
    TestHome home;
    const UniqueBlockNames names;

    auto fxb = CreateFxbSharedMemory();
    auto startup = CreateStartupSharedMemory();
    ASSERT_TRUE(fxb.IsMapped()) << fxb.GetOpenError();
    ASSERT_TRUE(startup.IsMapped()) << startup.GetOpenError();
    EXPECT_EQ(fxb.GetBlock().GetSize(), (size_t) 20971540);
    EXPECT_EQ(startup.GetBlock().GetSize(), (size_t) 1040);

    // New blocks are all zero: free lock words, length 0, empty name.
    ASSERT_TRUE(fxb.GetBlock().WasCreated());
    const auto* fxbBytes = fxb.GetBlock().GetData();
    EXPECT_TRUE(std::all_of(fxbBytes, fxbBytes + fxb.GetBlock().GetSize(), [](uint8_t b) { return b == 0; }));
    const auto* startupBytes = startup.GetBlock().GetData();
    EXPECT_TRUE(std::all_of(startupBytes, startupBytes + 1040, [](uint8_t b) { return b == 0; }));
    juce::MemoryBlock chunk;
    EXPECT_TRUE(ReadFxbChunk(fxb, chunk));
    EXPECT_EQ(chunk.getSize(), (size_t) 0);
    EXPECT_EQ(ReadStartupInstanceName(startup), juce::String());

    const auto sent = Pattern(1, parentChunkSize);
    ASSERT_TRUE(WriteFxbChunk(fxb, sent.getData(), sent.getSize()));
    ASSERT_TRUE(WriteStartupInstanceName(startup, parentName));

    PlatformEnvironment::Set(roleVariable, "exchange");
    const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    const auto result = RunProgram({ program, "--gtest_filter=ContainerSharedMemoryHelper.*" }, 60000);
    PlatformEnvironment::Unset(roleVariable);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ASSERT_TRUE(result.output.contains("[  PASSED  ] 1 test")) << result.output;

    ASSERT_TRUE(ReadFxbChunk(fxb, chunk));
    EXPECT_TRUE(chunk == Pattern(2, helperChunkSize));
    EXPECT_EQ(ReadStartupInstanceName(startup), helperName);
    // The helper's bytes followed by what was left of the longer chunk: nothing past the length.
    EXPECT_EQ(StoredLength(fxb), (int32_t) helperChunkSize);
}

TEST(ContainerSharedMemoryTest, ChunkSizesAtAndPastTheLimit)
{
    using namespace ContainerSharedMemoryTestDetail;
    const UniqueBlockNames names;
    auto fxb = CreateFxbSharedMemory();
    ASSERT_TRUE(fxb.IsMapped()) << fxb.GetOpenError();

    // The largest chunk travels whole.
    const auto largest = Pattern(3, g_fxb_max_chunk_size);
    ASSERT_TRUE(WriteFxbChunk(fxb, largest.getData(), largest.getSize()));
    EXPECT_EQ(StoredLength(fxb), (int32_t) 20971519);
    juce::MemoryBlock chunk;
    ASSERT_TRUE(ReadFxbChunk(fxb, chunk));
    EXPECT_TRUE(chunk == largest);

    // One byte more is stored as an empty chunk, and the caller hears of it.
    const juce::MemoryBlock tooLarge(g_fxb_data_capacity, true);
    EXPECT_FALSE(WriteFxbChunk(fxb, tooLarge.getData(), tooLarge.getSize()));
    EXPECT_EQ(StoredLength(fxb), 0);
    ASSERT_TRUE(ReadFxbChunk(fxb, chunk));
    EXPECT_EQ(chunk.getSize(), (size_t) 0);

    EXPECT_TRUE(WriteFxbChunk(fxb, nullptr, 0));
    EXPECT_EQ(StoredLength(fxb), 0);
}

TEST(ContainerSharedMemoryTest, DamagedFieldsAreNeverReadPastTheirArea)
{
    using namespace ContainerSharedMemoryTestDetail;
    const UniqueBlockNames names;
    auto fxb = CreateFxbSharedMemory();
    auto startup = CreateStartupSharedMemory();
    ASSERT_TRUE(fxb.IsMapped() && startup.IsMapped());

    for (const int32_t length : { -1, (int32_t) g_fxb_data_capacity, (int32_t) g_fxb_data_capacity + 4,
                                  std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min() })
    {
        SetStoredLength(fxb, length);
        juce::MemoryBlock chunk("stale", 5);
        EXPECT_FALSE(ReadFxbChunk(fxb, chunk)) << length;
        EXPECT_EQ(chunk.getSize(), (size_t) 0) << length;
    }

    // A name that fills the whole area without its zero is damaged.
    std::memset(startup.GetBlock().GetData() + g_startup_name_offset, 'x', g_startup_name_capacity);
    EXPECT_EQ(ReadStartupInstanceName(startup), juce::String());

    // 1023 bytes and the zero fit; 1024 do not, and the name already there stays.
    const auto longest = juce::String::repeatedString("n", 1023);
    ASSERT_TRUE(WriteStartupInstanceName(startup, longest));
    EXPECT_EQ(ReadStartupInstanceName(startup), longest);
    EXPECT_FALSE(WriteStartupInstanceName(startup, longest + "n"));
    EXPECT_EQ(ReadStartupInstanceName(startup), longest);
    // A shorter name clears the rest of the area.
    ASSERT_TRUE(WriteStartupInstanceName(startup, "short"));
    EXPECT_EQ(ReadStartupInstanceName(startup), "short");
    EXPECT_EQ(startup.GetBlock().GetData()[g_startup_name_offset + 1023], 0);
}

TEST(ContainerSharedMemoryTest, TransfersSkipABusyLockAndAnUnmappedBlock)
{
    using namespace ContainerSharedMemoryTestDetail;
    const UniqueBlockNames names;
    auto fxb = CreateFxbSharedMemory();
    auto startup = CreateStartupSharedMemory();
    ASSERT_TRUE(fxb.IsMapped() && startup.IsMapped());
    const auto first = Pattern(4, 100);
    ASSERT_TRUE(WriteFxbChunk(fxb, first.getData(), first.getSize()));

    std::atomic<bool> locked { false }, release { false };
    std::thread holder([&] {
        fxb.GetBlock().Lock();
        startup.GetBlock().Lock();
        locked = true;
        while (!release)
            juce::Thread::sleep(1);
        startup.GetBlock().Unlock();
        fxb.GetBlock().Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return locked.load(); }));
    const auto second = Pattern(5, 200);
    EXPECT_FALSE(WriteFxbChunk(fxb, second.getData(), second.getSize()));
    juce::MemoryBlock chunk;
    EXPECT_FALSE(ReadFxbChunk(fxb, chunk));
    EXPECT_FALSE(WriteStartupInstanceName(startup, "busy"));
    release = true;
    holder.join();

    ASSERT_TRUE(ReadFxbChunk(fxb, chunk));
    EXPECT_TRUE(chunk == first);

    ContainerSharedMemory unmapped("", 16); // an invalid name opens nothing
    EXPECT_FALSE(unmapped.IsMapped());
    EXPECT_TRUE(unmapped.GetOpenError().isNotEmpty());
    EXPECT_FALSE(WriteFxbChunk(unmapped, first.getData(), first.getSize()));
    EXPECT_FALSE(ReadFxbChunk(unmapped, chunk));
    EXPECT_FALSE(WriteStartupInstanceName(unmapped, "x"));
    EXPECT_EQ(ReadStartupInstanceName(unmapped), juce::String());
}
