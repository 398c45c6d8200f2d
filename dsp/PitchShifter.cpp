#include "dsp/PitchShifter.h"

#include "dsp/FFT.h"
#include "dsp/VectorRoutines.h"

#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The frame's loops over samples and bins run four lanes at a time where SSE2
// is there; each lane does the scalar code's operations in its order (no
// fused multiply-adds), so both paths give the same bits. The scalar loops
// also take the bins left over after the last whole group of four.

struct PitchShifter::Buffers
{
    Buffers(int overlaps, double rate, bool withData) : numOverlaps(overlaps), sampleRate(rate)
    {
        if (!withData)
            return;

        const int frameStride = frameSize + 4;
        const int total = overlaps * frameStride + frameSize + (2 * numBins + 8) + 11 * binStride;
        block = new float[total]();
        indexBlock = new int[4 * binStride]();

        float* p = block;
        for (int i = 0; i < overlaps; ++i, p += frameStride)
        {
            frames[i] = p;
            positions[i] = frameSize * i / overlaps;
        }
        window = p;
        p += frameSize;
        spectrum = p;
        p += 2 * numBins + 8;
        float** binArrays[] = { &magnitudes,        &phases,           &analysisFrequencies, &synthesisPhases,
                                &previousPhases,    &previousRe,       &previousIm,          &gatheredMagnitudes,
                                &outputFrequencies, &outputMagnitudes, &outputPhases };
        for (float** a : binArrays)
        {
            *a = p;
            p += binStride;
        }
        sources = indexBlock;
        active = indexBlock + binStride;
        phasePending = indexBlock + 2 * binStride;
        mapping = indexBlock + 3 * binStride;
        fillBlackmanWindow(window, frameSize);
    }

    ~Buffers()
    {
        delete[] block;
        delete[] indexBlock;
    }

    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

    bool hasData() const noexcept { return block != nullptr; }

    // per-bin arrays keep a whole number of groups of four
    static constexpr int binStride = (numBins + 3) & ~3;

    const int numOverlaps;
    const double sampleRate;
    float* block = nullptr;
    int* indexBlock = nullptr;
    float* frames[maxOverlaps] = {};
    int positions[maxOverlaps] = {};
    float* window = nullptr;
    float* spectrum = nullptr;
    float* magnitudes = nullptr;
    float* phases = nullptr;
    float* analysisFrequencies = nullptr;
    float* synthesisPhases = nullptr;
    float* previousPhases = nullptr;
    // A bin whose frequency no output bin takes keeps its last value here
    // instead of its phase: the phase is worked out only if a later frame
    // needs it (phasePending set), from the very same value.
    float* previousRe = nullptr;
    float* previousIm = nullptr;
    // what the analysis bins hand each output bin above a ratio of 1
    float* gatheredMagnitudes = nullptr;
    // each output bin's frequency, magnitude and phase
    float* outputFrequencies = nullptr;
    float* outputMagnitudes = nullptr;
    float* outputPhases = nullptr;
    // above a ratio of 1, the analysis bin whose frequency each output bin
    // takes (-1: none)
    int* sources = nullptr;
    // per analysis bin: an output bin takes its frequency this frame (and,
    // once the phases are in, its magnitude is not zero)
    int* active = nullptr;
    int* phasePending = nullptr;
    // For the ratio last used (none at first): above 1, where each output
    // bin's run of analysis bins ends; otherwise the analysis bin each output
    // bin takes (-1: none).
    float mappedRatio = 0.0f;
    int* mapping = nullptr;
    Buffers* nextRetired = nullptr;
};

namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
constexpr float silence = 3.0517578e-5f;

/** std::nearbyint in the default rounding mode, without a library call:
    below 2^23 adding and taking away 2^23 rounds to the nearest integer,
    ties to even, as nearbyint does; the sign is put back (so -0.3 gives -0). */
inline float nearestInteger(float x) noexcept
{
    const float big = 8388608.0f;
    const float a = std::fabs(x);
    if (!(a < big))
        return x;
    return std::copysign((a + big) - big, x);
}

/** What 0 * cos (phase) and 0 * sin (phase) give, without working out either:
    a zero with the sign of each. The signs are exact within +-4 (between the
    floats on either side of pi / 2 and pi; 3 pi / 2 is beyond 4); answers
    false outside that range or for a NaN. */
