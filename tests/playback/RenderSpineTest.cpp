// The render spine as a device drives it: stream times through the play
// head, block after block, compared sample for sample with an expectation
// computed here from the rules alone; then the same kind of graph under the
// allocation counter, and live MIDI injected from another thread.
#include "playback/audionodes/CombiningAudioNode.h"
#include "playback/audionodes/FadeInOutAudioNode.h"
#include "playback/audionodes/MidiAudioNode.h"
#include "playback/audionodes/MixerAudioNode.h"
#include "playback/audionodes/PlayHeadAudioNode.h"

#include "PlaybackTestNodes.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace playbacktest;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// Times are in seconds. start and end lie on the chain's own timeline, and offset is subtracted
// from the time within the input to get the source position.
struct InputSpec
{
    double start, end, offset;
};

struct ChainSpec
{
    // Added to the edit time before the inputs are looked up: with 0.02, edit time 0.5 reads the
    // chain at 0.52.
    double timeOffset;
    std::vector<InputSpec> inputs; // in start order
};

// The fade-in runs from time 0 to inLength, the fade-out from outStart for outLength. Beyond
// either end the gain is held at 0 or 1.
struct FadeSpec
{
    double inLength, outStart, outLength;
    int inShape, outShape;
};

// Maps a linear gain to the fade shape. At 0.5, shape 2 gives about 0.707, shape 3 about 0.293,
// and shape 4, which blends those two by g, 0.5; other values stay linear. The product is formed
// in float before it is widened, and such rounding counts because the blocks are compared exactly.
float curve(int shape, float g)
{
    const double x = (double) (g * 1.5707964f);
    switch (shape)
    {
        case 2: return (float) std::sin(x);
        case 3: return 1.0f - (float) std::cos(x);
        case 4: return g * (float) std::sin(x) + (1.0f - g) * (1.0f - (float) std::cos(x));
        default: return g;
    }
}

double clamp01(double g)
{
    // The value passes through float on purpose of the comparison: the double returned carries
    // float precision. A NaN fails the first test and becomes 0.
    const float f = (float) g;
    return f > 0.0f ? (f < 1.0f ? (double) f : 1.0) : 0.0;
}

using Block = std::vector<std::vector<float>>; // [channel][sample]

// Multiplies count samples by a gain that moves from g0 towards g1 without reaching it: four
// samples from 0 to 1 get 0, 0.25, 0.5 and 0.75 before shaping. The float step is added up again
// and again, since computing g0 + i * delta could round differently. Each channel starts over at
// g0.
void ramp(Block& b, int from, int count, int shape, double g0, double g1)
{
    if (count <= 0)
        return;
    const float delta = (float) ((g1 - g0) / count);
    for (auto& ch : b)
    {
        float g = (float) g0;
        for (int i = 0; i < count; ++i)
        {
            ch[(size_t) (from + i)] *= curve(shape, g);
            g += delta;
        }
    }
}

/** What the graph should produce, worked out from the node rules. */
struct Expectation
{
    std::vector<ChainSpec> chains;
    FadeSpec fade;
    double loopStart, loopEnd;
    // The end of the previous block in edit time; the next block's start is compared with it to
    // detect a jump.
    double lastEnd;
    bool wasPlaying = false;
    int wraps = 0, jumps = 0;

    /** A chain's inputs added into b over [a, e) in m samples from p. */
    void chainPart(const ChainSpec& chain, double a, double e, int m, int p, Block& b) const
    {
        const double s = a + chain.timeOffset, en = e + chain.timeOffset;
        // An empty or reversed range adds nothing, which also keeps the divisions by en - s below
        // valid.
        if (!(en > s))
            return;
        for (const auto& in : chain.inputs)
        {
            if (in.end <= s)
                continue;
            // Leaving the loop here is right only because the inputs are sorted by start.
            if (in.start >= en)
                break;
            // Take m = 512 over the range 0 to 1 and an input from 0.25 to 0.75: count becomes
            // 384, skip 128, and after the subtraction 256 samples remain, written from p + 128.
            int count = m;
            if (en > in.end)
                count = (int) std::trunc(m * (in.end - s) / (en - s)
                                         + 1.0e-6); // a float hair below a whole sample counts as it
            int skip = 0;
            double localStart = s - in.start;
            if (s < in.start)
            {
                skip = (int) std::trunc(m * (in.start - s) / (en - s) + 1.0e-6);
                count -= skip;
                localStart = 0.0;
            }
            // The source position can be negative: at the start of an input with offset 0.1 it is
            // -4410, while an offset of -0.3 gives 13230.
            const long long p0 = std::llround((localStart - in.offset) * rate);
            // Samples are added, not assigned, so inputs that overlap in time sum up.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                    b[(size_t) c][(size_t) (p + skip + i)] += sourceSample(p0 + i, c);
        }
    }

