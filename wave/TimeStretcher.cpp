/*
 * Produces output at a changed duration and speed by one of two routes, chosen in initialise()
 * from the mode. The pitch-shifter route resamples by both ratios together, then moves the pitch
 * back. The quick route pulls source samples one by one into a 2048-sample ring, reads them back
 * with short crossfaded jumps and queues the result in a FIFO that feeds the resampler. Ring,
 * counters and FIFO carry over between calls, so consecutive blocks form one stream.
 */
#include "wave/TimeStretcher.h"

#include "dsp/VectorRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TimeStretcher::TimeStretcher() = default;

TimeStretcher::~TimeStretcher() = default;

VOKA::StringArray TimeStretcher::getModeNames()
{
    // The index of a name is the mode number: 0 is the splicing route, 1 and 2 use the pitch
    // shifter.
    VOKA::StringArray names;
    names.add("time-stretch (quick)");
    names.add("time-stretch (normal)");
    names.add("time-stretch (best)");
    return names;
}

void TimeStretcher::initialise(bool hq)
{
    highQuality = hq;
    splicePosition = 0.0;
    lastSign = 0;
    // The writer starts 26 samples ahead of the reader in a ring of zeros. At a stretch ratio of 1
    // the spliced stream is therefore the source 26 samples late, and no splice ever starts.
    readIndex = 4096;
    writeIndex = 4122;
    inputCount = 0;
    crossfadeRemaining = 0;
    spliceOffset = 0;
    fifoCount = 0;
    usesPitchShifter = mode != 0;

    for (Resampler& r : resamplers)
    {
        r.reset(hq ? 1 : 0);
        // Above ratio 1 the linear path would skip samples unfiltered; the
        // polynomial between its middle points holds at any ratio.
        r.setFivePointWhenCompressing(true);
    }

    ringLeft.clear();
    ringRight.clear();
    crossingFlags.clear();
    fifoLeft.clear();
    fifoRight.clear();

    if (!usesPitchShifter)
    {
        for (PitchShifter& p : pitchShifters)
            p.freeBuffers();
        ringLeft.assign(ringSize + 4, 0.0f);
        ringRight.assign(ringSize + 4, 0.0f);
        crossingFlags.assign(ringSize + 4, 0);
        fifoLeft.assign(fifoSize, 0.0f);
        fifoRight.assign(fifoSize, 0.0f);
    }
    else
    {
        for (PitchShifter& p : pitchShifters)
        {
            p.setQuality(mode);
            p.setSampleRate(48000.0);
        }
    }
}

int TimeStretcher::getExtraInputNeeded(double stretchRatio, double resampleRatio) noexcept
{
    return (int) std::ceil(4.0 * std::max(1.0, stretchRatio) * std::max(1.0, resampleRatio)) + 8;
}

//==============================================================================
int TimeStretcher::process(double stretchRatio, double resampleRatio, const float* inLeft, const float* inRight,
                           float* outLeft, float* outRight, int numOut)
{
    if (numOut <= 0 || inLeft == nullptr || outLeft == nullptr)
        return 0;

    const bool stereo = inRight != nullptr && outRight != nullptr;

    if (!usesPitchShifter)
    {
        if (ringLeft.empty())
        {
            clearFloats(outLeft, numOut);
            if (outRight != nullptr)
                clearFloats(outRight, numOut);
            return 0;
        }
        return processQuick(stretchRatio, resampleRatio, inLeft, stereo ? inRight : nullptr, outLeft,
                            stereo ? outRight : nullptr, numOut);
    }

    // At stretch 2 and resample 1 this reads two source samples per output, which raises the pitch
    // an octave; the shifter's ratio of 0.5 lowers it again.
    const double r = stretchRatio * resampleRatio;
    const int used = resamplers[0].process(r, inLeft, outLeft, numOut);
    pitchShifters[0].setPitchRatio(1.0 / stretchRatio);
    pitchShifters[0].processSamples(outLeft, numOut);

    if (stereo)
    {
        resamplers[1].process(r, inRight, outRight, numOut);
        pitchShifters[1].setPitchRatio(1.0 / stretchRatio);
        pitchShifters[1].processSamples(outRight, numOut);
    }
    else if (outRight != nullptr)
    {
        std::memcpy(outRight, outLeft, sizeof(float) * (size_t) numOut);
    }
    return used;
}

