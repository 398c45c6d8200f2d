#include "playback/RecordSyncSignal.h"

#include "playback/SampleBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int maxTemplateLength = 44100;

bool usableRate(double sampleRate) noexcept
{
    // anything above this gives a signal too long for a buffer; below 1 Hz there is no pulse
    return std::isfinite(sampleRate) && sampleRate >= 1.0 && sampleRate <= 1.0e6;
}

float pulseSample(int i, int length) noexcept
{
    return (float) (0.98 * std::sin(2.0 * M_PI * (double) i / (double) length));
}
} // namespace

namespace recordsync
{
int getSignalLength(double sampleRate) noexcept { return usableRate(sampleRate) ? (int) (1.2 * sampleRate) : 0; }

int getPulseStart(double sampleRate) noexcept { return usableRate(sampleRate) ? (int) (0.25 * sampleRate) : 0; }

int getPulseLength(double sampleRate) noexcept
{
    if (!usableRate(sampleRate))
        return 0;
    return std::min((int) (0.003 * sampleRate), getSignalLength(sampleRate) - getPulseStart(sampleRate));
}

std::unique_ptr<SampleBuffer> makeTestSignal(double sampleRate)
{
    const int length = getSignalLength(sampleRate);
    const int pulseLength = getPulseLength(sampleRate);
    if (length <= 0 || pulseLength <= 0)
        return nullptr;

    auto buffer = std::make_unique<SampleBuffer>(2, length);
    buffer->clear();
    float* pulse = buffer->getWritePointer(0, getPulseStart(sampleRate));
    for (int i = 0; i < pulseLength; ++i)
        pulse[i] = pulseSample(i, pulseLength);
    return buffer;
}
} // namespace recordsync

int findPulse(double sampleRate, const float* recorded, int numSamples)
{
    if (recorded == nullptr || !usableRate(sampleRate))
        return -1;

    const int pulseLength = std::min((int) (0.003 * sampleRate), maxTemplateLength);
    const int numOffsets = numSamples - pulseLength;
    if (pulseLength <= 0 || numOffsets <= 0)
        return -1;

    std::vector<float> pulse((size_t) pulseLength);
    for (int i = 0; i < pulseLength; ++i)
        pulse[(size_t) i] = pulseSample(i, pulseLength);

    // An exact copy of the pulse has no error at all: the small constant keeps
    // its score finite, so a perfect loop is found rather than lost in a NaN.
    constexpr double tinyError = 1.0e-12;

    int best = -1;
    double bestScore = 0.0, sumOfScores = 0.0;
    for (int k = 0; k < numOffsets; ++k)
    {
        double error = 0.0;
        for (int i = 0; i < pulseLength; ++i)
        {
            const double d = (double) recorded[k + i] - (double) pulse[(size_t) i];
            error += d * d;
        }
        double score = pulseLength / (error + tinyError);
        if (!std::isfinite(score))
            score = 0.0; // a NaN or infinite sample matches nothing
        sumOfScores += score;
        if (best < 0 || score > bestScore)
        {
            best = k;
            bestScore = score;
        }
    }

    const double average = sumOfScores / numOffsets;
    if (!(average > 0.0) || !(bestScore / average >= 1.05))
        return -1;
    return best;
}
