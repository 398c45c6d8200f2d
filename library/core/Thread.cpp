#include "library/core/Thread.h"

#include "library/core/GuardedCall.h"
#include "library/core/Logger.h"
#include "library/core/String.h"
#include "library/core/Time.h"
#include "library/native/NativeThreads.h"
#include "platform/posix/SystemQueries.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace VOKA
{

struct Thread::Control
{
    Thread* owner = nullptr;
    pthread_t handle {};
    ThreadEvent startEvent;
    std::atomic<bool> running { false };
    bool abandoned = false; // under the running-threads lock
};

namespace
{

// Made on first use and never destroyed, so that threads still running while
// the process exits find them intact.
struct RunningThreads
{
    Mutex lock;
    std::vector<Thread*> threads;

    std::mutex endedLock;
    std::condition_variable ended;
};

RunningThreads& runningThreads()
{
    static RunningThreads* const list = new RunningThreads();
    return *list;
}

void removeFromList(std::vector<Thread*>& threads, Thread* t)
{
    auto found = std::find(threads.begin(), threads.end(), t);
    if (found != threads.end())
        threads.erase(found);
}

void* threadEntryPoint(void* argument)
{
    std::shared_ptr<Thread::Control> control(std::move(*static_cast<std::shared_ptr<Thread::Control>*>(argument)));
    delete static_cast<std::shared_ptr<Thread::Control>*>(argument);

    auto& list = runningThreads();
    Thread* const owner = control->owner;

    // The starter signals once the handle and the priority are in place.
    if (control->startEvent.wait(10000))
        callGuarded([owner] { owner->run(); });

    {
        ScopedLock hold(list.lock);
        // After a forced stop the object may be gone: touch only the control.
        if (!control->abandoned)
            removeFromList(list.threads, owner);
        control->running.store(false);
    }

    {
        std::lock_guard<std::mutex> hold(list.endedLock);
    }
    list.ended.notify_all();
    return nullptr;
}

} // namespace

Thread::Thread() = default;

Thread::~Thread() { stopThread(100); }

void Thread::startThread()
{
    ScopedLock hold(startStopLock);
    shouldExit.store(false);
    if (!isThreadRunning())
        startLocked();
}

void Thread::startThread(int newPriority)
{
    ScopedLock hold(startStopLock);
    if (isThreadRunning())
    {
        setPriority(newPriority);
        return;
    }
    priority.store(newPriority);
    shouldExit.store(false);
    startLocked();
}

void Thread::startLocked()
{
    auto fresh = std::make_shared<Control>();
    fresh->owner = this;
    // Counted as running, and listed, before the native thread exists: it
    // can never see itself end before, and a stop of every thread right
    // after this start cannot miss it.
    fresh->running.store(true);
    auto& list = runningThreads();
    {
        ScopedLock hold(list.lock);
        list.threads.push_back(this);
    }

    auto* handedOver = new std::shared_ptr<Control>(fresh);
    pthread_t handle {};
    if (!native::launchNativeThread(threadEntryPoint, handedOver, handle))
    {
        delete handedOver;
        ScopedLock hold(list.lock);
        removeFromList(list.threads, this);
        fresh->running.store(false);
        return;
    }

    fresh->handle = handle;
    std::atomic_store(&control, fresh);
    native::setNativePriority(handle, priority.load());
    fresh->startEvent.signal();
}

bool Thread::isThreadRunning() const noexcept
{
    auto c = std::atomic_load(&control);
    return c != nullptr && c->running.load();
}

bool Thread::waitUntilEnded(const std::shared_ptr<Control>& c, int timeOutMs) const
{
    auto& list = runningThreads();
    const uint32 started = Time::getMillisecondCounter();

    std::unique_lock<std::mutex> hold(list.endedLock);
    while (c->running.load())
    {
        if (timeOutMs > 0 && static_cast<int64>(Time::getMillisecondCounter() - started) > timeOutMs)
            return false;
        list.ended.wait_for(hold, std::chrono::milliseconds(5));
    }
    return true;
}

bool Thread::waitForExit(int timeOutMs) const
{
    auto c = std::atomic_load(&control);
    if (c == nullptr || !c->running.load())
        return true;
    return waitUntilEnded(c, timeOutMs);
}

void Thread::stopThread(int timeOutMs)
{
    ScopedLock hold(startStopLock);

    auto c = std::atomic_load(&control);
    if (c == nullptr || !c->running.load())
        return;

    shouldExit.store(true);
    notify();

    // From its own run() (a thread deleting itself, say) it cannot wait for
    // itself: the flag is set and run() ends by returning.
    if (pthread_equal(pthread_self(), c->handle))
        return;

    if (timeOutMs != 0)
        waitUntilEnded(c, timeOutMs < 0 ? 0 : timeOutMs);

    if (c->running.load())
    {
        Logger::writeToLog("!! killing thread by force !!");

        // Never cancelled (that aborts a process whose thread sits in C++
        // code): the native thread is left to finish by itself.
        auto& list = runningThreads();
        ScopedLock listHold(list.lock);
        if (c->running.load())
        {
            c->abandoned = true;
            c->running.store(false);
            removeFromList(list.threads, this);
        }
    }
}

void Thread::setPriority(int newPriority)
{
    ScopedLock hold(startStopLock);
    priority.store(newPriority);
    auto c = std::atomic_load(&control);
    if (c != nullptr && c->running.load())
        native::setNativePriority(c->handle, newPriority);
}

void Thread::stopAllThreads(int timeOutMs)
{
    auto& list = runningThreads();
    for (;;)
    {
        Thread* first = nullptr;
        {
            ScopedLock hold(list.lock);
            if (list.threads.empty())
                return;
            first = list.threads.front();
        }

        callGuarded([=] { first->stopThread(timeOutMs); });

        // A thread between the end of run() and leaving the list: let it go.
        std::unique_lock<std::mutex> hold(list.endedLock);
        list.ended.wait_for(hold, std::chrono::milliseconds(1));
    }
}

int Thread::getNumRunningThreads()
{
    auto& list = runningThreads();
    ScopedLock hold(list.lock);
    return static_cast<int>(list.threads.size());
}

void Thread::sleep(int milliseconds) noexcept { platform::posix::sleepMilliseconds(milliseconds); }

} // namespace VOKA
