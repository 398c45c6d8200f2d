/*
 * Checks that the headless and the polling queue behave alike towards a message loop, by running
 * each contract test once per backend. Posted events carry a kind and a pointer and come back in
 * order through next, whose second argument is the longest wait in milliseconds, with 0 for none
 * and -1 for no limit. A last test turns quit signals into events, and there the routing has to be
 * ended while the queue still exists.
 */
#include "platform/events/EventQueue.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform::events;

namespace
{
// Packs a plain number into a payload. The pointer is compared or turned back into a number, never
// followed.
void* tag(uintptr_t n) { return reinterpret_cast<void*>(n); }
} // namespace

namespace
{
struct Backend
{
    const char* name;
    std::unique_ptr<EventQueue> (*make)();
};

// Gives the polling factory the parameterless form that make needs; createPollingQueue can also be
// given a source.
std::unique_ptr<EventQueue> makePollingWithoutSource() { return createPollingQueue(); }
} // namespace

// Every backend keeps the same contract with the message loop.
class EventQueueContract : public testing::TestWithParam<Backend>
{};

INSTANTIATE_TEST_SUITE_P(Backends, EventQueueContract,
                         testing::Values(Backend { "headless", &createHeadlessQueue },
                                         Backend { "polling", &makePollingWithoutSource }),
                         [](const testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

TEST_P(EventQueueContract, DeliversInOrderAndCarriesWholePointers)
{
    auto queue = GetParam().make();
    // A payload above 4 GiB must come back whole.
    void* wide = reinterpret_cast<void*>(uintptr_t(0x7fff12345678));
    ASSERT_TRUE(queue->post(1, wide));
    ASSERT_TRUE(queue->post(2, tag(2)));
    EXPECT_EQ(queue->size(), 2u);

    Event e;
    ASSERT_TRUE(queue->next(e, 0));
    EXPECT_EQ(e.kind, 1u);
    EXPECT_EQ(e.payload, wide);
    ASSERT_TRUE(queue->next(e, -1));
    EXPECT_EQ(e.kind, 2u);
    EXPECT_FALSE(queue->next(e, 0)) << "empty queue, no waiting";
    EXPECT_FALSE(queue->next(e, 2)) << "short timed wait gives up";
}

TEST_P(EventQueueContract, WakeReleasesAWaiterWithoutAnEvent)
{
    auto queue = GetParam().make();
    std::thread waker([&] { queue->wake(); });
    Event e;
    // Either the wake arrives while waiting, or before: a wake counted before
    // the wait began is not remembered, so give the wait a bound.
    const bool got = queue->next(e, 200);
    waker.join();
    EXPECT_FALSE(got);
}

TEST_P(EventQueueContract, WaitForEventLeavesTheEventQueued)
{
    auto queue = GetParam().make();
    std::thread poster([&] { queue->post(7, tag(7)); });
    // Unlike next, this reports the event without taking it, so the size is still 1 afterwards.
    EXPECT_TRUE(queue->waitForEvent(-1));
    poster.join();
    EXPECT_EQ(queue->size(), 1u);
}

TEST_P(EventQueueContract, CloseRefusesPostsAndHandsBackWhatWasQueued)
{
    auto queue = GetParam().make();
    queue->post(1, tag(10));
    queue->post(1, tag(11));
    const auto left = queue->closeAndDrain();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].payload, tag(10));
    EXPECT_EQ(left[1].payload, tag(11));
    EXPECT_TRUE(queue->isClosed());
    EXPECT_FALSE(queue->post(1, tag(12)));
    Event e;
    // On an open, empty queue a wait of -1 would last until something arrived.
    EXPECT_FALSE(queue->next(e, -1)) << "a closed queue never blocks";
}

TEST_P(EventQueueContract, EachPosterKeepsItsOrder)
{
    auto queue = GetParam().make();
    constexpr int threads = 4, perThread = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                queue->post(uint32_t(t + 1), tag(uintptr_t(i)));
        });

    std::vector<uintptr_t> nextExpected(threads, 0);
    for (int n = 0; n < threads * perThread; ++n)
    {
        Event e;
        ASSERT_TRUE(queue->next(e, -1));
        // Events of different threads may mix freely. The kind, thread number plus one, picks the
        // counter, and within it the payloads have to rise by one from 0.
        auto& expected = nextExpected[e.kind - 1];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(e.payload), expected);
        ++expected;
    }
    for (auto& p : posters)
        p.join();
}

TEST(QuitSignals, SigtermAndSigintBecomeQuitRequests)
{
    auto queue = createHeadlessQueue();
    ASSERT_TRUE(routeQuitSignals(*queue));

    for (int signalNumber : { SIGTERM, SIGINT })
    {
        // Without the routing set up above, the default action of either signal would end the test
        // process.
        ASSERT_EQ(raise(signalNumber), 0);
        Event e;
        ASSERT_TRUE(queue->next(e, testsupport::waitLimitMs)) << "signal " << signalNumber;
        EXPECT_EQ(e.kind, uint32_t(quitRequestKind));
    }

    stopRoutingQuitSignals();
    // The previous (default) handlers are back.
    struct sigaction current
    {};
    // A null new action changes nothing and just reads the current one.
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}
