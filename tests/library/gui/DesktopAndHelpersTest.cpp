/*
 * Checks how the desktop answers monitor queries, lists its windows, runs fade-out proxies and
 * handles drags with an unbounded mouse. The monitor tests push a layout into the fixture's window
 * layer and rescan before asking anything. The fade tests step the message pump by hand and watch
 * a proxy that deletes itself when done. The drag test follows one pointer through press, warp and
 * release, comparing its screen position with the offset kept in MouseInputState.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/graphics/Colour.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/Desktop.h"
#include "library/gui/FadeOutProxyComponent.h"
#include "library/gui/MouseInputState.h"

using namespace VOKA;
using guitest::GuiTest;
using platform::window::Bounds;

namespace
{

class DesktopTest : public GuiTest
{
protected:
    // The areas must be set before the scan, which is what carries them over to the desktop's
    // queries.
    void setMonitors(const std::vector<Bounds>& areas)
    {
        windows().setMonitorAreas(areas);
        NativeWindowLayer::scanScreens();
    }
};

class Filled : public Component
{
public:
    void paint(GraphicsContext& g) override { g.fillAll(Colour(0xff808080)); }
};

} // namespace

TEST_F(DesktopTest, OneMonitorAnswersEveryQuery)
{
    setMonitors({ { 0, 0, 1280, 800 } });
    auto& desktop = Desktop::getInstance();
    // The second point lies on no monitor, yet the answer is still the one area rather than an
    // empty rectangle.
    for (auto point : { std::pair { 10, 10 }, std::pair { -500, 3000 } })
    {
        EXPECT_EQ(desktop.getMonitorAreaContaining(point.first, point.second), Rectangle(0, 0, 1280, 800));
    }
    EXPECT_EQ(desktop.getMainMonitorArea(), Rectangle(0, 0, 1280, 800));
    EXPECT_EQ(desktop.getAllMonitorDisplayAreas().getBounds(), Rectangle(0, 0, 1280, 800));
}

TEST_F(DesktopTest, TheMonitorNearestTheOriginIsTheMainOne)
{
    // The corners lie 1024, 22 and 1280 pixels from the origin, so the area given second becomes
    // the main one.
    setMonitors({ { -1024, 0, 1024, 768 }, { 0, 22, 1280, 778 }, { 1280, 0, 800, 600 } });
    auto& desktop = Desktop::getInstance();
    EXPECT_EQ(NativeWindowLayer::getNumScreens(), 3);
    EXPECT_EQ(desktop.getMainMonitorArea(), Rectangle(0, 22, 1280, 778));
    // Index 1 holds the area given first: the screen list does not keep the order it was given.
    EXPECT_EQ(NativeWindowLayer::getScreenBounds(1), Rectangle(-1024, 0, 1024, 768));

    struct Case
    {
        int x, y;
        Rectangle expected;
    };
    // A point in no area gets the main one, not the closest: (1500, 700) is 100 pixels below the
    // third monitor but 220 to the right of the main one.
    const Case cases[] = {
        { -10, 100, { -1024, 0, 1024, 768 } },
        { 1300, 10, { 1280, 0, 800, 600 } },
        { 100, 10, { 0, 22, 1280, 778 } },   // above the main one: in no area
        { 1500, 700, { 0, 22, 1280, 778 } }, // below the third one
    };
    for (const auto& k : cases)
        EXPECT_EQ(desktop.getMonitorAreaContaining(k.x, k.y), k.expected) << k.x << "," << k.y;

    // The right edge is 1280 + 800 = 2080, which is 3104 from -1024; the lowest edge is 22 + 778 =
    // 800.
    EXPECT_EQ(desktop.getAllMonitorDisplayAreas().getBounds(), Rectangle(-1024, 0, 3104, 800));
}

TEST_F(DesktopTest, WhereMonitorsOverlapTheHigherIndexWins)
{
    setMonitors({ { 0, 0, 1000, 800 }, { 900, 0, 1000, 800 } });
    EXPECT_EQ(Desktop::getInstance().getMonitorAreaContaining(950, 10), Rectangle(900, 0, 1000, 800));
}

TEST_F(DesktopTest, TheDesktopListsItsWindows)
{
    // Counted relative to whatever is already open; the new window is appended, so its index is
    // the old count.
    const int before = Desktop::getInstance().getNumComponents();
    Component c;
    putOnDesktop(c, 0, 0, 10, 10);
    EXPECT_EQ(Desktop::getInstance().getNumComponents(), before + 1);
    EXPECT_EQ(Desktop::getInstance().getComponent(before), &c);
}

//==============================================================================
TEST_F(GuiTest, AFadeOf330msTakesTenTicks)
{
    Component parent;
    Filled child;
    child.setBounds(10, 10, 20, 20);
    parent.addVisibleChild(&child);
    putOnDesktop(parent, 0, 0, 100, 100);

    // Ten ticks over 330 ms are 33 ms apart, each taking 0.1 off the alpha.
    child.fadeOutComponent(330, 0, 0, 1.0f);
    EXPECT_FALSE(child.isVisible());
    ASSERT_EQ(parent.getNumChildComponents(), 2);
    auto* proxy = dynamic_cast<FadeOutProxyComponent*>(parent.getChildComponent(0));
    ASSERT_NE(proxy, nullptr) << "placed directly behind the faded component";
    EXPECT_EQ(proxy->getBounds(), Rectangle(10, 10, 20, 20));
    EXPECT_TRUE(proxy->isVisible());
    EXPECT_EQ(parent.getComponentAt(15, 15), &parent) << "the proxy ignores clicks";

    // Step a millisecond at a time and note each tick's alpha until the
    // proxy goes (timers share their passes, so count ticks, not time).
    std::vector<float> alphas;
    int elapsed = 0;
    // The proxy deletes itself, so the pointer is checked before each use; the cap ends the loop
    // if it never goes.
    while (Component::isValidComponent(proxy) && elapsed < 1000)
    {
        const float before = proxy->getAlpha();
        pump.advance(1, 1);
        ++elapsed;
        if (Component::isValidComponent(proxy))
        {
            if (proxy->getAlpha() != before)
                alphas.push_back(proxy->getAlpha());
            EXPECT_EQ(proxy->getBounds(), Rectangle(10, 10, 20, 20)) << "no movement, no scaling";
        }
    }
    // The nine recorded values run from 0.9 down to 0.1; the tenth tick leaves no proxy to read.
    ASSERT_EQ(alphas.size(), 9u) << "deleted on the tenth tick";
    for (size_t i = 0; i < alphas.size(); ++i)
        EXPECT_NEAR(alphas[i], 0.9f - 0.1f * static_cast<float>(i), 1e-5f);
    EXPECT_GE(elapsed, 330);
    EXPECT_LT(elapsed, 400);
    EXPECT_EQ(parent.getNumChildComponents(), 1);
}

TEST_F(GuiTest, AFadeCanMoveAndShrink)
{
    Component parent;
    Filled child;
    child.setBounds(0, 0, 40, 20);
    parent.addVisibleChild(&child);
    putOnDesktop(parent, 0, 0, 100, 100);

    // The 33 pixels and the scale of 0.5 are totals for the whole fade: each tick moves 3.3 pixels
    // and takes 0.05 off the scale.
    child.fadeOutComponent(330, 33, 0, 0.5f);
    auto* proxy = dynamic_cast<FadeOutProxyComponent*>(parent.getChildComponent(0));
    ASSERT_NE(proxy, nullptr);
    // The 100 ms limit is well short of the fade's end, so the proxy is still alive when the
    // lambda reads it.
    ASSERT_TRUE(pump.advanceUntil([proxy] { return proxy->getAlpha() < 1.0f; }, 100, 1));
    // centre (20 + 3.3, 10), scale 0.95: 38 x 19 centred there
    EXPECT_EQ(proxy->getBounds(), Rectangle(23 - 19, 10 - 9, 38, 19));
    pump.advance(330, 1);
    EXPECT_FALSE(Component::isValidComponent(proxy));
}

//==============================================================================
TEST_F(DesktopTest, UnboundedDragsWarpThePointerButKeepReportingFurther)
{
    setMonitors({ { 0, 0, 800, 600 } });
    class Knob : public Component
    {
    public:
        std::vector<int> xs;
        void mouseDown(const MouseEvent&) override { setUnboundedMouse(true, false); }
        void mouseDrag(const MouseEvent& e) override { xs.push_back(e.x); }
    };
    Component window;
    Knob knob;
    knob.setBounds(300, 200, 100, 100);
    window.addVisibleChild(&knob);
    putOnDesktop(window, 0, 0, 800, 600);

    input.press(knob, 50, 50); // screen (350, 250)
    EXPECT_TRUE(windows().isCursorHidden());
    input.dragTo(knob, 490, 50); // screen 790: inside the area
    input.dragTo(knob, 498, 50); // screen 798: at the edge, warps to the centre
    int mx = 0, my = 0;
    windows().getMousePosition(mx, my);
    EXPECT_EQ(mx, 350);
    // The warp took the pointer from 798 to 350, and the offset keeps the lost 798 - 350 = 448.
    EXPECT_EQ(MouseInputState::unboundedOffsetX, 448);

    input.moveToScreen(360, 250); // ten pixels further
    // Screen 360 plus the offset 448, less the knob's left edge at 300, gives 508, so the warp
    // itself never shows in the drag.
    EXPECT_EQ(knob.xs, (std::vector<int> { 490, 498, 508 }));

    input.releaseAtScreen(360, 250);
    EXPECT_EQ(MouseInputState::unboundedOffsetX, 0);
    EXPECT_FALSE(windows().isCursorHidden());
    windows().getMousePosition(mx, my);
    // The drag ended at 508 on a knob 100 wide, so the pointer is held to its right edge, 300 +
    // 100.
    EXPECT_EQ(mx, 400) << "put back where the drag ended, kept on the component";
}
