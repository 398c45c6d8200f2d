#include "dsp/FFT.h"
#include "dsp/VectorRoutines.h"
#include "tests/dsp/SignalHelpers.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <vector>

namespace
{
const int log2Size = 10;
const int size = 1 << log2Size;

std::vector<float> input()
{
    return dsptest::noise(size, 1.0f, 1);
}

void oursRoundTrip(benchmark::State& state)
{
    initialiseSignalProcessing();
    auto data = input();
    for (auto _ : state)
    {
        forwardRealFFT(data.data(), log2Size);
        inverseRealFFT(data.data(), log2Size);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
}

void oursForward(benchmark::State& state)
{
    initialiseSignalProcessing();
    const auto source = input();
    std::vector<float> data(size);
    for (auto _ : state)
    {
        std::memcpy(data.data(), source.data(), sizeof(float) * size);
        forwardRealFFT(data.data(), log2Size);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
}

struct Fftw
{
    float* real = fftwf_alloc_real(size);
    fftwf_complex* spectrum = fftwf_alloc_complex(size / 2 + 1);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(size, real, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(size, spectrum, real, FFTW_MEASURE);

    ~Fftw()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(real);
        fftwf_free(spectrum);
    }
};

void fftwRoundTrip(benchmark::State& state)
{
    Fftw f;
    const auto source = input();
    std::memcpy(f.real, source.data(), sizeof(float) * size);
    const float scale = 1.0f / size;
    for (auto _ : state)
    {
        fftwf_execute(f.forward);
        fftwf_execute(f.inverse);
        // FFTW leaves the inverse unscaled; ours divides by N.
        for (int i = 0; i < size; ++i)
            f.real[i] *= scale;
        benchmark::DoNotOptimize(f.real);
        benchmark::ClobberMemory();
    }
}

void fftwForward(benchmark::State& state)
{
    Fftw f;
    const auto source = input();
    for (auto _ : state)
    {
        std::memcpy(f.real, source.data(), sizeof(float) * size);
        fftwf_execute(f.forward);
        benchmark::DoNotOptimize(f.spectrum);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(oursRoundTrip)->Name("FFT/ours/roundtrip");
BENCHMARK(fftwRoundTrip)->Name("FFT/fftw/roundtrip");
BENCHMARK(oursForward)->Name("FFT/ours/forward");
BENCHMARK(fftwForward)->Name("FFT/fftw/forward");