inline bool zeroTimesCosAndSin(float phase, float& c, float& s) noexcept
{
    const float a = std::fabs(phase);
    if (!(a <= 4.0f))
        return false;
    const float halfPiAbove = 1.57079637f; // the float nearest pi / 2, just above it
    const float piAbove = 3.14159274f;     // the float nearest pi, just above it
    c = a < halfPiAbove ? 0.0f : -0.0f;
    s = a < piAbove ? std::copysign(0.0f, phase) : std::copysign(0.0f, -phase);
    return true;
}

/** Whether every sample is finite; silent when every one is below the
    silence level (what the largest and smallest sample tell). */
bool checkFrame(const float* frame, int num, bool& silent) noexcept
{
    int i = 0;
    bool finite = true, quiet = true;
#if defined(__SSE2__)
    const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largestFinite = _mm_set1_ps(FLT_MAX), level = _mm_set1_ps(silence);
    __m128 allFinite = _mm_castsi128_ps(_mm_set1_epi32(-1)), allQuiet = allFinite;
    for (; i + 4 <= num; i += 4)
    {
        const __m128 a = _mm_and_ps(_mm_loadu_ps(frame + i), magnitudeBits);
        allFinite = _mm_and_ps(allFinite, _mm_cmple_ps(a, largestFinite));
        allQuiet = _mm_and_ps(allQuiet, _mm_cmplt_ps(a, level));
    }
    finite = _mm_movemask_ps(allFinite) == 15;
    quiet = _mm_movemask_ps(allQuiet) == 15;
#endif
    for (; i < num; ++i)
    {
        finite = finite && std::isfinite(frame[i]);
        quiet = quiet && std::fabs(frame[i]) < silence;
    }
    silent = quiet;
    return finite;
}

#if defined(__SSE2__)
inline __m128 select(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 nearestInteger(__m128 x) noexcept
{
    const __m128 signBit = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
    const __m128 big = _mm_set1_ps(8388608.0f);
    const __m128 a = _mm_andnot_ps(signBit, x);
    const __m128 rounded = _mm_or_ps(_mm_sub_ps(_mm_add_ps(a, big), big), _mm_and_ps(signBit, x));
    return select(_mm_cmplt_ps(a, big), rounded, x);
}

inline __m128 binNumbers(int i) noexcept
{
    return _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(i), _mm_set_epi32(3, 2, 1, 0)));
}
#endif
} // namespace

//==============================================================================
PitchShifter::PitchShifter() noexcept = default;

PitchShifter::~PitchShifter()
{
    freeRetired();
    delete pending.exchange(nullptr);
    delete live;
}

void PitchShifter::setSampleRate(double rate)
{
    VOKA::ScopedLock sl(configLock);
    if (std::isfinite(rate) && rate > 0.0)
        sampleRate = rate;
    allocateBuffers();
}

void PitchShifter::setQuality(int quality)
{
    VOKA::ScopedLock sl(configLock);
    numOverlaps = quality < 1 ? 2 : (quality == 1 ? 4 : 7);
    allocateBuffers();
}

void PitchShifter::setPitchRatio(double ratio) noexcept
{
    const float r = static_cast<float>(ratio);
    // A ratio of zero, below zero or beyond float range has no meaning and
    // would index outside the bins: keep the previous one.
    if (std::isfinite(r) && r > 0.0f)
        pitchRatio.store(r, std::memory_order_relaxed);
}

void PitchShifter::setPitchSemitones(double semitones) noexcept
{
    setPitchRatio(semitones == 0.0 ? 1.0 : std::pow(std::pow(2.0, 0.08333333333333333), semitones));
}

void PitchShifter::freeBuffers()
{
    VOKA::ScopedLock sl(configLock);
    hand(new Buffers(numOverlaps, sampleRate, false));
}

void PitchShifter::allocateBuffers()
{
    // The transform tables are made here, on the configuring thread, if
    // start-up has not made them yet: never by the first processed frame.
    FFTSetup::getShared();
    hand(new Buffers(numOverlaps, sampleRate, true));
}

void PitchShifter::hand(Buffers* next)
{
    freeRetired();
    // A set that was never picked up is still ours to delete.
    delete pending.exchange(next, std::memory_order_acq_rel);
}

