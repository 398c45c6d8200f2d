/*
 * Exercises the locks, events and threads of the library with real threads, and the stop and wait
 * time-outs mostly with a virtual clock that the thread under test moves forward itself.
 * FunctionThread lets a test pass the body of run() as a lambda, and CapturingLogger collects what
 * stopThread() logs, which is how a forced stop is told from a cooperative one. Locals that a body
 * captures by reference must outlive that body, so tests that abandon a thread wait for its ended
 * event before they return.
 */
#include "library/core/Logger.h"
#include "library/core/Mutex.h"
#include "library/core/Thread.h"
#include "library/core/ThreadEvent.h"
#include "library/native/NativeThreads.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{

// Installs itself as the current logger for its lifetime and collects the messages. The destructor
// sets no logger at all instead of the previous one, so two of these must not be nested.
class CapturingLogger : public Logger
{
public:
    CapturingLogger() { Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { Logger::setCurrentLogger(nullptr); }

    void logMessage(const String& message) override
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.emplace_back(message.toCString());
    }

    // Returns a copy made under the lock, so the caller can inspect it while other threads go on
    // logging.
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }

private:
    std::mutex lock;
    std::vector<std::string> lines;
};

/** A thread whose run() is a function, with an event set as run() ends. */
class FunctionThread : public Thread
{
public:
    explicit FunctionThread(std::function<void(FunctionThread&)> body) : body(std::move(body)) {}
    // Stops here, with no time limit, because run() uses body, runs and ended, which are destroyed
    // as soon as this destructor body is done.
    ~FunctionThread() override { stopThread(-1); }

    void run() override
    {
        ++runs;
        body(*this);
        // Not reached when body throws, so a test with a throwing body has to use waitForExit()
        // instead of this event.
        ended.signal();
    }

    std::function<void(FunctionThread&)> body;
    std::atomic<int> runs { 0 };
    ThreadEvent ended;
};

} // namespace

