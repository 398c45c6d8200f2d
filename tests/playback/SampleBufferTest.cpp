/*
 * Exercises the sample buffer from outside, one small group of tests per concern: block reuse on
 * resizing, the clear flag, gain ramps, sample format conversion, level measuring and guard noise.
 * Most tests fill a buffer with a pattern whose value encodes channel and sample index, run one
 * operation on part of it, then check the changed range and its untouched neighbours. The clear
 * flag is state of its own beside the samples: a buffer may hold nothing but zeros and still not
 * be flagged, so several tests check both. Small fake loggers, readers and writers replace the
 * library's, and record or supply data in memory.
 */
#include "playback/SampleBuffer.h"

#include "PlaybackTestNodes.h"
#include "library/audio/AudioFileReader.h"
#include "library/audio/AudioFileWriter.h"
#include "library/core/Logger.h"
#include "library/core/String.h"
#include "misc/Utilities.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using playbacktest::fillPattern;

namespace
{
// Installs itself as the current logger for its own lifetime and collects the messages. The
// destructor sets the logger to null instead of restoring an earlier one, so two of these must not
// overlap.
struct LogLines : VOKA::Logger
{
    std::vector<std::string> lines;
    LogLines() { VOKA::Logger::setCurrentLogger(this); }
    ~LogLines() override { VOKA::Logger::setCurrentLogger(nullptr); }
    void logMessage(const VOKA::String& m) override { lines.push_back(m.toCString()); }
};
} // namespace

//==============================================================================
TEST(SampleBufferSize, BlockIsKeptOrReplacedByTheNeed)
{
    struct Case
    {
        int channels, samples;
        bool keepsBlock;
    };
    // 2 x 512 needs 4144 bytes; a need between a sixteenth of that (minus a
    // spare) and all of it keeps the block.
    const Case cases[] = { { 2, 256, true }, { 2, 4, false }, { 1, 512, true }, { 2, 513, false }, { 2, 512, true } };

    // The 2 x 4 case has 32 bytes of samples, far below a sixteenth of 4144 (259), so the block is
    // replaced. One sample more than 512 per channel already outgrows it.
    for (const auto& c : cases)
    {
        SampleBuffer b(2, 512);
        ASSERT_EQ(b.getAllocatedBytes(), 4144);
        const float* before = b.getReadPointer(0);
        // Sets the flag first, so the check below can tell a resize that drops it from one that
        // leaves it.
        b.clear();
        b.setSize(c.channels, c.samples);

        EXPECT_EQ(b.getNumChannels(), c.channels);
        EXPECT_EQ(b.getNumSamples(), c.samples);
        EXPECT_EQ(b.getAllocatedBytes() == 4144, c.keepsBlock) << c.channels << " x " << c.samples;
        if (c.keepsBlock)
        {
            // The address is compared just for a kept block; for a replaced one the allocated size
            // has already told the two apart.
            EXPECT_EQ(b.getReadPointer(0), before);
        }
        // a changed size is never flagged clear; the same size leaves the flag alone
        EXPECT_EQ(b.isClear(), c.channels == 2 && c.samples == 512);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.getReadPointer(0)) % 16, 0u);
    }
}

