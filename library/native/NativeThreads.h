#pragma once

#include <pthread.h>
#include <sched.h>

// The only code that touches the POSIX thread calls behind VOKA::Thread.
// Inline, so that the core library needs no link back into this one for it.
namespace VOKA::native
{

/** Creates a detached thread running entry(argument). False when the system
    refused; handle is then left untouched. */
inline bool launchNativeThread(void* (*entry)(void*), void* argument, pthread_t& handle) noexcept
{
    pthread_t created {};
    if (pthread_create(&created, nullptr, entry, argument) != 0)
        return false;
    pthread_detach(created); // nobody joins: the thread ends by itself
    handle = created;
    return true;
}

/** Maps a library priority (0 lowest .. 10 highest) onto the native scale:
    priority * 126 / 11 + 1, kept within 1..127. */
inline int nativePriorityFor(int priority) noexcept
{
    const int mapped = priority * 126 / 11 + 1;
    return mapped < 1 ? 1 : (mapped > 127 ? 127 : mapped);
}

/** Applies a library priority to a running thread, keeping its scheduling
    policy. Policies without priority levels ignore it. */
inline void setNativePriority(pthread_t handle, int priority) noexcept
{
    int policy = 0;
    sched_param parameters {};
    if (pthread_getschedparam(handle, &policy, &parameters) != 0)
        return;

    const int lowest = sched_get_priority_min(policy);
    const int highest = sched_get_priority_max(policy);
    if (lowest < 0 || highest <= lowest)
        return; // SCHED_OTHER and friends have a single level

    int wanted = nativePriorityFor(priority);
    wanted = wanted < lowest ? lowest : (wanted > highest ? highest : wanted);
    parameters.sched_priority = wanted;
    pthread_setschedparam(handle, policy, &parameters);
}

} // namespace VOKA::native
