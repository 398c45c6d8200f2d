/*
 * Renders chains of filter nodes over a constant source and checks samples, meter levels and note
 * velocities. A filter list wraps the source in one node per filter, in list order, and returns
 * the last, so rendering that node pulls the signal through the whole chain. A build has to be
 * announced with beginAudioNodeBuild, then the chain is prepared, rendered and released. Gain
 * changes made between blocks are heard as a ramp over the next block, which is why many tests
 * render one block more before they compare levels. The last test drives the device manager's
 * output volume filter in the same way.
 */
#include "filters/FilterList.h"
#include "filters/LevelMeterFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "misc/Utilities.h"
#include "model/AutomationCurve.h"
#include "model/AutomationRecordManager.h"
#include "playback/DeviceManager.h"
#include "playback/PlayHead.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <cmath>

using namespace VOKA;
using namespace filtertest;

namespace
{
/** A master list (no owner) holding a volume filter and a level meter, the
    way a track's default filters sit, and the chain built over a source. */
struct ChainFixture : public ::testing::Test
{
    testsupport::MessagePump pump;
    FilterList list;
    // Plain pointers into filters that the list keeps alive once the references made in SetUp are
    // gone.
    VolumeAndPanFilter* volume = nullptr;
    LevelMeterFilter* meter = nullptr;
    std::unique_ptr<AudioNode> chain;
    // Handed over to the chain in build() and not deleted here, so it must not be used after the
    // chain is reset.
    ConstantNode* source = nullptr;

    void SetUp() override
    {
        auto v = FilterManager::createNewFilter("volume");
        auto m = FilterManager::createNewFilter("level");
        volume = dynamic_cast<VolumeAndPanFilter*>(v.get());
        meter = dynamic_cast<LevelMeterFilter*>(m.get());
        list.insertFilter(v.get(), -1);
        list.insertFilter(m.get(), -1);
    }

    void build(int sourceChannels = 2, bool noise = false)
    {
        source = new ConstantNode(sourceChannels);
        AudioFilter::beginAudioNodeBuild();
        chain.reset(list.createAudioNodes(source, noise));
        AudioNodeProperties props;
        chain->getNodeProperties(props);
        chain->prepareToPlay(0.0, 44100.0, 512);
    }

    void TearDown() override
    {
        // Some tests render only nodes of their own and never call build(), so the chain may be
        // null.
        if (chain != nullptr)
            chain->releaseResources();
        chain.reset();
    }
};
} // namespace

TEST_F(ChainFixture, VolumeAndPanLevelsAndPanLaw)
{
    // -6 dB is a gain of 10^(-6/20), about 0.501, the figure that the checks in these tests
    // compare with.
    volume->setVolumeDb(-6.0f);
    meter->getMeasurer().addClient(); // as a shown meter does
    build();
    SampleBuffer buffer(2, 512);
    for (int block = 0; block < 3; ++block)
        render(*chain, buffer, nullptr, block * 512, 512);
    EXPECT_NEAR(buffer.getReadPointer(0)[511], 0.501f, 0.001f);
    EXPECT_NEAR(buffer.getReadPointer(1)[0], 0.501f, 0.001f);

    volume->setPan(1.0f);
    // The pan changes gradually over this block, so the exact levels are taken from the one after
    // it.
    render(*chain, buffer, nullptr, 3 * 512, 512); // the ramp
    render(*chain, buffer, nullptr, 4 * 512, 512);
    EXPECT_NEAR(buffer.getReadPointer(0)[100], 0.0f, 1e-6f);
    EXPECT_NEAR(buffer.getReadPointer(1)[100], 1.002f, 0.001f); // linear pan law: 2 x 0.501
    // the meter at the end of the chain saw the panned signal
    EXPECT_NEAR(meter->getMeasurer().getLevel(1), 1.002f, 0.001f);
    // The meter keeps the highest level it has met, not the latest: the left channel is now silent
    // but still reads the 0.501 with which the ramp began.
    EXPECT_NEAR(meter->getMeasurer().getLevel(0), 0.501f, 0.001f); // the ramp block's start
    meter->getMeasurer().removeClient();
}

