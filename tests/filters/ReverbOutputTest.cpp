// The reverb's output is pinned: a plain per-sample model of its combs and
// all-passes, and values taken from the first (scalar) implementation, must
// both match whatever the filter does to run fast.
#include "filters/ReverbFilter.h"
#include "playback/SampleBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace VOKA;

namespace
{
/** The reverb as first written: one sample at a time through every line. */
class ReferenceReverb
{
public:
    explicit ReferenceReverb(double sampleRate)
    {
        static const int combLengths[8] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
        static const int allPassLengths[4] = { 556, 441, 341, 225 };
        // Rates outside the bounds use the lengths of the nearest bound: at 22050 Hz the first
        // comb has 1116 * 44000 / 44100, rounded to 1113 samples.
        const double rate = std::clamp(sampleRate, 44000.0, 192000.0);
        const auto lengthFor = [rate](int at44100) { return (size_t) std::lround(at44100 * rate / 44100.0); };
        for (int side = 0; side < 2; ++side)
        {
            // The right side's lines are 23 samples longer before scaling. Both sides get the same
            // input, so this difference alone makes their outputs differ.
            for (int i = 0; i < 8; ++i)
                combs[side][i].buffer.assign(lengthFor(combLengths[i] + side * 23), 0.0f);
            for (int i = 0; i < 4; ++i)
                allPasses[side][i].buffer.assign(lengthFor(allPassLengths[i] + side * 23), 0.0f);
        }
        // The longest way through the right side, one comb and then all four all-passes: at 44.1
        // kHz 1640 + 579 + 464 + 364 + 248 = 3295 samples.
        longestPath = (int) combs[1][7].buffer.size();
        for (auto& a : allPasses[1])
            longestPath += (int) a.buffer.size();
    }

    float roomSize = 0.3f, damping = 0.5f, wetLevel = 1.0f / 3.0f, dryLevel = 0.5f, width = 1.0f, mode = 0.0f;