TEST(SampleBufferSize, KeepContentKeepsEachChannelsSamples)
{
    struct Case
    {
        int fromSamples, toSamples, toChannels;
    };
    // A new block (100 -> 10000), the same block with a longer stride
    // (400 -> 500) and with a shorter one (500 -> 400): each channel keeps
    // its own samples and new ones are zero.
    const Case cases[] = { { 100, 10000, 2 }, { 400, 500, 2 }, { 500, 400, 2 }, { 100, 10000, 3 }, { 400, 410, 1 } };

    for (const auto& c : cases)
    {
        SampleBuffer b(2, c.fromSamples);
        // Sample i of channel ch becomes 1 + ch * 1000 + i. With at most 500 samples the channels'
        // values never overlap, so a sample kept in the wrong channel shows up.
        fillPattern(b);
        b.setSize(c.toChannels, c.toSamples, true);

        ASSERT_EQ(b.getNumSamples(), c.toSamples);
        // Growing from 400 to 500 keeps 400 samples and expects 100 zeros; shrinking from 500 to
        // 400 keeps 400, and the loop for zeros does not run.
        const int kept = std::min(c.fromSamples, c.toSamples);

        // Covers the channels that exist both before and after the resize. With three channels
        // requested the third is not examined, and with one only channel 0 is.
        for (int ch = 0; ch < std::min(2, c.toChannels); ++ch)
        {
            const float* d = b.getReadPointer(ch);
            for (int i = 0; i < kept; ++i)
                ASSERT_EQ(d[i], 1.0f + ch * 1000.0f + i)
                    << "channel " << ch << " sample " << i << " of " << c.toSamples;
            for (int i = kept; i < c.toSamples; ++i)
                ASSERT_EQ(d[i], 0.0f) << "channel " << ch << " sample " << i;
        }
    }
}

TEST(SampleBufferSize, KeepContentOfAClearBufferGivesZeros)
{
    SampleBuffer b(2, 100);
    b.clear();
    // The old samples are silent and the added ones must be zero too, yet the resize still drops
    // the flag. A false flag therefore doesn't mean there is sound.
    b.setSize(2, 10000, true);
    EXPECT_EQ(b.getMaxMagnitude(0, 10000), 0.0f);
    EXPECT_FALSE(b.isClear());
}

TEST(SampleBufferSize, HostileSizesAreRefused)
{
    // The products are the point here: 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, and 8 x
    // 2^26 floats take 2^31 bytes, one more than INT_MAX.
    const int sizes[][2] = { { 65536, 65536 }, { 2, INT_MAX }, { INT_MAX, INT_MAX }, { -1, 100 }, { 8, 1 << 26 } };

    for (const auto& s : sizes)
    {
        // Must be in place before the resize so that its message is caught. Being made anew for
        // each size, it starts with no lines.
        LogLines log;
        SampleBuffer b(2, 64);
        b.setSize(s[0], s[1]);
        EXPECT_EQ(b.getNumChannels(), 0) << s[0] << " x " << s[1];
        EXPECT_EQ(b.getNumSamples(), 0);
        EXPECT_EQ(b.getReadPointer(0), nullptr);
        // Counted before the second buffer is built, since its constructor gets the same refused
        // size and could add lines of its own.
        EXPECT_EQ(log.lines.size(), 1u);

        SampleBuffer fresh(s[0], s[1]);
        EXPECT_EQ(fresh.getNumChannels(), 0);

        // the buffer stays usable
        b.setSize(1, 16);
        b.clear();
        EXPECT_TRUE(b.isClear());
    }
}

// The copy holds the same silence as its source, but the flag doesn't travel with it.
TEST(SampleBufferSize, CopyIsNotFlaggedClear)
{
    SampleBuffer a(2, 8);
    a.clear();
    SampleBuffer b(a);
    EXPECT_FALSE(b.isClear());
    EXPECT_EQ(b.getMaxMagnitude(0, 8), 0.0f);
}

