/*
 * Answers questions about the machine and the process (memory, processors, clocks, limits) and
 * wraps sleeping, shared libraries and page-backed memory over Linux and POSIX calls. Most
 * functions stand alone and keep no state here; a failed query mostly turns into a usable fallback
 * such as 0, 1 or 4096. Two pairs depend on each other: sleepUntilUptimeMicroseconds takes
 * deadlines on the scale of uptimeMicroseconds, and a block from allocateResidentMemory goes back
 * through releaseResidentMemory with the same size.
 */
#include "platform/posix/SystemQueries.h"

#include <cstdlib>
#include <fstream>

#include <cerrno>

#include <dlfcn.h>
#include <sched.h>
#include <sys/time.h>
#include <time.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform::posix
{

int64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return 0;
    // Both factors are widened first, so the product cannot overflow where long has 32 bits.
    return static_cast<int64_t>(pages) * static_cast<int64_t>(size);
}

int pageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<int>(size) : 4096;
}

std::string operatingSystemName()
{
    utsname names {};
    if (uname(&names) != 0)
        return "Linux";
    return std::string(names.sysname) + " " + names.release;
}

bool raiseOpenFileLimit()
{
    // "Unlimited" is refused on Linux; the hard limit is as far as an
    // unprivileged process can go.
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    // Raises the soft limit to the hard one, which needs no privilege.
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int numberOfProcessors()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

uint64_t uptimeMicroseconds()
{
    timespec t {};
#ifdef CLOCK_BOOTTIME
    // CLOCK_BOOTTIME also counts time spent suspended. Where the macro is missing, the condition
    // drops out and the monotonic call below runs unconditionally.
    if (clock_gettime(CLOCK_BOOTTIME, &t) != 0)
#endif
        clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

int64_t highResolutionTicks()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t highResolutionTicksPerSecond() { return 1000000000; }

int64_t wallClockMillis()
{
    timeval t {};
    gettimeofday(&t, nullptr);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_usec / 1000;
}

void sleepMilliseconds(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond field must stay below one second.
    timespec remaining { milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L };
    // A signal makes nanosleep store the unslept time in remaining, so the next round sleeps just
    // the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {}
}

void sleepUntilUptimeMicroseconds(uint64_t target)
{
    // an absolute deadline on the same clock as uptimeMicroseconds: an
    // interrupted sleep resumes without drifting
    const timespec deadline { static_cast<time_t>(target / 1000000u), static_cast<long>(target % 1000000u) * 1000L };
#ifdef CLOCK_BOOTTIME
    timespec probe {};
    // The probe picks the clock as uptimeMicroseconds does; a deadline from one clock would be
    // wrong on the other.
    if (clock_gettime(CLOCK_BOOTTIME, &probe) == 0)
    {
        // clock_nanosleep returns its error code and leaves errno alone, hence the direct
        // comparison.
        while (clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
        {}
        return;
    }
#endif
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    {}
}

void yieldProcessor() { sched_yield(); }

void* openCodeLibrary(const std::string& path)
{
    if (path.empty())
        return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* findCodeSymbol(void* library, const std::string& name)
{
    // A null handle must not reach dlsym, where it can mean the default search scope.
    if (library == nullptr || name.empty())
        return nullptr;
    return dlsym(library, name.c_str());
}

void closeCodeLibrary(void* library)
{
    if (library != nullptr)
        dlclose(library);
}

int processorSpeedMHz()
{
    {
        std::ifstream info("/proc/cpuinfo");
        std::string line;
        while (std::getline(info, line))
        {
            if (line.compare(0, 7, "cpu MHz") != 0)
                continue;
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const double mhz = std::atof(line.c_str() + colon + 1);
            // Rounds to the nearest MHz: 2893.6 gives 2894.
            if (mhz > 0.0 && mhz < 1.0e6)
                return static_cast<int>(mhz + 0.5);
        }
    }

    long bestKHz = 0;
    for (int cpu = 0; cpu < 1024; ++cpu)
    {
        std::ifstream max("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/cpuinfo_max_freq");
        // The first processor without this file ends the scan, so later numbers are not tried.
        if (!max)
            break;
        long khz = 0;
        if (max >> khz && khz > bestKHz && khz < 1000000000L)
            bestKHz = khz;
    }
    // From kHz, 3600000 gives 3600; 0 means neither source had a speed.
    return static_cast<int>(bestKHz / 1000);
}

void* allocateResidentMemory(size_t numBytes)
{
    if (numBytes == 0)
        return nullptr;
    void* memory = mmap(nullptr, numBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;

#if defined(MADV_HUGEPAGE)
    (void) madvise(memory, numBytes, MADV_HUGEPAGE); // fewer pages to provide where the system allows
#endif
#if !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif
    // One call provides every page, where touching them one by one takes a
    // fault per page; older kernels refuse it and are touched instead.
    if (madvise(memory, numBytes, MADV_POPULATE_WRITE) != 0)
    {
        // One write per page is enough to make the system provide it, and volatile keeps the
        // compiler from dropping the writes. Fresh anonymous pages read as zero, so the contents
        // do not change.
        const size_t step = (size_t) pageSize();
        auto* bytes = static_cast<volatile unsigned char*>(memory);
        for (size_t i = 0; i < numBytes; i += step)
            bytes[i] = 0;
    }
    return memory;
}

void releaseResidentMemory(void* memory, size_t numBytes)
{
    if (memory != nullptr)
        (void) munmap(memory, numBytes);
}

} // namespace platform::posix
