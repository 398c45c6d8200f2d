/*
 * Checks how repaint requests travel from a component through its parents into a headless window,
 * and what ends up painted there. Painter fills its clip with one colour and counts its calls, so
 * a test can tell a skipped paint from a repeated one. A typical test puts a tree on the desktop,
 * which already paints it once, resets the counts or discards the recorded blits, requests a
 * repaint and dispatches the pump before it looks at the result. Other tests need no window: they
 * ask a component for its unobscured area or for an image of itself, also when its paint throws.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/core/Logger.h"
#include "library/graphics/Colour.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/RectangleList.h"
#include "library/gui/ComponentEffect.h"
#include "tests/support/ImageWriter.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VOKA;
using guitest::GuiTest;
using platform::window::Bounds;

namespace
{

// With colour 0 it fills nothing, which is enough for tests that look only at blitted areas or
// call counts. The counters only grow, so a test must zero them or allow for the paint that
// putOnDesktop causes.
class Painter : public Component
{
public:
    explicit Painter(uint32 argb = 0, const char* name = "") : Component(name), colour(argb) {}

    uint32 colour;
    int paints = 0;
    int paintsAfterChildren = 0;
    std::vector<Rectangle> clips;

    void paint(GraphicsContext& g) override
    {
        ++paints;
        clips.push_back(Rectangle(g.getClipLeft(), g.getClipTop(), g.getClipWidth(), g.getClipHeight()));
        if (colour != 0)
            g.fillAll(Colour(colour));
    }

    void paintAfterChildren(GraphicsContext&) override { ++paintsAfterChildren; }
};

// Taking the areas also empties the window's record, so a call whose result is ignored throws away
// what set-up painted and the next call sees only later blits.
std::vector<Bounds> blitted(platform::window::HeadlessWindowSystem& w, const Component& c)
{
    return w.takeBlittedAreas(c.getNativeWindowHandle());
}

} // namespace

TEST_F(GuiTest, RepaintAreasAreClippedOnTheWayToTheWindow)
{
    Painter root;
    Painter child;
    child.setBounds(20, 30, 40, 40);
    root.addVisibleChild(&child);
    putOnDesktop(root, 50, 50, 100, 100);
    blitted(windows(), root);

    // The request spans -10 to 10 on both axes; only the 10 by 10 corner inside the window is
    // left.
    root.repaintArea(-10, -10, 20, 20);
    pump.dispatchPending();
    EXPECT_EQ(blitted(windows(), root), (std::vector<Bounds> { { 0, 0, 10, 10 } }));

    // In the child the request covers x -10 to 10 and y 35 to 55. The child is 40 by 40, so 10 by
    // 5 pixels at (0, 35) remain, and its position (20, 30) moves them to (20, 65) in the window.
    child.repaintArea(-10, 35, 20, 20); // clipped by the child first
    pump.dispatchPending();
    EXPECT_EQ(blitted(windows(), root), (std::vector<Bounds> { { 20, 65, 10, 5 } }));

    // Hiding the child may itself repaint the parent, so that work is dispatched and its blits
    // discarded before the child's own request is tested.
    child.setVisible(false);
    pump.dispatchPending();
    blitted(windows(), root);
    child.repaint();
    pump.dispatchPending();
    EXPECT_TRUE(blitted(windows(), root).empty()) << "an invisible component reaches no window";

    Painter loose;
    loose.setBounds(0, 0, 10, 10);
    loose.setVisible(true);
    loose.repaint(); // not on the desktop: nothing, and nothing breaks
    pump.dispatchPending();
}

TEST_F(GuiTest, ManyRepaintRequestsMakeOnePassPaintingEachPixelOnce)
{
    Painter root(0xff336699);
    putOnDesktop(root, 0, 0, 100, 100);
    blitted(windows(), root);
    root.paints = 0;

    for (int i = 0; i < 10; ++i)
        root.repaint();
    pump.dispatchPending();
    EXPECT_EQ(root.paints, 1);
    EXPECT_EQ(blitted(windows(), root).size(), 1u);

    // Ten 20 by 20 squares, each shifted by (5, 3), overlap heavily. Pixel (10, 10) lies in the
    // first three of them and must still be blitted just once.
    for (int i = 0; i < 10; ++i)
        root.repaintArea(i * 5, i * 3, 20, 20);
    pump.dispatchPending();

    // Indexed as [y][x] and sized like the window; a blitted area reaching past 100 pixels would
    // write outside the array.
    int covered[100][100] = {};
    for (const auto& b : blitted(windows(), root))
        for (int y = b.y; y < b.y + b.height; ++y)
            for (int x = b.x; x < b.x + b.width; ++x)
                ++covered[y][x];

    // The union of the requested squares: pixels inside it must be covered exactly once, pixels
    // outside it not at all.
    RectangleList expected;
    for (int i = 0; i < 10; ++i)
        expected.add(i * 5, i * 3, 20, 20);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(covered[y][x], expected.containsPoint(x, y) ? 1 : 0) << x << "," << y;
}

TEST_F(GuiTest, WindowPixelsShowThePaintedTree)
{
    Painter root(0xff204080);
    Painter child(0xffe0c020);
    child.setBounds(10, 20, 30, 15);
    root.addVisibleChild(&child);
    putOnDesktop(root, 200, 100, 64, 48);

    const auto w = root.getNativeWindowHandle();
    EXPECT_EQ(windows().getPixel(w, 0, 0), 0xff204080u);
    // The child covers x 10 to 39 and y 20 to 34, so its first and last pixels are checked, then
    // the root's pixel just right of the last one.
    EXPECT_EQ(windows().getPixel(w, 10, 20), 0xffe0c020u);
    EXPECT_EQ(windows().getPixel(w, 39, 34), 0xffe0c020u);
    EXPECT_EQ(windows().getPixel(w, 40, 34), 0xff204080u);
    EXPECT_FALSE(testsupport::writeWindowToPng(w, "gui-window-pixels").empty());
}

TEST_F(GuiTest, AnOpaqueChildCoveringTheClipHidesItsParentsPaint)
{
    Painter root;
    Painter cover(0xff00ff00);
    cover.setBounds(0, 0, 100, 100);
    root.addVisibleChild(&cover);
    putOnDesktop(root, 0, 0, 100, 100);
    root.paints = root.paintsAfterChildren = 0;

    // The opaque child fills the whole clip, so the root's own paint would be invisible and is
    // skipped. Its paintAfterChildren still runs, because that draws on top of the child. The
    // child's count of 2 includes the paint from putOnDesktop.
    cover.setOpaque(true);
    root.repaint();
    pump.dispatchPending();
    EXPECT_EQ(root.paints, 0);
    EXPECT_EQ(root.paintsAfterChildren, 1);
    EXPECT_EQ(cover.paints, 2);

    cover.setOpaque(false);
    root.repaint();
    pump.dispatchPending();
    EXPECT_EQ(root.paints, 1) << "a child that is not opaque hides nothing";

    cover.setOpaque(true);
    cover.setBounds(0, 0, 100, 50);
    // Shrinking the child uncovers part of the root and causes paints of its own; these are
    // dispatched before the count is zeroed.
    pump.dispatchPending();
    root.paints = 0;
    root.repaintArea(0, 0, 100, 40);
    pump.dispatchPending();
    EXPECT_EQ(root.paints, 0) << "the clip lies inside the opaque child";
    // Rows 40 to 59 cross the child's lower edge at 50, so part of the clip shows the root and it
    // has to paint.
    root.repaintArea(0, 40, 100, 20);
    pump.dispatchPending();
    EXPECT_EQ(root.paints, 1);
}

TEST_F(GuiTest, AComponentCachedToAnImagePaintsOnceUntilItAsksForARepaint)
{
    Painter root(0xff000000);
    Painter cached(0xff8040c0);
    cached.setBounds(5, 5, 20, 20);
    cached.setCachedToImage(true);
    root.addVisibleChild(&cached);
    putOnDesktop(root, 0, 0, 50, 50);
    EXPECT_EQ(cached.paints, 1);

    // Repainting the parent draws the child from its cached image, so the child's paint count
    // stays at 1 through both passes.
    root.repaint();
    pump.dispatchPending();
    root.repaint();
    pump.dispatchPending();
    EXPECT_EQ(cached.paints, 1);
    EXPECT_EQ(windows().getPixel(root.getNativeWindowHandle(), 10, 10), 0xff8040c0u);

    // Only a request from the cached component itself makes its image out of date.
    cached.repaint();
    pump.dispatchPending();
    EXPECT_EQ(cached.paints, 2);

    cached.setCachedToImage(false);
    root.repaint();
    pump.dispatchPending();
    EXPECT_EQ(cached.paints, 3);
}

TEST_F(GuiTest, AnEffectDrawsTheComponentsImage)
{
    // Draws the component's image unchanged and then marks its top left pixel red, so the window
    // shows both that the effect ran and where its origin lies. The effect is declared before the
    // components, so it outlives the child that uses it.
    class Inverting : public ComponentEffect
    {
    public:
        int calls = 0;
        int width = 0;
        void applyEffect(Image& image, GraphicsContext& g) override
        {
            ++calls;
            width = image.getWidth();
            g.drawImageAt(&image, 0, 0);
            g.setColour(Colour(0xffff0000));
            g.fillRect(0, 0, 1, 1);
        }
    } effect;

    Painter root(0xff000000);
    Painter child(0xff0000ff);
    child.setBounds(10, 10, 20, 20);
    root.addVisibleChild(&child);
    putOnDesktop(root, 0, 0, 40, 40);

    // Setting the effect is enough to cause a repaint; the test makes no request of its own.
    child.setComponentEffect(&effect);
    pump.dispatchPending();
    EXPECT_EQ(effect.calls, 1);
    EXPECT_EQ(effect.width, 20);
    const auto w = root.getNativeWindowHandle();
    EXPECT_EQ(windows().getPixel(w, 10, 10), 0xffff0000u);
    EXPECT_EQ(windows().getPixel(w, 11, 11), 0xff0000ffu);
}

TEST_F(GuiTest, UnobscuredAreaLeavesOutOpaqueDescendantsAndTheParentsOutside)
{
    Component parent;
    parent.setBounds(0, 0, 100, 100);
    Component c;
    c.setBounds(60, 0, 60, 60); // 20 pixels outside the parent
    parent.addVisibleChild(&c);
    Component wrapper;
    wrapper.setBounds(0, 0, 60, 60);
    c.addVisibleChild(&wrapper);
    Component opaque;
    opaque.setOpaque(true);
    opaque.setBounds(0, 0, 10, 10);
    wrapper.addVisibleChild(&opaque);

    RectangleList area;
    c.getUnobscuredArea(area);
    // The parent's right edge cuts c from 60 to 40 pixels wide. The opaque grandchild removes only
    // a corner, so the bounds stay 40 by 60 although (5, 5) is gone. The wrapper covers all of c
    // but is not opaque and removes nothing.
    EXPECT_EQ(area.getBounds(), Rectangle(0, 0, 40, 60));
    EXPECT_FALSE(area.containsPoint(5, 5));
    EXPECT_TRUE(area.containsPoint(15, 5));
    EXPECT_FALSE(area.containsPoint(45, 5));
}

TEST_F(GuiTest, CreateImageOfComponentHasAlphaOnlyWhenNotOpaque)
{
    Painter c(0xff112233);
    c.setBounds(0, 0, 8, 6);
    std::unique_ptr<Image> image(c.createImageOfComponent());
    EXPECT_TRUE(image->hasAlphaChannel());
    EXPECT_EQ(image->getPixelAt(7, 5).getARGB(), 0xff112233u);
    c.setOpaque(true);
    image = c.createImageOfComponent();
    EXPECT_FALSE(image->hasAlphaChannel());
    EXPECT_FALSE(testsupport::writeComponentToPng(c, "gui-component-image").empty());
}

TEST_F(GuiTest, FadeOutWithoutLengthJustHides)
{
    Component parent;
    Painter child;
    child.setBounds(0, 0, 10, 10);
    parent.addVisibleChild(&child);
    putOnDesktop(parent, 0, 0, 50, 50);

    // With a length of 0 there is no animation to wait for: the child is hidden when the call
    // returns, and it stays in its parent.
    child.fadeOutComponent(0, 0, 0, 1.0f);
    EXPECT_FALSE(child.isVisible());
    EXPECT_EQ(parent.getNumChildComponents(), 1);
}

namespace
{

// The base class counts the call before the exception is thrown, so a failed paint is counted too.
// Either stage can be made to fail on its own.
class ThrowingPainter : public Painter
{
public:
    bool throwInPaint = true, throwAfterChildren = false;

    void paint(GraphicsContext& g) override
    {
        Painter::paint(g);
        if (throwInPaint)
            throw std::runtime_error("paint failed");
    }

    void paintAfterChildren(GraphicsContext& g) override
    {
        Painter::paintAfterChildren(g);
        if (throwAfterChildren)
            throw std::runtime_error("overlay failed");
    }
};

// Is the current logger for as long as it lives. The destructor clears that pointer, so no later
// message reaches a destroyed collector.
struct LineCollector : Logger
{
    LineCollector() { Logger::setCurrentLogger(this); }
    ~LineCollector() override { Logger::setCurrentLogger(nullptr); }
    void logMessage(const String& message) override { lines.emplace_back(message.toCString()); }
    std::vector<std::string> lines;
};

} // namespace

TEST_F(GuiTest, AFailingPaintIsContainedAndLogged)
{
    LineCollector log;
    ThrowingPainter c;
    c.setBounds(0, 0, 8, 6);
    Painter child(0xff00ff00);
    c.addVisibleChild(&child);
    child.setBounds(0, 0, 4, 4);

    // paint() throws: the children still paint, and the failure is logged
    EXPECT_NO_THROW(c.createImageOfComponent());
    EXPECT_EQ(child.paints, 1);
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind with position 0 finds the prefix only at the very start of the line, so this is a
    // starts-with check.
    EXPECT_EQ(log.lines[0].rfind("! exception: ", 0), 0u) << log.lines[0];
    EXPECT_NE(log.lines[0].find("ComponentPaint.cpp"), std::string::npos) << log.lines[0];

    // Now only the stage after the children fails. The log is not cleared, so one more failure
    // makes two lines.
    c.throwInPaint = false;
    c.throwAfterChildren = true;
    EXPECT_NO_THROW(c.createImageOfComponent());
    EXPECT_EQ(log.lines.size(), 2u);
    c.removeChildComponent(&child);
}