void PitchShifter::freeRetired()
{
    Buffers* b = retired.exchange(nullptr, std::memory_order_acquire);
    while (b != nullptr)
    {
        Buffers* next = b->nextRetired;
        delete b;
        b = next;
    }
}

void PitchShifter::processSamples(float* samples, int num) noexcept
{
    if (pending.load(std::memory_order_relaxed) != nullptr)
        if (Buffers* next = pending.exchange(nullptr, std::memory_order_acq_rel))
        {
            if (Buffers* old = live)
            {
                old->nextRetired = retired.load(std::memory_order_relaxed);
                while (!retired.compare_exchange_weak(old->nextRetired, old, std::memory_order_release,
                                                      std::memory_order_relaxed))
                {}
            }
            live = next;
        }

    if (live == nullptr || !live->hasData())
        return;

    Buffers& b = *live;
    const int overlaps = b.numOverlaps;
    const float gain = 3.85f / static_cast<float>(overlaps);

    // Every frame moves on one sample per sample, so a block runs in
    // stretches that end where the next frame fills up. Each frame buffer
    // holds its last synthesised frame, read out just before the new input
    // overwrites it (a latency of one whole frame); each output sample sums
    // the frames from the last to the first.
    for (int i = 0; i < num;)
    {
        int run = num - i;
        for (int k = 0; k < overlaps; ++k)
            if (frameSize - b.positions[k] < run)
                run = frameSize - b.positions[k];

        float* out = samples + i;
        int j = 0;
#if defined(__SSE2__)
        const __m128 gains = _mm_set1_ps(gain);
        for (; j + 4 <= run; j += 4)
        {
            const __m128 x = _mm_loadu_ps(out + j);
            __m128 sum = _mm_setzero_ps();
            for (int k = overlaps; --k >= 0;)
            {
                float* slot = b.frames[k] + b.positions[k] + j;
                sum = _mm_add_ps(sum, _mm_loadu_ps(slot));
                _mm_storeu_ps(slot, x);
            }
            _mm_storeu_ps(out + j, _mm_mul_ps(sum, gains));
        }
#endif
        for (; j < run; ++j)
        {
            const float x = out[j];
            float sum = 0.0f;
            for (int k = overlaps; --k >= 0;)
            {
                float* slot = b.frames[k] + b.positions[k] + j;
                sum += *slot;
                *slot = x;
            }
            out[j] = sum * gain;
        }

        for (int k = 0; k < overlaps; ++k)
            if ((b.positions[k] += run) == frameSize)
            {
                processFrame(b, b.frames[k]);
                b.positions[k] = 0;
            }
        i += run;
    }
}

