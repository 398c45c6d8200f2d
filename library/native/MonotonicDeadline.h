#pragma once

#include <time.h>

namespace VOKA::native
{

/** The CLOCK_MONOTONIC time point timeOutMs milliseconds from now, for
    absolute-deadline waits on condition variables set to that clock. */
inline timespec monotonicDeadline(int timeOutMs) noexcept
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += timeOutMs / 1000;
    t.tv_nsec += static_cast<long>(timeOutMs % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L)
    {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

} // namespace VOKA::native
