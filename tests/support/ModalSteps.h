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
    explicit ModalBound(int limitMs)
    {
        watcher = std::thread([this, limitMs] {
            std::unique_lock<std::mutex> l(m);
            if (!cv.wait_for(l, std::chrono::milliseconds(limitMs), [this] { return done; }))
                postMessage(new VOKA::Message());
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

    bool reached() const { return ended; }

    void handleMessage(const VOKA::Message&) override
    {
        ended = true;
        if (auto* modal = VOKA::Component::getModalComponent())
            modal->exitModalState(0);
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool ended = false;
    std::thread watcher;
};

} // namespace testsupport
