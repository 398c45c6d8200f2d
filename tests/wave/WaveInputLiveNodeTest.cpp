// The live-input node that plays a wave input while monitoring, fed by the
// device's per-block path.

#include "playback/MidiMessageArray.h"
#include "tests/support/AllocationCounter.h"
#include "tests/wave/WaveTestHelpers.h"
#include "wave/WaveInputAudioNode.h"
#include "wave/WaveInputDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace VOKA;

namespace
{
// Feeds made-up hardware blocks straight into a WaveInputDevice and reads them back through the
// node it hands out, with no running audio device in between. processInputBlock passes samples to
// the nodes registered with the device, and renderBlock takes what waits in a node and copies it
// to the destination, mixes it in, or clears the range when nothing waits. prepareToPlay registers
// the node and releaseResources takes it off again. The tests declare the device before its node,
// so the node is destroyed first.
class LiveNodeTest : public wavetests::WaveTest
{
protected:
    /** Hands the device one block: channel c of the hardware holds base + c + i / 1000. */
    static void feed(WaveInputDevice& in, int numSamples, float base, int numHardwareChannels = 2)
    {
        std::vector<std::vector<float>> store((size_t) numHardwareChannels, std::vector<float>((size_t) numSamples));
        // Slots past the fed channels stay null.
        const float* table[96] = {};
        for (int c = 0; c < numHardwareChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
                store[(size_t) c][(size_t) i] = base + (float) c + (float) i / 1000.0f;
            table[c] = store[(size_t) c].data();
        }
        in.processInputBlock(table, numSamples);
    }

    // The device answers null unless end-to-end is on, so the property is set before the node is
    // asked for.
    static std::unique_ptr<WaveInputAudioNode> makeNode(WaveInputDevice& in)
    {
        in.setPropertyValue("enable end-to-end", "1");
        std::unique_ptr<AudioNode> node(in.createLiveInputNode());
        auto* live = dynamic_cast<WaveInputAudioNode*>(node.get());
        EXPECT_NE(live, nullptr);
        // live already points at the same object, so the first owner lets go before the typed one
        // takes over.
        node.release();
        return std::unique_ptr<WaveInputAudioNode>(live);
    }
};
} // namespace

TEST_F(LiveNodeTest, EndToEndOffMakesNoNode)
{
    WaveInputDevice in("Line In", 0, -1);
    EXPECT_EQ(in.createLiveInputNode(), nullptr);
}

// Hardware channel 1 is fed as well, with values from 1.25 up, so 0.25 + i / 1000 on both sides
// shows that input 0 was copied and its neighbour ignored.
TEST_F(LiveNodeTest, AMonoDeviceFeedsBothChannelsOfAStereoDestination)
{
    WaveInputDevice in("Mono In", 0, -1);
    in.setEnabledFlag(true);
    auto node = makeNode(in);
    node->prepareToPlay(0.0, 44100.0, 64);
    EXPECT_EQ(in.getNumLiveNodes(), 1);

    feed(in, 64, 0.25f);
    SampleBuffer dest(2, 64);
    node->renderBlock(0.0, 64 / 44100.0, &dest, 0, 64, nullptr, 0.0, false);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(dest.getReadPointer(c)[i], 0.25f + (float) i / 1000.0f) << c << " " << i;
}

// The right input starts at 1.25, so a sum would start at 1.5 and an average at 0.75; only the
// left input alone gives 0.25.
TEST_F(LiveNodeTest, AStereoDeviceIntoOneChannelPlaysTheLeftInput)
{
    WaveInputDevice in("Pair", 0, 1);
    in.setEnabledFlag(true);
    auto node = makeNode(in);
    AudioNodeProperties props;
    node->getNodeProperties(props);
    EXPECT_EQ(props.numChannels, 2);
    node->prepareToPlay(0.0, 44100.0, 64);

    feed(in, 64, 0.25f);
    SampleBuffer dest(1, 64);
    node->renderBlock(0.0, 64 / 44100.0, &dest, 0, 64, nullptr, 0.0, false);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(dest.getReadPointer(0)[i], 0.25f + (float) i / 1000.0f);
}

