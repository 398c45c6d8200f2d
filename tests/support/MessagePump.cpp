#include "tests/support/MessagePump.h"

#include "library/core/MessageManager.h"
#include "library/core/Timer.h"
#include "library/native/MessageQueueGlue.h"

#include <chrono>

namespace testsupport
{

MessagePump::MessagePump(VOKA::uint64 startMillisSinceBoot) : virtualClock(startMillisSinceBoot)
{
    // The test's thread must be the message thread: make the manager here if
    // nothing has yet.
    VOKA::MessageManager::getInstance();

    // A timer thread left from an earlier test counted on another clock:
    // one pass here takes up this clock's time (or lets an idle thread go).
    timerPass();
}

MessagePump::~MessagePump() { dispatchPending(); }

int MessagePump::dispatchPending()
{
    auto* manager = VOKA::MessageManager::getInstance();
    if (manager == nullptr)
        return 0;

    // Bounded, so that a handler that always posts again cannot hang a test.
    int count = 0;
    while (count < 100000 && !manager->hasStopMessageBeenReceived() && VOKA::native::messageQueue().size() > 0)
    {
        const int before = manager->getMessageCounter();
        manager->dispatchPendingMessages(1);
        ++count;
        if (manager->getMessageCounter() == before)
            break; // nothing was taken
    }
    return count;
}

void MessagePump::timerPass()
{
    VOKA::InternalTimerThread::runPassNow();
    dispatchPending();
}

void MessagePump::advance(int milliseconds, int stepMs)
{
    if (stepMs < 1)
        stepMs = 1;
    while (milliseconds > 0)
    {
        const int step = milliseconds < stepMs ? milliseconds : stepMs;
        virtualClock.advance(step);
        timerPass();
        milliseconds -= step;
    }
}

bool MessagePump::runUntil(const std::function<bool()>& condition, int realTimeLimitMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(realTimeLimitMs);

    for (;;)
    {
        dispatchPending();
        if (condition())
            return true;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        // Short waits on the queue: the condition may also come true on
        // another thread without any event.
        VOKA::native::waitForSystemEvent(static_cast<int>(left < 2 ? left : 2));
    }
}

bool MessagePump::advanceUntil(const std::function<bool()>& condition, int virtualLimitMs, int stepMs)
{
    dispatchPending();
    for (int passed = 0; !condition(); passed += stepMs)
    {
        if (passed >= virtualLimitMs)
            return false;
        advance(stepMs, stepMs);
    }
    return true;
}

} // namespace testsupport
