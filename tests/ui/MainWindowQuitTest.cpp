// Quitting while a background task (a search) runs: the task does not hold
// the quit back, and a quit the user cancels leaves it running.

#include "tests/misc/AppTestFixture.h"

#include "misc/Task.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/support/TestProjects.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace VOKA;
using shelltest::AppTest;

namespace
{
/** A task that runs until told to stop, as a long search does. */
class Endless : public Task
{
public:
    Endless() : Task("search") {}
    void run() override
    {
        while (!shouldStop())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

class QuitWithATask : public AppTest
{
protected:
    ProjectPtr project;
    MediaObjectPtr editItem;

    void SetUp() override
    {
        AppTest::SetUp();
        project = testsupport::makeTestProject(0x63, "quitting");
        ASSERT_TRUE(File(home.file("Song.bvxedit").c_str()).create());
        editItem = testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
        start();
        ASSERT_NE(mainWindow, nullptr);
    }

    void TearDown() override
    {
        if (app != nullptr && mainWindow != nullptr)
            mainWindow->closeEdit(true, false);
        AppTest::TearDown();
        editItem = nullptr;
        project = nullptr;
    }
};
} // namespace

TEST_F(QuitWithATask, ACancelledQuitLeavesTheSearchRunningAConfirmedOneStopsIt)
{
    editItem->openForEditing();
    ASSERT_TRUE(mainWindow->isEditScreenShowing());
    mainWindow->getCurrentEdit()->getTrack(0)->rename("changed");
    pump.dispatchPending();

    mainWindow->runTask(new Endless(), false);
    ASSERT_TRUE(mainWindow->isBusy());

    AlertWindow::queueScriptedButton("cancel");
    mainWindow->requestQuit();
    pump.advance(50);
    ASSERT_NE(mainWindow, nullptr);
    EXPECT_EQ(numWindowQuits, 0);
    EXPECT_TRUE(mainWindow->isBusy()) << "the search goes on";

    AlertWindow::queueScriptedButton("discard changes");
    mainWindow->requestQuit();
    pump.advance(50);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(numWindowQuits, 1);
}

namespace
{
/** A quit from outside (a kill, the close box) that arrives at a step of
    start-up: before the plug-in scan, or as the splash begins its wait. */
class QuitWhileStarting : public AppTest, public ::testing::WithParamInterface<int>
{};
} // namespace

TEST_P(QuitWhileStarting, IsCarriedOutOnceStartUpIsOverWithoutTheRestOfTheSplash)
{
    const int quitAtStep = GetParam();
    env.stepStarting = [this, quitAtStep](int step) {
        if (step == quitAtStep)
            app->quitRequested();
    };
    useEnvironment();
    start();

    // start-up finishes first: nothing half built is torn down
    ASSERT_NE(mainWindow, nullptr);
    EXPECT_TRUE(mainWindow->isProjectsScreenShowing());
    EXPECT_LT(numSleeps, 10) << "the splash kept a quitting user waiting";

    pump.advance(50);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(numWindowQuits, 1);
    EXPECT_TRUE(logHoldsInOrder({ "finished init sequence..", "closing down..", "exiting: " }));
}

INSTANTIATE_TEST_SUITE_P(Steps, QuitWhileStarting, ::testing::Values(5, 7));
