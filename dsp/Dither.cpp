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

VOKA::int32 Dither::nextRandom() noexcept
{
    // splitmix64: tiny, fast and good enough for noise; top 31 bits kept.
    VOKA::uint64 z = (generator += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<VOKA::int32>(z >> 33);
}

void Dither::process(float* samples, int num) noexcept
{
    for (int i = 0; i < num; ++i)
    {
        previousRandom = lastRandom;
        lastRandom = nextRandom();

        const float x = samples[i];
        float v;
        if (x >= -0.0001f && x <= 0.0001f)
        {
            v = 0.0f;
            error1 = 0.0f;
        }
        else
        {
            v = x + (error1 + error1 - error2) * 0.5f;
        }

        const float out = noiseAmplitude * static_cast<float>(lastRandom - previousRandom) + (v + offset);
        samples[i] = out;
        error2 = error1;
        error1 = v - out;
    }

    // A non-finite input sample must not feed its error back forever.
    if (!std::isfinite(error1) || !std::isfinite(error2))
    {
        error1 = 0.0f;
        error2 = 0.0f;
    }
}
