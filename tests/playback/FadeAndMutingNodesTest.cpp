/*
 * Checks how a fade node shapes a constant input and how a track muting node falls silent and
 * recovers. The fade tests start with a running play head and compare rendered samples with a
 * small model: a gain stepped once per sample, then bent by a curve. The muting tests change a
 * flag on a fake track between blocks. They look at the audio and MIDI buffers as well as the
 * calls that reached the probe used as input.
 */
#include "playback/audionodes/FadeInOutAudioNode.h"
#include "playback/audionodes/TrackMutingAudioNode.h"

#include "PlaybackTestNodes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace playbacktest;

namespace
{
// Bends a linear gain g into the curve of a shape; x runs from 0 to a quarter turn. For g = 0.5,
// shape 2 gives about 0.707, shape 3 about 0.293 and shape 4, which blends those two by g, about
// 0.5. Shape 1 takes the default and stays linear.
float factor(int shape, float g)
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

/** The value of sample i of a ramp of count samples from startGain to endGain
    applied to a constant input. */
float ramped(float input, int shape, double startGain, double endGain, int count, int i)
{
    // The step is added repeatedly in float, since start + i * delta could round differently and
    // the results are compared exactly. From 0.5 to 0.6 over 100 samples the step is 0.001: sample
    // 0 has 0.5, the last about 0.599, and the end gain itself is not reached.
    const float delta = (float) ((endGain - startGain) / count);
    float g = (float) startGain;
    for (int k = 0; k < i; ++k)
        g += delta;
    return input * factor(shape, g);
}

struct FadeTest : PlayHeadFixture
{
    void SetUp() override
    {
        PlayHeadFixture::SetUp();
        playHead().play(0.0, 1000.0, false);
    }
};
} // namespace

TEST_F(FadeTest, RampsWhereTheBlockMeetsAFade)
{
    struct Case
    {
        const char* name;
        double fadeIn, fadeOutStart, fadeOutLength;
        double t0, t1;
        int n;
        // The ramp's place is in samples from the start of the block, and the gains are linear,
        // before the shape is applied.
        int rampStart, rampCount;
        double startGain, endGain;
    };
    // Ramp positions follow from the share of the block's time. From 0.95 to 1.05 s, a fade-in
    // ending at 1 s covers half of 100 samples, hence 50 samples from 0.95 to 1. From 8.9 to 9.1
    // s, the fade-out starts at sample 100 of 200 and has come down to 0.9.
    const Case cases[] = {
        { "inside the fade-in", 1.0, 9.0, 1.0, 0.5, 0.6, 100, 0, 100, 0.5, 0.6 },
        { "across the fade-in's end", 1.0, 9.0, 1.0, 0.95, 1.05, 100, 0, 50, 0.95, 1.0 },
        { "across the fade-out's start", 1.0, 9.0, 1.0, 8.9, 9.1, 200, 100, 100, 1.0, 0.9 },
        { "inside the fade-out", 1.0, 9.0, 1.0, 9.5, 9.6, 100, 0, 100, 0.5, 0.4 },
    };

    for (int shape : { 1, 2, 3, 4 })
        for (bool add : { false, true })
            for (const auto& c : cases)
            {
                FadeInOutAudioNode node(new ProbeNode(nullptr, 0.5f), c.fadeIn, c.fadeOutStart, c.fadeOutLength, shape,
                                        shape);
                node.prepareToPlay(0.0, 44100.0, 256);
                // Leaves two spare samples on either side of the block, which is rendered from
                // index 2. The fill of 1 shows both whether adding keeps the old content and
                // whether replacing removes it.
                SampleBuffer dest(2, c.n + 4);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < c.n + 4; ++i)
                        dest.getWritePointer(ch)[i] = 1.0f;

                node.renderBlock(c.t0, c.t1, &dest, 2, c.n, nullptr, 0.0, add);

                const float base = add ? 1.0f : 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                {
                    // The samples right next to the block must be untouched.
                    EXPECT_EQ(dest.getReadPointer(ch)[1], 1.0f);
                    EXPECT_EQ(dest.getReadPointer(ch)[c.n + 2], 1.0f);
                    for (int i = 0; i < c.n; ++i)
                    {
                        const bool inRamp = i >= c.rampStart && i < c.rampStart + c.rampCount;
                        // Outside the ramp the input passes at full level.
                        const float expected =
                            base
                            + (inRamp ? ramped(0.5f, shape, c.startGain, c.endGain, c.rampCount, i - c.rampStart)
                                      : 0.5f);
                        ASSERT_EQ(dest.getReadPointer(ch)[2 + i], expected)
                            << c.name << " shape " << shape << (add ? " adding" : " replacing") << " sample " << i;
                    }
                }
            }
}

