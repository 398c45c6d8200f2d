/*
 * Renders clips through the audio nodes they create and compares the output sample by sample with
 * the known pattern in the source file. A clip is placed on a time line under a play-head node, or
 * its node is rendered directly for previews, and the render helper prepares the node, pulls
 * blocks into one buffer and releases it. The play head is shared by the whole program, so it is
 * replaced before each test and deleted after it. The source is also loaded completely beforehand,
 * as the comparisons leave no room for a block whose data is late.
 */
#include "playback/PlayHead.h"
#include "playback/audionodes/CombiningAudioNode.h"
#include "playback/audionodes/FadeInOutAudioNode.h"
#include "playback/audionodes/PlayHeadAudioNode.h"
#include "playback/audionodes/WaveAudioNode.h"
#include "tests/wave/WaveClipTestSupport.h"

using namespace VOKA;
using namespace wavetests;

namespace
{
constexpr double rate = 44100.0;
// Ten milliseconds at this rate, so a hundred blocks make one second and block counts convert
// easily to time.
constexpr int blockSize = 441;

class WaveClipPlaybackTest : public WaveClipTest
{
protected:
    String source;

    void SetUp() override
    {
        WaveClipTest::SetUp();
        // Drops a play head left over from elsewhere, so that the next call starts from a new one
        // and no earlier position carries over.
        delete PlayHead::getInstance();
        PlayHead::getInstance()->play(0.0, 1000.0, false);
        source = addSource("src.wav", 2, 88200); // two seconds
        loadWholeFile(AudioFile(VOKA::File(home.file("src.wav").c_str()), 0));
    }

    void TearDown() override
    {
        // Goes before the base class clears up, in the reverse order of SetUp.
        delete PlayHead::getInstance();
        WaveClipTest::TearDown();
    }

    /** The clip's node on the time line under a play-head node without a track, as a graph puts it. */
    static std::unique_ptr<AudioNode> placeOnTimeLine(WaveAudioClip& clip)
    {
        auto* combining = new CombiningAudioNode();
        combining->addInput(clip.getStart(), clip.getEnd(), 0.0, clip.createAudioNode(false));
        return std::make_unique<PlayHeadAudioNode>(combining, nullptr);
    }

    /** Renders from t0 in blocks of blockSize into one buffer; between blocks calls between(block). */
    template<typename Between>
    static SampleBuffer render(AudioNode& node, double t0, int numBlocks, Between between)
    {
        AudioNodeProperties p;
        node.getNodeProperties(p);
        node.prepareToPlay(t0, rate, blockSize);
        SampleBuffer out(2, blockSize * numBlocks);
        // The callback runs before its block is rendered, so a change made in between(1) can be
        // heard from the first sample of block 1. The start time is worked out from the block
        // number, not added up, which keeps rounding errors from growing over a long render.
        for (int b = 0; b < numBlocks; ++b)
        {
            between(b);
            const double start = t0 + (double) b * blockSize / rate;
            node.renderBlock(start, start + blockSize / rate, &out, b * blockSize, blockSize, nullptr, 0.0, false);
        }
        node.releaseResources();
        return out;
    }

    static SampleBuffer render(AudioNode& node, double t0, int numBlocks)
    {
        return render(node, t0, numBlocks, [](int) {});
    }
};
} // namespace

TEST_F(WaveClipPlaybackTest, AClipPlaysTheFileFromItsOffsetExactly)
{
    auto* clip = addOver(source, 1.0, 0.5, 0.25);
    auto node = placeOnTimeLine(*clip);
    const SampleBuffer out = render(*node, 0.9, 80); // 0.9 .. 1.7 s

    // Rendering starts 0.1 s before the clip, hence 4410 silent samples, then 0.5 s or 22050
    // samples of sound. The offset of 0.25 s is sample 11025 of the file.
    const int clipStart = 4410, clipEnd = 4410 + 22050;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float expected = i >= clipStart && i < clipEnd ? patternSample(c, 11025 + i - clipStart) : 0.0f;
            ASSERT_EQ(out.getReadPointer(c)[i], expected) << c << " " << i;
        }
}

TEST_F(WaveClipPlaybackTest, EveryFadeShapeScalesTheSourceByItsCurve)
{
    for (int shape = 1; shape <= 4; ++shape)
    {
        auto* clip = addOver(source, 0.0, 1.0, 0.25,
                             ("fadeIn=\"0.3\" fadeOut=\"0.2\" fadeInType=\"" + std::to_string(shape)
                              + "\" fadeOutType=\"" + std::to_string(shape) + "\"")
                                 .c_str());
        auto node = placeOnTimeLine(*clip);
        const SampleBuffer out = render(*node, 0.0, 100);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 44100; ++i)
            {
                // The fade-in runs from 0 to 0.3 s and the fade-out over the last 0.2 s, with the
                // curve read backwards: at 0.15 s and at 0.9 s both are half way, at 0.5.
                const double t = i / rate;
                float gain = 1.0f;
                if (t < 0.3)
                    gain = getFadeCurveGain((float) (t / 0.3), shape);
                else if (t > 0.8)
                    gain = getFadeCurveGain((float) ((1.0 - t) / 0.2), shape);
                const float source = patternSample(c, 11025 + i);
                ASSERT_NEAR(out.getReadPointer(c)[i], source * gain, 2e-6 + 1e-5 * std::abs(source))
                    << "shape " << shape << " channel " << c << " sample " << i;
            }
        // Takes the clip off the track, so that the next shape doesn't add another one at the same
        // place.
        track->removeClip(clip, false);
    }
}

