/*
 * Checks that monotonic deadlines are well formed, that a detached thread really runs, and that
 * the message queue takes and drops an event of an unknown kind.
 */
#include "library/native/MessageQueueGlue.h"
#include "library/native/MonotonicDeadline.h"
#include "library/native/NativeThreads.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace VOKA;

TEST(MonotonicDeadline, StaysNormalisedAcrossSecondBoundaries)
{
    for (int ms : { 0, 1, 999, 1000, 1001, 2500, 86400000 })
    {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const timespec d = native::monotonicDeadline(ms);
        EXPECT_GE(d.tv_nsec, 0) << ms;
        EXPECT_LT(d.tv_nsec, 1000000000L) << ms;
        // The clock was read before the deadline was made, so the difference may exceed ms but not
        // fall short: 2500 must give 2500 to 3500.
        const long long deltaMs = (long long) (d.tv_sec - now.tv_sec) * 1000 + (d.tv_nsec - now.tv_nsec) / 1000000;
        EXPECT_GE(deltaMs, ms) << ms;
        EXPECT_LE(deltaMs, (long long) ms + 1000) << ms;
    }
}

TEST(NativeThreads, LaunchesADetachedThread)
{
    // Static because a detached thread cannot be joined, so its counter must not live on this
    // stack.
    static std::atomic<int> ran { 0 };
    pthread_t handle {};
    ASSERT_TRUE(native::launchNativeThread(
        [](void*) -> void* {
            ++ran;
            return nullptr;
        },
        nullptr, handle));
    while (ran.load() == 0)
        sched_yield();
    native::setNativePriority(pthread_self(), 8); // a policy without levels ignores it
}

TEST(MessageQueueGlue, UnknownEventsAreTakenAndIgnored)
{
    auto& queue = native::messageQueue();
    // Emptied first, so the event dispatched below is the one posted here.
    while (native::dispatchNextSystemEvent(true))
    {} // whatever an earlier test left
    ASSERT_TRUE(queue.post(0x1234, nullptr));
    EXPECT_TRUE(native::dispatchNextSystemEvent(true));
    EXPECT_FALSE(native::dispatchNextSystemEvent(true)) << "nothing left";
}
