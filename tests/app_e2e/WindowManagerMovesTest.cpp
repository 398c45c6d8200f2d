// The real brevalune program in its resizeable window under openbox, moved
// and resized by the window manager as a pager or a tiling key does: clicks
// must still land where the user sees the window.

// GoogleTest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include "tests/app_e2e/DesktopUnderTest.h"
#include "tests/app_e2e/ProgramUnderTest.h"
#include "tests/app_e2e/SessionSupport.h"
#include "library/core/File.h"
#include "library/core/PropertiesFile.h"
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

// the tab bar's buttons, from the window's top-right corner, and its tabs
// ("projects", "settings") of 14 % of the window's width each
constexpr int windowModeButtonFromRight = 54;
constexpr int tabBarMiddle = 9;
constexpr double tabWidthShare = 0.14;

bool sameArea(const Area& a, const Area& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

/** What `wmctrl -e` and a pager send: move and resize the window, as a pager asks. */
void askWindowManagerToMoveAndResize(Display* dpy, Window window, const Area& to)
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "_NET_MOVERESIZE_WINDOW", False);
    e.xclient.format = 32;
    constexpr long allFourGiven = 0xf << 8, fromAPager = 2 << 12;
    e.xclient.data.l[0] = allFourGiven | fromAPager; // the window's own gravity
    e.xclient.data.l[1] = to.x;
    e.xclient.data.l[2] = to.y;
    e.xclient.data.l[3] = to.w;
    e.xclient.data.l[4] = to.h;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy);
}

TEST(WindowManagerMoves, AfterAMoveAndResizeByTheWindowManagerATabClickOpensThatTab)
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

    ProgramUnderTest program(home.path(), songs, server.getDisplayName());
    ASSERT_EQ(program.getStartFailure(), "");
    auto failure = [&](const std::string& why) { return describeFailure(why, {}, &program); };
    const ClientWindow main = desktop.waitForWindow("Brevalune", startLimitMs);
    ASSERT_NE(main.id, 0u) << failure("the main window was never mapped");
    ASSERT_TRUE(program.waitForLog("finished init sequence..", program.getStartMark(), startLimitMs))
        << failure("start-up did not finish");

    auto mainBounds = [&] { return desktop.findWindow("Brevalune").bounds; };
    auto waitForBounds = [&](const Area& expected) {
        return desktop.waitUntil([&] { return sameArea(mainBounds(), expected); }, windowLimitMs);
    };

    // the window's own restore button, at the top right of the full screen
    const Area full = mainBounds();
    desktop.click(full.x + full.w - windowModeButtonFromRight, full.y + tabBarMiddle);
    ASSERT_TRUE(desktop.waitUntil([&] { return mainBounds().w < full.w; }, windowLimitMs))
        << failure("the window-mode button did not give the resizeable window; it is at " + describe(mainBounds()));
    desktop.waitForStillness(full, 5000);
    const Area resizeableBounds = mainBounds();

    // dragged by its own tab bar, from the empty third tab place
    const int grabX = resizeableBounds.x + static_cast<int>(resizeableBounds.w * tabWidthShare * 2.5);
    const int grabY = resizeableBounds.y + tabBarMiddle;
    desktop.drag(grabX, grabY, grabX + 100, grabY + 100);
    const Area dragged { resizeableBounds.x + 100, resizeableBounds.y + 100, resizeableBounds.w, resizeableBounds.h };
    ASSERT_TRUE(waitForBounds(dragged)) << failure("dragging the tab bar left the window at " + describe(mainBounds()));

    // moved and resized in one step by the window manager, as a pager asks
    Display* pager = XOpenDisplay(server.getDisplayName().c_str());
    ASSERT_NE(pager, nullptr);
    const Area snapped { 250, 200, 1000, 600 };
    askWindowManagerToMoveAndResize(pager, desktop.findWindow("Brevalune").id, snapped);
    XCloseDisplay(pager);
    ASSERT_TRUE(waitForBounds(snapped)) << failure("openbox did not move and resize the window; it is at "
                                                   + describe(mainBounds()));
    desktop.waitForStillness(snapped, 5000);
    desktop.writeScreenshot("app_e2e_wm_moves_1_snapped");

    // the "settings" tab, where the user sees it now
    const int tabWidth = static_cast<int>(snapped.w * tabWidthShare);
    const size_t mark = program.getLogMark();
    const auto projectsScreen = desktop.capture(snapped);
    desktop.click(snapped.x + tabWidth + tabWidth / 2, snapped.y + tabBarMiddle);
    const bool opened = program.waitForLog("screen: settings", mark, windowLimitMs);
    if (opened)
        desktop.waitForChange(snapped, projectsScreen, windowLimitMs);
    desktop.writeScreenshot("app_e2e_wm_moves_2_settings_tab_clicked");
    ASSERT_TRUE(opened) << failure("clicking the settings tab at its new place did not open the settings screen");

    desktop.click(snapped.x + snapped.w - 12, snapped.y + tabBarMiddle); // exit
    EXPECT_EQ(program.waitForCleanExit(exitLimitMs), "");
}

} // namespace
} // namespace e2e