// Extending a fade's line beyond its ends would leave the range: at -0.05 s a 1 s fade-in would
// give -0.05, and at 10.05 s the fade-out would too. These blocks check that the gain is held
// within 0 and 1.
TEST_F(FadeTest, GainsStayBetweenSilenceAndUnity)
{
    struct Case
    {
        const char* name;
        double fadeIn, fadeOutStart, fadeOutLength;
        double t0, t1;
        // When set, each sample must be exactly zero; otherwise only the range is checked.
        bool silent;
    };
    // The lead-in before 0 s, a fade-in of 0 s, and blocks after the
    // fade-out's end.
    const Case cases[] = {
        { "lead-in", 1.0, 9.0, 1.0, -0.2, -0.1, true },
        { "lead-in across 0 s", 1.0, 9.0, 1.0, -0.05, 0.05, false },
        { "no fade-in, lead-in", 0.0, 9.0, 1.0, -0.2, -0.1, true },
        { "no fade-in, across 0 s", 0.0, 9.0, 1.0, -0.05, 0.05, false },
        { "across the fade-out's end", 1.0, 9.0, 1.0, 9.95, 10.05, false },
        { "after the fade-out", 1.0, 9.0, 1.0, 10.5, 10.6, true },
        { "long after the fade-out", 1.0, 9.0, 1.0, 500.0, 500.1, true },
    };

    for (int shape : { 1, 2, 3, 4 })
        for (const auto& c : cases)
        {
            FadeInOutAudioNode node(new ProbeNode(nullptr, 0.5f), c.fadeIn, c.fadeOutStart, c.fadeOutLength, shape,
                                    shape);
            node.prepareToPlay(0.0, 44100.0, 256);
            SampleBuffer dest(2, 100);
            node.renderBlock(c.t0, c.t1, &dest, 0, 100, nullptr, 0.0, false);

            for (int i = 0; i < 100; ++i)
            {
                const float v = dest.getReadPointer(0)[i];
                // The probe plays 0.5, so that is the level at unity gain. A NaN fails here as
                // well, because both comparisons are false for it.
                ASSERT_TRUE(v >= 0.0f && v <= 0.5f) << c.name << " shape " << shape << " sample " << i << ": " << v;
                if (c.silent)
                {
                    ASSERT_EQ(v, 0.0f) << c.name << " shape " << shape << " sample " << i;
                }
            }
        }
}

// Covers two ways to need no ramp: a stopped play head at 0.5 s, inside the fade-in, and a running
// one at 3 s, between the fade-in's end at 1 s and the fade-out's start at 9 s.
TEST_F(FadeTest, NothingIsAppliedWhileStoppedOrBetweenTheFades)
{
    for (bool stopped : { true, false })
    {
        if (stopped)
            playHead().stop();
        else
            playHead().play(0.0, 100.0, false);

        auto* probe = new ProbeNode(nullptr, 0.5f);
        FadeInOutAudioNode node(probe, 1.0, 9.0, 1.0, 1, 1);
        node.prepareToPlay(0.0, 44100.0, 256);
        SampleBuffer dest(2, 100);
        MidiMessageArray midi;
        // Adding, a MIDI buffer and an offset of 0.25 are passed so that a change to any of them
        // on the way to the probe would show.
        node.renderBlock(stopped ? 0.5 : 3.0, stopped ? 0.6 : 3.1, &dest, 0, 100, &midi, 0.25, true);

        // Stops the test before element 0 is read from an empty list.
        ASSERT_EQ(probe->callsOf(Call::render).size(), 1u);
        const Call r = probe->callsOf(Call::render)[0];
        EXPECT_TRUE(r.addToDest) << "passed on unchanged";
        EXPECT_EQ(r.midiTimeOffset, 0.25);
        EXPECT_TRUE(r.hasMidi);
    }
}