//==============================================================================
TEST(SampleBufferClearFlag, WritingOperationsResetItAndClearsSetIt)
{
    SampleBuffer dest(2, 16), silent(2, 16);
    silent.clear();

    dest.clear();
    // The arguments after the source are destination channel and start, source channel and start,
    // length and gain.
    dest.addFrom(silent, 0, 0, 0, 0, 16, 1.0f);
    EXPECT_FALSE(dest.isClear()) << "addFrom resets the flag even for a clear source";
    EXPECT_EQ(dest.getMaxMagnitude(0, 16), 0.0f);

    fillPattern(dest);
    // Copies into samples 4 to 11 of channel 1. Because the source is flagged clear, the same
    // range of channel 0 is silenced as well; samples 3 and 12 are the nearest ones that must
    // survive.
    dest.copyFrom(silent, 1, 4, 0, 0, 8);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ(dest.getMagnitude(ch, 4, 8), 0.0f) << "both channels of the range are cleared";
        EXPECT_NE(dest.getReadPointer(ch)[3], 0.0f);
        EXPECT_NE(dest.getReadPointer(ch)[12], 0.0f);
    }
    EXPECT_FALSE(dest.isClear());
    // Covering the full length from a clear source sets the flag, which the partial copy above
    // could not do.
    dest.copyFrom(silent, 1, 0, 0, 0, 16);
    EXPECT_TRUE(dest.isClear());

    // Scaling silence gives silence, so a gain keeps the flag whether or not it is 1.
    dest.applyGainToChannel(0, 1.0f, 0, 16);
    EXPECT_TRUE(dest.isClear());
    dest.applyGainToChannel(0, 0.5f, 0, 16);
    EXPECT_TRUE(dest.isClear());
    dest.getReadPointer(0);
    EXPECT_TRUE(dest.isClear());
    dest.getWritePointer(5);
    EXPECT_TRUE(dest.isClear()) << "an invalid channel leaves the flag";
    // Handing out a writable pointer to a valid channel drops the flag at once, before anything is
    // written, as the buffer can't see later writes through it.
    dest.getWritePointer(1);
    EXPECT_FALSE(dest.isClear());
}

TEST(SampleBufferClearFlag, AddFromAndGains)
{
    SampleBuffer a(2, 4), b(2, 4);
    fillPattern(a, 0.0f);
    fillPattern(b, 1.0f);
    // Adds samples 1 to 3 of b's channel 0, doubled, to samples 0 to 2 of a's channel 1. Sample 0
    // becomes 1000 + 2 * 2 = 1004, and sample 3 lies outside the range.
    a.addFrom(b, 1, 0, 0, 1, 3, 2.0f);
    EXPECT_EQ(a.getReadPointer(1)[0], 1000.0f + 2.0f * 2.0f);
    EXPECT_EQ(a.getReadPointer(1)[2], 1002.0f + 2.0f * 4.0f);
    EXPECT_EQ(a.getReadPointer(1)[3], 1003.0f);

    // Silences samples 1 and 2. Sample 0 is zero from the pattern already, so sample 3 is the one
    // that proves the range ends in time.
    a.applyGainToChannel(0, 0.0f, 1, 2);
    EXPECT_EQ(a.getReadPointer(0)[0], 0.0f);
    EXPECT_EQ(a.getReadPointer(0)[1], 0.0f);
    EXPECT_EQ(a.getReadPointer(0)[3], 3.0f);
    a.applyGain(0.5f, 0, 4);
    EXPECT_EQ(a.getReadPointer(0)[3], 1.5f);
}

//==============================================================================
namespace
{
// Restates the gain curves independently of the buffer. At g = 0.5 shape 2 gives about 0.707,
// shape 3 about 0.293, and shape 4, which blends those two by g, gives 0.5. Any other shape is
// linear.
float rampFactorExpected(int shape, float g)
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
} // namespace

TEST(SampleBufferRamps, ShapesFollowTheirFormulas)
{
    // Shape 9 has no formula of its own and must behave like the linear shape 1.
    for (int shape : { 1, 2, 3, 4, 9 })
        for (int channels : { 1, 2, 3 })
        {
            SampleBuffer b(channels, 10);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 10; ++i)
                    b.getWritePointer(c)[i] = 1.0f + (float) c;

            b.applyGainRamp(1, 8, shape, 0.2, 0.9);

            // The step is 0.7 / 8 = 0.0875, so the eighth sample gets 0.2 + 7 * 0.0875 = 0.8125;
            // the end gain of 0.9 is where a ninth would be.
            const float delta = (float) ((0.9 - 0.2) / 8);
            for (int c = 0; c < channels; ++c)
            {
                // Restarts for every channel, since the channels share one ramp and don't continue
                // each other's.
                float g = 0.2f;
                EXPECT_EQ(b.getReadPointer(c)[0], 1.0f + c);
                for (int i = 1; i < 9; ++i)
                {
                    EXPECT_FLOAT_EQ(b.getReadPointer(c)[i], (1.0f + c) * rampFactorExpected(shape, g))
                        << "shape " << shape << " sample " << i;
                    g += delta;
                }
                EXPECT_EQ(b.getReadPointer(c)[9], 1.0f + c);
            }
        }
}

