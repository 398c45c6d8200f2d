#pragma once

#include "library/core/String.h"

namespace VOKA
{

/** Facts about the machine, and the platform start-up. */
class SystemInfo
{
public:
    /** The kernel's name and release, e.g. "Linux 6.1.0". */
    static String operatingSystemName();

    /** Physical memory in megabytes; 0 when the system does not say. */
    static int physicalMemoryMegabytes();

    /** The processor's clock in MHz; 0 when the system does not say. */
    static int processorSpeedMHz();

    /** The virtual memory page size in bytes; aligned blocks are rounded to it. */
    static int memoryPageSize();

    /** Run once by the application runner before anything else: records the
        high-resolution clock's rate and raises the open-file limit as far as
        the system allows. */
    static void initialisePlatform();
};

} // namespace VOKA
