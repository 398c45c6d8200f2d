#include "misc/Task.h"

#include "library/core/Logger.h"
#include "library/core/Time.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{
/** What the tasks of one test did, in order. */
struct Journal
{
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;

    void add(const std::string& e, std::thread::id id = std::thread::id())
    {
        const std::lock_guard<std::mutex> g(m);
        events.push_back(e);
        if (id != std::thread::id())
            threads.push_back(id);
        cv.notify_all();
    }

    bool waitFor(const std::string& e)
    {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::milliseconds(testsupport::waitLimitMs), [&] {
            for (auto& x : events)
                if (x == e)
                    return true;
            return false;
        });
    }

    /** The events in alphabetical order, for events of two threads. */
    std::string sorted()
    {
        const std::lock_guard<std::mutex> g(m);
        auto copy = events;
        std::sort(copy.begin(), copy.end());
        std::string s;
        for (auto& e : copy)
            s += (s.empty() ? "" : " ") + e;
        return s;
    }

    std::string joined()
    {
        const std::lock_guard<std::mutex> g(m);
        std::string s;
        for (auto& e : events)
            s += (s.empty() ? "" : " ") + e;
        return s;
    }
};

/** Records running and being deleted; with a gate it runs until the gate
    opens or it is asked to stop. */
class RecordingTask : public Task
{
public:
    RecordingTask(const char* name, Journal& j, std::atomic<bool>* gate = nullptr, bool throws = false)
        : Task(name), journal(j), gate(gate), throws(throws)
    {}

    ~RecordingTask() override { journal.add("~" + std::string(getName().toCString())); }

    void run() override
    {
        const std::string n(getName().toCString());
        journal.add(n, std::this_thread::get_id());

        if (gate != nullptr)
        {
            while (!gate->load() && !shouldStop())
                std::this_thread::yield();
            journal.add(shouldStop() ? n + ":stopped" : n + ":opened");
        }

        progress = 0.5f;
        if (throws)
            throw std::runtime_error("task failed");
    }

    float getProgress() override { return progress.load(); }

    Journal& journal;
    std::atomic<bool>* gate;
    bool throws;
    std::atomic<float> progress { 0.0f };
};
} // namespace

TEST(TaskThreadTest, TasksRunInTheOrderAddedOnOneThread)
{
    Journal j;
    TaskThread thread;
    RecordingTask a("A", j), b("B", j), c("C", j);

    thread.addTask(&a, false);
    thread.addTask(&b, false);
    thread.addTask(&c, false);

    EXPECT_TRUE(thread.waitForTask(&c, -1));
    EXPECT_TRUE(thread.isTaskFinished(&a));
    EXPECT_EQ(j.joined(), "A B C");
    ASSERT_EQ(j.threads.size(), 3u);
    EXPECT_EQ(j.threads[0], j.threads[1]);
    EXPECT_EQ(j.threads[1], j.threads[2]);
    EXPECT_NE(j.threads[0], std::this_thread::get_id());
}

TEST(TaskThreadTest, RemovedQueuedTaskNeverRunsAndRemovedRunningTaskIsStoppedThenDeleted)
{
    Journal j;
    std::atomic<bool> gate { false };
    TaskThread thread;

    auto* running = new RecordingTask("running", j, &gate);
    auto* queued = new RecordingTask("queued", j);
    thread.addTask(running, true);
    thread.addTask(queued, true);
    ASSERT_TRUE(j.waitFor("running"));

    EXPECT_EQ(thread.getNumQueuedTasks(), 1);
    EXPECT_EQ(thread.getQueuedTask(0), queued);
    EXPECT_EQ(thread.getQueuedTask(1), nullptr);
    EXPECT_EQ(thread.getCurrentTask(), running);
    EXPECT_EQ(thread.getCurrentTaskName(), String("running"));

    thread.removeTask(queued); // deleted at once, never run
    EXPECT_EQ(j.joined(), "running ~queued");
    EXPECT_EQ(thread.getNumQueuedTasks(), 0);

    thread.removeTask(running); // asked to stop; deleted once it returns
    ASSERT_TRUE(j.waitFor("~running"));
    EXPECT_EQ(j.joined(), "running ~queued running:stopped ~running");
    EXPECT_TRUE(thread.waitForTask(running, testsupport::waitLimitMs));
    EXPECT_EQ(thread.getCurrentTaskName(), String());
    EXPECT_EQ(thread.getCurrentTaskProgress(), 0.0f);
}