//==============================================================================
TEST(Mutex, ReentersFromTheHolderAndExcludesOthers)
{
    Mutex m;
    m.enter();
    m.enter(); // must not block
    // The third hold. Two exits below leave one, and the mutex is free for others only after the
    // third exit.
    EXPECT_TRUE(m.tryEnter());

    bool otherGotIt = true;
    // The attempt needs another thread, since the holder itself would simply enter again.
    std::thread([&] { otherGotIt = m.tryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);

    m.exit();
    m.exit();
    std::thread([&] { otherGotIt = m.tryEnter(); }).join();
    EXPECT_FALSE(otherGotIt) << "still held once";

    m.exit();
    std::thread([&] {
        otherGotIt = m.tryEnter();
        // The lock belongs to the thread that took it, so the same lambda must give it back before
        // it ends.
        if (otherGotIt)
            m.exit();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(Mutex, ScopedLockReleasesOnAnException)
{
    Mutex m;
    try
    {
        ScopedLock hold(m);
        throw std::runtime_error("out");
    }
    catch (const std::runtime_error&)
    {}
    bool free = false;
    std::thread([&] {
        free = m.tryEnter();
        if (free)
            m.exit();
    }).join();
    EXPECT_TRUE(free);
}

//==============================================================================
TEST(ThreadEvent, SignalIsConsumedByOneWait)
{
    ThreadEvent e;
    EXPECT_FALSE(e.wait(0));
    EXPECT_FALSE(e.wait(5)) << "nobody signals: times out";

    e.signal();
    e.signal(); // several signals count as one
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));

    e.signal();
    // Discards the pending signal, so the wait below finds nothing.
    e.reset();
    EXPECT_FALSE(e.wait(0));
}

TEST(ThreadEvent, WaitForEverReturnsOnlyWhenSignalled)
{
    ThreadEvent e, started;
    std::atomic<bool> signalled { false };
    std::thread waiter([&] {
        started.signal();
        EXPECT_TRUE(e.wait(-1));
        EXPECT_TRUE(signalled.load());
    });
    started.wait(-1);
    // Set before the signal, so a waiter woken by that signal must see true. A wait that returned
    // too early could see false.
    signalled = true;
    e.signal();
    waiter.join();
}

//==============================================================================
TEST(Thread, PriorityMapsOntoTheNativeScale)
{
    // The table fits 1 + 126 * p / 11, rounded down: priority 7 gives 1 + 80 = 81. Priority 10
    // therefore ends at 115, not 127. Results outside 1 to 127 are held at the ends, as the two
    // checks after the loop show.
    const int expected[] = { 1, 12, 23, 35, 46, 58, 69, 81, 92, 104, 115 };
    for (int p = 0; p <= 10; ++p)
        EXPECT_EQ(native::nativePriorityFor(p), expected[p]) << "priority " << p;
    EXPECT_EQ(native::nativePriorityFor(-5), 1);
    EXPECT_EQ(native::nativePriorityFor(20), 127);
}

TEST(Thread, ARunThatReturnsLeavesTheListAndCanStartAgain)
{
    const int before = Thread::getNumRunningThreads();
    FunctionThread t([](FunctionThread&) {});
    EXPECT_FALSE(t.isThreadRunning());
    EXPECT_TRUE(t.waitForExit(-1)) << "not running: true at once";

    // The second round proves that a finished thread object can be started again; runs then equals
    // the round number.
    for (int round = 1; round <= 2; ++round)
    {
        t.startThread();
        EXPECT_TRUE(t.waitForExit(-1));
        EXPECT_FALSE(t.isThreadRunning());
        EXPECT_EQ(t.runs.load(), round);
    }
    EXPECT_EQ(Thread::getNumRunningThreads(), before);
}

TEST(Thread, AnExceptionFromRunEndsTheThreadNormally)
{
    FunctionThread t([](FunctionThread&) { throw std::runtime_error("boom"); });
    t.startThread();
    EXPECT_TRUE(t.waitForExit(-1));
    EXPECT_FALSE(t.isThreadRunning());
}

TEST(Thread, StopWakesAWaitingRunAndStartOnARunningThreadOnlyChangesPriority)
{
    const int before = Thread::getNumRunningThreads();
    // The body sleeps without limit, so the stop has to set the exit flag and also wake it. With
    // the flag alone, stopThread(-1) would never return.
    FunctionThread t([](FunctionThread& self) {
        while (!self.threadShouldExit())
            self.wait(-1);
    });

    t.startThread(3);
    EXPECT_TRUE(t.isThreadRunning());
    EXPECT_EQ(t.getPriority(), 3);

    t.startThread(8);
    EXPECT_EQ(t.getPriority(), 8);
    EXPECT_TRUE(t.isThreadRunning());

    // Installed only now, so whatever it holds comes from the stop and not from the two starts.
    CapturingLogger log;
    t.stopThread(-1);
    EXPECT_FALSE(t.isThreadRunning());
    EXPECT_EQ(t.runs.load(), 1) << "not restarted by the second start";
    EXPECT_TRUE(log.taken().empty()) << "a cooperative stop logs nothing";
    EXPECT_EQ(Thread::getNumRunningThreads(), before);
}

TEST(Thread, AThreadThatIgnoresTheStopIsLeftRunningAndLogged)
{
    // The run() sits inside a catch-all: cancelling it would abort the
    // process. The stop must log, count it stopped, and let it finish later.
    testsupport::VirtualClock clock;
    CapturingLogger log;
    std::atomic<bool> release { false };
    const int before = Thread::getNumRunningThreads();

    // The body ignores threadShouldExit() and moves the virtual clock by 1 ms a turn, so the
    // stopper's 1000 ms run out after about a thousand turns without a real second passing.
    auto* stubborn = new FunctionThread([&](FunctionThread&) {
        try
        {
            while (!release.load())
            {
                clock.advance(1); // time passes for the stopper's time-out
                std::this_thread::yield();
            }
        }
        catch (...)
        {}
    });

    stubborn->startThread();
    stubborn->stopThread(1000);

    EXPECT_FALSE(stubborn->isThreadRunning());
    EXPECT_EQ(Thread::getNumRunningThreads(), before);
    const auto lines = log.taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "!! killing thread by force !!");

    // The abandoned thread finishes on its own; the process carries on.
    release = true;
    // The stop has already counted this thread as stopped, so isThreadRunning() can't tell when
    // the body is finished. The event can, and the object must not be deleted before that.
    EXPECT_TRUE(stubborn->ended.wait(testsupport::waitLimitMs));
    delete stubborn;
    EXPECT_EQ(Thread::getNumRunningThreads(), before);
}

TEST(Thread, StopWithoutTimeOutGivesUpAtOnce)
{
    CapturingLogger log;
    std::atomic<bool> release { false };
    FunctionThread t([&](FunctionThread&) {
        while (!release.load())
            std::this_thread::yield();
    });
    t.startThread();
    // A time-out of 0 leaves the body no time to react, so the forced stop and its one log line
    // come at once.
    t.stopThread(0);
    EXPECT_FALSE(t.isThreadRunning());
    EXPECT_EQ(log.taken().size(), 1u);
    release = true;
    EXPECT_TRUE(t.ended.wait(testsupport::waitLimitMs));
}

TEST(Thread, WaitForExitTimesOutOnTheMillisecondCounter)
{
    testsupport::VirtualClock clock;
    std::atomic<bool> release { false };
    FunctionThread t([&](FunctionThread&) {
        while (!release.load())
        {
            clock.advance(1);
            std::this_thread::yield();
        }
    });
    t.startThread();
    // The body itself uses up the 200 ms on the virtual clock. A wait that times out only reports
    // false; unlike stopThread(), it leaves the thread counted as running.
    EXPECT_FALSE(t.waitForExit(200));
    EXPECT_TRUE(t.isThreadRunning());
    release = true;
    EXPECT_TRUE(t.waitForExit(-1));
}

TEST(Thread, AThreadMayDeleteItselfAtTheEndOfItsRun)
{
    CapturingLogger log;
    const int before = Thread::getNumRunningThreads();
    // Static because a local struct can't use the automatic variables of its function, and not a
    // member because it is signalled after the object is gone.
    static ThreadEvent gone;
    struct SelfDeleting : Thread
    {
        void run() override
        {
            delete this; // the destructor's stop must not wait for this very thread
            gone.signal();
        }
    };
    (new SelfDeleting())->startThread();
    EXPECT_TRUE(gone.wait(testsupport::waitLimitMs));
    EXPECT_TRUE(log.taken().empty()) << "nothing forced";

    // It leaves the list as its native thread ends, just after run().
    for (int spins = 0; spins < 10000000 && Thread::getNumRunningThreads() > before; ++spins)
        std::this_thread::yield();
    // The loop above gives up after ten million turns, so a thread that stays on the list fails
    // here instead of hanging the test.
    EXPECT_EQ(Thread::getNumRunningThreads(), before);
}
