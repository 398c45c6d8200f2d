// Tasks run through the main window: a modal run keeps the message loop
// turning until the task has ended; others belong to the task thread.

#include "tests/misc/AppTestFixture.h"

#include "library/core/MessageManager.h"
#include "misc/Task.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/AcceleratorTable.h"
#include "ui/InterrupterComponent.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{
/** Asks the message thread for something and waits for the answer. */
struct AskingTask : public Task
{
    AskingTask() : Task("asking") {}
    ~AskingTask() override { ++deletions; }

    // Runs on the task thread and blocks there until the message thread has run the callback. The
    // 42 travels back as a pointer value and is cast to an int again, so an answer still at 0
    // means that the callback's result did not get through.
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
    // Needs no atomic: the callback writes it on the message thread, and the test reads it on that
    // same thread after runTask() has returned.
    std::thread::id messageThreadSeen;
    // Shared by all instances, so a count carries over from test to test. The stack task of the
    // first test raises it to 1 when its scope ends, which is why the second test sets it back to
    // 0.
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
    // Called on the thread that has to answer the task. If runTask() merely blocked here without
    // dispatching messages, the task would wait for the callback and the caller for the task, and
    // neither would go on.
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
        // The pump has to turn here, since the task's run() waits for this thread before it can
        // end and be deleted.
        pump.runUntil([] { return AskingTask::deletions.load() == 1; });
        window.runTask(nullptr, false);
    }
    EXPECT_EQ(AskingTask::deletions.load(), 1);
}

//==============================================================================
// Modal tasks under their overlay, in the started application.

namespace
{

/** A task whose steps run on the message thread, one after the other, while
    it runs; the test sets its progress and name from there. It can then
    keep running until it is asked to stop. */
struct ScriptedTask : public Task
{
    explicit ScriptedTask(const String& name) : Task(name) {}

    // run() holds a reference to the step it is passing on, so the vector must be filled before
    // the task starts and must not grow from inside a step.
    std::vector<std::function<void()>> steps;
    bool runUntilStopped = false;
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> sawStop { false };
    std::atomic<bool> started { false };
    std::atomic<int> stepsRun { 0 };

    float getProgress() override { return progress.load(); }