TEST(SampleBufferRamps, LinearRampAndFadeFromValue)
{
    SampleBuffer b(1, 4);
    for (int i = 0; i < 4; ++i)
        b.getWritePointer(0)[i] = 1.0f;
    b.applyGainRamp(0, 4, 1, 0.0, 1.0);
    const float ramp[] = { 0.0f, 0.25f, 0.5f, 0.75f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.getReadPointer(0)[i], ramp[i]);

    SampleBuffer z(1, 4);
    z.clear();
    // The step is 0.5 / 4 = 0.125, and as in the ramp above the end value, here zero, is not
    // reached.
    z.fadeFromValue(0, 0, 4, 0.5);
    const float fade[] = { 0.5f, 0.375f, 0.25f, 0.125f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(z.getReadPointer(0)[i], fade[i]);

    // cut at the channel's end, the step as requested
    SampleBuffer c(1, 4);
    c.clear();
    // Two of the four requested samples fit. The step stays 1 / 4, giving 1.0 and 0.75; a step
    // recomputed for two samples would give 0.5 as the second.
    c.fadeFromValue(0, 2, 4, 1.0);
    EXPECT_EQ(c.getReadPointer(0)[2], 1.0f);
    EXPECT_EQ(c.getReadPointer(0)[3], 0.75f);
}

TEST(SampleBufferRamps, ClipAndGate)
{
    SampleBuffer b(2, 6);
    const float in[] = { 0.0005f, -1.5f, 0.5f, 1.5f, -0.0005f, -0.5f };
    const float out[] = { 0.0f, -1.0f, 0.5f, 1.0f, 0.0f, -0.5f };
    for (int c = 0; c < 2; ++c)
        std::memcpy(b.getWritePointer(c), in, sizeof(in));
    // Takes a limit of 1.0 and a gate of 0.001: 0.0005 falls below the gate and becomes zero, 1.5
    // is cut to 1.0, and 0.5 passes unchanged. Negative samples are treated by their size and keep
    // their sign.
    b.clipAndGate(0, 6, 1.0, 0.001);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(b.getReadPointer(c)[i], out[i]) << i;
}

//==============================================================================
TEST(SampleBufferConversion, FloatToIntSaturatesAndRoundsToEven)
{
    SampleBuffer b(1, 8);
    const float in[] = { -1.0f, 1.0f, -2.0f, 3.0f, 0.0f, 0.5f, -0.5f, std::nanf("") };
    std::memcpy(b.getWritePointer(0), in, sizeof(in));
    b.convertFloatToInt();
    // The conversion is done in place, so the same 32-bit slots now hold integers and have to be
    // read as such.
    const auto* out = reinterpret_cast<const std::int32_t*>(b.getReadPointer(0));
    // Scaling by 2147483647 would give -2147483647 for -1.0, so expecting INT_MIN means that -1.0
    // itself already counts as the lower limit.
    EXPECT_EQ(out[0], INT_MIN);
    EXPECT_EQ(out[1], INT_MAX);
    EXPECT_EQ(out[2], INT_MIN);
    EXPECT_EQ(out[3], INT_MAX);
    EXPECT_EQ(out[4], 0);
    // 0.5 * 2147483647 = 1073741823.5: ties go to the even neighbour
    EXPECT_EQ(out[5], 1073741824);
    EXPECT_EQ(out[6], -1073741824);
    EXPECT_EQ(out[7], 0) << "a NaN becomes silence";

    // Without this step the buffer would go on holding integers in slots that its other methods
    // read as floats.
    b.convertIntToFloat();
    EXPECT_EQ(b.getReadPointer(0)[0], -1.0f);
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[5], 0.5f);
}

