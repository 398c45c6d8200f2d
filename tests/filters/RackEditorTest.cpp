// The rack editor: boxes, pins, wires, drops, and the area with its tabs and splitter.
#include "filters/FilterComponent.h"
#include "filters/FilterManager.h"
#include "filters/RackConnectorComponent.h"
#include "filters/RackEditorSplitterComp.h"
#include "filters/RackEditorTabComp.h"
#include "filters/RackFilter.h"
#include "filters/RackFilterConnectionNodule.h"
#include "filters/RackFilterEditor.h"
#include "filters/RackFilterEditorArea.h"
#include "filters/RackFilterWrapper.h"
#include "filters/RackTooltip.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/KeyPress.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/filters/RackTestSupport.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "misc/ColourScheme.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"
#include "ui/edit/StripWindow.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// Stands in for the screen around the editor. As it is also a drag container, a test can ask it
// whether a box has been dragged out and under which description.
struct DragHost : public Component, public DragAndDropContainer
{
    DragHost() : Component("host") {}
};

// Writes the wires as "f0:1>f1:1", with filters named by their index in the rack and pins by
// number. Entries are separated by single spaces, with none at the end.
std::string describe(const RackFilterType& rack)
{
    std::string text;
    for (int i = 0; i < rack.getNumConnections(); ++i)
    {
        const auto c = rack.getConnection(i);
        auto name = [&](const MediaId& id) -> std::string {
            // An empty id stands for the rack itself, as its own pins belong to no filter. An id
            // that fits neither becomes "?", so a wire to a filter that has gone would show.
            if (id == MediaId())
                return "rack";
            for (int f = 0; f < rack.getNumFilters(); ++f)
                if (RackFilterType::getMediaIdOf(*rack.getFilter(f)) == id)
                    return "f" + std::to_string(f);
            return "?";
        };
        text += (text.empty() ? "" : " ") + name(c.source) + ":" + std::to_string(c.sourcePin) + ">"
                + name(c.destination) + ":" + std::to_string(c.destPin);
    }
    return text;
}

// Holds a window, an edit with two racks and, once showEditor() is called, an editor for the first
// rack on the desktop. Tests act through the mouse driver or call the drop methods directly, then
// read the result from the rack itself.
class RackEditorTest : public guitest::GuiTest
{
protected:
    // Declared before the window and the edit, so it is there when they are made and lasts until
    // both are gone.
    testsupport::TempHome home;
    MainWindow window;
    // "shared" has a MIDI pin and two audio pins on either side, while "second" is written without
    // pins. The single track gives moved filters a chain to come from.
    std::unique_ptr<Edit> edit = edittest::makeEdit(
        "<EDIT><RACKFILTERS><RACKFILTER name=\"shared\" id=\"1ac\">"
        "<INPUT name=\"midi input\"/><INPUT name=\"input 1 (left)\"/><INPUT name=\"input 2 (right)\"/>"
        "<OUTPUT name=\"midi output\"/><OUTPUT name=\"output 1 (left)\"/><OUTPUT name=\"output 2 (right)\"/>"
        "</RACKFILTER><RACKFILTER name=\"second\" id=\"2bd\"/></RACKFILTERS><TRACK name=\"a\"/></EDIT>");
    DragHost host;
    std::unique_ptr<RackFilterEditor> editor;

    void SetUp() override
    {
        // Scripted keys are static and would carry over from another test, so they are cleared
        // both here and in TearDown.
        AlertWindow::clearScriptedKeys();
        window.setSize(1280, 1000);
        window.setCurrentEdit(edit.get());
    }

    void TearDown() override
    {
        // The host holds the editor as a child without owning it, so it is taken out before it is
        // deleted. The window then drops its selection and the edit before the edit is destroyed.
        if (editor != nullptr)
            host.removeChildComponent(editor.get());
        editor.reset();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        AlertWindow::clearScriptedKeys();
    }

    RackFilterTypePtr rack() const { return edit->getRackType(0); }

    // x and y are fractions from 0 to 1 of the space the box leaves free, not pixels.
    AudioFilterPtr addToRack(const char* type, float x, float y)
    {
        auto f = FilterManager::createNewFilter(type);
        rack()->addFilter(f, x, y, false);
        return f;
    }

    // The host is 200 pixels larger both ways, so there is room beside the editor. The reference
    // is good until the editor is reset.
    RackFilterEditor& showEditor(int w = 600, int h = 240)
    {
        editor = std::make_unique<RackFilterEditor>(rack());
        editor->setBounds(0, 0, w, h);
        host.addVisibleChild(editor.get());
        putOnDesktop(host, 0, 0, w + 200, h + 200);
        pump.dispatchPending();
        return *editor;
    }

    // A pin's centre is given in its parent's co-ordinates; taking off the pin's own position
    // gives the point inside the pin that the mouse driver needs.
    static int localX(const RackFilterConnectionNodule& p) { return p.getCentreX() - p.getX(); }
    static int localY(const RackFilterConnectionNodule& p) { return p.getCentreY() - p.getY(); }

    /** Drags from one pin's centre to a point of the editor, in steps. */
    void dragFromPin(RackFilterConnectionNodule& pin, int toX, int toY)
    {
        input.press(pin, localX(pin), localY(pin));
        const int fx = pin.getCentreXInEditor(), fy = pin.getCentreYInEditor();
        for (int s = 1; s <= 4; ++s)
            input.dragTo(*editor, fx + (toX - fx) * s / 4, fy + (toY - fy) * s / 4);
        input.release(*editor, toX, toY);
    }
};
} // namespace

