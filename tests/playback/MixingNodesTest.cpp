/*
 * Renders the two nodes that join several inputs and checks which calls reach the inputs and what
 * ends up in the buffer. The mixer passes the block unchanged to its inputs; the combining node
 * files inputs by time in buckets and gives each the part of the block that it covers, in the
 * input's own time. Both must treat replacing and adding alike: replacing leaves nothing of the
 * old contents in the range, adding keeps them. Probe nodes record their calls, and both joining
 * nodes own the inputs handed to them.
 */
#include "playback/audionodes/CombiningAudioNode.h"
#include "playback/audionodes/MidiAudioNode.h"
#include "playback/audionodes/MixerAudioNode.h"

#include "PlaybackTestNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace playbacktest;

namespace
{
/** A node that notes into a shared list the order in which it was rendered. */
struct OrderNode : ProbeNode
{
    // The log is held by reference and must outlive the node. In the test below it is declared
    // before the mixer, so it is destroyed after it.
    OrderNode(std::vector<std::pair<char, bool>>& log, char name) : log(log), name(name) {}
    void renderBlock(double t0, double t1, SampleBuffer* d, int s, int n, MidiMessageArray* m, double o,
                     bool add) override
    {
        log.emplace_back(name, add);
        ProbeNode::renderBlock(t0, t1, d, s, n, m, o, add);
    }
    std::vector<std::pair<char, bool>>& log;
    char name;
};
} // namespace

TEST(MixerAudioNode, RendersTheLastInputReplacingThenTheOthersAdding)
{
    std::vector<std::pair<char, bool>> log;
    MixerAudioNode mixer;
    mixer.addInput(new OrderNode(log, 'A'));
    mixer.addInput(new OrderNode(log, 'B'));
    mixer.addInput(nullptr);
    mixer.addInput(new OrderNode(log, 'C'));
    // The null input was ignored.
    EXPECT_EQ(mixer.getNumInputs(), 3);

    SampleBuffer dest(2, 8);
    fillPattern(dest);
    mixer.renderBlock(0.0, 0.1, &dest, 0, 8, nullptr, 0.0, false);

    // C wipes the pattern by replacing it, and the other two add to that, so no separate clearing
    // is needed. Each input gives 0.25, which makes the 0.75 below.
    const std::vector<std::pair<char, bool>> expected = { { 'C', false }, { 'B', true }, { 'A', true } };
    EXPECT_EQ(log, expected);
    EXPECT_FLOAT_EQ(dest.getReadPointer(1)[5], 0.75f);
}

TEST(MixerAudioNode, EmptyMixerClearsWhenReplacingAndLeavesWhenAdding)
{
    MixerAudioNode mixer;

    for (bool add : { false, true })
    {
        SampleBuffer dest(2, 8);
        fillPattern(dest);
        MidiMessageArray midi;
        midi.addCopy(VOKA::MidiMessage(0x90, 60, 100), 0.0);

        // The range is samples 2 to 5. The neighbours, 1 and 6, are checked below and must keep
        // the pattern in both modes.
        mixer.renderBlock(0.0, 0.1, &dest, 2, 4, &midi, 0.0, add);

        // One line for both modes: silent when replacing, not silent when adding.
        EXPECT_EQ(dest.getMagnitude(0, 2, 4) == 0.0f, !add);
        EXPECT_NE(dest.getReadPointer(0)[1], 0.0f);
        EXPECT_NE(dest.getReadPointer(0)[6], 0.0f);
        EXPECT_EQ(midi.size(), add ? 1 : 0);
    }
}

