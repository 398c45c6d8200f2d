#pragma once

/** Decibels to a linear gain: 10^(dB / 20). */
float dbToGain(float db) noexcept;

/** A linear gain to decibels; silence (gain 0 or less) is -100 dB. */
float gainToDb(float gain) noexcept;
