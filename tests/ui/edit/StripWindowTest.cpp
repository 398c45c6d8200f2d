#include "tests/ui/edit/TimeLineFixture.h"

#include "library/gui/ScrollBar.h"
#include "misc/UserSettings.h"
#include "ui/edit/CursorComponent.h"
#include "filters/RackFilterEditorArea.h"

#include <cmath>

using namespace VOKA;
using timeline::TimeLineTest;

namespace
{
class StripWindowTest : public TimeLineTest
{
protected:
    void SetUp() override { makeTimeLine("<EDIT><TRACK/><TRACK/><TRACK/></EDIT>", 1280, 800, 100.0); }

    double viewWidth() const { return edit->getViewEnd() - edit->getViewStart(); }

    void wheel(int x, int y, float increment, int mods = 0)
    {
        strip->mouseWheelMove(event(*strip, x, y, mods), increment);
        settle();
    }
};
} // namespace

TEST_F(StripWindowTest, TheRulerRowFollowsTheMainWindowsHeight)
{
    for (const auto& [windowHeight, ruler] : { std::pair { 600, 38 }, std::pair { 1200, 48 } })
    {
        window.setSize(1280, windowHeight);
        strip->setSize(1280, windowHeight - 1);
        EXPECT_EQ(strip->getRulerHeight(), ruler) << windowHeight;
        EXPECT_EQ(timeBar().getHeight(), ruler);
        EXPECT_EQ(holder().getY(), ruler);
        // the time bar spans exactly the clip column of the rows below
        EXPECT_EQ(timeBar().getX(), holder().getX() + holder().getClipLeft());
        EXPECT_EQ(timeBar().getWidth(), clipArea(0).getWidth());
    }
}

TEST_F(StripWindowTest, TracksTallerThanTheAreaBringTheScrollBarAndALayoutInOnePass)
{
    auto& bar = *strip->getScrollBar();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(holder().getRight(), strip->getWidth());
    edit->setCursorPosition(50.0, false);
    settle();

    for (int i = 0; i < 3; ++i)
        edit->setTrackHeight(i, 400);
    edit->flushPendingUpdates();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(holder().getRight(), strip->getWidth() - 14);
    // in the same pass: the time bar, the rows and the cursor line follow the narrower holder
    EXPECT_EQ(timeBar().getWidth(), holder().getClipRight() - holder().getClipLeft());
    EXPECT_EQ(row(0).getWidth(), holder().getWidth());
    EXPECT_NEAR(strip->getCursorLine()->getX(), timeBar().getX() + timeBar().timeToXExact(50.0), 1.0);
    EXPECT_EQ(bar.getMaximumRangeLimit(), 1200);
    EXPECT_EQ(bar.getCurrentRangeSize(), holder().getHeight());
}

TEST_F(StripWindowTest, RacksKeepTheirProportion)
{
    strip->setRackProportion(0.5);
    EXPECT_TRUE(strip->areRacksShowing());
    const int shownHeight = strip->getRackArea()->getHeight();
    EXPECT_EQ(shownHeight, (int) std::lround(strip->getHeight() * 0.5));
    EXPECT_EQ(holder().getBottom(), strip->getRackArea()->getY());

    strip->showRacks(false);
    EXPECT_FALSE(strip->getRackArea()->isVisible());
    EXPECT_EQ(holder().getBottom(), strip->getHeight());
    strip->showRacks(true);
    EXPECT_EQ(strip->getRackArea()->getHeight(), shownHeight);

    strip->setRackProportion(0.9);
    EXPECT_FLOAT_EQ(edit->getRackEditorHeight(), 0.7f);
    strip->setRackProportion(0.05);
    EXPECT_FLOAT_EQ(edit->getRackEditorHeight(), 0.2f);
}

TEST_F(StripWindowTest, TheWheelZoomsScrollsOrScrollsTheTracks)
{
    const int x = timeBar().getX() + timeBar().getWidth() / 2, y = 200;
    struct Case
    {
        const char* name;
        bool needShift;
        int mods;
        float increment;
        double widthFactor, startMoves;
    };
    const Case cases[] {
        { "plain +1 zooms in to the floor's side", true, 0, 1.0f, 0.3, -1 },
        { "plain -2 zooms out by the ceiling", true, 0, -2.0f, 1.9, -1 },
        { "shift +1 scrolls back", true, ModifierKeys::shiftModifier, 1.0f, 1.0, -15.0 },
        { "setting off: plain scrolls", false, 0, -1.0f, 1.0, 15.0 },
        { "setting off: shift zooms", false, ModifierKeys::shiftModifier, 1.0f, 0.3, -1 },
    };
    for (const auto& k : cases)
    {
        UserSettings::getInstance()->setBool("needShiftMouseWheelToScroll", k.needShift);
        edit->setViewRange(100.0, 200.0, false);
        settle();
        const double anchor = timeBar().xToTime(x - timeBar().getX());
        wheel(x, y, k.increment, k.mods);
        EXPECT_NEAR(viewWidth(), 100.0 * k.widthFactor, 1e-6) << k.name;
        if (k.startMoves != -1)
            EXPECT_NEAR(edit->getViewStart(), 100.0 + k.startMoves, 1e-6) << k.name;
        else
            EXPECT_NEAR(timeBar().xToTime(x - timeBar().getX()), anchor, 0.5)
                << k.name << ": the time under the mouse stays";
    }
    UserSettings::getInstance()->setBool("needShiftMouseWheelToScroll", true);

    // outside the time columns the tracks scroll
    for (int i = 0; i < 3; ++i)
        edit->setTrackHeight(i, 400);
    settle();
    ASSERT_TRUE(strip->getScrollBar()->isVisible());
    const double topBefore = edit->trackPositionToY(0), widthBefore = viewWidth();
    wheel(10, y, -1.0f);
    pump.dispatchPending();
    settle();
    EXPECT_LT(edit->trackPositionToY(0), topBefore);
    EXPECT_EQ(viewWidth(), widthBefore);
}

TEST_F(StripWindowTest, CtrlWheelZoomsTheTrackHeightsAroundTheTrackUnderTheMouse)
{
    for (int i = 0; i < 3; ++i)
        edit->setTrackHeight(i, 100);
    settle();
    const int y = holder().getY() + holder().getTrackTop(1) + 10;
    wheel(timeBar().getX() + 50, y, 1.0f, ModifierKeys::ctrlModifier);
    EXPECT_NEAR(edit->getTrackHeight(0), 170.0, 1.0);
    EXPECT_NEAR(edit->getTrackHeight(1), 170.0, 1.0);
    // the track under the mouse keeps its top
    EXPECT_NEAR(edit->trackPositionToY(1), 100.0, 1.0);
}
