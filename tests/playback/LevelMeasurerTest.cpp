/*
 * Feeds constant audio blocks and MIDI levels into a level measurer and reads back levels, peak
 * holds, clip flags and the channel count. Time comes from a virtual clock that the tests step by
 * hand, so the expected values depend on the milliseconds between two calls. A step of 71 ms is
 * enough to open a new measuring window. Audio counts only once a client has been added.
 */
#include "playback/LevelMeasurer.h"

#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

namespace
{
SampleBuffer constantBuffer(int channels, float value, int samples = 64)
{
    SampleBuffer b(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.getWritePointer(c)[i] = value;
    return b;
}

struct LevelMeasurerTest : ::testing::Test
{
    testsupport::VirtualClock clock;
    LevelMeasurer m;
    // The members are built before this body runs, so m is constructed first and the clock moves
    // on afterwards.
    LevelMeasurerTest() { clock.advance(1000); }
};
} // namespace

TEST_F(LevelMeasurerTest, NoClientMeasuresNoAudioButMidiStillFalls)
{
    m.processBuffer(constantBuffer(2, 0.7f), 0, 64);
    EXPECT_EQ(m.getLevel(0), 0.0f);
    EXPECT_EQ(m.getNumChannels(), 1);

    m.addClient();
    m.processMidiLevel(0.9);
    m.removeClient();
    clock.advance(71);
    // The level drops by 0.2 for each 71 ms step here: 0.9 to 0.7 now, then to 0.5. The full
    // velocity note further down doesn't raise it either.
    m.processMidiLevel(0.9); // 0 without a client: the level only falls
    EXPECT_FLOAT_EQ(m.getLevel(0), 0.7f);
    clock.advance(71);
    MidiMessageArray notes;
    notes.addCopy(VOKA::MidiMessage::noteOn(1, 60, (VOKA::uint8) 127), 0.0);
    m.processMidi(notes, nullptr);
    EXPECT_FLOAT_EQ(m.getLevel(0), 0.5f);
}

TEST_F(LevelMeasurerTest, PeakWindowsChannelsAndClipping)
{
    m.addClient();
    // Ten channels go in, but the reported count stops at 8.
    m.processBuffer(constantBuffer(10, 0.5f), 0, 64);
    EXPECT_EQ(m.getNumChannels(), 8);

    clock.advance(30);
    m.processBuffer(constantBuffer(2, 0.8f), 0, 64);
    EXPECT_FLOAT_EQ(m.getLevel(0), 0.8f) << "same window keeps the larger";
    clock.advance(41); // 71 ms after the window began
    m.processBuffer(constantBuffer(2, 0.3f), 0, 64);
    EXPECT_FLOAT_EQ(m.getLevel(0), 0.3f);
    EXPECT_FLOAT_EQ(m.getPeakHold(0), 0.8f);

    // Exactly 1.0 doesn't count as clipping; a sample has to go above it.
    m.processBuffer(constantBuffer(2, 1.0f), 0, 64);
    EXPECT_FALSE(m.isClipped(0));
    m.processBuffer(constantBuffer(2, 1.0001f), 0, 64);
    EXPECT_TRUE(m.isClipped(0));
    m.resetClipFlags();
    EXPECT_FALSE(m.isClipped(0));
}

TEST_F(LevelMeasurerTest, RmsModeAveragesWithinAWindowAndDropsTheSecondMidiLevel)
{
    m.addClient();
    m.setMode(LevelMeasurer::rmsMode);
    m.processBuffer(constantBuffer(1, 0.4f), 0, 64);
    m.processBuffer(constantBuffer(1, 0.8f), 0, 64);
    // The plain mean of the two block values, (0.4 + 0.8) / 2. A mean of the squares would give
    // about 0.632.
    EXPECT_FLOAT_EQ(m.getLevel(0), 0.6f);

    const float gains[] = { 1.0f, 1.0f };
    MidiMessageArray notes;
    notes.addCopy(VOKA::MidiMessage::noteOn(1, 60, (VOKA::uint8) 127), 0.0);
    clock.advance(100);
    m.processMidi(notes, gains);
    EXPECT_FLOAT_EQ(m.getLevel(0), 1.0f);
    EXPECT_EQ(m.getLevel(1), 0.0f);
}

TEST_F(LevelMeasurerTest, PeakHoldLastsTwentyEightWindows)
{
    m.addClient();
    m.processBuffer(constantBuffer(1, 0.9f), 0, 64);
    // Windows 1 to 28 still hold 0.9, and the 29th lets it go to the 0.1 being played.
    for (int w = 1; w <= 29; ++w)
    {
        clock.advance(71);
        m.processBuffer(constantBuffer(1, 0.1f), 0, 64);
        EXPECT_FLOAT_EQ(m.getPeakHold(0), w < 29 ? 0.9f : 0.1f) << "window " << w;
    }
}

TEST_F(LevelMeasurerTest, LevelIsTheLargerOfAudioAndMidiAndIdleClears)
{
    m.addClient();
    m.processBuffer(constantBuffer(2, 0.2f), 0, 64);
    m.processMidiLevel(0.5);
    EXPECT_FLOAT_EQ(m.getLevel(0), 0.5f);

    // A gap of exactly 400 ms isn't idle yet; 401 ms is.
    clock.advance(400);
    m.clearIfIdle();
    EXPECT_FLOAT_EQ(m.getLevel(0), 0.5f);
    clock.advance(1);
    m.clearIfIdle();
    EXPECT_EQ(m.getLevel(0), 0.0f);
}

TEST_F(LevelMeasurerTest, AverageAndSpreadMode)
{
    m.addClient();
    m.setMode(LevelMeasurer::averageAndSpreadMode);
    // The channels hold 0.2 and 0.6, so the average is 0.4 and the difference is 0.4 as well.
    SampleBuffer b = constantBuffer(2, 0.2f);
    for (int i = 0; i < 64; ++i)
        b.getWritePointer(1)[i] = 0.6f;
    m.processBuffer(b, 0, 64);
    EXPECT_EQ(m.getNumChannels(), 2);
    EXPECT_FLOAT_EQ(m.getLevel(0), 0.4f);
    EXPECT_FLOAT_EQ(m.getLevel(1), 0.4f);
}
