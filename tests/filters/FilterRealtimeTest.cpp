/*
 * Renders blocks through the built-in filters while an allocation counter is alive, and fails if
 * processing allocates. One test runs whole chains with moving automation on a thread of their own
 * and counts only after a warm-up; the other two call applyToBuffer() directly and count from the
 * first block after initialise(). Buffers are made before the counter, so that their own storage
 * is not counted. The tests also check that the filters really did some work or left a valid
 * buffer, since code that does nothing allocates nothing either.
 */
#include "filters/FilterList.h"
#include "filters/PitchShiftFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "misc/Utilities.h"
#include "model/AutomationCurve.h"
#include "model/AutomationRecordManager.h"
#include "playback/PlayHead.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"

#include <cmath>
#include <thread>

using namespace VOKA;
using namespace filtertest;

TEST(FilterRealtimeTest, SixteenAutomatedChainsAllocateNothingAfterWarmUp)
{
    testsupport::MessagePump pump;
    // The volumes have to follow their curves during the run, so automation reading is switched on
    // and the play head is started before the chains are built.
    AutomationRecordManager::getInstance()->setReadEnabled(true);
    PlayHead::getInstance()->play(0.0, 100000.0, false);

    // 10200 blocks of 64 samples come to about 14.8 s at 44100 Hz, well within the 40 s that each
    // curve covers.
    constexpr int numTracks = 16, blockSize = 64, warmUp = 200, measured = 10000;
    // Declared before the chains, so the lists outlive the nodes made from them even if an
    // assertion leaves the test early.
    std::vector<std::unique_ptr<FilterList>> lists;
    std::vector<std::unique_ptr<AudioNode>> chains;
    AudioFilter::beginAudioNodeBuild();
    for (int t = 0; t < numTracks; ++t)
    {
        auto list = std::make_unique<FilterList>();
        auto v = FilterManager::createNewFilter("volume");
        // a zigzag that moves the volume every 10 ms
        auto& curve = dynamic_cast<VolumeAndPanFilter*>(v.get())->getVolumeParameter()->getCurve();
        for (int s = 0; s <= 80; ++s)
            curve.addPoint(s * 0.5, s % 2 == 0 ? 0.1f : 0.9f, nullptr);
        v->cancelDeferredUpdate();
        list->insertFilter(v.get(), -1);
        list->insertFilter(FilterManager::createNewFilter("level").get(), -1);
        auto* source = new ConstantNode(t % 2 == 0 ? 2 : 1, 0.5f);
        source->noteTimes = { 0.001 * t };
        chains.emplace_back(list->createAudioNodes(source, t == 0));
        AudioNodeProperties props;
        chains.back()->getNodeProperties(props);
        chains.back()->prepareToPlay(0.0, 44100.0, blockSize);
        lists.push_back(std::move(list));
    }
    // Guards the premise of the test: with few timed changes the volume would hardly move, and a
    // count of zero would prove little.
    ASSERT_GT(lists[0]->getFilter(0)->getNumTimedChanges(), 1000);

    // Starts at 1 so that the check below cannot pass unless the thread has stored a real count.
    std::uint64_t allocations = 1;
    int changesSeen = 0;
    std::thread renderer([&] {
        SampleBuffer mix(2, blockSize), scratch(2, blockSize);
        MidiMessageArray midi, scratchMidi;
        // Room for the events is reserved here, so that adding messages during the counted blocks
        // need not grow the arrays.
        midi.ensureStorageAllocated(64);
        scratchMidi.ensureStorageAllocated(64);
        auto* watched = dynamic_cast<VolumeAndPanFilter*>(lists[0]->getFilter(0));
        float last = watched->getVolumeSliderPos();
        std::unique_ptr<testsupport::AllocationCounter> counter;
        for (int k = 0; k < warmUp + measured; ++k)
        {
            // The first 200 blocks, about 0.29 s, may allocate. The counter's own memory is
            // obtained before its constructor runs, so it does not count itself.
            if (k == warmUp)
                counter = std::make_unique<testsupport::AllocationCounter>();
            // Both times are worked out from k instead of being summed up, so rounding errors do
            // not build up and each block starts exactly where the last one ended.
            const double t0 = k * blockSize / 44100.0, t1 = (k + 1) * blockSize / 44100.0;
            mix.clear();
            midi.clear(true);
            for (int t = 0; t < numTracks; ++t)
            {
                // Tracks 0 to 7 replace the content of a scratch buffer and tracks 8 to 15 add
                // straight into the mix, so both ways of rendering are measured.
                if (t < numTracks / 2)
                {
                    // replacing, into a scratch buffer the mixer then adds up
                    chains[(size_t) t]->renderBlock(t0, t1, &scratch, 0, blockSize, &scratchMidi, 0.0, false);
                    for (int c = 0; c < 2; ++c)
                        mix.addFrom(scratch, c, 0, c, 0, blockSize);
                    // Gives the next chain a two-channel buffer whatever the last one left behind.
                    // This runs while counting, so it must not allocate either.
                    scratch.setSize(2, blockSize);
                }
                else
                {
                    chains[(size_t) t]->renderBlock(t0, t1, &mix, 0, blockSize, &midi, 0.0, true);
                }
            }
            if (watched->getVolumeSliderPos() != last)
            {
                last = watched->getVolumeSliderPos();
                ++changesSeen;
            }
        }
        allocations = counter->allocations();
    });
    // The thread writes allocations and changesSeen without a lock, so they may be read, and the
    // chains released, only after the join.
    renderer.join();
    EXPECT_EQ(allocations, 0u);
    // A step every 10 ms gives about 1480 changes in 14.8 s, one in roughly seven blocks, so a
    // bound of 1000 leaves some room.
    EXPECT_GT(changesSeen, measured / 10); // 64 samples are 1.45 ms

    for (auto& c : chains)
        c->releaseResources();
    chains.clear();
    PlayHead::getInstance()->stop();
    pump.dispatchPending();
}

