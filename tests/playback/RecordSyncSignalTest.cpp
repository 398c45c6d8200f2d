/*
 * Tests the three parts of a delay measurement without any audio device. makeTestSignal() builds a
 * stereo buffer with a single sine period on channel 0 and silence on channel 1,
 * PulsePlayerAudioNode plays channel 0 to the output, and findPulse() searches a recording for
 * where the pulse came back. The recordings here are plain arrays built from the signal itself, so
 * the right offset is known exactly.
 */
#include "playback/RecordSyncSignal.h"
#include "playback/SampleBuffer.h"
#include "playback/audionodes/PulsePlayerAudioNode.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

TEST(RecordSyncSignal, PulseSitsAQuarterSecondIntoTheSignal)
{
    // The signal lasts 1.2 s, with the pulse starting at 0.25 s and lasting 3 ms cut to whole
    // samples: at 44100 Hz that is 132.3, so 132.
    struct Case
    {
        double rate;
        int length, start, pulse;
    } cases[] = {
        { 44100.0, 52920, 11025, 132 },
        { 48000.0, 57600, 12000, 144 },
        { 96000.0, 115200, 24000, 288 },
        { 1000.0, 1200, 250, 3 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(recordsync::getSignalLength(c.rate), c.length);
        EXPECT_EQ(recordsync::getPulseStart(c.rate), c.start);
        EXPECT_EQ(recordsync::getPulseLength(c.rate), c.pulse);

        auto signal = recordsync::makeTestSignal(c.rate);
        ASSERT_NE(signal, nullptr);
        ASSERT_EQ(signal->getNumChannels(), 2);
        ASSERT_EQ(signal->getNumSamples(), c.length);
        const float* p = signal->getReadPointer(0);
        for (int i = 0; i < c.length; ++i)
        {
            const bool inPulse = i >= c.start && i < c.start + c.pulse;
            // Calculated in double and rounded to float once at the end. The comparison below is
            // exact, so a different order of operations could fail it by the last bit.
            const float expected =
                inPulse ? (float) (0.98 * std::sin(2.0 * M_PI * (i - c.start) / (double) c.pulse)) : 0.0f;
            ASSERT_EQ(p[i], expected) << i;
            ASSERT_EQ(signal->getReadPointer(1)[i], 0.0f);
        }
    }

    // one full period: rises to the peak a quarter in, back to zero at the end
    auto signal = recordsync::makeTestSignal(44100.0);
    // The period is 132 samples, so the peak is 33 samples in and the trough 99.
    EXPECT_NEAR(signal->getReadPointer(0)[11025 + 33], 0.98f, 1e-6f);
    EXPECT_NEAR(signal->getReadPointer(0)[11025 + 99], -0.98f, 1e-6f);

    // Rates without a usable length give no signal instead of a huge or negative buffer. At
    // 1.0e300 the sample count would not fit an int.
    for (double bad : { 0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity(), 1.0e300 })
    {
        EXPECT_EQ(recordsync::makeTestSignal(bad), nullptr) << bad;
        EXPECT_EQ(recordsync::getSignalLength(bad), 0);
    }
}

TEST(RecordSyncSignal, FindPulseLocatesTheReturnedPulse)
{
    const double rate = 44100.0;
    auto signal = recordsync::makeTestSignal(rate);
    const int n = signal->getNumSamples();
    const float* pulse = signal->getReadPointer(0);

    // A fixed seed gives the same noise on every run, so the noisy case can't fail only now and
    // then.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.02f);

    struct Case
    {
        const char* what;
        int delay;
        float gain;
        bool noisy;
        int expected; // -2: the pulse's own place (start + delay)
    } cases[] = {
        { "exact copy, no delay (no error at all, yet found)", 0, 1.0f, false, -2 },
        { "exact copy, 300 samples late", 300, 1.0f, false, -2 },
        { "quieter and noisy", 1000, 0.5f, true, -2 },
        { "silence", 0, 0.0f, false, -1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<float> recorded((size_t) n, 0.0f);
        // Stops where the delayed copy would run past the end of the recording, so the last delay
        // samples of the signal are dropped. They are silent anyway.
        for (int i = 0; i + c.delay < n; ++i)
            recorded[(size_t) (i + c.delay)] = c.gain * pulse[i] + (c.noisy ? noise(random) : 0.0f);

        // For a delay of 1000 the pulse is expected at 11025 + 1000 = 12025.
        const int expected = c.expected == -2 ? 11025 + c.delay : c.expected;
        EXPECT_EQ(findPulse(rate, recorded.data(), n), expected);
    }
}

TEST(RecordSyncSignal, FindPulseOnTooLittleOrBrokenInput)
{
    auto signal = recordsync::makeTestSignal(44100.0);
    // Points at the first sample of the pulse. 41895 samples follow from here, so the lengths
    // passed below stay inside the signal.
    const float* pulse = signal->getReadPointer(0) + 11025;

    EXPECT_EQ(findPulse(44100.0, nullptr, 1000), -1);
    EXPECT_EQ(findPulse(44100.0, pulse, 132), -1) << "no offset before the end";
    EXPECT_EQ(findPulse(44100.0, pulse, 0), -1);
    EXPECT_EQ(findPulse(44100.0, pulse, -5), -1);
    EXPECT_EQ(findPulse(std::nan(""), pulse, 500), -1);
    // 3 ms at 100 Hz is 0.3 of a sample, which leaves a pulse of length 0.
    EXPECT_EQ(findPulse(100.0, pulse, 500), -1) << "no pulse at all at this rate";

    // a NaN or infinite sample elsewhere does not hide a clean pulse
    std::vector<float> recorded(4000, 0.0f);
    for (int i = 0; i < 132; ++i)
        recorded[(size_t) (2000 + i)] = pulse[i];
    recorded[100] = std::nanf("");
    recorded[3500] = std::numeric_limits<float>::infinity();
    // The offset counts from the start of the recording, so it is 2000 and owes nothing to the
    // pulse's place in the signal.
    EXPECT_EQ(findPulse(44100.0, recorded.data(), 4000), 2000);
}

TEST(RecordSyncSignal, PulsePlayerPlaysChannelZeroOnEveryChannelUntilTheEnd)
{
    const double rate = 44100.0;
    auto signal = recordsync::makeTestSignal(rate);
    signal->getWritePointer(1)[11030] = 5.0f; // what the input writes is never played
    // Neither 0 nor 1, so the loop below only goes past its first block if the node has set the
    // flag to 0 itself.
    std::atomic<int> finished { 7 };
    PulsePlayerAudioNode node(signal.get(), &finished);

    AudioNodeProperties props;
    node.getNodeProperties(props);
    EXPECT_EQ(props.hasAudio, 1);
    EXPECT_EQ(props.hasMidi, 0);
    EXPECT_EQ(props.numChannels, 2);
    EXPECT_TRUE(node.purgeSubNodes(false, false));
    node.prepareToPlay(0.0, rate, 256);

    // blocks of 256 one after the other, at the times the play head gives
    const int length = signal->getNumSamples();
    // One channel more than the node reports, to show that it fills every channel the buffer has.
    SampleBuffer out(3, 256);
    std::vector<float> played;
    // Reserved before the counter starts, with room for the final block, so push_back() adds no
    // allocations to those counted for the node.
    played.reserve((size_t) length + 1024);
    int lastBlockStart = 0;
    testsupport::AllocationCounter allocations;
    for (int start = 0; finished.load() == 0 || start == 0; start += 256)
    {
        // Ends the loop with a failure if the flag never rises.
        ASSERT_LT(start, length + 512);
        out.clear();
        // Leftover content that must vanish, because the node is told to replace and not to add.
        out.getWritePointer(2)[0] = 9.0f;
        node.renderBlock(start / rate, (start + 256) / rate, &out, 0, 256, nullptr, 0.0, false);
        for (int i = 0; i < 256; ++i)
        {
            played.push_back(out.getReadPointer(0)[i]);
            ASSERT_EQ(out.getReadPointer(1)[i], out.getReadPointer(0)[i]);
            ASSERT_EQ(out.getReadPointer(2)[i], out.getReadPointer(0)[i]);
        }
        lastBlockStart = start;
    }
    EXPECT_EQ(allocations.allocations(), 0u);

    // the flag rises with the first block that runs past the end, which plays silence
    EXPECT_EQ(lastBlockStart, (length / 256) * 256);
    // 52920 / 256 is 206.7, so 206 full blocks carry the signal and the block at 52736 is the
    // silent one.
    for (int i = 0; i < lastBlockStart; ++i)
        ASSERT_EQ(played[(size_t) i], signal->getReadPointer(0)[i]) << i;
    for (int i = lastBlockStart; i < (int) played.size(); ++i)
        ASSERT_EQ(played[(size_t) i], 0.0f);

    // adding puts the signal on top of what is there; past the end adding leaves it alone
    SampleBuffer mix(2, 200);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 200; ++i)
            mix.getWritePointer(c)[i] = 0.5f;
    node.renderBlock(11000 / rate, 11100 / rate, &mix, 50, 100, nullptr, 0.0, true);
    // Rendering from an earlier time lowers the flag again, so the same node can play its signal
    // more than once.
    EXPECT_EQ(finished.load(), 0);
    // Sample 49 lies just before startSample and must keep its value.
    EXPECT_EQ(mix.getReadPointer(1)[49], 0.5f);
    // Buffer sample 50 is signal sample 11000, so sample 80 is 11030, five samples into the pulse.
    // Channel 1 receives channel 0's value and not the 5.0 written above.
    EXPECT_EQ(mix.getReadPointer(1)[50 + 30], 0.5f + signal->getReadPointer(0)[11030]);
    node.renderBlock(length / rate, (length + 100) / rate, &mix, 50, 100, nullptr, 0.0, true);
    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(mix.getReadPointer(0)[60], 0.5f);

    // no destination: nothing to do, nothing broken
    node.renderBlock(0.0, 0.01, nullptr, 0, 441, nullptr, 0.0, false);
}
