#pragma once
#include <juce_core/juce_core.h>

#include "platform/PlatformSharedMemory.h"

#include <cstddef>
#include <cstdint>

//==============================================================================
// The two process-wide blocks of the plug-in container link, shared by name with the container
// programs (both word sizes): one layout, fixed-width little-endian fields.
//
// "tessaro_shared_fxb_memory", 20971540 bytes: bytes 0-15 the helpers' lock word area (kept zero
// here; the lock between processes is the platform block's own), from byte 16 a data area of
// 20971520 bytes, from byte 20971536 the 32-bit length of the data in the area. A plug-in state
// chunk or a description text travels through it.
//
// "tessaro_shared_startup_memory", 1040 bytes: bytes 0-15 the lock word area, bytes 16-1039 the
// name of the instance block that the next container to start must open, UTF-8 with its
// terminating zero (at most 1024 bytes with it).
//
// An all-zero block is a valid empty block: length 0, empty text.

inline constexpr const char* g_fxb_shared_memory_name = "tessaro_shared_fxb_memory";
inline constexpr const char* g_startup_shared_memory_name = "tessaro_shared_startup_memory";

inline constexpr size_t g_fxb_shared_memory_size = 20971540;
inline constexpr size_t g_fxb_data_offset = 16;
inline constexpr size_t g_fxb_data_capacity = 20971520;
inline constexpr size_t g_fxb_length_offset = 20971536;
inline constexpr size_t g_fxb_max_chunk_size = 20971519; // a longer chunk is stored as length 0

inline constexpr size_t g_startup_shared_memory_size = 1040;
inline constexpr size_t g_startup_name_offset = 16;
inline constexpr size_t g_startup_name_capacity = 1024; // with the terminating zero

static_assert(g_fxb_length_offset + 4 == g_fxb_shared_memory_size, "the length closes the block");
static_assert(g_startup_name_offset + g_startup_name_capacity == g_startup_shared_memory_size, "the name closes the block");

// One of the two blocks, mapped for the life of the process, with the in-process lock that the
// state operations hold across a whole container command. Built before the main function (see
// audio/EngineProcessObjects.h); when the block cannot be opened or made the object stays unmapped,
// every transfer through it fails, and GetOpenError() tells why (start-up logs it).
class ContainerSharedMemory
{
public:
    // Opens the named block, or creates it zero-filled (see PlatformSharedMemory for naming and
    // lifetime). The in-process lock exists first.
    ContainerSharedMemory(const char* blockName, size_t blockSize);
    ~ContainerSharedMemory(); // unmaps; the last holder's close removes the block

    bool IsMapped() const;
    const char* GetName() const { return name; }
    juce::String GetOpenError() const;

    // The block's bytes and the lock between processes.
    PlatformSharedMemory& GetBlock() { return block; }
    // The lock of this process, held across a whole state or description transfer.
    juce::CriticalSection& GetProcessLock() { return processLock; }

private:
    juce::CriticalSection processLock;
    PlatformSharedMemory block;
    const char* name;
    size_t size;

    JUCE_DECLARE_NON_COPYABLE(ContainerSharedMemory)
};

// The two blocks of the container link: opened or created, and zero-filled only when created.
ContainerSharedMemory CreateFxbSharedMemory();
ContainerSharedMemory CreateStartupSharedMemory();

// Main side, any thread but the audio thread; the caller holds the block's process lock across
// the whole container command. The lock between processes is only tried: busy means false.

// Stores a chunk (a plug-in state, a description text without its zero) in the fxb block. A chunk
// longer than 20971519 bytes is stored as length 0 with no data copied, and reported as false
// with a log line (the plug-in receives an empty state). False, and nothing stored, when the
// block is not mapped or its lock is busy.
bool WriteFxbChunk(ContainerSharedMemory& fxbBlock, const void* data, size_t numBytes);

// Copies the stored chunk into the destination (replacing its contents). A stored length below 0
// or above 20971519 is a damaged block: false with a log line and an empty destination; nothing
// is ever read past the data area. False with an empty destination when the block is not mapped
// or its lock is busy.
bool ReadFxbChunk(ContainerSharedMemory& fxbBlock, juce::MemoryBlock& destination);

// Writes the instance block's name into the start-up block. A name whose UTF-8 form with its
// zero does not fit 1024 bytes is not written (a cut name would lead the
// container to another block): false with a log line. False when unmapped or the lock is busy.
bool WriteStartupInstanceName(ContainerSharedMemory& startupBlock, const juce::String& instanceBlockName);

// Container side: the name in the start-up block, read under a waiting lock. A text without its
// zero inside the 1024 bytes is damaged: empty with a log line. Empty when unmapped.
juce::String ReadStartupInstanceName(ContainerSharedMemory& startupBlock);
