/*
 * Posts messages from one or several threads and checks what is delivered, in what order, and that
 * each traced message is freed. The tests make a MessagePump first and let it dispatch on the
 * test's own thread, which is the message thread; worker threads only post or make blocking calls.
 * RecordingListener notes what it is given and TracedMessage counts deletions, so a dropped
 * message shows up as freed but not recorded. The scenarios that stop the loop report through the
 * exit code of a child process instead of through test assertions.
 */
#include "library/core/ListenerHandle.h"
#include "library/core/MessageManager.h"
#include "library/core/Time.h"
#include "library/native/MessageQueueGlue.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{

/** A message that reports its own deletion. */
class TracedMessage : public Message
{
public:
    TracedMessage(int a, int b, std::atomic<int>* deletions) : Message(a, b, 0, nullptr), deletions(deletions) {}
    ~TracedMessage() override
    {
        if (deletions != nullptr)
            ++*deletions;
    }
    // Not owned: the counter must outlive each message that points at it. It is atomic because
    // posting, dropping and delivering can free messages on different threads.
    std::atomic<int>* deletions;
};

// The vector has no lock. Deliveries come on the message thread, and the tests read it from that
// same thread.
class RecordingListener : public MessageListener
{
public:
    void handleMessage(const Message& m) override
    {
        EXPECT_TRUE(MessageManager::getInstance()->onMessageThread());
        // Recorded before the throw below, so a delivery that throws still counts as received.
        received.push_back({ m.intParameter1, m.intParameter2 });
        if (throwOnDelivery)
            throw std::runtime_error("from a handler");
    }
    std::vector<std::pair<int, int>> received;
    bool throwOnDelivery = false;
};

} // namespace

TEST(MessageManager, MessagesFromFourThreadsArriveInEachThreadsOrder)
{
    testsupport::MessagePump pump;
    RecordingListener listener;
    constexpr int threads = 4, perThread = 300;

    std::vector<std::thread> posters;
    // The thread number is captured by value because the loop changes it while earlier posters are
    // already running.
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                listener.postMessage(new Message(t, i, 0, nullptr));
        });

    // The pump goes on until 4 x 300 = 1200 messages have arrived.
    ASSERT_TRUE(pump.runUntil([&] { return listener.received.size() == size_t(threads * perThread); }));
    for (auto& p : posters)
        p.join();

    // Holds the sequence number expected next from each thread. Threads may interleave freely:
    // (0,0), (2,0), (0,1) passes, but (0,1) ahead of (0,0) fails because 0 was expected. A lost or
    // doubled message breaks the count in the same way.
    std::vector<int> next(threads, 0);
    for (auto [thread, sequence] : listener.received)
        EXPECT_EQ(sequence, next[size_t(thread)]++) << "thread " << thread;
}

TEST(MessageManager, AMessageToADeletedListenerIsDroppedAndFreed)
{
    testsupport::MessagePump pump;
    std::atomic<int> deletions { 0 };
    auto* listener = new RecordingListener();
    // Its message is queued behind the one for the deleted listener, so receiving it shows that
    // dispatch went on past the drop.
    RecordingListener witness;

    listener->postMessage(new TracedMessage(1, 0, &deletions));
    witness.postMessage(new TracedMessage(2, 0, &deletions));
    EXPECT_TRUE(MessageListener::isValidMessageListener(listener));
    // Nothing has been dispatched yet, so the first message is still waiting when its listener
    // goes.
    delete listener;
    EXPECT_FALSE(MessageListener::isValidMessageListener(listener));

    pump.dispatchPending();
    EXPECT_EQ(deletions.load(), 2) << "both messages freed";
    ASSERT_EQ(witness.received.size(), 1u);
}

// Listeners are freed and made again all the time, often at the same address:
// what was meant for the old one must not reach the new one.
TEST(MessageManager, AMessageToADeletedListenerNeverReachesANewListenerAtItsAddress)
{
    testsupport::MessagePump pump;
    std::atomic<int> deletions { 0 };
    // A fixed buffer makes the reuse of the address certain instead of leaving it to the
    // allocator.
    alignas(RecordingListener) unsigned char storage[sizeof(RecordingListener)];

    auto* old = new (storage) RecordingListener();
    old->postMessage(new TracedMessage(1, 0, &deletions));
    // Ends the listener's life but keeps its storage, with message 1 still queued for that
    // address.
    old->~RecordingListener();
    auto* successor = new (storage) RecordingListener();
    ASSERT_EQ(static_cast<void*>(successor), static_cast<void*>(old));
    successor->postMessage(new TracedMessage(2, 0, &deletions));

    pump.dispatchPending();
    EXPECT_EQ(deletions.load(), 2) << "both messages freed";
    ASSERT_EQ(successor->received.size(), 1u) << "only its own message";
    // The size alone would also be 1 if the wrong message had come through; the parameter 2 shows
    // it was the successor's.
    EXPECT_EQ(successor->received[0].first, 2);
    // An object built in a buffer is not destroyed with it, so the destructor has to be called by
    // hand.
    successor->~RecordingListener();
}

