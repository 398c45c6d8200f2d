#include "dsp/BiquadFilter.h"

#include "library/core/Types.h"

#include <cmath>

namespace
{
const double twoPi = 6.283185307179586476925;
const double pi = 3.141592653589793238462;

bool validRate(double sampleRate) noexcept { return std::isfinite(sampleRate) && sampleRate > 2.0; }

// Shelves and peak: floored at 2 Hz, kept below the Nyquist frequency.
double shelfFrequency(float frequency, double sampleRate) noexcept
{
    double f = frequency < 2.0f ? 2.0 : static_cast<double>(frequency);
    return f > 0.499 * sampleRate ? 0.499 * sampleRate : f;
}

double passFrequency(double frequency, double sampleRate) noexcept
{
    if (frequency < 1.0)
        frequency = 1.0;
    return frequency > 0.499 * sampleRate ? 0.499 * sampleRate : frequency;
}

float clampQ(float q) noexcept { return q < BiquadFilter::minimumQ ? BiquadFilter::minimumQ : q; }

struct ShelfTerms
{
    double A, c, s;
};

ShelfTerms shelfTerms(float frequency, float gainDb, double sampleRate) noexcept
{
    const double A = std::pow(10.0, static_cast<double>(gainDb / 40.0f));
    const double w = shelfFrequency(frequency, sampleRate) * twoPi / sampleRate;
    return { A, std::cos(w), std::sin(w) };
}
} // namespace

void BiquadFilterState::process(float* samples, int num) noexcept
{
    float lx1 = x1, lx2 = x2, ly1 = y1, ly2 = y2;
    const float c0 = b0a0, c1 = b1a0, c2 = b2a0, d1 = a1a0, d2 = a2a0;
    for (int i = 0; i < num; ++i)
    {
        const float x = samples[i];
        const float y = c1 * lx1 + c0 * x + c2 * lx2 - d1 * ly1 - d2 * ly2;
        lx2 = lx1;
        lx1 = x;
        ly2 = ly1;
        ly1 = y;
        samples[i] = y;
    }
    x1 = lx1;
    x2 = lx2;
    y1 = ly1;
    y2 = ly2;
}

BiquadFilter::BiquadFilter() noexcept = default;
BiquadFilter::~BiquadFilter() = default;

bool BiquadFilter::normalise(const float c[6], Normalised& out) noexcept
{
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(c[i]))
            return false;
    if (c[3] == 0.0f)
        return false;
    const float r = 1.0f / c[3];
    out = { c[0] * r, c[1] * r, c[2] * r, c[3], c[4] * r, c[5] * r };
    return std::isfinite(r) && std::isfinite(out.b0a0) && std::isfinite(out.b1a0) && std::isfinite(out.b2a0)
           && std::isfinite(out.a1a0) && std::isfinite(out.a2a0);
}

bool BiquadFilter::store(const double c[6]) noexcept
{
    float f[6];
    for (int i = 0; i < 6; ++i)
        f[i] = static_cast<float>(c[i]);
    return setCoefficients(f);
}

bool BiquadFilter::setCoefficients(const float newCoefficients[6]) noexcept
{
    Normalised n;
    if (!normalise(newCoefficients, n))
        return false;

    VOKA::ScopedLock sl(designLock);
    for (int i = 0; i < 6; ++i)
        coefficients[i] = newCoefficients[i];
    publish(n);
    return true;
}

void BiquadFilter::applyCoefficients() noexcept
{
    VOKA::ScopedLock sl(designLock);
    Normalised n;
    if (normalise(coefficients, n))
        publish(n);
}

void BiquadFilter::publish(const Normalised& n) noexcept
{
    slots[back] = n;
    back = middle.exchange(back | freshBit, std::memory_order_acq_rel) & 3;
    active.store(true, std::memory_order_release);
}

void BiquadFilter::load(BiquadFilterState& s, const Normalised& n) noexcept
{
    s.b0a0 = n.b0a0;
    s.b1a0 = n.b1a0;
    s.b2a0 = n.b2a0;
    s.a0 = n.a0;
    s.a1a0 = n.a1a0;
    s.a2a0 = n.a2a0;
}