TEST(SampleBufferConversion, ReadFromPCMData)
{
    struct Case
    {
        int bits;
        bool little;
        std::vector<std::uint8_t> bytes; // two frames of two samples
        float first, second;             // channel 0 of both frames, stride 2
    };
    const Case cases[] = {
        { 8, true, { 0xC0, 0x00, 0x40, 0x00 }, 0.5f, -0.5f },
        { 16, true, { 0x00, 0x40, 0, 0, 0x00, 0xC0, 0, 0 }, 0.5f, -0.5f },
        { 16, false, { 0x40, 0x00, 0, 0, 0xC0, 0x00, 0, 0 }, 0.5f, -0.5f },
        { 24, true, { 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x01, 0x00, 0x80, 0, 0, 0 }, 1.0f, -1.0f },
        { 24, false, { 0x7F, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x00, 0x01, 0, 0, 0 }, 1.0f, -1.0f },
        { 32, true, { 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0 }, 0.5f, -0.5f },
        { 32, false, { 0x40, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0 }, 0.5f, -0.5f },
    };

    for (const auto& c : cases)
    {
        SampleBuffer b(2, 4);
        fillPattern(b);
        // Reads with a stride of two samples into samples 1 and 2 of channel 1. The gain of 2
        // takes the 24-bit cases to 2.0, which shows that the result isn't limited to full scale.
        b.readFromPCMData(c.bytes.data(), c.bits, 2, 1, 1, 2, 2.0f, c.little);
        EXPECT_FLOAT_EQ(b.getReadPointer(1)[1], 2.0f * c.first) << c.bits << (c.little ? " LE" : " BE");
        EXPECT_FLOAT_EQ(b.getReadPointer(1)[2], 2.0f * c.second) << c.bits << (c.little ? " LE" : " BE");
        EXPECT_EQ(b.getReadPointer(1)[0], 1001.0f);
        EXPECT_EQ(b.getReadPointer(1)[3], 1004.0f);
        EXPECT_EQ(b.getReadPointer(0)[1], 2.0f) << "other channels untouched";
    }

    SampleBuffer b(2, 4);
    fillPattern(b);
    const std::uint8_t bytes[8] = {};
    // No branch exists for 12 bits among the depths tested above. Though the call names channel 0,
    // samples 1 and 2 go silent in both channels, while sample 3 keeps its pattern.
    b.readFromPCMData(bytes, 12, 1, 0, 1, 2, 1.0f, true);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ(b.getMagnitude(ch, 1, 2), 0.0f) << "an unknown depth clears the range of every channel";
        EXPECT_NE(b.getReadPointer(ch)[3], 0.0f);
    }
}

namespace
{
/** A file of known samples: channel c of frame f holds (f + 1) * (c == 0 ? 1 : -1) / 64. */
class FakeReader : public VOKA::AudioFileReader
{
public:
    // Builds the reader without a stream and fills in the format fields directly. The floats flag
    // decides whether read() stores float bits or full-scale integers.
    explicit FakeReader(int channels, bool floats = false) : VOKA::AudioFileReader(nullptr)
    {
        numChannels = channels;
        sampleRate = 44100.0;
        lengthInSamples = 1000;
        usesFloatingPointData = floats;
    }
    // Sixty-fourths are exact in a float, which lets the routing test compare with plain equality
    // after the trip through integers.
    static float value(int frame, int channel) { return (float) (frame + 1) * (channel == 0 ? 1.0f : -1.0f) / 64.0f; }