    // Works in place on n samples; a null right means mono. Lines, tail flag and countdown carry
    // over between calls, so the signal may be cut into blocks of varying size.
    void process(float* left, float* right, int n)
    {
        const float threshold = 3.0517578125e-05f;
        const float wet = wetLevel * 3.0f, dry = dryLevel * 2.0f;
        // The two gains add up to wet at any width. Width 1 gives wet and 0, width 0 gives half of
        // wet twice, so both channels then carry the same mix.
        const float wet1 = wet * (width / 2.0f + 0.5f), wet2 = wet * (1.0f - width) / 2.0f;
        // Frozen loops feed back at exactly 1 without damping and take no input, so their content
        // circulates unchanged. Otherwise the feedback runs from 0.7 to 0.98 for room sizes 0 to
        // 1; a room of 0.3 gives 0.784.
        const bool frozen = mode >= 0.5f;
        const float feedback = frozen ? 1.0f : roomSize * 0.28f + 0.7f;
        const float damp1 = frozen ? 0.0f : damping * 0.4f, damp2 = 1.0f - damp1;
        const float gain = frozen ? 0.0f : 0.015f;

        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max({ peak, std::abs(left[i]), right != nullptr ? std::abs(right[i]) : 0.0f });
        const bool quiet = peak < threshold;
        // Skipped blocks keep their samples as they are, without even the dry gain, and the lines
        // do not move. A silent output is not enough for this: the countdown must also have run
        // out, since earlier input may still be on its way.
        if (!tailActive && quiet && samplesUntilHeard <= 0)
            return;
        // A loud block restarts the countdown. At 44.1 kHz and blocks of 512, seven quiet blocks
        // take it from 3295 to -289, so the eighth is the first that can be skipped.
        samplesUntilHeard = quiet ? samplesUntilHeard - n : longestPath;

        const auto runSide = [&](int side, float input) {
            float out = 0.0f;
            for (auto& c : combs[side])
            {
                // The slot at index holds the value written one line length ago; it is read before
                // it is overwritten. The eight combs run in parallel and their outputs are summed.
                const float y = c.buffer[c.index];
                c.store = y * damp2 + c.store * damp1;
                c.buffer[c.index] = input + c.store * feedback;
                c.index = (c.index + 1) % c.buffer.size();
                out += y;
            }
            // The all-passes run in series. The line must take the incoming out before out is
            // replaced.
            for (auto& a : allPasses[side])
            {
                const float b = a.buffer[a.index];
                a.buffer[a.index] = out + b * 0.5f;
                out = b - out;
                a.index = (a.index + 1) % a.buffer.size();
            }
            return out;
        };
        bool active = false;
        for (int i = 0; i < n; ++i)
            if (right != nullptr)
            {
                const float input = (left[i] + right[i]) * gain;
                const float outL = runSide(0, input), outR = runSide(1, input);
                left[i] = left[i] * dry + outL * wet1 + outR * wet2;
                right[i] = right[i] * dry + outR * wet1 + outL * wet2;
                // Measured on the wet signal before its gains, so a wet level of 0 does not end
                // the tail.
                active = active || std::abs(outL) > threshold || std::abs(outR) > threshold;
            }
            else
            {
                // Mono runs the left side alone, and its gain wet1 + wet2 equals wet, so the width
                // has no effect.
                const float outL = runSide(0, std::clamp(left[i] * gain, -100.0f, 100.0f));
                left[i] = left[i] * dry + outL * (wet1 + wet2);
                active = active || std::abs(outL) > threshold;
            }
        tailActive = active;
    }

private:
    struct Line
    {
        // The index marks the slot to read and then overwrite next; store is the damping filter's
        // memory and is used by the combs only.
        std::vector<float> buffer;
        size_t index = 0;
        float store = 0.0f;
    };
    Line combs[2][8], allPasses[2][4];
    bool tailActive = false;
    int samplesUntilHeard = 0, longestPath = 0;
};

/** Tones and noise in bursts with silent gaps, so the tail dies and the skip engages. */
std::vector<float> testSignal(int channel, int length, double rate)
{
    std::vector<float> s((size_t) length);
    uint32_t seed = 12345u + (uint32_t) channel * 777u;
    for (int i = 0; i < length; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double t = i / rate;
        // Sound for 0.4 s out of every 1.5 s. The noise stays within 0.2 and the tone within 0.5,
        // 220 Hz on channel 0 and 330 Hz on channel 1.
        const double burst = std::fmod(t, 1.5) < 0.4 ? 1.0 : 0.0;
        const double noise = ((seed >> 8) / 16777216.0 - 0.5) * 0.4;
        s[(size_t) i] = (float) (burst * (0.5 * std::sin(t * 2.0 * M_PI * (220.0 + 110.0 * channel)) + noise));
    }
    return s;
}

struct Settings
{
    const char* name;
    double rate;
    int channels;
    float roomSize, damping, wet, dry, width, mode;
    /** When set, the mode switches to freeze one second in and back at two. */
    bool freezeMidway;
};

// The first row must stay the default stereo case at 44.1 kHz, because the pinned values are
// compared with it.
const Settings settingsTable[] = {
    { "defaults, stereo", 44100.0, 2, 0.3f, 0.5f, 1.0f / 3.0f, 0.5f, 1.0f, 0.0f, false },
    { "defaults, mono", 44100.0, 1, 0.3f, 0.5f, 1.0f / 3.0f, 0.5f, 1.0f, 0.0f, false },
    { "large narrow room at 48 kHz", 48000.0, 2, 0.95f, 0.1f, 0.8f, 0.2f, 0.3f, 0.0f, false },
    { "freeze half way at 96 kHz", 96000.0, 2, 0.6f, 0.9f, 0.5f, 0.5f, 0.7f, 0.0f, true },
    { "below the lowest rate", 22050.0, 2, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, false },
};

/** Block sizes the host might use, odd ones and ones longer than any line among them. */
const int blockPattern[] = { 512, 37, 1, 700, 255, 4096, 3, 128 };

/** Runs the filter and the model over the same signal, and returns the filter's output. */
std::vector<std::vector<float>> runBoth(const Settings& s, int length, float& worstError)
{
    ReferencePtr<ReverbFilter> filter = new ReverbFilter();
    filter->setRoomSize(s.roomSize);
    filter->setDamping(s.damping);
    filter->setWetLevel(s.wet);
    filter->setDryLevel(s.dry);
    filter->setWidth(s.width);
    filter->setMode(s.mode);
    filter->cancelDeferredUpdate();
    filter->initialiseForPlayback(0.0, s.rate, 512);

    ReferenceReverb model(s.rate);
    // Read back from the filter and not from the table, so any limiting or rounding in the setters
    // applies to both sides.
    model.roomSize = filter->getRoomSize();
    model.damping = filter->getDamping();
    model.wetLevel = filter->getWetLevel();
    model.dryLevel = filter->getDryLevel();
    model.width = filter->getWidth();
    model.mode = filter->getMode();

    std::vector<std::vector<float>> expected, actual;
    for (int c = 0; c < s.channels; ++c)
        expected.push_back(testSignal(c, length, s.rate));
    // Both start as the input: the model turns expected into its output in place, while actual is
    // replaced block by block once its input has been copied out.
    actual = expected;

    // the buffer holds a few samples before the block, as a host buffer may
    const int margin = 5;
    SampleBuffer buffer(s.channels, 4096 + margin);
    worstError = 0.0f;
    int pos = 0;
    for (int k = 0; pos < length; ++k)
    {
        const int n = std::min(blockPattern[(size_t) k % std::size(blockPattern)], length - pos);
        if (s.freezeMidway)
        {
            // Decided from the block's first sample and given to both, so filter and model switch
            // at the same block boundary.
            const float m = pos >= s.rate && pos < 2 * s.rate ? 1.0f : 0.0f;
            filter->setMode(m);
            model.mode = m;
        }
        for (int c = 0; c < s.channels; ++c)
            std::copy_n(actual[(size_t) c].data() + pos, n, buffer.getWritePointer(c, margin));
        filter->applyToBuffer(&buffer, margin, n, nullptr, 0.0, 0.0);
        model.process(expected[0].data() + pos, s.channels > 1 ? expected[1].data() + pos : nullptr, n);
        for (int c = 0; c < s.channels; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float got = buffer.getReadPointer(c, margin)[i];
                const float want = expected[(size_t) c][(size_t) (pos + i)];
                actual[(size_t) c][(size_t) (pos + i)] = got;
                // The error is relative, but values below 0.001 are measured against 0.001, so
                // near-silent samples do not inflate it.
                worstError = std::max(worstError, std::abs(got - want) / std::max(1.0e-3f, std::abs(want)));
            }
        pos += n;
    }
    return actual;
}
} // namespace

