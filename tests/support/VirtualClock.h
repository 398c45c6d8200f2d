#pragma once

#include "library/core/ClockSource.h"

#include <atomic>

namespace testsupport
{

/** A clock whose time moves only when a test advances it.

    Installs itself as the library's clock source for its lifetime (the
    previously installed source comes back afterwards), so the millisecond
    counter, its cached copy, the high-resolution ticks and the current time
    all read this clock. advance() may be called from any thread; threads
    that read the clock must be stopped before it is destroyed.

    @code
        testsupport::VirtualClock clock;
        startSomethingWithATimeOut (500);
        clock.advance (499);   // not yet
        clock.advance (1);     // now
    @endcode
*/
class VirtualClock : public VOKA::ClockSource
{
public:
    /** A fixed, arbitrary moment: 13 December 2026 12:00:00 UTC. */
    static constexpr VOKA::int64 defaultWallClockMillis = 1797163200000LL;

    /** @param startMillisSinceBoot  the machine's uptime in milliseconds at
                                     the start (the counter is its low 32 bits,
                                     so a value near 2^32 tests the wrap)
        @param startWallClockMillis  the wall clock at the start */
    explicit VirtualClock(VOKA::uint64 startMillisSinceBoot = 1000000,
                          VOKA::int64 startWallClockMillis = defaultWallClockMillis);
    ~VirtualClock() override;

    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    /** Moves every clock (counter, ticks, wall clock) forward together.
        Negative amounts are ignored: the monotonic clocks never go back. */
    void advance(VOKA::int64 milliseconds);

    /** Moves only the wall clock, by any amount: the system clock being set,
        or time that passed while the machine slept and the monotonic clocks
        stood still. */
    void shiftWallClock(VOKA::int64 milliseconds);

    /** Milliseconds since boot as a 64-bit count (does not wrap). */
    VOKA::uint64 millisSinceBoot() const;

    // ClockSource
    VOKA::uint32 getMillisecondCounter() const override;
    VOKA::int64 getHighResolutionTicks() const override;
    VOKA::int64 getWallClockMillis() const override;

private:
    std::atomic<VOKA::uint64> uptimeMs;
    std::atomic<VOKA::int64> wallMs;
    VOKA::ClockSource* previous = nullptr;
};

} // namespace testsupport