    bool read(int** dest, int start, int num) override
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            // A null entry means that the caller doesn't want that channel. For a mono file the
            // second destination is left as it was, so the caller has to fill it.
            if (dest[ch] == nullptr || (ch == 1 && numChannels < 2))
                continue;
            for (int i = 0; i < num; ++i)
            {
                const float v = value(start + i, ch);
                // Float data travels in the same int slots as raw bits, so it is copied bytewise
                // and not converted.
                if (usesFloatingPointData)
                    std::memcpy(&dest[ch][i], &v, 4);
                else
                    dest[ch][i] = (int) std::lround((double) v * 2147483648.0);
            }
        }
        return true;
    }
};
} // namespace

TEST(SampleBufferConversion, ReadFromAudioReaderRoutesChannels)
{
    struct Case
    {
        int fileChannels;
        bool useLeft, useRight, floats;
        int ch0From, ch1From; // file channel heard in buffer channel 0 and 1
    };
    // Both flags or neither give the stereo file as it is, a single flag sends that file channel
    // to both buffer channels, and a mono file is heard in both whatever the flags say.
    const Case cases[] = {
        { 2, true, true, false, 0, 1 },  { 2, false, false, false, 0, 1 }, { 2, true, false, false, 0, 0 },
        { 2, false, true, false, 1, 1 }, { 1, false, true, false, 0, 0 },  { 1, true, true, true, 0, 0 },
        { 2, false, true, true, 1, 1 },
    };

    for (const auto& c : cases)
    {
        FakeReader reader(c.fileChannels, c.floats);
        SampleBuffer b(2, 16);
        fillPattern(b, 100.0f);
        // Writes ten samples from buffer position 2, read from frame 5 onwards. The pattern starts
        // at 100, so leftovers can't be mistaken for file values, which are all below 1 in size.
        b.readFromAudioReader(reader, 2, 10, 5, c.useLeft, c.useRight);

        for (int i = 0; i < 10; ++i)
        {
            ASSERT_EQ(b.getReadPointer(0)[2 + i], FakeReader::value(5 + i, c.ch0From)) << c.fileChannels << " " << i;
            ASSERT_EQ(b.getReadPointer(1)[2 + i], FakeReader::value(5 + i, c.ch1From)) << c.fileChannels << " " << i;
        }
        EXPECT_EQ(b.getReadPointer(0)[1], 101.0f);
        EXPECT_EQ(b.getReadPointer(1)[12], 1112.0f);
    }
}

namespace
{
// Keeps a copy of whatever it is asked to write and returns a preset answer, so that a test can
// check both the data and how the result is passed on.
class FakeWriter : public VOKA::AudioFileWriter
{
public:
    FakeWriter(int channels, bool floats, bool answer)
        : VOKA::AudioFileWriter(nullptr, 44100.0, channels), answer(answer)
    {
        usesFloatingPointData = floats;
    }
    bool write(const int** channels, int num) override
    {
        numSeen = num;
        // The channel list ends with a null pointer. Looking at up to three entries lets a third
        // channel be noticed if one were sent.
        for (int c = 0; c < 3 && channels[c] != nullptr; ++c)
            received.push_back(std::vector<int>(channels[c], channels[c] + num));
        return answer;
    }
    bool answer;
    int numSeen = 0;
    std::vector<std::vector<int>> received;
};
} // namespace

TEST(SampleBufferConversion, WriteToAudioWriterConvertsAtMostTwoChannels)
{
    for (bool answer : { true, false })
    {
        SampleBuffer b(3, 4);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 4; ++i)
                b.getWritePointer(c)[i] = 0.25f;
        FakeWriter w(4, false, answer);
        // Buffer and writer both have more than two channels, yet two arrive. A failed write has
        // to come back as the return value, hence both answers are tried.
        EXPECT_EQ(b.writeToAudioWriter(w, 1, 2, 2.0), answer);
        ASSERT_EQ(w.received.size(), 2u);
        EXPECT_EQ(w.numSeen, 2);
        EXPECT_EQ(w.received[0][0], 1073741824) << "0.25 x gain 2 as a full-scale integer";
    }

    SampleBuffer b(2, 4);
    b.clear();
    // With a mono writer one channel is passed on, although the buffer has two.
    FakeWriter w(1, true, true);
    EXPECT_TRUE(b.writeToAudioWriter(w, 0, 4, 1.0));
    ASSERT_EQ(w.received.size(), 1u);
    EXPECT_TRUE(b.isClear()) << "the flag is not updated";
}

