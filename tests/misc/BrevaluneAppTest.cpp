/*
 * Starts and stops the application inside a test fixture and judges it by what it leaves behind:
 * log lines, quit requests, alerts shown, settings and files. A test changes the fixture's env
 * hooks, passes them on with useEnvironment(), and then calls start() and stop(). The stepStarting
 * hook lets a test act in the middle of the start sequence, where it moves the clock, sends
 * requests or throws. Tests that start the application more than once reset the counters, alerts
 * and device manager themselves between runs.
 */
#include "tests/misc/AppTestFixture.h"

#include "misc/TempDirectory.h"
#include "ui/ProjectListComponent.h"

#include <stdexcept>

using namespace VOKA;
using shelltest::AppTest;

namespace
{

StringArray one(const String& text)
{
    StringArray a;
    a.add(text);
    return a;
}

// Lines a normal start must log, in this order. The third is the executable path that the fixture
// reports by default, and "OS: " has nothing after it because the rest depends on the machine.
const std::vector<std::string> normalRunLines = {
    "Brevalune log started",
    "1.5.1.4",
    "/usr/bin/brevalune",
    "OS: ",
    "step 1..",
    "cpu speed = 2400",
    "step 2..",
    "step 3..",
    "step 4..",
    "step 5..",
    "devices..",
    "step 6..",
    "step 7..",
    "step 8..",
    "step 9..",
    "step 10..",
    "finished init sequence..",
};

} // namespace

TEST(BrevaluneAppVersion, NamesTheBuildDayMonthAndYear)
{
    const String version = BrevaluneApp::getVersionText();
    EXPECT_TRUE(version.startsWith("1.5.1.4 (built: ")) << version.toCString();
    EXPECT_TRUE(version.endsWithChar(')'));
    // The expected month and year come from the build date itself, so the test holds whenever it
    // is built.
    const Time built = getBuildDate();
    EXPECT_TRUE(version.contains(Time::getMonthName(built.getMonth(), false).toCString()));
    EXPECT_TRUE(version.contains((" " + String(built.getYear()) + ")").toCString()));
}

TEST_F(AppTest, ANormalRunLogsEveryStepInOrderAndShutsDownLast)
{
    start();
    ASSERT_NE(mainWindow, nullptr);
    EXPECT_FALSE(mainWindow->isInitialising());
    EXPECT_TRUE(mainWindow->isProjectsScreenShowing());
    EXPECT_EQ(numQuits, 0);
    EXPECT_EQ(getAppSetting("applicationFile"), String("/usr/bin/brevalune"));
    EXPECT_EQ(getAppSetting("applicationVersion"), BrevaluneApp::getVersionText());
    stop();

    EXPECT_EQ(mainWindow, nullptr);
    auto lines = normalRunLines;
    lines.push_back("finished shutdown");
    EXPECT_TRUE(logHoldsInOrder(lines));
    const std::string log = logText();
    // The first and last places found are the same only if the line occurs once; the ordered check
    // above has already shown that it is there.
    EXPECT_EQ(log.find("finished shutdown"), log.rfind("finished shutdown"));
    EXPECT_EQ(log.find("!emergency exit"), std::string::npos);
}

TEST_F(AppTest, TheScreenMustOfferAtLeast750By550)
{
    struct Case
    {
        int w, h;
        bool starts;
    };
    // The exact minimum passes, and one pixel less in either direction is enough to refuse.
    for (const Case c : { Case { 750, 550, true }, Case { 749, 550, false }, Case { 750, 549, false } })
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        setScreen(c.w, c.h);
        // The passes share one fixture, so the quit count and the alerts from the previous pass
        // must go before this one is counted.
        numQuits = 0;
        AlertWindow::clearScriptedAlertsShown();
        if (!c.starts)
            AlertWindow::queueScriptedKey(KeyPress::returnKey);

        start();
        EXPECT_EQ(numQuits, c.starts ? 0 : 1);
        EXPECT_EQ(mainWindow != nullptr, c.starts);
        if (!c.starts)
        {
            ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
            EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
                      String("Sorry - to run properly, you need a screen area of at least 800x600"));
        }
        stop();
        DeviceManager::resetForTesting();
    }
}

TEST_F(AppTest, LittleMemoryWarnsAndStartsAllTheSame)
{
    for (int megabytes : { 127, 128 })
    {
        SCOPED_TRACE(megabytes);
        // The value is captured by copy because env outlives this pass of the loop.
        env.physicalMemoryMegabytes = [megabytes] { return megabytes; };
        useEnvironment();
        AlertWindow::clearScriptedAlertsShown();
        if (megabytes < 128)
            AlertWindow::queueScriptedKey(KeyPress::returnKey);

        start();
        EXPECT_NE(mainWindow, nullptr);
        EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), megabytes < 128 ? 1 : 0);
        if (megabytes < 128)
        {
            EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Memory Warning"));
        }
        stop();
        DeviceManager::resetForTesting();
    }
}

