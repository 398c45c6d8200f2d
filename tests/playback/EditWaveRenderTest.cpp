// An edit of wave clips over a 16-bit fixture, rendered through the edit's
// render graph: the tracks' sum sample for sample, muting and soloing.

#include "misc/Utilities.h"
#include "playback/PlayHead.h"
#include "playback/audionodes/AudioNode.h"
#include "tests/wave/WaveClipTestSupport.h"

using namespace VOKA;
using namespace wavetests;

namespace
{
// At this rate a block of 441 samples lasts exactly 10 ms. The clip edges used below, at 0.5, 1
// and 1.5 seconds, therefore fall on block boundaries.
constexpr double rate = 44100.0;
constexpr int blockSize = 441;

class EditWaveRenderTest : public WaveClipTest
{
protected:
    String source;

    void SetUp() override
    {
        WaveClipTest::SetUp();
        source = addSource("src.wav", 2, 88200); // two seconds
        loadWholeFile(AudioFile(VOKA::File(home.file("src.wav").c_str()), 0));
    }

    // Builds a new graph for each call, so the edit's present mute and solo states apply. Without
    // a graph it returns an empty vector, which the caller's size check catches.
    std::vector<float> renderChannel(int channel, double seconds)
    {
        std::unique_ptr<AudioNode> graph(edit->createRenderGraph(nullptr, nullptr, true));
        EXPECT_NE(graph, nullptr);
        if (graph == nullptr)
            return {};
        graph->prepareToPlay(0.0, rate, blockSize);
        // A partial block at the end would be dropped. Two seconds give 88200 / 441 = 200 whole
        // blocks.
        const int numBlocks = (int) (seconds * rate) / blockSize;
        SampleBuffer out(2, blockSize);
        std::vector<float> samples;
        for (int b = 0; b < numBlocks; ++b)
        {
            // Worked out from the block number instead of summed up, so rounding errors do not
            // build up.
            const double start = (double) b * blockSize / rate;
            graph->renderBlock(start, start + blockSize / rate, &out, 0, blockSize, nullptr, 0.0, false);
            for (int i = 0; i < blockSize; ++i)
                samples.push_back(out.getReadPointer(channel)[i]);
        }
        graph->releaseResources();
        return samples;
    }
};

/** A clip's sample at frame i of the render: the source from its offset. */
float clipSample(int channel, int i, int startFrame, int lengthFrames, int offsetFrame)
{
    // The end is exclusive. The second clip below starts at frame 22050 with source frame 11025,
    // plays source frame 55124 at frame 66149 and is silent from 66150.
    return i >= startFrame && i < startFrame + lengthFrames ? patternSample(channel, offsetFrame + i - startFrame)
                                                            : 0.0f;
}
} // namespace

TEST_F(EditWaveRenderTest, ThreeTracksSumSampleForSampleAndObeyMuteAndSolo)
{
    edit->ensureNumberOfTracks(3, false);
    addOver(source, 0.0, 1.0, 0.0, "");
    addOver(source, 0.5, 1.0, 0.25, "");
    load("<CLIP type=\"wave\" source=\"" + source + "\" start=\"1\" length=\"0.5\" offset=\"1\"/>", edit->getTrack(2));
    // the second clip sits on track 2, which feeds track 1
    auto* second = track->getClip(1);
    // Index 1 is the later of the two clips added above.
    second->moveToTrack(1, false);
    edit->getTrack(1)->getOutput().setOutputByName("track 1", false);
    ASSERT_EQ(edit->getTrack(1)->getNumClips(), 1);

    // the sum leaves through the master volume (-3 dB in a new edit, centred)
    float gain = 0.0f, right = 0.0f;
    // The exact gain is taken from the edit for the comparisons; the rounded 0.708 only confirms
    // the level.
    panVolumeToGains(edit->getMasterVolume()->getVolumeSliderPos(), gain, right, edit->getMasterVolume()->getPan());
    ASSERT_EQ(gain, right);
    ASSERT_NEAR(gain, 0.708f, 0.001f);

    // Each flag says whether that track's clip should be heard. An ASSERT here leaves only the
    // lambda, so later checks still run.
    auto check = [&](bool one, bool two, bool three) {
        for (int c = 0; c < 2; ++c)
        {
            const auto samples = renderChannel(c, 2.0);
            ASSERT_EQ(samples.size(), 88200u);
            int wrong = 0;
            for (int i = 0; i < (int) samples.size(); ++i)
            {
                // Clips are summed before the gain is applied, because the comparison is exact and
                // scaling each one first could round differently. At frame 44100 the first clip
                // has ended, the second plays source frame 33075 and the third starts at 44100.
                const float expected =
                    ((one ? clipSample(c, i, 0, 44100, 0) : 0.0f) + (two ? clipSample(c, i, 22050, 44100, 11025) : 0.0f)
                     + (three ? clipSample(c, i, 44100, 22050, 44100) : 0.0f))
                    * gain;
                // Every mismatch is counted but only the first three are printed, so a broken
                // render does not flood the log.
                if (samples[(size_t) i] != expected && ++wrong < 4)
                    ADD_FAILURE() << c << " " << i << ": " << samples[(size_t) i] << " " << expected;
            }
            EXPECT_EQ(wrong, 0) << one << two << three;
        }
    };

    check(true, true, true);
    edit->getTrack(2)->setMute(true);
    check(true, true, false);
    // The mute is lifted before soloing, so the last check shows the effect of solo alone.
    edit->getTrack(2)->setMute(false);
    edit->getTrack(2)->setSolo(true);
    check(false, false, true);
}
