/*
 * Checks how a scrolling viewport, its content component and its two scroll bars stay in step,
 * using a 200 by 250 view over content that starts 1000 high. Bar positions are integers on a
 * scale of 262143 units, so the expected values convert between pixels and that scale. Moving the
 * view or resizing the content is checked at once, while bar movements and step size changes are
 * checked after pending messages have been dispatched.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/ViewportContainer.h"

#include <cmath>

using namespace VOKA;
using guitest::GuiTest;

namespace
{

class Content : public ViewportComponent
{
public:
    // The -1 values and the zero count mark that no visible area has been reported yet.
    int visX = -1, visY = -1, visW = -1, visH = -1, calls = 0;
    void visibleAreaChanged(int x, int y, int w, int h) override
    {
        visX = x;
        visY = y;
        visW = w;
        visH = h;
        ++calls;
    }
};

class ViewportTest : public GuiTest
{
protected:
    ViewportContainer* viewport = new ViewportContainer();
    Content* content = new Content();
    Component window;

    void SetUp() override
    {
        window.addVisibleChild(viewport);
        viewport->setBounds(0, 0, 200, 250);
        // The content gets its size before the viewport takes it, so the tests start with a 750
        // pixel vertical scroll range (1000 - 250).
        content->setScrollableArea(0, 0, 200, 1000);
        viewport->setViewedComponent(content);
        putOnDesktop(window, 10, 10, 300, 300);
    }

    void TearDown() override { window.deleteAllChildren(); }

    ScrollBar& vbar() { return *viewport->getVerticalScrollBar(); }
    ScrollBar& hbar() { return *viewport->getHorizontalScrollBar(); }
};

} // namespace

TEST_F(ViewportTest, VerticalThumbIsTheVisibleFractionOfTheRange)
{
    EXPECT_TRUE(vbar().isVisible());
    // 250 / 1000 of 262143 is 65535.75, which rounds to 65536.
    EXPECT_EQ(65536, vbar().getCurrentRangeSize());
    EXPECT_FALSE(hbar().isVisible()); // the content is not wider

    viewport->setViewPosition(0, 750);
    EXPECT_EQ(-750, content->getY());
    EXPECT_DOUBLE_EQ(1.0, viewport->getViewPositionProportionY());
    // At the bottom the bar's start plus its thumb size equals the full range: 196607 + 65536 =
    // 262143.
    EXPECT_EQ(262143 - 65536, vbar().getCurrentRangeStart());
    EXPECT_EQ(0, content->visX);
    EXPECT_EQ(750, content->visY);
    EXPECT_EQ(200, content->visW);
    EXPECT_EQ(250, content->visH);
}

TEST_F(ViewportTest, SmallContentNeedsNoScrolling)
{
    content->setScrollableArea(0, 0, 100, 100);
    EXPECT_FALSE(vbar().isVisible());
    EXPECT_EQ(262143, vbar().getCurrentRangeSize());
    EXPECT_DOUBLE_EQ(0.0, viewport->getViewPositionProportionY());
    EXPECT_DOUBLE_EQ(1.0, viewport->getVisibleProportionY());
    // The reported height is limited by the content: 100, not the view's 250.
    EXPECT_EQ(100, content->visH);
}

TEST_F(ViewportTest, MovingTheBarMovesTheContent)
{
    const int thumb = vbar().getCurrentRangeSize();
    for (int p : { 1000, 77777, 196607 })
    {
        vbar().setCurrentRangeStart(p);
        pump.dispatchPending();
        // The pixel offset is truncated towards zero: 1000 / 196607 * 750 is about 3.8, so the
        // content sits at -3. The last position, 196607, gives exactly -750.
        EXPECT_EQ(-(int) std::trunc(p / (double) (262143 - thumb) * 750), content->getY()) << p;
    }
}

TEST_F(ViewportTest, ContentChangeKeepsTheProportionalPosition)
{
    viewport->setViewPosition(0, 375); // half way
    content->setScrollableArea(0, 0, 200, 2000);
    // The proportion is kept, not the pixel offset: half of the new range, 2000 - 250 = 1750, is
    // 875.
    EXPECT_EQ(-875, content->getY());
    EXPECT_NEAR(0.5, viewport->getViewPositionProportionY(), 1e-9);
    EXPECT_EQ(32768, vbar().getCurrentRangeSize());
}

TEST_F(ViewportTest, StepSizeChangesArriveLater)
{
    // A step is scaled with integer division: 20 pixels become 5242 units, and 50 pixels become
    // 13107.
    EXPECT_EQ(20 * 262143 / 1000, vbar().getSingleStepSize());
    content->setSingleStepSizes(1, 50);
    // Still the old step, because the change waits for the message dispatch below.
    EXPECT_EQ(20 * 262143 / 1000, vbar().getSingleStepSize());
    pump.dispatchPending();
    EXPECT_EQ(50 * 262143 / 1000, vbar().getSingleStepSize());
}

TEST_F(ViewportTest, WithoutParentNobodyHears)
{
    Content orphan;
    orphan.setScrollableArea(1, 2, 3, 4);
    orphan.setSingleStepSizes(5, 6);
    pump.dispatchPending();
    EXPECT_EQ(3, orphan.getContentWidth());
    EXPECT_EQ(6, orphan.getSingleStepY());
    EXPECT_EQ(0, orphan.calls);
}

TEST_F(ViewportTest, KeysAndWheelScrollTheRightBar)
{
    content->setScrollableArea(0, 0, 1000, 1000);
    EXPECT_TRUE(hbar().isVisible());
    const int v0 = vbar().getCurrentRangeStart(), h0 = hbar().getCurrentRangeStart();

    viewport->keyPressed(KeyPress(KeyPress::downKey, ModifierKeys()));
    EXPECT_GT(vbar().getCurrentRangeStart(), v0);
    EXPECT_EQ(h0, hbar().getCurrentRangeStart());

    const int v1 = vbar().getCurrentRangeStart();
    viewport->keyPressed(KeyPress(KeyPress::rightKey, ModifierKeys()));
    EXPECT_EQ(v1, vbar().getCurrentRangeStart());
    EXPECT_GT(hbar().getCurrentRangeStart(), h0);

    const int h1 = hbar().getCurrentRangeStart();
    // Page down moves the vertical bar alone, whereas the end key below sends both bars to their
    // ends.
    viewport->keyPressed(KeyPress(KeyPress::pageDownKey, ModifierKeys()));
    EXPECT_EQ(h1, hbar().getCurrentRangeStart());
    viewport->keyPressed(KeyPress(KeyPress::endKey, ModifierKeys()));
    EXPECT_EQ(262143 - vbar().getCurrentRangeSize(), vbar().getCurrentRangeStart());
    EXPECT_EQ(262143 - hbar().getCurrentRangeSize(), hbar().getCurrentRangeStart());
    pump.dispatchPending();
    EXPECT_EQ(-750, content->getY());

    // The wheel goes to the vertical bar, through normal dispatch.
    input.moveTo(*viewport, 50, 50);
    const int before = vbar().getCurrentRangeStart();
    input.wheel(1);
    EXPECT_LT(vbar().getCurrentRangeStart(), before);
    pump.dispatchPending();
    EXPECT_GT(content->getY(), -750);
}

TEST_F(ViewportTest, ReplacingTheContentDeletesTheOldOne)
{
    Content* second = new Content();
    second->setScrollableArea(0, 0, 50, 50);
    viewport->setViewedComponent(second);
    EXPECT_FALSE(Component::isValidComponent(content));
    EXPECT_EQ(second, viewport->getViewedComponent());
    // The size was set before the viewport knew this component, so the single report comes from
    // attaching it.
    EXPECT_EQ(1, second->calls);
    // The old pointer dangles after the replacement, so the fixture must hold the new component.
    content = second;
}
