/*
 * Drives the audio device callback with small test graphs and checks what reaches the output
 * channels, the input meters and the measured CPU load. Blocks arrive by three routes:
 * ChannelTables hands the device raw channel pointers, pumpBlocks runs the backend, and a few
 * tests call an output's renderBlock directly, with no device around it. Load depends on the
 * virtual clock, so a graph is made slow by advancing that clock during its render. Devices and
 * stored settings go in before manager() is called, and a graph that is rendered by hand is
 * followed by prepareToPlay with the block size in use. Channels are often prefilled with 9.0, so
 * that silence, sound and untouched memory can be told apart.
 */
#include "tests/playback/DeviceTestSupport.h"

#include "model/Edit.h"
#include "playback/audionodes/PlayHeadAudioNode.h"
#include "playback/audionodes/WaveAudioNode.h"
#include "tests/support/AllocationCounter.h"
#include "ui/edit/CpuMeter.h"

#include <stdexcept>
#include <thread>

using namespace devicetest;

namespace
{
/** Advances the virtual clock while it renders: a graph that takes its time. */
class SlowNode : public SineNode
{
public:
    SlowNode(testsupport::VirtualClock& c, int ms) : clock(c), costMs(ms) {}
    void renderBlock(double t0, double t1, SampleBuffer* dest, int s, int n, MidiMessageArray* m, double o,
                     bool add) override
    {
        clock.advance(costMs);
        SineNode::renderBlock(t0, t1, dest, s, n, m, o, add);
    }
    // Held by reference, so the clock has to outlive the graph.
    testsupport::VirtualClock& clock;
    int costMs;
};

/** Costs a millisecond of clock on every nth block only: a light edit. */
class OccasionallySlowNode : public SineNode
{
public:
    OccasionallySlowNode(testsupport::VirtualClock& c, int n) : clock(c), every(n) {}
    void renderBlock(double t0, double t1, SampleBuffer* dest, int s, int n, MidiMessageArray* m, double o,
                     bool add) override
    {
        // The count goes up before the test, so with n = 4 blocks 1 to 3 are free and blocks 4, 8
        // and 12 cost a millisecond. n must not be zero, as it is a divisor.
        if (++blocks % every == 0)
            clock.advance(1);
        SineNode::renderBlock(t0, t1, dest, s, n, m, o, add);
    }
    testsupport::VirtualClock& clock;
    int every, blocks = 0;
};

// Dirties the buffer before it fails, so a callback that merely caught the exception would let
// 0.75 through. Silence afterwards shows that the block was cleared after the throw.
class ThrowingNode : public SineNode
{
public:
    void renderBlock(double, double, SampleBuffer* dest, int, int n, MidiMessageArray*, double, bool) override
    {
        // Leave something that is plainly not silence, then fail.
        for (int c = 0; c < dest->getNumChannels(); ++c)
            std::fill(dest->getWritePointer(c), dest->getWritePointer(c) + n, 0.75f);
        throw std::runtime_error("graph failed");
    }
};

class CallbackTest : public DeviceTest
{
protected:
    /** One stereo device of four outputs and two inputs, opened and started. */
    void openAndStart(std::vector<int> outputs = { 4 }, std::vector<int> inputs = { 2 })
    {
        // The device is added before manager() so that it is there when the manager is set up. A
        // failed ASSERT in this helper ends the helper alone; the test body that called it still
        // runs on.
        addDevice("Card", std::move(outputs), std::move(inputs));
        manager();
        ASSERT_TRUE(audio().isRunning());
        ASSERT_EQ(audio().startDevice(0.0), "");
    }

    WaveOutputDevice& output(int i) { return *audio().getWaveOutput(i); }
};
} // namespace

TEST_F(CallbackTest, FirstBlockAfterAStartIsProcessedAfterZeroingEveryChannel)
{
    openAndStart();
    output(0).setPlaybackGraph(new SineNode());
    output(0).prepareToPlay(44100.0, 64);

    ChannelTables t(64);
    for (int c = 0; c < 4; ++c)
        t.enableOutput(c, 9.0f);
    t.process(audio());

    EXPECT_EQ(t.outStore[0][1], SineNode::sample(1, 441.0, 44100.0));
    EXPECT_TRUE(t.allEqual(2, 0.0f)); // no enabled output there
    EXPECT_TRUE(t.allEqual(3, 0.0f));
    EXPECT_NE(audio().getLastCallbackMs(), 0u);
}

