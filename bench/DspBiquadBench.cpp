/*
 * Times a peak filter, a dither on one and on two channels, and a pitch shifter, each on blocks of
 * 512 floats, with a plain noise loop as the floor for the dithers. Each benchmark builds its
 * processor and its sine block before the loop, then runs the same object over the block on every
 * pass. Afterwards the iteration count and the samples per pass become a cost per sample, so
 * blocks of different sizes can be compared.
 */
#include "dsp/BiquadFilter.h"
#include "dsp/Dither.h"
#include "dsp/PitchShifter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
std::vector<float> block(int n)
{
    // A sine of amplitude 0.5 with a period of about 126 samples, so 512 samples hold roughly four
    // cycles.
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(0.05 * i));
    return v;
}

// Reported per sample: the time counter is divided by the samples processed.
void reportPerSample(benchmark::State& state, int blockSize)
{
    // The rate flag divides the sample count by the time and the invert flag turns that over:
    // 1,000 passes of 512 samples in 1 ms give 0.001 / 512,000, about 1.95e-9 seconds per sample.
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSize,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void biquad(benchmark::State& state)
{
    BiquadFilter f;
    f.makePeakFilter(1000, 6, 1, 44100);
    auto data = block(512);
    for (auto _ : state)
    {
        f.processSamples(data.data(), 512);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, 512);
}

void dither(benchmark::State& state)
{
    Dither d(1);
    auto data = block(512);
    for (auto _ : state)
    {
        d.process(data.data(), 512);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, 512);
}

void ditherPair(benchmark::State& state)
{
    Dither a(1), b(2);
    auto left = block(512), right = block(512);
    for (auto _ : state)
    {
        Dither::processPair(a, left.data(), b, right.data(), 512);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    // Two channels of 512 samples were processed, so 1024 keeps the figure comparable with the
    // single dither.
    reportPerSample(state, 1024);
}

// The floor for a dither: triangular noise of one 16-bit step added by a plain
// loop (two draws of a linear congruential generator per sample), no error feedback.
void plainDither(benchmark::State& state)
{
    auto data = block(512);
    std::uint32_t seed = 1;
    // Dividing by 2^32 brings the difference of two draws to between -1 and 1, and dividing by
    // 32768 makes that one 16-bit step. Draws of 0.75 and 0.25 of the range add half a step.
    const float amplitude = 1.0f / (32768.0f * 4294967296.0f);
    for (auto _ : state)
    {
        for (float& x : data)
        {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t a = seed;
            seed = seed * 1664525u + 1013904223u;
            x += amplitude * ((float) a - (float) seed);
        }
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, 512);
}

void pitchShifter(benchmark::State& state)
{
    PitchShifter p;
    p.setQuality(static_cast<int>(state.range(0)));
    p.setPitchRatio(1.3);
    const auto source = block(512);
    auto data = source;
    for (auto _ : state)
    {
        // Every pass starts from the same input, and this copy is part of the measured time.
        data = source;
        p.processSamples(data.data(), 512);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, 512);
}
} // namespace

BENCHMARK(biquad)->Name("Biquad/peak/512");
BENCHMARK(dither)->Name("Dither/512");
BENCHMARK(plainDither)->Name("Dither/plain_tpdf/512");
BENCHMARK(ditherPair)->Name("Dither/pair/512");
BENCHMARK(pitchShifter)->Name("PitchShifter/512")->Arg(0)->Arg(1)->Arg(2);
