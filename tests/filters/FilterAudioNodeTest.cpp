/*
 * Checks how a filter's audio node renders, counts its users and forwards calls to its input. A
 * node is made from the fixture's filter, prepared, rendered into a prefilled buffer and released,
 * and the tests then read the samples, the MIDI stamps and the counters kept by the test filter
 * and the constant source. The node owns its input and shares the filter by reference count, so
 * several nodes can use one filter and their preparations add up on it.
 */
#include "filters/FilterAudioNode.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/MessagePump.h"

using namespace VOKA;
using namespace filtertest;

namespace
{
struct NodeFixture : public ::testing::Test
{
    testsupport::MessagePump pump;
    VOKA::ReferencePtr<TestFilter> filter { new TestFilter() };

    FilterAudioNode* makeNode(AudioNode* input, bool noise = false)
    {
        // The build has to be begun before createAudioNode() is called. The caller owns the node
        // returned, and the node owns the input passed in; a node of another type would come back
        // as null.
        AudioFilter::beginAudioNodeBuild();
        return dynamic_cast<FilterAudioNode*>(filter->createAudioNode(input, noise));
    }
};

/** The samples of both channels and the MIDI stamps of one render. */
struct Result
{
    std::vector<float> samples;
    std::vector<double> stamps;
    bool operator==(const Result& o) const { return samples == o.samples && stamps == o.stamps; }
};

// Renders 16 samples from startSample into a 64 sample buffer, so startSample may be at most 48.
// The 0.5 prefill and the note at time 0 show whether the node replaced, added to or left alone
// what was there.
Result renderOnce(AudioNode& node, bool add, int startSample, double midiOffset)
{
    SampleBuffer buffer(2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.getWritePointer(c)[i] = 0.5f; // what the caller already has
    MidiMessageArray midi;
    midi.addCopy(MidiMessage::noteOn(2, 10, (uint8) 5), 0.0);
    node.renderBlock(0.0, 16 / 44100.0, &buffer, startSample, 16, &midi, midiOffset, add);
    Result r;
    // The channels are stored one after the other, so sample i of the second is at 64 + i.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < 64; ++i)
            r.samples.push_back(buffer.getReadPointer(c)[i]);
    for (int i = 0; i < midi.size(); ++i)
        r.stamps.push_back(midi.getUnchecked(i)->getTimeStamp());
    return r;
}
} // namespace

TEST_F(NodeFixture, ADisabledFilterRendersExactlyWhatItsInputRenders)
{
    // A gain other than 1 would show at once if the disabled filter still processed the block.
    filter->gain = 3.0f;
    filter->setEnabled(false);
    struct Case
    {
        bool add;
        int startSample;
        double midiOffset;
    } cases[] = { { false, 0, 0.0 }, { false, 20, 0.25 }, { true, 0, 0.0 }, { true, 7, 0.5 } };
    for (auto& c : cases)
    {
        // A twin of the node's input, rendered directly as the reference; it needs to be separate
        // because the node owns its own input.
        auto* direct = new ConstantNode(2, 0.25f);
        direct->noteTimes = { 0.0001 };
        std::unique_ptr<ConstantNode> reference(direct);
        auto* input = new ConstantNode(2, 0.25f);
        input->noteTimes = { 0.0001 };
        std::unique_ptr<FilterAudioNode> node(makeNode(input));
        node->prepareToPlay(0.0, 44100.0, 64);
        // The comparison is exact, with no tolerance, and takes in the samples outside the
        // rendered range as well as the stamps.
        EXPECT_EQ(renderOnce(*node, c.add, c.startSample, c.midiOffset),
                  renderOnce(*reference, c.add, c.startSample, c.midiOffset))
            << c.add << " " << c.startSample;
        node->releaseResources();
    }
    EXPECT_EQ(filter->blocks, 0);
}

TEST_F(NodeFixture, WithoutAnInputItClearsWhenReplacingAndLeavesTheBufferWhenAdding)
{
    struct Case
    {
        bool enabled, add;
        float expectedInRange;
        int blocks;
    } cases[] = {
        { false, false, 0.0f, 0 }, { false, true, 0.5f, 0 }, { true, false, 0.0f, 1 }, { true, true, 0.5f, 1 }
    };
    for (auto& c : cases)
    {
        // A new filter for each case starts the block count at 0, and must be in place before
        // makeNode() uses it.
        filter = new TestFilter();
        filter->setEnabled(c.enabled);
        std::unique_ptr<FilterAudioNode> node(makeNode(nullptr));
        node->prepareToPlay(0.0, 44100.0, 64);
        const auto r = renderOnce(*node, c.add, 8, 0.0);
        // The range is samples 8 to 23: 7 and 24 lie just outside and keep 0.5, while 64 + 23 is
        // its last sample in the second channel.
        EXPECT_FLOAT_EQ(r.samples[7], 0.5f) << c.enabled << c.add;
        EXPECT_FLOAT_EQ(r.samples[8], c.expectedInRange) << c.enabled << c.add;
        EXPECT_FLOAT_EQ(r.samples[64 + 23], c.expectedInRange) << c.enabled << c.add;
        EXPECT_FLOAT_EQ(r.samples[24], 0.5f);
        EXPECT_EQ(r.stamps.size(), 1u); // the caller's MIDI is left alone
        // An enabled filter is run once even with no input, since it may make sound of its own;
        // here it gets silence, so adding leaves 0.5.
        EXPECT_EQ(filter->blocks, c.blocks);
        node->releaseResources();
    }
}

TEST_F(NodeFixture, TheAddPathFeedsTheFilterFromSampleZeroAndAddsAtTheCallersStartOnAllChannels)
{
    filter->gain = 2.0f;
    filter->channelCounts.reserve(4);
    filter->startSamples.reserve(4);
    std::unique_ptr<FilterAudioNode> node(makeNode(new ConstantNode(2, 0.25f)));
    AudioNodeProperties props;
    node->getNodeProperties(props);
    node->prepareToPlay(0.0, 44100.0, 64);

    SampleBuffer buffer(4, 64); // more channels than the filter's own
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.getWritePointer(c)[i] = 1.0f;
    // The filter works from sample 0, and its output is then mixed in at 30 to 45: 1.0 + 2 * 0.25
    // = 1.5. A null MIDI array is accepted.
    node->renderBlock(0.0, 16 / 44100.0, &buffer, 30, 16, nullptr, 0.0, true);
    ASSERT_EQ(filter->startSamples.size(), 1u);
    EXPECT_EQ(filter->startSamples[0], 0);
    EXPECT_EQ(filter->channelCounts[0], 4);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ(buffer.getReadPointer(c)[29], 1.0f);
        EXPECT_FLOAT_EQ(buffer.getReadPointer(c)[30], 1.5f);
        EXPECT_FLOAT_EQ(buffer.getReadPointer(c)[45], 1.5f);
        EXPECT_FLOAT_EQ(buffer.getReadPointer(c)[46], 1.0f);
    }
    // the source fills only its two channels; the others get its silence added
    EXPECT_FLOAT_EQ(buffer.getReadPointer(3)[35], 1.0f);