TEST_F(CallbackTest, ABlockWhileClosingIsSilentAndLeavesTheCallbackTime)
{
    openAndStart();
    output(0).setPlaybackGraph(new SineNode());
    ChannelTables t(64);
    t.enableOutput(0, 9.0f);
    t.process(audio());
    const auto last = audio().getLastCallbackMs();

    // Moves the clock so that a callback that stamped its time during closing would give a
    // different value from the one saved above.
    pump.clock().advance(50);
    audio().setClosingForTesting(true);
    // The first block overwrote the channel, so it is filled with 9.0 again; otherwise the silence
    // check would not show that this block did the clearing.
    t.enableOutput(0, 9.0f);
    t.process(audio());
    audio().setClosingForTesting(false);

    EXPECT_TRUE(t.allEqual(0, 0.0f));
    EXPECT_EQ(audio().getLastCallbackMs(), last);
}

TEST_F(CallbackTest, OverloadGivesASilentBlockAndDecaysTheLoad)
{
    openAndStart();
    output(0).setPlaybackGraph(new SineNode());
    output(0).prepareToPlay(44100.0, 64);
    ChannelTables t(64);
    t.enableOutput(0);
    t.process(audio());

    // Both loads end at 0.9, a little over the limit or far over it, so the load is not scaled
    // down in proportion. As 0.9 lies below 0.95, one silent block is enough to let the next one
    // render.
    for (auto [load, expected] : { std::pair { 0.96, 0.9 }, std::pair { 1.5, 0.9 } })
    {
        // Set afresh before each block, because processing a block changes the load.
        audio().setCpuLoadForTesting(load);
        const double streamBefore = audio().getStreamTime();
        t.enableOutput(0, 9.0f);
        t.process(audio());
        EXPECT_TRUE(t.allEqual(0, 0.0f));
        EXPECT_DOUBLE_EQ(audio().getCpuLoad(), expected);
        EXPECT_EQ(audio().getStreamTime(), streamBefore); // the play head did not move
    }

    // A value just past the 0.95 limit must already count as an overload.
    audio().setCpuLoadForTesting(0.951);
    t.process(audio());
    EXPECT_DOUBLE_EQ(audio().getCpuLoad(), 0.9);
}

TEST_F(CallbackTest, MeasuredLoadFromASlowGraphSilencesTheNextBlock)
{
    openAndStart();
    // The block lasts about 11.6 ms; each render takes 25 ms of clock.
    output(0).setPlaybackGraph(new SlowNode(pump.clock(), 25));
    output(0).prepareToPlay(44100.0, 512);

    ChannelTables t(512);
    t.enableOutput(0);
    int renderedBlocks = 0;
    // The cap of 10 blocks ends the loop if the load never climbs; the ASSERT below then reports
    // it.
    while (audio().getCpuLoad() <= 0.95 && renderedBlocks < 10)
    {
        t.process(audio());
        ++renderedBlocks;
        EXPECT_FALSE(t.allEqual(0, 0.0f));
    }
    ASSERT_GT(audio().getCpuLoad(), 0.95);
    // One render measures about 25 / 11.6 = 2.15, far above 0.95. If the load simply took the
    // latest measurement, a single block would trip the limit; needing three to five shows that it
    // is smoothed.
    EXPECT_GE(renderedBlocks, 3);
    EXPECT_LE(renderedBlocks, 5);

    t.enableOutput(0, 9.0f);
    t.process(audio());
    EXPECT_TRUE(t.allEqual(0, 0.0f));
    EXPECT_DOUBLE_EQ(audio().getCpuLoad(), 0.9);

    // The silent block left the load at 0.9, under the limit, so the graph is rendered again.
    t.process(audio()); // measured again
    EXPECT_FALSE(t.allEqual(0, 0.0f));
}