    void run() override
    {
        started = true;
        for (auto& step : steps)
        {
            // A stop request is looked at between steps; a step that is already on the message
            // thread finishes first.
            if (shouldStop())
                break;
            // Blocks until the step has returned. Steps can therefore capture the test's locals by
            // reference, and stepsRun counts a step only once it is complete.
            MessageManager::getInstance()->runOnMessageThread(
                [](void* p) -> void* {
                    (*static_cast<std::function<void()>*>(p))();
                    return nullptr;
                },
                &step);
            ++stepsRun;
        }

        while (runUntilStopped && !shouldStop())
            std::this_thread::yield();
        sawStop = shouldStop();
    }
};

/** Runs until asked to stop and counts its deletions. */
struct EndlessTask : public Task
{
    EndlessTask() : Task("endless") {}
    ~EndlessTask() override { ++deletions; }
    void run() override
    {
        while (!shouldStop())
            std::this_thread::yield();
    }
    static std::atomic<int> deletions;
};
std::atomic<int> EndlessTask::deletions { 0 };

int probeRuns = 0;
void probeCommand(const String&) { ++probeRuns; }

// Modal runs are tested here in the started application with the projects screen showing. The
// steps of a ScriptedTask do the checking, because the test body itself cannot go on while
// runTask() is waiting.
class ModalTasks : public shelltest::AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
        ASSERT_NE(mainWindow, nullptr);
        ASSERT_TRUE(mainWindow->isProjectsScreenShowing());
    }

    void TearDown() override
    {
        // The hook is static and may refer to locals of the test, so it goes first, before
        // anything below can lead to another dispatch. Then the tasks are stopped while the window
        // still exists.
        MainWindow::setModalDispatchForTesting(nullptr);
        if (mainWindow != nullptr)
            mainWindow->stopAllTasks();
        AppTest::TearDown();
    }

    MainWindow& window() { return *mainWindow; }

    int numOverlays() const
    {
        int n = 0;
        for (int i = 0; i < mainWindow->getNumChildComponents(); ++i)
            n += dynamic_cast<InterrupterComponent*>(mainWindow->getChildComponent(i)) != nullptr ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(ModalTasks, TheOverlayCoversTheWindowAndShowsTheTasksNameAndProgress)
{
    EndlessTask::deletions = 0;
    // Started first so that the modal run has an earlier task to stop; the step below expects it
    // to have been deleted by then.
    window().runTask(new EndlessTask(), false);

    ScriptedTask task("rendering 'Song'...");
    InterrupterComponent* seen = nullptr;
    // These checks run inside runTask(), on the message thread. A failing ASSERT leaves just the
    // lambda, not the test, so seen and stepsRun are checked again after the run.
    task.steps.push_back([&] {
        seen = window().getInterrupter();
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(EndlessTask::deletions.load(), 1) << "the earlier task was stopped first";
        EXPECT_TRUE(window().isModalTaskRunning());
        EXPECT_EQ(seen->getBounds(), Rectangle(0, 0, window().getWidth(), window().getHeight()));
        EXPECT_EQ(window().getIndexOfChildComponent(seen), window().getNumChildComponents() - 1);
        EXPECT_EQ(numOverlays(), 1);
        // the first read may come before the thread has taken the task up
        pump.advance(InterrupterComponent::tickIntervalMs);
        EXPECT_EQ(seen->getTaskName(), String("rendering 'Song'..."));
        ASSERT_NE(seen->getCancelButton(), nullptr);
        EXPECT_EQ(seen->getCancelButton()->getName(), String("cancel"));
        // The subtracted 50 and 11 are half the button's 100 x 22 pixels, which centres it at 50%
        // of the width and 55% of the height. In a window 1000 high it reaches from 539 to 561.
        EXPECT_EQ(seen->getCancelButton()->getBounds(),
                  Rectangle(window().getWidth() / 2 - 50, window().getHeight() * 55 / 100 - 11, 100, 22));

        const Rectangle bar(seen->getProgressBarBox());
        EXPECT_EQ(bar, Rectangle(window().getWidth() * 30 / 100, window().getHeight() / 2,
                                 window().getWidth() * 40 / 100, 23));
        struct Case
        {
            float progress;
            int width;
        };
        // The bar has a border of 2 pixels on either side. A window 1000 wide gives a bar of 400
        // and a full block of 396, of which 0.4 fills 158.
        const int full = bar.getWidth() - 4;
        // Values outside 0 to 1 are drawn as an empty or a full block. The -0.2 between 1.7 and
        // 1.0 empties it, so the last case really has to fill it again.
        for (const Case c : { Case { 0.4f, (int) ((float) full * 0.4f) }, Case { 1.7f, full }, Case { -0.2f, 0 },
                              Case { 1.0f, full } })
        {
            SCOPED_TRACE(c.progress);
            task.progress = c.progress;
            // 140 and 10 ms add up to one interval, so the next case starts right after a read.
            pump.advance(140);
            EXPECT_NE(seen->getProgress(), c.progress) << "read only every 150 ms";
            pump.advance(10);
            EXPECT_EQ(seen->getProgressBlock()->getBounds(),
                      Rectangle(bar.getX() + 2, bar.getY() + 2, c.width, bar.getHeight() - 4));
        }

        task.setName("writing 'Song.wav'...");
        pump.advance(150);
        EXPECT_EQ(seen->getTaskName(), String("writing 'Song.wav'..."));

        // keys reach no command while it runs
        probeRuns = 0;
        window().keyPressed(KeyPress(KeyPress::F1Key + 9, 0));
        EXPECT_EQ(probeRuns, 0);
    });

    auto* table = AcceleratorTable::getInstance();
    table->addCommand("modal probe", probeCommand, 1);
    table->addKeyMapping(0, KeyPress::F1Key + 9, "modal probe", false);

    window().runTask(&task, true);
    EXPECT_EQ(task.stepsRun.load(), 1);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(window().getInterrupter(), nullptr);
    EXPECT_EQ(numOverlays(), 0);
    EXPECT_FALSE(window().isModalTaskRunning());
    EXPECT_FALSE(window().isLastTaskInBackground());

    window().keyPressed(KeyPress(KeyPress::F1Key + 9, 0));
    EXPECT_EQ(probeRuns, 1) << "the key works again";
    table->addKeyMapping(0, KeyPress::F1Key + 9, String(), false);
}

TEST_F(ModalTasks, CancelStopsTheTaskAndEachRunRemovesItsOwnOverlay)
{
    const int children = window().getNumChildComponents();
    std::vector<InterrupterComponent*> overlays;

    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        ScriptedTask task("waiting");
        // Without a stop request this task would not end, so the return of runTask() already shows
        // that the cancel click arrived.
        task.runUntilStopped = true;
        task.steps.push_back([&] {
            overlays.push_back(window().getInterrupter());
            EXPECT_EQ(numOverlays(), 1);
            // pressed: the click is delivered after this step returns
            window().getInterrupter()->getCancelButton()->clicked();
        });

        window().runTask(&task, true);
        EXPECT_TRUE(task.sawStop.load());
        EXPECT_EQ(window().getInterrupter(), nullptr);
        EXPECT_EQ(window().getNumChildComponents(), children);
    }
    // The two addresses are not compared with each other: the second overlay may be given the
    // memory of the first, which is gone by then.
    ASSERT_EQ(overlays.size(), 2u);
    EXPECT_NE(overlays[0], nullptr);
    EXPECT_NE(overlays[1], nullptr);
}

