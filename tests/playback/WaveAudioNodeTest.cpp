/*
 * Checks a node that plays a wave file through a shared cache: the samples it renders, what it
 * asks the cache to read ahead, and that steady rendering does not allocate. A test writes a file
 * with known samples, wraps it with makeNode, calls prepareToPlay, then renders blocks and
 * compares them with patternSample or measures a sine. Rendering reads from the cache, so tests
 * that compare sound first fill it with loadWholeFile or by running cache passes by hand. The
 * read-ahead tests inspect the queued clients and the request count instead.
 */
#include "model/Renderer.h"
#include "playback/audionodes/MixerAudioNode.h"
#include "playback/audionodes/WaveAudioNode.h"
#include "tests/dsp/SignalHelpers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/wave/CacheTestHelpers.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace wavetests;

namespace
{

class WaveAudioNodeTest : public CacheTest
{
protected:
    void TearDown() override
    {
        // The rendering flag is static and outlives the fixture, so it is cleared here too; a test
        // that stopped halfway would otherwise change the interpolation chosen in later tests.
        Renderer::setRenderingForTesting(false);
        CacheTest::TearDown();
    }

    // The defaults give a plain node: a length of 1000 s is longer than the files written here, so
    // it cuts nothing off, a loopLength of 0 means no loop, and stretchMode -1 leaves the
    // stretcher out. The loop range comes last here but goes in right after the file in the node's
    // constructor.
    static std::unique_ptr<WaveAudioNode> makeNode(const AudioFile& f, double offset = 0.0, double length = 1000.0,
                                                   double speed = 1.0, int stretchMode = -1,
                                                   const float* gain = nullptr, const float* pan = nullptr,
                                                   bool useLeft = true, bool useRight = true, double loopStart = 0.0,
                                                   double loopLength = 0.0)
    {
        // the levels a clip would hand over; none plays at unity and centre
        VOKA::ReferencePtr<WaveClipLevels> levels;
        // Either pointer alone is enough to create the levels; the absent one falls back to its
        // neutral value, so a gain of 0.5 without a pan stays centred.
        if (gain != nullptr || pan != nullptr)
        {
            levels = new WaveClipLevels();
            levels->gain = gain != nullptr ? *gain : 1.0f;
            levels->pan = pan != nullptr ? *pan : 0.0f;
        }
        return std::make_unique<WaveAudioNode>(f, loopStart, loopLength, offset, length, levels, speed, stretchMode,
                                               useLeft, useRight, false);
    }

    /** Renders numBlocks blocks of blockSize from time t0 into one buffer. */
    static SampleBuffer renderBlocks(AudioNode& node, double rate, int blockSize, int numBlocks, double t0 = 0.0)
    {
        SampleBuffer out(2, blockSize * numBlocks);
        for (int b = 0; b < numBlocks; ++b)
        {
            // The time is worked out from the block index instead of being summed up, so rounding
            // errors do not pile up over many blocks and look like small jumps.
            const double start = t0 + (double) b * blockSize / rate;
            node.renderBlock(start, start + blockSize / rate, &out, b * blockSize, blockSize, nullptr, 0.0, false);
        }
        return out;
    }
};

// At equal rates and speed 1 the ratio is exactly 1 and nothing is interpolated, so the comparison
// can be exact. The offset of 0.1 s is 4410 samples at 44100 Hz, which is where the expected
// pattern starts.
TEST_F(WaveAudioNodeTest, TheDirectCaseCopiesTheFileBitForBit)
{
    const AudioFile f(writePattern("a.wav", 2, 40000), 0);
    loadWholeFile(f);
    auto node = makeNode(f, 0.1);
    node->prepareToPlay(0.0, 44100.0, 512);
    EXPECT_EQ(node->getRatio(), 1.0);

    const SampleBuffer out = renderBlocks(*node, 44100.0, 512, 20);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512 * 20; ++i)
            ASSERT_EQ(out.getReadPointer(ch)[i], patternSample(ch, 4410 + i)) << ch << " " << i;
    // A set flag would mean that a block was rendered before its data was in the cache.
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));
}