//==============================================================================
TEST_F(RackEditorTest, BoxSizesFollowTheEditorAndTheChannelCounts)
{
    EXPECT_EQ(RackFilterWrapper::widthFor(900), 128);
    EXPECT_EQ(RackFilterWrapper::widthFor(180), 40);
    EXPECT_EQ(RackFilterWrapper::widthFor(600), 100);
    EXPECT_EQ(RackFilterWrapper::heightFor(10, 4), 10);
    EXPECT_EQ(RackFilterWrapper::heightFor(1000, 4), 68);

    addToRack("reverb", 0.0f, 0.0f);
    // Eight channels in and two out, to force a box taller than the usual one.
    auto wide = AudioFilterPtr(new racktest::NamedChannelsFilter(8, 2, "ch"));
    rack()->addFilter(wide, 1.0f, 1.0f, false);
    auto& e = showEditor(600, 200);

    auto* stereo = e.findWrapper(rack()->getFilter(0).get());
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->getVerticalMargin(), 4);
    EXPECT_EQ(stereo->getWidth(), 100);
    ASSERT_EQ(stereo->getHeight(), 50);
    // pins at 4 + round(k/4 * 42): 10.5 and 31.5 round to even
    const int expected[] = { 14, 25, 36 };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(stereo->findPin(true, k)->getCentreY(), expected[k]) << k;
        EXPECT_EQ(stereo->findPin(false, k)->getCentreY(), expected[k]) << k;
    }
    // The two sides mirror each other: 9 pixels in from the left and 9 from the right of a box 100
    // wide.
    EXPECT_EQ(stereo->findPin(true, 1)->getCentreX(), 9);
    EXPECT_EQ(stereo->findPin(false, 1)->getCentreX(), 91);

    auto* many = e.findWrapper(wide.get());
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->getVerticalMargin(), 40);
    // With a margin of 40 above and below, 2 * 40 + 2 is 82.
    EXPECT_EQ(many->getHeight(), 82) << "at least 2m + 2";
    // Each side has a MIDI pin besides its audio pins: 8 + 1 in and 2 + 1 out.
    EXPECT_EQ(many->getNumPins(), 9 + 3);
    // The fraction 1.0 of the free 600 - 100 pixels puts the box against the right edge.
    EXPECT_EQ(many->getX(), 500);
}

TEST_F(RackEditorTest, RackPinsStandDownTheEdgesWithMidiAtTheTop)
{
    auto& e = showEditor(600, 240);
    for (int pin = 0; pin < 3; ++pin)
    {
        auto* in = e.findRackPin(false, pin);
        ASSERT_NE(in, nullptr);
        // Three pins split the height into four equal parts, 240 / 4 = 60, so they stand at 60,
        // 120 and 180.
        EXPECT_EQ(in->getCentreY(), (pin + 1) * 60) << pin;
        EXPECT_EQ(in->getCentreX(), 20);
        EXPECT_EQ(in->isMidiPin(), pin == 0);
        auto* out = e.findRackPin(true, pin);
        ASSERT_NE(out, nullptr);
        // As far from the right edge as the inputs are from the left: 600 - 20.
        EXPECT_EQ(out->getCentreX(), 580);
    }
    // Seen from inside the rack, a rack input is a source of wires, so its tip calls it an output.
    EXPECT_EQ(e.findRackPin(false, 1)->getTipText(), String("output: input 1 (left)"));
}

TEST_F(RackEditorTest, ResizingKeepsEachBoxAtItsProportionalPlace)
{
    addToRack("reverb", 0.5f, 0.25f);
    auto& e = showEditor(600, 240);
    auto* w = e.findWrapper(rack()->getFilter(0).get());
    // Half of the free width: (600 - 100) * 0.5. The y below is a quarter of the free height, (240
    // - 60) * 0.25.
    EXPECT_EQ(w->getX(), 250);
    EXPECT_EQ(w->getY(), 45);
    e.setSize(900, 400);
    // Found again after the resize, so the check doesn't rely on the old box having survived it.
    w = e.findWrapper(rack()->getFilter(0).get());
    EXPECT_EQ(w->getWidth(), 128);
    // The box has grown to 128, so the free width is 772 and the place is 386. Scaling the old
    // pixel position of 250 would give 375.
    EXPECT_EQ(w->getX(), (int) std::lround((900 - 128) * 0.5));
    EXPECT_EQ(w->getY(), (int) std::lround((400 - w->getHeight()) * 0.25));
}

