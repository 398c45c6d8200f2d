// Tasks run through the main window: a modal run keeps the message loop
// turning until the task has ended; others belong to the task thread.

#include "library/core/MessageManager.h"
#include "misc/Task.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace VOKA;

namespace
{
/** Asks the message thread for something and waits for the answer. */
struct AskingTask : public Task
{
    AskingTask() : Task("asking") {}
    ~AskingTask() override { ++deletions; }

    void run() override
    {
        answer = (int) (size_t) MessageManager::getInstance()->runOnMessageThread(
            [](void* p) -> void* {
                *static_cast<std::thread::id*>(p) = std::this_thread::get_id();
                return (void*) (size_t) 42;
            },
            &messageThreadSeen);
    }

    std::atomic<int> answer { 0 };
    std::thread::id messageThreadSeen;
    static std::atomic<int> deletions;
};
std::atomic<int> AskingTask::deletions { 0 };
} // namespace

TEST(MainWindowTaskTest, AModalTaskIsServedByTheMessageLoopUntilItEnds)
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;

    AskingTask task;
    window.runTask(&task, true);
    EXPECT_EQ(task.answer.load(), 42);
    EXPECT_EQ(task.messageThreadSeen, std::this_thread::get_id());
    EXPECT_EQ(AskingTask::deletions.load(), 0) << "the caller keeps a modal task";
}

TEST(MainWindowTaskTest, ATaskThatIsNotModalBelongsToTheTaskThread)
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    AskingTask::deletions = 0;
    {
        MainWindow window;
        window.runTask(new AskingTask(), false);
        pump.runUntil([] { return AskingTask::deletions.load() == 1; });
        window.runTask(nullptr, false);
    }
    EXPECT_EQ(AskingTask::deletions.load(), 1);
}
