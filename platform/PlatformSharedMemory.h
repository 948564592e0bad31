#pragma once
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

//==============================================================================
// A named block of memory shared between processes of the same user, with an inter-process lock
// that survives the death of its holder.
//
// Naming: the system object's name is the environment's TESSARO_SHM_PREFIX (only letters, digits,
// "_", "-" and "." are kept; none when unset), the block's name and the user's number, so that
// tests and other users never meet a running instance's blocks. Every process that uses the same
// name and prefix opens the same block.
//
// Lifetime: a block lives while some process holds it open. Opening and closing are serialised
// between processes by a small lock file; the last process to close a block removes it, and a
// block left behind by processes that all died (no live holder) is removed and made anew when
// it is next opened. A new block is all zero; an existing block is opened with its contents.
//
// Lock: a robust, recursive, process-shared mutex kept in a small block beside the data block
// (the data block's layout stays the helper programs' own). When a holder dies with the lock
// held, the next locker takes it over (the data may be half written; the callers' formats carry
// their own lengths and check them).
//
// Failures are return values with a readable reason (GetLastError); nothing throws, nothing is
// logged here (blocks are opened before the session log exists). Any thread; one object is used
// by one thread at a time for OpenOrCreate/Close; Lock/TryLock/Unlock from any thread but the
// audio thread.
class PlatformSharedMemory
{
public:
    PlatformSharedMemory();
    ~PlatformSharedMemory(); // Close()

    // Opens the block of that name, or creates it with the size and fills it with zeros. An
    // existing block smaller than the size is refused. False when it could not be opened, created
    // or mapped; the object then stays closed.
    bool OpenOrCreate(const juce::String& name, size_t size);

    // Unmaps the block and, when no other process holds it, removes it. Nothing when closed.
    void Close();

    bool IsMapped() const;
    // True when this object's OpenOrCreate made the block (and zero-filled it).
    bool WasCreated() const;
    // The mapped bytes (null when closed) and their count (0 when closed).
    uint8_t* GetData() const;
    size_t GetSize() const;
    // Why the last OpenOrCreate failed; empty after a success.
    juce::String GetLastError() const;

    // The inter-process lock. Lock waits; TryLock does not. Both are recursive for the owning
    // thread and take over a lock whose holder died. False when closed or the lock is unusable.
    bool Lock();
    bool TryLock();
    void Unlock();

    // The system object's name for a block name: prefix, name and user number.
    static juce::String GetSystemName(const juce::String& name);

private:
    struct Impl;
    juce::String OpenBlocks(const std::string& dataName, const std::string& lockName, size_t size);
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE(PlatformSharedMemory)
};
