// The real brevalune program under openbox when the window manager takes the
// full-screen main window out of full screen by itself, as its own key or a
// pager (wmctrl -b remove,fullscreen) does: the window must become the
// resizeable one, not the single pixel it was made as, and the program's own
// window-mode button must go on switching between the two.

#include "tests/app_e2e/ProgramSession.h"

#include <string>

namespace e2e
{
namespace
{

// The resizeable mode's bounds after a fresh start on the 1280 x 1024 screen:
// three quarters of it, at 50, 50.
constexpr Area resizeable { 50, 50, 960, 768 };

class FullScreenLeft : public ProgramSession
{
protected:
    FullScreenLeft() : ProgramSession("app_e2e_full_screen_left_openbox_") {}

    ClientWindow main;

    bool waitForBounds(const Area& wanted)
    {
        return desktop->waitUntil(
            [&] {
                main = desktop->findWindow("Brevalune");
                return main.bounds == wanted;
            },
            windowLimitMs);
    }
};

TEST_F(FullScreenLeft, UnderOpenboxTheMainWindowBecomesTheResizeableOneAndItsModeButtonStillWorks)
{
    usePluginFolder(home.file("Library")); // nothing to scan
    ASSERT_EQ(start("starting"), "");
    const Area screen = desktop->getScreenArea();
    ASSERT_TRUE(waitForBounds(screen));

    // what a pager sends, as `wmctrl -b remove,fullscreen` does
    constexpr long remove = 0, fromAPager = 2;
    ASSERT_TRUE(desktop->askWindowManager(main.id, "_NET_WM_STATE",
                                          { remove, desktop->atom("_NET_WM_STATE_FULLSCREEN"), 0, fromAPager }));
    if (!waitForBounds(resizeable))
    {
        FAIL() << failure("the main window is at " + describe(main.bounds) + ", not the resizeable mode's "
                          + describe(resizeable));
    }
    desktop->waitForStillness(resizeable, windowLimitMs);
    picture("1_left_full_screen");

    // the window-mode button: the program knows it is resizeable when it
    // goes back to full screen
    desktop->click(resizeable.x + resizeable.w - windowModeButtonFromRight, resizeable.y + tabBarMiddle);
    ASSERT_TRUE(waitForBounds(screen)) << failure("the window-mode button did not go full screen: the window is at "
                                                  + describe(main.bounds));
    desktop->click(screen.w - windowModeButtonFromRight, tabBarMiddle);
    ASSERT_TRUE(waitForBounds(resizeable)) << failure(
        "the window-mode button did not go back to the resizeable window: it is at " + describe(main.bounds));

    desktop->click(resizeable.x + resizeable.w - exitButtonFromRight, resizeable.y + tabBarMiddle);
    EXPECT_EQ(program->waitForCleanExit(exitLimitMs), "") << failure("quitting through the exit button");
}

} // namespace
} // namespace e2e