void PitchShifter::processFrame(Buffers& b, float* frame) noexcept
{
    bool silent = false;
    if (!checkFrame(frame, frameSize, silent))
    {
        // One bad sample would otherwise poison the phase history for good.
        clearFloats(frame, frameSize);
        wasSilent = true;
        return;
    }
    if (wasSilent && silent)
        return;
    wasSilent = silent;

    const int overlaps = b.numOverlaps;
    const float binWidth = static_cast<float>(b.sampleRate / frameSize);
    const float hopPhase = 6.2831855f / static_cast<float>(overlaps);

    multiplyFloats(frame, b.window, frameSize);
    forwardRealFFT(frame, log2FrameSize);

    // Magnitudes. Bin 0 pairs the DC and Nyquist values; the last bin reads
    // the frame's padding, which stays zero.
    {
        int i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= numBins; i += 4)
        {
            const __m128 first = _mm_loadu_ps(frame + 2 * i), second = _mm_loadu_ps(frame + 2 * i + 4);
            const __m128 re = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 im = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
            _mm_storeu_ps(b.magnitudes + i, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
        }
#endif
        for (; i < numBins; ++i)
        {
            const float re = frame[2 * i];
            const float im = frame[2 * i + 1];
            b.magnitudes[i] = std::sqrt(re * re + im * im);
        }
    }

    // Which analysis bin's frequency each output bin takes. Upwards each
    // output bin would otherwise gather the source bin nearest i / ratio,
    // repeating source bins with unrelated phases; instead each analysis bin
    // feeds the output bin nearest k x ratio: magnitudes add up, the
    // strongest contributor's frequency is kept.
    const float ratio = pitchRatio.load(std::memory_order_relaxed);
    const bool spreading = ratio > 1.0f;
    // Which bins meet depends on the ratio alone: worked out again only
    // when it changes.
    if (ratio != b.mappedRatio)
    {
        b.mappedRatio = ratio;
        if (spreading)
        {
            // The targets never go down as k goes up, so the analysis bins
            // that feed one output bin follow each other: each output bin
            // keeps where its run of them ends.
            const auto targetOf = [ratio](int k) noexcept {
                const float target = nearestInteger(static_cast<float>(k) * ratio);
                return target < static_cast<float>(numBins) ? static_cast<int>(target) : numBins;
            };
            int k = 0;
            for (int i = 0; i < numBins; ++i)
            {
                while (k < numBins && targetOf(k) == i)
                    ++k;
                b.mapping[i] = k;
            }
        }
        else
        {
            const float inverse = 1.0f / ratio;
            for (int i = 0; i < numBins; ++i)
            {
                const float source = nearestInteger(static_cast<float>(i) * inverse);
                b.mapping[i] = source < static_cast<float>(numBins) ? static_cast<int>(source) : -1;
            }
        }
    }
    if (spreading)
    {
        // each output bin adds up its run in the order the bins come
        int k = 0;
        for (int i = 0; i < numBins; ++i)
        {
            float sum = 0.0f, strongest = 0.0f;
            int source = -1;
            for (const int end = b.mapping[i]; k < end; ++k)
            {
                const float m = b.magnitudes[k];
                sum += m;
                if (m > strongest)
                {
                    strongest = m;
                    source = k;
                }
            }
            b.gatheredMagnitudes[i] = sum;
            b.sources[i] = source;
        }
    }
    const int* const sources = spreading ? b.sources : b.mapping;
    for (int i = 0; i < numBins; ++i)
        if (sources[i] >= 0)
            b.active[sources[i]] = 1;

    // The phases the frequencies need: a bin no output bin takes keeps its
    // value for later instead, and an empty bin keeps what it had.
    for (int i = 0; i < numBins; ++i)
    {
        if (b.magnitudes[i] == 0.0f)
        {
            b.active[i] = 0;
            continue;
        }
        const float re = frame[2 * i];
        const float im = frame[2 * i + 1];
        if (b.active[i] == 0)
        {
            b.previousRe[i] = re;
            b.previousIm[i] = im;
            b.phasePending[i] = 1;
            continue;
        }
        if (b.phasePending[i] != 0)
        {
            b.previousPhases[i] = std::atan2(b.previousIm[i], b.previousRe[i]);
            b.phasePending[i] = 0;
        }
        b.phases[i] = std::atan2(im, re);
    }

    // Each active bin's true frequency from its phase advance since the last
    // frame; an empty bin sits at its centre.
    {
        const float overlapsPerTurn = static_cast<float>(overlaps) / twoPi;
        int i = 0;
#if defined(__SSE2__)
        const __m128 hop = _mm_set1_ps(hopPhase), halfTurn = _mm_set1_ps(pi), perTurn = _mm_set1_ps(overlapsPerTurn),
                     width = _mm_set1_ps(binWidth);
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
        for (; i + 4 <= numBins; i += 4)
        {
            const __m128 isActive = _mm_castsi128_ps(
                _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b.active + i)), zero));
            const __m128 bins = binNumbers(i);
            const __m128 phase = _mm_loadu_ps(b.phases + i), previous = _mm_loadu_ps(b.previousPhases + i);
            __m128 d = _mm_sub_ps(phase, previous);
            _mm_storeu_ps(b.previousPhases + i, select(isActive, phase, previous));
            d = _mm_sub_ps(d, _mm_mul_ps(bins, hop));
            // whole half turns, rounded away from zero to an even count
            __m128i q = _mm_cvttps_epi32(_mm_div_ps(d, halfTurn));
            const __m128i odd = _mm_and_si128(q, one);
            const __m128i downwards = _mm_xor_si128(_mm_cmpgt_epi32(q, zero), _mm_set1_epi32(-1));
            q = _mm_add_epi32(q, _mm_sub_epi32(_mm_xor_si128(odd, downwards), downwards));
            d = _mm_sub_ps(d, _mm_mul_ps(_mm_cvtepi32_ps(q), halfTurn));
            const __m128 frequency = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(d, perTurn), bins), width);
            _mm_storeu_ps(b.analysisFrequencies + i, select(isActive, frequency, _mm_mul_ps(bins, width)));
        }
