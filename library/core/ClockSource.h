#pragma once

#include "library/core/Types.h"

namespace VOKA
{

/** Where the library's time functions read the time from.

    Normally nothing is installed and the real clocks of the machine are
    read. A test installs its own source with Time::setClockSource() so that
    time-outs, timers and the current time move only when the test says so.

    Every call may come from any thread at any moment, so an implementation
    must be safe to read concurrently with its own updates.
*/
class ClockSource
{
public:
    virtual ~ClockSource() = default;

    /** Milliseconds since the machine started, kept to 32 bits: it wraps to
        0 after 2^32 ms. Read by Time::getMillisecondCounter(). */
    virtual uint32 getMillisecondCounter() const = 0;

    /** The high-resolution tick counter, counting at
        Time::getHighResolutionTicksPerSecond(). Read by
        Time::getHighResolutionTicks(). */
    virtual int64 getHighResolutionTicks() const = 0;

    /** Wall-clock milliseconds since 1970-01-01 00:00 UTC, as the system
        clock says (what gettimeofday gives). Read by currentTimeMillis()
        when it synchronises. */
    virtual int64 getWallClockMillis() const = 0;
};

} // namespace VOKA
