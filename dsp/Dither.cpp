#include "dsp/Dither.h"

#include <atomic>
#include <cmath>

namespace
{
std::atomic<VOKA::uint64> instanceCounter { 0 };
}

Dither::Dither() noexcept
    : Dither(0x9e3779b97f4a7c15ull * (instanceCounter.fetch_add(1, std::memory_order_relaxed) + 1))
{}

Dither::Dither(VOKA::uint64 seed) noexcept
{
    setSeed(seed);
    setBitDepth(16);
}

void Dither::setSeed(VOKA::uint64 seed) noexcept
{
    generator = seed;
    lastRandom = 0;
    previousRandom = 0;
    error1 = 0.0f;
    error2 = 0.0f;
}

void Dither::setBitDepth(int bits) noexcept
{
    bits = VOKA::jlimit(1, 32, bits);
    scaleUp = static_cast<float>(std::pow(2.0, bits - 1));
    scaleDown = 1.0f / scaleUp;
    noiseAmplitude = scaleDown * 4.656613e-10f;
    offset = scaleDown * 0.5f;
}

namespace
{
/** splitmix64: tiny, fast and good enough for noise; top 31 bits kept. */
inline VOKA::int32 splitmix(VOKA::uint64& generator) noexcept
{
    VOKA::uint64 z = (generator += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<VOKA::int32>(z >> 33);
}
} // namespace

VOKA::int32 Dither::nextRandom() noexcept { return splitmix(generator); }

/** One dither's state in locals, so that a loop keeps it in registers. */
struct Dither::Steps
{
    Dither& owner;
    VOKA::uint64 generator;
    VOKA::int32 lastRandom, previousRandom;
    float error1, error2;
    const float noiseAmplitude, offset;

    explicit Steps(Dither& d) noexcept
        : owner(d), generator(d.generator), lastRandom(d.lastRandom), previousRandom(d.previousRandom),
          error1(d.error1), error2(d.error2), noiseAmplitude(d.noiseAmplitude), offset(d.offset)
    {}

    inline float step(float x) noexcept
    {
        previousRandom = lastRandom;
        lastRandom = splitmix(generator);

        // (error1 + error1 - error2) * 0.5 is error1 - error2 * 0.5 to the bit:
        // doubling and halving are exact at these sizes, and rounding commutes
        // with them; the shorter form waits on one operation instead of three
        const float halfError2 = error2 * 0.5f;
        float v;
        if (x >= -0.0001f && x <= 0.0001f)
        {
            v = 0.0f;
            error1 = 0.0f;
        }
        else
        {
            v = x + (error1 - halfError2);
        }

        const float out = noiseAmplitude * static_cast<float>(lastRandom - previousRandom) + (v + offset);
        error2 = error1;
        error1 = v - out;
        return out;
    }

    ~Steps()
    {
        owner.generator = generator;
        owner.previousRandom = previousRandom;
        owner.lastRandom = lastRandom;
        // a non-finite input sample must not feed its error back forever
        if (!std::isfinite(error1) || !std::isfinite(error2))
            error1 = error2 = 0.0f;
        owner.error1 = error1;
        owner.error2 = error2;
    }
};

void Dither::process(float* samples, int num) noexcept
{
    if (num <= 0)
        return;
    Steps s(*this);
    for (int i = 0; i < num; ++i)
        samples[i] = s.step(samples[i]);
}

void Dither::processPair(Dither& a, float* first, Dither& b, float* second, int num) noexcept
{
    if (&a == &b || first == nullptr || second == nullptr || num <= 0)
    {
        if (first != nullptr)
            a.process(first, num);
        if (second != nullptr)
            b.process(second, num);
        return;
    }
    // two independent chains in one loop: each one's latency hides the other's
    Steps sa(a), sb(b);
    for (int i = 0; i < num; ++i)
    {
        first[i] = sa.step(first[i]);
        second[i] = sb.step(second[i]);
    }
}
