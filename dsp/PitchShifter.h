#pragma once

#include "library/core/Mutex.h"

#include <atomic>

/** Changes the pitch of one mono stream by a frequency ratio without changing
    its length: a phase vocoder over overlapping frames of 1024 samples,
    working in place on the caller's blocks, with a latency of 1024 samples.

    Threads: setSampleRate, setQuality and freeBuffers build (or drop) the
    whole set of buffers on the calling thread and hand it to the processing
    side through an atomic exchange; processSamples picks the newest set up at
    the start of a block and never waits. Sets it no longer uses go back
    through a lock-free list and are freed by the next configuring call or the
    destructor, never on the processing thread. Without buffers processSamples
    passes the samples through unchanged.
*/
class PitchShifter
{
public:
    static constexpr int log2FrameSize = 10;
    static constexpr int frameSize = 1 << log2FrameSize;
    static constexpr int numBins = frameSize / 2 + 1;
    static constexpr int maxOverlaps = 16;

    PitchShifter() noexcept;
    ~PitchShifter();

    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;

    /** Stores the rate and builds a fresh set of buffers (silent history). */
    void setSampleRate(double rate);

    /** 2 overlapping frames for quality below 1, 4 for 1, 7 above; builds a
        fresh set of buffers. */
    void setQuality(int quality);

    void setPitchRatio(double ratio) noexcept;

    /** ratio = 2^(semitones / 12); exactly 1 for 0. */
    void setPitchSemitones(double semitones) noexcept;

    float getPitchRatio() const noexcept { return pitchRatio.load(std::memory_order_relaxed); }
    int getNumOverlaps() const noexcept { return numOverlaps; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Shifts num samples in place. */
    void processSamples(float* samples, int num) noexcept;

    /** Drops the buffers (the processing side lets go of them at its next block). */
    void freeBuffers();

private:
    struct Buffers;

    std::atomic<float> pitchRatio { 1.0f };

    // configuring side, under configLock
    VOKA::Mutex configLock;
    int numOverlaps = 4;
    double sampleRate = 44100.0;

    // hand-over: a new set (or the 'none' marker) waiting for the processing side
    std::atomic<Buffers*> pending { nullptr };
    // sets handed back by the processing side, to be freed elsewhere
    std::atomic<Buffers*> retired { nullptr };

    // processing side
    Buffers* live = nullptr;
    bool wasSilent = false;

    void allocateBuffers();
    void hand(Buffers* next);
    void freeRetired();
    void processFrame(Buffers& b, float* frame) noexcept;
};
