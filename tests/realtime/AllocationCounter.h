#pragma once
#include <atomic>
#include <cstddef>

// Counts calls of the global operator new in this test program. A scope reads the count on entry
// and exit: code under test that allocates makes the difference non-zero.
class AllocationCounter
{
public:
    AllocationCounter() : start(Count()) {}
    std::size_t GetAllocations() const { return Count() - start; }

    static std::size_t Count();
    // The calls made by the calling thread alone: what code under test allocates on this thread
    // while threads of a library (a network session's own) allocate as they need.
    static std::size_t CountOnThisThread();

private:
    const std::size_t start;
};
