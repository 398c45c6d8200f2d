/*
 * Feeds identical blocks of noise and sine to the equaliser and to a plain model built of separate
 * biquad sections, and compares the results bit by bit. The model reads its settings back from the
 * filter's parameters, so design() must run again after each change made to the filter. Both sides
 * carry section history from block to block, which makes the order of blocks and changes part of
 * the test.
 */
#include "dsp/BiquadFilter.h"
#include "filters/EqualiserFilter.h"
#include "playback/SampleBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace VOKA;

// The equaliser runs its bands as one chain per channel with both channels
// side by side; it must give the bits of running each band's section over
// the whole block, channel after channel, band after band.
namespace
{
/** The equaliser's processing as it was: its own sections, designed from the
    filter's parameters the way the filter designs its bands. */
struct SectionBySectionEqualiser
{
    BiquadFilter sections[EqualiserFilter::numBands][2];

    void design(const EqualiserFilter& eq, int band, double rate)
    {
        // Values read back here have been through the filter's own rounding and limits, so both
        // sides design from the same floats.
        const float frequency = eq.getFrequencyParameter(band)->getCurrentValue();
        const float gain = eq.getGainParameter(band)->getCurrentValue();
        const float q = eq.getQParameter(band)->getCurrentValue();
        auto& section = sections[band][0];
        if (band == EqualiserFilter::lowBand)
            section.makeLowShelf(frequency, gain, q, rate);
        else if (band == EqualiserFilter::highBand)
            section.makeHighShelf(frequency, gain, q, rate);
        else
            section.makePeakFilter(frequency, gain, q, rate);
        // Only the first channel's section is designed; the second gets the same coefficients but
        // keeps its own history.
        sections[band][1].setCoefficients(section.getCoefficients());
    }

