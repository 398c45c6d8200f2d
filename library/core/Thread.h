#pragma once

#include "library/core/Mutex.h"
#include "library/core/ThreadEvent.h"

#include <atomic>
#include <memory>

namespace VOKA
{

/** Base of every background thread. Derive, implement run(), and poll
    threadShouldExit() often enough to end soon after a stop is asked for.

    A thread is never killed: a stop that times out logs it, counts the
    thread as stopped and leaves it to finish on its own. */
class Thread
{
public:
    Thread();

    /** Stops the thread with a 100 ms time-out. A subclass whose run() uses
        its own members stops the thread in its own destructor first. */
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /** The thread's work. */
    virtual void run() = 0;

    /** Clears the exit flag and, when not running, starts the thread. */
    void startThread();

    /** As startThread(), with a priority (0..10); on a running thread only
        changes the priority. */
    void startThread(int priority);

    bool isThreadRunning() const noexcept;

    /** Asks run() to return; nothing else. */
    void requestExit() noexcept { shouldExit.store(true); }

    /** The flag that run() polls. */
    bool threadShouldExit() const noexcept { return shouldExit.load(); }

    /** Waits until the thread has ended: true when it has, false once more
        than timeOutMs milliseconds have passed on the millisecond counter
        (0 or less waits for ever). */
    bool waitForExit(int timeOutMs) const;

    /** Sets the exit flag, wakes wait(), and waits up to timeOutMs for run()
        to return (negative: for ever; 0: not at all). A thread still running
        then is logged, counted as stopped and left detached. */
    void stopThread(int timeOutMs);

    void setPriority(int priority);
    int getPriority() const noexcept { return priority.load(); }

    /** For run(): sleeps until notify() or the time-out; true when notified. */
    bool wait(int timeOutMs) const noexcept { return notifyEvent.wait(timeOutMs); }

    /** Wakes a wait() in run(). */
    void notify() const noexcept { notifyEvent.signal(); }

    /** Stops every running thread, one at a time, each with this time-out. */
    static void stopAllThreads(int timeOutMs);

    /** Number of threads in the running-threads list. */
    static int getNumRunningThreads();

    static void sleep(int milliseconds) noexcept;

    /** What the native thread shares with this object; it outlives the
        object while the native thread still runs. */
    struct Control;

private:
    void startLocked();
    bool waitUntilEnded(const std::shared_ptr<Control>&, int timeOutMs) const;

    std::shared_ptr<Control> control; // changed under startStopLock, read atomically
    Mutex startStopLock;
    ThreadEvent notifyEvent;
    std::atomic<int> priority { 5 };
    std::atomic<bool> shouldExit { false };
};

} // namespace VOKA