    // Computes the expected output for one block and remembers its end. It must be called once per
    // rendered block and in the same order, or the jump detection compares with the wrong time.
    Block block(double t0, double t1, int n)
    {
        // After a loop wrap lastEnd is already the wrapped time, so the following block continues
        // from it and is not taken for a jump.
        bool jumped = std::fabs(lastEnd - t0) > 0.1;
        lastEnd = t1;
        // The first block starts exactly at lastEnd, so without this flag it would miss the ramp
        // that a start from silence gets.
        if (!wasPlaying)
        {
            wasPlaying = true;
            jumped = true;
        }
        jumps += jumped ? 1 : 0;

        // each chain on its own, then mixed: the last chain first, the others added
        Block mix(2, std::vector<float>((size_t) n, 0.0f));
        // Float sums can depend on their order, so the chains are added in this fixed order. The
        // condition decrements k before the body, which runs the index down to 0 without an
        // unsigned underflow.
        for (size_t k = chains.size(); k-- > 0;)
        {
            Block out(2, std::vector<float>((size_t) n, 0.0f));
            // An end before the start means that the block crosses the loop point.
            if (t1 < t0)
            {
                ++wraps;
                const double d = loopEnd - t0;
                // With 0.01 s left before the loop end, 441 samples come from there and the
                // remaining 71 of a 512-sample block start at loopStart.
                const int first = (int) std::lround(d * rate);
                chainPart(chains[k], t0, loopEnd, first, 0, out);
                chainPart(chains[k], loopStart, t1, n - first, first, out);
            }
            else
            {
                chainPart(chains[k], t0, t1, n, 0, out);
                if (jumped) // de-click from silence
                {
                    // For 512 samples the ramp covers 64. Its first sample is silenced, the last
                    // gets 63/64, and the rest of the block is untouched.
                    const int m = std::min(64, n / 2);
                    for (auto& ch : out)
                    {
                        double a = 0.0;
                        for (int i = 0; i < m; ++i)
                        {
                            ch[(size_t) i] = (float) (ch[(size_t) i] * a);
                            a += 1.0 / m;
                        }
                    }
                }
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    mix[(size_t) c][(size_t) i] += out[(size_t) c][(size_t) i];
        }
        // The loop above counted the wrap once per chain; with two chains it added 2, and taking
        // off 1 leaves one per block.
        if (t1 < t0)
            wraps -= (int) chains.size() - 1;

        // the edit's fade over the mix, each side of a loop point with its own times
        if (t1 < t0)
        {
            // Rounded the same way as the split inside the chains, so that both sides of the fade
            // meet at the same sample.
            const int first = (int) std::lround((loopEnd - t0) * rate);
            fadePart(mix, 0, first, t0, loopEnd);
            fadePart(mix, first, n - first, loopStart, t1);
        }
        else
        {
            fadePart(mix, 0, n, t0, t1);
        }
        return mix;
    }

    // Applies the two fades one after the other, so a block that touches both is multiplied by
    // both.
    void fadePart(Block& b, int from, int n, double t0, double t1) const
    {
        if (t0 < fade.inLength)
        {
            // While the whole range lies in the fade-in, the gain runs between the two clamped
            // ratios: with inLength 0.8, time 0.5 gives 0.625. If the range passes the end, only
            // the share of samples before it is ramped, up to 1, and the others keep full level.
            if (t1 < fade.inLength)
                ramp(b, from, n, fade.inShape, clamp01(t0 / fade.inLength), clamp01(t1 / fade.inLength));
            else
                ramp(b, from, (int) std::lround(n * (fade.inLength - t0) / (t1 - t0)), fade.inShape,
                     clamp01(t0 / fade.inLength), 1.0);
        }
        if (t1 > fade.outStart)
        {
            // With the fade-out from 1.3 over 1.0 s, the loop end at 1.5 gives a gain of 0.8.
            const double g1 = clamp01(1.0 - (t1 - fade.outStart) / fade.outLength);
            if (t0 <= fade.outStart)
            {
                // Samples before outStart are left alone; the ramp starts at 1 on the first sample
                // after them.
                const int skip = (int) std::lround(n * (fade.outStart - t0) / (t1 - t0));
                ramp(b, from + skip, n - skip, fade.outShape, 1.0, g1);
            }
            else
            {
                ramp(b, from, n, fade.outShape, clamp01(1.0 - (t0 - fade.outStart) / fade.outLength), g1);
            }
        }
    }
};

AudioNode* buildChain(const ChainSpec& spec)
{
    // The nesting mirrors Expectation: the combining node supplies the offset and the inputs, and
    // the play-head node around it handles loop points and jumps for this chain.
    auto* comb = new CombiningAudioNode(spec.timeOffset);
    for (const auto& in : spec.inputs)
        comb->addInput(in.start, in.end, in.offset, new SourceNode(2, rate));
    return new PlayHeadAudioNode(comb, nullptr);
}

using RenderSpineTest = PlayHeadFixture;
} // namespace