int TimeStretcher::processQuick(double stretchRatio, double resampleRatio, const float* inLeft, const float* inRight,
                                float* outLeft, float* outRight, int numOut)
{
    int numRead = 0;
    int done = 0;
    const bool stereo = inRight != nullptr;

    // Written with negations so that a NaN ratio fails too and gives silence with nothing read.
    if (!(resampleRatio > 0.0 && resampleRatio <= Resampler::maxRatio) || !(stretchRatio > 0.0))
    {
        clearFloats(outLeft, numOut);
        if (outRight != nullptr)
            clearFloats(outRight, numOut);
        return 0;
    }

    while (done < numOut)
    {
        // Outputs this round, so that what they need fits the FIFO.
        const int room = fifoSize - 8;
        // At resample ratio 2 the limit is 8184 / 2 - 4 = 4088 outputs, which need 8176 + 3
        // samples and so fit.
        int chunk = std::min(numOut - done, (int) (room / resampleRatio) - 4);
        if (chunk < 1)
            chunk = 1;

        const int needed = resampleRatio == 1.0 ? chunk : std::min(room, (int) std::ceil(chunk * resampleRatio) + 3);
        while (fifoCount < needed)
        {
            float l, r;
            nextSpliceSample(stretchRatio, inLeft, inRight, numRead, l, r);
            fifoLeft[(size_t) fifoCount] = l;
            fifoRight[(size_t) fifoCount] = r;
            ++fifoCount;
        }

        const int used = resamplers[0].process(resampleRatio, fifoLeft.data(), outLeft + done, chunk);
        if (stereo)
            resamplers[1].process(resampleRatio, fifoRight.data(), outRight + done, chunk);
        else if (outRight != nullptr)
            std::memcpy(outRight + done, outLeft + done, sizeof(float) * (size_t) chunk);

        // Samples the resampler did not use move to the front for the next round or the next call.
        // The two ranges can overlap, hence memmove.
        const int left = std::max(0, fifoCount - used);
        if (left > 0 && used > 0)
        {
            std::memmove(fifoLeft.data(), fifoLeft.data() + used, sizeof(float) * (size_t) left);
            std::memmove(fifoRight.data(), fifoRight.data() + used, sizeof(float) * (size_t) left);
        }
        fifoCount = left;
        done += chunk;
    }
    return numRead;
}

//==============================================================================
void TimeStretcher::nextSpliceSample(double stretchRatio, const float* inLeft, const float* inRight, int& numRead,
                                     float& outL, float& outR)
{
    const bool stereo = inRight != nullptr;
    // Each output moves the source position on by the stretch ratio, and input is read until it
    // catches up. At 1.5 successive calls read 2, 1, 2, 1 samples.
    splicePosition += stretchRatio;

    while ((double) inputCount < splicePosition)
    {
        const float l = inLeft[numRead];
        const float r = stereo ? inRight[numRead] : 0.0f;
        ++numRead;

        const int slot = (int) (writeIndex & ringMask);
        ringLeft[(size_t) slot] = l;
        ringRight[(size_t) slot] = r;

        const float v = stereo ? (l + r) * 0.5f : l;
        const int sign = v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
        // 1 marks a rising change of sign, -1 a falling one, 0 none. Zero is a sign of its own, so
        // going from negative through zero to positive marks two rising samples in a row.
        crossingFlags[(size_t) slot] = sign == lastSign ? 0 : (sign > lastSign ? 1 : -1);
        lastSign = sign;
        ++writeIndex;
        ++inputCount;
    }

    // Keep the counters small; only their differences and slots matter.
    if (inputCount > 0x40000000u)
    {
        splicePosition -= (double) 0x20000000u;
        inputCount -= 0x20000000u;
    }

    if (crossfadeRemaining == 0)
        startSplice(stretchRatio, stereo);

    if (crossfadeRemaining == 0)
    {
        const int slot = (int) (readIndex & ringMask);
        outL = ringLeft[(size_t) slot];
        outR = ringRight[(size_t) slot];
        ++readIndex;
        return;
    }

    // The first step weighs the old place 23/24 and the new one 1/24; the last has c = 0 and takes
    // the new place alone. Adding spliceOffset to the index afterwards then continues without a
    // break. A negative offset works through unsigned wrap-around.
    const int c = --crossfadeRemaining;
    const float g = (float) c * crossfadeStep;
    const int a = (int) (readIndex & ringMask);
    const int b = (int) ((readIndex + (VOKA::uint32) spliceOffset) & ringMask);
    outL = g * ringLeft[(size_t) a] + (1.0f - g) * ringLeft[(size_t) b];
    outR = g * ringRight[(size_t) a] + (1.0f - g) * ringRight[(size_t) b];
    ++readIndex;
    if (c == 0)
        readIndex += (VOKA::uint32) spliceOffset;
}