// A modal run waits while the thread is busy and then destroys its task: the
// thread must never look idle while the task moves from the queue to it.
TEST(TaskThreadTest, TheThreadIsBusyFromAddingATaskUntilItEnds)
{
    Journal j;
    TaskThread thread;
    for (int i = 0; i < 200; ++i)
    {
        std::atomic<bool> gate { false };
        RecordingTask task("gated", j, &gate);
        thread.addTask(&task, false);
        bool busy = true, busyByCounts = true;
        while (thread.getCurrentTask() != &task)
        {
            busy = busy && thread.isBusy();
            // the two counts read queue first, as a caller without the lock must
            const bool queued = thread.getNumQueuedTasks() > 0;
            busyByCounts = busyByCounts && (queued || thread.getCurrentTask() != nullptr);
        }
        EXPECT_TRUE(busy) << i;
        EXPECT_TRUE(busyByCounts) << i;
        EXPECT_TRUE(thread.isBusy()) << i;
        gate = true;
        ASSERT_TRUE(thread.waitForTask(&task, -1));
        EXPECT_FALSE(thread.isBusy()) << i;
    }
}

// A caller waiting for "no work" reads the running task and then the count:
// as one task ends and the next one starts, neither may read empty.
TEST(TaskThreadTest, BetweenTwoTasksTheThreadNeverLooksIdle)
{
    Journal j;
    TaskThread thread;
    for (int i = 0; i < 200; ++i)
    {
        std::atomic<bool> gateA { false }, gateB { false };
        RecordingTask a("A", j, &gateA), b("B", j, &gateB);
        thread.addTask(&a, false);
        thread.addTask(&b, false);
        while (thread.getCurrentTask() != &a)
            std::this_thread::yield();

        gateA = true;
        bool seenIdle = false;
        Task* running = &a;
        while (running == &a)
        {
            running = thread.getCurrentTask();
            seenIdle = seenIdle || (running == nullptr && thread.getNumQueuedTasks() == 0);
        }
        EXPECT_FALSE(seenIdle) << i;
        EXPECT_EQ(running, &b) << i;

        gateB = true;
        ASSERT_TRUE(thread.waitForTask(&b, -1));
    }
}

TEST(TaskThreadTest, WaitForTaskAnswersAtOnceForNullAndFinishedTasksAndTimesOut)
{
    Journal j;
    std::atomic<bool> gate { false };
    TaskThread thread;
    RecordingTask neverAdded("never", j);

    EXPECT_TRUE(thread.waitForTask(nullptr, 0));
    EXPECT_TRUE(thread.waitForTask(&neverAdded, 0));

    RecordingTask blocked("blocked", j, &gate);
    RecordingTask waiting("waiting", j);
    thread.addTask(&blocked, false);
    thread.addTask(&waiting, false);
    ASSERT_TRUE(j.waitFor("blocked"));

    const uint32 before = Time::getMillisecondCounter();
    EXPECT_FALSE(thread.waitForTask(&blocked, 0));
    EXPECT_FALSE(thread.waitForTask(&waiting, 0)); // queued counts as not finished
    EXPECT_GE(Time::getMillisecondCounter() - before, 2u);
    EXPECT_FALSE(thread.isTaskFinished(&blocked));
    EXPECT_NEAR(thread.getCurrentTaskProgress(), 0.0f, 0.0f);

    gate = true;
    EXPECT_TRUE(thread.waitForTask(&waiting, -1));
    EXPECT_TRUE(thread.isTaskFinished(&blocked));
}

