#include "library/core/Timer.h"
#include "library/core/MessageManager.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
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

TEST(Timer, ThreeTimersDueAtOnceFireInThreeSuccessiveMessages)
{
    testsupport::MessagePump pump;
    std::vector<int> order;
    CountingTimer a(&order, 1), b(&order, 2), c(&order, 3);
    a.startTimer(50);
    b.startTimer(50);
    c.startTimer(50);

    pump.advance(40);
    EXPECT_TRUE(order.empty());

    for (size_t step = 1; step <= 3; ++step)
    {
        pump.advance(10);
        EXPECT_EQ(order.size(), step) << "one callback per timer message";
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int> { 1, 2, 3 }));
    EXPECT_NE(a.deliveries[0], b.deliveries[0]);
    EXPECT_NE(b.deliveries[0], c.deliveries[0]);
    EXPECT_NE(a.deliveries[0], c.deliveries[0]);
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
        if (others.back().wait_for(std::chrono::seconds(2)) == std::future_status::ready)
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