TEST_F(ChainFixture, AVolumeChangeRampsOverExactlyTheNextBlock)
{
    build();
    SampleBuffer buffer(2, 256);
    // A first block at unity gives the ramp a known starting gain of 1.0.
    render(*chain, buffer, nullptr, 0, 256);
    EXPECT_FLOAT_EQ(buffer.getReadPointer(0)[255], 1.0f);

    volume->setVolumeDb(-6.0f);
    // Taken from the filter's own fader position, so the comparison includes any rounding in the
    // step from decibels to position.
    const float target = volumeFaderPositionToGain(volume->getVolumeSliderPos());
    render(*chain, buffer, nullptr, 256, 256);
    const float* ramp = buffer.getReadPointer(0);
    EXPECT_NEAR(ramp[0], 1.0f, 0.01f);
    // Half way through the 256 samples, half of the change is done: 1 + (0.501 - 1) x 0.5 is about
    // 0.75.
    EXPECT_NEAR(ramp[128], 1.0f + (target - 1.0f) * 128.0f / 256.0f, 0.01f);
    EXPECT_NEAR(ramp[255], target, 0.01f);
    // The ramp may only fall; the 1e-6 leaves room for rounding between neighbouring samples.
    for (int i = 1; i < 256; ++i)
        ASSERT_LE(ramp[i], ramp[i - 1] + 1e-6f) << i;

    render(*chain, buffer, nullptr, 512, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ(buffer.getReadPointer(1)[i], target) << i;
}

TEST_F(ChainFixture, AMonoInputLeavesAsTwoEqualChannelsAndTheMeterMeasuresOneChannelOfMono)
{
    build(1);
    volume->setVolumeDb(-6.0f);
    // The volume was changed after the build, so this block takes up the ramp and the next is
    // level.
    SampleBuffer first(1, 512);
    render(*chain, first, nullptr, 0, 512);
    // A fresh one-channel buffer is needed, since rendering widens the one it is given to two
    // channels.
    SampleBuffer buffer(1, 512);
    render(*chain, buffer, nullptr, 512, 512);
    ASSERT_EQ(buffer.getNumChannels(), 2);
    EXPECT_NEAR(buffer.getReadPointer(1)[0], 0.501f, 0.001f);
    for (int i = 0; i < 512; i += 37)
        EXPECT_FLOAT_EQ(buffer.getReadPointer(0)[i], buffer.getReadPointer(1)[i]);

    // a meter alone over a mono input keeps the block mono and unchanged
    FilterList meterOnly;
    auto m = FilterManager::createNewFilter("level");
    meterOnly.insertFilter(m.get(), -1);
    AudioFilter::beginAudioNodeBuild();
    auto& measurer = dynamic_cast<LevelMeterFilter*>(m.get())->getMeasurer();
    measurer.addClient();
    std::unique_ptr<AudioNode> node(meterOnly.createAudioNodes(new ConstantNode(1, 0.5f), false));
    node->prepareToPlay(0.0, 44100.0, 512);
    SampleBuffer mono(1, 512);
    render(*node, mono, nullptr, 0, 512);
    EXPECT_EQ(mono.getNumChannels(), 1);
    EXPECT_FLOAT_EQ(mono.getReadPointer(0)[300], 0.5f);
    EXPECT_EQ(measurer.getNumChannels(), 1);
    EXPECT_FLOAT_EQ(measurer.getLevel(0), 0.5f);
    // Only one channel was measured, so the second reads zero and not a repeat of the first.
    EXPECT_FLOAT_EQ(measurer.getLevel(1), 0.0f);
    measurer.removeClient();
    node->releaseResources();
}

TEST_F(ChainFixture, ApplyToMidiScalesVelocitiesByVolumeOnly)
{
    build();
    source->noteTimes = { 0.001, 0.002 };
    volume->setApplyToMidi(true);
    // Position 0 is silence and brings both velocities to 0 in the very next block: notes take the
    // new level at once, without the ramp that audio gets.
    volume->setVolumeSliderPos(0.0f);
    volume->setPan(0.7f);
    SampleBuffer buffer(2, 512);
    MidiMessageArray midi;
    render(*chain, buffer, &midi, 0, 512);
    ASSERT_EQ(midi.size(), 2);
    for (int i = 0; i < midi.size(); ++i)
        EXPECT_EQ(midi.getUnchecked(i)->getVelocity(), 0);

    volume->setVolumeDb(0.0f);
    render(*chain, buffer, &midi, 0, 512);
    // Still two notes, those of this block alone, although the same array was passed in again.
    ASSERT_EQ(midi.size(), 2);
    EXPECT_EQ(midi.getUnchecked(0)->getVelocity(), 100); // pan does not touch velocities
}

TEST_F(ChainFixture, TheAntiDenormalFlagReachesOnlyTheFirstNodeAndAnEmptyListReturnsItsInput)
{
    build(2, true);
    // The list returns its last node, here the meter's; going from input to input leads back
    // through the volume node to the source.
    auto* last = dynamic_cast<FilterAudioNode*>(chain.get());
    ASSERT_NE(last, nullptr);
    auto* first = dynamic_cast<FilterAudioNode*>(last->getInput());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getFilter(), volume);
    EXPECT_TRUE(first->isAddingDenormalNoise());
    EXPECT_FALSE(last->isAddingDenormalNoise());
    EXPECT_EQ(first->getInput(), source);

    FilterList empty;
    ConstantNode input;
    // With no filter there is nothing to wrap, so the very same node comes back and ownership does
    // not change; that is why a local object can be passed here.
    EXPECT_EQ(empty.createAudioNodes(&input, true), &input);
}

