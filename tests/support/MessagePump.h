#pragma once

#include "tests/support/VirtualClock.h"
#include "tests/support/WaitLimit.h"

#include <functional>

namespace testsupport
{

/** Runs the library's message loop for a test, on the test's thread (which
    is the message thread), and drives time through a virtual clock so that
    no test sleeps.

    While a pump lives, its clock is the library's clock and the timer thread
    does a pass only when the pump steps time: each 10 ms step advances the
    clock, runs one timer-thread pass and dispatches what is waiting.

    @code
        testsupport::MessagePump pump;
        thing.startTimer (100);
        pump.advance (100);                        // timers due by then have fired
        pump.runUntil ([&] { return done; });      // messages from other threads
    @endcode
*/
class MessagePump
{
public:
    /** @param startMillisSinceBoot  where the virtual counter starts (near
                                     2^32 to test the counter's wrap) */
    explicit MessagePump(VOKA::uint64 startMillisSinceBoot = 1000000);
    ~MessagePump();

    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;

    VirtualClock& clock() { return virtualClock; }

    /** Dispatches every event waiting now, and those their handlers post;
        returns the number dispatched. Never waits. */
    int dispatchPending();

    /** Steps virtual time in steps of stepMs (the timer thread's rhythm),
        running a timer pass and dispatching after each step. */
    void advance(int milliseconds, int stepMs = 10);

    /** One timer-thread pass without moving time, then dispatching. */
    void timerPass();

    /** Dispatches until the condition holds. Events posted by other threads
        are waited for (on the queue, never by sleeping) for at most
        realTimeLimitMs in all; false when the condition did not come true.
        A wait for what is bound to come keeps the default. */
    bool runUntil(const std::function<bool()>& condition, int realTimeLimitMs = waitLimitMs);

    /** Steps virtual time (as advance()) until the condition holds or
        virtualLimitMs have passed; false when it did not come true. */
    bool advanceUntil(const std::function<bool()>& condition, int virtualLimitMs, int stepMs = 10);

private:
    VirtualClock virtualClock;
};

} // namespace testsupport
