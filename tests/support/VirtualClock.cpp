/*
 * Feeds the library's time functions from two atomic counts, uptime and wall clock, which move
 * together in advance() and apart in shiftWallClock().
 */
#include "tests/support/VirtualClock.h"

#include "library/core/Time.h"

namespace testsupport
{

VirtualClock::VirtualClock(VOKA::uint64 startMillisSinceBoot, VOKA::int64 startWallClockMillis)
    : uptimeMs(startMillisSinceBoot), wallMs(startWallClockMillis), previous(VOKA::Time::getClockSource())
{
    // The previous source was read in the initialiser list, before this line replaces it.
    VOKA::Time::setClockSource(this);
}

VirtualClock::~VirtualClock() { VOKA::Time::setClockSource(previous); }

void VirtualClock::advance(VOKA::int64 milliseconds)
{
    if (milliseconds <= 0)
        return;
    uptimeMs.fetch_add(static_cast<VOKA::uint64>(milliseconds));
    wallMs.fetch_add(milliseconds);

    // Keep the cached counter as fresh as the timer thread would.
    if (VOKA::Time::getClockSource() == this)
        VOKA::Time::getMillisecondCounter();
}

void VirtualClock::shiftWallClock(VOKA::int64 milliseconds) { wallMs.fetch_add(milliseconds); }

VOKA::uint64 VirtualClock::millisSinceBoot() const { return uptimeMs.load(); }

// Keeps the low 32 bits: an uptime of 2^32 + 5 reads as 5.
VOKA::uint32 VirtualClock::getMillisecondCounter() const { return static_cast<VOKA::uint32>(uptimeMs.load()); }

VOKA::int64 VirtualClock::getHighResolutionTicks() const
{
    // Splitting the rate keeps the product small and still exact to the tick: 1500 ms at 2500
    // ticks a second give 1500 * 2 + 1500 * 500 / 1000 = 3750.
    const VOKA::int64 rate = VOKA::Time::getHighResolutionTicksPerSecond();
    const auto ms = static_cast<VOKA::int64>(uptimeMs.load());
    return ms * (rate / 1000) + ms * (rate % 1000) / 1000;
}

VOKA::int64 VirtualClock::getWallClockMillis() const { return wallMs.load(); }

} // namespace testsupport
