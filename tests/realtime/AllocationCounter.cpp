#include "realtime/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::size_t> allocationCounterCalls { 0 };

void* AllocationCounterAllocate(std::size_t size)
{
    allocationCounterCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    std::abort(); // tests only: running out of memory ends the run
}
} // namespace

std::size_t AllocationCounter::Count()
{
    return allocationCounterCalls.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size) { return AllocationCounterAllocate(size); }
void* operator new[](std::size_t size) { return AllocationCounterAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocationCounterAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocationCounterAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
