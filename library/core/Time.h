#pragma once

#include "library/core/ClockSource.h"
#include "library/core/Duration.h"
#include "library/core/String.h"
#include "library/core/Types.h"

namespace VOKA
{

/** A point in time: milliseconds since 1970-01-01 00:00 UTC (0 also means
    "no time"). Calendar fields and texts are in local time.

    Also the home of the process's clocks: the 32-bit millisecond counter that
    every time-out is measured with, its cached copy, the current time and the
    high-resolution ticks. A test can replace the clocks with setClockSource().
*/
class Time
{
public:
    constexpr Time() noexcept = default;
    constexpr Time(int64 millisecondsSinceEpoch) noexcept : millisSinceEpoch(millisecondsSinceEpoch) {}

    /** A local time; month is 0-based, day 1-based. Dates before 1970 or ones
        the C library cannot represent give time 0. */
    Time(int year, int month, int day, int hours, int minutes, int seconds = 0, int milliseconds = 0);

    constexpr int64 toMilliseconds() const noexcept { return millisSinceEpoch; }

    //==============================================================================
    // Clocks

    /** Milliseconds since the machine started, kept to 32 bits (wraps after
        about 49.7 days). Also refreshes the cached counter. */
    static uint32 getMillisecondCounter() noexcept;

    /** The counter as last read by anyone, without asking the system. */
    static uint32 getCachedMillisecondCounter() noexcept;

    /** Wall-clock milliseconds since 1970, advancing with the counter. */
    static int64 currentTimeMillis() noexcept;
    static Time getCurrentTime() noexcept { return Time(currentTimeMillis()); }

    /** Waits until the counter reaches target (judged across a wrap); returns
        the counter value that reached it. */
    static uint32 sleepUntilCounter(uint32 target) noexcept;

    static int64 getHighResolutionTicks() noexcept;
    static int64 getHighResolutionTicksPerSecond() noexcept;
    static double highResolutionTicksToSeconds(int64 ticks) noexcept;
    static int64 secondsToHighResolutionTicks(double seconds) noexcept;
    /** The length of that many ticks in seconds (the same as highResolutionTicksToSeconds). */
    static double getTickPeriodSeconds(int64 ticks) noexcept { return highResolutionTicksToSeconds(ticks); }

    /** Records the host clock's tick rate; done by the platform start-up. */
    static void recordHighResolutionTicksPerSecond(int64 ticksPerSecond) noexcept;

    /** Replaces the real clocks (null puts them back). For tests. */
    static void setClockSource(ClockSource* source) noexcept;
    static ClockSource* getClockSource() noexcept;

    //==============================================================================
    // Calendar fields (local time)

    int getYear() const noexcept;
    /** 0 = January. */
    int getMonth() const noexcept;
    int getDayOfMonth() const noexcept;
    /** 0 = Sunday. */
    int getDayOfWeek() const noexcept;
    int getHours() const noexcept;
    /** 12 for midnight and noon, 1..11 otherwise. */
    int getHoursInAmPmFormat() const noexcept;
    bool isAfternoon() const noexcept;
    bool isDaylightSavingTime() const noexcept;

    // These three come from the UTC value: they equal the local ones in every
    // zone whose offset is a whole number of hours.
    int getMinutes() const noexcept;
    int getSeconds() const noexcept;
    int getMilliseconds() const noexcept;

    String getMonthName(bool threeLetterVersion) const;
    String getWeekdayName(bool threeLetterVersion) const;
    /** English names; the index is taken modulo 12 (0 = January) or 7 (0 = Sunday). */
    static String getMonthName(int monthNumber, bool threeLetterVersion);
    static String getWeekdayName(int dayNumber, bool threeLetterVersion);

    /** A short name of the local time zone, e.g. "UTC", "CET", "BST". */
    String getTimeZone() const;

    /** E.g. "13 Dec 2026 3:07:09 pm", "13 Dec 2026", "15.07". */
    String toString(bool includeDate, bool includeTime, bool includeSeconds = true, bool use24HourClock = false) const;

    /** The local time expanded through strftime; empty for an empty format or
        an empty expansion. */
    String formatted(const char* format) const;

    //==============================================================================
    constexpr bool operator==(Time other) const noexcept { return millisSinceEpoch == other.millisSinceEpoch; }
    constexpr bool operator!=(Time other) const noexcept { return millisSinceEpoch != other.millisSinceEpoch; }
    constexpr bool operator<(Time other) const noexcept { return millisSinceEpoch < other.millisSinceEpoch; }
    constexpr bool operator<=(Time other) const noexcept { return millisSinceEpoch <= other.millisSinceEpoch; }
    constexpr bool operator>(Time other) const noexcept { return millisSinceEpoch > other.millisSinceEpoch; }
    constexpr bool operator>=(Time other) const noexcept { return millisSinceEpoch >= other.millisSinceEpoch; }

    /** The length of time from other to this one. */
    constexpr Duration operator-(Time other) const noexcept
    {
        return Duration::milliseconds(millisSinceEpoch - other.millisSinceEpoch);
    }
    /** Whole milliseconds of the duration (truncated) added. */
    constexpr Time operator+(Duration d) const noexcept { return Time(millisSinceEpoch + d.inMilliseconds()); }
    constexpr Time operator-(Duration d) const noexcept { return Time(millisSinceEpoch - d.inMilliseconds()); }

private:
    int64 millisSinceEpoch = 0;
};

} // namespace VOKA
