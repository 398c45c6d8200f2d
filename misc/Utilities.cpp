#include "misc/Utilities.h"

#include <cmath>

float dbToGain(float db) noexcept
{
    return std::pow(10.0f, db * 0.05f);
}

float gainToDb(float gain) noexcept
{
    return gain > 0.0f ? 20.0f * std::log10(gain) : -100.0f;
}
