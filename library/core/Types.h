#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-size integer names used throughout the class library.
namespace VOKA
{

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

/** Clamps a value into [lowest, highest]. */
template<typename T>
constexpr T jlimit(T lowest, T highest, T value) noexcept
{
    return value < lowest ? lowest : (highest < value ? highest : value);
}

} // namespace VOKA