TEST(MixerAudioNode, MidiOnlyAndAudioOnlyGraphsFillWhatTheyAreGiven)
{
    VOKA::MidiMessageSequence seq;
    seq.addEvent(VOKA::MidiMessage::noteOn(1, 60, (VOKA::uint8) 100), 0.25);
    seq.addEvent(VOKA::MidiMessage::noteOff(1, 60), 0.5);
    MixerAudioNode midiGraph;
    midiGraph.addInput(new MidiAudioNode(seq, 1, 1.0, new SharedMidiVolume(0.0f)));
    MidiMessageArray midi;
    // Either target may be null: here there is no audio buffer, and the audio graph below gets no
    // MIDI list.
    midiGraph.renderBlock(0.0, 1.0, nullptr, 0, 100, &midi, 0.1, false);
    ASSERT_EQ(midi.size(), 2);
    EXPECT_DOUBLE_EQ(midi[0]->getTimeStamp(), 0.35) << "0.25 s after the start, offset 0.1";

    MixerAudioNode audioGraph;
    audioGraph.addInput(new SourceNode());
    SampleBuffer dest(2, 16);
    dest.clear();
    audioGraph.renderBlock(0.0, 16 / 44100.0, &dest, 0, 16, nullptr, 0.0, false);
    EXPECT_EQ(dest.getReadPointer(0)[3], sourceSample(3, 0));
}

TEST(MixerAudioNode, PurgedForMidiAWaveOnlyMixerStaysRootAndContributesNothing)
{
    MixerAudioNode mixer;
    mixer.addInput(new SourceNode());
    mixer.addInput(new SourceNode());

    // Neither input has MIDI, so both are removed and the mixer reports that nothing useful is
    // left. A root can't be removed by a parent, so it must still render properly, as an empty
    // mixer does.
    EXPECT_FALSE(mixer.purgeSubNodes(false, true));
    EXPECT_EQ(mixer.getNumInputs(), 0);

    SampleBuffer dest(2, 8);
    fillPattern(dest);
    MidiMessageArray midi;
    midi.addCopy(VOKA::MidiMessage(0xFD), 0.0);
    // Adding with no inputs leaves both the pattern and the message alone; the replacing call
    // after it clears both.
    mixer.renderBlock(0.0, 0.1, &dest, 0, 8, &midi, 0.0, true);
    EXPECT_NE(dest.getMagnitude(0, 0, 8), 0.0f);
    EXPECT_EQ(midi.size(), 1);
    mixer.renderBlock(0.0, 0.1, &dest, 0, 8, &midi, 0.0, false);
    EXPECT_TRUE(dest.isClear());
    EXPECT_EQ(midi.size(), 0);
}

//==============================================================================
TEST(CombiningAudioNode, InputsAreFiledInBuckets)
{
    CombiningAudioNode node;
    // The combining node owns these once they are added, so the raw pointers are good only while
    // it lives.
    auto* a = new ProbeNode();
    auto* b = new ProbeNode();
    auto* c = new ProbeNode();
    node.addInput(14.0, 20.0, 0.0, a);
    node.addInput(0.0, 1.0, 0.0, b);
    node.addInput(-3.0, 1.5, 0.0, c);

    ASSERT_EQ(node.getNumBuckets(), 4);
    // b was added first, but c starts earlier, so a bucket is ordered by start time. An input that
    // starts below zero still goes into bucket 0.
    EXPECT_EQ(node.getBucketNodes(0), (std::vector<AudioNode*> { c, b }));
    // One input may be entered in several buckets, yet getNumInputs counts it once.
    for (int bucket : { 1, 2, 3 })
        EXPECT_EQ(node.getBucketNodes(bucket), (std::vector<AudioNode*> { a })) << bucket;

    // The span is empty, from 2.0 to 2.0, so the count stays at 3.
    node.addInput(2.0, 2.0, 0.0, new ProbeNode()); // deleted at once (the sanitizer checks the leak)
    EXPECT_EQ(node.getNumInputs(), 3);
}

