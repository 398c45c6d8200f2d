/*
 * Tests of the patch bay editor drive it through its own mouse, key and slider calls and then read
 * the result back from the filter. A fixture holds the filter, a window and the editor together:
 * input goes to the editor, the editor alters the filter, and the filter's change messages come
 * back to the editor once the pump dispatches them. For that reason the tests pump between
 * altering the filter and looking at the editor. Points are worked out from the tabs' anchors in
 * screen coordinates and then made relative to the component that receives the event. The last
 * tests look at the property panel rows and at drawn pixels.
 */
#include "filters/FilterList.h"
#include "filters/PatchBayFilter.h"
#include "filters/PatchBayFilterEditorComp.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/ViewportContainer.h"
#include "misc/ColourScheme.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/ComponentBag.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace VOKA;

namespace
{
/** A filter before the patch bay with as many outputs as a test wants, so
    the patch bay's inputs are named after them. */
class ManyOutputsFilter : public AudioFilter
{
public:
    explicit ManyOutputsFilter(int n) : AudioFilter(String("test")), numOutputs(n) {}
    // Either list may be null, so a caller can ask for one side alone. Names count from 1: with
    // numOutputs = 100 the last one added is "out 100".
    void getChannelNames(StringArray* inputNames, StringArray* outputNames) override
    {
        if (inputNames != nullptr)
            inputNames->add("in");
        if (outputNames != nullptr)
            for (int i = 0; i < numOutputs; ++i)
                outputNames->add("out " + String(i + 1));
    }
    int numOutputs;
};

// Tallies change callbacks, so a test can tell a silent edit of the filter from an announced one.
// The tally can be set back to 0 between the phases of a test.
class ChangeCounter : public SelectableListener
{
public:
    virtual ~ChangeCounter() = default;
    void selectableObjectChanged(Selectable*) override { ++changes; }
    void selectableObjectAboutToBeDeleted(Selectable*) override {}
    int changes = 0;
};

/** A 400 x 175 editor in a window of its own, on a patch bay with the two
    default connections (left to left, right to right). */
struct PatchBayEditorFixture : public ::testing::Test
{
    // Declared first, so it is constructed before the filter and the window and destroyed after
    // them.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    ReferencePtr<PatchBayFilter> patchBay { new PatchBayFilter() };
    Component window { "window" };
    std::unique_ptr<PatchBayFilterEditorComp> editor;

    void SetUp() override
    {
        // A null element gives the two default connections. The change this queues is dispatched
        // before an editor exists, so a test starts with nothing pending from the setup.
        patchBay->restoreFromXml(nullptr);
        pump.dispatchPending();
        window.setBounds(0, 0, 420, 200);
        window.setVisible(true);
        makeEditor(175);
    }

    void TearDown() override
    {
        // The editor goes while the filter and the window it sits in are still alive. What remains
        // queued is then dispatched before those two are destroyed.
        editor.reset();
        pump.dispatchPending();
    }

    void makeEditor(int height)
    {
        // The old editor is destroyed before the new one is built. Assigning over it would leave
        // two editors on the same filter for a moment.
        editor.reset();
        Array<Selectable*> items;
        items.add(patchBay.get());
        editor = std::make_unique<PatchBayFilterEditorComp>(*patchBay, items);
        window.addChildComponent(editor.get());
        editor->setVisible(true);
        editor->setBounds(0, 0, 400, height);
    }

    /** The middle of connection i's arrow, in the editor. */
    void pointOn(int index, int& x, int& y)
    {
        // The anchors are screen positions, so their midpoint has to lose the editor's screen
        // origin before it can be used in an event. Both tabs must exist, as the pointers are used
        // without a test; a connection to a missing tab can't be passed here.
        const auto c = patchBay->getConnection(index);
        int x1, y1, x2, y2;
        editor->getInputTab(c.srcChan)->getAnchor(x1, y1);
        editor->getOutputTab(c.dstChan)->getAnchor(x2, y2);
        x = (x1 + x2) / 2 - editor->getScreenX();
        y = (y1 + y2) / 2 - editor->getScreenY();
    }

    MouseEvent at(int x, int y) { return MouseEvent(x, y, ModifierKeys(), editor.get()); }
    static MouseEvent on(Component& c, int x, int y) { return MouseEvent(x, y, ModifierKeys(), &c); }

