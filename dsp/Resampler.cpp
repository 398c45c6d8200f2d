#include "dsp/Resampler.h"

#include "dsp/VectorRoutines.h"

#include <algorithm>
#include <cmath>

void Resampler::reset(int hq) noexcept
{
    for (float& h : history)
        h = 0.0f;
    position = 1.0;
    highQuality = hq;
    lastPath = Path::none;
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

namespace
{
// The five points newest first: h0 stands at abscissa 4, h4 at 0.
inline float lagrangeAt(float t, float h0, float h1, float h2, float h3, float h4) noexcept
{
    const float m0 = 0.0f - t, m1 = 1.0f - t, m2 = 2.0f - t, m3 = 3.0f - t, m4 = 4.0f - t;
    return h4 * (m1 * m2 * m3 * m4 / 24.0f) + h3 * (m0 * m2 * m3 * m4 / -6.0f) + h2 * (m0 * m1 * m3 * m4 / 4.0f)
           + h1 * (m0 * m1 * m2 * m4 / -6.0f) + h0 * (m0 * m1 * m2 * m3 / 24.0f);
}

// The polynomial paths run in two passes over pieces of a block: the first
// follows the position (a chain of dependent additions) and notes each output's
// five points and where between them it falls; the second evaluates the outputs independently, so they overlap in the pipeline and in
// vector lanes. The arithmetic per output is the same, so are the bits.
constexpr int chunk = 64;

/** The stream before the input: the five history points, oldest first, then
    the first inputs, so that an output near the start reads its points in a
    row as it does further on. */
struct Points
{
    Points(const float* history, const float* in) noexcept : input(in)
    {
        for (int j = 0; j < 5; ++j)
            front[j] = history[4 - j];
    }

    /** consumed inputs so far: the output's points are inputs consumed - 5 to
        consumed - 1, reaching back into the history. */
    void place(int k, int consumed, float t) noexcept
    {
        const float* s = nullptr;
        if (consumed >= 5)
            s = input + (consumed - 5);
        else
        {
            // Only inputs already consumed are read.
            for (int j = filled; j < consumed; ++j)
                front[5 + j] = input[j];
            filled = std::max(filled, consumed);
            s = front + consumed;
        }
        h4[k] = s[0], h3[k] = s[1], h2[k] = s[2], h1[k] = s[3], h0[k] = s[4];
        ts[k] = t;
    }

    template<bool adding>
    void evaluate(float* output, int n, float gain) const noexcept
    {
        for (int k = 0; k < n; ++k)
        {
            const float v = lagrangeAt(ts[k], h0[k], h1[k], h2[k], h3[k], h4[k]);
            if (adding)
                output[k] += gain * v;
            else
                output[k] = v;
        }
    }

    const float* input;
    float front[10];
    int filled = 0;
    // the five points of each output, newest first, and where it falls
    float h0[chunk], h1[chunk], h2[chunk], h3[chunk], h4[chunk];
    float ts[chunk];
};

/** The five newest points of the stream after 'consumed' inputs, newest first. */
inline void points5(const float* history, const float* input, int consumed, float& h0, float& h1, float& h2, float& h3,
                    float& h4) noexcept
{
    auto at = [&](int j) { return j >= 0 ? input[j] : history[-1 - j]; };
    h0 = at(consumed - 1), h1 = at(consumed - 2), h2 = at(consumed - 3), h3 = at(consumed - 4), h4 = at(consumed - 5);
}
} // namespace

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
        float h0 = history[0], h1 = history[1], h2 = history[2], h3 = history[3], h4 = history[4];
        if (highQuality != 0)
        {
            for (int i = 0; i < numOutputs;)
            {
                const int n = std::min(numOutputs - i, chunk);
                Points points(history, input);
                for (int k = 0; k < n; ++k)
                {
                    if (p >= 1.0)
                    {
                        p -= 1.0;
                        ++consumed;
                    }
                    points.place(k, consumed, static_cast<float>(p + 2.0));
                    p += ratio;
                }
                points.evaluate<adding>(output + i, n, gain);
                i += n;
            }
            points5(history, input, consumed, h0, h1, h2, h3, h4);
        }
        else
        {
            for (int i = 0; i < numOutputs; ++i)
            {
                if (p >= 1.0)
                {
                    p -= 1.0;
                    h4 = h3, h3 = h2, h2 = h1, h1 = h0, h0 = input[consumed++];
                }
                emit(i, h1 + (h0 - h1) * static_cast<float>(p));
                p += ratio;
            }
        }
        // All five move whatever the quality: a stream may switch between a
        // linear and a polynomial path.
        history[0] = h0, history[1] = h1, history[2] = h2, history[3] = h3, history[4] = h4;
        position = p;
        return consumed;
    }

    switchTo(Path::compress, ratio);

    if (usesLagrange(Path::compress))
    {
        // The polynomial is evaluated between its middle points (abscissae
        // 2 and 3), whatever the ratio, as on the stretching side.
        double p = position;
        float h0 = history[0], h1 = history[1], h2 = history[2], h3 = history[3], h4 = history[4];
        for (int i = 0; i < numOutputs;)
        {
            const int n = std::min(numOutputs - i, chunk);
            Points points(history, input);
            for (int k = 0; k < n; ++k)
            {
                while (p < ratio)
                {
                    p += 1.0;
                    ++consumed;
                }
                p -= ratio;
                points.place(k, consumed, static_cast<float>((1.0 - p) + 2.0));
            }
            points.evaluate<adding>(output + i, n, gain);
            i += n;
        }
        points5(history, input, consumed, h0, h1, h2, h3, h4);
        history[0] = h0, history[1] = h1, history[2] = h2, history[3] = h3, history[4] = h4;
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
