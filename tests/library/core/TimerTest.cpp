#include "library/core/Timer.h"
#include "library/core/MessageManager.h"
#include "library/core/Time.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

/** Counts its ticks and notes the message (delivery count) each came in. */
class CountingTimer : public Timer
{
public:
    explicit CountingTimer(std::vector<int>* order = nullptr, int id = 0) : order(order), id(id) {}
    ~CountingTimer() override { stopTimer(); }

    void timerTick() override
    {
        ++ticks;
        deliveries.push_back(MessageManager::getInstance()->getMessageCounter());
        if (order != nullptr)
            order->push_back(id);
        if (onTick)
            onTick(*this);
    }

    int ticks = 0;
    std::vector<int> deliveries;
    std::vector<int>* order;
    int id;
    std::function<void(CountingTimer&)> onTick;
};

} // namespace

TEST(Timer, FiresWhenItsIntervalHasPassedOnTheVirtualClock)
{
    testsupport::MessagePump pump;
    CountingTimer t;
    t.startTimer(100);
    pump.advance(90);
    EXPECT_EQ(t.ticks, 0);
    pump.advance(10);
    EXPECT_EQ(t.ticks, 1);
    pump.advance(200);
    EXPECT_EQ(t.ticks, 3);
}

TEST(Timer, StartAndStopEdgeCases)
{
    testsupport::MessagePump pump;
    CountingTimer t;
    t.stopTimer(); // stopped: nothing
    EXPECT_FALSE(t.isTimerRunning());

    t.startTimer(0);
    EXPECT_TRUE(t.isTimerRunning());
    EXPECT_EQ(t.getTimerInterval(), 1);

    t.startTimer(500); // re-timed, not listed twice
    EXPECT_EQ(t.getTimerInterval(), 500);
    EXPECT_EQ(InternalTimerThread::getNumTimers(), 1);

    t.stopTimer();
    EXPECT_FALSE(t.isTimerRunning());
    EXPECT_EQ(InternalTimerThread::getNumTimers(), 0);
    pump.advance(1000);
    EXPECT_EQ(t.ticks, 0);
}

TEST(Timer, ThreeTimersDueAtOnceFireInThreeSuccessiveMessagesOfTheSamePass)
{
    testsupport::MessagePump pump;
    std::vector<int> order;
    CountingTimer a(&order, 1), b(&order, 2), c(&order, 3);
    a.startTimer(50);
    b.startTimer(50);
    c.startTimer(50);

    pump.advance(40);
    EXPECT_TRUE(order.empty());

    // one callback per timer message, the next message following at once
    pump.advance(10);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int> { 1, 2, 3 }));
    ASSERT_EQ(a.ticks + b.ticks + c.ticks, 3);
    EXPECT_NE(a.deliveries[0], b.deliveries[0]);
    EXPECT_NE(b.deliveries[0], c.deliveries[0]);
    EXPECT_NE(a.deliveries[0], c.deliveries[0]);

    // and none of them is pushed back by the others
    pump.advance(40);
    EXPECT_EQ(order.size(), 3u);
    pump.advance(10);
    EXPECT_EQ(order.size(), 6u);
}

namespace
{
/** Notes the virtual counter at each of its ticks. */
class StampingTimer : public Timer
{
public:
    ~StampingTimer() override { stopTimer(); }
    void timerTick() override { stamps.push_back(Time::getMillisecondCounter()); }
    std::vector<uint32> stamps;
};
} // namespace

TEST(Timer, ManyTimersAtMixedIntervalsFireOnTimeOnePeriodApartWithoutDrift)
{
    testsupport::MessagePump pump;
    const int intervals[] = { 10, 15, 20, 33, 50, 73, 100, 125, 250, 333, 500, 1000 };
    constexpr int copies = 4;
    constexpr int runMs = 10000;
    constexpr int passMs = 10; // the timer thread's rhythm

    std::vector<std::unique_ptr<StampingTimer>> timers;
    const uint32 start = Time::getMillisecondCounter();
    for (int copy = 0; copy < copies; ++copy)
        for (int interval : intervals)
        {
            timers.push_back(std::make_unique<StampingTimer>());
            timers.back()->startTimer(interval);
        }

    pump.advance(runMs);

    size_t index = 0;
    for (int copy = 0; copy < copies; ++copy)
        for (int interval : intervals)
        {
            const auto& stamps = timers[index++]->stamps;
            // tick k comes in the first pass at or after start + k periods
            EXPECT_EQ(stamps.size(), static_cast<size_t>(runMs / interval)) << interval << " ms";
            for (size_t k = 0; k < stamps.size(); ++k)
            {
                const int64 late = static_cast<int64>(stamps[k] - start) - static_cast<int64>(k + 1) * interval;
                ASSERT_GE(late, 0) << interval << " ms, tick " << k;
                ASSERT_LT(late, passMs) << interval << " ms, tick " << k;
            }
        }
}