    // Selects by a press and release on the same point, with no drag between. It returns void
    // because ASSERT_EQ leaves the function with a plain return. Where arrows overlap, the point
    // belongs to the lowest index, so the assertion also catches a click that landed on another
    // arrow.
    void clickConnection(int index)
    {
        int x, y;
        pointOn(index, x, y);
        editor->mouseDown(at(x, y));
        editor->mouseUp(at(x, y));
        ASSERT_EQ(editor->getSelectedConnection(), index) << x << "," << y << " of " << patchBay->getNumConnections();
    }

    /** Drags tab from its middle onto the middle of target (or a point of the window when null). */
    void dragTab(PatchBayIOComp& tab, Component* target, int windowX = 0, int windowY = 0)
    {
        // For a tab of 105 x 25 the press lands on 26, 10. The button is left down, so that the
        // caller can look at the drag arrow and the highlight before sending mouseUp itself.
        const int fx = tab.getWidth() / 4, fy = (tab.getHeight() - 4) / 2;
        tab.mouseDown(on(tab, fx, fy));
        int sx = window.getScreenX() + windowX, sy = window.getScreenY() + windowY;
        if (target != nullptr)
        {
            sx = target->getScreenX() + target->getWidth() / 2;
            sy = target->getScreenY() + (target->getHeight() - 4) / 2;
        }
        // The drag event belongs to the tab that was pressed, even when the pointer is over
        // another one, so the screen point is made relative to that tab.
        tab.mouseDrag(on(tab, sx - tab.getScreenX(), sy - tab.getScreenY()));
    }
};
} // namespace

TEST_F(PatchBayEditorFixture, RowsAreTwentyToTwentyFivePixelsAndTabsAreNamed)
{
    EXPECT_EQ(editor->getInputTab(0)->getName(), "1. Left");
    EXPECT_EQ(editor->getInputTab(1)->getName(), "2. Right");
    EXPECT_EQ(editor->getOutputTab(0)->getName(), "Left");
    EXPECT_EQ(editor->getOutputTab(1)->getName(), "Right");
    // Two rows fit easily in the 175 pixels, so they get the upper limit of 25.
    EXPECT_EQ(editor->getInputTab(0)->getHeight(), 25);
    EXPECT_EQ(editor->getInputTab(0)->getWidth(), 105);
    EXPECT_EQ(editor->getInputsViewport().getX(), 15);
    // The slider starts 2 pixels right of the input tabs: 15 + 105 + 2 = 122. Its top is 24 pixels
    // above the editor's lower edge, at 151.
    EXPECT_EQ(editor->getGainSlider().getX(), 15 + 105 + 2);
    EXPECT_EQ(editor->getGainSlider().getY(), 175 - 24);

    FilterList list;
    ReferencePtr<ManyOutputsFilter> before { new ManyOutputsFilter(100) };
    // Index -1 appends, which puts the 100 outputs directly before the patch bay.
    list.insertFilter(before.get(), -1);
    list.insertFilter(patchBay.get(), -1);
    // The editor is made again after the list is complete, so its input tabs come from the new
    // neighbour's names.
    makeEditor(175);
    ASSERT_NE(editor->getInputTab(99), nullptr);
    EXPECT_EQ(editor->getInputTab(99)->getName(), "100. out 100");
    // A hundred rows can't fit, so they shrink to the lower limit of 20 and the rest is reached by
    // scrolling: tab 99 starts at 1980 and the content ends at 2000.
    EXPECT_EQ(editor->getInputTab(0)->getHeight(), 20);
    EXPECT_EQ(editor->getInputTab(99)->getY(), 99 * 20);
    EXPECT_EQ(editor->getOutputTab(0)->getHeight(), 25); // the outputs have their own rows
    auto* bag = dynamic_cast<ComponentBag*>(editor->getInputsViewport().getViewedComponent());
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(bag->getContentHeight(), 2000);
    // Even the editor's full 175 pixels would be 0.0875 of the 2000.
    EXPECT_LT(editor->getInputsViewport().getVisibleProportionY(), 0.1);
    // The filter belongs to the fixture and outlives this local list, so it is taken out before
    // the list is destroyed.
    list.removeFilter(patchBay.get());
    list.removeFilter(before.get());
}

