#include "dsp/Resampler.h"

#include "dsp/VectorRoutines.h"

#include <cmath>

void Resampler::reset(int hq) noexcept
{
    for (float& h : history)
        h = 0.0f;
    position = 1.0;
    highQuality = hq;
    lastPath = Path::none;
}

void Resampler::takeIntoHistory(float sample) noexcept
{
    // All five move whatever the quality: a stream may switch between a
    // linear and a polynomial path.
    history[4] = history[3];
    history[3] = history[2];
    history[2] = history[1];
    history[1] = history[0];
    history[0] = sample;
}

void Resampler::refreshHistory(const float* input, int count) noexcept
{
    if (count >= 5)
    {
        for (int j = 0; j < 5; ++j)
            history[j] = input[count - 1 - j];
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        for (int j = 4; j > 0; --j)
            history[j] = history[j - 1];
        history[0] = input[i];
    }
}

float Resampler::lagrange(float t) const noexcept
{
    // history[4 - j] stands at abscissa j
    const float m0 = 0.0f - t, m1 = 1.0f - t, m2 = 2.0f - t, m3 = 3.0f - t, m4 = 4.0f - t;
    return history[4] * (m1 * m2 * m3 * m4 / 24.0f) + history[3] * (m0 * m2 * m3 * m4 / -6.0f)
           + history[2] * (m0 * m1 * m3 * m4 / 4.0f) + history[1] * (m0 * m1 * m2 * m4 / -6.0f)
           + history[0] * (m0 * m1 * m2 * m3 / 24.0f);
}

// Each way of working keeps 'position' in its own terms. Written as the time
// of the next output, relative to the next unused input sample:
//   stretch, linear:     position - 2      stretch, Lagrange:  position - 3
//   compress, linear:    position - 1      copy:               0
//   compress, Lagrange:  ratio - 2 - position (position is how far the last
//                        output lay behind the newest sample but two)
// A switch carries that time over and clamps it to what the new way can
// reach without reading before the new input or beyond its usual amount.
void Resampler::switchTo(Path path, double ratio) noexcept
{
    const Path from = lastPath;
    lastPath = path;
    if (from == path || from == Path::none || path == Path::copy)
        return;

    const bool hqFrom = usesLagrange(from);
    const bool hq = usesLagrange(path);
    double next = 0.0;
    switch (from)
    {
        case Path::stretch: next = position - (hqFrom ? 3.0 : 2.0); break;
        case Path::compress: next = hqFrom ? ratio - 2.0 - position : position - 1.0; break;
        default: next = 0.0; break;
    }

    if (path == Path::stretch)
    {
        const double p = next + (hq ? 3.0 : 2.0);
        position = p < 0.0 ? 0.0 : (p > 2.0 ? 2.0 : p);
    }
    else if (hq)
    {
        const double p = ratio - 2.0 - next;
        position = p < ratio - 1.0 ? ratio - 1.0 : (p > ratio + 1.0 ? ratio + 1.0 : p);
    }
    else
    {
        const double p = next + 1.0;
        position = p < 0.5 ? 0.5 : p;
    }
}

template<bool adding>
int Resampler::run(double ratio, const float* input, float* output, int numOutputs, float gain) noexcept
{
    if (numOutputs <= 0)
        return 0;

    if (!(ratio > 0.0 && ratio <= maxRatio))
    {
        if (!adding)
            clearFloats(output, numOutputs);
        return 0;
    }

    auto emit = [output, gain](int i, float v) {
        if (adding)
            output[i] += gain * v;
        else
            output[i] = v;
    };

    if (ratio == 1.0)
    {
        switchTo(Path::copy, ratio);
        if (!adding)
            copyFloats(output, input, numOutputs);
        else if (gain == 1.0f)
            addFloats(output, input, numOutputs);
        else
            for (int i = 0; i < numOutputs; ++i)
                output[i] += input[i] * gain;
        refreshHistory(input, numOutputs);
        return numOutputs;
    }

    int consumed = 0;

    if (ratio < 1.0)
    {
        switchTo(Path::stretch, ratio);
        double p = position;
        for (int i = 0; i < numOutputs; ++i)
        {
            if (p >= 1.0)
            {
                p -= 1.0;
                takeIntoHistory(input[consumed++]);
            }
            if (highQuality != 0)
                emit(i, lagrange(static_cast<float>(p + 2.0)));
            else
                emit(i, history[1] + (history[0] - history[1]) * static_cast<float>(p));
            p += ratio;
        }
        position = p;
        return consumed;
    }

    switchTo(Path::compress, ratio);

    if (usesLagrange(Path::compress))
    {
        // The polynomial is evaluated between its middle points (abscissae
        // 2 and 3), whatever the ratio, as on the stretching side.
        double p = position;
        for (int i = 0; i < numOutputs; ++i)
        {
            while (p < ratio)
            {
                p += 1.0;
                takeIntoHistory(input[consumed++]);
            }
            p -= ratio;
            emit(i, lagrange(static_cast<float>((1.0 - p) + 2.0)));
        }
        position = p;
        return consumed;
    }

    double p = position - 1.0;
    for (int i = 0; i < numOutputs; ++i)
    {
        const double nearest = std::nearbyint(p);
        const int n = static_cast<int>(nearest);
        const float a = input[n];
        emit(i, a + (input[n + 1] - a) * static_cast<float>(p - nearest));
        p += ratio;
    }
    consumed = static_cast<int>(p);
    position = p + 1.0 - consumed;
    // Kept so that a later block at another ratio joins on.
    refreshHistory(input, consumed);
    return consumed;
}

int Resampler::process(double ratio, const float* input, float* output, int numOutputs) noexcept
{
    return run<false>(ratio, input, output, numOutputs, 1.0f);
}

int Resampler::processAdding(double ratio, const float* input, float* output, int numOutputs, float gain) noexcept
{
    return run<true>(ratio, input, output, numOutputs, gain);
}