TEST(Timer, ATickMoreThanAPeriodLateDropsTheMissedTicksAndKeepsItsGrid)
{
    testsupport::MessagePump pump;
    StampingTimer t;
    const uint32 start = Time::getMillisecondCounter();
    t.startTimer(100);
    pump.advance(100);
    ASSERT_EQ(t.stamps.size(), 1u);

    // the message thread is held up for 350 ms: one late tick, no burst
    pump.clock().advance(340);
    pump.advance(10);
    ASSERT_EQ(t.stamps.size(), 2u);
    EXPECT_EQ(t.stamps[1] - start, 450u);

    pump.advance(40);
    EXPECT_EQ(t.stamps.size(), 2u);
    pump.advance(10);
    ASSERT_EQ(t.stamps.size(), 3u);
    EXPECT_EQ(t.stamps[2] - start, 500u) << "back on the timer's own grid";
}

TEST(Timer, ATimerStartedPartWayThroughALongPassFiresNoEarlierThanItsPeriodAfterItsOwnStart)
{
    testsupport::MessagePump pump;
    constexpr int passMs = 10;
    // Another timer keeps the thread and its count of passes going, as the
    // program's many timers do.
    CountingTimer other;
    other.startTimer(100000);

    struct Case
    {
        int busyMs; // the message thread's work since the previous pass, before the start
        int periodMs;
        bool alreadyRunning; // re-timed rather than started afresh
    };
    const Case cases[] = {
        { 0, 50, false },  { 5, 45, false }, { 48, 50, false }, { 340, 100, false },
        { 95, 10, false }, { 48, 50, true }, { 340, 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("busy " + std::to_string(c.busyMs) + " ms, period " + std::to_string(c.periodMs) + " ms"
                     + (c.alreadyRunning ? ", re-timed" : ""));
        StampingTimer t;
        if (c.alreadyRunning)
            t.startTimer(100000);
        pump.advance(passMs);
        pump.clock().advance(c.busyMs); // no pass gets through meanwhile
        const uint32 started = Time::getMillisecondCounter();
        t.startTimer(c.periodMs);

        ASSERT_TRUE(pump.advanceUntil([&] { return !t.stamps.empty(); }, c.periodMs + 2 * passMs));
        const int64 after = static_cast<int64>(t.stamps[0] - started);
        EXPECT_GE(after, c.periodMs);
        EXPECT_LT(after, c.periodMs + passMs);
    }
}

TEST(Timer, TheThreadEndsWithTheLastTimerAndComesBackWhenNeeded)
{
    testsupport::MessagePump pump;
    {
        CountingTimer t;
        t.startTimer(20);
        EXPECT_TRUE(InternalTimerThread::exists());
        pump.advance(20);
        EXPECT_EQ(t.ticks, 1);
    }
    pump.timerPass(); // the next pass finds no timers
    EXPECT_FALSE(InternalTimerThread::exists());

    CountingTimer again;
    again.startTimer(30);
    EXPECT_TRUE(InternalTimerThread::exists());
    pump.advance(30);
    EXPECT_EQ(again.ticks, 1);
}

TEST(Timer, ACallbackMayStopOrRestartItsOwnTimerAndThrowingKeepsItGoing)
{
    testsupport::MessagePump pump;

    CountingTimer once;
    once.onTick = [](CountingTimer& self) { self.stopTimer(); };
    CountingTimer stretching;
    stretching.onTick = [](CountingTimer& self) { self.startTimer(100); };
    CountingTimer thrower;
    thrower.onTick = [](CountingTimer&) { throw std::runtime_error("tick"); };

    once.startTimer(10);
    stretching.startTimer(10);
    thrower.startTimer(40);

    pump.advance(400);
    EXPECT_EQ(once.ticks, 1);
    EXPECT_FALSE(once.isTimerRunning());
    EXPECT_GE(stretching.ticks, 3);
    EXPECT_LE(stretching.ticks, 5);
    EXPECT_GE(thrower.ticks, 8) << "a throwing callback keeps its timer";
    EXPECT_TRUE(thrower.isTimerRunning());
}

TEST(Timer, APassAcrossTheCounterWrapTicksNothingThenCarriesOn)
{
    // The 32-bit counter wraps 25 ms after this start.
    testsupport::MessagePump pump((uint64(1) << 32) - 25);
    CountingTimer t;
    t.startTimer(30);

    pump.advance(20);
    EXPECT_EQ(t.ticks, 0);
    pump.advance(10); // the counter went backwards: this pass ticks nothing
    EXPECT_EQ(t.ticks, 0);
    pump.advance(10);
    EXPECT_EQ(t.ticks, 1) << "20 + 10 after the wrap reach 30";
}

namespace
{
std::function<void()> duringBusyCheck;
} // namespace

TEST(Timer, APassAskingAboutTheBusyCursorDoesNotHoldUpOtherThreadsTimers)
{
    testsupport::MessagePump pump;
    const auto oldHooks = MessageManager::getBusyCursorHooks();
    MessageManager::BusyCursorHooks hooks;
    // The window layer's hooks talk to the display; another thread starting
    // or stopping a timer meanwhile must not have to wait for them.
    hooks.isMouseButtonDown = [] {
        if (duringBusyCheck)
            duringBusyCheck();
        return false;
    };
    MessageManager::setBusyCursorHooks(hooks);

    CountingTimer running;
    running.startTimer(1000);
    int promptProbes = 0;
    std::vector<std::future<void>> others; // joined only once the pass is over
    duringBusyCheck = [&] {
        others.push_back(std::async(std::launch::async, [] {
            CountingTimer elsewhere;
            elsewhere.startTimer(5);
            elsewhere.stopTimer();
        }));
        if (others.back().wait_for(std::chrono::milliseconds(testsupport::waitLimitMs)) == std::future_status::ready)
            ++promptProbes;
    };

    pump.advance(41 * 10); // every 41st pass checks the busy cursor
    duringBusyCheck = nullptr;
    MessageManager::setBusyCursorHooks(oldHooks);

    EXPECT_GE(others.size(), 1u);
    EXPECT_EQ(promptProbes, static_cast<int>(others.size()));
}

namespace
{
void timerStartedBeforeAnyMessageManager()
{
    // A fresh process: no manager exists until the first timer starts.
    if (VOKA::MessageManager::getInstanceIfExists() != nullptr)
        std::_Exit(2);
    CountingTimer t;
    t.startTimer(10);
    auto* manager = VOKA::MessageManager::getInstanceIfExists();
    // The thread that starts timers is the message thread, never the timer thread.
    std::_Exit(manager != nullptr && manager->onMessageThread() ? 0 : 1);
}
} // namespace

TEST(TimerDeathTest, TheFirstTimerMakesTheMessageManagerOnItsOwnThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(timerStartedBeforeAnyMessageManager(), testing::ExitedWithCode(0), "");
}

//==============================================================================
namespace
{
// Listed after the message manager, so deleted before it: its last act starts
// a timer, as a singleton's last save does, and so makes a timer thread while
// the shut-down is under way.
struct StartsATimerWhenDeleted : VOKA::DeletedAtShutdown
{
    ~StartsATimerWhenDeleted() override { (new CountingTimer())->startTimer(10); }
};

void timerStartedDuringShutDown()
{
    VOKA::MessageManager::getInstance();
    new StartsATimerWhenDeleted();
    VOKA::DeletedAtShutdown::deleteAll();
    // The thread would go on posting to the deleted manager.
    std::_Exit(VOKA::MessageManager::getInstanceIfExists() == nullptr && !VOKA::InternalTimerThread::exists() ? 0 : 1);
}
} // namespace

TEST(TimerDeathTest, ATimerThreadMadeDuringShutDownStopsBeforeTheMessageManagerGoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(timerStartedDuringShutDown(), testing::ExitedWithCode(0), "");
}
