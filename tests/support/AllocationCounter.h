#pragma once

#include <cstddef>
#include <cstdint>

namespace testsupport
{

/** Counts the allocations made through operator new (every form: plain,
    array, aligned and nothrow) on the calling thread while this object lives.

    The test support library replaces the global operator new and delete, so
    any test executable that uses this class counts. Counters may be nested;
    each sees the allocations made since it was created. Allocations made by
    other threads are never counted. Only the thread that created a counter
    may read it.

    A render test wraps its steady-state blocks in one and expects zero:
        AllocationCounter counter;
        node.renderBlock (...);
        EXPECT_EQ (counter.allocations(), 0u);
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    /** Number of allocations on this thread since construction (or reset). */
    std::uint64_t allocations() const noexcept;

    /** Total bytes requested by those allocations. */
    std::uint64_t bytes() const noexcept;

    /** Starts counting from zero again. */
    void reset() noexcept;

    /** True while at least one counter is alive on the calling thread. */
    static bool isCounting() noexcept;

private:
    std::uint64_t startCount = 0;
    std::uint64_t startBytes = 0;
};

/** A fault hook: while it lives, operator new on the calling thread succeeds
    for the first `allowed` allocations and then fails (std::bad_alloc, or
    null from the nothrow forms), as when memory runs out. Stepping `allowed`
    from 0 up fails each allocation of an operation in turn. Memory taken
    with malloc is not affected. Only the thread that created it fails.
*/
class AllocationFailure
{
public:
    explicit AllocationFailure(std::uint64_t allowed) noexcept;
    ~AllocationFailure();

    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    /** Allocations tried on this thread since construction (failed ones included). */
    std::uint64_t attempts() const noexcept;

private:
    bool wasArmed;
    std::uint64_t oldAllowed, oldAttempted;
};

} // namespace testsupport
