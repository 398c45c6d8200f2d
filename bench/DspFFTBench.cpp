/*
 * Times a 1024-point real FFT against FFTW in single precision, once as a forward transform and
 * once as a forward and inverse round trip. Before timing, our benchmarks run both libraries on
 * the same noise and compare the spectra and the restored signals; if these differ too much, the
 * benchmark is skipped with an error and no time is taken. The errors found go to the shared
 * summary.
 */
#include "bench/DspBench.h"
#include "dsp/FFT.h"
#include "dsp/VectorRoutines.h"
#include "tests/dsp/SignalHelpers.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
const int log2Size = 10;
const int size = 1 << log2Size;

std::vector<float> input() { return dsptest::noise(size, 1.0f, 1); }

bool agreesWithFftw(benchmark::State& state);

void oursRoundTrip(benchmark::State& state)
{
    initialiseSignalProcessing();
    if (!agreesWithFftw(state))
        return;
    auto data = input();
    for (auto _ : state)
    {
        // The inverse undoes the forward transform, scaling included, so the data stays near the
        // input and needs no refill between passes.
        forwardRealFFT(data.data(), log2Size);
        inverseRealFFT(data.data(), log2Size);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
}

void oursForward(benchmark::State& state)
{
    initialiseSignalProcessing();
    if (!agreesWithFftw(state))
        return;
    const auto source = input();
    std::vector<float> data(size);
    for (auto _ : state)
    {
        // The transform overwrites its input, so the block is restored on each pass. fftwForward
        // makes the same copy inside its loop, which keeps the two times comparable.
        std::memcpy(data.data(), source.data(), sizeof(float) * size);
        forwardRealFFT(data.data(), log2Size);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
}

struct Fftw
{
    // The order of these members matters: the plans are made for the two arrays, which must exist
    // first. Planning with FFTW_MEASURE overwrites the arrays, so input may be written only after
    // construction. A real signal of 1024 samples needs just 513 bins, as the rest mirror them.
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

// Both sides must compute the same thing before their times mean anything:
// our packed forward spectrum against FFTW's bins, and both round trips
// against the input, each within 1e-5 of the largest magnitude.
bool agreesWithFftw(benchmark::State& state)
{
    Fftw f;
    const auto source = input();
    std::memcpy(f.real, source.data(), sizeof(float) * size);
    fftwf_execute(f.forward);

    auto ours = source;
    forwardRealFFT(ours.data(), log2Size);

    double largest = 0.0, worst = 0.0;
    for (int k = 0; k <= size / 2; ++k)
        largest = std::max(largest, (double) std::hypot(f.spectrum[k][0], f.spectrum[k][1]));
    auto compare = [&](double a, double b) { worst = std::max(worst, std::fabs(a - b)); };
    // Bins 0 and 512 of a real signal have no imaginary part, so our format keeps their real parts
    // in the first two floats. Bin k follows at 2k and 2k + 1: bin 3 is in ours[6] and ours[7].
    compare(ours[0], f.spectrum[0][0]);
    compare(ours[1], f.spectrum[size / 2][0]);
    for (int k = 1; k < size / 2; ++k)
    {
        compare(ours[2 * k], f.spectrum[k][0]);
        compare(ours[2 * k + 1], f.spectrum[k][1]);
    }
    const double forwardError = worst / largest;

    inverseRealFFT(ours.data(), log2Size);
    // FFTW's complex-to-real transform may destroy its input, so the spectrum has to be compared
    // before this call.
    fftwf_execute(f.inverse);
    double inputLargest = 0.0, oursWorst = 0.0, fftwWorst = 0.0;
    for (int i = 0; i < size; ++i)
    {
        inputLargest = std::max(inputLargest, (double) std::fabs(source[i]));
        oursWorst = std::max(oursWorst, (double) std::fabs(ours[i] - source[i]));
        fftwWorst = std::max(fftwWorst, (double) std::fabs(f.real[i] / size - source[i]));
    }
    const double inverseError = std::max(oursWorst, fftwWorst) / inputLargest;

    char line[200];
    std::snprintf(line, sizeof(line),
                  "CHECK FFT 1024 against FFTW: forward max error %.2g of the largest bin, round trip %.2g of the "
                  "largest sample (limit 1e-5)",
                  forwardError, inverseError);
    // The line is added before the verdict, so a failed check still shows its figures.
    dspbench::addSummaryLine(line);
    if (forwardError > 1e-5 || inverseError > 1e-5)
    {
        state.SkipWithError("FFT output differs from FFTW's");
        return false;
    }
    return true;
}

void fftwRoundTrip(benchmark::State& state)
{
    Fftw f;
    const auto source = input();
    std::memcpy(f.real, source.data(), sizeof(float) * size);
    // Without this factor each pass would multiply the data by 1024, or 2^10, and leave the float
    // range after about 13 passes.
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
