#pragma once

#include "platform/events/EventQueue.h"

#include <deque>
#include <mutex>

namespace platform::events
{

/** What every queue backend shares: the events themselves under a mutex,
    the wake count and the closed flag. A backend says how a waiter learns
    that something changed, and how it waits. */
class LockedEventQueue : public EventQueue
{
public:
    bool post(uint32_t kind, void* payload) override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (closed)
                return false;
            events.push_back({ kind, payload });
        }
        announce();
        return true;
    }

    void wake() override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            ++wakeCount;
        }
        announce();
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
        announce();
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

protected:
    /** Called without the lock after a post, a wake or the close. */
    virtual void announce() = 0;

    mutable std::mutex lock;
    std::deque<Event> events;
    unsigned wakeCount = 0;
    bool closed = false;
};

} // namespace platform::events