TEST(ListenerHandle, TellsADeletedListenerFromANewOneAtItsAddress)
{
    alignas(RecordingListener) unsigned char storage[sizeof(RecordingListener)];
    auto* old = new (storage) RecordingListener();
    ListenerHandle<RecordingListener> handle(old);
    // Copied while the listener lives, to check that a copy notices the deletion as well as the
    // handle it came from.
    ListenerHandle<RecordingListener> copy(handle);
    EXPECT_EQ(handle.get(), old);
    EXPECT_TRUE(copy.refersTo(old));

    old->~RecordingListener();
    EXPECT_FALSE(handle.isAlive());
    EXPECT_EQ(copy.get(), nullptr);

    auto* successor = new (storage) RecordingListener();
    EXPECT_FALSE(handle.isAlive()) << "the newcomer at the same address is another listener";
    EXPECT_FALSE(copy.refersTo(successor));
    const ListenerHandle<RecordingListener> fresh(successor);
    EXPECT_TRUE(fresh.refersTo(successor));
    EXPECT_NE(successor->getListenerSerial(), 0u);

    // Assigning gives a handle whose listener is gone a new one to follow. From here both handles
    // track the successor, so both must report its end.
    copy = fresh;
    EXPECT_EQ(copy.get(), successor);
    successor->~RecordingListener();
    EXPECT_FALSE(fresh.isAlive());
    EXPECT_FALSE(copy.isAlive());
    EXPECT_EQ(ListenerHandle<RecordingListener>().get(), nullptr);
}

TEST(MessageManager, AThrowingHandlerDoesNotStopTheLoop)
{
    testsupport::MessagePump pump;
    RecordingListener listener;
    listener.throwOnDelivery = true;
    listener.postMessage(new Message(1, 0, 0, nullptr));
    // The flag stays set, so both deliveries throw. The second can only be recorded if the loop
    // outlived the first exception.
    listener.postMessage(new Message(2, 0, 0, nullptr));
    pump.dispatchPending();
    EXPECT_EQ(listener.received.size(), 2u);
}

TEST(MessageManager, DispatchPendingTakesOnlyWhatWaitsAndKeepsTheDepth)
{
    testsupport::MessagePump pump;
    RecordingListener listener;
    auto* manager = MessageManager::getInstance();
    for (int i = 0; i < 3; ++i)
        listener.postMessage(new Message(i, 0, 0, nullptr));

    // Compared with the value before the call, not with a fixed number, so the test does not
    // depend on the depth the pump starts with.
    const int depth = manager->getDispatchDepth();
    manager->dispatchPendingMessages(10);
    EXPECT_EQ(listener.received.size(), 3u);
    EXPECT_EQ(manager->getDispatchDepth(), depth);
}

TEST(MessageManager, RunOnMessageThreadReturnsTheFunctionsValue)
{
    testsupport::MessagePump pump;
    auto* manager = MessageManager::getInstance();

    static int value;
    // Assigned on each run, since a static would keep its 43 from the run before if the test is
    // repeated in one process.
    value = 41;
    // Captures nothing and reaches the value only through its argument, which it returns so that
    // the caller can check that the pointer came back.
    auto increment = [](void* p) -> void* {
        EXPECT_TRUE(MessageManager::getInstance()->onMessageThread());
        ++*static_cast<int*>(p);
        return p;
    };

    // On the message thread: called directly.
    EXPECT_EQ(manager->runOnMessageThread(increment, &value), &value);
    EXPECT_EQ(value, 42);

    // From a worker: waits until the loop has run it.
    std::atomic<void*> result { nullptr };
    std::atomic<bool> done { false };
    // The worker blocks until the message thread runs its call, so the test has to pump before it
    // joins; joining first would leave both threads waiting.
    std::thread worker([&] {
        result = manager->runOnMessageThread(increment, &value);
        done = true;
    });
    ASSERT_TRUE(pump.runUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), &value);
    EXPECT_EQ(value, 43);
}