TEST_F(ModalTasks, FilesDroppedDuringAModalTaskAreSwallowed)
{
    writeFile(home.file("a.wav"), "x");
    ScriptedTask task("importing");
    task.steps.push_back([&] { input.dropFiles(window(), 640, 300, { home.file("a.wav") }); });
    window().runTask(&task, true);
    EXPECT_EQ(window().getErrorBubbleTexts().size(), 0);

    // the same drop without a task reaches the projects screen, which asks for a project
    input.dropFiles(window(), 640, 300, { home.file("a.wav") });
    EXPECT_EQ(window().getLastErrorBubbleText(),
              String("Before drag-and-dropping audio files, select a project to which they should be added."));
}

TEST_F(ModalTasks, ABackgroundTaskLeavesNoOverlay)
{
    const int children = window().getNumChildComponents();
    window().runTask(new EndlessTask(), false);
    // Until the task thread has taken the task up, the checks below could pass merely because
    // nothing had started. TearDown() ends the task.
    pump.runUntil([&] { return window().getCurrentTask() != nullptr; });
    EXPECT_TRUE(window().isLastTaskInBackground());
    EXPECT_FALSE(window().isModalTaskRunning());
    EXPECT_EQ(window().getInterrupter(), nullptr);
    EXPECT_EQ(window().getNumChildComponents(), children);
}

TEST_F(ModalTasks, AnExceptionInTheLoopIsLoggedAndEndsTheWait)
{
    // Takes the place of the loop's dispatch and throws at once. The exception must not leave
    // runTask(), because the task lives on this stack frame and its thread may still be using it.
    MainWindow::setModalDispatchForTesting([]() -> bool { throw std::runtime_error("broken dispatch"); });
    ScriptedTask task("stuck");
    task.runUntilStopped = true;
    window().runTask(&task, true);
    MainWindow::setModalDispatchForTesting(nullptr);

    // the run returns only once its task is done with: taken off the queue
    // before it started, or stopped while it ran
    EXPECT_TRUE(window().isTaskFinished(&task));
    EXPECT_TRUE(!task.started.load() || task.sawStop.load());
    EXPECT_EQ(window().getInterrupter(), nullptr);
    EXPECT_EQ(numOverlays(), 0);
    EXPECT_TRUE(logHoldsInOrder({ "! exception: ui/MainWindow, 1812" }));
}

// The caller's task lives on its stack: when the loop stops (the program is
// quitting) the run must not return while the task thread still runs it.
TEST_F(ModalTasks, AStoppedLoopStopsTheTaskAndWaitsForItBeforeReturning)
{
    ScriptedTask task("stuck");
    task.runUntilStopped = true;
    MainWindow::setModalDispatchForTesting([&] {
        // Holding the loop until the task is current rules out a task that is taken off the queue
        // unstarted, so sawStop can be demanded below.
        while (window().getCurrentTask() != &task)
            std::this_thread::yield();
        return false; // as dispatchNextMessage answers once quit was asked
    });
    window().runTask(&task, true);
    MainWindow::setModalDispatchForTesting(nullptr);

    EXPECT_TRUE(window().isTaskFinished(&task));
    EXPECT_TRUE(task.sawStop.load());
    EXPECT_EQ(window().getInterrupter(), nullptr);
    window().stopAllTasks(); // before the fix: lets the task end before it is freed
}

TEST_F(ModalTasks, PictureOfTheOverlayOverTheProjectsScreen)
{
    ScriptedTask task("importing files in directory '/home/sam/Samples/Drum loops'...");
    std::string written;
    task.steps.push_back([&] {
        task.progress = 0.4f;
        pump.advance(150);
        written = testsupport::writeComponentToPng(window(), "modal_task_overlay");

        // Over the screen: the task's name in the text box and the bar filled
        // to the task's 40%.
        auto* overlay = window().getInterrupter();
        ASSERT_NE(overlay, nullptr);
        auto image = testsupport::paintComponent(window());
        ASSERT_NE(image, nullptr);
        const auto at = testsupport::boundsWithin(*overlay, window());
        const auto text = overlay->getTextBox();
        const Rectangle textInWindow { at.getX() + text.getX(), at.getY() + text.getY(), text.getWidth(),
                                       text.getHeight() };
        EXPECT_GT(testsupport::countPixelsNear(*image, textInWindow, Colour(0xff000000), 60), 100)
            << testsupport::describeRegion(*image, textInWindow);
        const auto bar = overlay->getProgressBarBox();
        const Rectangle barMiddle { at.getX() + bar.getX() + 1, at.getY() + bar.getY() + bar.getHeight() / 2,
                                    bar.getWidth() - 2, 1 };
        // With a bar of 400 the line is 398 long and 159.2 filled pixels are expected, while the
        // block inside the 2-pixel border is 158 wide. The tolerance of 4 takes up that
        // difference.
        EXPECT_NEAR(testsupport::countPixelsNear(*image, barMiddle, Colour(0xff006400), 8), 0.4 * (bar.getWidth() - 2),
                    4.0)
            << testsupport::describeRegion(*image, barMiddle);
    });
    window().runTask(&task, true);
    EXPECT_FALSE(written.empty());
}