    void process(const EqualiserFilter& eq, SampleBuffer& buffer, int start, int num)
    {
        const int channels = buffer.getNumChannels() < 2 ? buffer.getNumChannels() : 2;
        for (int c = channels; --c >= 0;)
        {
            float* samples = buffer.getWritePointer(c, start);
            // A band at exactly 0 dB is skipped, so its history stands still until its gain moves
            // away from 0.
            for (int b = 0; b < EqualiserFilter::numBands; ++b)
                if (eq.getGainParameter(b)->getCurrentValue() != 0.0f)
                    sections[b][c].processSamples(samples, num);
        }
        if (eq.isPhaseInverted())
            buffer.applyGain(-1.0f, start, num);
    }
};

struct BandSetting
{
    float frequency, gainDb, q;
};

struct OutputCase
{
    const char* name;
    double rate;
    int channels;
    BandSetting bands[EqualiserFilter::numBands];
};

// Gains of 0 leave bands out of the chain, so the cases start with four, two, one or three active
// bands. At 22050 Hz the 20000 Hz bands lie above half the rate, 11025 Hz.
const OutputCase outputCases[] = {
    { "Headline44100", 44100.0, 2, { { 100, 2, 0.5f }, { 1000, 3, 1 }, { 5000, -2, 1 }, { 10000, -2, 0.5f } } },
    { "Headline96000", 96000.0, 2, { { 100, 2, 0.5f }, { 1000, 3, 1 }, { 5000, -2, 1 }, { 10000, -2, 0.5f } } },
    { "TwoBands48000", 48000.0, 2, { { 80, 6, 0.7f }, { 1000, 0, 1 }, { 3000, -9, 4 }, { 12000, 0, 0.5f } } },
    { "OneBandMono44100", 44100.0, 1, { { 100, 0, 0.5f }, { 1000, 0, 1 }, { 250, 12, 8 }, { 10000, 0, 0.5f } } },
    { "ThreeBandsMono22050", 22050.0, 1, { { 30, -12, 0.2f }, { 700, 5, 0.3f }, { 5000, 0, 1 }, { 20000, 8, 2 } } },
    { "Extremes22050", 22050.0, 2, { { 10, 20, 0.1f }, { 11000, -20, 10 }, { 20, 15, 0.1f }, { 20000, 20, 0.1f } } },
};

void setBand(EqualiserFilter& eq, int band, const BandSetting& s)
{
    eq.setPropertyValue(EqualiserFilter::getFrequencyPropertyName(band), String((double) s.frequency, 6));
    eq.setPropertyValue(EqualiserFilter::getGainPropertyName(band), String((double) s.gainDb, 6));
    eq.setPropertyValue(EqualiserFilter::getQPropertyName(band), String((double) s.q, 6));
}

// Stricter than ==: +0 and -0 count as different, and a NaN matches only a NaN with the same bits.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

class EqualiserChainOutput : public ::testing::TestWithParam<OutputCase>
{};

TEST_P(EqualiserChainOutput, GivesTheBitsOfTheBandByBandPath)
{
    const OutputCase& p = GetParam();
    ReferencePtr<EqualiserFilter> eq = new EqualiserFilter();
    SectionBySectionEqualiser old;

    for (int b = 0; b < EqualiserFilter::numBands; ++b)
        setBand(*eq, b, p.bands[b]);
    eq->cancelDeferredUpdate();
    eq->initialiseForPlayback(0.0, p.rate, 512);
    // The model is designed for p.rate, so a filter running at another rate would differ for that
    // reason alone.
    ASSERT_EQ(eq->getCurveSampleRate(), p.rate);
    for (int b = 0; b < EqualiserFilter::numBands; ++b)
        old.design(*eq, b, p.rate);

    std::mt19937 gen(7);
    std::uniform_real_distribution<float> noise(-0.7f, 0.7f);
    // 4096 exceeds the 512 announced to initialiseForPlayback(), 0 must change nothing, and the
    // short odd lengths end at uneven places.
    const int blockSizes[] = { 512, 1, 2, 3, 5, 64, 333, 4096, 7, 128, 0, 1000, 31 };
    const int offset = 3; // blocks start part-way into the buffer
    SampleBuffer ours(p.channels, 4096 + offset), theirs(p.channels, 4096 + offset);

    long long sample = 0;
    for (int round = 0; round < 3; ++round)
        for (int num : blockSizes)
        {
            for (int c = 0; c < p.channels; ++c)
            {
                float* s = ours.getWritePointer(c);
                // Continuing from sample keeps the sine unbroken across blocks, and (c + 1) gives
                // the second channel twice the frequency.
                for (int i = 0; i < num + offset; ++i)
                    s[i] = noise(gen) + 0.2f * (float) std::sin(0.05 * (double) (sample + i) * (c + 1));
                std::memcpy(theirs.getWritePointer(c), s, sizeof(float) * (size_t) (num + offset));
            }

            eq->applyToBuffer(&ours, offset, num, nullptr, 0.0, 0.0);
            old.process(*eq, theirs, offset, num);

            // Starting at 0 rather than at offset also checks that the three samples before the
            // block were left alone.
            for (int c = 0; c < p.channels; ++c)
                for (int i = 0; i < num + offset; ++i)
                    ASSERT_TRUE(sameBits(ours.getReadPointer(c)[i], theirs.getReadPointer(c)[i]))
                        << "round " << round << " block of " << num << " channel " << c << " sample " << i << ": "
                        << ours.getReadPointer(c)[i] << " against " << theirs.getReadPointer(c)[i];
            sample += num;

            // changes between blocks, designed before the next one as the filter does
            if (num == 3)
            {
                eq->setPropertyValue(EqualiserFilter::getGainPropertyName(1), "-4.5");
                eq->setPropertyValue(EqualiserFilter::getFrequencyPropertyName(1), "1800");
                old.design(*eq, 1, p.rate);
            }
            // Blocks 333, 4096 and 7 then run without band 3; it returns at +4 dB for the 128
            // block.
            if (num == 64)
            {
                // a band switched off keeps its history; its new design waits until it is back on
                eq->setPropertyValue(EqualiserFilter::getGainPropertyName(3), "0");
                eq->setPropertyValue(EqualiserFilter::getQPropertyName(3), "2");
                old.design(*eq, 3, p.rate);
            }
            if (num == 7)
            {
                eq->setPropertyValue(EqualiserFilter::getGainPropertyName(3), "4");
                old.design(*eq, 3, p.rate);
                // Inversion is on from the 128 block of the second round to the 7 block of the
                // third.
                eq->setPropertyValue("phase invert", round == 1 ? "1" : "0");
            }
        }
}

INSTANTIATE_TEST_SUITE_P(SettingsRatesChannels, EqualiserChainOutput, ::testing::ValuesIn(outputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });
} // namespace