TEST_F(WaveAudioNodeTest, StartsOffByASampleContinueSeamlessly)
{
    const AudioFile f(writePattern("a.wav", 1, 4000), 0);
    loadWholeFile(f);
    auto node = makeNode(f);
    node->prepareToPlay(0.0, 44100.0, 100);

    SampleBuffer out(1, 300);
    // the second block's time says sample 101, the third's 198: both are taken
    // as continuing from where the previous block ended
    const double starts[] = { 0.0, 101.0, 198.0 };
    // The node stands at 100 and then 200 when the second and third blocks come, so their starts
    // are one sample late and two early. Following them literally would skip a sample at the first
    // seam and repeat two at the next.
    for (int b = 0; b < 3; ++b)
        node->renderBlock(starts[b] / 44100.0, (starts[b] + 100.0) / 44100.0, &out, b * 100, 100, nullptr, 0.0, false);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out.getReadPointer(0)[i], patternSample(0, i)) << i;

    // three samples off is a jump
    node->renderBlock(403.0 / 44100.0, 503.0 / 44100.0, &out, 0, 100, nullptr, 0.0, false);
    // The three blocks ended at sample 300, so a start at 403 is not taken as continuing and the
    // output must come from file sample 403.
    EXPECT_EQ(out.getReadPointer(0)[0], patternSample(0, 403));
}

TEST_F(WaveAudioNodeTest, ADifferentDeviceRateIsResampledAndKeepsThePitch)
{
    const AudioFile f(writeSine("sine.wav", 2, 44100, 1000.0, 44100.0), 0);
    loadWholeFile(f);
    auto node = makeNode(f);
    node->prepareToPlay(0.0, 48000.0, 512);
    // The ratio is file samples per output sample: 44100 / 48000 = 0.91875.
    EXPECT_DOUBLE_EQ(node->getRatio(), 0.91875);

    const SampleBuffer out = renderBlocks(*node, 48000.0, 512, 60);
    // The first 1024 samples are left out so that the start of the resampling does not colour the
    // measurement. One bin is 48000 / 16384, about 2.9 Hz, so the tolerance of 5 Hz is less than
    // two bins.
    EXPECT_NEAR(dsptest::peakFrequency(out.getReadPointer(0, 1024), 16384, 48000.0), 1000.0, 5.0);
    EXPECT_NEAR(dsptest::rms(out.getReadPointer(1, 1024), 16384), 0.5 / std::sqrt(2.0), 0.02);
}

// The file holds 40000 samples, about 0.9 s, so the silence at 0.5 s and 0.7 s comes from the
// node's length and not from the end of the file. The block at exactly 0.5 s shows that the end is
// exclusive.
TEST_F(WaveAudioNodeTest, PastItsLengthTheNodeIsSilent)
{
    const AudioFile f(writePattern("a.wav", 2, 40000), 0);
    loadWholeFile(f);
    auto node = makeNode(f, 0.0, 0.5);
    node->prepareToPlay(0.0, 44100.0, 256);

    SampleBuffer out(2, 256);
    for (double t : { 0.5, 0.7 })
    {
        for (int i = 0; i < 256; ++i)
            out.getWritePointer(0)[i] = out.getWritePointer(1)[i] = 0.25f;
        node->renderBlock(t, t + 256 / 44100.0, &out, 0, 256, nullptr, 0.0, true);
        EXPECT_EQ(out.getReadPointer(0)[100], 0.25f); // adding: untouched
        node->renderBlock(t, t + 256 / 44100.0, &out, 0, 256, nullptr, 0.0, false);
        EXPECT_EQ(out.getMaxMagnitude(0, 256), 0.0f); // replacing: cleared
    }
}

