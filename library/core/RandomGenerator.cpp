/*
 * Draws pseudo-random values from a single 48-bit state. Each draw steps the state once through
 * advance and uses bits from 16 upwards, because the lowest bits of such a generator repeat after
 * short periods.
 */
#include "library/core/RandomGenerator.h"

namespace VOKA
{

namespace
{
constexpr uint64 multiplier = 0x5DEECE66DULL;
constexpr uint64 increment = 11;
constexpr uint64 mask48 = (1ULL << 48) - 1;
} // namespace

uint64 RandomGenerator::advance() noexcept
{
    // Unsigned arithmetic: the product overflows 64 bits by design and only
    // the low 48 bits are kept.
    const uint64 next = (static_cast<uint64>(seed) * multiplier + increment) & mask48;
    seed = static_cast<int64>(next);
    return next;
}

int RandomGenerator::nextInt() noexcept
{
    return static_cast<int>(static_cast<int32>(static_cast<uint32>(advance() >> 16)));
}

int RandomGenerator::nextInt(int maxValue) noexcept
{
    if (maxValue < 1)
        return 0;
    // Clearing the sign bit keeps the remainder from being negative: a draw of -7 becomes
    // 2147483641, which gives 1 for a maxValue of 10.
    return (nextInt() & 0x7fffffff) % maxValue;
}

bool RandomGenerator::nextBool() noexcept { return (advance() & 0x10000) != 0; }

float RandomGenerator::nextFloat() noexcept
{
    return static_cast<float>(nextInt() & 0x7fffffff) * (1.0f / 2147483648.0f);
}

double RandomGenerator::nextDouble() noexcept { return (nextInt() & 0x7fffffff) / 2147483647.0; }

RandomGenerator& RandomGenerator::getSystemRandom() noexcept
{
    static RandomGenerator systemRandom(1);
    return systemRandom;
}

} // namespace VOKA
