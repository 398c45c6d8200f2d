/*
 * Times several sample-rate converters on one mono second, 44.1 kHz to 48 kHz, and measures how
 * cleanly each renders a 1 kHz and a 10 kHz sine. Each converter is wrapped in a struct with the
 * same run() and fresh() pair, so the measure() template can drive them all. Timing uses run();
 * afterwards fresh() fills a cleared buffer that snrDb() compares with a fitted sine. The figures
 * are stored under the benchmark's name, where the closing ratio table looks them up.
 */
#include "bench/DspBench.h"
#include "dsp/Resampler.h"
#include "tests/dsp/SignalHelpers.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const double inRate = 44100.0;
const double outRate = 48000.0;
const int numIn = 44100;
const int numOut = 48000;
// Extra input lets a converter read beyond the nominal second: inputs hold 44100 + 4096 = 48196
// samples, output buffers 48000 + 4096 = 52096.
const int slack = 4096;

std::vector<float> sineInput(double frequency) { return dsptest::sine(frequency, inRate, numIn + slack, 0.5); }

// Each resampler turns the whole second of input into numOut samples.
// run() is timed; fresh() gives the samples the quality is measured on.
struct Ours
{
    Resampler r;
    int quality;
    explicit Ours(int q) : quality(q) {}
    void run(const std::vector<float>& in, std::vector<float>& out)
    {
        r.reset(quality);
        process(in, out);
    }
    void fresh(const std::vector<float>& in, std::vector<float>& out) { run(in, out); }
    void process(const std::vector<float>& in, std::vector<float>& out)
    {
        // Input samples per output sample, 44100 / 48000 = 0.91875; libsamplerate below takes the
        // inverse, about 1.088.
        const double ratio = inRate / outRate;
        size_t pos = 0;
        for (int o = 0; o < numOut; o += 512)
        {
            // 48000 is not a multiple of 512: 93 full blocks make 47616 samples and the last block
            // makes 384.
            const int n = std::min(512, numOut - o);
            // The return value is taken as the input consumed, so the next block continues where
            // this one stopped reading.
            pos += static_cast<size_t>(r.process(ratio, in.data() + pos, out.data() + o, n));
        }
    }
};

struct LibSampleRate
{
    SRC_STATE* state;
    explicit LibSampleRate(int type)
    {
        int error = 0;
        state = src_new(type, 1, &error);
    }
    ~LibSampleRate() { src_delete(state); }
    void run(const std::vector<float>& in, std::vector<float>& out)
    {
        // Clears the state left by the previous call, so each run starts alike without paying for
        // src_new again.
        src_reset(state);
        SRC_DATA d {};
        d.data_in = in.data();
        d.data_out = out.data();
        d.input_frames = numIn + slack;
        d.output_frames = numOut;
        // No end of input is announced, so the converter does not flush its tail; the output limit
        // of 48000 frames ends the call, since 48196 input frames could yield more.
        d.end_of_input = 0;
        d.src_ratio = outRate / inRate;
        src_process(state, &d);
    }
    void fresh(const std::vector<float>& in, std::vector<float>& out) { run(in, out); }
};

struct Soxr
{
    soxr_t handle;
    explicit Soxr(unsigned long recipe)
    {
        soxr_error_t error = nullptr;
        const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        handle = soxr_create(inRate, outRate, 1, &error, nullptr, &q, nullptr);
    }
    ~Soxr() { soxr_delete(handle); }
    bool streaming = false;

    // Timed: one more second of a running stream (no restart per call), as a
    // player would use it.
    void run(const std::vector<float>& in, std::vector<float>& out)
    {
        // The first call primes the stream through fresh(), which clears the flag, so it must be
        // set afterwards.
        if (!streaming)
        {
            fresh(in, out);
            streaming = true;
            return;
        }
        size_t offset = 0;
        while (offset < (size_t) numIn)
        {
            size_t done = 0, made = 0;
            // Each pass writes from the start of out, overwriting earlier output; only the time
            // matters here. Input may be taken in parts, hence the offset.
            soxr_process(handle, in.data() + offset, (size_t) numIn - offset, &done, out.data(), out.size(), &made);
            offset += done;
            // Without this exit, a call that consumes nothing would loop forever.
            if (done == 0)
                break;
        }
    }

    // For the quality figures: a fresh start, numOut samples from the input.
    void fresh(const std::vector<float>& in, std::vector<float>& out)
    {
        soxr_clear(handle);
        streaming = false;
        size_t done = 0, made = 0;
        soxr_process(handle, in.data(), numIn + slack, &done, out.data(), numOut, &made);
    }
};

