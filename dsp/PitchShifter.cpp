#include "dsp/PitchShifter.h"

#include "dsp/FFT.h"
#include "dsp/VectorRoutines.h"

#include <cmath>

struct PitchShifter::Buffers
{
    Buffers(int overlaps, double rate, bool withData) : numOverlaps(overlaps), sampleRate(rate)
    {
        if (!withData)
            return;

        const int frameStride = frameSize + 4;
        const int total = overlaps * frameStride + frameSize + (2 * numBins + 8) + 8 * numBins;
        block = new float[total]();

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
        magnitudes = p;
        phases = p + numBins;
        analysisFrequencies = p + 2 * numBins;
        synthesisPhases = p + 3 * numBins;
        previousPhases = p + 4 * numBins;
        gatheredMagnitudes = p + 5 * numBins;
        gatheredFrequencies = p + 6 * numBins;
        strongestMagnitudes = p + 7 * numBins;
        fillBlackmanWindow(window, frameSize);
    }

    ~Buffers() { delete[] block; }

    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

    bool hasData() const noexcept { return block != nullptr; }

    const int numOverlaps;
    const double sampleRate;
    float* block = nullptr;
    float* frames[maxOverlaps] = {};
    int positions[maxOverlaps] = {};
    float* window = nullptr;
    float* spectrum = nullptr;
    float* magnitudes = nullptr;
    float* phases = nullptr;
    float* analysisFrequencies = nullptr;
    float* synthesisPhases = nullptr;
    float* previousPhases = nullptr;
    // what the analysis bins hand each output bin above a ratio of 1
    float* gatheredMagnitudes = nullptr;
    float* gatheredFrequencies = nullptr;
    float* strongestMagnitudes = nullptr;
    Buffers* nextRetired = nullptr;
};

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

    for (int i = 0; i < num; ++i)
    {
        const float x = samples[i];

        // Each frame buffer holds its last synthesised frame, read out just
        // before the new input overwrites it: a latency of one whole frame.
        float sum = 0.0f;
        for (int k = overlaps; --k >= 0;)
            sum += b.frames[k][b.positions[k]];

        for (int k = 0; k < overlaps; ++k)
        {
            b.frames[k][b.positions[k]] = x;
            if (++b.positions[k] == frameSize)
            {
                processFrame(b, b.frames[k]);
                b.positions[k] = 0;
            }
        }

        samples[i] = sum * gain;
    }
}

void PitchShifter::processFrame(Buffers& b, float* frame) noexcept
{
    float largest, smallest;
    findMaxAndMin(frame, frameSize, &largest, &smallest);

    bool finite = true;
    for (int i = 0; i < frameSize; ++i)
        finite = finite && std::isfinite(frame[i]);
    if (!finite)
    {
        // One bad sample would otherwise poison the phase history for good.
        clearFloats(frame, frameSize);
        wasSilent = true;
        return;
    }

    const float silence = 3.0517578e-5f;
    const bool silent = std::fabs(largest) < silence && std::fabs(smallest) < silence;
    if (wasSilent && silent)
        return;

    const int overlaps = b.numOverlaps;
    const float binWidth = static_cast<float>(b.sampleRate / frameSize);
    const float hopPhase = 6.2831855f / static_cast<float>(overlaps);
    const float pi = 3.1415927f;
    const float twoPi = 6.2831855f;
    wasSilent = silent;

    multiplyFloats(frame, b.window, frameSize);
    forwardRealFFT(frame, log2FrameSize);
    toMagnitudeAndPhase(frame, numBins, b.magnitudes, b.phases);

    const float overlapsPerTurn = static_cast<float>(overlaps) / twoPi;
    for (int i = 0; i < numBins; ++i)
    {
        if (b.magnitudes[i] == 0.0f)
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

    const float ratio = pitchRatio.load(std::memory_order_relaxed);
    const float* magnitudes = b.magnitudes;
    const float* frequencies = b.analysisFrequencies;
    const bool spreading = ratio > 1.0f;
    if (spreading)
    {
        // Upwards each output bin would otherwise gather the source bin
        // nearest i / ratio, repeating source bins with unrelated phases.
        // Each analysis bin instead feeds the output bin nearest k x ratio:
        // magnitudes add up, the strongest contributor's frequency is kept.
        clearFloats(b.gatheredMagnitudes, numBins);
        clearFloats(b.strongestMagnitudes, numBins);
        for (int i = 0; i < numBins; ++i)
            b.gatheredFrequencies[i] = static_cast<float>(i) * binWidth;
        for (int k = 0; k < numBins; ++k)
        {
            const float target = std::nearbyint(static_cast<float>(k) * ratio);
            if (!(target < static_cast<float>(numBins)))
                break;
            const int i = static_cast<int>(target);
            const float m = b.magnitudes[k];
            b.gatheredMagnitudes[i] += m;
            if (m > b.strongestMagnitudes[i])
            {
                b.strongestMagnitudes[i] = m;
                b.gatheredFrequencies[i] = b.analysisFrequencies[k] * ratio;
            }
        }
        magnitudes = b.gatheredMagnitudes;
        frequencies = b.gatheredFrequencies;
    }

    const float inverse = 1.0f / ratio;
    for (int i = 0; i < numBins; ++i)
    {
        int j = i;
        float frequency;
        if (spreading)
        {
            frequency = frequencies[i];
        }
        else
        {
            const float source = std::nearbyint(static_cast<float>(i) * inverse);
            if (!(source < static_cast<float>(numBins)))
            {
                b.spectrum[2 * i] = 0.0f;
                b.spectrum[2 * i + 1] = 0.0f;
                continue;
            }
            j = static_cast<int>(source);
            frequency = frequencies[j] * ratio;
        }
        const float deviation = (frequency - static_cast<float>(i) * binWidth) / binWidth;
        float phase = b.synthesisPhases[i] + (deviation + static_cast<float>(i)) * hopPhase;
        // Kept within one turn: an ever-growing float phase loses its precision.
        if (std::fabs(phase) > pi)
            phase -= twoPi * std::nearbyint(phase / twoPi);
        b.synthesisPhases[i] = phase;
        b.spectrum[2 * i] = magnitudes[j] * std::cos(phase);
        b.spectrum[2 * i + 1] = magnitudes[j] * std::sin(phase);
    }

    inverseRealFFT(b.spectrum, log2FrameSize);
    copyFloats(frame, b.spectrum, frameSize);
    multiplyFloats(frame, b.window, frameSize);
}