TEST_F(LiveNodeTest, ARenderWithoutANewBlockClearsItsRangeAndAJumpDiscardsWhatWaited)
{
    WaveInputDevice in("Mono In", 0, -1);
    in.setEnabledFlag(true);
    auto node = makeNode(in);
    node->prepareToPlay(0.0, 44100.0, 64);
    const double block = 64 / 44100.0;

    feed(in, 64, 0.25f);
    SampleBuffer dest(2, 64);
    node->renderBlock(0.0, block, &dest, 0, 64, nullptr, 0.0, false);

    // nothing written since: the block is cleared
    dest.getWritePointer(0)[5] = 1.0f;
    // The 1.0 planted at sample 5 must be wiped, which shows that a non-adding render clears even
    // when the fifo is empty.
    node->renderBlock(block, 2 * block, &dest, 0, 64, nullptr, 0.0, false);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(dest.getReadPointer(c)[i], 0.0f);

    // a jump of more than 0.1 s: what waited is dropped
    feed(in, 64, 0.25f);
    EXPECT_EQ(node->getNumSamplesReady(), 64);
    // The last render ended at about 0.003 s, so starting at 5.0 s is a jump; the 64 waiting
    // samples go and the output is silent.
    node->renderBlock(5.0, 5.0 + block, &dest, 0, 64, nullptr, 0.0, false);
    EXPECT_EQ(node->getNumSamplesReady(), 0);
    EXPECT_EQ(dest.getReadPointer(0)[10], 0.0f);

    // adding mixes into what is there
    feed(in, 64, 0.25f);
    for (int i = 0; i < 64; ++i)
        dest.getWritePointer(0)[i] = 1.0f;
    // This starts exactly where the last render ended, so the new block survives: sample 3 becomes
    // 1.0 + 0.253.
    node->renderBlock(5.0 + block, 5.0 + 2 * block, &dest, 0, 64, nullptr, 0.0, true);
    EXPECT_EQ(dest.getReadPointer(0)[3], 1.25f + 3.0f / 1000.0f);
}

TEST_F(LiveNodeTest, ABlockLongerThanTheFifoKeepsItsNewestSamples)
{
    WaveInputDevice in("Mono In", 0, -1);
    in.setEnabledFlag(true);
    in.prepareBuffer(2000);
    auto node = makeNode(in);
    in.addLiveNode(node.get()); // registered before prepareToPlay sized the fifo
    ASSERT_EQ(node->getFifoLength(), 512);

    feed(in, 2000, 0.0f);
    EXPECT_EQ(node->getNumSamplesReady(), 512);

    SampleBuffer dest(1, 512);
    node->renderBlock(0.0, 512 / 44100.0, &dest, 0, 512, nullptr, 0.0, false);
    // Of frames 0 to 1999 the last 512 remain, so the first one out is frame 1488, or 1.488.
    EXPECT_EQ(dest.getReadPointer(0)[0], (float) (2000 - 512) / 1000.0f);
    EXPECT_EQ(dest.getReadPointer(0)[511], 1999.0f / 1000.0f);

    // the channel count changing resizes the fifo under the node's lock
    AudioNodeProperties props;
    node->getNodeProperties(props);
    EXPECT_EQ(node->getFifoChannels(), 1);
    node->releaseResources();
    EXPECT_EQ(in.getNumLiveNodes(), 0);
}

TEST_F(LiveNodeTest, TheSteadyPathAllocatesNothing)
{
    WaveInputDevice in("Pair", 0, 1);
    in.setEnabledFlag(true);
    in.prepareBuffer(256);
    auto node = makeNode(in);
    node->prepareToPlay(0.0, 44100.0, 256);
    SampleBuffer dest(2, 256);
    std::vector<float> left(256, 0.1f), right(256, 0.2f);
    const float* table[96] = { left.data(), right.data() };

    // Counting begins after the buffers and the fifo have been sized, so only the 200 feed and
    // render rounds are measured.
    testsupport::AllocationCounter counter;
    for (int b = 0; b < 200; ++b)
    {
        in.processInputBlock(table, 256);
        // Each range starts where the one before ended, so no round counts as a jump.
        node->renderBlock(b * 256 / 44100.0, (b + 1) * 256 / 44100.0, &dest, 0, 256, nullptr, 0.0, false);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(dest.getReadPointer(1)[7], 0.2f);
}
