#include "library/core/Timer.h"

#include "library/core/GuardedCall.h"
#include "library/core/MessageManager.h"
#include "library/core/Time.h"

#include <algorithm>

namespace VOKA
{
namespace
{

Mutex& timerLock()
{
    static Mutex* const lock = new Mutex();
    return *lock;
}

// Keeps passes from overlapping once a clock source has taken them over. Not
// the timer lock: a pass posts a message and may show the wait cursor, and
// the message thread must not wait for that to start or stop a timer.
Mutex& passLock()
{
    static Mutex* const lock = new Mutex();
    return *lock;
}

InternalTimerThread* sharedThread = nullptr; // under the timer lock

bool clockDrivenExternally() { return Time::getClockSource() != nullptr; }

} // namespace

//==============================================================================
Timer::~Timer() { stopTimer(); }

void Timer::startTimer(int intervalMs)
{
    const int interval = std::max(1, intervalMs);
    // The first period runs from now. The next pass would otherwise count
    // all the time since the previous one, and a timer started late in a
    // long stretch of work on the message thread would fire almost at once.
    startedAtMs.store(Time::getMillisecondCounter());
    countdownMs.store(interval);
    startedSincePass.store(true);

    if (periodMs.exchange(interval) > 0)
        return; // already listed: only the interval changes

    // Timers are started on the message thread: make sure its manager exists
    // here, so the timer thread's first post can never be the one that
    // creates it (and so become the message thread itself).
    MessageManager::getInstance();

    ScopedLock hold(timerLock());
    if (sharedThread == nullptr)
    {
        sharedThread = new InternalTimerThread();
        sharedThread->startThread(7);
    }
    sharedThread->timers.push_back(this);
    sharedThread->callbackNeeded.store(true);
}

void Timer::stopTimer()
{
    if (periodMs.exchange(0) <= 0)
        return;

    ScopedLock hold(timerLock());
    if (sharedThread != nullptr)
    {
        auto& timers = sharedThread->timers;
        auto found = std::find(timers.begin(), timers.end(), this);
        if (found != timers.end())
            timers.erase(found);
    }
}

void Timer::countDown(int elapsedMs, uint32 now) noexcept
{
    if (startedSincePass.exchange(false))
    {
        // Read as signed: a clock source installed since may read behind.
        const int sinceStart = static_cast<int>(static_cast<int32>(now - startedAtMs.load()));
        elapsedMs = std::min(elapsedMs, std::max(0, sinceStart));
    }
    if (periodMs.load() > 0 && elapsedMs > 0)
        countdownMs.fetch_sub(elapsedMs);
}

bool Timer::fireIfDue()
{
    const int period = periodMs.load();
    if (period < 1)
        return false;

    const int countdown = countdownMs.load();
    if (countdown > 0)
        return false;

    // The next tick stays on the timer's own grid: the time this one came
    // late is taken off the next period, and ticks missed altogether (the
    // message thread was busy for more than a period) are dropped rather
    // than run in a burst. Reloaded first, so a callback that restarts or
    // stops its own timer works.
    const int late = countdown <= -period ? -countdown % period : -countdown;
    countdownMs.store(period - late);
    callGuarded([this] { timerTick(); });
    return true;
}

//==============================================================================
InternalTimerThread::InternalTimerThread() : lastTime(Time::getMillisecondCounter()) {}

InternalTimerThread::~InternalTimerThread()
{
    stopThread(4000);

    // A pass run from outside may still be using this thread.
    ScopedLock passing(passLock());
    ScopedLock hold(timerLock());
    if (sharedThread == this)
        sharedThread = nullptr;
}

bool InternalTimerThread::exists()
{
    ScopedLock hold(timerLock());
    return sharedThread != nullptr;
}

int InternalTimerThread::getNumTimers()
{
    ScopedLock hold(timerLock());
    return sharedThread == nullptr ? 0 : static_cast<int>(sharedThread->timers.size());
}

void InternalTimerThread::pass()
{
    if (callbackNeeded.exchange(false) && !postMessage(new Message()))
        callbackNeeded.store(true); // try again on the next pass

    Time::getMillisecondCounter(); // keeps the cached counter fresh

    if (--passCountdown < 0)
    {
        if (auto* manager = MessageManager::getInstanceIfExists())
            manager->checkBusyCursor();
        passCountdown = 40;
    }
}

void InternalTimerThread::run()
{
    // Passes keep to a 10 ms grid rather than sleeping 10 ms after each one:
    // the time a pass and the wake-up take would otherwise stretch every
    // period, and a 10 ms timer, which fires at most once a pass, would fall
    // ever further behind.
    constexpr int passMs = 10;
    uint32 nextPass = Time::getMillisecondCounter() + passMs;
    while (!threadShouldExit())
    {
        {
            ScopedLock hold(passLock());
            if (!clockDrivenExternally())
                pass();
        }

        const uint32 now = Time::getMillisecondCounter();
        int untilNext = static_cast<int>(static_cast<int32>(nextPass - now));
        if (untilNext < -passMs || untilNext > passMs)
        {
            nextPass = now; // held up for more than a pass, or the clock jumped: a new grid
            untilNext = passMs;
        }
        nextPass += passMs;
        if (untilNext > 0)
            wait(untilNext); // stopThread() wakes it at once
    }
}

bool InternalTimerThread::runPassNow()
{
    ScopedLock passing(passLock());
    InternalTimerThread* thread = nullptr;
    {
        ScopedLock hold(timerLock());
        thread = sharedThread;
    }
    if (thread == nullptr)
        return false;
    thread->pass();
    return true;
}

void InternalTimerThread::stopForShutDown()
{
    InternalTimerThread* thread = nullptr;
    {
        ScopedLock hold(timerLock());
        thread = sharedThread;
    }
    delete thread; // stops it and unlists it
}

void InternalTimerThread::handleMessage(const Message&)
{
    const uint32 now = Time::getCachedMillisecondCounter();
    int elapsed = 0;
    bool counterWrapped = false;

    if (now < lastTime)
    {
        lastTime = now; // the counter wrapped: tick nothing this pass
        counterWrapped = true;
    }
    else
    {
        elapsed = static_cast<int>(std::min<uint32>(now - lastTime, 0x7fffffff));
        lastTime = now;
    }

    size_t numTimers = 0;
    {
        ScopedLock hold(timerLock());
        numTimers = timers.size();
        if (numTimers == 0 && sharedThread == this)
            sharedThread = nullptr;
    }

    if (numTimers == 0)
    {
        delete this; // the next startTimer() makes a new thread
        return;
    }

    callbackNeeded.store(true);
    if (counterWrapped)
        return;

    // Every timer counts the whole elapsed time, whether or not it gets its
    // turn in this pass; a timer that stayed due fires in a later message.
    {
        ScopedLock hold(timerLock());
        for (auto* t : timers)
            t->countDown(elapsed, now);
    }

    bool fired = false;
    for (size_t i = 0; i < numTimers; ++i)
    {
        Timer* next = nullptr;
        {
            ScopedLock hold(timerLock());
            if (timers.empty())
                break;
            roundRobinIndex = (roundRobinIndex + 1) % static_cast<int>(timers.size());
            next = timers[static_cast<size_t>(roundRobinIndex)];
        }

        if (next->fireIfDue())
        {
            fired = true;
            break; // one callback per message
        }
    }

    // Timers that came due together fire in successive messages at once,
    // not one a pass: still one message in flight, queued behind whatever
    // else waits, so a busy message thread delays timers without piling up
    // messages.
    if (fired && anyTimerDue() && callbackNeeded.exchange(false) && !postMessage(new Message()))
        callbackNeeded.store(true);
}

bool InternalTimerThread::anyTimerDue() const
{
    ScopedLock hold(timerLock());
    return std::any_of(timers.begin(), timers.end(), [](const Timer* t) { return t->isDue(); });
}

} // namespace VOKA