TEST(TaskThreadTest, RemoveAllTasksDropsTheQueueAndStopsTheRunningTaskOnlyWhenAsked)
{
    for (bool stop : { false, true })
    {
        SCOPED_TRACE(stop);
        Journal j;
        std::atomic<bool> gate { false };
        TaskThread thread;

        auto* running = new RecordingTask("running", j, &gate);
        thread.addTask(running, true);
        thread.addTask(new RecordingTask("q1", j), true);
        RecordingTask notOwned("q2", j);
        thread.addTask(&notOwned, false);
        ASSERT_TRUE(j.waitFor("running"));

        // Without a stop the running task must finish by itself.
        std::thread opener;
        if (!stop)
            opener = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                gate = true;
            });

        EXPECT_TRUE(thread.removeAllTasks(stop, testsupport::waitLimitMs));
        if (opener.joinable())
            opener.join();

        EXPECT_EQ(thread.getNumQueuedTasks(), 0);
        // q1 and q2 never ran; the queue is dropped while the task runs on.
        EXPECT_EQ(j.sorted(), stop ? "running running:stopped ~q1 ~running" : "running running:opened ~q1 ~running");
    }
}

TEST(TaskThreadTest, RemoveAllTasksTimesOutOnATaskThatKeepsRunning)
{
    Journal j;
    std::atomic<bool> gate { false };
    TaskThread thread;
    RecordingTask stubborn("stubborn", j, &gate);
    thread.addTask(&stubborn, false);
    ASSERT_TRUE(j.waitFor("stubborn"));

    EXPECT_FALSE(thread.removeAllTasks(false, 20));
    gate = true;
    EXPECT_TRUE(thread.waitForTask(&stubborn, -1));
}

TEST(TaskThreadTest, RemoveTasksNamedTakesEveryQueuedOneAndStopsTheRunningOne)
{
    Journal j;
    std::atomic<bool> gate { false };
    TaskThread thread;

    thread.addTask(new RecordingTask("scan", j, &gate), true);
    ASSERT_TRUE(j.waitFor("scan"));
    thread.addTask(new RecordingTask("scan", j), true);
    thread.addTask(new RecordingTask("other", j), true);
    thread.addTask(new RecordingTask("scan", j), true);

    thread.removeTasksNamed("scan");
    EXPECT_EQ(thread.getNumQueuedTasks(), 1);
    ASSERT_TRUE(j.waitFor("~other"));
    EXPECT_EQ(j.joined(), "scan ~scan ~scan scan:stopped ~scan other ~other");
}

TEST(TaskThreadTest, AnExceptionFromATaskIsSwallowedAndTheNextTaskRuns)
{
    Journal j;
    TaskThread thread;
    thread.addTask(new RecordingTask("throws", j, nullptr, true), true);
    RecordingTask next("next", j);
    thread.addTask(&next, false);

    EXPECT_TRUE(thread.waitForTask(&next, -1));
    EXPECT_EQ(j.joined(), "throws ~throws next");
}

TEST(TaskThreadTest, AddTaskWakesAnIdleThreadAtOnce)
{
    Journal j;
    TaskThread thread;
    RecordingTask first("first", j), second("second", j);

    thread.addTask(&first, false);
    ASSERT_TRUE(thread.waitForTask(&first, -1));
    // Let the thread settle into its 2000 ms idle wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto start = std::chrono::steady_clock::now();
    thread.addTask(&second, false);
    ASSERT_TRUE(thread.waitForTask(&second, -1));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 1500);
}

TEST(TaskThreadTest, DestroyingTheThreadStopsTheRunningTaskAndDeletesTheQueue)
{
    Journal j;
    std::atomic<bool> gate { false };
    {
        TaskThread thread;
        thread.addTask(new RecordingTask("running", j, &gate), true);
        ASSERT_TRUE(j.waitFor("running"));
        thread.addTask(new RecordingTask("queued", j), true);
        thread.addTask(nullptr, true);
        thread.removeTask(nullptr);
    }
    EXPECT_EQ(j.sorted(), "running running:stopped ~queued ~running");
}

namespace
{
/** Keeps the lines logged while it is installed. */
class CapturingLogger : public Logger
{
public:
    CapturingLogger() { Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { Logger::setCurrentLogger(nullptr); }

    void logMessage(const String& message) override
    {
        const std::lock_guard<std::mutex> g(m);
        lines.push_back(message.toCString());
        if (message.contains("still waiting for task"))
            ++waitLines;
    }

    int countWaitLines()
    {
        const std::lock_guard<std::mutex> g(m);
        return waitLines;
    }

private:
    std::mutex m;
    std::vector<std::string> lines;
    int waitLines = 0;
};

/** Ignores its stop request: it moves the virtual clock on until its owner
    logs that it is still waiting, or until its owner is gone. */
class LateStoppingTask : public Task
{
public:
    LateStoppingTask(Journal& j, testsupport::VirtualClock& clock, CapturingLogger& log, std::atomic<bool>& ownerGone)
        : Task("late"), journal(j), clock(clock), log(log), ownerGone(ownerGone)
    {}