TEST_F(WaveAudioNodeTest, PanAndGainSplitTheSignal)
{
    const AudioFile f(writePattern("a.wav", 2, 4000), 0);
    loadWholeFile(f);
    const float gain = 1.0f, pan = 1.0f;
    auto node = makeNode(f, 0.0, 1000.0, 1.0, -1, &gain, &pan);
    node->prepareToPlay(0.0, 44100.0, 256);

    // Full right leaves the left at 0 and doubles the right channel. The buffer is cleared first,
    // so adding and replacing must give the same samples.
    for (bool adding : { false, true })
    {
        SampleBuffer out(2, 256);
        out.clear();
        node->prepareToPlay(0.0, 44100.0, 256);
        node->renderBlock(0.0, 256 / 44100.0, &out, 0, 256, nullptr, 0.0, adding);
        EXPECT_EQ(out.getMaxMagnitude(0, 256), out.getMagnitude(1, 0, 256));
        EXPECT_EQ(out.getMagnitude(0, 0, 256), 0.0f) << adding;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out.getReadPointer(1)[i], 2.0f * patternSample(1, i)) << adding << " " << i;
    }

    // gain alone scales both channels
    const float half = 0.5f;
    auto quiet = makeNode(f, 0.0, 1000.0, 1.0, -1, &half);
    quiet->prepareToPlay(0.0, 44100.0, 256);
    SampleBuffer out(2, 256);
    quiet->renderBlock(0.0, 256 / 44100.0, &out, 0, 256, nullptr, 0.0, false);
    EXPECT_EQ(out.getReadPointer(0)[9], 0.5f * patternSample(0, 9));
    EXPECT_EQ(out.getReadPointer(1)[9], 0.5f * patternSample(1, 9));
}

// Only the right channel is used, so the node reports one channel, yet both output channels must
// carry file channel 1.
TEST_F(WaveAudioNodeTest, OneChosenChannelFillsEveryDestinationChannel)
{
    const AudioFile f(writePattern("a.wav", 2, 4000), 0);
    loadWholeFile(f);
    auto node = makeNode(f, 0.0, 1000.0, 1.0, -1, nullptr, nullptr, false, true);
    AudioNodeProperties props;
    node->getNodeProperties(props);
    EXPECT_EQ(props.hasAudio, 1);
    EXPECT_EQ(props.numChannels, 1);

    node->prepareToPlay(0.0, 44100.0, 256);
    const SampleBuffer out = renderBlocks(*node, 44100.0, 256, 2);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(out.getReadPointer(ch)[i], patternSample(1, i)) << ch << " " << i;
}

// Even without audio, a replacing render must overwrite what the buffer held, here ones, or stale
// samples would be heard. An urgent hint must not reach the cache either.
TEST_F(WaveAudioNodeTest, AnInvalidFileHasNoAudioAndClears)
{
    const AudioFile missing(file("missing.wav"), 0);
    auto node = makeNode(missing);
    AudioNodeProperties props;
    node->getNodeProperties(props);
    EXPECT_EQ(props.hasAudio, 0);
    node->prepareToPlay(0.0, 44100.0, 128);
    SampleBuffer out(2, 128);
    for (int i = 0; i < 128; ++i)
        out.getWritePointer(0)[i] = 1.0f;
    node->renderBlock(0.0, 128 / 44100.0, &out, 0, 128, nullptr, 0.0, false);
    EXPECT_EQ(out.getMaxMagnitude(0, 128), 0.0f);
    node->readAhead(1, 0.0);
    EXPECT_EQ(cache().getNumReadAheadRequestsForTesting(), 0);
}

TEST_F(WaveAudioNodeTest, RoutineReadAheadAsksOncePerSecond)
{
    const AudioFile f(writePattern("a.wav", 2, 44100 * 3), 0);
    auto node = makeNode(f, 0.0, 2.5);
    node->prepareToPlay(0.0, 44100.0, 512);

    struct Step
    {
        int mode;
        double t;
        int requestsAfter;
    };
    // Mode 0 is the routine hint: 0.9 s adds nothing after 0.1 s, but 1.2 s does. Mode 1 asks each
    // time, even twice at 1.3 s, but not at 2.5 s, where the node ends. Mode 3 asks for nothing.
    const Step steps[] = { { 0, 0.1, 1 }, { 0, 0.9, 1 }, { 0, 1.2, 2 }, { 1, 1.3, 3 },
                           { 1, 1.3, 4 }, { 0, 1.4, 4 }, { 1, 2.5, 4 }, { 3, 0.0, 4 } };
    for (const Step& s : steps)
    {
        node->readAhead(s.mode, s.t);
        EXPECT_EQ(cache().getNumReadAheadRequestsForTesting(), s.requestsAfter) << s.mode << " " << s.t;
    }

    // before node time 0 the request waits for it
    auto later = makeNode(f, 0.0, 2.5);
    later->prepareToPlay(0.0, 44100.0, 512);
    later->readAhead(1, -1.0);
    // The node above already has a client queued, so this one's is found at index 1.
    AudioFileCacheClient* client = cache().getQueuedClientForTesting(1);
    ASSERT_NE(client, nullptr);
    // One second of waiting is 44100 samples, and a pass stands for a block of 16384, so the
    // integer division gives 2.
    EXPECT_EQ(client->getDelayPasses(), 44100 / 16384);
}

