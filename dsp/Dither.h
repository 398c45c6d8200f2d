#pragma once

#include "library/core/Types.h"

/** Adds triangular noise of one least significant step, with first-order
    feedback of the noise error, to float samples that are about to be
    reduced to an integer bit depth. It does not quantise.

    Each dither draws from its own generator, so channels are independent and
    a given seed always gives the same noise. One dither belongs to one
    channel of one writer and is used from one thread at a time.
*/
class Dither
{
public:
    /** A 16-bit dither with a seed of its own (different for each instance). */
    Dither() noexcept;

    /** A 16-bit dither whose noise is fixed by the seed. */
    explicit Dither(VOKA::uint64 seed) noexcept;

    /** Restarts the noise sequence from a seed. */
    void setSeed(VOKA::uint64 seed) noexcept;

    /** Sets the integer format the samples are headed for (1 to 32 bits). */
    void setBitDepth(int bits) noexcept;

    /** Dithers num samples in place. */
    void process(float* samples, int num) noexcept;

    /** Two channels' dithers over num samples each, in one pass: the same
        samples as a.process (first) and b.process (second), in about half
        the time, since each dither's steps wait on the one before. */
    static void processPair(Dither& a, float* first, Dither& b, float* second, int num) noexcept;

    float getScaleDown() const noexcept { return scaleDown; }
    float getNoiseAmplitude() const noexcept { return noiseAmplitude; }
    float getOffset() const noexcept { return offset; }

private:
    VOKA::int32 lastRandom = 0;
    VOKA::int32 previousRandom = 0;
    float scaleUp = 0.0f, scaleDown = 0.0f, noiseAmplitude = 0.0f, offset = 0.0f;
    float error1 = 0.0f, error2 = 0.0f;
    VOKA::uint64 generator = 0;

    /** 0 .. 2^31 - 1, like the C library's rand. */
    VOKA::int32 nextRandom() noexcept;

    struct Steps;
};
