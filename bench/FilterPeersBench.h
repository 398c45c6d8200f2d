#pragma once

// The parts of bench_filters. Each part first checks that ours and its peer
// do the same work (printing what it compared), then registers its
// benchmarks; once every benchmark has run, each prints its ratios. The
// program runs the parts in this order.

#include "bench/RatioReporter.h"

namespace filterpeers
{
constexpr int sampleRate = 44100, blockSize = 512;

/** The equaliser (four active bands), the low-pass and the pitch shifter on
    60 s of stereo noise against sox's matching effects. */
void checkAndRegisterSoxEffects();
void printSoxEffectRatios(const benchsupport::RatioReporter& reporter);

/** The sampler holding 8, 16 and 32 voices against fluidsynth, per voice-second. */
void checkAndRegisterSampler();
void printSamplerRatios(const benchsupport::RatioReporter& reporter);
} // namespace filterpeers