    void run() override
    {
        journal.add("late");
        while (!shouldStop())
            std::this_thread::yield();

        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::waitLimitMs);
        while (log.countWaitLines() == 0 && !ownerGone.load() && std::chrono::steady_clock::now() < giveUp)
        {
            clock.advance(5);
            std::this_thread::yield();
        }
        journal.add("late:ended");
    }

    Journal& journal;
    testsupport::VirtualClock& clock;
    CapturingLogger& log;
    std::atomic<bool>& ownerGone;
};
} // namespace

TEST(TaskThreadTest, DestroyingTheThreadWaitsForATaskThatStopsLateAndLogsItOnce)
{
    // The thread's time-outs read the virtual clock, which only the task
    // moves; once the owner is deleted the task ends, and the thread then
    // returns through the queue and lock of its owner.
    testsupport::VirtualClock clock;
    CapturingLogger log;
    Journal j;
    std::atomic<bool> ownerGone { false };
    LateStoppingTask task(j, clock, log, ownerGone);

    auto thread = std::make_unique<TaskThread>();
    thread->addTask(&task, false);
    ASSERT_TRUE(j.waitFor("late"));
    thread.reset();
    j.add("deleted");
    ownerGone = true;

    EXPECT_EQ(log.countWaitLines(), 1);
    EXPECT_EQ(j.joined(), "late late:ended deleted") << "the owner outlives its running task";
}

namespace
{
// The task at whose hand-over the thread is asked to exit.
std::atomic<Task*> exitAskedAt { nullptr };

void askExitAtHandOver(TaskThread& thread, Task* next)
{
    if (next == exitAskedAt.load())
        thread.requestExit();
}
} // namespace

// An exit asked for just after the thread made the next task current: that
// task is not lost. It runs as a stopped task, and is deleted when the thread
// owns it, and nothing stays current.
TEST(TaskThreadTest, ATaskHandedOverAsTheThreadIsAskedToExitEndsAsAStoppedTask)
{
    struct Case
    {
        bool owned;
        const char* journal;
    } cases[] = { { true, "A A:opened ~A B B:stopped ~B" }, { false, "A A:opened B B:stopped" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.owned ? "owned by the thread" : "owned by the caller");
        Journal j;
        std::atomic<bool> aGate { false }, bGate { false };
        auto* a = new RecordingTask("A", j, &aGate);
        auto* b = new RecordingTask("B", j, &bGate);
        // however the case ends, no later test may meet the hook or a task it points at
        struct HookCleared
        {
            ~HookCleared()
            {
                TaskThread::setHandOverHookForTesting(nullptr);
                exitAskedAt = nullptr;
            }
        } clearHookAtEnd;
        exitAskedAt = b;
        TaskThread::setHandOverHookForTesting(askExitAtHandOver);
        {
            TaskThread thread;
            thread.addTask(a, c.owned);
            ASSERT_TRUE(j.waitFor("A"));
            thread.addTask(b, c.owned); // queued while A runs: handed over as A ends
            aGate = true;
            const bool ended = thread.waitForExit(testsupport::waitLimitMs);
            bGate = true; // a B that ran without its stop still ends
            TaskThread::setHandOverHookForTesting(nullptr);
            ASSERT_TRUE(ended);

            EXPECT_EQ(j.joined(), c.journal);
            EXPECT_EQ(thread.getCurrentTask(), nullptr);
            EXPECT_TRUE(thread.isTaskFinished(b));
            EXPECT_FALSE(thread.isBusy());
        }
        if (!c.owned)
        {
            delete a;
            delete b;
        }
    }
}

TEST(TaskTest, NamesAndProgress)
{
    Journal j;
    RecordingTask t("a", j);
    EXPECT_EQ(t.getName(), String("a"));
    t.setName("b");
    EXPECT_EQ(t.getName(), String("b"));
    EXPECT_FALSE(t.shouldStop());
    EXPECT_EQ(t.getProgress(), 0.0f);
}