TEST(ReverbOutputTest, MatchesThePerSampleModel)
{
    for (auto& s : settingsTable)
    {
        float worst = 0.0f;
        // 3.2 s reach into the third burst. In the freeze row the second burst, from 1.5 to 1.9 s,
        // falls into the frozen second and must stay out of the loops.
        runBoth(s, (int) (3.2 * s.rate), worst);
        EXPECT_LT(worst, 4.0e-6f) << s.name;
    }
}

TEST(ReverbOutputTest, KeepsTheValuesTheFirstImplementationGave)
{
    // default settings, stereo, 44.1 kHz: a sample every 4099 over three seconds
    static const float pinned[][2] = {
#include "ReverbOutputPinned.inc"
    };
    float worst = 0.0f;
    const auto out = runBoth(settingsTable[0], 3 * 44100, worst);
    const bool print = std::getenv("REVERB_PRINT_PINNED") != nullptr;
    // With the variable set, the loop prints instead of comparing and goes on to the end of the
    // output, even past the table: 132300 samples give 33 rows. Nine digits are enough to restore
    // each float exactly.
    for (size_t k = 0; k < std::size(pinned) || (print && k * 4099 < out[0].size()); ++k)
    {
        const size_t i = k * 4099;
        if (print)
            std::printf("{ %.9gf, %.9gf },\n", out[0][i], out[1][i]);
        else
        {
            ASSERT_LT(i, out[0].size());
            EXPECT_NEAR(out[0][i], pinned[k][0], 4.0e-6f * std::max(1.0e-3f, std::abs(pinned[k][0]))) << i;
            EXPECT_NEAR(out[1][i], pinned[k][1], 4.0e-6f * std::max(1.0e-3f, std::abs(pinned[k][1]))) << i;
        }
    }
}
