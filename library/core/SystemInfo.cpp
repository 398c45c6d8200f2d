#include "library/core/SystemInfo.h"

#include "library/core/Time.h"
#include "platform/posix/SystemQueries.h"

namespace VOKA
{

String SystemInfo::operatingSystemName() { return String(platform::posix::operatingSystemName().c_str()); }

int SystemInfo::physicalMemoryMegabytes() { return static_cast<int>(platform::posix::physicalMemoryBytes() >> 20); }

int SystemInfo::processorSpeedMHz() { return platform::posix::processorSpeedMHz(); }

int SystemInfo::memoryPageSize() { return platform::posix::pageSize(); }

void SystemInfo::initialisePlatform()
{
    Time::recordHighResolutionTicksPerSecond(platform::posix::highResolutionTicksPerSecond());

    // Not being allowed more open files is no reason not to start.
    platform::posix::raiseOpenFileLimit();
}

} // namespace VOKA
