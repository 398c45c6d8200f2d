#pragma once

#include "library/core/Types.h"

#include <cmath>

namespace VOKA
{

namespace FloatToIntDetail
{
/** NaN gives 0 and values past the int32 range saturate, so coordinates
        from hostile data or extreme zoom never hit undefined conversions. */
template<typename Conversion>
inline int32 guarded(double value, Conversion convert) noexcept
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return (int32) -2147483647 - 1;
    return convert(value);
}
} // namespace FloatToIntDetail

/** Rounds to the nearest integer, halves to even (the IEEE default mode),
    saturating at the int32 range; NaN gives 0. */
inline int32 roundFloatToInt(double value) noexcept
{
    return FloatToIntDetail::guarded(value, [](double v) { return (int32) std::nearbyint(v); });
}

/** Rounds like roundFloatToInt, then clamps into [lowest, highest]. */
inline int32 roundFloatToIntClamped(double value, int32 lowest, int32 highest) noexcept
{
    return jlimit(lowest, highest, roundFloatToInt(value));
}

/** Truncates toward zero with the same guards as roundFloatToInt. */
inline int32 truncateFloatToInt(double value) noexcept
{
    return FloatToIntDetail::guarded(value, [](double v) { return (int32) v; });
}

} // namespace VOKA