TEST_F(WaveAudioNodeTest, AHintDroppedOnABusyCacheIsAskedAgainAtTheNextBlock)
{
    const AudioFile f(writePattern("a.wav", 2, 44100 * 3), 0);
    auto node = makeNode(f);
    node->prepareToPlay(0.0, 44100.0, 512);

    std::atomic<int> state { 0 };
    // Another thread holds the cache lock while the hint is given. The lock is released only after
    // readAhead has returned, so a readAhead that waited for the lock would hang this test.
    std::thread holder([&] {
        const VOKA::ScopedLock sl(cache().getLockForTesting());
        state = 1;
        while (state.load() != 2)
            std::this_thread::yield();
    });
    while (state.load() != 1)
        std::this_thread::yield();
    node->readAhead(0, 1.2); // the cache thread holds the lock: dropped
    state = 2;
    holder.join();
    EXPECT_EQ(cache().getNumReadAheadRequestsForTesting(), 0);

    // the next block asks again, a second before the next routine hint would
    node->readAhead(0, 1.21);
    EXPECT_EQ(cache().getNumReadAheadRequestsForTesting(), 1);
    ASSERT_EQ(cache().getNumQueuedClientsForTesting(), 1);
    // 1.21 s is about sample 53361, which lies in block 3.
    EXPECT_EQ(cache().getQueuedClientForTesting(0)->getNextBlock(), (int) (1.21 * 44100) / 16384);
    node->readAhead(0, 1.3);
    EXPECT_EQ(cache().getNumReadAheadRequestsForTesting(), 1);
}

TEST_F(WaveAudioNodeTest, AHintForALoopsWrapAsksForItsFirstBlocksBesideTheStream)
{
    const AudioFile f(writePattern("a.wav", 2, 44100 * 10), 0);
    auto node = makeNode(f, 0.5);
    node->prepareToPlay(0.0, 44100.0, 512);
    node->readAhead(0, 6.0);
    node->readAhead(2, 1.0); // playing wraps to node time 1 s shortly

    ASSERT_EQ(cache().getNumQueuedClientsForTesting(), 2);
    const AudioFileCacheClient* stream = cache().getQueuedClientForTesting(0);
    const AudioFileCacheClient* wrap = cache().getQueuedClientForTesting(1);
    // The node's offset of 0.5 s is added to both times: 6.5 s is sample 286650 in block 17, and
    // 1.5 s is sample 66150 in block 4.
    EXPECT_EQ(stream->getNextBlock(), (int) (6.5 * 44100) / 16384);
    EXPECT_EQ(wrap->getNextBlock(), (int) (1.5 * 44100) / 16384);
    EXPECT_EQ(wrap->getBlocksRemaining(), 2);
    // The wrap's request has its own client, so the stream's position is kept, and it is not
    // counted as a second stream.
    EXPECT_FALSE(wrap->countsAsStream);
    EXPECT_EQ(cache().getNumActiveStreams(), 1);

    // the routine hint of the same second still goes out (the wrap hint took no part of it)
    node->readAhead(0, 6.5);
    EXPECT_EQ(cache().getNumReadAheadRequestsForTesting(), 2);
}

