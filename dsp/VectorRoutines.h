#pragma once

#include "library/core/Types.h"

// Block routines over 32-bit floats used throughout the signal-processing
// code. They take no locks, allocate nothing and check no pointers; a count of
// zero or less does nothing unless stated otherwise. Plain loops that the
// compiler can vectorise.

void clearFloats(float* dest, int num) noexcept;
void copyFloats(float* dest, const float* src, int num) noexcept;

/** dest[i] = src[i] + dest[i] */
void addFloats(float* dest, const float* src, int num) noexcept;

/** dest[i] = src[i] * gain + dest[i] */
void addFloatsWithGain(float* dest, const float* src, float gain, int num) noexcept;

/** dest[i] = src[i] * dest[i] */
void multiplyFloats(float* dest, const float* src, int num) noexcept;

/** data[i] = data[i] * gain */
void scaleFloats(float* data, float gain, int num) noexcept;

/** The largest and smallest value of a block; both 0 for an empty block. */
void findMaxAndMin(const float* data, int num, float* maxOut, float* minOut) noexcept;

/** Full-scale 32-bit integers to -1.0 .. 1.0 (times 2^-31). */
void convertIntToFloat(float* dest, const VOKA::int32* src, int num) noexcept;

/** 0.42 - 0.5 cos(2 pi n / (size - 1)) + 0.08 cos(4 pi n / (size - 1)); a
    window of one value is 1. */
/** Floats times gain (in double precision) to full-scale 32-bit integers:
    -1.0 and below give -2^31, 1.0 and above give 2^31 - 1, anything else the
    value times 2147483647.0 rounded to the nearest integer, ties to even.
    dest may be the same memory as src (an in-place conversion). */
void convertFloatToInt(VOKA::int32* dest, const float* src, int num, double gain = 1.0) noexcept;

void fillBlackmanWindow(float* window, int size) noexcept;

/** For each of num interleaved (re, im) pairs: sqrt(re^2 + im^2) and atan2(im, re). */
void toMagnitudeAndPhase(const float* pairs, int num, float* magnitudes, float* phases) noexcept;

/** Builds the shared FFT tables. Call once at start-up, before any audio
    thread runs, so that no transform ever builds them on an audio thread. */
void initialiseSignalProcessing();