    // the MIDI of the add path lands with the caller's offset
    auto* input = new ConstantNode(2, 0.0f);
    input->noteTimes = { 10 / 44100.0 };
    std::unique_ptr<FilterAudioNode> midiNode(makeNode(input));
    // The first node is still prepared, so the shared filter now has two users until both release
    // it.
    midiNode->prepareToPlay(0.0, 44100.0, 64);
    MidiMessageArray midi;
    midiNode->renderBlock(0.0, 16 / 44100.0, &buffer, 0, 16, &midi, 1.0, true);
    ASSERT_EQ(midi.size(), 1);
    // The stamp is in seconds: the note's 10 samples into the block plus the caller's offset of
    // 1.0.
    EXPECT_NEAR(midi.getUnchecked(0)->getTimeStamp(), 1.0 + 10 / 44100.0, 1e-9);
    midiNode->releaseResources();
    node->releaseResources();
}

TEST_F(NodeFixture, PreparingTwiceAndReleasingOnceCountsOneUser)
{
    auto* input = new ConstantNode();
    std::unique_ptr<FilterAudioNode> node(makeNode(input));
    node->prepareToPlay(0.0, 44100.0, 64);
    // A node counts as one user however often it is prepared, so the repeat reaches neither the
    // filter nor the input, and the second release below is ignored too.
    node->prepareToPlay(0.0, 44100.0, 64);
    EXPECT_EQ(filter->initialised, 1);
    EXPECT_EQ(filter->getNumUsers(), 1);
    EXPECT_EQ(input->prepares, 1);
    node->releaseResources();
    node->releaseResources();
    EXPECT_EQ(filter->deinitialised, 1);
    EXPECT_EQ(filter->getNumUsers(), 0);
    EXPECT_EQ(input->releases, 1);

    // two users: the second reinitialises, the last release deinitialises
    filter->initialiseForPlayback(0.0, 48000.0, 64);
    filter->initialiseForPlayback(0.0, 44100.0, 64);
    EXPECT_EQ(filter->initialised, 2);
    EXPECT_EQ(filter->reinitialised, 1);
    // The rate of the first user stands: the second asked for 44100 but joined a filter already
    // running at 48000.
    EXPECT_EQ(filter->getSampleRate(), 48000.0);
    filter->releaseFromPlayback();
    EXPECT_EQ(filter->deinitialised, 1);
    filter->releaseFromPlayback();
    // A third release for two users: the count is already 0, so deinitialising is not repeated.
    filter->releaseFromPlayback();
    EXPECT_EQ(filter->deinitialised, 2);
}

