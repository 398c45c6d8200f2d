#pragma once

#include "library/core/String.h"
#include "library/core/Types.h"

namespace VOKA
{

/** A length of time in seconds; negative lengths are allowed. */
class Duration
{
public:
    constexpr Duration() noexcept = default;
    constexpr explicit Duration(double seconds) noexcept : seconds(seconds) {}

    static constexpr Duration milliseconds(int ms) noexcept { return Duration(ms * 0.001); }
    static constexpr Duration milliseconds(int64 ms) noexcept { return Duration(static_cast<double>(ms) * 0.001); }
    static constexpr Duration minutes(double n) noexcept { return Duration(n * 60.0); }
    static constexpr Duration hours(double n) noexcept { return Duration(n * 3600.0); }
    static constexpr Duration days(double n) noexcept { return Duration(n * 86400.0); }
    static constexpr Duration weeks(double n) noexcept { return Duration(n * 604800.0); }

    constexpr double inSeconds() const noexcept { return seconds; }
    /** Truncated toward zero. */
    constexpr int64 inMilliseconds() const noexcept { return static_cast<int64>(seconds * 1000.0); }
    constexpr double inMinutes() const noexcept { return seconds / 60.0; }

    constexpr Duration operator+(Duration other) const noexcept { return Duration(seconds + other.seconds); }
    constexpr Duration operator-(Duration other) const noexcept { return Duration(seconds - other.seconds); }
    constexpr Duration operator+(double secs) const noexcept { return Duration(seconds + secs); }
    constexpr Duration operator-(double secs) const noexcept { return Duration(seconds - secs); }

    /** At most the two largest units, e.g. "1 week 3 days", "2 hrs 5 mins",
        "-45 secs", "250 ms"; "0" for less than a millisecond either way. */
    String getDescription() const;

private:
    double seconds = 0.0;
};

} // namespace VOKA
