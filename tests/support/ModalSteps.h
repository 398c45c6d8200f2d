#pragma once

#include "library/core/MessageListener.h"
#include "library/gui/Component.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport
{

/** Runs a step on the message thread from inside whatever loop is running
    then (a modal loop blocks the test's own code). */
class Probe : public VOKA::MessageListener
{
public:
    explicit Probe(std::function<bool()> s) : step(std::move(s)) {}
    void start() { postMessage(new VOKA::Message()); }
    void handleMessage(const VOKA::Message&) override
    {
        // Until the step says it is done, it is looked at again after the
        // events queued meanwhile.
        if (!step())
            postMessage(new VOKA::Message());
    }

private:
    std::function<bool()> step;
};

/** Ends the modal loop that still runs when the bound passes, from the
    message thread: a test that expects the loop to end by itself then fails
    instead of hanging the run. */
class ModalBound : public VOKA::MessageListener
{
public:
    explicit ModalBound(int limitMs) : deadline(Clock::now() + std::chrono::milliseconds(limitMs))
    {
        watcher = std::thread([this] {
            std::unique_lock<std::mutex> l(m);
            while (!done)
                if (cv.wait_until(l, deadline) == std::cv_status::timeout && !done && Clock::now() >= deadline)
                {
                    postMessage(new VOKA::Message());
                    return;
                }
        });
    }
    ~ModalBound() override
    {
        {
            const std::lock_guard<std::mutex> l(m);
            done = true;
        }
        cv.notify_all();
        watcher.join();
    }

    /** Starts the bound over from now: a test gives the loop its limit from
        the moment it asks the loop to end, whatever came before took. */
    void restart(int limitMs)
    {
        {
            const std::lock_guard<std::mutex> l(m);
            deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        }
        cv.notify_all();
    }

    bool reached() const { return ended; }

    void handleMessage(const VOKA::Message&) override
    {
        ended = true;
        if (auto* modal = VOKA::Component::getModalComponent())
            modal->exitModalState(0);
    }

private:
    using Clock = std::chrono::steady_clock;
    std::mutex m;
    std::condition_variable cv;
    Clock::time_point deadline;
    bool done = false;
    bool ended = false;
    std::thread watcher;
};

} // namespace testsupport
