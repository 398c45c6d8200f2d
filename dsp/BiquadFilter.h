#pragma once

#include "library/core/Mutex.h"

#include <atomic>

/** The running state of a biquad section: its history and its coefficients
    divided by a0. */
struct BiquadFilterState
{
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float b0a0 = 0, b1a0 = 0, b2a0 = 0, a0 = 0, a1a0 = 0, a2a0 = 0;

    void clearHistory() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
    void process(float* samples, int num) noexcept;
};

/** One second-order recursive section (direct form I) with its designers: low
    and high shelf and peak (the cookbook forms) and Butterworth low and high
    pass (bilinear transform).

    A new design changes the coefficients of the running filter and keeps its
    history, so a parameter can move while audio plays. Designs come from the
    message thread; processSamples runs on the audio thread and never waits
    for a design: designs are handed over in pre-built coefficient sets
    through an atomic exchange and picked up at the start of the next block.
    Designers and setCoefficients may be called from any thread (they are
    serialised among themselves); processSamples from one thread at a time.

    Out-of-range parameters are pulled into range (frequencies to 1 Hz ..
    0.499 x the rate, with the shelves and the peak floored at 2 Hz, q to at
    least 0.01); a design or coefficient set that still comes out non-finite is
    refused and the filter keeps the coefficients it had. A history that turns
    non-finite (after a non-finite input) is cleared at the end of the block.
*/
class BiquadFilter
{
public:
    static constexpr float minimumQ = 0.01f;

    BiquadFilter() noexcept;
    ~BiquadFilter();

    BiquadFilter(const BiquadFilter&) = delete;
    BiquadFilter& operator=(const BiquadFilter&) = delete;

    // The designers and setCoefficients answer false when they refuse the result.
    bool makeLowShelf(float frequency, float gainDb, float q, double sampleRate) noexcept;
    bool makeHighShelf(float frequency, float gainDb, float q, double sampleRate) noexcept;
    bool makePeakFilter(float frequency, float gainDb, float q, double sampleRate) noexcept;
    bool makeLowPass(double frequency, double sampleRate) noexcept;
    bool makeHighPass(double frequency, double sampleRate) noexcept;

    /** b0, b1, b2, a0, a1, a2 (not divided by a0). */
    bool setCoefficients(const float newCoefficients[6]) noexcept;

    /** The coefficients as designed, in the order setCoefficients takes; a
        section's first six floats, so one section can be copied to another. */
    const float* getCoefficients() const noexcept { return coefficients; }

    /** Hands the current coefficients to the running state (keeping its history). */
    void applyCoefficients() noexcept;

    /** Clears the history before the next block (when the filter is active). */
    void resetState() noexcept;

    /** True once coefficients have been applied. */
    bool isActive() const noexcept { return active.load(std::memory_order_acquire); }

    /** Filters num samples in place; passes them through before the first design. */
    void processSamples(float* samples, int num) noexcept;

    /** Runs a chain of sections over one block in a single pass, giving the
        same bits as processSamples called on each section in turn over the
        whole block (designs, resets and the non-finite check are handled per
        section the same way). Up to four sections at a time run side by side
        in vector lanes, each a couple of samples behind the one before it.
        Every section of a chain (and of both chains) is a separate filter. */
    static void processChain(BiquadFilter* const* sections, int numSections, float* samples, int num) noexcept;

    /** Two channels' chains at once: left[i] and right[i] are the same stage
        of each channel. Same bits as processChain on each channel. */
    static void processChainPair(BiquadFilter* const* left, BiquadFilter* const* right, int numSections,
                                 float* leftSamples, float* rightSamples, int num) noexcept;

    /** Runs 2^log2Size samples of the buffer through a fresh copy of the
        current design (zero history), leaving the running state alone; does
        nothing before the first design. */
    void processImpulseOf(float* buffer, int log2Size) const noexcept;

    /** The running state as the audio side last left it (for tests and
        inspection from the processing thread). */
    const BiquadFilterState& getState() const noexcept { return state; }
    bool hasState() const noexcept { return stateExists; }

private:
    // Kept first: callers copy a section's design by passing the section.
    float coefficients[6] = { 0, 0, 0, 0, 0, 0 };

    VOKA::Mutex designLock;
    std::atomic<bool> active { false };

    // Triple buffer of normalised coefficient sets: the designer fills
    // slots[back] and swaps it into 'middle'; the audio side swaps 'middle'
    // with slots[front] when the fresh bit is set.
    struct Normalised
    {
        float b0a0, b1a0, b2a0, a0, a1a0, a2a0;
    };
    static constexpr int freshBit = 4;
    Normalised slots[3] {};
    std::atomic<int> middle { 1 };
    int back = 0;  // designer side, under designLock
    int front = 2; // audio side

    std::atomic<bool> resetPending { false };

    // audio side
    BiquadFilterState state;
    bool stateExists = false;

    bool store(const double c[6]) noexcept;
    // processSamples in two halves around the filtering: picks up a waiting
    // design or reset and answers whether there is a state to run; then
    // clears a history that turned non-finite.
    bool beginBlock() noexcept;
    void endBlock() noexcept;
    static bool normalise(const float c[6], Normalised& out) noexcept;
    // under designLock
    void publish(const Normalised& n) noexcept;
    static void load(BiquadFilterState& s, const Normalised& n) noexcept;
};