//==============================================================================
TEST_F(RackEditorTest, DrawingFromAPinStartsPastFivePixelsAndConnectsOnlyAcceptedPins)
{
    auto a = addToRack("reverb", 0.2f, 0.5f);
    auto b = addToRack("reverb", 0.8f, 0.5f);
    auto& e = showEditor();
    auto* out = e.findWrapper(a.get())->findPin(false, 1);
    auto* in = e.findWrapper(b.get())->findPin(true, 1);

    input.press(*out, localX(*out), localY(*out));
    // Exactly five pixels is still a click; the sixth starts the arrow.
    input.dragTo(*out, localX(*out) + 5, localY(*out));
    EXPECT_EQ(out->getDraggedArrow(), nullptr);
    input.dragTo(*out, localX(*out) + 6, localY(*out));
    EXPECT_NE(out->getDraggedArrow(), nullptr);
    input.release(*out, localX(*out) + 6, localY(*out));
    EXPECT_EQ(out->getDraggedArrow(), nullptr);
    EXPECT_EQ(rack()->getNumConnections(), 0) << "released over empty space";

    // The row that connects has to stay last, because the others expect a rack without
    // connections.
    struct Case
    {
        RackFilterConnectionNodule* target;
        const char* what;
        bool connects;
    } cases[] = {
        { e.findWrapper(b.get())->findPin(true, 0), "an audio pin onto a MIDI pin", false },
        { e.findWrapper(b.get())->findPin(false, 1), "an output onto an output", false },
        { e.findWrapper(a.get())->findPin(true, 1), "a filter onto itself", false },
        { in, "an output onto an input", true },
    };
    for (auto& c : cases)
    {
        // Fetched for each row from the box, so the press goes to the pin that is there now.
        out = e.findWrapper(a.get())->findPin(false, 1);
        input.press(*out, localX(*out), localY(*out));
        const int fx = out->getCentreXInEditor(), fy = out->getCentreYInEditor();
        const int tx = c.target->getCentreXInEditor(), ty = c.target->getCentreYInEditor();
        for (int s = 1; s <= 4; ++s)
            input.dragTo(e, fx + (tx - fx) * s / 4, fy + (ty - fy) * s / 4);
        // The highlight tells during the drag whether a release here would connect, so it must
        // agree with the result. After the release it has to go out in either case.
        EXPECT_EQ(c.target->isHighlighted(), c.connects) << c.what;
        input.release(e, tx, ty);
        EXPECT_FALSE(c.target->isHighlighted()) << c.what;
        EXPECT_EQ(rack()->getNumConnections(), c.connects ? 1 : 0) << c.what;
    }
    // Pin 0 is MIDI on both sides, so pin 1 is the first audio channel.
    EXPECT_EQ(describe(*rack()), "f0:1>f1:1");
    EXPECT_EQ(e.getNumWires(), 1);
}

TEST_F(RackEditorTest, DraggingAWiresEndMovesItToAnAcceptedPinOrDeletesIt)
{
    auto a = addToRack("reverb", 0.2f, 0.5f);
    auto b = addToRack("reverb", 0.8f, 0.5f);
    rack()->addConnection(a, 1, b, 1);
    auto& e = showEditor();
    ASSERT_EQ(e.getNumWires(), 1);

    // A wire keeps its ends as fractions of the editor's size. The point is 14 pixels left of the
    // end, so the press takes the wire near its head and not the pin: an end at 0.8 of 600 gives
    // 480 - 14 = 466.
    auto wireEnd = [&](int& x, int& y) {
        auto* w = e.getWire(0);
        x = (int) std::lround(w->getEndX() * e.getWidth()) - 14;
        y = (int) std::lround(w->getEndY() * e.getHeight());
    };
    struct Case
    {
        const char* what;
        RackFilterConnectionNodule* target; // null: empty space
        int moveBy;                         // used when there is no target
        std::string after;
    };
    int x = 0, y = 0;

    // less than five pixels: nothing
    wireEnd(x, y);
    // Four pixels count as a click, so the wire stays where it was.
    input.press(e, x, y);
    input.dragTo(e, x - 4, y);
    input.release(e, x - 4, y);
    EXPECT_EQ(describe(*rack()), "f0:1>f1:1");

    // onto the other input of b: the wire moves there
    wireEnd(x, y);
    auto* in2 = e.findWrapper(b.get())->findPin(true, 2);
    input.press(e, x, y);
    const int tx = in2->getCentreXInEditor(), ty = in2->getCentreYInEditor();
    for (int s = 1; s <= 4; ++s)
        input.dragTo(e, x + (tx - x) * s / 4, y + (ty - y) * s / 4);
    // The same highlight as for a new wire, here for the end being moved.
    EXPECT_TRUE(in2->isHighlighted());
    input.release(e, tx, ty);
    EXPECT_EQ(describe(*rack()), "f0:1>f1:2");

    // onto a pin of the same side: deleted
    ASSERT_EQ(e.getNumWires(), 1);
    // The wire now ends at another pin, so the place to grab it is worked out again.
    wireEnd(x, y);
    // An output can't take the end of a wire, so this counts as letting go over nothing and the
    // wire is deleted.
    auto* out = e.findWrapper(b.get())->findPin(false, 1);
    input.press(e, x, y);
    for (int s = 1; s <= 4; ++s)
        input.dragTo(e, x + (out->getCentreXInEditor() - x) * s / 4, y + (out->getCentreYInEditor() - y) * s / 4);
    EXPECT_FALSE(out->isHighlighted());
    input.release(e, out->getCentreXInEditor(), out->getCentreYInEditor());
    EXPECT_EQ(rack()->getNumConnections(), 0);
    EXPECT_EQ(e.getNumWires(), 0);
}

TEST_F(RackEditorTest, AnArrowPointsTowardsItsEndWhicheverWayItRuns)
{
    auto& e = showEditor();
    // The test owns this wire. It takes it out of the editor and deletes it itself at the end.
    auto* wire = new RackConnectorComponent();
    e.addVisibleChild(wire);
    wire->setEnds(0.8f, 0.5f, 0.2f, 0.5f);
    float dx = 0, dy = 0;
    wire->getHeadDirection(dx, dy);
    // The direction has a length of about 1, so a wire running right to left gives a dx near -1.
    EXPECT_LT(dx, -0.99f);
    wire->setEnds(0.2f, 0.2f, 0.2f, 0.8f);
    wire->getHeadDirection(dx, dy);
    // y grows downwards, so a wire from 0.2 to 0.8 points down with a dy near 1.
    EXPECT_GT(dy, 0.99f);
    e.removeChildComponent(wire);
    delete wire;
}

