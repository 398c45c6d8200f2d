/*
 * Checks how desktop windows handle painting, keyboard focus and the mouse cursor. The tests put
 * components on the desktop through the fixture, take the native handle where they need one, cause
 * a system event and read the result back from the component or from windows(). Repaints are
 * queued, so a test has to run the pump to have them delivered, whereas an expose paints inside
 * the call itself.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/graphics/Colour.h"
#include "library/graphics/GraphicsContext.h"

using namespace VOKA;
using guitest::GuiTest;
using platform::window::Bounds;

namespace
{

class Solid : public Component
{
public:
    int paints = 0;
    void paint(GraphicsContext& g) override
    {
        ++paints;
        g.fillAll(Colour(0xff405060));
    }
};

class FocusNoter : public Component
{
public:
    int gained = 0;
    using Component::Component;
    void focusGained() override { ++gained; }
};

} // namespace

TEST_F(GuiTest, BlitsAreClippedToTheWindowAndShareOneGrowingBuffer)
{
    Solid c;
    putOnDesktop(c, 0, 0, 100, 100);
    const auto w = c.getNativeWindowHandle();
    windows().takeBlittedAreas(w);

    // The blit spans x from -10 to 20, so cutting it at the window's left edge leaves 20 of its 30
    // columns, starting at 0.
    NativeWindowLayer::blitToWindow(w, -10, 5, 30, 20);
    EXPECT_EQ(windows().takeBlittedAreas(w), (std::vector<Bounds> { { 0, 5, 20, 20 } }));

    windows().setBounds(w, { 0, 0, 300, 300 });
    NativeWindowLayer::releaseBlitBuffer();
    NativeWindowLayer::blitToWindow(w, 0, 0, 50, 50);
    NativeWindowLayer::blitToWindow(w, 0, 0, 40, 40);
    EXPECT_EQ(NativeWindowLayer::getBlitBufferSize(), Rectangle(0, 0, 112, 112));
    // The 40 by 40 blit fitted the buffer made for 50 by 50, so the size stayed. 200 by 10 needs
    // more width, and the new buffer drops in height from 112 to 72, so it is sized for this
    // request alone.
    NativeWindowLayer::blitToWindow(w, 0, 0, 200, 10);
    EXPECT_EQ(NativeWindowLayer::getBlitBufferSize(), Rectangle(0, 0, 264, 72));

    input.wait(490);
    EXPECT_FALSE(NativeWindowLayer::getBlitBufferSize().isEmpty());
    // Timers share one callback per pass, so allow a few passes of delay.
    EXPECT_TRUE(pump.advanceUntil([] { return NativeWindowLayer::getBlitBufferSize().isEmpty(); }, 60))
        << "freed half a second after the last paint";
}

TEST_F(GuiTest, RepaintsOfAHiddenWindowAreDroppedAndExposedAreasPaintAtOnce)
{
    Solid c;
    putOnDesktop(c, 0, 0, 50, 50);
    const auto w = c.getNativeWindowHandle();
    // Showing the window may already have painted it, so counting restarts here.
    c.paints = 0;

    c.repaint();
    windows().setVisible(w, false); // hidden by the system before delivery
    pump.dispatchPending();
    EXPECT_EQ(c.paints, 0);

    windows().setVisible(w, true);
    windows().injectExpose(w, { 0, 0, 10, 10 });
    EXPECT_EQ(c.paints, 1) << "synchronously, inside the expose";
}

TEST_F(GuiTest, AWindowThatGetsTheFocusBackRestoresItsFocusedComponent)
{
    Component windowA("A"), windowB("B");
    FocusNoter inA("inA"), inB("inB");
    for (auto* c : { &inA, &inB })
    {
        c->setAcceptsKeyboardFocus(true);
        c->setBounds(0, 0, 10, 10);
    }
    windowA.addVisibleChild(&inA);
    windowB.addVisibleChild(&inB);
    putOnDesktop(windowA, 0, 0, 50, 50);
    putOnDesktop(windowB, 100, 0, 50, 50);

    inA.takeKeyboardFocus();
    windows().injectFocusChange(windowA.getNativeWindowHandle(), false);
    inB.takeKeyboardFocus();
    EXPECT_EQ(Component::getFocusedComponent(), &inB);

    windows().injectFocusChange(windowA.getNativeWindowHandle(), true);
    EXPECT_EQ(Component::getFocusedComponent(), &inA);
    // Once from takeKeyboardFocus() and once when window A got the focus back.
    EXPECT_EQ(inA.gained, 2);

    // Gaining the focus while it is already inside changes nothing.
    windows().injectFocusChange(windowA.getNativeWindowHandle(), true);
    EXPECT_EQ(inA.gained, 2);
}

TEST_F(GuiTest, CursorsFollowTheComponentUnderTheMouse)
{
    Component window;
    Component text;
    text.setBounds(10, 10, 20, 20);
    text.setMouseCursor(MouseCursor(MouseCursor::textCursor));
    window.addVisibleChild(&text);
    putOnDesktop(window, 0, 0, 100, 100);

    input.moveTo(text, 5, 5);
    EXPECT_EQ(windows().getShownCursorType(), static_cast<int>(platform::window::StandardCursor::text));
    // 80, 80 is outside the text component, which covers 10 to 30 on both axes.
    input.moveTo(window, 80, 80);
    EXPECT_EQ(windows().getShownCursorType(), static_cast<int>(platform::window::StandardCursor::arrow));

    EXPECT_FALSE(MouseCursor(MouseCursor::textCursor) != MouseCursor(MouseCursor::textCursor)) << "shared";
    EXPECT_TRUE(MouseCursor(MouseCursor::textCursor) != MouseCursor(MouseCursor::crossCursor));
}
