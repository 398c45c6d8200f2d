// A sampler voice on its own: pitch, length, release and fade, start delay,
// gains and channels.
#include "tests/filters/SamplerTestSupport.h"

using namespace samplertest;
using namespace VOKA;

namespace
{
// The helpers must be called in order: makeSound fills sound, makeVoice reads it through the
// pointer without a check, and play renders the voice. A voice keeps its state between calls of
// play, so a second call carries on where the first stopped.
class SampledNoteTest : public SamplerTest
{
protected:
    std::unique_ptr<SamplerSound> sound;

    /** A sound of the whole file written with the wave. */
    SamplerSound& makeSound(int channels, int frames, const Wave& wave, double start = 0.0, double length = 0.0)
    {
        // The name is the same at each call, so a test that needs a second file beside this one
        // has to pick its own name, as the stereo case below does.
        const MediaId id = addWavItem("voice.wav", channels, frames, wave);
        sound = std::make_unique<SamplerSound>(id, "v", start, length, 0.0f);
        return *sound;
    }

    ReferencePtr<SampledNote> makeVoice(int note, int key, float velocity = 1.0f, int delay = 0, float gainDb = 0,
                                        float pan = 0, bool openEnded = false)
    {
        return new SampledNote(note, key, velocity, sound->getAudioFile(), rate, delay, &sound->preload,
                               sound->startSample, sound->numSamples, gainDb, pan, openEnded);
    }

    /** The voice's output over n samples, rendered in blocks of blockSize. */
    static std::vector<float> play(SampledNote& v, int n, int blockSize, int channel = 0, int channels = 2)
    {
        // The result is rounded up to whole blocks: n = 1000 with blocks of 512 would give 1024
        // samples. The tests pass multiples of the block size, so they get just n.
        std::vector<float> out;
        SampleBuffer scratch(2, 32), b(channels, blockSize);
        for (int done = 0; done < n; done += blockSize)
        {
            // Each block starts silent, so the samples collected below are this block's output
            // alone and not what the last one left in b.
            b.clear();
            v.addNextBlock(b, 0, blockSize, scratch);
            for (int i = 0; i < blockSize; ++i)
                out.push_back(b.getReadPointer(channel)[i]);
        }
        return out;
    }
};
} // namespace

TEST_F(SampledNoteTest, AtTheKeyNoteAndTheFileRateTheSectionPlaysSampleForSample)
{
    const Wave w = rampWave();
    makeSound(2, 3000, w, 300.0 / rate, 1000.0 / rate); // starts quietly: no fade-in
    ASSERT_EQ(sound->numSamples, 1000);
    auto v = makeVoice(60, 60);
    EXPECT_EQ(v->ratio, 1.0);
    // One sample more than the section divided by the ratio: 1000 / 1.0 + 1.
    EXPECT_EQ(v->samplesLeft, 1001);
    for (int c = 0; c < 2; ++c)
    {
        // Playing uses a voice up, so each channel is read from a new one.
        auto voice = makeVoice(60, 60);
        const auto out = play(*voice, 1536, 512, c);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(out[(size_t) i], quantised(w(c, 300 + i))) << "channel " << c << " sample " << i;
        // The 1001 samples and the hundred of the fade end at 1101, so sample 1400 must be silent.
        EXPECT_EQ(out[1400], 0.0f);
        EXPECT_EQ(voice->finished, 1);
    }
}

TEST_F(SampledNoteTest, AnOctaveUpLastsHalfTheSectionPlusOneSample)
{
    makeSound(1, 3000, constantWave(0.5), 0.0, 1000.0 / rate);
    auto v = makeVoice(72, 60);
    EXPECT_EQ(v->ratio, 2.0);
    // Twelve semitones double the reading speed, so 1000 / 2 + 1 samples are left, and index 500
    // is the last one at full level.
    EXPECT_EQ(v->samplesLeft, 501);
    const auto out = play(*v, 1024, 1024);
    EXPECT_NEAR(out[500], 0.5f, 1e-4);
    // the fade starts after the 501st sample and falls by 0.01 a sample
    EXPECT_NEAR(out[501 + 50], 0.25f, 0.01f);
    EXPECT_EQ(out[501 + 101], 0.0f);
}