TEST_F(WaveAudioNodeTest, ALoopedClipNearItsEndAsksForTheRestAndTheStart)
{
    const AudioFile f(writePattern("a.wav", 2, 441000), 0);
    // loop from 2 s for 3 s; the cache reads 2 s ahead
    auto node = makeNode(f, 0.0, 1000.0, 1.0, -1, nullptr, nullptr, true, true, 2.0, 3.0);
    node->prepareToPlay(0.0, 44100.0, 512);
    node->readAhead(1, 2.5);

    ASSERT_EQ(cache().getNumQueuedClientsForTesting(), 2);
    const AudioFileCacheClient* rest = cache().getQueuedClientForTesting(0);
    const AudioFileCacheClient* start = cache().getQueuedClientForTesting(1);
    // position 110250 is 110250 into the loop: the rest is 22050 samples from 198450
    EXPECT_EQ(rest->getNextBlock(), 198450 / 16384);
    // Samples 198450 to 220499 touch blocks 12 and 13.
    EXPECT_EQ(rest->getBlocksRemaining(), 2);
    EXPECT_EQ(rest->getDelayPasses(), 0);
    // then 66150 samples from the loop start, after the rest has played
    EXPECT_EQ(start->getNextBlock(), 88200 / 16384);
    // Two seconds ahead are 88200 samples; less the 22050 of the rest, 66150 remain. From 88200
    // they reach 154349, which spans blocks 5 to 9.
    EXPECT_EQ(start->getBlocksRemaining(), 5);
    EXPECT_EQ(start->getDelayPasses(), 22050 / 16384);

    // and what plays wraps to the loop start
    loadWholeFile(f);
    const double t0 = 3.0 - 100.0 / 44100.0; // node time 0 plays the loop start: 100 samples before its end
    SampleBuffer out(2, 300);
    node->renderBlock(t0, t0 + 300 / 44100.0, &out, 0, 300, nullptr, 0.0, false);
    // The loop is 132300 samples long, so index 99 is its last sample and index 100 must already
    // be the first one again.
    EXPECT_EQ(out.getReadPointer(0)[99], patternSample(0, 88200 + 132299));
    EXPECT_EQ(out.getReadPointer(0)[100], patternSample(0, 88200));
}

TEST_F(WaveAudioNodeTest, ALoopShorterThanASampleIsSilentAndAsksForNothing)
{
    const AudioFile f(writePattern("a.wav", 2, 44100), 0);
    loadWholeFile(f);
    // The lengths are about 0.04 of a sample, one and a half samples, and a number far beyond what
    // an integer sample count can hold. The file is loaded, so the silence comes from the loop
    // length and not from missing data.
    for (double loopLength : { 1.0e-6, 1.5 / 44100.0, 1.0e300 })
    {
        auto node = makeNode(f, 0.0, 1000.0, 1.0, -1, nullptr, nullptr, true, true, 0.0, loopLength);
        node->prepareToPlay(0.0, 44100.0, 256);
        const int before = cache().getNumReadAheadRequestsForTesting();
        node->readAhead(1, 0.3);
        node->readAhead(1, 0.0);
        if (loopLength < 1.0)
        {
            EXPECT_EQ(cache().getNumReadAheadRequestsForTesting(), before) << loopLength;
        }
        const SampleBuffer out = renderBlocks(*node, 44100.0, 256, 2, 0.3);
        EXPECT_EQ(out.getMaxMagnitude(0, 512), 0.0f) << loopLength;
    }
}

TEST_F(WaveAudioNodeTest, RenderingChoosesTheBetterInterpolation)
{
    const AudioFile f(writePattern("a.wav", 2, 4000), 0);
    for (int mode : { -1, 0, 1 })
    {
        auto node = makeNode(f, 0.0, 1000.0, 1.5, mode);
        node->prepareToPlay(0.0, 44100.0, 256);
        EXPECT_FALSE(node->isHighQuality());
        Renderer::setRenderingForTesting(true);
        // The flag is set before preparing again, and the quality is checked after that. It is
        // cleared at the end of each round because the next one first expects the lower quality.
        node->prepareToPlay(0.0, 44100.0, 256);
        EXPECT_TRUE(node->isHighQuality());
        Renderer::setRenderingForTesting(false);
    }
}

// At speed 1.5 plain resampling would move the tone to 1500 Hz; the stretcher must keep it at 1000
// Hz in each of the three modes. The first 4096 samples are skipped to measure the settled output.
TEST_F(WaveAudioNodeTest, AStretchedClipKeepsItsPitch)
{
    const AudioFile f(writeSine("sine.wav", 2, 44100 * 2, 1000.0, 44100.0), 0);
    loadWholeFile(f);
    for (int mode = 0; mode < 3; ++mode)
    {
        auto node = makeNode(f, 0.0, 1000.0, 1.5, mode);
        EXPECT_TRUE(node->usesStretcher());
        node->prepareToPlay(0.0, 44100.0, 512);
        const SampleBuffer out = renderBlocks(*node, 44100.0, 512, 48);
        EXPECT_NEAR(dsptest::peakFrequency(out.getReadPointer(0, 4096), 16384, 44100.0), 1000.0, 20.0) << mode;
    }
}