TEST_F(WaveClipPlaybackTest, GainAndPanChangesReachThePlayingNodeAtTheNextBlock)
{
    auto* clip = addOver(source, 0.0, 1.0, 0.0);
    auto node = placeOnTimeLine(*clip);
    const SampleBuffer out = render(*node, 0.0, 3, [clip](int block) {
        if (block == 1)
            clip->setGainDb(-6.0f, false);
        if (block == 2)
            clip->setPan(0.5f, false);
    });

    // Block 0 has no change, block 1 the gain and block 2 gain and pan together. The new level
    // applies to a whole block without a ramp. With g near 0.5, a pan of 0.5 leaves about 0.25 on
    // the left and 0.75 on the right.
    const float g = dbToGain(-6.0f);
    for (int i = 0; i < blockSize; ++i)
    {
        EXPECT_EQ(out.getReadPointer(0)[i], patternSample(0, i));
        EXPECT_FLOAT_EQ(out.getReadPointer(0)[blockSize + i], patternSample(0, blockSize + i) * g);
        EXPECT_FLOAT_EQ(out.getReadPointer(1)[blockSize + i], patternSample(1, blockSize + i) * g);
        EXPECT_FLOAT_EQ(out.getReadPointer(0)[2 * blockSize + i], patternSample(0, 2 * blockSize + i) * (g - 0.5f * g));
        EXPECT_FLOAT_EQ(out.getReadPointer(1)[2 * blockSize + i], patternSample(1, 2 * blockSize + i) * (g + 0.5f * g));
    }
}

// The outermost node shows whether a fade is in use: a plain clip gives the wave node itself, and
// a single fade at either end is enough to wrap it.
TEST_F(WaveClipPlaybackTest, AFadeNodeOnlyWhenAFadeIsUsed)
{
    auto* plain = addOver(source, 0.0, 1.0);
    std::unique_ptr<AudioNode> node(plain->createAudioNode(false));
    EXPECT_NE(dynamic_cast<WaveAudioNode*>(node.get()), nullptr);

    // stored fades on a clip of no length are used as none
    auto* empty = addOver(source, 3.0, 0.0, 0.0, "fadeIn=\"1\"");
    EXPECT_EQ(empty->getFadeIn(), 0.0);
    std::unique_ptr<AudioNode> emptyNode(empty->createAudioNode(false));
    EXPECT_NE(dynamic_cast<WaveAudioNode*>(emptyNode.get()), nullptr);

    auto* faded = addOver(source, 5.0, 1.0, 0.0, "fadeOut=\"0.5\"");
    std::unique_ptr<AudioNode> fadedNode(faded->createAudioNode(false));
    EXPECT_NE(dynamic_cast<FadeInOutAudioNode*>(fadedNode.get()), nullptr);
}

// The whole-source preview starts at the file's beginning and leaves out the clip's offset, gain
// and fade. It has its own linear fade-in of 441 samples, so sample 220 comes out at about half
// level. After 88200 samples the file is over and the last 0.1 s is silent.
TEST_F(WaveClipPlaybackTest, APreviewPlaysTheWholeSourceAfterAShortFadeIn)
{
    auto* clip = addOver(source, 3.0, 0.5, 1.0, "fadeIn=\"0.2\" gain=\"-20\"");
    std::unique_ptr<AudioNode> preview(clip->createPreviewNode(true));
    const SampleBuffer out = render(*preview, 0.0, 210); // 2.1 s

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 441; ++i)
            ASSERT_NEAR(out.getReadPointer(c)[i], patternSample(c, i) * (i / 441.0f), 1e-5) << i;
        for (int i = 441; i < 88200; ++i)
            ASSERT_NEAR(out.getReadPointer(c)[i], patternSample(c, i), 1e-6) << "no clip gain, no clip fade: " << i;
        for (int i = 88200; i < out.getNumSamples(); ++i)
            ASSERT_EQ(out.getReadPointer(c)[i], 0.0f) << i;
    }

    // only the clip's own region otherwise
    std::unique_ptr<AudioNode> region(clip->createPreviewNode(false));
    const SampleBuffer part = render(*region, 0.0, 60);
    // The region starts at the clip's offset of 1 s, sample 44100 of the file. It lasts 0.5 s or
    // 22050 samples, so sample 23000 lies beyond its end.
    EXPECT_EQ(part.getReadPointer(0)[1000], patternSample(0, 44100 + 1000));
    EXPECT_EQ(part.getReadPointer(0)[23000], 0.0f) << "past the clip's half second";
}
