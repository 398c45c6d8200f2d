/*
 * Runs PitchShifter and a straightforward model of the same phase vocoder over one demanding
 * signal and requires matching output bits. Samples enter several staggered frames; when a frame
 * is full it is windowed, transformed, has its bins moved by the pitch ratio, and is transformed
 * back in place, to be read out while new input overwrites it. The model takes its overlap count
 * and ratio from the shifter, so both work from the same numbers. Since bits are compared, the
 * order of the float operations in the model is part of what it specifies.
 */
#include "dsp/FFT.h"
#include "dsp/PitchShifter.h"
#include "dsp/VectorRoutines.h"
#include "tests/dsp/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace dsptest;

// The shifter must give the bits it gave before its speed-ups: a plain model
// of that code, frame by frame and bin by bin, runs beside it.
namespace
{
// Each frame is input and output buffer at once: the slots ahead of its position hold the last
// result and those behind it hold new input. The phase arrays link successive frames, so process
// must see the whole signal in order; ratio may change between calls.
class PlainPitchShifter
{
public:
    static constexpr int frameSize = PitchShifter::frameSize;
    static constexpr int numBins = PitchShifter::numBins;

    PlainPitchShifter(int overlapCount, double rate) : overlaps(overlapCount), sampleRate(rate)
    {
        for (int i = 0; i < overlaps; ++i)
        {
            // each frame with the four floats of padding the shifter keeps behind it
            frames.emplace_back(frameSize + 4, 0.0f);
            // Staggered starts spread the transforms evenly: with 4 overlaps the positions are 0,
            // 256, 512 and 768, so a frame fills up every 256 samples. With 7 the spacing is 146
            // or 147.
            positions.push_back(frameSize * i / overlaps);
        }
        window.resize(frameSize);
        fillBlackmanWindow(window.data(), frameSize);
        spectrum.assign(2 * numBins + 8, 0.0f);
        for (auto* v : { &magnitudes, &phases, &analysisFrequencies, &synthesisPhases, &previousPhases,
                         &gatheredMagnitudes, &gatheredFrequencies, &strongestMagnitudes })
            v->assign(numBins, 0.0f);
    }

    float ratio = 1.0f;

    void process(float* samples, int num)
    {
        // Dividing by the overlap count keeps the level comparable when more frames are summed:
        // 0.9625 for 4 overlaps.
        const float gain = 3.85f / static_cast<float>(overlaps);
        for (int i = 0; i < num; ++i)
        {
            const float x = samples[i];
            float sum = 0.0f;
            // The old slots must be read before the loop below overwrites them, which makes the
            // delay one frame. The sum runs from the last frame to the first, because float
            // addition in another order can round differently.
            for (int k = overlaps; --k >= 0;)
                sum += frames[(size_t) k][(size_t) positions[(size_t) k]];
            for (int k = 0; k < overlaps; ++k)
            {
                frames[(size_t) k][(size_t) positions[(size_t) k]] = x;
                if (++positions[(size_t) k] == frameSize)
                {
                    processFrame(frames[(size_t) k].data());
                    positions[(size_t) k] = 0;
                }
            }
            samples[i] = sum * gain;
        }
    }

private:
    const int overlaps;
    const double sampleRate;
    std::vector<std::vector<float>> frames;
    std::vector<int> positions;
    std::vector<float> window, spectrum, magnitudes, phases, analysisFrequencies, synthesisPhases, previousPhases,
        gatheredMagnitudes, gatheredFrequencies, strongestMagnitudes;
    bool wasSilent = false;

