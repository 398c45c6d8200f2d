#include "platform/events/EventQueue.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>

using namespace platform::events;

namespace
{

// A native source made of a pipe: each byte written is one native event.
class PipeSource : public NativeEventSource
{
public:
    PipeSource() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~PipeSource() override
    {
        close(fds[0]);
        close(fds[1]);
    }

    void send(char byte) { EXPECT_EQ(write(fds[1], &byte, 1), 1); }

    int getPollDescriptor() override { return fds[0]; }
    bool dispatchPending() override
    {
        bool any = false;
        char byte;
        while (read(fds[0], &byte, 1) == 1)
        {
            handled.push_back(byte);
            threads.push_back(std::this_thread::get_id());
            any = true;
        }
        return any;
    }

    std::string handled;
    std::vector<std::thread::id> threads;

private:
    int fds[2] { -1, -1 };
};

void* tag(uintptr_t n) { return reinterpret_cast<void*>(n); }

// The queue contract without a source is checked with the other backends.

TEST(PollingEventQueue, NativeEventsAreHandledByTheWaiterAndEndItsWait)
{
    PipeSource source;
    auto queue = createPollingQueue(&source);

    std::thread sender([&] { source.send('a'); });
    Event e;
    EXPECT_FALSE(queue->next(e, -1)) << "returns after handling, without a posted event";
    sender.join();
    EXPECT_EQ(source.handled, "a");
    EXPECT_EQ(source.threads[0], std::this_thread::get_id());

    // Native events already waiting are handled before a posted one is returned.
    source.send('b');
    queue->post(9, tag(9));
    ASSERT_TRUE(queue->next(e, 0));
    EXPECT_EQ(e.kind, 9u);
    EXPECT_EQ(source.handled, "ab");
}

TEST(PollingEventQueue, FollowsTheInstalledSource)
{
    PipeSource first, second;
    auto queue = createPollingQueue();
    setNativeEventSource(&first);

    first.send('1');
    Event e;
    queue->next(e, 0);
    EXPECT_EQ(first.handled, "1");

    // A waiter moves over to a source installed while it waits.
    std::thread swapper([&] {
        setNativeEventSource(&second);
        second.send('2');
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::waitLimitMs);
    while (second.handled.empty() && std::chrono::steady_clock::now() < deadline)
        queue->next(e, 100);
    swapper.join();
    EXPECT_EQ(second.handled, "2");

    clearNativeEventSource(&first); // not the installed one: no change
    second.send('3');
    queue->next(e, 0);
    EXPECT_EQ(second.handled, "23");
    clearNativeEventSource(&second);
    second.send('4');
    queue->next(e, 0);
    EXPECT_EQ(second.handled, "23");
}

// A program keeps its display's source and the message queue that follows
// it in statics of its own, which exit() destroys in any order with the
// event code's statics. Each still leaves the source behind.
class SourceThatLeaves : public PipeSource
{
public:
    ~SourceThatLeaves() override { clearNativeEventSource(this); }
};
std::unique_ptr<EventQueue> staticFollower;
std::unique_ptr<SourceThatLeaves> staticSource;

void installStaticsAndExit()
{
    staticFollower = createPollingQueue();
    staticSource = std::make_unique<SourceThatLeaves>();
    setNativeEventSource(staticSource.get());
    std::exit(0);
}

TEST(PollingEventQueue, ASourceAndAQueueDestroyedByExitLeaveCleanly)
{
    EXPECT_EXIT(installStaticsAndExit(), testing::ExitedWithCode(0), "");
}

} // namespace