TEST_F(PatchBayEditorFixture, ConnectorsAreHitInIndexOrderAndOnlyBetweenExistingTabs)
{
    patchBay->addConnection(0, 1, -3.0f); // overlaps connection 0 near input 0
    patchBay->addConnection(5, 0, 0.0f);  // no input tab 6
    pump.dispatchPending();
    ASSERT_EQ(patchBay->getNumConnections(), 4);

    int x, y;
    editor->getInputTab(0)->getAnchor(x, y);
    // Six pixels right of the shared anchor, connections 0 and 2 still lie on top of each other,
    // and the lower index has to win.
    x = x - editor->getScreenX() + 6;
    y -= editor->getScreenY();
    EXPECT_EQ(editor->findConnectionAt(x, y), 0);
    pointOn(2, x, y);
    // Connection 2 falls from the first row to the second, so a point further right must also be
    // lower to stay on it. There it has parted from connection 0 and isn't yet covered by
    // connection 1.
    EXPECT_EQ(editor->findConnectionAt(x + 40, y + 5), 2);

    // Probes 200 x 88 points of the editor, which stands in for asking where an arrow without an
    // input tab might have been put.
    for (int px = 0; px < editor->getWidth(); px += 2)
        for (int py = 0; py < editor->getHeight(); py += 2)
            ASSERT_NE(editor->findConnectionAt(px, py), 3) << px << "," << py;
    // The connection is passed over by the hit test but stays in the filter.
    EXPECT_EQ(patchBay->getNumConnections(), 4);
    auto image = editor->createImageOfComponent(); // drawing skips it too
    EXPECT_NE(image, nullptr);
}

TEST_F(PatchBayEditorFixture, SelectingShowsTheGainAndTheSliderSetsItClamped)
{
    patchBay->setConnectionGain(1, -6.0f);
    pump.dispatchPending();
    clickConnection(1);
    EXPECT_TRUE(editor->getGainSlider().isVisible());
    EXPECT_EQ(editor->getGainSlider().getValue(), -6.0);

    // One value within the range and one beyond either end: 40 is held at 12 and -300 at -90.
    struct Case
    {
        double value;
        float gain;
        const char* text;
    } cases[] = { { -12.25, -12.2f, "-12.2 dB" }, { 40.0, 12.0f, "12.0 dB" }, { -300.0, -90.0f, "-90.0 dB" } };
    for (auto& c : cases)
    {
        editor->getGainSlider().setValue(c.value, true, true);
        pump.dispatchPending();
        // The tolerance accepts a stored -12.25 as well as -12.2, which are 0.05 apart. The text
        // below is what pins the single decimal.
        EXPECT_NEAR(patchBay->getConnection(1).gainDb, c.gain, 0.051f) << c.value;
        EXPECT_EQ(editor->getGainSlider().getTextFromValue(), c.text);
    }
    // Connection 0 was never selected, so the slider must not have touched its gain.
    EXPECT_EQ(patchBay->getConnection(0).gainDb, 0.0f);

    // a click on nothing hides the slider
    editor->mouseDown(at(2, 2));
    // No mouseUp has been sent: the press alone clears the selection.
    EXPECT_EQ(editor->getSelectedConnection(), -1);
    EXPECT_FALSE(editor->getGainSlider().isVisible());
}

TEST_F(PatchBayEditorFixture, DeletingOrLosingTheSelectedConnectorClearsTheSelection)
{
    for (int key : { (int) KeyPress::deleteKey, (int) KeyPress::backspaceKey })
    {
        patchBay->restoreFromXml(nullptr);
        // The third connection makes the count after a deletion 2, and leaves the right-to-right
        // route to move down to index 0.
        patchBay->addConnection(0, 1, -20.0f);
        pump.dispatchPending();
        clickConnection(0);
        editor->keyPressed(KeyPress(key, ModifierKeys()));
        pump.dispatchPending();
        ASSERT_EQ(patchBay->getNumConnections(), 2);
        EXPECT_EQ(editor->getSelectedConnection(), -1) << key;
        EXPECT_FALSE(editor->getGainSlider().isVisible()) << key;
        // the slider no longer reaches the route that took index 0
        editor->getGainSlider().setValue(6.0, true, true);
        pump.dispatchPending();
        // That route has its default 0 dB, so a slider still bound to index 0 would show up here
        // as 6 dB.
        EXPECT_EQ(patchBay->getConnection(0).gainDb, 0.0f) << key;
    }

    // a rebuild after a change elsewhere leaves index 2 naming nothing
    patchBay->restoreFromXml(nullptr);
    patchBay->addConnection(0, 1, 0.0f);
    pump.dispatchPending();
    clickConnection(2);
    // The removal goes straight to the filter, not through the editor. Indices 0 and 1 remain, and
    // the editor learns of it when the pump dispatches the change.
    patchBay->removeConnection(0, 1);
    pump.dispatchPending();
    EXPECT_EQ(editor->getSelectedConnection(), -1);
    EXPECT_FALSE(editor->getGainSlider().isVisible());
}