TEST_F(RackEditorTest, LabelsSitBesideTheirPinsAndFadeAfterTheMouseLeaves)
{
    auto a = addToRack("reverb", 0.5f, 0.5f);
    auto& e = showEditor();
    auto* w = e.findWrapper(a.get());
    auto* in = w->findPin(true, 1);
    auto* out = w->findPin(false, 1);

    input.moveTo(*in, localX(*in), localY(*in));
    ASSERT_EQ(RackTooltip::getNumLiveTooltips(), 1);
    auto* label = RackTooltip::getLiveTooltip(0);
    EXPECT_EQ(label->getName(), String("Left"));
    const int pinScreenX = in->getScreenX() + localX(*in);
    // The label ends six pixels before the pin's centre, so it doesn't cover the pin. For an
    // output it starts six pixels after it.
    EXPECT_EQ(label->getScreenX() + label->getWidth() + 6, pinScreenX) << "left of an input pin";

    input.moveTo(*out, localX(*out), localY(*out));
    RackTooltip* outLabel = nullptr;
    // The input's label may still be fading, so the new one is found by its owner and not by its
    // index.
    for (int i = 0; i < RackTooltip::getNumLiveTooltips(); ++i)
        if (RackTooltip::getLiveTooltip(i)->getOwner() == out)
            outLabel = RackTooltip::getLiveTooltip(i);
    ASSERT_NE(outLabel, nullptr);
    EXPECT_EQ(outLabel->getScreenX(), out->getScreenX() + localX(*out) + 6) << "right of an output pin";

    input.moveTo(e, 5, 5);
    // Labels outlive the pointer's leaving for a while, so the count is taken after waiting. None
    // may stay alive.
    input.wait(60);
    input.wait(120);
    EXPECT_EQ(RackTooltip::getNumLiveTooltips(), 0);
}

//==============================================================================
TEST_F(RackEditorTest, DraggingABoxStopsAtTheEdgesAndStoresFractionsOfTheFreeSpace)
{
    auto a = addToRack("reverb", 0.5f, 0.5f);
    auto& e = showEditor(600, 240);
    auto* w = e.findWrapper(a.get());
    auto* box = w->getFilterBox();
    ASSERT_NE(box, nullptr);

    input.press(*box, 10, 10);
    // The grabbed point in the editor's co-ordinates: the box lies inside its wrapper, and the
    // wrapper inside the editor.
    const int fromX = w->getX() + box->getX() + 10, y = w->getY() + box->getY() + 10;
    // Stops at 669, which is 69 past the edge. That is far enough to push against it and still
    // within the 70 allowed before the box is dragged out.
    for (int s = 1; s <= 4; ++s)
        input.dragTo(e, fromX + (669 - fromX) * s / 4, y);
    input.release(e, 669, y);
    EXPECT_EQ(w->getRight(), 600);
    // The fraction is the left edge over the free width, 500 / 500, and not over the full width.
    EXPECT_FLOAT_EQ(rack()->getFilterX(0), 1.0f);
    EXPECT_FALSE(host.isDragAndDropActive());
}

TEST_F(RackEditorTest, AnEditorNoLargerThanABoxStoresZero)
{
    auto a = addToRack("reverb", 0.5f, 0.5f);
    auto& e = showEditor(600, 8);
    auto* w = e.findWrapper(a.get());
    // The case depends on this: with the box taller than the editor, there is no free height to
    // divide by.
    ASSERT_GT(w->getHeight(), e.getHeight());
    auto* box = w->getFilterBox();
    const int x = w->getX() + box->getX() + 10, y = 4;
    input.press(e, x, y);
    input.dragTo(e, x + 50, y + 3);
    input.release(e, x + 50, y + 3);
    // The box starts at 250 and moves 50 to the right: 300 / 500 = 0.6.
    EXPECT_FLOAT_EQ(rack()->getFilterX(0), 0.6f);
    EXPECT_FLOAT_EQ(rack()->getFilterY(0), 0.0f) << "no free space on that axis";
}

TEST_F(RackEditorTest, ABoxDraggedWellPastTheEdgeIsDraggedOut)
{
    for (bool copy : { false, true })
    {
        // Placed at the left edge, so the box can't follow the pointer any further left and its
        // local co-ordinates stay valid through the drag.
        auto a = addToRack("reverb", 0.0f, 0.5f);
        auto& e = showEditor(600, 240);
        host.setBounds(0, 0, 900, 500);
        auto* w = e.findWrapper(a.get());
        auto* box = w->getFilterBox();
        // Ctrl, held from before the press, turns the move into a copy.
        input.setModifiers(copy ? ModifierKeys::ctrlModifier : 0);
        input.press(*box, 5, 5);
        // The distance from the grabbed point back to the editor's left edge. Adding it to the
        // grab offset of 5 gives editor x = 0, so the drags below end at -70 and -71.
        const int edge = -(w->getX() + box->getX() + 5);
        input.dragTo(*box, edge - 70 + 5, 5);
        EXPECT_FALSE(host.isDragAndDropActive()) << "70 pixels past is not yet out";
        input.dragTo(*box, edge - 71 + 5, 5);
        ASSERT_TRUE(host.isDragAndDropActive());
        EXPECT_EQ(host.getCurrentDragDescription(), String(copy ? "copy filter" : "move filter"));
        input.release(*box, edge - 71 + 5, 5);
        input.setModifiers(0);
        // Lets the drag end before the editor and the dragged box are deleted.
        input.wait(500);
        host.removeChildComponent(editor.get());
        editor.reset();
        // The next pass adds its own filter and expects to start from an empty rack.
        rack()->removeFilter(a);
    }
}

