// The real brevalune program in its resizeable window under openbox, moved
// and resized by the window manager as a pager or a tiling key does: clicks
// must still land where the user sees the window.

#include "tests/app_e2e/ProgramSession.h"

#include <string>

namespace e2e
{
namespace
{

// the tabs ("projects", "settings", an edit's) take 14 % of the window's width each
constexpr double tabWidthShare = 0.14;

class WindowManagerMoves : public ProgramSession
{
protected:
    WindowManagerMoves() : ProgramSession("app_e2e_wm_moves_") {}

    Area mainBounds() { return desktop->findWindow("Brevalune").bounds; }

    bool waitForBounds(const Area& expected)
    {
        return desktop->waitUntil([&] { return mainBounds() == expected; }, windowLimitMs);
    }
};

TEST_F(WindowManagerMoves, AfterAMoveAndResizeByTheWindowManagerATabClickOpensThatTab)
{
    usePluginFolder(home.file("Library")); // nothing to scan
    ASSERT_EQ(start("starting"), "");

    // the window's own restore button, at the top right of the full screen
    const Area full = mainBounds();
    desktop->click(full.x + full.w - windowModeButtonFromRight, full.y + tabBarMiddle);
    ASSERT_TRUE(desktop->waitUntil([&] { return mainBounds().w < full.w; }, windowLimitMs))
        << failure("the window-mode button did not give the resizeable window; it is at " + describe(mainBounds()));
    desktop->waitForStillness(full, windowLimitMs);
    const Area resizeable = mainBounds();

    // dragged by its own tab bar, from the empty third tab place
    const int grabX = resizeable.x + static_cast<int>(resizeable.w * tabWidthShare * 2.5);
    const int grabY = resizeable.y + tabBarMiddle;
    desktop->drag(grabX, grabY, grabX + 100, grabY + 100);
    const Area dragged { resizeable.x + 100, resizeable.y + 100, resizeable.w, resizeable.h };
    ASSERT_TRUE(waitForBounds(dragged)) << failure("dragging the tab bar left the window at " + describe(mainBounds()));

    // moved and resized in one step by the window manager, as a pager asks
    const Area snapped { 250, 200, 1000, 600 };
    // as `wmctrl -e` sends it: all four given, the window's own gravity, from a pager
    constexpr long allFourFromAPager = 0xf << 8 | 2 << 12;
    ASSERT_TRUE(desktop->askWindowManager(desktop->findWindow("Brevalune").id, "_NET_MOVERESIZE_WINDOW",
                                          { allFourFromAPager, snapped.x, snapped.y, snapped.w, snapped.h }));
    ASSERT_TRUE(waitForBounds(snapped)) << failure("openbox did not move and resize the window; it is at "
                                                   + describe(mainBounds()));
    desktop->waitForStillness(snapped, windowLimitMs);
    picture("1_snapped");

    // the "settings" tab, where the user sees it now
    const int tabWidth = static_cast<int>(snapped.w * tabWidthShare);
    const size_t mark = program->getLogMark();
    const auto projectsScreen = desktop->capture(snapped);
    desktop->click(snapped.x + tabWidth + tabWidth / 2, snapped.y + tabBarMiddle);
    ASSERT_TRUE(program->waitForLog("screen: settings", mark, windowLimitMs))
        << failure("clicking the settings tab at its new place did not open the settings screen");
    desktop->waitForChange(snapped, projectsScreen, windowLimitMs);
    picture("2_settings_tab_clicked");

    desktop->click(snapped.x + snapped.w - exitButtonFromRight, snapped.y + tabBarMiddle);
    EXPECT_EQ(program->waitForCleanExit(exitLimitMs), "");
}

} // namespace
} // namespace e2e
