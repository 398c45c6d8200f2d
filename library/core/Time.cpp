#include "library/core/Time.h"

#include "platform/posix/SystemQueries.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

namespace VOKA
{

namespace
{
// The cached counter: the clock's generation in the high half, its counter in
// the low. A thread that read the clock and was held up before storing what
// it read must not move the cache back: a timer pass would take the step back
// for the counter wrapping and then count the same milliseconds again, so
// timers would fire early. It therefore only moves forward (across the
// counter's wrap), or to a newer clock source's reading.
std::atomic<uint64> cachedCounter { 0 };
std::atomic<uint32> clockGeneration { 1 }; // 1, so that the first reading is always taken

void publishCounter(uint32 generation, uint32 now) noexcept
{
    const uint64 wanted = (static_cast<uint64>(generation) << 32) | now;
    uint64 seen = cachedCounter.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint32 seenGeneration = static_cast<uint32>(seen >> 32);
        const int32 ahead = seenGeneration == generation ? static_cast<int32>(now - static_cast<uint32>(seen))
                                                         : static_cast<int32>(generation - seenGeneration);
        if (ahead <= 0)
            return; // a reading older than the one cached
        if (cachedCounter.compare_exchange_weak(seen, wanted, std::memory_order_relaxed))
            return;
    }
}

// The others are written by any thread without a lock: each item is read and
// written whole, and a stale value only costs an extra synchronisation.
std::atomic<uint32> lastCounterSeen { std::numeric_limits<uint32>::max() };
std::atomic<int64> timeOffset { 0 };
std::atomic<int64> ticksPerSecond { platform::posix::highResolutionTicksPerSecond() };
std::atomic<ClockSource*> clockSource { nullptr };

// Threads inside a call of the installed clock source. A source is replaced
// only once none is, so whoever installed it may destroy it as soon as
// setClockSource returns, even while another thread (the timer thread) reads
// the time at that moment.
std::atomic<int> sourceReaders { 0 };

/** Holds the installed source (or null) alive for its lifetime. */
class SourceRead
{
public:
    // Without a source installed (the application's case) no shared counter
    // is touched, so the audio thread's clock reads stay free of contention.
    SourceRead() noexcept
        : counted(clockSource.load(std::memory_order_relaxed) != nullptr),
          source(counted ? (sourceReaders.fetch_add(1), clockSource.load()) : nullptr)
    {}
    ~SourceRead()
    {
        if (counted)
            sourceReaders.fetch_sub(1);
    }
    SourceRead(const SourceRead&) = delete;
    SourceRead& operator=(const SourceRead&) = delete;

