#include "model/LiveObjectTable.h"

#include <thread>

using namespace VOKA;

namespace
{
constexpr size_t initialCapacity = 64;
} // namespace

LiveObjectTable::LiveObjectTable()
{
    tables.push_back(std::make_unique<Slots>(initialCapacity));
    table.store(tables.back().get(), std::memory_order_release);
}

LiveObjectTable::~LiveObjectTable() = default;

void LiveObjectTable::waitForWriter(int attempt) noexcept
{
    // A writer may have been preempted half way: let it finish.
    if (attempt >= 16)
        std::this_thread::yield();
}

uint64 LiveObjectTable::findLocked(uint64 key) const noexcept
{
    return lookUp(*table.load(std::memory_order_relaxed), key);
}

void LiveObjectTable::beginChange() noexcept
{
    sequence.store(sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void LiveObjectTable::endChange() noexcept
{
    sequence.store(sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void LiveObjectTable::grow()
{
    const Slots& old = *table.load(std::memory_order_relaxed);
    tables.reserve(tables.size() + 1);
    auto bigger = std::make_unique<Slots>((old.mask + 1) * 2);

    for (size_t i = 0; i <= old.mask; ++i)
    {
        const uint64 v = old.slots[i].value.load(std::memory_order_relaxed);
        if (v == 0)
            continue;
        const uint64 k = old.slots[i].key.load(std::memory_order_relaxed);
        size_t j = bigger->home(k);
        while (bigger->slots[j].value.load(std::memory_order_relaxed) != 0)
            j = (j + 1) & bigger->mask;
        bigger->slots[j].key.store(k, std::memory_order_relaxed);
        bigger->slots[j].value.store(v, std::memory_order_relaxed);
    }

    // Readers still in the old table find it unchanged and kept.
    tables.push_back(std::move(bigger));
    table.store(tables.back().get(), std::memory_order_release);
}

void LiveObjectTable::set(uint64 key, uint64 value)
{
    const Slots* t = table.load(std::memory_order_relaxed);
    size_t i = t->home(key);
    for (;; i = (i + 1) & t->mask)
    {
        if (t->slots[i].value.load(std::memory_order_relaxed) == 0)
            break;
        if (t->slots[i].key.load(std::memory_order_relaxed) == key)
        {
            beginChange();
            t->slots[i].value.store(value, std::memory_order_relaxed);
            endChange();
            return;
        }
    }

    // At most half full, so every walk meets an empty slot soon. The walk
    // above ended at the new entry's place, unless the table grows.
    if ((count.load(std::memory_order_relaxed) + 1) * 2 > t->mask + 1)
    {
        grow();
        t = table.load(std::memory_order_relaxed);
        i = t->home(key);
        while (t->slots[i].value.load(std::memory_order_relaxed) != 0)
            i = (i + 1) & t->mask;
    }

    beginChange();
    t->slots[i].key.store(key, std::memory_order_relaxed);
    t->slots[i].value.store(value, std::memory_order_relaxed);
    endChange();
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool LiveObjectTable::remove(uint64 key) noexcept
{
    const Slots& t = *table.load(std::memory_order_relaxed);
    size_t hole = t.home(key);
    for (;; hole = (hole + 1) & t.mask)
    {
        if (t.slots[hole].value.load(std::memory_order_relaxed) == 0)
            return false;
        if (t.slots[hole].key.load(std::memory_order_relaxed) == key)
            break;
    }

    beginChange();
    // Each later entry of the run whose home lies at or before the hole moves
    // into it, so that every walk still reaches its entry before an empty slot.
    for (size_t next = (hole + 1) & t.mask;; next = (next + 1) & t.mask)
    {
        const uint64 v = t.slots[next].value.load(std::memory_order_relaxed);
        if (v == 0)
            break;
        const uint64 k = t.slots[next].key.load(std::memory_order_relaxed);
        const size_t home = t.home(k);
        // The entry may move when its home is not in (hole, next], cyclically.
        const bool homeAfterHole = ((next - home) & t.mask) < ((next - hole) & t.mask);
        if (homeAfterHole)
            continue;
        t.slots[hole].key.store(k, std::memory_order_relaxed);
        t.slots[hole].value.store(v, std::memory_order_relaxed);
        hole = next;
    }
    t.slots[hole].value.store(0, std::memory_order_relaxed);
    t.slots[hole].key.store(0, std::memory_order_relaxed);
    endChange();

    count.store(count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return true;
}
