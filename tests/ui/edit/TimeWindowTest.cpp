/*
 * Checks how a TimeWindow turns pixels into times and back, how it zooms, pans and drags the
 * cursor, and how it hears of the edit's changes. The fixture shows 80 s over 800 pixels, so 10
 * pixels make one second and the expected values can be worked out by hand. Drags are driven
 * directly: a begin step, then drag steps, then an end step for a cursor drag. The edit holds the
 * view range and the cursor, so results are read back from it or through the window's conversions.
 */
#include "library/gui/MouseEvent.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/edit/TimeWindow.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

// Records the callbacks by name in the order they come, so a test can compare whole sequences.
// mouseDrag is replaced by a counter that does not call the base class, so simulated drags move
// nothing here.
class TestTimeWindow final : public TimeWindow
{
public:
    explicit TestTimeWindow(Edit& e) : TimeWindow(e) {}

    std::vector<std::string> heard;
    int drags = 0;

    void cursorPositionChanged(double) override { heard.push_back("cursor"); }
    void trackLayoutChanged() override { heard.push_back("layout"); }
    void viewRangeChanged() override { heard.push_back("view"); }
    void muteOrSoloChanged() override { heard.push_back("mute"); }
    void mouseDrag(const MouseEvent&) override { ++drags; }
};

class TimeWindowTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit;
    std::unique_ptr<TestTimeWindow> timeWindow;

    void SetUp() override
    {
        // The edit judges a clip edge's nearness at the main window's width.
        window.setBounds(0, 0, 800, 600);
        edit = edittest::makeEdit("<EDIT><VIEWSTATE viewleft=\"0\" viewright=\"80\"/><TRACK/><TRACK/></EDIT>");
        pump.advance(300);
        timeWindow = std::make_unique<TestTimeWindow>(*edit);
        timeWindow->setBounds(0, 0, 800, 100);
    }

    // The window was built on a reference to the edit, so it goes first. The transport is reached
    // as a singleton and must let go of the edit before the fixture's members are destroyed.
    void TearDown() override
    {
        timeWindow.reset();
        TransportControl::getInstance()->setEdit(nullptr);
    }

    // Both ends as one value, so that tests can ask for an exactly unchanged range, without a
    // tolerance.
    std::pair<double, double> view() const { return { edit->getViewStart(), edit->getViewEnd() }; }
};

struct OrderListener final : EditListener
{
    std::vector<std::string> heard;
    void cursorPositionChanged(double) override { heard.push_back("cursor"); }
    void trackLayoutChanged() override { heard.push_back("layout"); }
    void viewRangeChanged() override { heard.push_back("view"); }
};

TEST_F(TimeWindowTest, EditListenerGetsTheCurrentStateInOrderAndMuteChanges)
{
    OrderListener plain;
    // With true the edit calls the new listener before addEditListener returns: the list is
    // checked with no pumping in between.
    edit->addEditListener(&plain, true);
    EXPECT_EQ(plain.heard, (std::vector<std::string> { "cursor", "layout", "view" }));
    edit->removeEditListener(&plain);

    // A subclass is not yet built while the base registers: it hears the state once it is.
    EXPECT_TRUE(timeWindow->heard.empty());
    pump.dispatchPending();
    EXPECT_EQ(timeWindow->heard, (std::vector<std::string> { "cursor", "layout", "view" }));
    timeWindow->heard.clear();
    edit->getTrack(0)->setMute(true);
    pump.advance(20);
    // Counts the mute entries alone, so other callbacks arriving in the same time do not fail the
    // test.
    EXPECT_EQ(std::count(timeWindow->heard.begin(), timeWindow->heard.end(), "mute"), 1);
}

TEST_F(TimeWindowTest, ConvertsAtItsOwnWidth)
{
    EXPECT_EQ(timeWindow->timeToX(40.0), 400);
    EXPECT_DOUBLE_EQ(timeWindow->xToTime(200), 20.0);
    EXPECT_DOUBLE_EQ(timeWindow->pixelsToDuration(50), 5.0);
    EXPECT_EQ(timeWindow->timeToX(40.05), 400); // 400.5 goes to the even pixel
    // 401.5 goes to the even pixel too, which here means upwards.
    EXPECT_EQ(timeWindow->timeToX(40.15), 402);
}

// The anchor, 40 s, sits at pixel 400 and the grab at pixel 600 is 60 s. Moved to 700, those 20 s
// span 300 pixels instead of 200, so the view shrinks from 80 s to about 53.3 s.
TEST_F(TimeWindowTest, ZoomDragKeepsTheAnchorOnItsPixel)
{
    timeWindow->beginZoomDrag(600, 40.0);
    timeWindow->zoomDrag(700);
    EXPECT_NEAR(timeWindow->timeToXExact(40.0), 400.0, 1e-3);
    EXPECT_NEAR(timeWindow->xToTime(700), 60.0, 1e-6); // the time grabbed follows the mouse
    EXPECT_LT(edit->getViewLength(), 80.0);            // away from the anchor zooms in
}