TEST_F(NodeFixture, DeletingAPreparedNodeDeletesTheInputFirstThenReleasesTheFilter)
{
    // Declared before the node so that it outlives the objects that write to it: the input logs 1
    // and the filter 2.
    std::vector<int> log;
    auto* input = new ConstantNode();
    input->deletionLog = &log;
    auto* f = new TestFilter();
    f->deletionLog = &log;
    filter = f;
    std::unique_ptr<FilterAudioNode> node(makeNode(input));
    node->prepareToPlay(0.0, 44100.0, 64);
    // Without this the fixture would keep the filter alive and 2 would not be logged. The node is
    // left prepared on purpose, so its destructor has to release the filter before dropping it.
    filter = nullptr; // the node holds the last reference
    node.reset();
    EXPECT_EQ(log, (std::vector<int> { 1, 2 }));
}

TEST_F(NodeFixture, ReadAheadResetsOnlyInModeOneAfterTheInput)
{
    auto* input = new ConstantNode();
    std::unique_ptr<FilterAudioNode> node(makeNode(input));
    node->readAhead(0, 1.0);
    EXPECT_EQ(filter->resets, 0);
    // Mode 0 left the filter alone and mode 1 resets it, while the input gets both calls with mode
    // and time unchanged.
    node->readAhead(1, 2.0);
    EXPECT_EQ(filter->resets, 1);
    EXPECT_EQ(input->readAheads, 2);
    EXPECT_EQ(input->readAheadCalls.back(), std::make_pair(1, 2.0));
}

TEST_F(NodeFixture, PurgingKeepsANodeWhoseFilterWantsMidi)
{
    auto* input = new ConstantNode();
    // The input reports nothing worth keeping, so the answer depends on the filter: false lets the
    // node be dropped, and true keeps it once the filter wants MIDI.
    input->answerPurge = false;
    std::unique_ptr<FilterAudioNode> node(makeNode(input));
    EXPECT_FALSE(node->purgeSubNodes(true, false));
    filter->midi = true;
    EXPECT_TRUE(node->purgeSubNodes(true, false));
    // Purging leaves the input in place even though it answered false, so the pointer is still
    // good and the node still owns it.
    EXPECT_EQ(node->getInput(), input); // never deleted here

    AudioNodeProperties props;
    node->getNodeProperties(props);
    EXPECT_EQ(props.hasMidi, 1);
}
