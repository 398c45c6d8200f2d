#pragma once

#include "library/gui/AlertWindow.h"
#include "library/gui/NativeWindowLayer.h"
#include "misc/AppSettings.h"
#include "misc/BrevaluneApp.h"
#include "misc/Log.h"
#include "misc/TempDirectory.h"
#include "model/Edit.h"
#include "model/ProjectManager.h"
#include "playback/DeviceManager.h"
#include "tests/misc/ShellTestFixture.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/TestProjects.h"
#include "ui/MainWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace shelltest
{

/** Runs the application's start-up and shut-down in this process, on a
    headless display of a chosen size, with the splash wait on the virtual
    clock and the final quit recorded instead of ending the process. */
class AppTest : public ShellTest
{
protected:
    testsupport::EventSynthesiser input { pump };
    std::unique_ptr<BrevaluneApp> app;
    int numQuits = 0, numSleeps = 0, numWindowQuits = 0;
    BrevaluneApp::Environment env;

    void SetUp() override
    {
        ShellTest::SetUp();
        setScreen(1280, 1024);
        env.executablePath = [] { return VOKA::String("/usr/bin/brevalune"); };
        env.physicalMemoryMegabytes = [] { return 4096; };
        env.processorSpeedMHz = [] { return 2400; };
        env.sleep = [this](int ms) {
            ++numSleeps;
            pump.advance(ms);
        };
        env.quitAndTerminate = [this] { ++numQuits; };
        BrevaluneApp::setEnvironmentForTesting(env);
        MainWindow::setQuitActionForTesting([this] { ++numWindowQuits; });
    }

    void TearDown() override
    {
        // The project manager lives for the whole test program: a project
        // a test selected would still be selected in the next test's window.
        if (auto* projects = ProjectManager::getInstance())
            projects->deselectProject();
        if (app != nullptr)
            app->shutdown();
        app.reset();
        BrevaluneApp::resetEnvironmentForTesting();
        MainWindow::setQuitActionForTesting(nullptr);
        VOKA::AlertWindow::clearScriptedKeys();
        VOKA::AlertWindow::clearScriptedAlertsShown();
        DeviceManager::resetForTesting();
        TempDirectory::resetInstanceForTesting();
        ShellTest::TearDown();
    }

    void useEnvironment() { BrevaluneApp::setEnvironmentForTesting(env); }

    void setScreen(int w, int h)
    {
        input.windows().setMonitorAreas({ { 0, 0, w, h } });
        VOKA::NativeWindowLayer::scanScreens();
    }

    void start(const VOKA::String& commandLine = VOKA::String())
    {
        // the machine's own plug-ins would take seconds to examine
        const std::string plugins = home.file("no-plugins");
        (void) VOKA::File(plugins.c_str()).createDirectory();
        setAppSetting("pluginSearchPath", plugins.c_str());
        // an installed copy: first-run setup has tests of its own
        const VOKA::File exe(VOKA::File::getExecutableFile());
        setAppSetting("appModTime",
                      VOKA::String((int) (VOKA::uint32)(exe.getLastModificationTime().toMilliseconds() / 60000)));
        setAppSetting("appPath", exe.fullPath);
        beforeStart(VOKA::File(plugins.c_str()));
        app = std::make_unique<BrevaluneApp>();
        app->initialise(commandLine);
    }

    /** Runs just before the application starts, with the folder its plug-in
        search looks in (empty). */
    virtual void beforeStart(const VOKA::File& /*pluginFolder*/) {}

    void stop()
    {
        app->shutdown();
        app.reset();
    }

    std::string logText() const { return readFile(home.file("Library/Logs/BrevaluneLog.txt")); }

    /** True when the lines appear in the log in this order (others may stand between). */
    ::testing::AssertionResult logHoldsInOrder(const std::vector<std::string>& lines) const
    {
        const std::string log = logText();
        size_t at = 0;
        for (const auto& line : lines)
        {
            const size_t found = log.find(line, at);
            if (found == std::string::npos)
                return ::testing::AssertionFailure() << "\"" << line << "\" missing after offset " << at << " in:\n"
                                                     << log;
            at = found + line.size();
        }
        return ::testing::AssertionSuccess();
    }
};

/** The application started with a project whose one edit, "Song", an empty
    file, is open on the edit screen. */
class AppWithAnEditTest : public AppTest
{
protected:
    ProjectPtr project;
    MediaObjectPtr editItem;
    Edit* edit = nullptr;

    void SetUp() override
    {
        AppTest::SetUp();
        project = testsupport::makeTestProject(0x67, "songs");
        ASSERT_TRUE(VOKA::File(home.file("Song.bvxedit").c_str()).create());
        editItem =
            testsupport::addTestItem(*project, 4, "edit", "Song", VOKA::String(home.file("Song.bvxedit").c_str()));
        start();
        ASSERT_NE(mainWindow, nullptr);
        editItem->openForEditing();
        ASSERT_TRUE(mainWindow->isEditScreenShowing());
        edit = mainWindow->getCurrentEdit();
        ASSERT_NE(edit, nullptr);
        pump.dispatchPending();
    }

    void TearDown() override
    {
        if (app != nullptr && mainWindow != nullptr)
        {
            mainWindow->deselectAll();
            mainWindow->closeEdit(true, false);
        }
        AppTest::TearDown();
        editItem = nullptr;
        project = nullptr;
    }
};

} // namespace shelltest