TEST_F(CallbackTest, AnOverloadStillHandsTheBlockToRecordingInputs)
{
    openAndStart();
    WaveInputDevice& in = *audio().getWaveInput(0);
    in.setEnabledFlag(true);
    in.getLevelMeasurer().addClient();

    ChannelTables t(64);
    t.enableOutput(0);
    t.enableInput(0, 0.5f);
    t.enableInput(1, 0.5f);

    // Not recording: an overloaded block skips the inputs.
    audio().setCpuLoadForTesting(0.99);
    t.process(audio());
    EXPECT_EQ(in.getLevelMeasurer().getLevel(0), 0.0f);

    ASSERT_TRUE(in.startRecording());
    // The overloaded block before this one brought the load down, so it has to be raised again for
    // this block to count as overloaded too.
    audio().setCpuLoadForTesting(0.99);
    t.process(audio());
    EXPECT_EQ(in.getLevelMeasurer().getLevel(0), 0.5f);
    // Recording rescues the input side only: the output of the overloaded block stays silent.
    EXPECT_TRUE(t.allEqual(0, 0.0f));
    in.stopRecording();
    in.getLevelMeasurer().removeClient();
}

TEST_F(CallbackTest, ChannelsOfNoEnabledOutputAreZeroedAndNullOnesSkipped)
{
    addDevice("Card", { 4 }, { 2 });
    // The rightmost digit is channel 0, so 1100 enables channels 2 and 3. That leaves the first
    // stereo output off and the second one on, as the assertions below confirm.
    setAppSetting("audiosettings_Card", "<AUDIODEVICE outEnabled=\"1100\" inEnabled=\"11\"/>");
    manager();
    ASSERT_EQ(audio().startDevice(0.0), "");
    ASSERT_FALSE(audio().getWaveOutput(0)->isEnabled());
    ASSERT_TRUE(audio().getWaveOutput(1)->isEnabled());
    audio().getWaveOutput(1)->setPlaybackGraph(new SineNode());
    audio().getWaveOutput(1)->prepareToPlay(44100.0, 32);

    ChannelTables t(32);
    // Channel 1 is left null between channels in use, so the callback has to test each pointer and
    // cannot stop at the first null one.
    t.enableOutput(0, 9.0f);
    t.enableOutput(2, 9.0f);
    t.enableOutput(3, 9.0f);
    t.enableOutput(95, 9.0f); // a channel of no output at the very end of the table
    // channel 1 stays null
    t.process(audio());

    EXPECT_TRUE(t.allEqual(0, 0.0f));
    EXPECT_TRUE(t.allEqual(95, 0.0f));
    EXPECT_EQ(t.outStore[2][5], SineNode::sample(5, 441.0, 44100.0));
    EXPECT_EQ(t.outputs[1], nullptr);
}

TEST_F(CallbackTest, ASineGraphArrivesBitExactThroughThePumpedDevice)
{
    const auto id = addDevice("Card", { 2 }, { 2 });
    manager();
    // Capture is set up before playback starts, so captured frame 0 is frame 0 of the sine and the
    // two can be compared by index.
    headless.captureOutput(id, 512 * 8);

    auto& dm = *DeviceManager::getInstance();
    dm.setPlaybackGraph(nullptr, new SineNode(), false);
    dm.startPlaying(0.0);
    ASSERT_TRUE(dm.isPlaying());
    PlayHead::getInstance()->playInStreamTime(0.0, 1000.0);

    EXPECT_EQ(pumpBlocks(8), 8);
    for (int c = 0; c < 2; ++c)
    {
        const auto captured = headless.getCapturedOutput(id, c);
        ASSERT_EQ(captured.size(), 512u * 8);
        // Eight blocks of 512 give 4096 frames compared exactly, so a gap, a repeat or a phase
        // jump at a block edge would show, as would any gain or dither.
        for (int i = 0; i < 512 * 8; ++i)
            ASSERT_EQ(captured[(size_t) i], SineNode::sample(i, 441.0, 44100.0)) << c << " " << i;
    }
}