TEST_F(RackEditorTest, AClickWithoutMovementSelectsTheRackAlone)
{
    auto& e = showEditor();
    // Another rack is selected first, so the click has to replace the selection and not add to it.
    window.select(edit->getRackType(1).get(), false);
    input.click(e, 300, 10);
    ASSERT_EQ(window.getNumSelected(), 1);
    EXPECT_TRUE(window.isSelected(rack().get()));
}

//==============================================================================
namespace
{
/** A filter box of a track's chain as a drag source. */
struct Dragged
{
    AudioFilterPtr filter;
    std::unique_ptr<Component> box;
    explicit Dragged(const AudioFilterPtr& f) : filter(f), box(f->createFilterComponent()) {}
};
} // namespace

TEST_F(RackEditorTest, TheFirstDropAsksAboutAutoConnectingAndLaterOnesDoNot)
{
    auto& e = showEditor();
    Dragged first(FilterManager::createNewFilter("reverb"));
    AlertWindow::clearScriptedAlertsShown();
    // The question runs inside itemDropped, so its answer has to be waiting before the drop.
    // Return accepts, which is why connections are expected below.
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    e.itemDragEnter("copy filter", first.box.get(), 100, 100);
    EXPECT_TRUE(e.isDragOver());
    e.itemDropped("copy filter", first.box.get(), 100, 100);
    ASSERT_EQ(rack()->getNumFilters(), 1);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Add filter to rack"));
    EXPECT_GT(rack()->getNumConnections(), 0) << "auto-connected";
    EXPECT_NE(rack()->getFilter(0).get(), first.filter.get()) << "a copy";
    // The copy has an id of its own, since wires find their filters by id and two alike couldn't
    // be told apart.
    EXPECT_NE(rack()->getFilter(0)->getFilterId(), first.filter->getFilterId());
    EXPECT_FALSE(e.isDragOver());

    e.itemDragEnter("copy filter", first.box.get(), 300, 100);
    e.itemDropped("copy filter", first.box.get(), 300, 100);
    EXPECT_EQ(rack()->getNumFilters(), 2);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1) << "asked only for the first";
    // A box centred on 300 begins at 250, and 250 of the 500 free pixels is 0.5.
    EXPECT_FLOAT_EQ(rack()->getFilterX(1), 0.5f);
}

TEST_F(RackEditorTest, MovesOfTheRacksOwnFiltersRacksAndPatchBaysChangeNothing)
{
    auto inRack = addToRack("reverb", 0.5f, 0.5f);
    auto& e = showEditor();
    const auto before = rack()->getNumFilters();

    // The filter is already in this rack, so moving it in again must not add it twice.
    Dragged own(inRack);
    e.itemDragEnter("move filter", own.box.get(), 10, 10);
    e.itemDropped("move filter", own.box.get(), 10, 10);
    EXPECT_EQ(rack()->getNumFilters(), before);

    for (auto refused :
         { AudioFilterPtr(new RackFilter(edit->getRackType(1))), FilterManager::createNewFilter("patchbay") })
    {
        ASSERT_NE(refused, nullptr);
        // Put into a chain first, so that the test can see a refused move leave it there.
        edit->getTrack(0)->getFilterList().insertFilter(refused, 0, false);
        Dragged d(refused);
        e.itemDragEnter("move filter", d.box.get(), 10, 10);
        e.itemDropped("move filter", d.box.get(), 10, 10);
        EXPECT_EQ(rack()->getNumFilters(), before);
        EXPECT_EQ(window.getLastBubbleText(), String("This type of filter isn't allowed inside a rack!"));
        // The message has to appear at the editor where the drop was made.
        EXPECT_EQ(window.getLastBubbleComponent(), &e);
        EXPECT_TRUE(edit->getTrack(0)->getFilterList().indexOf(refused.get()) >= 0) << "still in its chain";
    }
}

TEST_F(RackEditorTest, AMovedFilterLeavesItsChainForTheRack)
{
    // The rack already holds a filter, so the drop below goes through without the question.
    addToRack("reverb", 0.5f, 0.5f);
    auto& e = showEditor();
    auto f = FilterManager::createNewFilter("delay");
    edit->getTrack(0)->getFilterList().insertFilter(f, 0, false);
    Dragged d(f);
    e.itemDragEnter("move filter", d.box.get(), 60, 60);
    e.itemDropped("move filter", d.box.get(), 60, 60);
    EXPECT_EQ(rack()->getNumFilters(), 2);
    // The very same object: a move hands the filter over, where a copy would make a new one.
    EXPECT_EQ(rack()->getFilter(1), f);
    // A negative index means the chain no longer holds it.
    EXPECT_LT(edit->getTrack(0)->getFilterList().indexOf(f.get()), 0);
}