    void processFrame(float* frame)
    {
        float largest, smallest;
        findMaxAndMin(frame, frameSize, &largest, &smallest);
        // Comparisons with NaN are false, so the largest and smallest values alone could miss one;
        // each sample is tested instead.
        bool finite = true;
        for (int i = 0; i < frameSize; ++i)
            finite = finite && std::isfinite(frame[i]);
        if (!finite)
        {
            // The frame plays out as zeros and counts as silent, so a quiet frame after it is
            // passed raw. Returning here keeps NaN out of the stored phases, which would otherwise
            // carry it into later frames.
            clearFloats(frame, frameSize);
            wasSilent = true;
            return;
        }
        const float silence = 3.0517578e-5f;
        const bool silent = std::fabs(largest) < silence && std::fabs(smallest) < silence;
        // The first silent frame still goes through the transform; later ones return with their
        // raw, unwindowed input, which is then read out as output.
        if (wasSilent && silent)
            return;

        const float binWidth = static_cast<float>(sampleRate / frameSize);
        // The phase that bin 1 gains between two frames; bin i gains i times as much. With 4
        // overlaps the hop is 256 of 1024 samples, a quarter turn.
        const float hopPhase = 6.2831855f / static_cast<float>(overlaps);
        const float pi = 3.1415927f;
        const float twoPi = 6.2831855f;
        wasSilent = silent;

        multiplyFloats(frame, window.data(), frameSize);
        forwardRealFFT(frame, PitchShifter::log2FrameSize);
        toMagnitudeAndPhase(frame, numBins, magnitudes.data(), phases.data());

        const float overlapsPerTurn = static_cast<float>(overlaps) / twoPi;
        for (int i = 0; i < numBins; ++i)
        {
            // A bin without magnitude has no meaningful phase, so it gets its centre frequency and
            // the stored phase stays as it was.
            if (magnitudes[(size_t) i] == 0.0f)
            {
                analysisFrequencies[(size_t) i] = static_cast<float>(i) * binWidth;
                continue;
            }
            float d = phases[(size_t) i] - previousPhases[(size_t) i];
            previousPhases[(size_t) i] = phases[(size_t) i];
            d -= static_cast<float>(i) * hopPhase;
            // Wraps d into -pi to pi by taking off an even number of half turns. For d = 4, d / pi
            // truncates to 1, is raised to 2, and d becomes 4 - 6.283 = -2.283; for d = -4, q goes
            // from -1 to -2 and d becomes 2.283.
            int q = static_cast<int>(d / pi);
            if (q > 0)
                q += q & 1;
            else
                q -= q & 1;
            d -= static_cast<float>(q) * pi;
            // The leftover phase becomes a distance in bins: with 4 overlaps, a leftover of pi / 2
            // is one full bin above the centre.
            analysisFrequencies[(size_t) i] = (d * overlapsPerTurn + static_cast<float>(i)) * binWidth;
        }

        const float* mags = magnitudes.data();
        const float* frequencies = analysisFrequencies.data();
        // Shifting up sends each source bin to its target; shifting down, or not at all, lets each
        // target fetch its source.
        const bool spreading = ratio > 1.0f;
        if (spreading)
        {
            clearFloats(gatheredMagnitudes.data(), numBins);
            clearFloats(strongestMagnitudes.data(), numBins);
            for (int i = 0; i < numBins; ++i)
                gatheredFrequencies[(size_t) i] = static_cast<float>(i) * binWidth;
            for (int k = 0; k < numBins; ++k)
            {
                // Halves round to even: at ratio 1.5, bins 1, 2, 3 and 4 go to 2, 3, 4 and 6. Bins
                // 1 and 5 receive nothing and keep magnitude 0 and their centre frequency.
                const float target = std::nearbyint(static_cast<float>(k) * ratio);
                // Targets never fall as k grows, so the first one out of range ends the loop. The
                // test is made on the float, before the conversion to int could overflow.
                if (!(target < static_cast<float>(numBins)))
                    break;
                const int i = static_cast<int>(target);
                const float m = magnitudes[(size_t) k];
                gatheredMagnitudes[(size_t) i] += m;
                // Magnitudes that meet in one bin add up, but the frequency comes from the
                // strongest; on a tie the earlier one stays.
                if (m > strongestMagnitudes[(size_t) i])
                {
                    strongestMagnitudes[(size_t) i] = m;
                    gatheredFrequencies[(size_t) i] = analysisFrequencies[(size_t) k] * ratio;
                }
            }
            mags = gatheredMagnitudes.data();
            frequencies = gatheredFrequencies.data();
        }

        const float inverse = 1.0f / ratio;
        for (int i = 0; i < numBins; ++i)
        {
            int j = i;
            float frequency;
            if (spreading)
                frequency = frequencies[i];
            else
            {
                // At ratio 0.5 bin 3 reads bin 6, and bins from about half way up have no source.
                // Those are zeroed, because spectrum still holds the previous inverse transform,
                // and their synthesis phase is left standing.
                const float source = std::nearbyint(static_cast<float>(i) * inverse);
                if (!(source < static_cast<float>(numBins)))
                {
                    spectrum[(size_t) (2 * i)] = 0.0f;
                    spectrum[(size_t) (2 * i + 1)] = 0.0f;
                    continue;
                }
                j = static_cast<int>(source);
                frequency = frequencies[j] * ratio;
            }
            // Taking the bin centre off here and adding i back below cancels on paper only; in
            // floats these steps decide the last bits.
            const float deviation = (frequency - static_cast<float>(i) * binWidth) / binWidth;
            float phase = synthesisPhases[(size_t) i] + (deviation + static_cast<float>(i)) * hopPhase;
            // Keeps the running phase small so that it does not lose precision over time: 7.0
            // becomes 7.0 - 6.283 = 0.717.
            if (std::fabs(phase) > pi)
                phase -= twoPi * std::nearbyint(phase / twoPi);
            synthesisPhases[(size_t) i] = phase;
            spectrum[(size_t) (2 * i)] = mags[j] * std::cos(phase);
            spectrum[(size_t) (2 * i + 1)] = mags[j] * std::sin(phase);
        }

        inverseRealFFT(spectrum.data(), PitchShifter::log2FrameSize);
        copyFloats(frame, spectrum.data(), frameSize);
        // The window is applied a second time, so a sample that passes unshifted is weighted by
        // its square.
        multiplyFloats(frame, window.data(), frameSize);
    }
};

/** Tones, silence, noise, a stretch of denormal-sized samples with a NaN
    after it, a rising sweep and quiet tones again. */
std::vector<float> testSignal(double rate)
{
    const int n = 36000;
    std::vector<float> s((size_t) n, 0.0f);
    const auto hiss = noise(n, 0.6f, 5);
    double sweepPhase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        float v = 0.0f;
        if (i < 7000)
            v = (float) (0.4 * std::sin(2 * pi * 440.0 * t) + 0.2 * std::sin(2 * pi * 3000.0 * t));
        else if (i < 11000)
            v = 0.0f;
        else if (i < 17000)
            v = hiss[(size_t) i];
        else if (i < 20000)
            v = (i & 1) != 0 ? 2.0e-39f : -7.0e-41f;
        else if (i < 31000)
        {
            // Adding up the phase lets the frequency climb from 100 to 15100 Hz without jumps in
            // the waveform.
            sweepPhase += 2 * pi * (100.0 + 15000.0 * (i - 20000) / 11000.0) / rate;
            v = (float) (0.5 * std::sin(sweepPhase));
        }
        else
            v = (float) (0.001 * std::sin(2 * pi * 1234.5 * t));
        s[(size_t) i] = v;
    }
    // Every frame takes in each sample once, so this one value sends each overlap through the
    // non-finite branch.
    s[20500] = std::numeric_limits<float>::quiet_NaN();
    return s;
}