TEST_F(CallbackTest, AThrowingGraphGivesASilentBlock)
{
    openAndStart();
    output(0).setPlaybackGraph(new ThrowingNode());
    output(0).prepareToPlay(44100.0, 64);
    ChannelTables t(64);
    t.enableOutput(0, 9.0f);
    t.enableOutput(1, 9.0f);
    t.process(audio());
    EXPECT_TRUE(t.allEqual(0, 0.0f));
    EXPECT_TRUE(t.allEqual(1, 0.0f));
}

TEST_F(CallbackTest, AWaveNodeUnderAPlayHeadNodePlaysItsFileBitExact)
{
    const auto id = addDevice("Card", { 2 }, { 2 });
    const AudioFile f(writePattern("take.wav", 2, 30000), 0);
    // The file is loaded before playback so that its samples are at hand for the first block; a
    // late read would break the exact comparison.
    loadWholeFile(f);
    manager();
    headless.captureOutput(id, 512 * 10);

    auto* wave = new WaveAudioNode(f, 0.0, 0.0, 0.0, 1000.0, nullptr, 1.0, -1, true, true, false);
    auto& dm = *DeviceManager::getInstance();
    // Play head and stream both start at 0, so output frame i must be file frame i. Ten blocks use
    // 5120 of the 30000 frames, well short of the end of the file.
    PlayHead::getInstance()->playInStreamTime(0.0, 1000.0);
    dm.setPlaybackGraph(nullptr, new PlayHeadAudioNode(wave, nullptr), false);
    dm.startPlaying(0.0);
    ASSERT_TRUE(dm.isPlaying());

    pumpBlocks(10);
    for (int c = 0; c < 2; ++c)
    {
        const auto captured = headless.getCapturedOutput(id, c);
        ASSERT_EQ(captured.size(), 5120u);
        for (int i = 0; i < 5120; ++i)
            ASSERT_EQ(captured[(size_t) i], wavetests::patternSample(c, i)) << c << " " << i;
    }
}

//==============================================================================
TEST_F(CallbackTest, WaveOutputShapesItsChannels)
{
    openAndStart();
    auto& out = output(0);
    // Renders one block through the output itself, without the device callback that would zero
    // channels first. Whatever is still 9.0 afterwards was not written by the output. Each new
    // graph is prepared again before it renders.
    auto render = [&out](AudioNode* graph) {
        out.setPlaybackGraph(graph);
        out.prepareToPlay(44100.0, 16);
        ChannelTables t(16);
        t.enableOutput(0, 9.0f);
        t.enableOutput(1, 9.0f);
        out.renderBlock(t.outputs, 0.0, 16 / 44100.0, 16);
        return std::pair { t.outStore[0], t.outStore[1] };
    };

    const float s3 = playbacktest::sourceSample(3, 0), r3 = playbacktest::sourceSample(3, 1);

    auto [l, r] = render(new playbacktest::SourceNode(2));
    EXPECT_EQ(l[3], s3);
    EXPECT_EQ(r[3], r3);

    out.setPropertyValue("left/right reversed", "1");
    std::tie(l, r) = render(new playbacktest::SourceNode(2));
    EXPECT_EQ(l[3], r3);
    EXPECT_EQ(r[3], s3);
    // Put back so that the cases below run with the channels in their normal order.
    out.setPropertyValue("left/right reversed", "0");

    // A graph with one channel must be copied to both sides.
    std::tie(l, r) = render(new SineNode(1));
    EXPECT_EQ(l[3], SineNode::sample(3, 441.0, 44100.0));
    EXPECT_EQ(r[3], l[3]);

    std::tie(l, r) = render(nullptr);
    EXPECT_EQ(l, std::vector<float>(16, 0.0f));
    EXPECT_EQ(r, std::vector<float>(16, 0.0f));

    // Unlike a missing graph, which writes zeros, a disabled output leaves the buffers alone.
    // Clearing those channels is left to the device callback.
    out.setEnabledFlag(false);
    std::tie(l, r) = render(new SineNode());
    EXPECT_EQ(l, std::vector<float>(16, 9.0f));
    EXPECT_EQ(r, std::vector<float>(16, 9.0f));
}