TEST_F(PatchBayEditorFixture, DraggingAConnectorsEnd)
{
    ChangeCounter counter;
    // The counter is a local and the filter outlives it, so it has to be removed again at the end
    // of the test.
    patchBay->addListener(&counter);
    patchBay->setConnectionGain(0, -4.0f);
    pump.dispatchPending();
    clickConnection(0);
    int x, y;
    pointOn(0, x, y);

    // under 11 pixels: nothing happens
    editor->mouseDown(at(x, y));
    // Seven pixels each way is a distance of about 9.9, just short of the threshold.
    editor->mouseDrag(at(x + 7, y + 7));
    editor->mouseUp(at(x + 7, y + 7));
    EXPECT_EQ(patchBay->getNumConnections(), 2);
    EXPECT_EQ(editor->getSelectedConnection(), 0);

    // the input end (pressed left of the middle) dropped on empty space: gone, then told
    counter.changes = 0;
    editor->mouseDown(at(x, y));
    // Sixty pixels is well past the threshold. The connection leaves the filter at once, but
    // listeners hear nothing until the button is released, which is why the counter is still 0
    // after a dispatch.
    editor->mouseDrag(at(x, y + 60));
    EXPECT_EQ(patchBay->getNumConnections(), 1);
    EXPECT_FALSE(editor->getGainSlider().isVisible());
    pump.dispatchPending();
    EXPECT_EQ(counter.changes, 0);
    editor->mouseUp(at(200, 170));
    pump.dispatchPending();
    EXPECT_GE(counter.changes, 1);
    ASSERT_EQ(patchBay->getNumConnections(), 1);
    // The right-to-right connection has moved down to index 0.
    EXPECT_EQ(patchBay->getConnection(0).srcChan, 1);

    // the other connection's output end dropped back on its own tab: back with its gain
    patchBay->setConnectionGain(0, -7.5f);
    pump.dispatchPending();
    clickConnection(0);
    int ox, oy;
    editor->getOutputTab(1)->getAnchor(ox, oy);
    // Six pixels left of the output anchor is well into the output half of the arrow, so the drag
    // picks up that end and source 1 stays fixed.
    ox = ox - editor->getScreenX() - 6;
    oy -= editor->getScreenY();
    ASSERT_EQ(editor->findConnectionAt(ox, oy), 0);
    editor->mouseDown(at(ox, oy));
    editor->mouseDrag(at(ox, oy + 40));
    ASSERT_EQ(patchBay->getNumConnections(), 0);
    auto* target = editor->getOutputTab(1);
    const int tx = target->getScreenX() + target->getWidth() / 2 - editor->getScreenX();
    const int ty = target->getScreenY() + 8 - editor->getScreenY();
    // Still the same gesture: the loose end moves from empty space onto the tab, which lights up
    // as a place to drop.
    editor->mouseDrag(at(tx, ty));
    EXPECT_TRUE(target->isHighlighted());
    editor->mouseUp(at(tx, ty));
    ASSERT_EQ(patchBay->getNumConnections(), 1);
    EXPECT_EQ(patchBay->getConnection(0).srcChan, 1);
    EXPECT_EQ(patchBay->getConnection(0).dstChan, 1);
    EXPECT_EQ(patchBay->getConnection(0).gainDb, -7.5f);
    patchBay->removeListener(&counter);
}