// The question about auto-connecting runs a loop in which the editor may go
// (its tab closed, the edit screen left): a filter being moved in then stays
// in its chain rather than leaving it for nowhere.
TEST_F(RackEditorTest, AFilterMovedIntoAnEmptyRackStaysInItsChainWhenTheEditorGoesWhileAsked)
{
    auto& e = showEditor();
    auto f = FilterManager::createNewFilter("delay");
    auto& chain = edit->getTrack(0)->getFilterList();
    chain.insertFilter(f, 0, false);
    Dragged d(f);
    AlertWindow::queueScriptedButton("yes");
    // Answers false until the question is the modal component, then deletes the editor and answers
    // true. It acts from within the drop, while itemDropped is still waiting.
    testsupport::Probe whileAsked([&] {
        if (dynamic_cast<AlertWindow*>(Component::getModalComponent()) == nullptr)
            return false;
        host.removeChildComponent(editor.get());
        editor.reset();
        return true;
    });
    whileAsked.start();
    e.itemDragEnter("move filter", d.box.get(), 60, 60);
    e.itemDropped("move filter", d.box.get(), 60, 60);

    // From here on e refers to a deleted editor and must not be used.
    EXPECT_EQ(editor, nullptr) << "the editor went while the question was up";
    EXPECT_EQ(rack()->getNumFilters(), 0);
    EXPECT_EQ(chain.indexOf(f.get()), 0) << "still in its chain";
}

//==============================================================================
namespace
{
// Adds the whole area to the rack fixture: two sets of tabs, the buttons and the splitter, built
// on the same edit.
class RackAreaTest : public RackEditorTest
{
protected:
    std::unique_ptr<RackFilterEditorArea> area;

    void TearDown() override
    {
        // The area was made from the edit, so it goes before the base fixture detaches and
        // destroys that.
        area.reset();
        RackEditorTest::TearDown();
    }

    RackFilterEditorArea& showArea(int w = 1200, int h = 300)
    {
        // A second call in the same test replaces the earlier area, and references to it end
        // there.
        area = std::make_unique<RackFilterEditorArea>(edit.get());
        putOnDesktop(*area, 0, 0, w, h);
        pump.dispatchPending();
        return *area;
    }
};
} // namespace

TEST_F(RackAreaTest, ButtonsAreATenthOfANarrowAreaAndTwoHundredPixelsOnAWideOne)
{
    struct Case
    {
        // A tenth of the width, at most 200, with halves rounded up: 1995 gives 199.5 and so 200,
        // 305 gives 30.5 and so 31.
        int width, buttons;
    } cases[] = { { 1200, 120 }, { 1995, 200 }, { 2400, 200 }, { 305, 31 } };
    for (auto& c : cases)
    {
        auto& a = showArea(c.width, 300);
        EXPECT_EQ(a.getNewRackButton()->getWidth(), c.buttons) << c.width;
        // The button stands at the bottom left, 24 high: 300 - 24 = 276.
        EXPECT_EQ(a.getOneTwoButton()->getBounds(), Rectangle(0, 276, c.buttons, 24)) << c.width;
        EXPECT_EQ(a.getSplitter()->getBounds(), Rectangle(0, 0, c.width, 8));
    }
}

TEST_F(RackAreaTest, OneRackHidesTheSecondTabsAndBackRestoresBothHalves)
{
    auto& a = showArea(1200, 300);
    const auto first = a.getFirstTabs()->getBounds();
    EXPECT_EQ(first, Rectangle(4, 11, 588, 286));
    // The halves are equal with a gap of four: the first ends at 4 + 588 = 592 and the second
    // starts at 596.
    EXPECT_EQ(a.getSecondTabs()->getBounds(), Rectangle(596, 11, 588, 286));
    // The button names what a click will do, not the present state.
    EXPECT_EQ(a.getOneTwoButton()->getName(), String("show one rack"));

    input.click(*a.getOneTwoButton(), 5, 5);
    pump.dispatchPending();
    EXPECT_TRUE(a.isShowingOneRack());
    EXPECT_EQ(a.getFirstTabs()->getBounds(), Rectangle(4, 11, 1188, 286));
    // The second tabs are moved just past the right edge of the area, so they keep their rack for
    // when they come back.
    EXPECT_EQ(a.getSecondTabs()->getX(), 1200);
    EXPECT_EQ(a.getOneTwoButton()->getName(), String("show two racks"));

    input.click(*a.getOneTwoButton(), 5, 5);
    pump.dispatchPending();
    EXPECT_EQ(a.getFirstTabs()->getBounds(), first);
    EXPECT_EQ(a.getSecondTabs()->getBounds(), Rectangle(596, 11, 588, 286));
}

TEST_F(RackAreaTest, TheFirstLayoutShowsTheFirstTwoRacksAndKeepsTheSelection)
{
    // Showing a rack in a tab can select it, so something else is selected beforehand to show that
    // building the area leaves the selection alone.
    window.select(edit->getTrack(0), false);
    auto& a = showArea();
    EXPECT_EQ(a.getFirstTabs()->getCurrentRack(), edit->getRackType(0));
    EXPECT_EQ(a.getSecondTabs()->getCurrentRack(), edit->getRackType(1));
    ASSERT_EQ(window.getNumSelected(), 1);
    EXPECT_TRUE(window.isSelected(edit->getTrack(0)));
    EXPECT_NE(dynamic_cast<RackFilterEditor*>(a.getFirstTabs()->getContentComponent()), nullptr);
}