TEST_F(TimeWindowTest, ZoomDragWaitsNearOrAcrossTheAnchor)
{
    const auto before = view();
    timeWindow->beginZoomDrag(405, 40.0); // starts within 10 pixels
    timeWindow->zoomDrag(600);
    EXPECT_EQ(view(), before);

    timeWindow->beginZoomDrag(600, 40.0);
    for (int x : { 300, 405, 410 }) // across, then too near
    {
        timeWindow->zoomDrag(x);
        EXPECT_EQ(view(), before) << x;
    }
    // 410 is still too near and 411 is the first pixel that counts. The refused steps before it
    // did not end the drag, so this one zooms.
    timeWindow->zoomDrag(411);
    EXPECT_NE(view(), before);
}

TEST_F(TimeWindowTest, ZoomNarrowerThanTheMinimumLeavesTheView)
{
    const auto before = view();
    timeWindow->beginZoomDrag(411, 40.0);
    // The 1.1 s between anchor and grab would be stretched over about two billion pixels, leaving
    // less than a microsecond in the window. Such a step is dropped, not cut to the minimum.
    timeWindow->zoomDrag(2000000000);
    EXPECT_EQ(view(), before);
}

TEST_F(TimeWindowTest, PanDragBackToItsStartRestoresTheRangeExactly)
{
    edit->setViewRange(3.3, 17.7, false);
    const auto before = view();
    timeWindow->beginZoomDrag(300, 0.0);
    // Adding up the moves (-50, +130, -257, +177) could leave rounding errors, which the exact
    // comparison below would catch.
    for (int x : { 250, 380, 123, 300 })
        timeWindow->panDrag(x);
    EXPECT_EQ(view(), before);

    timeWindow->beginZoomDrag(300, 0.0);
    timeWindow->panDrag(200);
    // Pixel 300 showed 3.3 + 5.4 = 8.7 s when it was grabbed, so 8.7 s must now lie at pixel 200.
    EXPECT_NEAR(timeWindow->xToTime(200), 3.3 + 300 * 14.4 / 800, 1e-9); // the time under the mouse stays
}

TEST_F(TimeWindowTest, CursorDragSnapsToANearClipEdgeOnly)
{
    struct Case
    {
        double clipStart;
        bool expectSnapped;
    };
    for (const Case c : { Case { 44.0, true }, Case { 46.0, false } }) // 40 and 60 pixels from 40 s
    {
        auto e = edittest::makeEdit("<EDIT><VIEWSTATE viewleft=\"0\" viewright=\"80\"/><TRACK/></EDIT>");
        edittest::addClip(*e->getTrack(0), c.clipStart, 6.0);
        // Declared after the edit it refers to, so it is destroyed before it.
        TestTimeWindow w(*e);
        w.setBounds(0, 0, 800, 100);
        TransportControl::getInstance()->setEdit(e.get());

        w.beginCursorDrag(350, false);
        w.dragCursorTo(400, true);
        if (c.expectSnapped)
            EXPECT_DOUBLE_EQ(e->getCursorPosition(), c.clipStart);
        else
            EXPECT_NE(e->getCursorPosition(), c.clipStart);
        w.endCursorDrag(400, true);
        TransportControl::getInstance()->setEdit(nullptr);
    }
}

TEST_F(TimeWindowTest, PanningCursorDragKeepsTheCursorOnItsPixelWhenScrolling)
{
    for (bool scrolls : { true, false })
    {
        edit->setViewRange(0.0, 80.0, false);
        edit->setCursorPosition(40.0, false);
        edit->setScrollWhenPlaying(scrolls);
        timeWindow->beginCursorDrag(100, true);
        timeWindow->dragCursorTo(150, false);
        // 50 pixels to the right are 5 s, so the view starts at -5 s. With scrolling on, the
        // cursor goes to 35 s to stay at pixel 400; with it off, it keeps its 40 s and shifts on
        // screen.
        EXPECT_DOUBLE_EQ(edit->getViewStart(), -5.0);
        if (scrolls)
            EXPECT_EQ(timeWindow->timeToX(edit->getCursorPosition()), 400);
        else
            EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 40.0);
        timeWindow->endCursorDrag(150, false);
    }
}

TEST_F(TimeWindowTest, CursorDragTellsTheTransport)
{
    auto& transport = *TransportControl::getInstance();
    transport.setEdit(edit.get());
    timeWindow->beginCursorDrag(100, false);
    EXPECT_TRUE(transport.isUserDragging());
    timeWindow->dragCursorTo(200, false);
    EXPECT_TRUE(transport.isUserDragging());
    // Ends at a pixel no drag step visited, so the 30 s below shows that the end step places the
    // cursor itself.
    timeWindow->endCursorDrag(300, false);
    EXPECT_FALSE(transport.isUserDragging());
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 30.0);
    EXPECT_FALSE(timeWindow->isDraggingView());
}

TEST_F(TimeWindowTest, HoldingStillRepeatsDragStepsEvery40Ms)
{
    // As when dragging past the window's edge to scroll: the mouse then stands still outside.
    putOnDesktop(*timeWindow, 0, 0, 800, 100);
    input.press(*timeWindow, 300, 50);
    input.dragTo(*timeWindow, 300, 150);
    // Read after the drag's own event, so just the repeats count: 200 ms hold five steps of 40 ms,
    // and one more or less is allowed for timing.
    const int before = timeWindow->drags;
    input.wait(200);
    EXPECT_GE(timeWindow->drags - before, 4);
    EXPECT_LE(timeWindow->drags - before, 6);
    input.release(*timeWindow, 300, 150);
}

} // namespace