TEST_F(PatchBayEditorFixture, DraggingATabConnectsOnlyToTheOtherSide)
{
    patchBay->restoreFromXml(nullptr);
    // Marks the existing pair. If dropping on it replaced the connection, the gain would no longer
    // be -9.
    patchBay->setConnectionGain(0, -9.0f);
    // Pending changes are delivered before the tab pointers are taken, and the loop below doesn't
    // dispatch, so the pointers aren't held across a rebuild of the editor.
    pump.dispatchPending();
    auto* in0 = editor->getInputTab(0);
    auto* in1 = editor->getInputTab(1);
    auto* out0 = editor->getOutputTab(0);
    auto* out1 = editor->getOutputTab(1);

    // The cases run on one filter and the counts are running totals, so their order matters: just
    // the last one adds a connection. An existing pair still highlights, since its tab is on the
    // other side.
    struct Case
    {
        const char* what;
        PatchBayIOComp *from, *onto;
        int connections;
        bool highlighted;
    } cases[] = {
        { "input onto input", in0, in1, 2, false },
        { "output onto output", out0, out1, 2, false },
        { "onto the existing pair", in0, out0, 2, true },
        { "a new pair, from the output", out1, in0, 3, true },
    };
    for (auto& c : cases)
    {
        dragTab(*c.from, c.onto);
        EXPECT_NE(c.from->getDragArrow(), nullptr) << c.what;
        EXPECT_EQ(c.onto->isHighlighted(), c.highlighted) << c.what;
        // The release is reported at the tab's own corner, yet the last case still connects. The
        // target found by the latest drag decides, not the position of the release.
        c.from->mouseUp(on(*c.from, 0, 0));
        EXPECT_FALSE(c.onto->isHighlighted()) << c.what;
        EXPECT_EQ(c.from->getDragArrow(), nullptr) << c.what;
        EXPECT_EQ(patchBay->getNumConnections(), c.connections) << c.what;
    }
    EXPECT_EQ(patchBay->getConnection(0).gainDb, -9.0f); // the existing pair kept its gain
    // The drag began at the output, but the connection is stored with the input as its source.
    EXPECT_EQ(patchBay->getConnection(2).srcChan, 0);
    EXPECT_EQ(patchBay->getConnection(2).dstChan, 1);
    EXPECT_EQ(patchBay->getConnection(2).gainDb, 0.0f);
    pump.dispatchPending();

    // dropped on nothing: nothing
    dragTab(*editor->getInputTab(1), nullptr, 200, 190);
    editor->getInputTab(1)->mouseUp(on(*editor->getInputTab(1), 0, 0));
    EXPECT_EQ(patchBay->getNumConnections(), 3);
}

TEST(PatchBayPanelTest, OnePatchBayGetsTheEditorAndEveryOneDelete)
{
    testsupport::TempHome home;
    MainWindow window;
    const int r = window.getNumPropertyRows();
    ReferencePtr<PatchBayFilter> a { new PatchBayFilter() }, b { new PatchBayFilter() };
    Array<Selectable*> one;
    one.add(a.get());
    auto set = a->getSelectableClass()->getPropertyList(one);
    ASSERT_EQ(set.getNumProperties(), 2);
    // The order of the two rows isn't part of the test, so they are told apart by type. The editor
    // takes 32 columns over the full height r; the delete button takes columns 28 to 31 of the
    // last row.
    for (int i = 0; i < 2; ++i)
    {
        auto row = set.getProperty(i);
        if (dynamic_cast<PatchBayFilterEditorComp*>(row.get()) != nullptr)
        {
            EXPECT_EQ(row->getName(), "Patch-bay Filter");
            EXPECT_EQ(row->getGridWidth(), 32);
            EXPECT_EQ(row->getGridHeight(), r);
        }
        else
        {
            EXPECT_EQ(row->getName(), "delete");
            EXPECT_EQ(row->getGridX(), 28);
            EXPECT_EQ(row->getGridY(), r - 1);
            EXPECT_EQ(row->getGridWidth(), 4);
        }
    }
    Array<Selectable*> two;
    two.add(a.get());
    two.add(b.get());
    auto both = a->getSelectableClass()->getPropertyList(two);
    // With two patch bays selected there is no single one to edit, so just the shared delete
    // button remains.
    ASSERT_EQ(both.getNumProperties(), 1);
    EXPECT_EQ(both.getProperty(0)->getName(), "delete");
    // No message pump runs here, so updates still queued are cancelled before the filters go.
    a->cancelDeferredUpdate();
    b->cancelDeferredUpdate();
}

TEST(PatchBayPanelTest, TheBoxDrawsItsArrowsOnlyAboveSixPixelsOfContent)
{
    testsupport::TempHome home;
    MainWindow window;
    ReferencePtr<PatchBayFilter> patchBay { new PatchBayFilter() };
    std::unique_ptr<Component> box(patchBay->createFilterComponent());
    auto* patchBox = dynamic_cast<PatchBayFilterComponent*>(box.get());
    ASSERT_NE(patchBox, nullptr);
    // A plain box on the same filter serves as the reference: whatever differs between the two
    // pictures is taken to be the arrows.
    FilterComponent plain(*patchBay, false);

    struct Case
    {
        int height;
        bool arrows;
    } cases[] = { { 13, false }, { 40, true } };
    for (auto& c : cases)
    {
        box->setSize(100, c.height);
        plain.setSize(100, c.height);
        auto withArrows = box->createImageOfComponent();
        auto without = plain.createImageOfComponent();
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 100; ++x)
                differing += withArrows->getPixelAt(x, y) == without->getPixelAt(x, y) ? 0 : 1;
        // More than 50 differing pixels count as arrows, so a few stray ones don't. The taller box
        // has 4000 pixels to compare.
        EXPECT_EQ(differing > 50, c.arrows) << c.height << ": " << differing;
    }
    testsupport::writeComponentToPng(*box, "patch_bay_box");
    patchBay->cancelDeferredUpdate();
}

