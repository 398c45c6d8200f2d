#pragma once

#include "library/core/Types.h"

#include <cmath>

namespace VOKA
{

/** Rounds to the nearest integer, halves to even (the IEEE default mode).
    Values past the int32 range saturate and NaN gives 0, so coordinates from
    hostile data or extreme zoom never hit undefined conversions. */
inline int32 roundFloatToInt (double value) noexcept
{
    if (! (value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return (int32) -2147483647 - 1;
    return (int32) std::nearbyint (value);
}

/** Rounds like roundFloatToInt, then clamps into [lowest, highest]. */
inline int32 roundFloatToIntClamped (double value, int32 lowest, int32 highest) noexcept
{
    return jlimit (lowest, highest, roundFloatToInt (value));
}

/** Truncates toward zero with the same guards as roundFloatToInt. */
inline int32 truncateFloatToInt (double value) noexcept
{
    if (! (value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return (int32) -2147483647 - 1;
    return (int32) value;
}

} // namespace VOKA
