/*
 * Checks AllocationCounter against a known set of allocations. The first test runs single, array,
 * over-aligned and nothrow news on one thread; the second starts another thread and nests two
 * counters to see which allocations reach each. Deletes add nothing to the counts.
 */
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <thread>
#include <vector>

using testsupport::AllocationCounter;

namespace
{
// 64 exceeds the default alignment of new on common platforms, so these use the aligned forms.
struct alignas(64) Wide
{
    float values[16];
};

// Keeps the optimiser from dropping a new/delete pair.
template<typename T>
void keep(T* p)
{
    asm volatile("" : : "r"(p) : "memory");
}
} // namespace

TEST(AllocationCounter, CountsEveryFormOfNewOnThisThread)
{
    AllocationCounter counter;
    EXPECT_TRUE(AllocationCounter::isCounting());
    EXPECT_EQ(counter.allocations(), 0u);

    int* one = new int(3);
    keep(one);
    delete one;
    int* many = new int[10];
    keep(many);
    delete[] many;
    Wide* wide = new Wide;
    keep(wide);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
    delete wide;
    Wide* wides = new Wide[3];
    keep(wides);
    delete[] wides;
    int* quiet = new (std::nothrow) int(1);
    keep(quiet);
    delete quiet;
    Wide* quietWide = new (std::nothrow) Wide;
    keep(quietWide);
    delete quietWide;

    EXPECT_EQ(counter.allocations(), 6u);
    // Twelve ints are 1 + 10 + 1 and five Wides are 1 + 3 + 1.
    EXPECT_GE(counter.bytes(), sizeof(int) * 12 + sizeof(Wide) * 5);

    counter.reset();
    EXPECT_EQ(counter.allocations(), 0u);
    std::vector<int> v;
    v.push_back(1);
    EXPECT_EQ(counter.allocations(), 1u);
}

TEST(AllocationCounter, IgnoresOtherThreadsAndTimeOutsideItsScope)
{
    EXPECT_FALSE(AllocationCounter::isCounting());
    AllocationCounter outer;
    std::thread other([] {
        for (int i = 0; i < 10; ++i)
        {
            auto p = std::make_unique<int>(i);
            keep(p.get());
        }
    });
    other.join();
    // Starting the thread may allocate on this thread; nothing from the other one.
    const auto afterThread = outer.allocations();
    // Had the other thread's ten make_unique calls been counted here, the total would be at least
    // ten.
    EXPECT_LT(afterThread, 10u);

    {
        AllocationCounter inner;
        auto p = std::make_unique<double>(1.0);
        keep(p.get());
        EXPECT_EQ(inner.allocations(), 1u);
    }
    // Counters nest: the inner one's allocation counts in the outer too.
    EXPECT_EQ(outer.allocations(), afterThread + 1);
}