TEST_F(AppTest, RunningFromRemovableMediaGetsAdvice)
{
    struct Case
    {
        const char* path;
        bool advised;
    };
    // The first two cases show that letter case does not matter. The last shows that a folder
    // called media deeper in a home directory does not count.
    for (const Case c : { Case { "/MEDIA/x/brevalune", true }, Case { "/run/Media/u/stick/brevalune", true },
                          Case { "/usr/local/bin/brevalune", false }, Case { "/home/u/media/brevalune", false } })
    {
        SCOPED_TRACE(c.path);
        env.executablePath = [c] { return String(c.path); };
        useEnvironment();
        AlertWindow::clearScriptedAlertsShown();
        if (c.advised)
            AlertWindow::queueScriptedKey(KeyPress::returnKey);

        start();
        EXPECT_NE(mainWindow, nullptr);
        ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), c.advised ? 1 : 0);
        if (c.advised)
        {
            EXPECT_TRUE(AlertWindow::getScriptedAlertShown(0).message.startsWith("Although it's possible"));
        }
        stop();
        DeviceManager::resetForTesting();
    }
}

TEST_F(AppTest, TheSplashStaysFourSecondsUnlessTheStepsTookLonger)
{
    start();
    EXPECT_GE(numSleeps, 39); // 4 s in 100 ms pauses, less what start-up took
    EXPECT_LE(numSleeps, 40);
    stop();
    DeviceManager::resetForTesting();

    numSleeps = 0;
    env.stepStarting = [this](int step) {
        // The steps have now used 4100 ms, more than the four seconds the splash needs, so no
        // pause is left to make.
        if (step == 5)
            pump.clock().advance(4100); // devices that take their time
    };
    useEnvironment();
    start();
    EXPECT_EQ(numSleeps, 0);
    EXPECT_TRUE(logHoldsInOrder({ "step 7..", "step 8.." }));
}

TEST_F(AppTest, DocumentsAskedForWhileStartingWaitForStepNineAndOnlyTheLastCounts)
{
    for (const char* name : { "first.bvxarch", "My Song.bvxarch", "later.bvxarch" })
        writeFile(home.file(name), "x");

    env.stepStarting = [this](int step) {
        if (step == 5)
        {
            // Two requests arrive at step 5, before there is a project list to take them. The
            // second replaces the first, and its name has a space, so the quoting is tested too.
            app->secondInstanceStarted(VOKAApplication::quoteArgument(home.file("first.bvxarch").c_str()));
            app->secondInstanceStarted(VOKAApplication::quoteArgument(home.file("My Song.bvxarch").c_str()));
            EXPECT_EQ(mainWindow->getProjectList(), nullptr);
        }
    };
    useEnvironment();
    start();

    auto* projects = mainWindow->getProjectList();
    ASSERT_NE(projects, nullptr);
    EXPECT_EQ(projects->getDroppedFiles(), one(home.file("My Song.bvxarch").c_str()));

    // once started, a request is acted on at once
    app->secondInstanceStarted(home.file("later.bvxarch").c_str());
    EXPECT_EQ(projects->getDroppedFiles().size(), 2);
    EXPECT_EQ(projects->getDroppedFiles()[1], String(home.file("later.bvxarch").c_str()));
}

TEST_F(AppTest, AQuitRequestWithoutAWindowDoesNothing)
{
    // This instance was never started, so it has no window to pass the request to.
    BrevaluneApp idle;
    idle.quitRequested();
    EXPECT_EQ(numQuits, 0);

    start();
    app->quitRequested();
    EXPECT_TRUE(mainWindow->isQuitPending());
}

TEST_F(AppTest, AThrowingStepIsAnEmergencyExit)
{
    env.stepStarting = [](int step) {
        if (step == 6)
            throw std::runtime_error("no filters today");
    };
    useEnvironment();
    start();

    EXPECT_EQ(numQuits, 1);
    stop();
    // The exception ends the start sequence at step 6, yet stop() still runs the shutdown to its
    // last line.
    EXPECT_TRUE(logHoldsInOrder({ "step 6..", "!emergency exit", "finished shutdown" }));
    EXPECT_EQ(logText().find("step 7.."), std::string::npos);
}

TEST_F(AppTest, StepNineDeletesFrozenTrackFilesOfEditsThatAreGone)
{
    auto* temp = TempDirectory::getInstance();
    ASSERT_NE(temp, nullptr);
    // The file has to exist before start(), since the clean-up happens during the start sequence.
    const File stale = temp->getChildFile("freeze_3cc-21_1a2b.wav");
    ASSERT_TRUE(stale.replaceWithText("x"));

    start();
    EXPECT_FALSE(stale.exists());
}
