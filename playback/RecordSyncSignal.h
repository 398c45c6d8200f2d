#pragma once

#include <memory>

class SampleBuffer;

/** The test signal of the recording synchronisation test: 1.2 s of two
    channels, silent but for one 3 ms period of a sine on channel 0 starting
    a quarter of a second in. Channel 1 receives what comes back through the
    input being measured. */
namespace recordsync
{
/** The signal's length in samples at the rate (0 for a rate that is not a positive finite number). */
int getSignalLength(double sampleRate) noexcept;
/** Where the pulse starts, in samples. */
int getPulseStart(double sampleRate) noexcept;
/** How long the pulse is, in samples (at most what is left after its start). */
int getPulseLength(double sampleRate) noexcept;

/** A new buffer holding the test signal for the rate, or null for a rate that gives no signal. */
std::unique_ptr<SampleBuffer> makeTestSignal(double sampleRate);
} // namespace recordsync

/** Finds the test pulse in a recording: the offset where the recording best
    matches one period of the pulse, when that match stands out from the
    average match enough to count as found; otherwise -1. */
int findPulse(double sampleRate, const float* recorded, int numSamples);