//==============================================================================
TEST(TrackMutingAudioNode, FallingSilentSendsOneMarker)
{
    // The node is given the track's address, so the track is declared first and outlives it.
    // Changing the flag below affects the next block.
    FakeTrack track;
    auto* probe = new ProbeNode(nullptr, 0.5f);
    TrackMutingAudioNode node(&track, probe);

    SampleBuffer dest(2, 32);
    MidiMessageArray midi;
    node.renderBlock(0.0, 0.1, &dest, 0, 32, &midi, 0.0, false);
    EXPECT_EQ(dest.getReadPointer(0)[5], 0.5f);
    EXPECT_EQ(probe->callsOf(Call::render).size(), 1u);

    track.editAudible = false;
    // The pattern and the old note make both buffers dirty, so the checks show that the audio is
    // cleared and the note is replaced by the marker. The offset of 0.03 must turn up as the
    // marker's time.
    fillPattern(dest);
    midi.addCopy(VOKA::MidiMessage(0x90, 60, 1), 0.0);
    node.renderBlock(0.1, 0.2, &dest, 0, 32, &midi, 0.03, false);
    ASSERT_EQ(midi.size(), 1);
    EXPECT_TRUE(isPlaybackMarker(*midi[0]));
    EXPECT_EQ(midi[0]->getTimeStamp(), 0.03);
    EXPECT_TRUE(dest.isClear());

    // The marker belongs to the change from audible to silent. The first of these blocks also has
    // to remove the marker still in the reused array.
    for (int block = 0; block < 3; ++block)
    {
        node.renderBlock(0.2, 0.3, &dest, 0, 32, &midi, 0.0, false);
        EXPECT_EQ(midi.size(), 0) << "later silent blocks carry none";
    }

    // muted and adding: the destination is left alone
    fillPattern(dest);
    midi.addCopy(VOKA::MidiMessage(0x90, 60, 1), 0.0);
    node.renderBlock(0.3, 0.4, &dest, 0, 32, &midi, 0.0, true);
    // The pattern is still there, the one event is the note just added, and the probe's count has
    // not moved since the first block: muted blocks do not reach the input.
    EXPECT_EQ(dest.getReadPointer(1)[4], 1005.0f);
    EXPECT_EQ(midi.size(), 1);
    EXPECT_EQ(probe->callsOf(Call::render).size(), 1u);

    // unmuted: the input plays again; chasing is never passed on
    track.editAudible = true;
    node.renderBlock(0.4, 0.5, &dest, 0, 32, &midi, 0.0, false);
    EXPECT_EQ(probe->callsOf(Call::render).size(), 2u);
    node.chaseEventsAt(1.0, &midi, true, 0.0);
    EXPECT_TRUE(probe->callsOf(Call::chase).empty());
}

TEST(TrackMutingAudioNode, FallingSilentWithoutMidiIsJustSilence)
{
    FakeTrack track;
    TrackMutingAudioNode node(&track, new ProbeNode(nullptr, 0.5f));
    // Set after the node is built, so its very first block is already silent. With no MIDI buffer
    // there is nowhere to put a marker, and only the audio is cleared.
    track.editAudible = false;
    SampleBuffer dest(2, 32);
    fillPattern(dest);
    node.renderBlock(0.0, 0.1, &dest, 0, 32, nullptr, 0.0, false);
    EXPECT_TRUE(dest.isClear());
}