TEST(CombiningAudioNode, InputsStartingAndEndingInsideABlock)
{
    // The first fields describe the input and the block, the others the render call expected. skip
    // and count are samples from the block's start, and localStart and localEnd are times as the
    // input sees them.
    struct Case
    {
        const char* name;
        double start, end, offset;
        double t0, t1;
        int n;
        int skip, count;
        double localStart, localEnd, midiOffset;
    };
    // In the first row the block runs from 9.5 to 10.5 in 200 samples and the input starts at
    // 10.0. That is half way, so 100 samples are skipped, the input begins at its own 0.0, and its
    // MIDI is delayed by a further 0.5 s. In the second row the input ends half way through 100
    // samples, so it gets 50, from 10.0 - 5.0 = 5.0 to 5.25.
    const Case cases[] = {
        { "starts inside", 10.0, 30.0, 0.0, 9.5, 10.5, 200, 100, 100, 0.0, 0.5, 0.5 + 0.1 },
        { "ends inside", 5.0, 10.25, 0.0, 10.0, 10.5, 100, 0, 50, 5.0, 5.25, 0.1 },
        { "with an offset", 5.0, 10.25, 1.0, 10.0, 10.5, 100, 0, 50, 4.0, 4.25, 0.1 },
        { "covers the block", 1.0, 30.0, 0.0, 10.0, 10.5, 100, 0, 100, 9.0, 9.5, 0.1 },
    };

    for (const auto& c : cases)
    {
        CombiningAudioNode node;
        auto* probe = new ProbeNode();
        node.addInput(c.start, c.end, c.offset, probe);
        SampleBuffer dest(2, c.n + 10);
        MidiMessageArray midi;
        // The range starts at sample 10 of the buffer, so the expected start is 10 plus the
        // samples skipped.
        node.renderBlock(c.t0, c.t1, &dest, 10, c.n, &midi, 0.1, false);

        const auto renders = probe->callsOf(Call::render);
        ASSERT_EQ(renders.size(), 1u) << c.name;
        EXPECT_EQ(renders[0].startSample, 10 + c.skip) << c.name;
        EXPECT_EQ(renders[0].numSamples, c.count) << c.name;
        EXPECT_NEAR(renders[0].t0, c.localStart, 1e-12) << c.name;
        EXPECT_NEAR(renders[0].t1, c.localEnd, 1e-12) << c.name;
        EXPECT_NEAR(renders[0].midiTimeOffset, c.midiOffset, 1e-12) << c.name;
        // An input covering the whole block replaces it; one covering a part
        // adds to a cleared block.
        EXPECT_EQ(renders[0].addToDest, c.skip != 0 || c.count != c.n) << c.name;
        // outside the input's part the range was replace-cleared
        EXPECT_EQ(dest.getMagnitude(0, 10, c.skip), 0.0f);
        EXPECT_EQ(dest.getMagnitude(0, 10 + c.skip + c.count, c.n - c.skip - c.count), 0.0f);
    }
}