    const bool counted;
    ClockSource* const source;
};

// Beyond this the counter and the wall clock are taken to have parted (the
// machine slept, or the system clock was set) and are synchronised again.
constexpr int64 maxDriftMs = 1000;

const char* const monthNames[] = { "January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December" };
const char* const shortMonthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
const char* const weekdayNames[] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
const char* const shortWeekdayNames[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };

int64 wallClockMillis() noexcept
{
    const SourceRead read;
    if (read.source != nullptr)
        return read.source->getWallClockMillis();
    return platform::posix::wallClockMillis();
}

std::tm localFields(int64 millis) noexcept
{
    std::tm fields {};
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    localtime_r(&seconds, &fields);
    return fields;
}

int positiveModulo(int value, int divisor) noexcept
{
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

} // namespace

Time::Time(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds)
{
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month;
    fields.tm_mday = day;
    fields.tm_hour = hours;
    fields.tm_min = minutes;
    fields.tm_sec = seconds;
    fields.tm_isdst = -1;

    const std::time_t converted = std::mktime(&fields);
    const int64 result = static_cast<int64>(converted) * 1000 + milliseconds;
    millisSinceEpoch = (converted == static_cast<std::time_t>(-1) || result < 0) ? 0 : result;
}

//==============================================================================
uint32 Time::getMillisecondCounter() noexcept
{
    // Read before the source: a reading from a source since replaced then
    // carries the older generation.
    const uint32 generation = clockGeneration.load(std::memory_order_acquire);
    const SourceRead read;
    const uint32 now = read.source != nullptr ? read.source->getMillisecondCounter()
                                              : static_cast<uint32>(platform::posix::uptimeMicroseconds() / 1000);
    publishCounter(generation, now);
    return now;
}

uint32 Time::getCachedMillisecondCounter() noexcept
{
    return static_cast<uint32>(cachedCounter.load(std::memory_order_relaxed));
}

int64 Time::currentTimeMillis() noexcept
{
    const uint32 counter = getMillisecondCounter();
    const int64 wall = wallClockMillis();
    int64 offset = timeOffset.load(std::memory_order_relaxed);

    // Synchronise on the first call, after the counter wraps, and whenever
    // the counter has drifted from the wall clock: a monotonic clock may have
    // stood still while the machine was suspended.
    const int64 drift = offset + counter - wall;
    if (counter < lastCounterSeen.load(std::memory_order_relaxed) || drift > maxDriftMs || drift < -maxDriftMs)
    {
        offset = wall - counter;
        timeOffset.store(offset, std::memory_order_relaxed);
    }

    lastCounterSeen.store(counter, std::memory_order_relaxed);
    return offset + counter;
}

uint32 Time::sleepUntilCounter(uint32 target) noexcept
{
    for (;;)
    {
        const uint32 now = getMillisecondCounter();
        const int32 remaining = static_cast<int32>(target - now);
        if (remaining <= 0)
            return now;

        if (remaining < 3)
        {
            for (int i = 0; i < 10; ++i)
                platform::posix::yieldProcessor();
        }
        else
        {
            platform::posix::sleepMilliseconds(remaining / 2 < 20 ? remaining / 2 : 20);
        }
    }
}

int64 Time::getHighResolutionTicks() noexcept
{
    const SourceRead read;
    if (read.source != nullptr)
        return read.source->getHighResolutionTicks();
    return platform::posix::highResolutionTicks();
}

int64 Time::getHighResolutionTicksPerSecond() noexcept { return ticksPerSecond.load(std::memory_order_relaxed); }

double Time::highResolutionTicksToSeconds(int64 ticks) noexcept
{
    return static_cast<double>(ticks) / static_cast<double>(getHighResolutionTicksPerSecond());
}

int64 Time::secondsToHighResolutionTicks(double seconds) noexcept
{
    return static_cast<int64>(seconds * static_cast<double>(getHighResolutionTicksPerSecond()));
}

void Time::recordHighResolutionTicksPerSecond(int64 rate) noexcept
{
    if (rate > 0)
        ticksPerSecond.store(rate, std::memory_order_relaxed);
}

void Time::setClockSource(ClockSource* source) noexcept
{
    clockSource.store(source);
    // The new clock's counter may be behind the old one's: it is taken all
    // the same, and readings of the old clock no longer are.
    clockGeneration.fetch_add(1, std::memory_order_acq_rel);
    // Those still reading the old clock finish before its owner may delete it.
    while (sourceReaders.load() != 0)
        platform::posix::yieldProcessor();
    // The new clock has nothing to do with the old one: synchronise afresh.
    lastCounterSeen.store(std::numeric_limits<uint32>::max(), std::memory_order_relaxed);
    getMillisecondCounter();
}

ClockSource* Time::getClockSource() noexcept { return clockSource.load(std::memory_order_acquire); }

//==============================================================================
int Time::getYear() const noexcept { return localFields(millisSinceEpoch).tm_year + 1900; }
int Time::getMonth() const noexcept { return localFields(millisSinceEpoch).tm_mon; }
int Time::getDayOfMonth() const noexcept { return localFields(millisSinceEpoch).tm_mday; }
int Time::getDayOfWeek() const noexcept { return localFields(millisSinceEpoch).tm_wday; }
int Time::getHours() const noexcept { return localFields(millisSinceEpoch).tm_hour; }

int Time::getHoursInAmPmFormat() const noexcept
{
    const int hours = getHours();
    if (hours == 0)
        return 12;
    return hours <= 12 ? hours : hours - 12;
}

bool Time::isAfternoon() const noexcept { return getHours() > 11; }
bool Time::isDaylightSavingTime() const noexcept { return localFields(millisSinceEpoch).tm_isdst > 0; }

int Time::getMinutes() const noexcept { return static_cast<int>((millisSinceEpoch / 60000) % 60); }
int Time::getSeconds() const noexcept { return static_cast<int>((millisSinceEpoch / 1000) % 60); }
int Time::getMilliseconds() const noexcept { return static_cast<int>(millisSinceEpoch % 1000); }

String Time::getMonthName(bool threeLetterVersion) const { return getMonthName(getMonth(), threeLetterVersion); }

String Time::getWeekdayName(bool threeLetterVersion) const
{
    return getWeekdayName(getDayOfWeek(), threeLetterVersion);
}

String Time::getMonthName(int monthNumber, bool threeLetterVersion)
{
    const int i = positiveModulo(monthNumber, 12);
    return threeLetterVersion ? shortMonthNames[i] : monthNames[i];
}

String Time::getWeekdayName(int dayNumber, bool threeLetterVersion)
{
    const int i = positiveModulo(dayNumber, 7);
    return threeLetterVersion ? shortWeekdayNames[i] : weekdayNames[i];
}

String Time::getTimeZone() const
{
    tzset();
    const std::tm fields = localFields(millisSinceEpoch);

    if (fields.tm_isdst <= 0)
        return String(tzname[0], 3);

    const String daylightName(tzname[1]);
    if (daylightName.length() < 4)
        return daylightName;
    if (daylightName.containsIgnoreCase("daylight") && daylightName.contains("GMT"))
        return "BST";
    return daylightName.substring(0, 3);
}

String Time::toString(bool includeDate, bool includeTime, bool includeSeconds, bool use24HourClock) const
{
    String result;

    if (includeDate)
    {
        result << getDayOfMonth() << ' ' << getMonthName(true) << ' ' << getYear();
        if (includeTime)
            result << ' ';
    }

    if (includeTime)
    {
        const int hours = use24HourClock ? getHours() : getHoursInAmPmFormat();
        const char* suffix = use24HourClock ? "" : (isAfternoon() ? "pm" : "am");

        if (includeSeconds)
            result += String::format("%d:%02d:%02d %s", hours, getMinutes(), getSeconds(), suffix);
        else
            result += String::format("%d.%02d%s", hours, getMinutes(), suffix);
    }

    return result;
}

String Time::formatted(const char* format) const
{
    if (format == nullptr || *format == 0)
        return {};

    const std::tm fields = localFields(millisSinceEpoch);

    // strftime answers 0 both for "did not fit" and for an empty expansion,
    // so a marker character goes in front: with it, 0 only means "too small".
    std::vector<char> markedFormat(std::strlen(format) + 2);
    markedFormat[0] = '#';
    std::memcpy(markedFormat.data() + 1, format, markedFormat.size() - 1);

    // Far beyond any real expansion; a guard, not a limit anyone should meet.
    constexpr size_t maxBufferSize = 1 << 20;

    std::vector<char> buffer(81);
    for (size_t size = 81;;)
    {
        buffer.resize(size);
        const size_t n = std::strftime(buffer.data(), buffer.size(), markedFormat.data(), &fields);
        if (n > 0)
            return String(buffer.data() + 1, static_cast<int>(n - 1));

        size = (size <= 81) ? 257 : size + 512;
        if (size > maxBufferSize)
            return {};
    }
}

//==============================================================================
String Duration::getDescription() const
{
    if (seconds > -0.001 && seconds < 0.001)
        return "0";

    String result;
    if (seconds < 0)
        result << '-';

    const double length = seconds < 0 ? -seconds : seconds;
    const auto whole = [length](double unit) {
        const double n = length / unit;
        return n < 1.0e18 ? static_cast<int64>(n) : static_cast<int64>(1.0e18);
    };
    int parts = 0;

    const auto add = [&result, &parts](int64 amount, const char* one, const char* many) {
        if (amount > 0)
        {
            result << amount << (amount == 1 ? one : many);
            ++parts;
        }
    };

    add(whole(604800.0), " week ", " weeks ");
    add(whole(86400.0) % 7, " day ", " days ");
    if (parts <= 1)
    {
        add(whole(3600.0) % 24, " hr ", " hrs ");
        if (parts <= 1)
        {
            add(whole(60.0) % 60, " min ", " mins ");
            if (parts <= 1)
            {
                add(whole(1.0) % 60, " sec ", " secs ");
                if (parts == 0)
                {
                    const int64 ms = whole(0.001) % 1000;
                    if (ms > 0)
                        result << ms << " ms";
                }
            }
        }
    }

    return result.trimEnd();
}

} // namespace VOKA