TEST(MessageManager, ACallThatThrowsReleasesItsCallerWithNull)
{
    testsupport::MessagePump pump;
    auto* manager = MessageManager::getInstance();
    std::atomic<bool> done { false };
    // Starts as a non-null pointer, so the null checked at the end must have come from the call.
    std::atomic<void*> result { &done };
    std::thread worker([&] {
        result = manager->runOnMessageThread([](void*) -> void* { throw std::runtime_error("x"); }, nullptr);
        done = true;
    });
    ASSERT_TRUE(pump.runUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), nullptr);
}

TEST(MessageManager, ListenersMadeAndDeletedOnManyThreadsDuringDelivery)
{
    testsupport::MessagePump pump;
    RecordingListener steady;
    std::atomic<int> deletions { 0 };
    std::atomic<bool> finished { false };

    std::vector<std::thread> churners;
    for (int t = 0; t < 4; ++t)
        churners.emplace_back([&] {
            // Registering and unregistering while the message thread looks
            // listeners up: the registry must stay whole.
            for (int i = 0; i < 400; ++i)
            {
                auto* l = new RecordingListener();
                EXPECT_TRUE(MessageListener::isValidMessageListener(l));
                // This listener is never sent anything; it exists only to change the registry
                // while deliveries to the steady one are being looked up.
                delete l;
                steady.postMessage(new TracedMessage(1, 0, &deletions));
            }
        });
    // Joining here would stop the test thread from pumping, so another thread does it. The flag is
    // set after the last join, when no more posts can come.
    std::thread joiner([&] {
        for (auto& c : churners)
            c.join();
        finished = true;
    });

    ASSERT_TRUE(pump.runUntil([&] { return finished.load() && deletions.load() == 1600; }));
    joiner.join();
    // The 4 x 400 deletions would also be reached by dropping messages; this shows that each was
    // delivered.
    EXPECT_EQ(steady.received.size(), 1600u);
}

//==============================================================================
// Stopping the loop is for good, so each of these runs in a child process.
namespace
{

// Exits without unwinding, so the pump and listeners on the scenario's stack are not destroyed.
[[noreturn]] void finish(bool ok, const char* what)
{
    if (!ok)
        std::fprintf(stderr, "FAILED: %s\n", what);
    std::fflush(stderr);
    std::exit(ok ? 0 : 1);
}

// Ends the child with code 1 at the first failed condition and prints the condition's text, so
// that the parent's check for exit code 0 fails.
#define CHILD_CHECK(condition)                                                                                         \
    if (!(condition))                                                                                                  \
    finish(false, #condition)

// The order matters: the stop is queued first, then the call behind it, and only then does the
// loop run. That leaves the call pending when the loop ends.
void stopScenario()
{
    testsupport::MessagePump pump;
    auto* manager = MessageManager::getInstance();
    RecordingListener listener;
    std::atomic<int> deletions { 0 };

    // A call still queued behind the stop message is failed, not left waiting.
    std::atomic<bool> callerBack { false };
    // Non-null at the start, so that a null result proves the call was answered.
    std::atomic<void*> callResult { &callerBack };
    std::atomic<bool> called { false };

    CHILD_CHECK(manager->stopDispatchLoop(false));
    CHILD_CHECK(manager->isQuitPosted());
    CHILD_CHECK(!manager->stopDispatchLoop(false)); // second stop answers false

    std::thread caller([&] {
        bool ran = true;
        callResult = native::callOnMessageThread(
            [](void* p) -> void* {
                static_cast<std::atomic<bool>*>(p)->store(true);
                return p;
            },
            &called, ran);
        callerBack = true;
    });
    // Let the call reach the queue before the loop takes the stop message.
    while (native::messageQueue().size() < 2)
        native::waitForSystemEvent(10);

    // New posts after the stop are deleted at once.
    listener.postMessage(new TracedMessage(5, 0, &deletions));
    // The count is 1 before the loop has run, so the post itself deleted the message.
    CHILD_CHECK(deletions.load() == 1);

    // Runs the loop: it ends at the stop message.
    manager->runDispatchLoop();
    CHILD_CHECK(manager->hasStopMessageBeenReceived());
    CHILD_CHECK(!manager->shouldTerminateAfterLoop());
    // Returns only if ending the loop released the blocked caller.
    caller.join();
    CHILD_CHECK(callerBack.load());
    CHILD_CHECK(callResult.load() == nullptr);
    CHILD_CHECK(!called.load());

    // After the stop, a synchronous call from a worker answers null at once.
    std::atomic<void*> late { &callerBack };
    // No loop is running and the thread is joined on the spot, so a call that waited would hang
    // here.
    std::thread([&] { late = manager->runOnMessageThread([](void* p) { return p; }, &deletions); }).join();
    CHILD_CHECK(late.load() == nullptr);

    CHILD_CHECK(!manager->dispatchNextMessage());
    listener.postMessage(new TracedMessage(6, 0, &deletions));
    CHILD_CHECK(deletions.load() == 2);
    // Neither 5 nor 6 was delivered, although both were freed.
    CHILD_CHECK(listener.received.empty());
    finish(true, "");
}

// Counterpart to the false flag in stopScenario: the argument given to the stop must be readable
// once the loop has ended.
void terminateFlagScenario()
{
    testsupport::MessagePump pump;
    auto* manager = MessageManager::getInstance();
    CHILD_CHECK(manager->stopDispatchLoop(true));
    manager->runDispatchLoop();
    CHILD_CHECK(manager->shouldTerminateAfterLoop());
    finish(true, "");
}

} // namespace

TEST(MessageManagerDeathTest, AfterTheStopPostsAreDeletedAndCallsFail)
{
    // This style starts the test program afresh for the child instead of continuing from a plain
    // fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stopScenario(), testing::ExitedWithCode(0), "");
}

TEST(MessageManagerDeathTest, TheStopMessageCarriesTheTerminateFlag)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(terminateFlagScenario(), testing::ExitedWithCode(0), "");
}

