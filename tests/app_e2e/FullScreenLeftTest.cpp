// The real brevalune program under openbox when the window manager takes the
// full-screen main window out of full screen by itself, as its own key or a
// pager (wmctrl -b remove,fullscreen) does: the window must become the
// resizeable one, not the single pixel it was made as, and the program's own
// window-mode button must go on switching between the two.

// GoogleTest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include "library/core/File.h"
#include "library/core/PropertiesFile.h"
#include "tests/app_e2e/DesktopUnderTest.h"
#include "tests/app_e2e/ProgramUnderTest.h"
#include "tests/app_e2e/SessionSupport.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace e2e
{
namespace
{

// The resizeable mode's bounds after a fresh start on the 1280 x 1024 screen:
// three quarters of it, at 50, 50.
constexpr Area resizeable { 50, 50, 960, 768 };

/** What a pager sends to end a window's full-screen state, as
    `wmctrl -b remove,fullscreen` does; false when it could not be sent. */
bool askToLeaveFullScreen(const std::string& displayName, Window window)
{
    Display* dpy = XOpenDisplay(displayName.c_str());
    if (dpy == nullptr)
        return false;
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 0; // remove
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 2; // from a pager
    const Status sent =
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return sent != 0;
}

bool same(const Area& a, const Area& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST(FullScreenLeft, UnderOpenboxTheMainWindowBecomesTheResizeableOneAndItsModeButtonStillWorks)
{
    testsupport::XvfbServer server(screenSize);
    SKIP_UNLESS_PEER_TOOL(server.isRunning(), "no Xvfb: " + server.getFailure());
    testsupport::WindowManager wm(server.getDisplayName());
    SKIP_UNLESS_PEER_TOOL(wm.isRunning(), "no openbox: " + wm.getFailure());

    testsupport::TempHome home;
    DesktopUnderTest desktop(server.getDisplayName());
    ASSERT_TRUE(desktop.isOpen());
    const std::string songs = home.file("songs");
    ASSERT_EQ(mkdir(songs.c_str(), 0700), 0);
    // no plug-ins to scan: an empty folder
    ASSERT_EQ(mkdir(home.file("Library").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(home.file("Library/Preferences").c_str(), 0700), 0);
    {
        VOKA::PropertiesFile settings(VOKA::File(home.file("Library/Preferences/BrevaluneSettings").c_str()), 0, false);
        settings.setValue("pluginSearchPath", home.file("Library").c_str());
        ASSERT_TRUE(settings.saveIfNeeded());
    }

    auto program = std::make_unique<ProgramUnderTest>(home.path(), songs, server.getDisplayName());
    ASSERT_EQ(program->getStartFailure(), "");
    std::string trace;
    auto failure = [&](const std::string& why) { return describeFailure(why, trace, program.get()); };
    auto picture = [&](const std::string& step) {
        return desktop.writeScreenshot("app_e2e_full_screen_left_openbox_" + step);
    };
    ClientWindow main;
    auto waitForBounds = [&](const Area& wanted) {
        return desktop.waitUntil(
            [&] {
                main = desktop.findWindow("Brevalune");
                return same(main.bounds, wanted);
            },
            windowLimitMs);
    };

    ASSERT_NE(desktop.waitForWindow("Brevalune", startLimitMs).id, 0u) << failure("the main window never showed");
    ASSERT_TRUE(program->waitForLog("finished init sequence..", program->getStartMark(), startLimitMs))
        << failure("start-up did not finish");
    const Area screen = desktop.getScreenArea();
    ASSERT_TRUE(waitForBounds(screen)) << failure("the main window does not cover the screen: "
                                                  + describe(main.bounds));

    ASSERT_TRUE(askToLeaveFullScreen(server.getDisplayName(), main.id));
    trace += "\n  - asked openbox to end the main window's full screen";
    if (!waitForBounds(resizeable))
    {
        picture("failed_left");
        FAIL() << failure("the main window is at " + describe(main.bounds) + ", not the resizeable mode's "
                          + describe(resizeable));
    }
    desktop.waitForStillness(resizeable, 5000);
    picture("1_left_full_screen");

    // The window-mode button, left of the minimise and exit buttons at the
    // window's top right: the program knows it is resizeable when it goes
    // back to full screen.
    desktop.click(resizeable.x + resizeable.w - 54, resizeable.y + 9);
    trace += "\n  - pressed the window-mode button of the resizeable window";
    ASSERT_TRUE(waitForBounds(screen)) << failure("the window-mode button did not go full screen: the window is at "
                                                  + describe(main.bounds));
    desktop.click(screen.w - 54, 9);
    trace += "\n  - pressed the window-mode button of the full-screen window";
    ASSERT_TRUE(waitForBounds(resizeable)) << failure(
        "the window-mode button did not go back to the resizeable window: it is at " + describe(main.bounds));

    desktop.click(resizeable.x + resizeable.w - 12, resizeable.y + 9);
    EXPECT_EQ(program->waitForCleanExit(exitLimitMs), "") << failure("quitting through the exit button");
}

} // namespace
} // namespace e2e
