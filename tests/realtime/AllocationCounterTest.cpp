#include <gtest/gtest.h>

#include "realtime/AllocationCounter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace AllocationCounterTestDetail
{
struct alignas(128) WideBlock
{
    float samples[64];
};

// Keeps the compiler from dropping an allocation whose result is never used.
void* volatile g_allocation_sink = nullptr;
} // namespace AllocationCounterTestDetail

// The proofs in this program are only worth something if the counter sees allocations at all.
TEST(AllocationCounter, CountsOrdinaryAndAlignedAllocations)
{
    using namespace AllocationCounterTestDetail;
    {
        AllocationCounter counter;
        std::vector<int> values;
        values.push_back(1);
        g_allocation_sink = values.data();
        EXPECT_GE(counter.GetAllocations(), 1u);
    }
    {
        AllocationCounter counter;
        auto block = std::make_unique<WideBlock>();
        g_allocation_sink = block.get();
        EXPECT_EQ(counter.GetAllocations(), 1u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % alignof(WideBlock), 0u);
    }
    {
        AllocationCounter counter;
        g_allocation_sink = &counter;
        EXPECT_EQ(counter.GetAllocations(), 0u);
    }
}
