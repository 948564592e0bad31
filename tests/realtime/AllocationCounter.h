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

private:
    const std::size_t start;
};
