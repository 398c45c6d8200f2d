// Sampler sounds: the section clamped to the file, the preload and its
// fade-in, releasing and reloading the file.
#include "tests/filters/SamplerTestSupport.h"

#include <fstream>

using namespace samplertest;
using namespace VOKA;

namespace
{
class SamplerSoundTest : public SamplerTest
{};
} // namespace

TEST_F(SamplerSoundTest, TheSectionIsClampedToTheFile)
{
    const MediaId id = addWavItem("two.wav", 1, 88200, rampWave()); // two seconds
    struct Case
    {
        double start, length;
        int startSample, numSamples;
    } cases[] = {
        { 0.0, 0.0, 0, 88200 },                  // the whole file
        { 1.0, 0.0, 44100, 44100 },              // from the start to the file's end, not beyond it
        { 1.0, -3.0, 44100, 44100 },             //
        { 5.0, 0.0, 88200 - 32, 32 },            // a start past the end is pulled back 32 samples
        { 0.5, 0.0001, 22050, 32 },              // a section is at least 32 samples
        { -2.0, 0.5, 0, 22050 },                 //
        { 1.5, 9.0, 66150, 22050 },              // no further than the end
        { 1.0e300, 1.0e300, 88200 - 32, 32 },    //
        { std::nan(""), std::nan(""), 0, 88200 } // nonsense reads as 0
    };
    for (auto& c : cases)
    {
        SamplerSound s(id, "s", c.start, c.length, 0.0f);
        EXPECT_EQ(s.startSample, c.startSample) << c.start << " " << c.length;
        EXPECT_EQ(s.numSamples, c.numSamples) << c.start << " " << c.length;
        EXPECT_NEAR(s.startTime, c.startSample / rate, 1e-9);
        EXPECT_NEAR(s.length, c.numSamples / rate, 1e-9);
        EXPECT_EQ(s.preload.getNumSamples(), std::min(c.numSamples, 32768));
        EXPECT_EQ(s.keyNote, 72);
        EXPECT_EQ(s.minNote, 48);
        EXPECT_EQ(s.maxNote, 96);
        // a section saved and loaded again is the same section
        SamplerSound again(id, "s", s.startTime, s.length, 0.0f);
        EXPECT_EQ(again.startSample, s.startSample) << c.start << " " << c.length;
        EXPECT_EQ(again.numSamples, s.numSamples) << c.start << " " << c.length;
    }
}

TEST_F(SamplerSoundTest, AFileShorterThanTheLeastSectionIsTheWholeSection)
{
    // ten samples: the least section's 32 would run past the file's end
    const MediaId id = addWavItem("tiny.wav", 2, 10, rampWave());
    for (const auto& [start, length] : { std::pair { 0.0, 1.0e-9 }, { 0.0, 0.0 }, { 3.0, 0.0001 }, { -1.0, 5.0 } })
    {
        SamplerSound s(id, "s", start, length, 0.0f);
        EXPECT_EQ(s.startSample, 0) << start << " " << length;
        EXPECT_EQ(s.numSamples, 10) << start << " " << length;
        EXPECT_NEAR(s.length, 10 / rate, 1e-9);
        EXPECT_EQ(s.preload.getNumSamples(), 10);
        SamplerSound again(id, "s", s.startTime, s.length, 0.0f);
        EXPECT_EQ(again.numSamples, 10);
    }
}

TEST_F(SamplerSoundTest, ThePreloadHoldsTheSectionStartFadedInOnlyWhenItStartsLoud)
{
    const Wave w = sineWave(441.0, 0.8);
    const MediaId id = addWavItem("sine.wav", 2, 88200, w);

    SamplerSound quiet(id, "q", 0.0, 0.0, 0.0f); // starts at a zero crossing
    ASSERT_EQ(quiet.preload.getNumSamples(), 32768);
    ASSERT_EQ(quiet.preload.getNumChannels(), 2);
    for (int i = 0; i < 32768; i += 97)
        ASSERT_EQ(quiet.preload.getReadPointer(0)[i], quantised(w(0, i))) << i;

    const int start = 25; // a quarter period in: the peak
    SamplerSound loud(id, "l", start / rate, 0.5, 0.0f);
    for (int i = 0; i < 40; ++i)
    {
        const double ramp = i < 30 ? 1.0 - std::cos(i / 30.0 * M_PI / 2.0) : 1.0;
        ASSERT_NEAR(loud.preload.getReadPointer(1)[i], quantised(w(1, start + i)) * ramp, 1e-5) << i;
    }
}

TEST_F(SamplerSoundTest, AMissingItemStaysSilentUntilReloadFindsIt)
{
    const MediaId id = addItem("later.wav");
    auto& sampler = makeSampler();
    EXPECT_EQ(sampler.addSound(id, "later", 0.0, 0.0, 0.0), String());
    sampler.setSoundKeyRange(0, 60, 0, 127);
    block(sampler, 64, { { 0, on(60) } });
    EXPECT_EQ(sampler.getNumPlayingVoices(), 0);

    writeWav("later.wav", 1, 4410, constantWave(0.5));
    sampler.reloadFiles();
    EXPECT_EQ(sampler.getSoundLength(0), 0.1);
    const auto b = block(sampler, 64, { { 0, on(60) } });
    EXPECT_EQ(sampler.getNumPlayingVoices(), 1);
    EXPECT_NEAR(b.getReadPointer(0)[20], 0.5f, 1e-4);

    // an unknown item opens an empty file
    SamplerSound nowhere(MediaId(99, 99), "n", 0.0, 0.0, 0.0f);
    EXPECT_EQ(nowhere.numSamples, 0);
    EXPECT_TRUE(nowhere.isMissing());
}

TEST_F(SamplerSoundTest, ReleasingAnotherFileLeavesTheSoundsFileOpen)
{
    const MediaId id = addWavItem("a.wav", 1, 4410, constantWave(0.5));
    SamplerSound s(id, "a", 0.0, 0.0, 0.0f);
    ASSERT_NE(s.getOpenFile(), nullptr);
    EXPECT_EQ(s.releaseFile(File(home.file("b.wav").c_str())), nullptr);
    EXPECT_NE(s.getOpenFile(), nullptr);
    EXPECT_NE(s.releaseFile(File(home.file("a.wav").c_str())), nullptr);
    EXPECT_EQ(s.getOpenFile(), nullptr);
    EXPECT_TRUE(s.isMissing());
    s.reloadIfMissing();
    EXPECT_FALSE(s.isMissing());
    EXPECT_EQ(s.numSamples, 4410);
}