void TimeStretcher::startSplice(double stretchRatio, bool stereo)
{
    // The writer's lead over the reader, in samples (the counters may wrap).
    const int lead = (int) (writeIndex - readIndex);
    // The flag is taken 12 samples ahead, at the middle of the coming crossfade. Candidates must
    // carry the same flag at their own middle, which lines the crossings up.
    const int flag = crossingFlags[(size_t) ((readIndex + spliceLength / 2) & ringMask)];
    const bool backwards = stretchRatio < 1.0;

    int firstOffset = minSearchOffset, endOffset = maxSearchOffset;
    if (backwards)
    {
        // Below ratio 1 the reader catches up with the writer. With a lead under 128 it jumps back
        // at a rising crossing; under 24 it jumps whatever the flag.
        const bool forced = lead < spliceLength;
        if (!forced && !(flag > 0 && lead < minSearchOffset))
            return;
    }
    else
    {
        // From ratio 1 up the lead can only grow. Past 896 a rising crossing starts a jump ahead,
        // past 1048 the flag no longer matters. The search end keeps the target more than 152
        // samples behind the writer: a lead of 900 tries offsets 128 to 747.
        const bool forced = lead > maxSearchOffset + spliceLength;
        if (!forced && !(flag > 0 && lead > maxSearchOffset - minSearchOffset))
            return;
        endOffset = lead - spliceLength - minSearchOffset;
    }

    auto at = [](const std::vector<float>& ring, VOKA::uint32 index) { return ring[(size_t) (index & ringMask)]; };

    double best = 100.0;
    int bestOffset = 0;
    for (int d = firstOffset; d < endOffset; ++d)
    {
        const VOKA::uint32 c = backwards ? readIndex - (VOKA::uint32) d : readIndex + (VOKA::uint32) d;
        if (crossingFlags[(size_t) ((c + spliceLength / 2) & ringMask)] != flag)
            continue;

        double mismatch = 0.0;
        for (int i = 0; i < spliceLength; i += 2)
        {
            const double dl = at(ringLeft, c + (VOKA::uint32) i) - at(ringLeft, readIndex + (VOKA::uint32) i);
            double term = dl;
            if (stereo)
                term *= at(ringRight, c + (VOKA::uint32) i) - at(ringRight, readIndex + (VOKA::uint32) i);
            mismatch += term * term;
        }

        if (mismatch < best)
        {
            best = mismatch;
            bestOffset = d;
            if (mismatch < 0.0001)
                break;
        }
    }

    // No candidate had the same flag and a mismatch below 100, so a fixed jump is made: 1024 back,
    // or ahead by at most lead - 24, such as 876 for a lead of 900.
    if (bestOffset == 0)
    {
        bestOffset = maxSearchOffset;
        // Jumping ahead never passes the writer: the ring beyond it holds old audio.
        if (!backwards)
            bestOffset = std::max(1, std::min(bestOffset, lead - spliceLength));
    }

    spliceOffset = backwards ? -bestOffset : bestOffset;
    crossfadeRemaining = spliceLength;
}