TEST_F(ChainFixture, AFilterThatMakesNoNodeIsSkipped)
{
    // A filter used twice in one build is copied from its element; one that
    // writes none cannot be copied, so its second use makes no node.
    AudioFilterPtr silent(new TestFilter());
    dynamic_cast<TestFilter*>(silent.get())->writesXml = false;
    FilterList a, b;
    a.insertFilter(silent.get(), -1);
    b.insertFilter(silent.get(), -1);
    auto v = FilterManager::createNewFilter("volume");
    b.insertFilter(v.get(), -1);
    dynamic_cast<VolumeAndPanFilter*>(v.get())->setVolumeDb(-6.0f);

    // Called once for both lists: a second call between them would make the silent filter's use in
    // the second list a first use again, and it would get a node.
    AudioFilter::beginAudioNodeBuild();
    std::unique_ptr<AudioNode> first(a.createAudioNodes(new ConstantNode(), true));
    auto* input = new ConstantNode();
    std::unique_ptr<AudioNode> second(b.createAudioNodes(input, true));
    auto* volumeNode = dynamic_cast<FilterAudioNode*>(second.get());
    ASSERT_NE(volumeNode, nullptr);
    EXPECT_EQ(volumeNode->getFilter(), v.get());
    EXPECT_EQ(volumeNode->getInput(), input);         // upstream kept, not lost
    EXPECT_TRUE(volumeNode->isAddingDenormalNoise()); // the first node made takes the noise

    second->prepareToPlay(0.0, 44100.0, 256);
    SampleBuffer buffer(2, 256);
    render(*second, buffer, nullptr, 0, 256);
    // Sample 10 of the first block is already at 0.501, because the volume was set before the node
    // was prepared. A ramp from 1.0 over 256 samples would still be at about 0.98 there.
    EXPECT_NEAR(buffer.getReadPointer(0)[10], 0.501f, 0.001f);
    second->releaseResources();
}

TEST_F(ChainFixture, APlaceholderPassesAudioAndMidiUnchanged)
{
    FilterList chainList;
    auto placeholder = makeFilter("<FILTER type=\"vst\" id=\"77\" pluginId=\"abc\"><STATE>x</STATE></FILTER>");
    ASSERT_NE(placeholder, nullptr);
    chainList.insertFilter(placeholder.get(), -1);
    auto* input = new ConstantNode(2, 0.25f);
    input->noteTimes = { 0.0 };
    AudioFilter::beginAudioNodeBuild();
    std::unique_ptr<AudioNode> node(chainList.createAudioNodes(input, false));
    AudioNodeProperties props;
    node->getNodeProperties(props);
    // The placeholder reports the two channels of its input, so the nodes after it see the same
    // layout as without it.
    EXPECT_EQ(props.numChannels, 2);
    node->prepareToPlay(0.0, 44100.0, 128);
    SampleBuffer buffer(2, 128);
    MidiMessageArray midi;
    render(*node, buffer, &midi, 0, 128);
    EXPECT_FLOAT_EQ(buffer.getReadPointer(0)[5], 0.25f);
    EXPECT_FLOAT_EQ(buffer.getReadPointer(1)[127], 0.25f);
    ASSERT_EQ(midi.size(), 1);
    EXPECT_EQ(midi.getUnchecked(0)->getVelocity(), 100);
    node->releaseResources();
}

TEST(PreviewVolumeTest, TheDeviceManagersOutputVolumeIsAVolumeFilter)
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    auto* dm = DeviceManager::getInstance();
    ASSERT_NE(dm, nullptr);
    auto* filter = dm->getOutputVolumeFilter();
    ASSERT_NE(filter, nullptr);
    EXPECT_NEAR(dm->getOutputVolumeDb(), 0.0, 1e-4);

    // set while automation is being written: the device's level is no automation
    AutomationRecordManager::getInstance()->setWriteEnabled(true);
    PlayHead::getInstance()->play(0.0, 100.0, false);
    dm->setOutputVolumeDb(-6.0);
    // Both are shared singletons, so they are put back before the checks, where a failure could no
    // longer leave them on.
    PlayHead::getInstance()->stop();
    AutomationRecordManager::getInstance()->setWriteEnabled(false);
    EXPECT_NEAR(dm->getOutputVolumeDb(), -6.0, 1e-4);
    EXPECT_EQ(filter->getVolumeParameter()->getCurve().getNumPoints(), 0);

    // what wrapping a graph for the preview output does
    AudioFilter::beginAudioNodeBuild();
    std::unique_ptr<AudioNode> node(filter->createAudioNode(new ConstantNode(), false));
    node->prepareToPlay(0.0, 44100.0, 256);
    SampleBuffer buffer(2, 256);
    render(*node, buffer, nullptr, 0, 256);
    EXPECT_NEAR(buffer.getReadPointer(1)[100], 0.501f, 0.001f);
    node->releaseResources();
    // The node plays a filter that belongs to the device manager, so it has to go before the
    // manager is reset.
    node.reset();
    DeviceManager::resetForTesting();
}