TEST_F(CallbackTest, AMonoOutputPlaysTheAverage)
{
    addDevice("Card", { 2 }, { 2 });
    // The mono setting splits the stereo pair into two outputs of one channel each, so two
    // channels give two outputs. The second one plays on channel 1 and has -1 for its right
    // channel, meaning none.
    setAppSetting("audiosettings_Card", "<AUDIODEVICE outEnabled=\"11\" monoChansOut=\"1\"/>");
    manager();
    ASSERT_EQ(audio().getNumWaveOutputs(), 2);
    auto& mono = *audio().getWaveOutput(1);
    EXPECT_EQ(mono.getLeftChannel(), 1);
    EXPECT_EQ(mono.getRightChannel(), -1);

    mono.setPlaybackGraph(new playbacktest::SourceNode(2));
    mono.prepareToPlay(44100.0, 16);
    ChannelTables t(16);
    t.enableOutput(0, 9.0f);
    t.enableOutput(1, 9.0f);
    mono.renderBlock(t.outputs, 0.0, 16 / 44100.0, 16);
    EXPECT_EQ(t.outStore[1][3], (playbacktest::sourceSample(3, 0) + playbacktest::sourceSample(3, 1)) * 0.5f);
    // Channel 0 belongs to the other mono output, so this one must not touch it.
    EXPECT_TRUE(t.allEqual(0, 9.0f));
}

TEST_F(CallbackTest, TheMasterMeterSeesTheLevelBeforeDithering)
{
    openAndStart();
    auto& out = output(0);
    out.setPropertyValue("dithering enabled", "1");
    // Fixed seeds make the dither the same on every run.
    out.setDitherSeeds(7);
    out.setPlaybackGraph(new SineNode());
    out.prepareToPlay(44100.0, 441);
    auto& meter = DeviceManager::getInstance()->getMasterLevelMeasurer();
    meter.addClient();

    ChannelTables t(441);
    t.enableOutput(0);
    t.enableOutput(1);
    out.renderBlock(t.outputs, 0.0, 0.01, 441);
    meter.removeClient();

    float peak = 0.0f;
    for (int i = 0; i < 441; ++i)
        peak = std::max(peak, std::abs(SineNode::sample(i, 441.0, 44100.0)));
    // Exact equality with the peak of the pure sine holds only if the level is taken before the
    // dither is added.
    EXPECT_EQ(meter.getLevel(0), peak);

    // Guards the check above: if no dither were applied at all, the meter would match the pure
    // sine whatever the order of the steps.
    bool dithered = false;
    for (int i = 0; i < 441; ++i)
        dithered |= t.outStore[0][(size_t) i] != SineNode::sample(i, 441.0, 44100.0);
    EXPECT_TRUE(dithered);
}

//==============================================================================
TEST_F(CallbackTest, SteadyCallbacksAllocateNothing)
{
    const auto id = addDevice("Card", { 8 }, { 4 });
    setAppSetting("audiosettings_Card", "<AUDIODEVICE outEnabled=\"11111111\" inEnabled=\"1111\"/>");
    manager();
    auto& dm = *DeviceManager::getInstance();
    ASSERT_EQ(dm.getNumWaveOutputs(), 4);
    for (int i = 0; i < 4; ++i)
        dm.setPlaybackGraph(dm.getWaveOutput(i), new SineNode(2, 100.0 * (i + 1)), true);
    for (int i = 0; i < 2; ++i)
        dm.getWaveInput(i)->getLevelMeasurer().addClient();
    dm.getMasterLevelMeasurer().addClient();
    headless.setInputGenerator(id, 0, [](int64_t f) { return (float) (f % 100) / 100.0f; });

    PlayHead::getInstance()->playInStreamTime(0.0, 1000.0);
    dm.startPlaying(0.0);
    ASSERT_TRUE(dm.isPlaying());
    // A few blocks run before the counter exists, so that anything set up once on the first
    // callbacks is not counted.
    pumpBlocks(4);

    testsupport::AllocationCounter counter;
    EXPECT_EQ(pumpBlocks(1000), 1000);
    EXPECT_EQ(counter.allocations(), 0u);

    // Shows that the inputs were really being processed, so the zero count covers metering as well
    // as rendering.
    EXPECT_GT(dm.getWaveInput(0)->getLevelMeasurer().getLevel(0), 0.0f);
    for (int i = 0; i < 2; ++i)
        dm.getWaveInput(i)->getLevelMeasurer().removeClient();
    dm.getMasterLevelMeasurer().removeClient();
}