TEST_F(SampledNoteTest, ReleaseLetsAtLeastEightSamplesPlayBeforeTheHundredSampleFade)
{
    makeSound(1, 44100, constantWave(0.5));
    struct Case
    {
        // The offset counts from the start of the next block, and the full samples are the larger
        // of it and 8: offset 3 still gives 8, offset 50 gives 50.
        int offset, fullSamples;
    } cases[] = { { 0, 8 }, { 3, 8 }, { 8, 8 }, { 50, 50 } };
    for (auto& c : cases)
    {
        auto v = makeVoice(60, 60);
        // One block goes by first, so the release meets a voice that is already sounding at its
        // full level.
        play(*v, 256, 256);
        v->release(c.offset);
        const auto out = play(*v, 256, 256);
        for (int i = 0; i < c.fullSamples; ++i)
            ASSERT_NEAR(out[(size_t) i], 0.5f, 1e-4) << "offset " << c.offset;
        // Fade sample j has the level 1 - 0.01 * j, so j = 50 is near 0.25. Even the longest case
        // ends at 50 + 100, inside the block, which is why finished is set straight after.
        for (int j = 0; j < 100; ++j)
            ASSERT_NEAR(out[(size_t) (c.fullSamples + j)], 0.5f * (1.0f - 0.01f * j), 0.004f)
                << "offset " << c.offset << " fade sample " << j;
        EXPECT_EQ(out[(size_t) c.fullSamples + 100], 0.0f);
        EXPECT_EQ(v->finished, 1);
    }
}

TEST_F(SampledNoteTest, FortySamplesLeftInABlockFadeToSixTenthsAndTheNextBlockEndsIt)
{
    makeSound(1, 44100, constantWave(0.5), 0.0, 215.0 / rate);
    auto v = makeVoice(60, 60);
    EXPECT_EQ(v->samplesLeft, 216);
    const auto first = play(*v, 256, 256);
    // 256 - 216 leaves 40 samples of the block to the fade, and 1 - 40 * 0.01 is 0.6. The level
    // has to be kept in the voice, because the next block goes on from it at 0.5 * 0.6 = 0.3.
    EXPECT_FLOAT_EQ(v->fadeLevel, 0.6f);
    EXPECT_EQ(v->finished, 0);
    EXPECT_NEAR(first[216], 0.5f, 0.004f);
    EXPECT_NEAR(first[255], 0.5f * 0.61f, 0.004f);
    const auto second = play(*v, 256, 256);
    EXPECT_EQ(v->finished, 1);
    EXPECT_NEAR(second[0], 0.3f, 0.01f);
    EXPECT_EQ(second[100], 0.0f);
}

TEST_F(SampledNoteTest, AStartDelayLongerThanTheBlockStartsAtTheRightLaterSample)
{
    const Wave w = rampWave();
    makeSound(1, 3000, w);
    auto v = makeVoice(60, 60, 1.0f, 700);
    // The second block begins with 700 - 512 = 188 samples of the delay still to wait.
    const auto out = play(*v, 1024, 512);
    EXPECT_EQ(v->readAheadCountdown, 9); // asked in the first block, counted down in the second
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(out[(size_t) i], 0.0f) << i;
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out[(size_t) (700 + i)], quantised(w(0, i))) << i;
}

