#include "realtime/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::size_t> allocationCounterCalls { 0 };
thread_local std::size_t threadAllocationCalls = 0;

void* AllocationCounterAllocate(std::size_t size)
{
    allocationCounterCalls.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocationCalls;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    std::abort(); // tests only: running out of memory ends the run
}

// For over-aligned types (alignas above the default): std::aligned_alloc wants the size in whole
// multiples of the alignment.
void* AllocationCounterAllocateAligned(std::size_t size, std::align_val_t alignment)
{
    allocationCounterCalls.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocationCalls;
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded))
        return p;
    std::abort();
}
} // namespace

std::size_t AllocationCounter::Count()
{
    return allocationCounterCalls.load(std::memory_order_relaxed);
}

std::size_t AllocationCounter::CountOnThisThread()
{
    return threadAllocationCalls;
}

void* operator new(std::size_t size) { return AllocationCounterAllocate(size); }
void* operator new[](std::size_t size) { return AllocationCounterAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocationCounterAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocationCounterAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

void* operator new(std::size_t size, std::align_val_t alignment) { return AllocationCounterAllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocationCounterAllocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocationCounterAllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocationCounterAllocateAligned(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