TEST_F(PatchBayEditorFixture, PicturesOfTheWiring)
{
    testsupport::EventSynthesiser input { pump };
    patchBay->addConnection(0, 1, -6.0f);
    patchBay->addConnection(1, 0, -12.0f);
    pump.dispatchPending();
    window.setBounds(50, 50, 820, 200);
    editor->setSize(800, 175);
    pump.dispatchPending();
    window.addToDesktop(0);
    window.setVisible(true);
    // Connections 2 and 3 cross at this very point, and the lower index gets the click.
    clickConnection(2);

    // The snapshot is laid over the panel's background colour, so what the window leaves
    // transparent has a known colour. The image is returned as well as written, for the pixel
    // checks that follow.
    auto sheet = [&](const char* name) {
        auto image = std::make_unique<Image>(window.getWidth(), window.getHeight(), true);
        {
            GraphicsContext g(*image);
            g.fillAll(SchemeColours::propertyPanelBackground);
            auto shot = window.createImageOfComponent();
            g.drawImageAt(shot.get(), 0, 0);
        }
        testsupport::writeImageToPng(*image, name);
        return image;
    };
    auto selected = sheet("patch_bay_editor_selected");

    // Only the selected connection is outlined in red, and the slider for
    // its attenuation says so above it.
    const auto at = testsupport::boundsWithin(*editor, window);
    auto reddish = [](Colour c) { return c.getRed() > 180 && c.getGreen() < 90 && c.getBlue() < 90; };
    // (the two added connections cross at their middles: look at the others)
    ASSERT_EQ(patchBay->getNumConnections(), 4);
    for (int i : { 0, 1, 2 })
    {
        int x, y;
        pointOn(i, x, y);
        // Points from pointOn are relative to the editor, so its place in the window is added.
        // Rows are 25 high, which puts neighbouring arrows' middles about 12 pixels apart, while
        // this square reaches 6 pixels each way.
        const Rectangle around { at.getX() + x - 6, at.getY() + y - 6, 12, 12 };
        EXPECT_EQ(testsupport::countPixelsWhere(*selected, around, reddish) > 0, i == 2)
            << i << ": " << testsupport::describeRegion(*selected, around);
    }
    auto& slider = editor->getGainSlider();
    // The caption is looked for in a strip from 18 to 4 pixels above the slider.
    EXPECT_GT(testsupport::textMatch(
                  *selected, "attenuation of selected connector:", Font(11.5f, Font::plain), Colour::greyLevel(0.4f),
                  Rectangle(at.getX() + slider.getX(), at.getY() + slider.getY() - 18, slider.getWidth(), 14),
                  Justification(Justification::centredLeft)),
              0.9);

    // a new connection being dragged from input 2 towards the outputs
    auto* tab = editor->getInputTab(1);
    input.press(*tab, 20, 10);
    input.dragTo(*tab, 300, -20);
    ASSERT_NE(tab->getDragArrow(), nullptr);
    // The synthesiser also sets the global button state, which calling the tab's mouse methods
    // directly wouldn't show.
    EXPECT_TRUE(Component::isMouseButtonDownAnywhere());
    EXPECT_TRUE(tab->getDragArrow()->isVisible());
    auto dragging = sheet("patch_bay_editor_dragging");
    // the arrow being dragged lightens the way from the tab towards the mouse
    const auto arrow = testsupport::boundsWithin(*tab->getDragArrow(), window);
    EXPECT_GT(testsupport::countDifferingPixels(*selected, *dragging, arrow, 20), 200)
        << testsupport::describeRegion(*dragging, arrow);
    // The button goes up while the tab's window is still on the desktop, so no drag is left open
    // when the window is removed.
    input.release(*tab, 300, -20);
    window.removeFromDesktop();
}
