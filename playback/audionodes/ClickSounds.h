#pragma once

/** The built-in metronome sounds, as complete WAV file images (mono, 16-bit,
    44.1 kHz), made by tools/clicksounds/make_click_sounds.py. */
namespace clicksounds
{
extern const unsigned char loudClickWav[];
extern const int loudClickWavSize;
extern const unsigned char quietClickWav[];
extern const int quietClickWavSize;
} // namespace clicksounds