TEST_F(SampledNoteTest, GainsFollowVelocityGainAndLinearPan)
{
    makeSound(1, 3000, constantWave(0.5));
    struct Case
    {
        // Velocity counts as 20 * (velocity - 1) dB on top of gainDb: 0.75 gives -5 dB, and 0 with
        // -85 gives -105. Pan then scales left by 1 - pan and right by 1 + pan, so 0.5 gives 0.5
        // and 1.5.
        float velocity, gainDb, pan, left, right;
    } cases[] = {
        { 0.75f, 0.0f, 0.0f, std::pow(10.0f, -5.0f / 20.0f), std::pow(10.0f, -5.0f / 20.0f) },
        { 1.0f, 0.0f, -1.0f, 2.0f, 0.0f },
        { 1.0f, -6.0f, 0.5f, 0.5f * std::pow(10.0f, -6.0f / 20.0f), 1.5f * std::pow(10.0f, -6.0f / 20.0f) },
        { 0.0f, -85.0f, 0.0f, 0.0f, 0.0f }, // -105 dB is silence
    };
    for (auto& c : cases)
    {
        auto v = makeVoice(60, 60, c.velocity, 0, c.gainDb, c.pan);
        EXPECT_NEAR(v->gains[0], c.left, 1e-5f);
        EXPECT_NEAR(v->gains[1], c.right, 1e-5f);
    }
}

TEST_F(SampledNoteTest, AMonoFileReachesBothSidesAndAOneChannelBufferGetsTheLeftGainOnly)
{
    makeSound(1, 3000, constantWave(0.5));
    auto mono = makeVoice(60, 60, 1.0f, 0, 0.0f, 0.5f);
    SampleBuffer scratch(2, 32), stereo(2, 64);
    stereo.clear();
    mono->addNextBlock(stereo, 0, 64, scratch);
    // Pan 0.5 turns the one channel's 0.5 into 0.5 * 0.5 on the left and 0.5 * 1.5 on the right.
    EXPECT_NEAR(stereo.getReadPointer(0)[40], 0.25f, 1e-4);
    EXPECT_NEAR(stereo.getReadPointer(1)[40], 0.75f, 1e-4);

    sound.reset();
    const MediaId id =
        addWavItem("stereo.wav", 2, 3000, [](int c, int i) { return i == 0 ? 0.0 : (c == 0 ? 0.5 : -0.25); });
    sound = std::make_unique<SamplerSound>(id, "s", 0.0, 0.0, 0.0f);
    auto v = makeVoice(60, 60, 1.0f, 0, 0.0f, 0.5f);
    SampleBuffer one(1, 64);
    one.clear();
    v->addNextBlock(one, 0, 64, scratch);
    // The file's left 0.5 times the left gain 0.5. Were the right side mixed in, its -0.25 * 1.5
    // would pull the sum below zero.
    EXPECT_NEAR(one.getReadPointer(0)[40], 0.25f, 1e-4);
}

TEST_F(SampledNoteTest, ReadsBeyondThePreloadComeFromTheCacheAndBigRatiosReadInPieces)
{
    // 40000 samples: the last 7232 come through the cache, which waits when rendering
    Renderer::setRenderingForTesting(true);
    const Wave w = rampWave();
    makeSound(1, 40000, w);
    auto v = makeVoice(60, 60);
    const auto out = play(*v, 40448, 512);
    // The preload ends at 40000 - 7232 = 32768, so the comparison starts before the change of
    // source and would catch a gap or a repeat there.
    for (int i = 32000; i < 40000; ++i)
        ASSERT_NEAR(out[(size_t) i], quantised(w(0, i)), 1e-6) << i;

    // four octaves up at a tiny scratch: 16 input samples per output sample
    auto fast = makeVoice(108, 60);
    // The block needs 512 * 16 = 8192 input samples, far more than the scratch holds. The voice
    // must enlarge the buffer it was given and still keep its place between the pieces: output
    // sample 256 is input sample 4096.
    SampleBuffer scratch(2, 8), b(1, 512);
    b.clear();
    fast->addNextBlock(b, 0, 512, scratch);
    EXPECT_GE(scratch.getNumSamples(), SampledNote::scratchSamples);
    EXPECT_NEAR(fast->position, 512 * 16, 4);
    EXPECT_NEAR(b.getReadPointer(0)[256], quantised(w(0, 256 * 16)), 0.002);
}
