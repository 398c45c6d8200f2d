#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Small operating-system queries behind the class library's system
// information. Plain C++ and POSIX only: nothing here knows the library.
namespace platform::posix
{

/** The physical memory size in bytes, or 0 when the system does not answer. */
int64_t physicalMemoryBytes();

/** The virtual memory page size in bytes. */
int pageSize();

/** The kernel's name and release, e.g. "Linux 6.1.0". */
std::string operatingSystemName();

/** Raises the soft limit on open files to the hard limit; false when refused. */
bool raiseOpenFileLimit();

/** The processor's clock in MHz: "cpu MHz" of /proc/cpuinfo, else the
    largest cpufreq maximum, else 0. */
int processorSpeedMHz();

/** The number of processors on line. */
int numberOfProcessors();

/** Microseconds since the machine started, counting time spent suspended
    (CLOCK_BOOTTIME), so it keeps pace with the wall clock across a sleep. */
uint64_t uptimeMicroseconds();

/** The monotonic high-resolution clock in ticks of highResolutionTicksPerSecond(). */
int64_t highResolutionTicks();

/** The rate of highResolutionTicks(): nanoseconds. */
int64_t highResolutionTicksPerSecond();

/** The system's wall clock: milliseconds since 1970-01-01 00:00 UTC. */
int64_t wallClockMillis();

/** Sleeps the calling thread (interrupted sleeps are resumed). */
void sleepMilliseconds(int milliseconds);

/** Sleeps the calling thread until uptimeMicroseconds() reaches the value
    (at once when it has); the wake-up lands on the microsecond, not on the
    next tick of a coarser counter. */
void sleepUntilUptimeMicroseconds(uint64_t target);

/** Gives the processor to another ready thread. */
void yieldProcessor();

/** Loads a shared object by path; null when it cannot be loaded. */
void* openCodeLibrary(const std::string& path);

/** Looks a symbol up in a library opened by openCodeLibrary; null when absent. */
void* findCodeSymbol(void* library, const std::string& name);

/** Closes a library opened by openCodeLibrary (null is ignored). */
void closeCodeLibrary(void* library);

/** Zeroed memory of at least numBytes whose pages the system has already
    provided, so that no later access faults; null when there is none.
    Release it with releaseResidentMemory and the same size. */
void* allocateResidentMemory(size_t numBytes);
void releaseResidentMemory(void* memory, size_t numBytes);

} // namespace platform::posix
