/*
 * Renders ten blocks on a second thread while this one changes settings between them, and checks
 * that rendering allocates nothing and gives finite samples. The two threads take turns through a
 * pair of counters: a change for block k is made first, then the block is released, and the next
 * change waits until it is done. Each filter type brings its own setting change and its own
 * automation.
 */
#include "filters/LowPassFilter.h"
#include "filters/PitchShiftFilter.h"
#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using namespace VOKA;

TEST(PitchLowPassRealtimeTest, AutomatedBlocksAllocateNothingWhileSettingsChange)
{
    struct Case
    {
        const char* type;
        std::function<void(AudioFilter&, int)> change;     // on this thread before block k
        std::function<void(AudioFilter&, int)> automation; // on the rendering thread, at block k
    } cases[] = {
        { "pitchShifter",
          [](AudioFilter& f, int k) {
              // Cycles through 0, 0.5 and 1, so the quality differs from one block to the next.
              f.setPropertyValue("quality", String((double) (k % 3) * 0.5, 2)); // new shifter buffers
          },
          [](AudioFilter& f, int k) {
              dynamic_cast<PitchShiftFilter&>(f).getSemitonesParameter()->setValue(12.0f - (float) k * 1.7f, false);
          } },
        { "lowpass", [](AudioFilter& f, int k) { f.setPropertyValue(k % 2 == 0 ? "high-pass" : "low-pass", "1"); },
          [](AudioFilter& f, int k) {
              dynamic_cast<LowPassFilter&>(f).getFrequencyParameter()->setValue(200.0f + 900.0f * (float) k, false);
          } },
    };

    for (auto& c : cases)
    {
        auto filter = FilterManager::createNewFilter(c.type);
        ASSERT_NE(filter, nullptr) << c.type;
        filter->initialiseForPlayback(0.0, 44100.0, 512);

        // Both start at -1, so block 0 has to wait for its change as well.
        std::atomic<int> ready { -1 }, done { -1 };
        // Plain variables are enough: the renderer writes them and this thread reads them after
        // join().
        std::uint64_t allocations = 0;
        bool finite = true;
        std::thread renderer([&] {
            SampleBuffer buffer(2, 512);
            MidiMessageArray midi;
            midi.addCopy(MidiMessage::noteOn(1, 60, (uint8) 100), 0.0);
            midi.addCopy(MidiMessage::noteOff(1, 60), 0.001);
            std::uint32_t seed = 1;
            // Made after the buffer and the messages, so that their own allocations don't count.
            testsupport::AllocationCounter counter;
            for (int k = 0; k < 10; ++k)
            {
                while (ready.load() < k)
                    std::this_thread::yield();
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < 512; ++i)
                    {
                        // The top 24 bits are scaled to the range from -1 up to just below 1.
                        seed = seed * 1664525u + 1013904223u;
                        buffer.getWritePointer(ch)[i] = (float) ((seed >> 8) / 8388608.0 - 1.0);
                    }
                // The shifter rewrites notes in place, so they are put back to 60 before each
                // block.
                for (int m = 0; m < midi.size(); ++m)
                    midi.getUnchecked(m)->setNoteNumber(60);
                c.automation(*filter, k);
                filter->applyToBuffer(&buffer, 0, 512, &midi, 0.0, 0.0);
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
        renderer.join();
        filter->cancelDeferredUpdate();
        EXPECT_EQ(allocations, 0u) << c.type;
        EXPECT_TRUE(finite) << c.type;
        filter->releaseFromPlayback();
    }
}