TEST_F(CallbackTest, TempoUpdatesNeverHoldTheDeviceLockForTheCopy)
{
    openAndStart();
    auto edit = std::make_unique<Edit>(MediaObjectPtr());
    bool lockWasFree = false;
    int copies = 0;
    BrevaluneAudioDevice::tempoCopyMadeHook() = [&] {
        ++copies;
        // The lock is tried from a second thread because a re-entrant lock would let the thread
        // that holds it in again, which would hide a lock held during the copy. The join makes the
        // result visible before it is read.
        std::thread other([&] {
            auto& lock = audio().getDeviceLockForTesting();
            lockWasFree = lock.tryEnter();
            if (lockWasFree)
                lock.exit();
        });
        other.join();
    };

    ChannelTables t(64);
    t.enableOutput(0);
    for (int i = 0; i < 5; ++i)
    {
        DeviceManager::getInstance()->setTempoFromEdit(*edit);
        t.process(audio());
        EXPECT_TRUE(lockWasFree);
    }
    // The flag keeps its value from one round to the next, so this count is what proves that the
    // hook ran for each of the five updates.
    EXPECT_EQ(copies, 5);
}

TEST_F(CallbackTest, SwappingGraphsWhileABackendThreadRendersIsSafe)
{
    addDevice("Card", { 2 }, { 2 });
    manager();
    auto& dm = *DeviceManager::getInstance();
    PlayHead::getInstance()->playInStreamTime(0.0, 1000.0);
    dm.setPlaybackGraph(nullptr, new SineNode(), false);
    dm.startPlaying(0.0);
    ASSERT_TRUE(dm.isPlaying());

    std::atomic<bool> done { false };
    std::thread audioThread([&] {
        while (!done)
            backend().pump(1);
    });

    // The swaps alternate between one and two channels and change the frequency each time, so the
    // new graph differs from the one the other thread may be rendering. The last argument is true
    // on every third swap, so both of its settings are exercised.
    for (int i = 0; i < 1000; ++i)
        dm.setPlaybackGraph(nullptr, new SineNode(i % 2 + 1, 100.0 + i), i % 3 == 0);

    // Must come before the join, since the render loop ends only when it sees this flag.
    done = true;
    audioThread.join();
    EXPECT_TRUE(dm.getDefaultWaveOutput()->hasPlaybackGraph());
}

// The transport bar's meter shows the load of the blocks the device runs, in
// whole steps of 4 pixels: a light edit's 2 % is measured but fills no step.
TEST_F(CallbackTest, TheCpuMeterShowsTheLoadOfTheBlocksTheDeviceRuns)
{
    openAndStart();
    CpuMeter meter;
    meter.setSize(114, 15);

    struct Case
    {
        AudioNode* graph;
        int fewestPixels, mostPixels;
    };
    // The light case costs 1 ms in 4 blocks, about 0.25 / 11.6 = 2 %, which is between 2 and 3 of
    // the 114 pixels and so less than one step. The heavy case costs 5 / 11.6 = 43 %, near 49
    // pixels.
    const Case cases[] = {
        { new OccasionallySlowNode(pump.clock(), 4), 0, 0 }, // about 2 % of each 11.6 ms block
        { new SlowNode(pump.clock(), 5), 30, 56 },           // a third to a half, by the device's block size
    };
    for (const auto& c : cases)
    {
        output(0).setPlaybackGraph(c.graph);
        output(0).prepareToPlay(44100.0, 512);
        // Forty blocks give the smoothed load time to settle, so the second case is not judged by
        // what the first one left behind.
        ASSERT_GT(pumpBlocks(40), 0);
        ASSERT_GT(audio().getCpuLoad(), 0.0);

        // Ticked by hand, so the meter reads the load now and the test need not wait for a timer.
        meter.timerTick();
        EXPECT_GE(meter.getBarWidth(), c.fewestPixels) << audio().getCpuLoad();
        EXPECT_LE(meter.getBarWidth(), c.mostPixels) << audio().getCpuLoad();
    }
}
