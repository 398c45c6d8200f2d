#include "platform/events/LockedEventQueue.h"

#include <chrono>
#include <condition_variable>

namespace platform::events
{
namespace
{

class HeadlessEventQueue final : public LockedEventQueue
{
public:
    bool next(Event& event, int waitMs) override
    {
        std::unique_lock<std::mutex> hold(lock);
        if (!waitLocked(hold, waitMs))
            return false;
        event = events.front();
        events.pop_front();
        return true;
    }

    bool waitForEvent(int waitMs) override
    {
        std::unique_lock<std::mutex> hold(lock);
        return waitLocked(hold, waitMs);
    }

private:
    // Called with the lock held; true when an event is at the front.
    bool waitLocked(std::unique_lock<std::mutex>& hold, int waitMs)
    {
        if (!events.empty())
            return true;
        if (waitMs == 0 || closed)
            return false;

        const unsigned wakeSeen = wakeCount;
        auto ready = [&] { return !events.empty() || closed || wakeCount != wakeSeen; };

        if (waitMs < 0)
            arrived.wait(hold, ready);
        else
            arrived.wait_for(hold, std::chrono::milliseconds(waitMs), ready); // steady clock

        return !events.empty();
    }

    void announce() override { arrived.notify_all(); }

    std::condition_variable arrived;
};

} // namespace

std::unique_ptr<EventQueue> createHeadlessQueue() { return std::make_unique<HeadlessEventQueue>(); }

std::unique_ptr<EventQueue> createDefaultQueue()
{
    // The polling queue serves whatever display connection the window
    // system installs; without one it behaves like the headless queue.
    if (chooseDisplayBackend() == DisplayBackend::x11)
        return createPollingQueue();
    return createHeadlessQueue();
}

} // namespace platform::events