//==============================================================================
namespace
{
// At namespace scope because the hook lambdas capture nothing.
std::atomic<int> shows { 0 }, hides { 0 };
std::atomic<bool> buttonDown { false };

// Moves the virtual clock from inside its own delivery, so time passes while the message thread
// cannot get to the next message. The clock is held by reference and must outlive the handler.
class StuckHandler : public MessageListener
{
public:
    explicit StuckHandler(testsupport::VirtualClock& clock) : clock(clock) {}

    // Plays the timer thread's checks while this handler keeps the message
    // thread busy.
    void handleMessage(const Message&) override
    {
        auto* manager = MessageManager::getInstance();
        manager->checkBusyCursor();
        for (int i = 0; i < 4; ++i)
        {
            clock.advance(410);
            Time::getMillisecondCounter();
            manager->checkBusyCursor();
            showsSeen.push_back(shows.load());
        }
    }

    testsupport::VirtualClock& clock;
    std::vector<int> showsSeen;
};
} // namespace

TEST(MessageManager, TheWaitCursorShowsWhileAHandlerIsStuckAndGoesAfterward)
{
    testsupport::MessagePump pump;
    auto* manager = MessageManager::getInstance();
    const auto oldHooks = MessageManager::getBusyCursorHooks();
    MessageManager::BusyCursorHooks hooks;
    hooks.showWaitCursor = [] { ++shows; };
    hooks.hideWaitCursor = [] { ++hides; };
    hooks.isMouseButtonDown = [] { return buttonDown.load(); };
    MessageManager::setBusyCursorHooks(hooks);
    // These counters outlast a test, so each run starts them from zero.
    shows = hides = 0;

    StuckHandler stuck(pump.clock());
    RecordingListener next;

    // Must be queued ahead of the other message, whose delivery is what hides the cursor.
    stuck.postMessage(new Message());
    next.postMessage(new Message());
    pump.dispatchPending();
    // 410 ms after the first check: not yet; 820 ms: shown, once.
    EXPECT_EQ(stuck.showsSeen, (std::vector<int> { 0, 1, 1, 1 }));
    EXPECT_EQ(hides.load(), 1) << "the next delivered message hides it";
    EXPECT_FALSE(manager->isWaitCursorShown());

    // Never while a mouse button is held (a drag), nor with the delay at 0.
    for (bool held : { true, false })
    {
        shows = 0;
        buttonDown = held;
        // Each round leaves one reason not to show the cursor: first the button is held with a
        // delay of 500, then the button is up with the delay at 0.
        manager->setWaitCursorDelay(held ? 500 : 0);
        StuckHandler again(pump.clock());
        again.postMessage(new Message());
        pump.dispatchPending();
        EXPECT_EQ(shows.load(), 0) << (held ? "button held" : "delay 0");
    }
    // The manager and the hooks are shared by the whole process, so they are put back for later
    // tests.
    buttonDown = false;
    manager->setWaitCursorDelay(500);
    MessageManager::setBusyCursorHooks(oldHooks);
}