TEST_F(RackAreaTest, ShowRackUsesTheFirstTabsUnlessTheRackIsAlreadyOnTheRight)
{
    RackFilterTypePtr third(new RackFilterType(nullptr, edit.get()));
    edit->addRackType(third);
    auto& a = showArea();

    // The rack is visible already, so neither set of tabs changes.
    a.showRack(edit->getRackType(1)); // already on the right
    EXPECT_EQ(a.getFirstTabs()->getCurrentRack(), edit->getRackType(0));
    EXPECT_EQ(a.getSecondTabs()->getCurrentRack(), edit->getRackType(1));

    a.showRack(third);
    EXPECT_EQ(a.getFirstTabs()->getCurrentRack(), third);
    EXPECT_TRUE(window.isSelected(third.get()));

    input.click(*a.getOneTwoButton(), 5, 5);
    // The second tabs still hold this rack, but they are out of view, so it has to come up in the
    // first.
    a.showRack(edit->getRackType(1));
    EXPECT_EQ(a.getFirstTabs()->getCurrentRack(), edit->getRackType(1)) << "one rack: always the first tabs";

    // A rack that isn't in the edit has no tab, and asking for it changes nothing.
    RackFilterTypePtr stranger(new RackFilterType(nullptr, nullptr));
    a.showRack(stranger);
    EXPECT_EQ(a.getFirstTabs()->getCurrentRack(), edit->getRackType(1));
}

TEST_F(RackAreaTest, NewRacksComeEmptyOrFromAPresetUpToSixtyFour)
{
    auto& a = showArea();
    testsupport::ScriptedPopupMenus menus;

    RackFilterType::addPreset(rack());
    menus.chooseText(std::string(RackFilterType::getPresetName(0).toCString()));
    input.click(*a.getNewRackButton(), 5, 5);
    pump.dispatchPending();
    ASSERT_EQ(edit->getNumRackTypes(), 3);
    auto fromPreset = edit->getRackType(2);
    // A rack made from a preset of the first one needs a new id, or the edit would hold two racks
    // with the same one.
    EXPECT_NE(fromPreset->getId(), rack()->getId());
    EXPECT_EQ(a.getFirstTabs()->getCurrentRack(), fromPreset);
    EXPECT_TRUE(window.isSelected(fromPreset.get()));
    EXPECT_EQ(menus.last().texts(), (std::vector<std::string> { "create new empty rack", "load a preset rack" }));

    // This id makes the empty rack, as the name checked below shows.
    menus.chooseId(10000);
    input.click(*a.getNewRackButton(), 5, 5);
    pump.dispatchPending();
    ASSERT_EQ(edit->getNumRackTypes(), 4);
    EXPECT_EQ(edit->getRackType(3)->getName(), String("new rack filter"));

    // Fills the edit up to the limit directly, so the next click is the one that goes too far.
    while (edit->getNumRackTypes() < 64)
        edit->addRackType(RackFilterTypePtr(new RackFilterType(nullptr, edit.get())));
    // Cleared so that the text read at the end can come from this click alone.
    window.clearErrorBubbleTexts();
    menus.chooseId(10000);
    input.click(*a.getNewRackButton(), 5, 5);
    pump.dispatchPending();
    EXPECT_EQ(edit->getNumRackTypes(), 64);
    EXPECT_EQ(window.getLastErrorBubbleText(), String("too many rack filters!"));
}

TEST_F(RackAreaTest, TabsAreRebuiltOnlyWhenTheRacksChange)
{
    RackEditorTabComp tabs(edit.get());
    tabs.updateTabs();
    ASSERT_EQ(tabs.getNumTabs(), 2);
    // Compared after a second update with nothing changed, which must leave the tabs as they are.
    const int rebuilds = tabs.getNumTabRebuilds();
    tabs.updateTabs();
    EXPECT_EQ(tabs.getNumTabRebuilds(), rebuilds);

    tabs.setCurrentTabIndex(1);
    auto* shown = tabs.getContentComponent();
    // With nothing selected, the check below can tell that choosing the shown tab again selects
    // its rack.
    window.deselectAll();
    tabs.setCurrentTabIndex(1); // the shown rack again: same editor, selected again
    EXPECT_EQ(tabs.getContentComponent(), shown);
    EXPECT_TRUE(window.isSelected(edit->getRackType(1).get()));

    edit->removeRackType(edit->getRackType(1));
    tabs.updateTabs();
    EXPECT_EQ(tabs.getNumTabs(), 1);
    // The shown rack was the one removed. The other tab stays but isn't chosen in its place, so
    // nothing is shown.
    EXPECT_EQ(tabs.getCurrentRack(), nullptr);
    EXPECT_EQ(tabs.getContentComponent(), nullptr) << "the removed rack's editor went with its tab";
}

TEST_F(RackAreaTest, TabHeightsAndTheSplittersShare)
{
    EXPECT_EQ(RackEditorTabComp::tabHeightFor(1000), 20);
    EXPECT_EQ(RackEditorTabComp::tabHeightFor(500), 14);
    // The share below the splitter, from the mouse position less the grab offset: 1 - 100 / 1000 =
    // 0.9 and 1 - (905 - 5) / 1000 = 0.1. Limits are not applied at this stage; the next test
    // meets them.
    EXPECT_FLOAT_EQ(RackEditorSplitterComp::proportionFor(100, 0, 1000), 0.9f);
    EXPECT_FLOAT_EQ(RackEditorSplitterComp::proportionFor(905, 5, 1000), 0.1f);
}

