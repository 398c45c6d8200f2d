/*
 * Builds a waitable event from a POSIX condition variable and a flag under one mutex: signalling
 * sets the flag, and a wait sleeps until it is set or time runs out, then clears it before
 * unlocking.
 */
#include "library/core/ThreadEvent.h"

#include "library/native/MonotonicDeadline.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>

namespace VOKA
{

struct ThreadEvent::Record
{
    pthread_cond_t condition;
    pthread_mutex_t mutex;
    int signalled = 0;
};

ThreadEvent::ThreadEvent() : record(new Record())
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Deadlines run on the monotonic clock, so changing the wall clock
    // neither cuts a wait short nor stretches it.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    if (pthread_cond_init(&record->condition, &attributes) != 0 || pthread_mutex_init(&record->mutex, nullptr) != 0)
        std::abort();
    pthread_condattr_destroy(&attributes);
}

ThreadEvent::~ThreadEvent()
{
    // No thread may still be waiting here: POSIX leaves destroying a condition in use undefined.
    pthread_cond_destroy(&record->condition);
    pthread_mutex_destroy(&record->mutex);
    delete record;
}

bool ThreadEvent::wait(int timeOutMs) const noexcept
{
    pthread_mutex_lock(&record->mutex);

    if (record->signalled == 0 && timeOutMs != 0)
    {
        if (timeOutMs < 0)
        {
            // A wake-up without a signal is possible: wait again.
            while (record->signalled == 0)
                pthread_cond_wait(&record->condition, &record->mutex);
        }
        else
        {
            // Fixed once before the loop, so a stray wake-up doesn't restart the time-out: after
            // one at 60 ms of 100, 40 remain.
            const timespec deadline = native::monotonicDeadline(timeOutMs);
            while (record->signalled == 0)
                if (pthread_cond_timedwait(&record->condition, &record->mutex, &deadline) == ETIMEDOUT)
                    break;
        }
    }

    // Taken from the flag, not the wait's return code, so a signal arriving right at the deadline
    // still counts.
    const bool result = record->signalled != 0;
    record->signalled = 0;
    pthread_mutex_unlock(&record->mutex);
    return result;
}

void ThreadEvent::signal() const noexcept
{
    pthread_mutex_lock(&record->mutex);
    // A flag, not a count: two signals before a wait let only one through.
    record->signalled = 1;
    pthread_cond_signal(&record->condition);
    pthread_mutex_unlock(&record->mutex);
}

void ThreadEvent::reset() const noexcept
{
    pthread_mutex_lock(&record->mutex);
    record->signalled = 0;
    pthread_mutex_unlock(&record->mutex);
}

} // namespace VOKA