void BiquadFilter::resetState() noexcept
{
    VOKA::ScopedLock sl(designLock);
    if (active.load(std::memory_order_relaxed))
        resetPending.store(true, std::memory_order_release);
}

void BiquadFilter::processSamples(float* samples, int num) noexcept
{
    if ((middle.load(std::memory_order_acquire) & freshBit) != 0)
    {
        front = middle.exchange(front, std::memory_order_acq_rel) & 3;
        load(state, slots[front]);
        if (!stateExists)
        {
            state.clearHistory();
            stateExists = true;
        }
    }

    if (resetPending.load(std::memory_order_relaxed) && resetPending.exchange(false, std::memory_order_acq_rel))
        state.clearHistory();

    if (!stateExists || num <= 0)
        return;

    state.process(samples, num);

    if (!(std::isfinite(state.y1) && std::isfinite(state.y2) && std::isfinite(state.x1) && std::isfinite(state.x2)))
        state.clearHistory();
}

void BiquadFilter::processImpulseOf(float* buffer, int log2Size) const noexcept
{
    if (log2Size < 0 || log2Size > 24)
        return;
    VOKA::ScopedLock sl(designLock);
    if (!active.load(std::memory_order_relaxed))
        return;
    Normalised n;
    if (!normalise(coefficients, n))
        return;
    BiquadFilterState temp;
    load(temp, n);
    temp.process(buffer, 1 << log2Size);
}

bool BiquadFilter::makeLowShelf(float frequency, float gainDb, float q, double sampleRate) noexcept
{
    if (!validRate(sampleRate))
        return false;
    const ShelfTerms t = shelfTerms(frequency, gainDb, sampleRate);
    const double A = t.A, c = t.c;
    const double beta = t.s * std::sqrt(A) / clampQ(q);
    const double k[6] = { A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c),
                          A * ((A + 1) - (A - 1) * c - beta), (A + 1) + (A - 1) * c + beta,
                          -2 * ((A - 1) + (A + 1) * c),       (A + 1) + (A - 1) * c - beta };
    return store(k);
}

bool BiquadFilter::makeHighShelf(float frequency, float gainDb, float q, double sampleRate) noexcept
{
    if (!validRate(sampleRate))
        return false;
    const ShelfTerms t = shelfTerms(frequency, gainDb, sampleRate);
    const double A = t.A, c = t.c;
    const double beta = t.s * std::sqrt(A) / clampQ(q);
    const double k[6] = { A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c),
                          A * ((A + 1) + (A - 1) * c - beta), (A + 1) - (A - 1) * c + beta,
                          2 * ((A - 1) - (A + 1) * c),        (A + 1) - (A - 1) * c - beta };
    return store(k);
}

bool BiquadFilter::makePeakFilter(float frequency, float gainDb, float q, double sampleRate) noexcept
{
    if (!validRate(sampleRate))
        return false;
    const ShelfTerms t = shelfTerms(frequency, gainDb, sampleRate);
    const double A = t.A, c = t.c;
    const double alpha = t.s / static_cast<double>(clampQ(q) * 2.0f);
    const double k[6] = { 1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A };
    return store(k);
}

bool BiquadFilter::makeLowPass(double frequency, double sampleRate) noexcept
{
    if (!validRate(sampleRate) || std::isnan(frequency))
        return false;
    const double k = 1.0 / std::tan(pi * passFrequency(frequency, sampleRate) / sampleRate);
    const double n = static_cast<float>(1.0 / (1.0 + std::sqrt(2.0) * k + k * k));
    const double c[6] = { n, 2 * n, n, 1.0, n * 2 * (1 - k * k), n * (1 - std::sqrt(2.0) * k + k * k) };
    return store(c);
}

bool BiquadFilter::makeHighPass(double frequency, double sampleRate) noexcept
{
    if (!validRate(sampleRate) || std::isnan(frequency))
        return false;
    const double k = std::tan(pi * passFrequency(frequency, sampleRate) / sampleRate);
    const double n = static_cast<float>(1.0 / (1.0 + std::sqrt(2.0) * k + k * k));
    const double c[6] = { n, -2 * n, n, 1.0, n * 2 * (k * k - 1), n * (1 - std::sqrt(2.0) * k + k * k) };
    return store(c);
}