TEST_F(RackAreaTest, TheStripWindowsSplitterSetsTheAreasShareWithinItsLimits)
{
    StripWindow strip(*edit);
    putOnDesktop(strip, 0, 0, 1200, 800);
    strip.setRackProportion(0.5);
    pump.dispatchPending();
    auto* area = strip.getRackArea();
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->isVisible());
    EXPECT_EQ(area->getFirstTabs()->getCurrentRack(), rack());

    struct Case
    {
        // The strip window keeps the share between 0.2 and 0.7, so the first two rows stop at a
        // limit and the last is stored as asked.
        float wanted, stored;
    } cases[] = { { 0.9f, 0.7f }, { 0.1f, 0.2f }, { 0.5f, 0.5f } };
    for (auto& c : cases)
    {
        auto* splitter = area->getSplitter();
        const int y = splitter->getScreenY() - strip.getScreenY();
        // The splitter lies at the top of the area, so a share of 0.9 in a window 800 high puts it
        // at 80.
        const int target = (int) std::lround((1.0f - c.wanted) * strip.getHeight());
        input.press(*splitter, 10, 3);
        // Goes halfway first. The 3 is the offset of the press within the splitter, which has to
        // stay in the sum for its top to reach the target.
        input.dragTo(strip, 400, y + 3 + (target - y) / 2);
        input.dragTo(strip, 400, target + 3);
        input.release(strip, 400, target + 3);
        // The position is in whole pixels; 0.002 of 800 allows an error of 1.6.
        EXPECT_NEAR(strip.getRackProportion(), c.stored, 0.002) << c.wanted;
    }
}

TEST_F(RackAreaTest, APictureOfTwoRacksWithBoxesWiresAnArrowAndALabel)
{
    auto a = addToRack("reverb", 0.25f, 0.2f);
    auto b = addToRack("delay", 0.75f, 0.8f);
    auto c = AudioFilterPtr(new racktest::NamedChannelsFilter(4, 2, "aux"));
    rack()->addFilter(c, 0.5f, 0.9f, false);
    // A null filter stands for the rack itself, so these run from the rack's input pins and,
    // further down, back to its outputs.
    rack()->addConnection(nullptr, 1, a, 1);
    rack()->addConnection(nullptr, 2, a, 2);
    rack()->addConnection(a, 1, b, 1);
    rack()->addConnection(a, 2, b, 2);
    rack()->addConnection(b, 1, nullptr, 1);
    rack()->addConnection(b, 2, nullptr, 2);
    // Pin 0 is MIDI, so both kinds of wire are in the picture.
    rack()->addConnection(nullptr, 0, b, 0);
    edit->getRackType(1)->addFilter(FilterManager::createNewFilter("chorus"), 0.5f, 0.5f, true);

    auto& area = showArea(1400, 400);
    auto* e = dynamic_cast<RackFilterEditor*>(area.getFirstTabs()->getContentComponent());
    ASSERT_NE(e, nullptr);
    auto* out = e->findWrapper(c.get())->findPin(false, 1);
    input.moveTo(*out, localX(*out), localY(*out));
    input.press(*out, localX(*out), localY(*out));
    // The button stays down while the pictures are made, because the arrow exists only during the
    // drag.
    input.dragTo(*e, out->getCentreXInEditor() + 80, out->getCentreYInEditor() - 40);
    ASSERT_NE(out->getDraggedArrow(), nullptr);
    EXPECT_FALSE(testsupport::writeComponentToPng(window, "rack_editor_area_window").empty());
    EXPECT_FALSE(testsupport::writeComponentToPng(area, "rack_editor_area").empty());

    // The wire being drawn is white and reaches the mouse; the standing wires
    // keep their audio and midi colours; each box carries its name.
    auto arrowImage = testsupport::paintComponent(*out->getDraggedArrow());
    ASSERT_NE(arrowImage, nullptr);
    EXPECT_GT(testsupport::countPixelsNear(*arrowImage, testsupport::wholeImage(*arrowImage), Colour(0xffffffff), 8),
              60)
        << testsupport::describeRegion(*arrowImage, testsupport::wholeImage(*arrowImage));
    auto editorImage = testsupport::paintComponent(*e);
    ASSERT_NE(editorImage, nullptr);
    auto* arrow = out->getDraggedArrow();
    // The arrow's bounds can be used as a region of the editor's image only because the editor is
    // its direct parent.
    ASSERT_EQ(arrow->getParentComponent(), e);
    EXPECT_GT(testsupport::countPixelsNear(*editorImage, arrow->getBounds(), Colour(0xffffffff), 8), 60)
        << testsupport::describeRegion(*editorImage, arrow->getBounds());
    const auto all = testsupport::wholeImage(*editorImage);
    // Fixed counts of pixels close to each wire colour, so the check doesn't depend on the exact
    // course of the curves.
    EXPECT_GT(testsupport::countPixelsNear(*editorImage, all, Colour(0xffffff00).darker(1.0f), 8), 100);
    EXPECT_GT(testsupport::countPixelsNear(*editorImage, all, SchemeColours::filterBackground.darker(0.4f), 8), 100);
    for (auto* filter : { a.get(), b.get() })
    {
        auto box = testsupport::paintComponent(*e->findWrapper(filter));
        ASSERT_NE(box, nullptr);
        // The wide tolerance of 100 also takes in the grey edges of smoothed letters.
        EXPECT_GT(testsupport::countPixelsNear(*box, testsupport::wholeImage(*box), Colour(0xff000000), 100), 15)
            << (filter == a.get() ? "reverb" : "delay");
    }
    // Ends the drag over empty space, so the button isn't left down for the teardown.
    input.release(*e, out->getCentreXInEditor() + 80, out->getCentreYInEditor() - 40);
}
