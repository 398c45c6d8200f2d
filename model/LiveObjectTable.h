#pragma once

#include "library/core/Types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** A hash table from 64-bit keys to non-zero 64-bit values, for registries of
    live objects that are looked up far more often than they change.

    Look-ups take no lock and write nothing shared: they read under a sequence
    count and read again when a change ran meanwhile, so any number of threads
    may look up while one changes it. Changes are serialised by writeLock().

    Open addressing with linear probing; a removal shifts the entries after it
    back, so no tombstones pile up however many objects come and go. A table
    that grows is replaced, and the old one is kept until this one goes,
    because a reader may still be walking it: together they hold less than the
    live table.
*/
class LiveObjectTable
{
public:
    LiveObjectTable();
    ~LiveObjectTable();

    /** The value for key, or 0 when there is none. Any thread, never blocks
        for long (it yields while a change is in progress). */
    VOKA::uint64 find(VOKA::uint64 key) const noexcept
    {
        for (int attempt = 0;; ++attempt)
        {
            const VOKA::uint64 before = sequence.load(std::memory_order_acquire);
            if ((before & 1) == 0)
            {
                const VOKA::uint64 v = lookUp(*table.load(std::memory_order_acquire), key);
                std::atomic_thread_fence(std::memory_order_acquire);
                if (sequence.load(std::memory_order_relaxed) == before)
                    return v;
            }
            waitForWriter(attempt);
        }
    }

    /** The caller holds writeLock(). value must not be 0. Throws
        std::bad_alloc when growing fails; the table is then unchanged. */
    void set(VOKA::uint64 key, VOKA::uint64 value);
    /** The caller holds writeLock(). Answers whether the key was there. */
    bool remove(VOKA::uint64 key) noexcept;
    /** The caller holds writeLock(). Like find, without the retries. */
    VOKA::uint64 findLocked(VOKA::uint64 key) const noexcept;

    /** The caller holds writeLock(). Calls f (key, value) for every entry. */
    template<typename F>
    void forEachLocked(F&& f) const
    {
        const Slots& t = *table.load(std::memory_order_relaxed);
        for (size_t i = 0; i <= t.mask; ++i)
            if (const VOKA::uint64 v = t.slots[i].value.load(std::memory_order_relaxed); v != 0)
                f(t.slots[i].key.load(std::memory_order_relaxed), v);
    }

    int size() const noexcept { return (int) count.load(std::memory_order_relaxed); }

    std::mutex& writeLock() const noexcept { return lock; }

    LiveObjectTable(const LiveObjectTable&) = delete;
    LiveObjectTable& operator=(const LiveObjectTable&) = delete;

private:
    struct Slot
    {
        std::atomic<VOKA::uint64> key { 0 };
        std::atomic<VOKA::uint64> value { 0 }; // 0: empty
    };

    struct Slots
    {
        explicit Slots(size_t capacity) : mask(capacity - 1), slots(new Slot[capacity]) {}
        size_t mask;
        size_t home(VOKA::uint64 key) const noexcept
        {
            // Addresses of objects made one after another differ by a fixed
            // stride: mixing the high bits in keeps them from clustering.
            key ^= key >> 31;
            key *= 0x9e3779b97f4a7c15ull;
            return (size_t) (key ^ (key >> 29)) & mask;
        }
        std::unique_ptr<Slot[]> slots;
    };

    static VOKA::uint64 lookUp(const Slots& t, VOKA::uint64 key) noexcept
    {
        // A walk that meets a change half done may find no empty slot: it
        // stops after one round, and the sequence check sends it round again.
        size_t i = t.home(key);
        for (size_t probes = 0; probes <= t.mask; ++probes, i = (i + 1) & t.mask)
        {
            const VOKA::uint64 v = t.slots[i].value.load(std::memory_order_relaxed);
            if (v == 0)
                return 0;
            if (t.slots[i].key.load(std::memory_order_relaxed) == key)
                return v;
        }
        return 0;
    }

    static void waitForWriter(int attempt) noexcept;
    void beginChange() noexcept;
    void endChange() noexcept;
    void grow();

    std::atomic<Slots*> table { nullptr };
    std::atomic<VOKA::uint64> sequence { 0 }; // odd while a change is in progress
    std::atomic<size_t> count { 0 };
    std::vector<std::unique_ptr<Slots>> tables; // the live one last
    mutable std::mutex lock;
};