#endif
        for (; i < numBins; ++i)
        {
            if (b.active[i] == 0)
            {
                b.analysisFrequencies[i] = static_cast<float>(i) * binWidth;
                continue;
            }
            float d = b.phases[i] - b.previousPhases[i];
            b.previousPhases[i] = b.phases[i];
            d -= static_cast<float>(i) * hopPhase;
            int q = static_cast<int>(d / pi);
            if (q > 0)
                q += q & 1;
            else
                q -= q & 1;
            d -= static_cast<float>(q) * pi;
            b.analysisFrequencies[i] = (d * overlapsPerTurn + static_cast<float>(i)) * binWidth;
        }
    }

    // Each output bin's frequency and magnitude; a bin beyond the source's
    // range (below a ratio of 1) stays silent and keeps its phase.
    for (int i = 0; i < numBins; ++i)
    {
        b.active[i] = 0; // ready for the next frame
        const int j = sources[i];
        if (spreading)
        {
            b.outputFrequencies[i] = j >= 0 ? b.analysisFrequencies[j] * ratio : static_cast<float>(i) * binWidth;
            b.outputMagnitudes[i] = b.gatheredMagnitudes[i];
        }
        else if (j >= 0)
        {
            b.outputFrequencies[i] = b.analysisFrequencies[j] * ratio;
            b.outputMagnitudes[i] = b.magnitudes[j];
        }
    }
    const bool allSourced = spreading;

    // The output phases advance by each bin's frequency.
    {
        int i = 0;
#if defined(__SSE2__)
        const __m128 hop = _mm_set1_ps(hopPhase), halfTurn = _mm_set1_ps(pi), turn = _mm_set1_ps(twoPi),
                     width = _mm_set1_ps(binWidth);
        const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128i none = _mm_set1_epi32(-1);
        for (; i + 4 <= numBins; i += 4)
        {
            const __m128 bins = binNumbers(i);
            const __m128 deviation =
                _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(b.outputFrequencies + i), _mm_mul_ps(bins, width)), width);
            const __m128 previous = _mm_loadu_ps(b.synthesisPhases + i);
            __m128 phase = _mm_add_ps(previous, _mm_mul_ps(_mm_add_ps(deviation, bins), hop));
            // Kept within one turn: an ever-growing float phase loses its precision.
            const __m128 beyond = _mm_cmpgt_ps(_mm_and_ps(phase, magnitudeBits), halfTurn);
            phase = select(beyond, _mm_sub_ps(phase, _mm_mul_ps(turn, nearestInteger(_mm_div_ps(phase, turn)))), phase);
            if (!allSourced)
            {
                const __m128 sourced = _mm_castsi128_ps(_mm_xor_si128(
                    _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sources + i)), none), none));
                phase = select(sourced, phase, previous);
            }
            _mm_storeu_ps(b.synthesisPhases + i, phase);
            _mm_storeu_ps(b.outputPhases + i, phase);
        }
#endif
        for (; i < numBins; ++i)
        {
            if (!allSourced && sources[i] < 0)
                continue;
            const float deviation = (b.outputFrequencies[i] - static_cast<float>(i) * binWidth) / binWidth;
            float phase = b.synthesisPhases[i] + (deviation + static_cast<float>(i)) * hopPhase;
            if (std::fabs(phase) > pi)
                phase -= twoPi * nearestInteger(phase / twoPi);
            b.synthesisPhases[i] = phase;
            b.outputPhases[i] = phase;
        }
    }

    for (int i = 0; i < numBins; ++i)
    {
        float* out = b.spectrum + 2 * i;
        if (!allSourced && sources[i] < 0)
        {
            out[0] = 0.0f;
            out[1] = 0.0f;
            continue;
        }
        const float magnitude = b.outputMagnitudes[i];
        const float phase = b.outputPhases[i];
        // An empty bin needs only the signs of its zeros.
        if (magnitude == 0.0f && zeroTimesCosAndSin(phase, out[0], out[1]))
            continue;
        out[0] = magnitude * std::cos(phase);
        out[1] = magnitude * std::sin(phase);
    }

    inverseRealFFT(b.spectrum, log2FrameSize);
    copyFloats(frame, b.spectrum, frameSize);
    multiplyFloats(frame, b.window, frameSize);
}