// Signal-to-noise ratio of the output against the best-fitting sine at the
// expected frequency, over a stretch clear of start-up delays.
double snrDb(const std::vector<float>& out, double frequency)
{
    // Fits output samples 4000 to 43999 of the 48000, leaving out both ends.
    const auto fit = dsptest::fitSine(out.data() + 4000, 40000, frequency, outRate);
    // A sine of amplitude a carries a^2 / 2 of power.
    return 20.0 * std::log10(fit.amplitude / (std::sqrt(2.0) * fit.residualRms));
}

// The resampler comes by reference: the library wrappers free their handle on destruction, so a
// copy would free it twice.
template<typename R>
void measure(benchmark::State& state, R& resampler, const char* name, const char* benchmarkName)
{
    const auto in = sineInput(1000.0);
    std::vector<float> out(numOut + slack, 0.0f);
    for (auto _ : state)
    {
        resampler.run(in, out);
        // These two calls make the compiler treat the output as used, so the conversion cannot be
        // optimised away.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * numOut);

    char line[200];
    double snr[2];
    const double frequencies[2] = { 1000.0, 10000.0 };
    for (int k = 0; k < 2; ++k)
    {
        const auto sine = sineInput(frequencies[k]);
        // Clearing first keeps samples from an earlier run from passing as output if the converter
        // delivers too few.
        std::fill(out.begin(), out.end(), 0.0f);
        resampler.fresh(sine, out);
        snr[k] = snrDb(out, frequencies[k]);
    }
    dspbench::setSnr(benchmarkName, snr[0], snr[1]);
    state.counters["snr_1k_dB"] = snr[0];
    state.counters["snr_10k_dB"] = snr[1];
    std::snprintf(line, sizeof(line), "SNR   %-32s 1 kHz %6.1f dB   10 kHz %6.1f dB", name, snr[0], snr[1]);
    // Google Benchmark may call this function several times while choosing an iteration count;
    // identical lines are stored once and setSnr() overwrites its entry.
    dspbench::addSummaryLine(line);
}

void oursLinear(benchmark::State& s)
{
    Ours r(0);
    measure(s, r, "ours linear", "Resample/ours/linear");
}
void oursLagrange(benchmark::State& s)
{
    Ours r(1);
    measure(s, r, "ours Lagrange", "Resample/ours/lagrange");
}
void srcLinear(benchmark::State& s)
{
    LibSampleRate r(SRC_LINEAR);
    measure(s, r, "libsamplerate linear", "Resample/libsamplerate/linear");
}
void srcFastest(benchmark::State& s)
{
    LibSampleRate r(SRC_SINC_FASTEST);
    measure(s, r, "libsamplerate sinc fastest", "Resample/libsamplerate/sinc_fastest");
}
void srcMedium(benchmark::State& s)
{
    LibSampleRate r(SRC_SINC_MEDIUM_QUALITY);
    measure(s, r, "libsamplerate sinc medium", "Resample/libsamplerate/sinc_medium");
}
void soxrQuick(benchmark::State& s)
{
    Soxr r(SOXR_QQ);
    measure(s, r, "soxr quick", "Resample/soxr/quick");
}
void soxrHQ(benchmark::State& s)
{
    Soxr r(SOXR_HQ);
    measure(s, r, "soxr HQ", "Resample/soxr/hq");
}
} // namespace

// Each name here must equal the one passed to measure() and the one in main()'s ratio() calls;
// otherwise the table loses its SNR figures or the whole row.
BENCHMARK(oursLinear)->Name("Resample/ours/linear")->Unit(benchmark::kMicrosecond);
BENCHMARK(oursLagrange)->Name("Resample/ours/lagrange")->Unit(benchmark::kMicrosecond);
BENCHMARK(srcLinear)->Name("Resample/libsamplerate/linear")->Unit(benchmark::kMicrosecond);
BENCHMARK(srcFastest)->Name("Resample/libsamplerate/sinc_fastest")->Unit(benchmark::kMicrosecond);
BENCHMARK(srcMedium)->Name("Resample/libsamplerate/sinc_medium")->Unit(benchmark::kMicrosecond);
BENCHMARK(soxrQuick)->Name("Resample/soxr/quick")->Unit(benchmark::kMicrosecond);
BENCHMARK(soxrHQ)->Name("Resample/soxr/hq")->Unit(benchmark::kMicrosecond);