TEST(FilterRealtimeTest, TheVolumeFilterTurnsAFreshMonoBufferStereoWithoutAllocating)
{
    testsupport::MessagePump pump;
    constexpr int blockSize = 512;
    auto filter = FilterManager::createNewFilter("volume");
    auto* volume = dynamic_cast<VolumeAndPanFilter*>(filter.get());
    ASSERT_NE(volume, nullptr);
    volume->initialise(44100.0, blockSize);

    float left = 0.0f, right = 0.0f;
    // The expected gains come from the filter's own slider position and pan, so the test does not
    // depend on its default level.
    panVolumeToGains(volume->getVolumeSliderPos(), left, right, volume->getPan());

    struct Case
    {
        int length, start, count;
    };
    // the whole buffer, and a block within a longer one (the rest of the new
    // channel is silent)
    for (const Case c : { Case { blockSize, 0, blockSize }, Case { blockSize, 100, 200 } })
    {
        // Initialising again for each case makes the call below a first block once more.
        volume->initialise(44100.0, blockSize);
        SampleBuffer mono(1, c.length);
        for (int i = 0; i < c.length; ++i)
            mono.getWritePointer(0)[i] = 0.25f;

        testsupport::AllocationCounter counter;
        volume->applyToBuffer(&mono, c.start, c.count, nullptr, 0.0, 0.0);
        EXPECT_EQ(counter.allocations(), 0u) << c.start;

        ASSERT_EQ(mono.getNumChannels(), 2);
        ASSERT_EQ(mono.getNumSamples(), c.length);
        for (int i = 0; i < c.length; ++i)
        {
            // In the second case samples 100 to 299 get the gains; the others keep 0.25 on the
            // left and stay at 0 on the right.
            const bool inBlock = i >= c.start && i < c.start + c.count;
            ASSERT_FLOAT_EQ(mono.getReadPointer(0)[i], inBlock ? 0.25f * left : 0.25f) << i;
            ASSERT_FLOAT_EQ(mono.getReadPointer(1)[i], inBlock ? 0.25f * right : 0.0f) << i;
        }
    }
}

// Every built-in effect takes a buffer of any width from its caller: a mono
// track, a stereo bus, a wide input. Its first block must allocate nothing,
// whatever the width, or the audio thread calls the allocator mid-stream.
TEST(FilterRealtimeTest, BuiltInEffectsAllocateNothingOnTheirFirstBlockOfAnyWidth)
{
    testsupport::MessagePump pump;
    constexpr int blockSize = 512;
    const char* types[] = { "chorus", "compressor",   "delay",  "4bandEq", "lowpass",
                            "phaser", "pitchShifter", "reverb", "patchbay" };
    for (const char* type : types)
        for (int channels : { 1, 2, 3 })
        {
            auto filter = FilterManager::createNewFilter(type);
            ASSERT_NE(filter, nullptr) << type;
            if (auto* shifter = dynamic_cast<PitchShiftFilter*>(filter.get()))
                shifter->getSemitonesParameter()->setValue(3.0f, false); // untouched at 0: nothing would run
            filter->initialise(44100.0, blockSize);

            SampleBuffer buffer(channels, blockSize);
            // The channel number shifts the phase of the sine, so the channels differ from each
            // other.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.getWritePointer(c)[i] = 0.25f * (float) std::sin(0.05 * i + c);

            std::uint64_t allocations = 1;
            {
                testsupport::AllocationCounter counter;
                filter->applyToBuffer(&buffer, 0, blockSize, nullptr, 0.0, 0.0);
                // The second call covers part of the buffer, in whatever width the first call left
                // it.
                filter->applyToBuffer(&buffer, 100, 200, nullptr, 0.0, 0.0);
                // The count is taken before any check runs, because building failure messages may
                // allocate.
                allocations = counter.allocations();
            }
            EXPECT_EQ(allocations, 0u) << type << ", " << channels << " channel(s)";
            EXPECT_EQ(buffer.getNumSamples(), blockSize) << type;
            // the patch bay always hands on a stereo pair; the others keep a mono track mono
            const bool makesStereo = String(type) == "patchbay";
            // The condition groups as (makesStereo || channels > 2) ? 2 : channels. Widths 1, 2
            // and 3 thus become 1, 2 and 2, or 2 throughout for the patch bay.
            EXPECT_EQ(buffer.getNumChannels(), makesStereo || channels > 2 ? 2 : channels) << type;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getReadPointer(c)[i])) << type << " " << c << " " << i;
            filter->deinitialise();
        }
}