//==============================================================================
TEST(SampleBufferMeasuring, MagnitudeRmsMinMaxAndSpread)
{
    SampleBuffer b(2, 4);
    const float left[] = { 0.1f, -0.2f, 0.15f, 0.0f };
    const float right[] = { 0.6f, -0.3f, 0.0f, 0.0f };
    std::memcpy(b.getWritePointer(0), left, sizeof(left));
    std::memcpy(b.getWritePointer(1), right, sizeof(right));

    EXPECT_FLOAT_EQ(b.getMagnitude(0, 0, 4), 0.2f);
    // Just samples 2 and 3 exist in the range, and both are zero.
    EXPECT_FLOAT_EQ(b.getMagnitude(1, 2, 100), 0.0f) << "cut at the channel's end";
    EXPECT_FLOAT_EQ(b.getMaxMagnitude(0, 4), 0.6f);
    // The buffer has channels 0 and 1, so this index is invalid and yields silence.
    EXPECT_EQ(b.getMagnitude(2, 0, 4), 0.0f);
    float hi, lo;
    b.findMinMax(1, 0, 4, hi, lo);
    EXPECT_FLOAT_EQ(hi, 0.6f);
    EXPECT_FLOAT_EQ(lo, -0.3f);
    EXPECT_FLOAT_EQ(b.getRMSLevel(1, 0, 2), (float) std::sqrt((0.36 + 0.09) / 2));
    // An empty range must give 0 and not the result of dividing by zero.
    EXPECT_EQ(b.getRMSLevel(0, 0, 0), 0.0f);

    float average, spread;
    // Works on the peaks of the channels, 0.2 and 0.6: their mean is 0.4, and so is the difference
    // between largest and smallest.
    b.getMagnitudeSpread(average, spread, 0, 4);
    EXPECT_FLOAT_EQ(average, 0.4f);
    EXPECT_FLOAT_EQ(spread, 0.4f);

    SampleBuffer none(0, 4);
    // Both variables still hold 0.4 from above, so the zeros prove that they are written even
    // without channels.
    none.getMagnitudeSpread(average, spread, 0, 4);
    EXPECT_EQ(average, 0.0f);
    EXPECT_EQ(spread, 0.0f);
}

TEST(SampleBufferMeasuring, GuardNoiseIsTinyAndRunsOnAcrossChannels)
{
    // Fills the table that the loop below and addDenormalGuardNoise() draw on, so it has to come
    // first.
    SampleBuffer::initialiseNoiseTable();
    bool anyNonZero = false;
    for (int i = 0; i < SampleBuffer::noiseTableSize; ++i)
    {
        const float v = SampleBuffer::getNoiseTableEntry(i);
        EXPECT_LE(std::fabs(v), 0.5e-25f * 1.0001f);
        // A table of nothing but zeros would pass the size check, so at least one real value is
        // required.
        anyNonZero |= v != 0.0f;
    }
    EXPECT_TRUE(anyNonZero);

    // channels visited from the last to the first, one index running on
    SampleBuffer b(2, 100);
    b.clear();
    b.addDenormalGuardNoise(0, 100);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(b.getReadPointer(1)[i], SampleBuffer::getNoiseTableEntry(i));
        // Channel 1 took entries 0 to 99, so channel 0 starts at entry 100 and wraps to entry 0 at
        // its sample 13, as (100 + 13) % 113 = 0.
        EXPECT_EQ(b.getReadPointer(0)[i], SampleBuffer::getNoiseTableEntry((100 + i) % 113));
    }
}
