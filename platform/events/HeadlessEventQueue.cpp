#include "platform/events/EventQueue.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform::events
{
namespace
{

class HeadlessEventQueue final : public EventQueue
{
public:
    bool post(uint32_t kind, void* payload) override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (closed)
                return false;
            events.push_back({kind, payload});
        }
        arrived.notify_all();
        return true;
    }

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

    void wake() override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            ++wakeCount;
        }
        arrived.notify_all();
    }

    std::vector<Event> closeAndDrain() override
    {
        std::vector<Event> left;
        {
            std::lock_guard<std::mutex> hold(lock);
            closed = true;
            left.assign(events.begin(), events.end());
            events.clear();
        }
        arrived.notify_all();
        return left;
    }

    bool isClosed() const override
    {
        std::lock_guard<std::mutex> hold(lock);
        return closed;
    }

    size_t size() const override
    {
        std::lock_guard<std::mutex> hold(lock);
        return events.size();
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

    mutable std::mutex lock;
    std::condition_variable arrived;
    std::deque<Event> events;
    unsigned wakeCount = 0;
    bool closed = false;
};

} // namespace

std::unique_ptr<EventQueue> createHeadlessQueue()
{
    return std::make_unique<HeadlessEventQueue>();
}

std::unique_ptr<EventQueue> createDefaultQueue()
{
    // The polling queue serves whatever display connection the window
    // system installs; without one it behaves like the headless queue.
    if (chooseDisplayBackend() == DisplayBackend::x11)
        return createPollingQueue();
    return createHeadlessQueue();
}

} // namespace platform::events
