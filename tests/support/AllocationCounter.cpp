/*
 * Replaces the global new and delete operators so that a test can count a thread's allocations or
 * make them fail at a chosen point. Each form of new ends in allocate or allocateAligned, which
 * report to noteAllocation before they ask for memory. That function adds to running totals while
 * an AllocationCounter is alive, and throws once an armed AllocationFailure has used up its
 * allowance. All of this state is thread-local, so both kinds of object must be created, read and
 * destroyed on the thread they observe. Frees are not counted.
 */
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{

// Plain thread-local integers: no constructor to run, so reading them costs a
// load even while a thread starts or ends, and nothing here can allocate.
thread_local int countersAlive = 0;
// The totals are never set back. Each counter remembers where it started and reports the
// difference, which lets counters nest.
thread_local std::uint64_t allocationCount = 0;
thread_local std::uint64_t allocationBytes = 0;

// The failure hook: allocations on this thread past the allowance fail.
thread_local bool failureArmed = false;
thread_local std::uint64_t allocationsAllowed = 0;
thread_local std::uint64_t allocationsAttempted = 0;

// Counts the size asked for, before any rounding up. A request that is then refused has already
// been counted.
inline void noteAllocation(std::size_t size)
{
    if (countersAlive > 0)
    {
        ++allocationCount;
        allocationBytes += size;
    }
    // With an allowance of 2, attempts 0 and 1 pass and the third throws. The attempt number
    // advances only while armed, and includes refused requests.
    if (failureArmed && allocationsAttempted++ >= allocationsAllowed)
        throw std::bad_alloc();
}

void* allocate(std::size_t size)
{
    noteAllocation(size);
    // malloc(0) may return null, which would look like a failure here, while new must return a
    // non-null pointer even for size 0.
    if (size == 0)
        size = 1;
    // The standard protocol for new: the handler may release memory, so the request is tried again
    // after it, and without a handler the failure is final. An injected failure is thrown before
    // this loop and never reaches the handler.
    for (;;)
    {
        if (void* p = std::malloc(size))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    noteAllocation(size);
    if (size == 0)
        size = 1;
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign rejects alignments smaller than a pointer. On a 64-bit system a request for 4
    // becomes 8, which still satisfies it.
    if (align < sizeof(void*))
        align = sizeof(void*);
    for (;;)
    {
        void* p = nullptr;
        if (posix_memalign(&p, align, size) == 0)
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

// Turns any exception, including one thrown by a new handler, into the null that the nothrow forms
// of new promise.
template<typename Fn>
void* noThrow(Fn&& fn) noexcept
{
    try
    {
        return fn();
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace

namespace testsupport
{

AllocationCounter::AllocationCounter() noexcept
{
    ++countersAlive;
    startCount = allocationCount;
    startBytes = allocationBytes;
}

AllocationCounter::~AllocationCounter() { --countersAlive; }

std::uint64_t AllocationCounter::allocations() const noexcept { return allocationCount - startCount; }
std::uint64_t AllocationCounter::bytes() const noexcept { return allocationBytes - startBytes; }

// Moves only this counter's starting point; other live counters are unaffected.
void AllocationCounter::reset() noexcept
{
    startCount = allocationCount;
    startBytes = allocationBytes;
}

bool AllocationCounter::isCounting() noexcept { return countersAlive > 0; }

// The outer settings are saved by the initialisers before the body overwrites them, so failure
// scopes can nest.
AllocationFailure::AllocationFailure(std::uint64_t allowed) noexcept
    : wasArmed(failureArmed), oldAllowed(allocationsAllowed), oldAttempted(allocationsAttempted)
{
    failureArmed = true;
    allocationsAllowed = allowed;
    allocationsAttempted = 0;
}

// Restores the enclosing scope, so scopes must end in reverse order. Attempts made inside this one
// are not charged to the outer allowance.
AllocationFailure::~AllocationFailure()
{
    failureArmed = wasArmed;
    allocationsAllowed = oldAllowed;
    allocationsAttempted = oldAttempted;
}

std::uint64_t AllocationFailure::attempts() const noexcept { return allocationsAttempted; }

} // namespace testsupport

// Replacements of every global allocation function. Memory always comes from
// malloc or posix_memalign and goes back through free, so the sanitizers still
// see every block.

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return noThrow([size] { return allocate(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return noThrow([size] { return allocate(size); });
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return noThrow([size, a] { return allocateAligned(size, a); });
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return noThrow([size, a] { return allocateAligned(size, a); });
}

// One free serves all forms, because memory from posix_memalign is released by free too. The size
// and alignment arguments are therefore ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
// The nothrow forms are called when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