TEST(CombiningAudioNode, ABlockIsTheSumOfItsInputsWhateverItHeldBefore)
{
    // Each input is a constant; the block held a pattern. Replacing, the block
    // ends up exactly the inputs' sum (zero where none plays); adding, the sum
    // is added to the pattern.
    struct Input
    {
        double start, end;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Input> inputs;
    };
    // The fourth row adds the whole input last although it starts first, so the result can't hang
    // on the order of adding. The last row has no input in the block at all, where replacing must
    // still give zeros.
    const Case cases[] = {
        { "one input over the whole block", { { 0.0, 10.0, 0.25f } } },
        { "one input over a part", { { 1.05, 10.0, 0.25f } } },
        { "a whole input then a part", { { 0.0, 10.0, 0.25f }, { 1.05, 10.0, 0.5f } } },
        { "a part then a whole input", { { 1.05, 10.0, 0.5f }, { 1.06, 10.0, 0.125f }, { 0.0, 10.0, 0.25f } } },
        { "two inputs over the whole block", { { 0.0, 10.0, 0.25f }, { 0.5, 10.0, 0.5f } } },
        { "no input playing", { { 5.0, 10.0, 0.25f } } },
    };

    // The buffer has 3 samples more on each side of the range, which must come through unchanged.
    constexpr int n = 100, start = 3;
    for (const auto& c : cases)
        for (const bool add : { false, true })
        {
            SCOPED_TRACE(std::string(c.name) + (add ? ", adding" : ", replacing"));
            CombiningAudioNode node;
            for (const Input& in : c.inputs)
                node.addInput(in.start, in.end, 0.0, new ProbeNode(nullptr, in.value));

            SampleBuffer dest(2, n + 2 * start);
            fillPattern(dest);
            // Rendering overwrites dest, so the old contents are kept here to work out the
            // expected values.
            SampleBuffer before(2, n + 2 * start);
            before.copyFrom(dest, 0, 0, 0, 0, n + 2 * start);
            before.copyFrom(dest, 1, 0, 1, 0, n + 2 * start);

            node.renderBlock(1.0, 1.1, &dest, start, n, nullptr, 0.0, add);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n + 2 * start; ++i)
                {
                    const float old = before.getReadPointer(ch)[i];
                    float expected = old;
                    if (i >= start && i < start + n)
                    {
                        // 100 samples cover 0.1 s, so one sample is 1 ms. An input starting at
                        // 1.05 is first heard 50 samples into the range, at i = 53. The 1e-9 below
                        // keeps rounding in t from pushing that to the next sample.
                        const double t = 1.0 + (i - start) * 0.001;
                        float sum = 0.0f;
                        for (const Input& in : c.inputs)
                            if (t >= in.start - 1e-9 && t < in.end)
                                sum += in.value;
                        expected = add ? old + sum : sum;
                    }
                    ASSERT_FLOAT_EQ(dest.getReadPointer(ch)[i], expected) << ch << " " << i;
                }
        }
}

TEST(CombiningAudioNode, TwoInputsInOneBlockGetTheirOwnDelays)
{
    CombiningAudioNode node;
    auto* a = new ProbeNode();
    auto* b = new ProbeNode();
    node.addInput(1.02, 5.0, 0.0, a);
    node.addInput(1.05, 5.0, 0.0, b);
    MidiMessageArray midi;
    node.renderBlock(1.0, 1.1, nullptr, 0, 100, &midi, 0.2, true);

    ASSERT_EQ(a->callsOf(Call::render).size(), 1u);
    ASSERT_EQ(b->callsOf(Call::render).size(), 1u);
    // Each delay is counted from the block's start: 0.2 + 0.02 and 0.2 + 0.05. If the first
    // input's delay carried over to the second, it would get 0.27.
    EXPECT_NEAR(a->callsOf(Call::render)[0].midiTimeOffset, 0.22, 1e-12);
    EXPECT_NEAR(b->callsOf(Call::render)[0].midiTimeOffset, 0.25, 1e-12);
}

TEST(CombiningAudioNode, TimeOffsetMovesTheBlock)
{
    // The constructor's value is added to the block's times before the inputs see them: 1.00 to
    // 1.01 becomes 1.02 to 1.03.
    CombiningAudioNode node(0.02);
    auto* probe = new ProbeNode();
    node.addInput(0.0, 10.0, 0.0, probe);
    SampleBuffer dest(2, 441);
    node.renderBlock(1.00, 1.01, &dest, 0, 441, nullptr, 0.0, false);
    const auto r = probe->callsOf(Call::render);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].t0, 1.02, 1e-12);
    EXPECT_NEAR(r[0].t1, 1.03, 1e-12);
}

