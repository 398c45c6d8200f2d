#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include "tests/app_e2e/DesktopUnderTest.h"
#include "tests/app_e2e/ProgramUnderTest.h"
#include "tests/app_e2e/SessionSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XvfbServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace e2e
{

/** A user's sessions with the real program on a private X server under
    openbox, one start after another in the same home, whose songs folder
    the program starts in. Each step answers why it failed (with a picture
    of the screen), or nothing. */
class ProgramSession : public ::testing::Test
{
protected:
    /** The pictures' names start with the stem. */
    explicit ProgramSession(std::string pictureStem);

    /** The server, openbox and the songs folder; skipped where the server or
        openbox is missing (a failure under CI=true). */
    void SetUp() override;

    testsupport::TempHome home;
    std::unique_ptr<testsupport::XvfbServer> server;
    std::unique_ptr<testsupport::WindowManager> wm;
    std::unique_ptr<DesktopUnderTest> desktop;
    std::unique_ptr<ProgramUnderTest> program;
    std::string songsFolder;
    /** The edit file of the project newProject made. */
    std::string editFile;

    std::string picture(const std::string& step);
    std::string failure(const std::string& why);

    /** The folder the program's plug-in scan searches, set as its settings
        page would before the program starts; an empty folder scans nothing. */
    void usePluginFolder(const std::string& folder);
    /** Starts the program and waits until it has started and its main window covers the screen. */
    std::string start(const std::string& why);
    /** The area's pixels once the mouse rests off every control and the area holds still. */
    std::vector<uint32_t> captureAtRest(const Area& area);
    /** A new project of that name through its dialogue, with its edit file. */
    std::string newProject(const std::string& name);
    /** Double-clicks an edit's row on the projects screen and waits for the edit screen. */
    std::string openTheEdit(const Point& row);
    /** The first start, a new project of that name and its edit opened. */
    std::string startWithANewEdit(const std::string& projectName);
    /** Clicks the exit button and waits for a clean end. */
    std::string quit(const std::string& why);

private:
    std::string pictureStem;
};

} // namespace e2e