//==============================================================================
TEST_F(WaveAudioNodeTest, SixteenStreamsMissNothingOnceTheCacheCaughtUp)
{
    cache().setCacheSize(20);
    MixerAudioNode mixer;
    std::vector<std::unique_ptr<AudioFile>> files;
    for (int j = 0; j < 16; ++j)
    {
        files.push_back(std::make_unique<AudioFile>(writePattern("f" + std::to_string(j) + ".wav", 2, 80000), 0));
        // Each input starts 441 samples later in its file than the one before, so a mix-up between
        // streams would show in the sum. release() hands the raw pointer to the mixer.
        mixer.addInput(makeNode(*files.back(), j * 0.01).release());
    }
    mixer.prepareToPlay(0.0, 44100.0, 512);
    mixer.readAhead(1, 0.0);
    // The passes are run by hand until the queue is empty, so the result does not depend on thread
    // timing.
    while (cache().getNumQueuedClientsForTesting() > 0)
        cache().runOnePass();

    const int numBlocks = 120; // 1.39 s, inside the 2 s read ahead
    SampleBuffer out(2, 512);
    for (int b = 0; b < numBlocks; ++b)
    {
        const double t = b * 512 / 44100.0;
        mixer.renderBlock(t, t + 512 / 44100.0, &out, 0, 512, nullptr, 0.0, false);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                float expected = 0.0f;
                // The last input reads up to sample 120 * 512 + 15 * 441 = 68055, still within the
                // 80000 written.
                for (int j = 0; j < 16; ++j)
                    expected += patternSample(ch, b * 512 + i + j * 441);
                ASSERT_FLOAT_EQ(out.getReadPointer(ch)[i], expected) << b << " " << ch << " " << i;
            }
    }
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));
}

// The mix covers very slow and very fast speeds, levels, loops, a mono file at another rate and
// the three stretch modes, because each may take another path through the render code.
TEST_F(WaveAudioNodeTest, SteadyRenderingAllocatesNothing)
{
    const AudioFile f(writePattern("a.wav", 2, 44100 * 2), 0);
    const AudioFile mono(writePattern("m.wav", 1, 44100 * 2, 48000.0), 0);
    loadWholeFile(f);
    loadWholeFile(mono);

    const float gain = 0.7f, pan = -0.3f;
    MixerAudioNode mixer;
    mixer.addInput(makeNode(f, 0.0, 1000.0, 0.05).release());
    mixer.addInput(makeNode(f, 0.0, 1000.0, 1.0, -1, &gain, &pan).release());
    mixer.addInput(makeNode(f, 0.0, 1000.0, 20.0, -1, nullptr, nullptr, true, true, 0.2, 1.0).release());
    mixer.addInput(makeNode(mono, 0.0, 1000.0, 1.0).release());
    for (int mode = 0; mode < 3; ++mode)
        mixer.addInput(makeNode(f, 0.0, 1000.0, mode == 0 ? 0.6 : 1.7, mode, nullptr, nullptr, true, true, 0.0,
                                mode == 2 ? 1.0 : 0.0)
                           .release());
    mixer.prepareToPlay(0.0, 44100.0, 16);

    SampleBuffer out(2, 16);
    auto renderFrom = [&](int first, int count) {
        for (int b = first; b < first + count; ++b)
        {
            const double t = b * 16 / 44100.0;
            mixer.renderBlock(t, t + 16 / 44100.0, &out, 0, 16, nullptr, 0.0, false);
            mixer.readAhead(0, t);
        }
    };
    renderFrom(0, 50); // warm-up: the cache's queue makes room once

    // Counting starts only after the buffers exist and the warm-up is done. The 10000 blocks of 16
    // samples last about 3.6 s, so the count also takes in repeated routine hints and unlooped
    // inputs running past the end of their 2 s files.
    testsupport::AllocationCounter counter;
    renderFrom(50, 10000);
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