// Any two NaNs count as equal, whatever their payload, while memcmp tells +0 from -0, which ==
// would not.
bool sameBits(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

struct ShiftCase
{
    int quality;
    double rate;
    std::vector<double> semitones; // one setting after another, changed between blocks
};

class PitchShifterOutput : public ::testing::TestWithParam<ShiftCase>
{};

TEST_P(PitchShifterOutput, GivesTheBitsOfThePlainModel)
{
    const ShiftCase& p = GetParam();
    PitchShifter shifter;
    shifter.setSampleRate(p.rate);
    shifter.setQuality(p.quality);
    PlainPitchShifter model(shifter.getNumOverlaps(), p.rate);

    auto ours = testSignal(p.rate);
    auto expected = ours;
    const int n = (int) ours.size();
    const int blockSizes[] = { 512, 1, 300, 1024, 77, 2048, 3, 0, 900 };
    // The extra 1 keeps the index in range: with 7 settings this is 5143, and 35999 / 5143 gives
    // 6. Blocks are at most 2048 long, so no setting is skipped.
    const int perSetting = n / (int) p.semitones.size() + 1;
    int position = 0, setting = -1;
    for (int b = 0; position < n; ++b)
    {
        const int wanted = position / perSetting;
        if (wanted != setting)
        {
            setting = wanted;
            shifter.setPitchSemitones(p.semitones[(size_t) setting]);
            model.ratio = shifter.getPitchRatio();
        }
        // The nine lengths include an empty block, single samples and blocks longer than a frame,
        // so frames fill up at many places within a block.
        const int num = std::min(blockSizes[b % 9], n - position);
        shifter.processSamples(ours.data() + position, num);
        model.process(expected.data() + position, num);
        position += num;
    }

    int differing = 0, first = -1;
    for (int i = 0; i < n; ++i)
        if (!sameBits(ours[(size_t) i], expected[(size_t) i]))
        {
            if (first < 0)
                first = i;
            ++differing;
        }
    EXPECT_EQ(differing, 0) << "first at sample " << first << ": " << ours[(size_t) std::max(first, 0)] << " against "
                            << expected[(size_t) std::max(first, 0)];

    // the test signal reaches the output
    double energy = 0;
    // Starts two frames in, past the delay, and stops where the tones of the test signal end.
    for (int i = 2048; i < 7000; ++i)
        energy += (double) ours[(size_t) i] * ours[(size_t) i];
    EXPECT_GT(energy, 1.0);
}

std::vector<ShiftCase> shiftCases()
{
    std::vector<ShiftCase> cases;
    for (int quality : { 0, 1, 2 })
        for (double st : { -12.0, -5.0, -0.3, 3.0, 7.0, 12.0, 19.0 })
            cases.push_back({ quality, 44100.0, { st } });
    // up and down again: bins a high ratio leaves unused are needed at a low one
    cases.push_back({ 1, 44100.0, { 12.0, -3.0, 19.0, 3.0, 0.7, -7.0, 5.0 } });
    cases.push_back({ 2, 96000.0, { 3.0, 24.0, -12.0, 3.0 } });
    cases.push_back({ 0, 22050.0, { -2.0, 9.0, 2.0, 14.0 } });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(QualitiesAndShifts, PitchShifterOutput, ::testing::ValuesIn(shiftCases()),
                         [](const ::testing::TestParamInfo<ShiftCase>& info) {
                             // Test names must be unique and purely alphanumeric, so the sign
                             // becomes a word and the shift is given in tenths: -0.3 is Down3 and
                             // -12 is Down120.
                             std::string name = "Q" + std::to_string(info.param.quality) + "Rate"
                                                + std::to_string((int) info.param.rate);
                             for (double st : info.param.semitones)
                                 name +=
                                     (st < 0 ? "Down" : "Up") + std::to_string((int) std::lround(std::fabs(st) * 10));
                             return name;
                         });
} // namespace
