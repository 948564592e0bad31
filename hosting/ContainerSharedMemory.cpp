#include "hosting/ContainerSharedMemory.h"

#include "core/SessionLogger.h"

#include <cstring>

namespace ContainerSharedMemoryDetail
{
bool HasLayout(ContainerSharedMemory& memory, size_t minimumSize)
{
    return memory.IsMapped() && memory.GetBlock().GetSize() >= minimumSize;
}

// Holds the block's lock between processes for a scope, when it could be taken.
class ScopedBlockLock
{
public:
    ScopedBlockLock(PlatformSharedMemory& blockToLock, bool wait)
        : block(blockToLock), held(wait ? blockToLock.Lock() : blockToLock.TryLock())
    {
    }
    ~ScopedBlockLock()
    {
        if (held)
            block.Unlock();
    }
    bool IsHeld() const { return held; }

private:
    PlatformSharedMemory& block;
    bool held;
};

void WriteLength(uint8_t* base, int32_t length)
{
    const auto value = juce::ByteOrder::swapIfBigEndian((uint32_t) length);
    std::memcpy(base + g_fxb_length_offset, &value, sizeof(value));
}

int32_t ReadLength(const uint8_t* base)
{
    return (int32_t) juce::ByteOrder::littleEndianInt(base + g_fxb_length_offset);
}
} // namespace ContainerSharedMemoryDetail

ContainerSharedMemory::ContainerSharedMemory(const char* blockName, size_t blockSize)
    : name(blockName), size(blockSize)
{
    block.OpenOrCreate(blockName, blockSize);
}

ContainerSharedMemory::~ContainerSharedMemory() = default;

bool ContainerSharedMemory::IsMapped() const
{
    return block.IsMapped() && block.GetSize() >= size;
}

juce::String ContainerSharedMemory::GetOpenError() const
{
    return block.GetLastError();
}

ContainerSharedMemory CreateFxbSharedMemory()
{
    return ContainerSharedMemory(g_fxb_shared_memory_name, g_fxb_shared_memory_size);
}

ContainerSharedMemory CreateStartupSharedMemory()
{
    return ContainerSharedMemory(g_startup_shared_memory_name, g_startup_shared_memory_size);
}

bool WriteFxbChunk(ContainerSharedMemory& fxbBlock, const void* data, size_t numBytes)
{
    if (!ContainerSharedMemoryDetail::HasLayout(fxbBlock, g_fxb_shared_memory_size))
        return false;
    const ContainerSharedMemoryDetail::ScopedBlockLock lock(fxbBlock.GetBlock(), false);
    if (!lock.IsHeld())
        return false;

    auto* base = fxbBlock.GetBlock().GetData();
    if (numBytes > 0 && data == nullptr)
        return false;
    if (numBytes > g_fxb_max_chunk_size)
    {
        ContainerSharedMemoryDetail::WriteLength(base, 0);
        LogSessionMessage("State of " + juce::String((juce::int64) numBytes)
                              + " bytes is too large for the plug-in container; an empty state is sent",
                          "WriteFxbChunk()");
        return false;
    }

    if (numBytes > 0)
        std::memcpy(base + g_fxb_data_offset, data, numBytes);
    ContainerSharedMemoryDetail::WriteLength(base, (int32_t) numBytes);
    return true;
}

bool ReadFxbChunk(ContainerSharedMemory& fxbBlock, juce::MemoryBlock& destination)
{
    destination.reset();
    if (!ContainerSharedMemoryDetail::HasLayout(fxbBlock, g_fxb_shared_memory_size))
        return false;
    const ContainerSharedMemoryDetail::ScopedBlockLock lock(fxbBlock.GetBlock(), false);
    if (!lock.IsHeld())
        return false;

    const auto* base = fxbBlock.GetBlock().GetData();
    const int32_t length = ContainerSharedMemoryDetail::ReadLength(base);
    if (length < 0 || (size_t) length > g_fxb_max_chunk_size)
    {
        LogSessionMessage("Shared state length " + juce::String(length) + " is out of range; nothing read",
                          "ReadFxbChunk()");
        return false;
    }

    destination.replaceAll(base + g_fxb_data_offset, (size_t) length);
    return true;
}

bool WriteStartupInstanceName(ContainerSharedMemory& startupBlock, const juce::String& instanceBlockName)
{
    if (!ContainerSharedMemoryDetail::HasLayout(startupBlock, g_startup_shared_memory_size))
        return false;

    const auto numBytes = instanceBlockName.getNumBytesAsUTF8();
    if (numBytes + 1 > g_startup_name_capacity)
    {
        LogSessionMessage("Instance block name of " + juce::String((juce::int64) numBytes)
                              + " bytes does not fit the start-up block",
                          "WriteStartupInstanceName()");
        return false;
    }

    const ContainerSharedMemoryDetail::ScopedBlockLock lock(startupBlock.GetBlock(), false);
    if (!lock.IsHeld())
        return false;

    auto* text = startupBlock.GetBlock().GetData() + g_startup_name_offset;
    std::memcpy(text, instanceBlockName.toRawUTF8(), numBytes);
    std::memset(text + numBytes, 0, g_startup_name_capacity - numBytes);
    return true;
}

juce::String ReadStartupInstanceName(ContainerSharedMemory& startupBlock)
{
    if (!ContainerSharedMemoryDetail::HasLayout(startupBlock, g_startup_shared_memory_size))
        return {};
    const ContainerSharedMemoryDetail::ScopedBlockLock lock(startupBlock.GetBlock(), true);
    if (!lock.IsHeld())
        return {};

    const auto* text = reinterpret_cast<const char*>(startupBlock.GetBlock().GetData() + g_startup_name_offset);
    const auto* end = static_cast<const char*>(std::memchr(text, 0, g_startup_name_capacity));
    if (end == nullptr)
    {
        LogSessionMessage("Start-up block name has no end; ignored", "ReadStartupInstanceName()");
        return {};
    }
    return juce::String::fromUTF8(text, (int) (end - text));
}
