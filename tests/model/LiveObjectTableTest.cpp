#include "model/LiveObjectTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using VOKA::uint64;

namespace
{

void set(LiveObjectTable& t, uint64 key, uint64 value)
{
    const std::lock_guard<std::mutex> sl(t.writeLock());
    t.set(key, value);
}

bool remove(LiveObjectTable& t, uint64 key)
{
    const std::lock_guard<std::mutex> sl(t.writeLock());
    return t.remove(key);
}

// A removal moves later entries of its run back; any slip loses or hides an
// entry. Keys from a small range come and go at random through several
// growths, with many runs crossing the end of the table, and every key is
// checked against a plain map throughout.
TEST(LiveObjectTableTest, AgreesWithAMapThroughRandomInsertionsAndRemovals)
{
    for (const uint64 keyRange : { 40ull, 700ull, 5000ull })
    {
        SCOPED_TRACE(keyRange);
        LiveObjectTable table;
        std::map<uint64, uint64> expected;
        std::mt19937_64 random(keyRange);

        for (int step = 0; step < 40000; ++step)
        {
            // Keys include 0 and pointer-like multiples of 64.
            const uint64 key = (random() % keyRange) * (keyRange == 700 ? 64 : 1);
            if (random() % 3 == 0)
            {
                EXPECT_EQ(remove(table, key), expected.erase(key) == 1);
            }
            else
            {
                const uint64 value = random() | 1;
                set(table, key, value);
                expected[key] = value;
            }

            if (step % 997 == 0)
                for (uint64 k = 0; k < keyRange; ++k)
                {
                    const uint64 probe = k * (keyRange == 700 ? 64 : 1);
                    const auto found = expected.find(probe);
                    ASSERT_EQ(table.find(probe), found != expected.end() ? found->second : 0) << probe;
                }
        }

        EXPECT_EQ(table.size(), (int) expected.size());
        std::map<uint64, uint64> listed;
        {
            const std::lock_guard<std::mutex> sl(table.writeLock());
            table.forEachLocked([&listed](uint64 k, uint64 v) { listed[k] = v; });
        }
        EXPECT_EQ(listed, expected);
    }
}

// Readers on other threads must never miss a key that stays, nor find one
// that was never there, while a writer grows the table and shifts entries
// around them.
TEST(LiveObjectTableTest, LookUpsOnOtherThreadsStayRightWhileEntriesComeAndGo)
{
    LiveObjectTable table;
    constexpr uint64 numStaying = 300;
    for (uint64 k = 0; k < numStaying; ++k)
        set(table, k * 2, k + 1000); // even keys stay

    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            uint64 k = 0;
            while (!done.load())
            {
                k = (k + 7) % numStaying;
                if (table.find(k * 2) != k + 1000)
                    ++wrong;
                if (table.find(1ull << 40 | (k * 2 + 1)) != 0)
                    ++wrong;
            }
        });

    // Odd keys come and go, in bursts big enough to make the table grow.
    for (int round = 0; round < 20; ++round)
    {
        const uint64 burst = 200 + (uint64) round * 150;
        for (uint64 k = 0; k < burst; ++k)
            set(table, k * 2 + 1, k + 1);
        for (uint64 k = 0; k < burst; ++k)
            EXPECT_TRUE(remove(table, k * 2 + 1));
    }
    done = true;
    for (auto& t : readers)
        t.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(table.size(), (int) numStaying);
}

} // namespace
