/*
 * Renders ten blocks of noise through each effect on a second thread while the main thread changes
 * settings between blocks, then checks that the rendering thread counted no allocations and that
 * the output stayed finite. Two atomic counters make the threads take turns, so a change never
 * overlaps a block. Memory for a longer line therefore has to be obtained outside applyToBuffer.
 */
#include "filters/ChorusFilter.h"
#include "filters/CompressorFilter.h"
#include "filters/DelayFilter.h"
#include "filters/PatchBayFilter.h"
#include "filters/PhaserFilter.h"
#include "filters/ReverbFilter.h"
#include "playback/SampleBuffer.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using namespace VOKA;

TEST(TimeDomainRealtimeTest, BlocksAllocateNothingWhileSettingsChangeBetweenThem)
{
    struct Case
    {
        const char* type;
        std::function<void(AudioFilter&, int)> change; // made on this thread before block k
    } cases[] = {
        { "delay",
          [](AudioFilter& f, int k) {
              auto& d = dynamic_cast<DelayFilter&>(f);
              // Runs from 150 at k = 0 to 870 at k = 9, so no block can rely on the length of the
              // one before.
              d.setPropertyValue("length", String((double) (150 + 80 * k), 3)); // longer and longer: the line grows
              d.setPropertyValue("feedback", String(-3 - k));
              d.setPropertyValue("amount", String((double) (0.1 * k), 3));
          } },
        { "chorus",
          [](AudioFilter& f, int k) {
              auto& c = dynamic_cast<ChorusFilter&>(f);
              c.setPropertyValue("depth", String((double) (3 + 2 * k), 3)); // deeper: the line grows
              c.setPropertyValue("delay", String((double) (20 + 5 * k), 3));
              c.setPropertyValue("speed", String((double) (1 + k), 3));
          } },
        { "compressor",
          [](AudioFilter& f, int k) {
              auto& c = dynamic_cast<CompressorFilter&>(f);
              c.setPropertyValue("threshold", String((double) (0.1 + 0.05 * k), 3));
              c.setPropertyValue("attack", String((double) (1 + k), 3));
          } },
        { "reverb",
          [](AudioFilter& f, int k) {
              auto& r = dynamic_cast<ReverbFilter&>(f);
              r.setPropertyValue("room size", String((double) (0.1 * k), 3));
              // Mode 1 lasts for block 5 alone, so the switch is met in both directions.
              r.setPropertyValue("mode", k == 5 ? "1" : "0");
          } },
        { "phaser",
          [](AudioFilter& f, int k) {
              auto& p = dynamic_cast<PhaserFilter&>(f);
              p.setPropertyValue("depth", String((double) (1 + 0.5 * k), 3));
              p.setPropertyValue("speed", String(0.2 * (k + 1), 3));
          } },
        { "patchbay",
          [](AudioFilter& f, int k) {
              auto& p = dynamic_cast<PatchBayFilter&>(f);
              // Even k passes (0, 1) and odd k (1, 0), so from k = 2 on each call repeats an
              // earlier pair.
              p.addConnection(k % 2, (k + 1) % 2, -3.0f);
          } },
    };

    for (auto& c : cases)
    {
        auto filter = FilterManager::createNewFilter(c.type);
        // The fatal checks come before the thread starts: returning while a std::thread is still
        // joinable would terminate the program.
        ASSERT_NE(filter, nullptr) << c.type;
        ASSERT_STREQ(filter->getType().toCString(), c.type);
        filter->initialiseForPlayback(0.0, 44100.0, 512);

        // Both start at -1, below the first block's number, so neither side passes its wait early.
        std::atomic<int> ready { -1 }, done { -1 };
        std::uint64_t allocations = 0;
        bool finite = true;
        std::thread renderer([&] {
            SampleBuffer buffer(2, 512);
            std::uint32_t seed = 1;
            // Created after the buffer, whose own allocation must not count.
            testsupport::AllocationCounter counter;
            for (int k = 0; k < 10; ++k)
            {
                while (ready.load() < k)
                    std::this_thread::yield();
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < 512; ++i)
                    {
                        seed = seed * 1664525u + 1013904223u;
                        // The top 24 bits give 0 to 16777215, which maps to -1 up to just under 1.
                        buffer.getWritePointer(ch)[i] = (float) ((seed >> 8) / 8388608.0 - 1.0);
                    }
                filter->applyToBuffer(&buffer, 0, 512, nullptr, 0.0, 0.0);
                // Once false, the flag stays false for the remaining blocks.
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < 512; ++i)
                        finite = finite && std::isfinite(buffer.getReadPointer(ch)[i]);
                done.store(k);
            }
            allocations = counter.allocations();
        });
        for (int k = 0; k < 10; ++k)
        {
            c.change(*filter, k);
            ready.store(k);
            while (done.load() < k)
                std::this_thread::yield();
        }
        // The plain variables allocations and finite may be read here only because the join comes
        // first.
        renderer.join();
        filter->cancelDeferredUpdate();
        EXPECT_EQ(allocations, 0u) << c.type;
        EXPECT_TRUE(finite) << c.type;
        filter->releaseFromPlayback();
    }
}