TEST_F(RenderSpineTest, BlockByBlockRenderEqualsTheExpectationExactly)
{
    // Inputs overlap in both chains, their edges fall inside blocks, and the offsets include
    // positive and negative ones.
    const std::vector<ChainSpec> chains = {
        { 0.0, { { 0.0, 0.7, 0.0 }, { 0.65, 1.2, 0.1 }, { 1.1, 3.0, -0.3 } } },
        { 0.02, { { 0.4, 1.45, 0.05 }, { 1.2123, 1.31, 0.0 } } },
    };
    // Both fades touch the loop from 0.5 to 1.5: the fade-in ends at 0.8 and the fade-out begins
    // at 1.3, so a wrap goes from one straight into the other.
    const FadeSpec fade { 0.8, 1.3, 1.0, 2, 3 };

    auto* mixer = new MixerAudioNode();
    for (const auto& c : chains)
        mixer->addInput(buildChain(c));
    FadeInOutAudioNode root(mixer, fade.inLength, fade.outStart, fade.outLength, fade.inShape, fade.outShape);

    PlayHead& ph = playHead();
    ph.setStreamTime(0.0);
    ph.setPosition(0.5);
    AudioNodeProperties props;
    root.getNodeProperties(props);
    root.prepareToPlay(0.5, rate, blockSize);
    ph.play(0.5, 1.5, true);
    ASSERT_TRUE(ph.isLooping());

    // The last value sets lastEnd to the start position, so the first jump counted comes from
    // starting and not from a gap.
    Expectation expect { chains, fade, 0.5, 1.5, 0.5 };
    SampleBuffer out(2, blockSize);

    // 150 blocks last about 1.74 s. Playback from 0.5 wraps after one second, near block 86; the
    // move to 1.3 at block 120 leaves 0.2 s to the loop end, and the remaining 0.35 s cross it
    // again.
    for (int b = 0; b < 150; ++b)
    {
        if (b == 120)
            ph.setPosition(1.3); // the user moves the cursor: a jump

        // Derived from the block number each time, so rounding does not build up. The play head
        // gets the stream time before it is asked to convert.
        const double stream = b * blockSize / rate;
        ph.setStreamTime(stream);
        const double t0 = ph.streamTimeToEditTime(stream);
        const double t1 = ph.streamTimeToEditTime(stream + blockSize / rate);

        root.renderBlock(t0, t1, &out, 0, blockSize, nullptr, 0.0, false);
        // Uses the same t0 and t1 as the render, so the comparison covers the graph and not the
        // play head's time conversion.
        const Block expected = expect.block(t0, t1, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ(out.getReadPointer(c)[i], expected[(size_t) c][(size_t) i])
                    << "block " << b << " (" << t0 << " .. " << t1 << ") channel " << c << " sample " << i;
    }

    EXPECT_EQ(expect.wraps, 2) << "the run crosses the loop point twice";
    EXPECT_EQ(expect.jumps, 2) << "the start and one jump";
}

//==============================================================================
namespace
{
/** 32 audio chains, each a play-head node over a fade over a combining node
    of sources (fades crossing blocks), and a MIDI clip chain. */
MixerAudioNode* buildBigGraph(SharedMidiVolume* volume)
{
    auto* mixer = new MixerAudioNode();

    for (int k = 0; k < 32; ++k)
    {
        auto* comb = new CombiningAudioNode(0.001 * k);
        for (int i = 0; i < 6; ++i)
        {
            // Inputs start 0.3 s apart and last 0.45 s, so neighbours overlap by 0.15 s; k shifts
            // each chain a little, so that the edges do not all fall into the same block.
            const double start = 0.3 * i + 0.01 * k;
            comb->addInput(start, start + 0.45, 0.005 * i, new SourceNode(2, rate));
        }
        // The shapes cycle through 1 to 4, with the fade-out one ahead of the fade-in: k = 3 fades
        // in with 4 and out with 1.
        auto* fade = new FadeInOutAudioNode(comb, 0.7 + 0.01 * k, 2.0 + 0.01 * k, 0.9, 1 + k % 4, 1 + (k + 1) % 4);
        mixer->addInput(new PlayHeadAudioNode(fade, nullptr));
    }

    VOKA::MidiMessageSequence seq;
    for (int i = 0; i < 40; ++i)
    {
        // Controllers 7, 8 and 9 take turns, and the notes 40 to 79 last 0.5 s at a spacing of
        // 0.07 s, so about seven sound together when a jump lands among them.
        seq.addEvent(VOKA::MidiMessage(VOKA::MidiMessage::controllerEvent(1, 7 + i % 3, i), 0.05 * i));
        seq.addEvent(VOKA::MidiMessage(VOKA::MidiMessage::noteOn(1, 40 + i, (VOKA::uint8) 90), 0.07 * i));
        seq.addEvent(VOKA::MidiMessage(VOKA::MidiMessage::noteOff(1, 40 + i), 0.07 * i + 0.5));
    }
    auto* midiComb = new CombiningAudioNode();
    midiComb->addInput(0.0, 4.0, 0.0, new MidiAudioNode(seq, 1, 4.0, volume));
    mixer->addInput(new PlayHeadAudioNode(midiComb, nullptr));
    return mixer;
}

// Plays the part of the audio device: it advances the stream time by one block per render. The
// play head and root are references and must outlive it.
struct Device
{
    PlayHead& ph;
    AudioNode& root;
    // Keeps counting across calls of run, so the stream time never goes back between the warm-up
    // and the measured run.
    int block = 0;
    int n;
    SampleBuffer out;
    MidiMessageArray midi;
    long long midiSeen = 0;

    Device(PlayHead& p, AudioNode& r, int blockSamples) : ph(p), root(r), n(blockSamples), out(2, blockSamples) {}

    void render()
    {
        const double stream = (double) block++ * n / rate;
        ph.setStreamTime(stream);
        const double t0 = ph.streamTimeToEditTime(stream);
        const double t1 = ph.streamTimeToEditTime(stream + n / rate);
        root.renderBlock(t0, t1, &out, 0, n, &midi, 0.0, false);
        midiSeen += midi.size();
    }

    /** Steady play with one jump, loop wraps and a stretch of scrubbing. */
    void run(int blocks)
    {
        // For 10000 blocks the jump comes at 2500 and the scrubbing lasts from 5000 to 5060. Fewer
        // than 121 blocks would end the run before dragging is switched off.
        for (int b = 0; b < blocks; ++b)
        {
            if (b == blocks / 4)
                ph.setPosition(3.1); // a jump
            if (b == blocks / 2)
            {
                ph.setUserDragging(true);
                ph.setPosition(1.7);
            }
            if (b == blocks / 2 + 60)
                ph.setUserDragging(false);
            render();
        }
    }
};
} // namespace

TEST_F(RenderSpineTest, SteadyRenderingJumpsLoopsAndScrubbingAllocateNothing)
{
    std::unique_ptr<MixerAudioNode> root(buildBigGraph(new SharedMidiVolume(-3.0f)));
    PlayHead& ph = playHead();
    ph.setStreamTime(0.0);
    ph.setPosition(0.5);
    AudioNodeProperties props;
    root->getNodeProperties(props);
    constexpr int n = 64;
    root->prepareToPlay(0.5, rate, n);
    ph.play(0.5, 4.5, true);

    Device device(ph, *root, n);
    // The first run may allocate, for example while buffers grow, and is therefore kept out of the
    // count.
    device.run(3000); // warm-up: the same events as the measured run

    const long long midiBefore = device.midiSeen;
    // Created after the warm-up and right before the measured run, so that graph building and the
    // first blocks are not counted.
    testsupport::AllocationCounter counter;
    // 10000 blocks of 64 samples last about 14.5 s, against a loop of 4 s.
    device.run(10000);
    EXPECT_EQ(counter.allocations(), 0u) << counter.bytes() << " bytes";

    EXPECT_GT(device.midiSeen - midiBefore, 200) << "the MIDI chain played and was chased";
    // Together with the MIDI count this shows that the graph was really producing output, as an
    // idle one would pass the allocation check too.
    EXPECT_GT(device.out.getMaxMagnitude(0, n), 0.0f);
    root->releaseResources();
}

TEST_F(RenderSpineTest, InjectingFromAnotherThreadPlaysEveryMessageOnce)
{
    // Its address links the two sides: the node is built with it and the injecting thread passes
    // the same pointer.
    FakeTrack track;
    auto* probe = new ProbeNode(nullptr, 0.1f);
    PlayHeadAudioNode node(probe, &track);
    PlayHead& ph = playHead();
    ph.setStreamTime(0.0);
    // A long range without looping, so that playback neither wraps nor ends while messages are
    // still arriving.
    ph.play(1.0, 1000.0, false);
    AudioNodeProperties props;
    node.getNodeProperties(props);
    node.prepareToPlay(1.0, rate, 128);

    constexpr int numMessages = 3000;
    // Written by the injecting thread and read by this one, hence atomic, as is the counter below.
    std::atomic<bool> done { false };
    std::atomic<int> accepted { 0 };
    std::thread injector([&] {
        // The index is spread over the three bytes of a note-on: 2999 becomes channel bits 7, note
        // 55 and velocity 2. Velocity starts at 1, because a note-on with velocity 0 counts as a
        // note-off.
        for (int i = 0; i < numMessages; ++i)
            if (PlayHeadAudioNode::injectMidiMessage(
                    &track, new VOKA::MidiMessage(0x90 | (i / 128 % 16), i % 128, 1 + i / 2048)))
                ++accepted;
        done = true;
    });

    std::vector<int> seen(numMessages, 0);
    Device device(ph, node, 128);
    // Runs once after each render. A message found in the array on two passes would be counted
    // twice and fail the final check.
    auto collect = [&] {
        for (int i = 0; i < device.midi.size(); ++i)
        {
            const VOKA::MidiMessage& m = *device.midi[i];
            // Markers carry no index, so decoding them would count a wrong message.
            if (isPlaybackMarker(m))
                continue;
            const auto* d = m.getRawData();
            // Reverses the packing: (2 - 1) * 2048 + 7 * 128 + 55 is 2999 again.
            const int id = (d[2] - 1) * 2048 + (d[0] & 0x0F) * 128 + d[1];
            // Keeps the index below in range. Within the lambda a failure leaves only the lambda,
            // and the test goes on.
            ASSERT_TRUE(id >= 0 && id < numMessages);
            ++seen[(size_t) id];
        }
    };

    while (!done)
    {
        device.render();
        collect();
    }
    // Joined before the last render, so that no message can arrive after it.
    injector.join();
    device.render(); // whatever was still waiting
    collect();

    // Checked apart from the counts: a refused message shows up here, while a lost or repeated one
    // shows up in the loop below.
    EXPECT_EQ(accepted.load(), numMessages);
    for (int i = 0; i < numMessages; ++i)
        ASSERT_EQ(seen[(size_t) i], 1) << "message " << i;
}