TEST(CombiningAudioNode, BlocksWithoutABucketOrRunningBackwardsRenderNothing)
{
    struct Case
    {
        const char* name;
        double t0, t1;
    };
    // The input spans -20 to 100, so in the first three rows it is the block and not a missing
    // input that prevents the render. A block running from 3.99 to 0.01 is what a loop wrap looks
    // like; the play head node splits such a block before its input sees it.
    const Case cases[] = { { "before -8 s", -8.5, -8.4 },
                           { "end before start", 3.99, 0.01 },
                           { "empty span", 2.0, 2.0 },
                           { "far beyond any edit", 1.0e12, 1.0e12 + 1 } };

    for (const auto& c : cases)
    {
        CombiningAudioNode node;
        auto* probe = new ProbeNode();
        node.addInput(-20.0, 100.0, 0.0, probe);
        SampleBuffer dest(2, 64);
        fillPattern(dest);
        MidiMessageArray midi;
        midi.addCopy(VOKA::MidiMessage(0x90, 1, 1), 0.0);
        node.renderBlock(c.t0, c.t1, &dest, 0, 64, &midi, 0.0, false);
        EXPECT_TRUE(probe->callsOf(Call::render).empty()) << c.name;
        EXPECT_TRUE(dest.isClear()) << c.name << ": replace-cleared first";
        EXPECT_EQ(midi.size(), 0) << c.name;
    }
}

TEST(CombiningAudioNode, PurgeKeepsGatheredPropertiesAndDropsBucketEntries)
{
    CombiningAudioNode node;
    node.addInput(0.0, 20.0, 0.0, new SourceNode(2));
    node.addInput(3.0, 4.0, 0.0, new SourceNode(1));
    // The properties have to be asked for before the purge. The same answer comes back afterwards,
    // with audio and two channels, although no input is left to ask.
    AudioNodeProperties before;
    node.getNodeProperties(before);

    EXPECT_FALSE(node.purgeSubNodes(false, true));
    EXPECT_EQ(node.getNumInputs(), 0);
    // The buckets must lose their entries along with the inputs, or the render below would reach
    // nodes that are gone.
    EXPECT_TRUE(node.getBucketNodes(0).empty());
    AudioNodeProperties after;
    node.getNodeProperties(after);
    EXPECT_EQ(after.hasAudio, 1);
    EXPECT_EQ(after.numChannels, 2);

    SampleBuffer dest(2, 32);
    fillPattern(dest);
    node.renderBlock(1.0, 1.1, &dest, 0, 32, nullptr, 0.0, false);
    EXPECT_TRUE(dest.isClear());
}

TEST(CombiningAudioNode, PrepareChaseAndReadAheadTranslateTimes)
{
    CombiningAudioNode node(0.5);
    auto* early = new ProbeNode();
    auto* late = new ProbeNode();
    auto* far = new ProbeNode();
    node.addInput(1.0, 3.0, 0.25, early);
    node.addInput(4.0, 9.0, 0.0, late);
    node.addInput(40.0, 50.0, 0.0, far);

    node.prepareToPlay(5.0, 44100.0, 512);
    EXPECT_NEAR(early->callsOf(Call::prepare)[0].t0, 5.0 - (1.0 - 0.25), 1e-12);
    // late starts at 4.0 and is prepared at 5.0 - 4.0 = 1.0, so the node's own 0.5 plays no part
    // here. The chase gives 1.0 too, while readAhead does add it: 5.0 + 0.5 - 4.0 = 1.5.
    EXPECT_NEAR(late->callsOf(Call::prepare)[0].t0, 1.0, 1e-12);

    MidiMessageArray midi;
    node.chaseEventsAt(5.0, &midi, true, 0.1);
    ASSERT_EQ(early->callsOf(Call::chase).size(), 1u);
    EXPECT_NEAR(early->callsOf(Call::chase)[0].t0, 2.0 + 0.25, 1e-12) << "an input ended before: chased at its end";
    EXPECT_NEAR(late->callsOf(Call::chase)[0].t0, 1.0, 1e-12);
    EXPECT_TRUE(far->callsOf(Call::chase).empty()) << "the walk stops at the first later start";

    node.readAhead(1, 5.0);
    EXPECT_NEAR(late->callsOf(Call::readAhead)[0].t0, 1.5, 1e-12);
    EXPECT_TRUE(far->callsOf(Call::readAhead).empty()) << "only the bucket of the time";
}
