#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/MessageListener.h"
#include "library/core/Thread.h"
#include "library/core/Types.h"

#include <atomic>
#include <vector>

namespace VOKA
{

/** Gives an object a periodic timerTick() on the message thread.

    One shared timer thread drives every timer: it keeps one timer message in
    flight to the message thread, and each delivery advances every timer by
    the time that has passed since the previous delivery, or since the timer
    started if that is later, and runs at most one callback. A tick is due a
    whole number of periods after the start: one that comes late does not
    push the later ones back. */
class Timer
{
public:
    Timer() = default;
    /** Stops the timer. Delete timers on the message thread only. */
    virtual ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    /** The periodic action, run on the message thread. */
    virtual void timerTick() = 0;

    /** Starts (or re-times) the timer; at least 1 ms. Callable from any thread. */
    void startTimer(int intervalMs);

    void stopTimer();

    bool isTimerRunning() const noexcept { return periodMs.load() > 0; }
    int getTimerInterval() const noexcept { return periodMs.load(); }

    /** Called by the timer thread's handler for every timer in each pass:
        counts the time that has passed off the countdown, elapsedMs since
        the previous pass at the counter's reading now, or less for a timer
        started since then. */
    void countDown(int elapsedMs, uint32 now) noexcept;

    /** Called by the timer thread's handler: when due, reloads the countdown
        and runs timerTick(). True when the callback ran. */
    bool fireIfDue();

    /** True when running and its countdown has run out. */
    bool isDue() const noexcept { return periodMs.load() > 0 && countdownMs.load() <= 0; }

private:
    std::atomic<int> countdownMs { 0 };
    std::atomic<int> periodMs { 0 };
    std::atomic<uint32> startedAtMs { 0 };
    std::atomic<bool> startedSincePass { false };
};

/** The one thread behind every Timer. Made by the first startTimer(); it
    deletes itself when a pass finds no timers left. */
class InternalTimerThread : public Thread, public MessageListener, public DeletedAtShutdown
{
public:
    ~InternalTimerThread() override;

    void run() override;
    void handleMessage(const Message& message) override;

    /** True while a timer thread exists. */
    static bool exists();

    /** Number of running timers. */
    static int getNumTimers();

    /** While a clock source is installed (see Time::setClockSource) the
        thread's 10 ms rhythm belongs to whoever moves that clock: the thread
        itself stops doing passes, and this runs one pass now (posting the
        timer message when one is needed, refreshing the cached counter and
        checking the busy cursor). False when there is no timer thread. */
    static bool runPassNow();

    /** Stops and deletes the timer thread, if there is one. The message
        manager calls this as it goes: the thread posts to it. */
    static void stopForShutDown();

private:
    friend class Timer;
    InternalTimerThread();

    void pass();
    bool anyTimerDue() const;

    std::vector<Timer*> timers; // under the timer lock
    std::atomic<bool> callbackNeeded { true };
    int roundRobinIndex = 0; // under the timer lock
    uint32 lastTime = 0;     // message thread only
    int passCountdown = 0;   // whoever runs passes
};

} // namespace VOKA
