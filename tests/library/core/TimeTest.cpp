/*
 * Tests calendar conversion, text forms, the clocks and durations. Calendar tests fix the time
 * zone through TZ, because local dates depend on it, while most clock tests install a VirtualClock
 * that becomes the process-wide source when built and gives way to the previous one when
 * destroyed. Several tests place the 32-bit millisecond counter just below its wrap. The threaded
 * ones stop a reader halfway through a reading or swap clocks under it, to check that an old value
 * is never cached and that a replaced clock is no longer being read.
 */
#include "library/core/Time.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <ctime>
#include <mutex>
#include <string>
#include <atomic>
#include <memory>
#include <thread>

using testsupport::VirtualClock;
using VOKA::Duration;
using VOKA::int64;
using VOKA::String;
using VOKA::Time;
using VOKA::uint32;

namespace
{

/** Sets TZ for the lifetime of the object and puts the old one back. */
class TimeZone
{
public:
    // The old value is kept as a copy, since setenv() may overwrite the text getenv() pointed to.
    // tzset() then makes the C library take up the new zone.
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
        {
            hadZone = true;
            oldZone = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }

    ~TimeZone()
    {
        // An unset TZ and an empty one mean different things to the C library, so the flag records
        // which it was.
        if (hadZone)
            setenv("TZ", oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone = false;
    std::string oldZone;
};

// GoogleTest builds a fresh fixture for each test, so the zone is set before the test body and put
// back after it.
class TimeInUtc : public ::testing::Test
{
protected:
    TimeZone utc { "UTC" };
};

/** A virtual clock that can hold the next reader of its counter between
    reading it and returning, as a thread preempted there would be. */
class HeldReadClock : public VirtualClock
{
public:
    using VirtualClock::VirtualClock;

    void holdNextRead() { holdNext = true; }

    /** Waits (on a condition, never sleeping) until a reader is held. */
    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition also covers a reader that was held before this call, whose notification
        // has already gone by.
        changed.wait(lock, [this] { return held; });
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Never set back to false, so one clock can hold a single reader. A later holdNextRead()
        // on it would let the reader straight through.
        released = true;
        changed.notify_all();
    }

    uint32 getMillisecondCounter() const override
    {
        // Read before the hold, so after release the reader returns a value that may be older than
        // the clock.
        const uint32 value = VirtualClock::getMillisecondCounter();
        // The exchange clears the request in one step, so just one reader is held and others, on
        // any thread, pass through.
        if (holdNext.exchange(false))
        {
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            // Waiting gives up the mutex, which lets waitUntilHeld() and release() take it
            // meanwhile.
            changed.wait(lock, [this] { return released; });
        }
        return value;
    }

private:
    // These are mutable because the const getMillisecondCounter() changes them.
    mutable std::atomic<bool> holdNext { false };
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable bool held = false;
    bool released = false;
};

constexpr int64 dec13At12Utc = 1797163200000LL; // Sunday 13 December 2026 12:00:00 UTC

} // namespace

//==============================================================================
TEST_F(TimeInUtc, LocalDatesConvertThroughTheCalendar)
{
    // Months count from 0, so 11 is December; days count from 1.
    EXPECT_EQ(Time(2026, 11, 13, 12, 0, 0, 0).toMilliseconds(), dec13At12Utc);
    EXPECT_EQ(Time(1970, 0, 1, 0, 0, 1, 5).toMilliseconds(), 1005);
    // One hour before the epoch would be -3600000; dates before 1970 give 0 instead.
    EXPECT_EQ(Time(1969, 11, 31, 23, 0, 0, 0).toMilliseconds(), 0) << "before 1970";
    // This second is -1 in time_t, the same value mktime() returns on failure. Adding the 999 ms
    // to it must not let a negative time through.
    EXPECT_EQ(Time(1969, 11, 31, 23, 59, 59, 999).toMilliseconds(), 0) << "mktime's -1 is not a time";
    EXPECT_EQ(Time(1900, 0, 1, 0, 0, 0, 0).toMilliseconds(), 0);
}

TEST_F(TimeInUtc, CalendarFields)
{
    // Noon plus 3 h, 7 min, 9 s and 42 ms, so that each field has a value of its own and a mix-up
    // shows.
    const Time t(dec13At12Utc + 3 * 3600000 + 7 * 60000 + 9000 + 42); // 15:07:09.042
    EXPECT_EQ(t.getYear(), 2026);
    EXPECT_EQ(t.getMonth(), 11);
    EXPECT_EQ(t.getDayOfMonth(), 13);
    EXPECT_EQ(t.getDayOfWeek(), 0);
    EXPECT_EQ(t.getHours(), 15);
    EXPECT_EQ(t.getMinutes(), 7);
    EXPECT_EQ(t.getSeconds(), 9);
    EXPECT_EQ(t.getMilliseconds(), 42);
    EXPECT_FALSE(t.isDaylightSavingTime());
    EXPECT_EQ(t.getMonthName(false), "December");
    EXPECT_EQ(t.getWeekdayName(true), "Sun");
    EXPECT_EQ(t.getTimeZone(), "UTC");
}

TEST_F(TimeInUtc, TwelveHourClock)
{
    // Hours 0 and 12 both read 12 and only the afternoon flag tells them apart; from 13 on, 12 is
    // taken off.
    const struct
    {
        int hour;
        int amPm;
        bool afternoon;
    } cases[] = {
        { 0, 12, false }, { 1, 1, false }, { 11, 11, false }, { 12, 12, true }, { 13, 1, true }, { 23, 11, true },
    };
    for (const auto& c : cases)
    {
        const Time t(2026, 11, 13, c.hour, 5, 0, 0);
        EXPECT_EQ(t.getHoursInAmPmFormat(), c.amPm) << c.hour;
        EXPECT_EQ(t.isAfternoon(), c.afternoon) << c.hour;
    }
}

TEST_F(TimeInUtc, TextForms)
{
    const Time afternoon(2026, 11, 13, 15, 7, 9, 0);
    const Time pastMidnight(2026, 11, 13, 0, 5, 3, 0);
    // The separators depend on the seconds. Without them it is a dot and an attached suffix,
    // "3.07pm"; with them it is colons and a space before the suffix. That space stays in 24-hour
    // form, hence "15:07:09 ". Hours are not padded, and asking for seconds without the time gives
    // nothing.
    const struct
    {
        Time t;
        bool date, time, seconds, h24;
        const char* expected;
    } cases[] = {
        { afternoon, true, false, true, false, "13 Dec 2026" },
        { afternoon, false, true, false, false, "3.07pm" },
        { afternoon, false, true, true, false, "3:07:09 pm" },
        { afternoon, false, true, true, true, "15:07:09 " },
        { afternoon, false, true, false, true, "15.07" },
        { afternoon, true, true, true, false, "13 Dec 2026 3:07:09 pm" },
        { afternoon, true, true, false, true, "13 Dec 2026 15.07" },
        { afternoon, false, false, true, true, "" },
        { pastMidnight, false, true, false, false, "12.05am" },
        { pastMidnight, false, true, true, true, "0:05:03 " },
        { Time(2026, 0, 2, 9, 0, 0, 0), true, false, false, false, "2 Jan 2026" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.t.toString(c.date, c.time, c.seconds, c.h24), c.expected) << c.date << c.time << c.seconds << c.h24;
}

TEST(TimeNames, IndexesWrapAround)
{
    EXPECT_EQ(Time::getMonthName(0, false), "January");
    EXPECT_EQ(Time::getMonthName(11, true), "Dec");
    // Indexes are taken modulo 12 for months and 7 for weekdays, negative ones included: 12
    // becomes 0 and -1 becomes 11.
    EXPECT_EQ(Time::getMonthName(12, true), "Jan");
    EXPECT_EQ(Time::getMonthName(-1, true), "Dec");
    EXPECT_EQ(Time::getWeekdayName(6, false), "Saturday");
    EXPECT_EQ(Time::getWeekdayName(7, false), "Sunday");
    EXPECT_EQ(Time::getWeekdayName(3, true), "Wed");
}

TEST(TimeZoneNames, ShortNamesOfZones)
{
    const int64 july = 1782993600000LL; // 2 July 2026 12:00 UTC, summer time in Europe
    {
        // POSIX zone text counts hours west of Greenwich, so CET-1 is one hour ahead of UTC.
        // Summer time runs from the last Sunday in March to the last Sunday in October, which
        // makes 12:00 UTC in July 14:00 here.
        TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(Time(dec13At12Utc).getTimeZone(), "CET");
        EXPECT_TRUE(Time(july).isDaylightSavingTime());
        EXPECT_EQ(Time(july).getTimeZone(), "CES") << "long daylight names are cut to three letters";
        EXPECT_EQ(Time(2026, 6, 2, 14, 0, 0, 0).toMilliseconds(), july) << "mktime looks up summer time";
        EXPECT_EQ(Time(july).getHours(), 14);
    }
    {
        // The base offset is 0 and summer time adds an hour, so the same instant in July reads
        // 13:00.
        TimeZone zone("GMT0BST,M3.5.0/1,M10.5.0");
        EXPECT_EQ(Time(dec13At12Utc).getTimeZone(), "GMT");
        EXPECT_EQ(Time(july).getTimeZone(), "BST");
        EXPECT_EQ(Time(july).getHours(), 13);
    }
}

TEST_F(TimeInUtc, FormattedExpandsWhateverTheLength)
{
    const Time t(dec13At12Utc);
    EXPECT_EQ(t.formatted("%Y"), "2026");
    EXPECT_EQ(t.formatted("%d/%m/%Y %H:%M"), "13/12/2026 12:00");
    EXPECT_EQ(t.formatted(""), "");
    EXPECT_EQ(t.formatted(nullptr), "");

    std::string expected;
    std::string format;
    for (int i = 0; i < 700; ++i)
    {
        format += "%Y-";
        expected += "2026-";
    }
    // Twenty copies of the 3-character "%Y-" expand to 5 characters each, 100 in all, so the
    // result is longer than its format.
    EXPECT_EQ(t.formatted(format.substr(0, 20 * 3).c_str()), expected.substr(0, 20 * 5).c_str())
        << "over 79 characters";
    // 700 copies give 3500 characters.
    EXPECT_EQ(t.formatted(format.c_str()), expected.c_str()) << "needs several bigger buffers";
}

TEST(TimeFormatted, EmptyExpansionGivesEmptyTextAndReturns)
{
    // A zone with an empty name makes "%Z" expand to nothing; strftime then
    // answers 0 exactly as when the buffer is too small.
    TimeZone zone("<>0");
    const Time t(dec13At12Utc);
    // Enlarging the buffer for as long as strftime() answers 0 would never end here, so
    // formatted() must give up and return empty text.
    EXPECT_EQ(t.formatted("%Z"), "");
    EXPECT_EQ(t.formatted("%Z%Z%Z"), "");
    // The brackets make the length non-zero, so this expansion is told from a failure.
    EXPECT_EQ(t.formatted("[%Z]"), "[]");
}

//==============================================================================
TEST(TimeClock, VirtualClockDrivesEveryClock)
{
    VirtualClock clock(5000);
    EXPECT_EQ(Time::getClockSource(), &clock);
    EXPECT_EQ(Time::getMillisecondCounter(), 5000u);
    EXPECT_EQ(Time::currentTimeMillis(), VirtualClock::defaultWallClockMillis);
    EXPECT_EQ(Time::getCurrentTime(), Time(VirtualClock::defaultWallClockMillis));

    // Only the difference between two tick readings is checked: 250 ms must come out as 0.25 s,
    // whatever the starting tick.
    const int64 ticks = Time::getHighResolutionTicks();
    clock.advance(250);
    EXPECT_EQ(Time::getCachedMillisecondCounter(), 5250u) << "advancing refreshes the cached counter";
    EXPECT_EQ(Time::getMillisecondCounter(), 5250u);
    EXPECT_EQ(Time::currentTimeMillis(), VirtualClock::defaultWallClockMillis + 250);
    EXPECT_DOUBLE_EQ(Time::highResolutionTicksToSeconds(Time::getHighResolutionTicks() - ticks), 0.25);

    // A negative step must leave the counter at 5250.
    clock.advance(-100);
    EXPECT_EQ(Time::getMillisecondCounter(), 5250u) << "monotonic clocks never go back";
}

TEST(TimeClock, VirtualClocksNestAndPutTheRealClockBack)
{
    {
        // Each clock puts back the one it replaced, so nested clocks have to be destroyed in
        // reverse order, as these scopes do.
        VirtualClock outer(100);
        {
            VirtualClock inner(200);
            EXPECT_EQ(Time::getMillisecondCounter(), 200u);
        }
        EXPECT_EQ(Time::getClockSource(), &outer);
        EXPECT_EQ(Time::getMillisecondCounter(), 100u);
    }
    EXPECT_EQ(Time::getClockSource(), nullptr);

    timespec boot {};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    // Boot time includes time spent suspended. It is cut to 32 bits below because the counter
    // wraps after 2^32 ms, about 49.7 days.
    const int64 bootMs = static_cast<int64>(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
    EXPECT_NEAR(static_cast<double>(Time::getMillisecondCounter()), static_cast<double>(static_cast<uint32>(bootMs)),
                1000.0);
    // std::time() drops the fraction and so can lag by almost a second, which the 2000 ms
    // tolerance covers.
    EXPECT_NEAR(static_cast<double>(Time::currentTimeMillis()), static_cast<double>(std::time(nullptr)) * 1000.0,
                2000.0)
        << "back on the real wall clock after the virtual one";
}

TEST(TimeClock, CounterWrapResynchronisesWithTheWallClock)
{
    const VOKA::uint64 wrap = 1ULL << 32;
    // Starts 100 ms before the wrap. Advancing 99 reaches the highest value, and 31 more ends 30
    // past the wrap, while the wall time must simply have grown by 99 + 31 = 130.
    VirtualClock clock(wrap - 100);
    EXPECT_EQ(Time::getMillisecondCounter(), static_cast<uint32>(wrap - 100));
    EXPECT_EQ(Time::currentTimeMillis(), VirtualClock::defaultWallClockMillis);

    clock.advance(99);
    EXPECT_EQ(Time::getMillisecondCounter(), 0xffffffffu);
    EXPECT_EQ(Time::currentTimeMillis(), VirtualClock::defaultWallClockMillis + 99);

    clock.advance(31);
    EXPECT_EQ(Time::getMillisecondCounter(), 30u) << "the 32-bit counter wraps";
    EXPECT_EQ(Time::currentTimeMillis(), VirtualClock::defaultWallClockMillis + 130);

    // One more step after the wrap shows that the wall time runs on from the right base and does
    // not jump by 2^32 ms.
    clock.advance(1000);
    EXPECT_EQ(Time::currentTimeMillis(), VirtualClock::defaultWallClockMillis + 1130);
}

TEST(TimeClock, WallTimeCatchesUpAfterTheMonotonicClockStoodStill)
{
    VirtualClock clock;
    EXPECT_EQ(Time::currentTimeMillis(), VirtualClock::defaultWallClockMillis);

    // Suspended for an hour: the wall clock moved, the counter did not.
    clock.shiftWallClock(3600 * 1000);
    // The counter moves only 10 ms while the wall clock is an hour ahead, so wall time worked out
    // from the counter alone would be an hour behind.
    clock.advance(10);
    EXPECT_EQ(Time::currentTimeMillis(), VirtualClock::defaultWallClockMillis + 3600 * 1000 + 10);

    // The system clock set back a day.
    clock.shiftWallClock(-86400 * 1000);
    // A jump backwards has to be followed too, although the counter itself never goes back.
    EXPECT_EQ(Time::currentTimeMillis(), clock.getWallClockMillis());
}

TEST(TimeClock, SleepUntilCounterWaitsAcrossTheWrap)
{
    VirtualClock clock((1ULL << 32) - 10);
    // The counter starts at 0xfffffff6, 22 past this target. The result is the counter as it
    // stands, not the target.
    EXPECT_EQ(Time::sleepUntilCounter(0xffffffe0u), 0xfffffff6u) << "a target already passed returns at once";

    // Smaller than the counter as a plain number, yet 15 ms ahead of it: 10 to the wrap and 5
    // more. A plain comparison would return at once.
    const uint32 target = 5; // beyond the wrap
    uint32 reached = 0;
    std::thread waiter([&] { reached = Time::sleepUntilCounter(target); });
    clock.advance(10); // counter 0: not there yet
    // The counter jumps from 0 to 7 and never shows 5, so the waiter must accept a value past its
    // target. The result is 7 however late the waiter starts.
    clock.advance(7);
    // Joining first makes the waiter's write to reached visible here, so it needs no atomic.
    waiter.join();
    EXPECT_EQ(reached, 7u) << "must not end before the counter reaches the target";
}

// A reader held up between reading the clock and caching what it read must
// not put the cached counter back: the timers count the step back as the
// counter wrapping and then count the same time again.
TEST(TimeClock, ALateReaderNeverPutsTheCachedCounterBack)
{
    struct Case
    {
        const char* name;
        VOKA::uint64 start;
        int64 advance;
        uint32 expected;
    } cases[] = {
        { "same clock", 5000, 20, 5020u },
        { "across the wrap", (1ULL << 32) - 8, 20, 12u },
    };
    for (const auto& c : cases)
    {
        HeldReadClock clock(c.start);
        clock.holdNextRead();
        std::thread late([] { Time::getMillisecondCounter(); });
        // Makes sure the late thread has its old value in hand before the clock moves on.
        clock.waitUntilHeld();
        clock.advance(c.advance);
        EXPECT_EQ(Time::getCachedMillisecondCounter(), c.expected) << c.name;
        clock.release();
        late.join();
        // The late reader has now returned with the starting value, and the cache must still hold
        // the newer one.
        EXPECT_EQ(Time::getCachedMillisecondCounter(), c.expected) << c.name << ": the older reading came last";
    }

    // A clock is replaced only once nobody reads it any more (its owner may
    // delete it at once), and the new one's counter is taken even when it is
    // behind while a reading of the old one is not.
    HeldReadClock outer(5000);
    outer.holdNextRead();
    std::thread late([] { Time::getMillisecondCounter(); });
    outer.waitUntilHeld();
    std::unique_ptr<VirtualClock> inner;
    std::atomic<bool> switched { false };
    std::thread switcher([&] {
        // The constructor installs the new clock and must not return while the late thread is
        // still inside the outer one, so switched stays false until the release.
        inner = std::make_unique<VirtualClock>(100);
        switched = true;
    });
    // The source changes before the constructor returns. Waiting for that puts the check below in
    // the middle of the swap.
    while (Time::getClockSource() == &outer)
        std::this_thread::yield();
    EXPECT_FALSE(switched) << "replaced while a thread was still reading it";
    outer.release();
    late.join();
    // inner is written by the switcher thread, so it may be used here only after the join.
    switcher.join();
    // The late thread came back with 5000 from the outer clock. That is higher than 100, but it
    // belongs to a clock no longer installed and must be dropped.
    EXPECT_EQ(Time::getCachedMillisecondCounter(), 100u) << "a reading of the replaced clock";
    inner->advance(5);
    EXPECT_EQ(Time::getCachedMillisecondCounter(), 105u);
    // Destroying the inner clock reinstalls the outer one, and the cache has to go back up to its
    // 5000.
    inner.reset();
    EXPECT_EQ(Time::getCachedMillisecondCounter(), 5000u) << "back to the outer clock";
}

TEST(TimeClock, TickConversions)
{
    const int64 rate = Time::getHighResolutionTicksPerSecond();
    ASSERT_GT(rate, 0);
    EXPECT_DOUBLE_EQ(Time::highResolutionTicksToSeconds(rate), 1.0);
    EXPECT_DOUBLE_EQ(Time::highResolutionTicksToSeconds(-rate / 4), -0.25);
    EXPECT_EQ(Time::secondsToHighResolutionTicks(2.5), rate * 5 / 2);
    // This is minus one and a half ticks; rounding down would give -2.
    EXPECT_EQ(Time::secondsToHighResolutionTicks(-1.0 / static_cast<double>(rate) * 1.5), -1)
        << "truncated toward zero";
    EXPECT_DOUBLE_EQ(Time::getTickPeriodSeconds(1000), 1000.0 / static_cast<double>(rate));

    const int64 a = Time::getHighResolutionTicks();
    EXPECT_GE(Time::getHighResolutionTicks(), a);
}

//==============================================================================
TEST(Duration, Descriptions)
{
    // At most two non-zero units are shown, largest first, and the rest is dropped: 3661 s is 1 hr
    // 1 min, without its last second. Empty units are skipped, so 612000 s, a week and 7200 s,
    // reads "1 week 2 hrs". Lengths under a second are given in whole milliseconds, and those
    // under one millisecond as "0" without a sign. Otherwise a minus stands once, in front.
    const struct
    {
        double seconds;
        const char* expected;
    } cases[] = {
        { 0.0, "0" },
        { 0.0005, "0" },
        { -0.0009, "0" },
        { 0.25, "250 ms" },
        { 0.001, "1 ms" },
        { 1.0, "1 sec" },
        { 1.5, "1 sec" },
        { -45.0, "-45 secs" },
        { 90.0, "1 min 30 secs" },
        { 61.5, "1 min 1 sec" },
        { 3600.0, "1 hr" },
        { -3600.0, "-1 hr" },
        { 3661.0, "1 hr 1 min" },
        { 7500.0, "2 hrs 5 mins" },
        { 86401.0, "1 day 1 sec" },
        { 8 * 86400.0, "1 week 1 day" },
        { 10 * 86400.0, "1 week 3 days" },
        { 612000.0, "1 week 2 hrs" },
        { 3 * 604800.0, "3 weeks" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Duration(c.seconds).getDescription(), c.expected) << c.seconds;

    // This many seconds fits no integer type, and converting it directly would be undefined
    // behaviour.
    EXPECT_TRUE(Duration(-1e300).getDescription().startsWith("-")) << "no overflow on absurd lengths";
}

TEST(Duration, UnitsAndArithmetic)
{
    EXPECT_EQ(Duration::weeks(1).inSeconds(), 604800.0);
    EXPECT_EQ(Duration::days(2).inSeconds(), 172800.0);
    EXPECT_EQ(Duration::hours(1.5).inSeconds(), 5400.0);
    EXPECT_EQ(Duration::minutes(-2).inSeconds(), -120.0);
    EXPECT_EQ(Duration::minutes(3).inMinutes(), 3.0);
    EXPECT_DOUBLE_EQ(Duration::milliseconds(1500).inSeconds(), 1.5);
    // Five thousand million does not fit in 32 bits, so this checks that the count is taken as a
    // 64-bit value.
    EXPECT_DOUBLE_EQ(Duration::milliseconds(int64 { 5000000000LL }).inSeconds(), 5000000.0);
    EXPECT_EQ(Duration(1.9999).inMilliseconds(), 1999);
    // Truncated toward zero, so both signs lose their fraction alike; rounding down would give
    // -2000.
    EXPECT_EQ(Duration(-1.9999).inMilliseconds(), -1999);
    EXPECT_EQ((Duration(2.0) + Duration(0.5)).inSeconds(), 2.5);
    // A plain number in the arithmetic counts as seconds.
    EXPECT_EQ((Duration(2.0) - 3.0).inSeconds(), -1.0);

    const Time a(dec13At12Utc);
    const Time b = a + Duration::minutes(2);
    EXPECT_EQ((b - a).inMilliseconds(), 120000);
    EXPECT_LT(a, b);
    EXPECT_EQ(b - Duration::minutes(2), a);
}

TEST(TimeClockSource, AReplacedSourceIsNoLongerInUseOnceTheSwapReturns)
{
    // the timer thread reads the clock at any moment; a test's clock is
    // destroyed right after it is uninstalled
    std::atomic<bool> stop { false };
    std::thread reader([&stop] {
        while (!stop.load())
        {
            (void) Time::getMillisecondCounter();
            (void) Time::getHighResolutionTicks();
        }
    });
    // Many short rounds make it likely that some swaps fall in the middle of a reading.
    for (int i = 0; i < 20000; ++i)
    {
        // Building the clock installs it, and reset() uninstalls and frees it. The uninstall must
        // therefore wait until the reader thread has left the clock.
        auto clock = std::make_unique<VirtualClock>();
        clock.reset(); // AddressSanitizer reports a read of the freed clock
    }
    // The reader loops until it sees this flag, so the flag must be set before the join.
    stop.store(true);
    reader.join();
    EXPECT_EQ(Time::getClockSource(), nullptr);
}
