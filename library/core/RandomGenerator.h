#pragma once

#include "library/core/Types.h"

namespace VOKA
{

/** A 48-bit linear congruential generator with the recurrence of the C
    library's drand48 family, so a seed gives the same sequence everywhere.

    One process-wide instance (getSystemRandom) is seeded from the clock at
    start-up; it is a plain value and not guarded against concurrent use.
*/
class RandomGenerator
{
public:
    /** The state becomes the seed as it is; only its low 48 bits count. */
    explicit RandomGenerator(int64 seed) noexcept : seed(seed) {}

    void setSeed(int64 newSeed) noexcept { seed = newSeed; }

    /** A signed 32-bit value: bits 47..16 of the next state. */
    int nextInt() noexcept;

    /** A value from 0 to maxValue - 1; 0 when maxValue is below 1. */
    int nextInt(int maxValue) noexcept;

    bool nextBool() noexcept;

    /** 0 to 1 (1 itself can come up after rounding to single precision). */
    float nextFloat() noexcept;

    /** 0 to 1, both ends included. */
    double nextDouble() noexcept;

    /** The process-wide generator (seed 1 until the runner seeds it). */
    static RandomGenerator& getSystemRandom() noexcept;

private:
    int64 seed;

    uint64 advance() noexcept;
};

} // namespace VOKA
