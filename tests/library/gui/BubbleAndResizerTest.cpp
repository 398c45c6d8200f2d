/*
 * Tests a pop-up bubble and a corner resize handle, with the fixture supplying the desktop, the
 * mouse and a clock that moves only when told to. The bubble tests show a bubble at a point of a
 * 600 by 400 parent, compare its bounds, pointer and drawn path, then let time or a click hide it.
 * The resizer tests probe which points of the handle take the mouse, then drag it and read the
 * outcome from the parent's size. Child components are detached before they are destroyed, since
 * the parent lives longer than they do.
 */
#include "library/gui/BubbleComponent.h"
#include "library/gui/Desktop.h"
#include "library/gui/ResizerComponent.h"
#include "tests/library/gui/GuiTestFixture.h"

using namespace VOKA;

namespace
{

class BubbleTest : public guitest::GuiTest
{
protected:
    Component parent { "parent" };

    void SetUp() override { putOnDesktop(parent, 50, 50, 600, 400); }
};

TEST_F(BubbleTest, PointerAtAFifthOrFourFifthsAndPlacedByTheFlags)
{
    // left expects the pointer a fifth of the way along the body, otherwise four fifths; above
    // expects the bubble over the point, with its pointer in the lower half.
    struct Case
    {
        int x, y, flags;
        bool left, above;
    };
    const Case cases[] = {
        { 100, 100, 0, true, false }, { 500, 100, 0, false, false },
        { 200, 300, 1, true, true },  { 200, 100, 3, true, false }, // upper half with flags 3: below
        { 400, 300, 3, false, true },                               // lower half with flags 3: above
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " flags " << c.flags);
        BubbleComponent bubble(0);
        parent.addChildComponent(&bubble);
        bubble.showAt(c.x, c.y, "a short notice", 0, c.flags, false);

        // The fractions apply to the width less 12: a bubble 112 wide has a body of 100 and its
        // pointer at 20 or 80. The match is exact, so rounding instead of cutting could break it.
        const int bodyWidth = bubble.getWidth() - 12;
        EXPECT_EQ(c.left ? (int) (bodyWidth * 0.2f) : (int) (bodyWidth * 0.8f), bubble.getPointerX());

        // the pointer meets the point when nothing pushed the bubble
        EXPECT_EQ(c.x, bubble.getX() + bubble.getPointerX());
        EXPECT_EQ(c.y, bubble.getY() + bubble.getPointerY());
        EXPECT_EQ(c.above, bubble.getPointerY() > bubble.getHeight() / 2);

        // the bubble's pointer tip is drawn where the pointer lies
        float bx, by, bw, bh;
        // The path's bounds include the tip, so its outermost edge is the bottom when the bubble
        // is above the point and the top when below.
        bubble.getBubblePath().getBounds(bx, by, bw, bh);
        EXPECT_NEAR((float) bubble.getPointerY(), c.above ? by + bh : by, 3.0f);

        bubble.setVisible(false);
        parent.removeChildComponent(&bubble);
    }
}

TEST_F(BubbleTest, StaysInsideItsParentNearTheEdge)
{
    BubbleComponent bubble(0);
    parent.addChildComponent(&bubble);
    // Only 2 pixels remain to the right and below, so the bubble has to be pushed back to fit.
    bubble.showAt(598, 398, "near the corner", 0, 0, false);
    EXPECT_LE(bubble.getX() + bubble.getWidth(), 600);
    EXPECT_LE(bubble.getY() + bubble.getHeight(), 400);
    EXPECT_GE(bubble.getX(), 0);
    bubble.setVisible(false);
    parent.removeChildComponent(&bubble);
}

TEST_F(BubbleTest, TimesOutAndIgnoresTheClickThatShowedIt)
{
    BubbleComponent bubble(0);
    parent.addChildComponent(&bubble);
    bubble.showAt(100, 100, "timed", 1000, 0, true);
    EXPECT_TRUE(bubble.isVisible());
    pump.advance(900);
    EXPECT_TRUE(bubble.isVisible());
    // 1100 ms in total, past the 1000 ms limit; the check at 900 ms proves it did not hide early.
    pump.advance(200);
    EXPECT_FALSE(bubble.isVisible());

    bubble.showAt(100, 100, "until clicked", 0, 0, true);
    input.click(parent, 400, 300); // within 500 ms: ignored
    EXPECT_TRUE(bubble.isVisible());
    // Passes the 500 ms in which clicks are ignored, so the next click counts.
    pump.advance(600);
    EXPECT_TRUE(bubble.isVisible()); // no time-out
    input.click(parent, 400, 300);
    EXPECT_FALSE(bubble.isVisible());
    parent.removeChildComponent(&bubble);
}

//==============================================================================
class ResizerTest : public guitest::GuiTest
{
protected:
    Component parent { "panel" };
    ResizerComponent resizer;

    void SetUp() override
    {
        parent.addChildComponent(&resizer);
        // Flush with the panel's lower right corner: 280 + 20 = 300 and 180 + 20 = 200.
        resizer.setBounds(280, 180, 20, 20);
        resizer.setVisible(true);
        putOnDesktop(parent, 40, 40, 300, 200);
    }

    void TearDown() override { parent.removeChildComponent(&resizer); }
};

TEST_F(ResizerTest, OnlyTheLowerRightTriangleTakesTheMouse)
{
    EXPECT_FALSE(resizer.hitTest(2, 2));
    EXPECT_TRUE(resizer.hitTest(18, 18));
    EXPECT_TRUE(resizer.hitTest(8, 8)); // 16 >= 20 - 4
    // 7 + 8 = 15 is one short of 16, which pins the diagonal from both sides.
    EXPECT_FALSE(resizer.hitTest(7, 8));
}

TEST_F(ResizerTest, DraggingKeepsTheLimitsAndTheTopLeftCorner)
{
    struct Case
    {
        int dx, dy, w, h;
    };
    const Rectangle monitor(Desktop::getInstance().getMainMonitorArea());
    // The second row asks for 50 by -50 and gets the minimum; the third stops at the monitor's
    // size, read at run time so that the test suits any screen.
    const Case cases[] = {
        { 50, 30, 350, 230 },
        { -250, -250, 200, 100 },                                    // minimum
        { 100000, 100000, monitor.getWidth(), monitor.getHeight() }, // the screen's size
    };

    for (const auto& c : cases)
    {
        parent.setSize(300, 200);
        // Read after the size is reset, because the handle's place may change with the panel. Its
        // point 15, 15 lies inside the triangle.
        const int startX = resizer.getX() + 15, startY = resizer.getY() + 15;
        input.press(parent, startX, startY);
        input.dragTo(parent, startX + c.dx, startY + c.dy);
        input.release(parent, startX + c.dx, startY + c.dy);
        EXPECT_EQ(c.w, parent.getWidth()) << c.dx;
        EXPECT_EQ(c.h, parent.getHeight()) << c.dy;
        EXPECT_EQ(40, parent.getX());
        EXPECT_EQ(40, parent.getY());
    }

    // Minimum width and height, then maximum. The drag below asks for 405 by 405 and is cut to 320
    // by 260.
    resizer.setResizeLimits(250, 150, 320, 260);
    parent.setSize(300, 200);
    input.press(parent, 295, 195);
    input.dragTo(parent, 400, 400);
    input.release(parent, 400, 400);
    EXPECT_EQ(320, parent.getWidth());
    EXPECT_EQ(260, parent.getHeight());
}

} // namespace
