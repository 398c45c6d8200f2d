/*
 * Exercises an automation curve editor that lies over a clip: the mapping of times and values to
 * pixels, the mouse gestures that add, move and remove points, and the button that picks the
 * parameter shown. The fixture builds an edit with a filter on its first track and shows that
 * filter's "level" parameter in a view of 0 to 10 s. Most tests fill the curve with setPoints(),
 * send mouse input at places given by xOf() and yOf(), and compare the points left behind. Many
 * also step back through the edit's undo history to see which changes were grouped together.
 */
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/ModifierKeys.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/edit/AutomationCurveEditor.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
/** A filter with a 0..1 parameter ("level", from the base) and one whose
    minimum equals its maximum. */
class CurveFilter final : public filtertest::TestFilter
{
public:
    explicit CurveFilter(int numExtra = 0)
    {
        flat = new AutomatableParameter("flat", this, 0.5f, 0.5f);
        addAutomatableParameter(flat);
        // Named p0, p1 and so on, these come on top of "level" and "flat", so the filter has
        // numExtra + 2 parameters.
        for (int i = 0; i < numExtra; ++i)
            addAutomatableParameter(new AutomatableParameter("p" + String(i), this, 0.0f, 1.0f));
    }
    AutomatableParameter* flat;
    // The menu tests expect this name in front of each parameter.
    VOKA::String getName() const override { return "Compressor"; }
};

using Points = std::vector<std::pair<double, float>>;

// 1000 x 102 pixels over 10 s: 100 pixels a second, and a value of v at y = 1 + (1 - v) * 100.
constexpr int width = 1000, height = 102;

class AutomationCurveEditorTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit;
    Track* track = nullptr;
    CurveFilter* filter = nullptr;
    Component holder { "clip area" };
    std::unique_ptr<AutomationCurveEditor> editor;
    int clipClicks = 0;

    // Lies under the editor and counts the presses that the editor's hit test lets through. Its
    // two colours only give the pictures a background. The counter belongs to the fixture and has
    // to outlive it.
    struct ClipStandIn final : Component
    {
        int* clicks;
        explicit ClipStandIn(int* c) : clicks(c) {}
        void mouseDown(const MouseEvent&) override { ++*clicks; }
        void paint(GraphicsContext& g) override
        {
            g.setColour(Colour(0xff8ca0b4));
            g.fillRect(0, 0, getWidth(), getHeight());
            g.setColour(Colour(0xff5a7088));
            g.fillRect(120, 8, 520, getHeight() - 16);
        }
    };
    std::unique_ptr<ClipStandIn> clip;

    void SetUp() override
    {
        // Whether the tip has been learnt is shared by all buttons, so a test that ends it would
        // otherwise affect the ones after it.
        AutomationButton::resetDragHintForTesting();
        window.setBounds(0, 0, 800, 600);
        edit = edittest::makeEdit("<EDIT><TRACK/><TRACK/></EDIT>");
        window.setCurrentEdit(edit.get());
        edit->setSnapToTimecode(false); // times land where the mouse is
        track = edit->getTrack(0);
        // f holds the new filter until the track's list has it. The plain pointer is kept for
        // access to the filter's parameters and is valid only as long as the edit is.
        AudioFilterPtr f(filter = new CurveFilter(0));
        track->getFilterList().insertFilter(f, 0, false);
        pump.advance(100);

        clip = std::make_unique<ClipStandIn>(&clipClicks);
        holder.addVisibleChild(clip.get());
        clip->setBounds(0, 0, width, height);
        editor = std::make_unique<AutomationCurveEditor>(track);
        // Added after the clip, so the editor lies on top and receives the mouse first.
        holder.addVisibleChild(editor.get());
        editor->setBounds(0, 0, width, height);
        editor->setTimeRange(0.0, 10.0);
        putOnDesktop(holder, 0, 0, width, height);
        show(filter->level);
    }

    // The editor refers to the track, so it goes before the edit. The selection, the window and
    // the transport, which is shared beyond this test, are made to let go of the edit before it is
    // deleted.
    void TearDown() override
    {
        editor.reset();
        clip.reset();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        TransportControl::getInstance()->setEdit(nullptr);
        edit.reset();
    }

    void show(AutomatableParameter* p)
    {
        // The track holds the choice, and the editor takes it over only when updateParameter() is
        // called. Null shows no curve at all.
        track->setShownAutomationParameter(p);
        editor->updateParameter();
        pump.dispatchPending();
    }

    // Always the curve of "level", even while the editor shows another parameter or none.
    AutomationCurve& curve() { return filter->level->getCurve(); }
    UndoManager& undo() { return edit->getUndoManager(); }

    void setPoints(const Points& points)
    {
        // Passing no undo manager keeps these points out of the history. The new transaction at
        // the end makes the test's first edit a step of its own.
        curve().clear(nullptr);
        for (auto& p : points)
            curve().addPoint(p.first, p.second, nullptr);
        pump.dispatchPending();
        undo().beginNewTransaction({});
    }

    Points points()
    {
        Points result;
        for (int i = 0; i < curve().getNumPoints(); ++i)
            result.emplace_back(curve().getPointTime(i), curve().getPointValue(i));
        return result;
    }

    // Match only the fixture's size and its 0 to 10 s view: a value of 0.8 is at y = 1 + 0.2 * 100
    // = 21, and 4 s is at x = 400.
    static int yOf(float v) { return (int) std::lround(1 + (1 - v) * (height - 2)); }
    static int xOf(double t) { return (int) std::lround(t * 100); }
};

void expectPoints(const Points& actual, const Points& expected)
{
    // Stops before the loop, which would otherwise read past the end of the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        // One pixel is 0.01 s across and 0.01 in value, so the tolerance allows just over one
        // pixel of rounding.
        EXPECT_NEAR(actual[i].first, expected[i].first, 0.011) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 0.011f) << i;
    }
}
} // namespace

TEST_F(AutomationCurveEditorTest, MappingsFollowTheViewAndTheRange)
{
    EXPECT_EQ(editor->timeToX(5.0), 500);
    EXPECT_DOUBLE_EQ(editor->xToTime(250), 2.5);
    EXPECT_DOUBLE_EQ(editor->xToTime(-50), 0.0); // never before the start of the edit
    // A margin of one pixel above and below leaves 100 of the 102 rows for the range, so the
    // middle value is at row 51.
    EXPECT_FLOAT_EQ(editor->valueToY(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(editor->valueToY(0.0f), 101.0f);
    EXPECT_NEAR(editor->yToValue(51), 0.5f, 1e-6f);
    EXPECT_EQ(editor->getButton().getBounds(), Rectangle(width - 13, 2, 12, 12));
}

TEST_F(AutomationCurveEditorTest, PressOnTheLineAndDragCreatesAPointThatOneUndoRemoves)
{
    setPoints({ { 1.0, 0.5f }, { 9.0, 0.5f } });
    const int before = undo().getNumTransactions();
    // The line is flat at 0.5 between the two points, so this place is on the line and far from
    // either of them.
    input.moveTo(*editor, 300, yOf(0.5f));
    input.press(*editor, 300, yOf(0.5f));
    EXPECT_TRUE(window.isSelected(filter->level)); // selected alone on the press
    for (int x : { 310, 330, 360, 400 })
        input.dragTo(*editor, x, yOf(0.8f));
    EXPECT_EQ(curve().getNumPoints(), 3);
    EXPECT_NE(window.getLastBubbleText().indexOf("time = "), -1);
    EXPECT_NE(window.getLastBubbleText().indexOf("value = 0.80"), -1) << (const char*) window.getLastBubbleText();
    input.release(*editor, 400, yOf(0.8f));
    // The new point ends where the mouse was released, at x = 400, and not at 300 where it was
    // pressed.
    expectPoints(points(), { { 1.0, 0.5f }, { 4.0, 0.8f }, { 9.0, 0.5f } });

    // Four drag events, one transaction of one add and one move.
    EXPECT_EQ(undo().getNumTransactions(), before + 1);
    undo().undo();
    expectPoints(points(), { { 1.0, 0.5f }, { 9.0, 0.5f } });
}

// The editor deleted in the middle of a drag (a screen key rebuilt the
// screen): its point stays, as one undo step, and the next change is a step
// of its own.
TEST_F(AutomationCurveEditorTest, ADragCutShortByTheEditorGoingEndsItsUndoStep)
{
    setPoints({ { 1.0, 0.5f }, { 9.0, 0.5f } });
    // This press creates the third point, and the button stays held while the editor is taken
    // away.
    input.press(*editor, 300, yOf(0.5f));
    for (int x : { 310, 360 })
        input.dragTo(*editor, x, yOf(0.8f));
    ASSERT_EQ(curve().getNumPoints(), 3);
    holder.removeChildComponent(editor.get());
    editor.reset();
    // Lands below the holder, so the release reaches neither the deleted editor nor the clip.
    input.releaseAtScreen(700, 300);

    // Added to the history without opening a new transaction, so it would join the drag's step if
    // that had been left open. The first undo must then take back this point alone, and the second
    // the dragged one.
    curve().addPoint(5.0, 0.2f, &undo());
    ASSERT_EQ(curve().getNumPoints(), 4);
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(curve().getNumPoints(), 3) << "the next change joined the cut drag's step";
    ASSERT_TRUE(undo().undo());
    expectPoints(points(), { { 1.0, 0.5f }, { 9.0, 0.5f } });
}

TEST_F(AutomationCurveEditorTest, DraggingPastNeighboursStopsOrSweepsThemWithControl)
{
    for (int mods : { 0, (int) ModifierKeys::ctrlModifier })
    {
        setPoints({ { 2.0, 0.5f }, { 4.0, 0.5f }, { 6.0, 0.5f } });
        input.moveTo(*editor, xOf(2.0), yOf(0.5f));
        ASSERT_EQ(editor->getHoveredPoint(), 0);
        input.setModifiers(mods);
        input.drag(*editor, xOf(2.0), yOf(0.5f), xOf(8.0), yOf(0.2f));
        input.setModifiers(0);
        // Without control the point stops at its neighbour's time, 4 s, while its value still
        // follows the mouse to 0.2. With control it goes on to 8 s and removes both points that it
        // passes.
        if (mods == 0)
            expectPoints(points(), { { 4.0, 0.2f }, { 4.0, 0.5f }, { 6.0, 0.5f } });
        else
            expectPoints(points(), { { 8.0, 0.2f } });
    }
}

TEST_F(AutomationCurveEditorTest, ReleasedNearANeighbourThePointMergesAway)
{
    struct Case
    {
        int distance;
        size_t pointsLeft;
    } cases[] = { { 6, 2 }, { 7, 3 } };
    // The point is released at x = 206 or 207, beside the neighbour at 200. At 6 pixels it
    // disappears into the neighbour, and at 7 it stays.
    for (auto& c : cases)
    {
        setPoints({ { 2.0, 0.5f }, { 5.0, 0.5f }, { 8.0, 0.5f } });
        input.moveTo(*editor, xOf(5.0), yOf(0.5f));
        ASSERT_EQ(editor->getHoveredPoint(), 1);
        input.drag(*editor, xOf(5.0), yOf(0.5f), xOf(2.0) + c.distance, yOf(0.5f), 6);
        EXPECT_EQ(points().size(), c.pointsLeft) << c.distance;
        input.wait(600); // no double-click with the next press
    }
}

TEST_F(AutomationCurveEditorTest, DoubleClicksDeleteAPointOrAddOneOnTheLine)
{
    setPoints({ { 2.0, 0.2f }, { 6.0, 0.6f } });
    // between the points the line is at 0.4 at 4 s
    input.moveTo(*editor, xOf(4.0), yOf(0.4f));
    // Two clicks with no wait between them make the double-click. The line climbs from 0.2 at 2 s
    // to 0.6 at 6 s, so the new point gets half of the way, 0.4.
    input.click(*editor, xOf(4.0), yOf(0.4f));
    input.click(*editor, xOf(4.0), yOf(0.4f));
    ASSERT_EQ(curve().getNumPoints(), 3);
    EXPECT_NEAR(curve().getPointValue(1), curve().getValueAt(curve().getPointTime(1)), 1e-6f);
    EXPECT_NEAR(curve().getPointValue(1), 0.4f, 0.011f);
    input.wait(600);

    input.moveTo(*editor, xOf(2.0), yOf(0.2f));
    ASSERT_EQ(editor->getHoveredPoint(), 0);
    // Here the double-click is on a point, so it deletes: the three points become two, at 4 s and
    // 6 s.
    input.click(*editor, xOf(2.0), yOf(0.2f));
    input.click(*editor, xOf(2.0), yOf(0.2f));
    EXPECT_EQ(curve().getNumPoints(), 2);
    input.wait(600);

    // 8 pixels off the line (flat at 0.4 before its first point): nothing
    const auto before = points();
    // The handlers are called directly, so the editor gets both events whatever its hit test says.
    // The move comes first because it sets what is hovered.
    editor->mouseMove(MouseEvent(xOf(3.0), yOf(0.4f) - 8, ModifierKeys(), editor.get()));
    editor->mouseDoubleClick(MouseEvent(xOf(3.0), yOf(0.4f) - 8, ModifierKeys(), editor.get()));
    expectPoints(points(), before);
}

TEST_F(AutomationCurveEditorTest, HitTestLetsClicksThroughAwayFromTheCurve)
{
    setPoints({ { 0.0, 0.5f }, { 9.0, 0.5f } });
    EXPECT_TRUE(editor->hitTest(400, yOf(0.5f) + 2));
    EXPECT_FALSE(editor->hitTest(400, yOf(0.5f) + 20));
    EXPECT_TRUE(editor->hitTest(width - 7, 6)); // the button
    // The line is at y = 51, which is 39 pixels away, so the press passes through to the clip.
    input.click(*editor, 400, 90);
    EXPECT_EQ(clipClicks, 1);

    // Left of time 0 the point at 0 is hovered within 5 pixels above or below.
    editor->setTimeRange(-2.0, 8.0);
    // In this view x = 20 means -1.8 s, and the point itself is drawn at x = 200, so only the
    // vertical distance can count here. 4 pixels hover it and 5 do not.
    editor->mouseMove(MouseEvent(20, yOf(0.5f) + 4, ModifierKeys(), editor.get()));
    EXPECT_EQ(editor->getHoveredPoint(), 0);
    editor->mouseMove(MouseEvent(20, yOf(0.5f) + 5, ModifierKeys(), editor.get()));
    EXPECT_EQ(editor->getHoveredPoint(), -1);
}

TEST_F(AutomationCurveEditorTest, UndoUnderTheMouseUpdatesTheHover)
{
    setPoints({ { 5.0, 0.5f } });
    input.moveTo(*editor, xOf(5.0), yOf(0.5f));
    EXPECT_EQ(editor->getHoveredPoint(), 0);
    // The mouse stays still from here on, so the hover can change only because the editor follows
    // the curve. The undo puts the point back under the pointer, and it is hovered again.
    curve().removePoint(0, &undo());
    pump.dispatchPending();
    EXPECT_EQ(editor->getHoveredPoint(), -1);
    undo().undo();
    pump.dispatchPending();
    EXPECT_EQ(editor->getHoveredPoint(), 0);
}

TEST_F(AutomationCurveEditorTest, AStalePointIndexFinishesTheDragWithoutHarm)
{
    setPoints({ { 2.0, 0.5f }, { 5.0, 0.5f } });
    input.moveTo(*editor, xOf(5.0), yOf(0.5f));
    input.press(*editor, xOf(5.0), yOf(0.5f));
    input.dragTo(*editor, xOf(5.5), yOf(0.5f));
    // The curve changes under the drag: the dragged index no longer exists.
    curve().clear(nullptr);
    // The editor has to notice that its point is gone, drop the hover, and neither move nor create
    // anything for the rest of the drag.
    input.dragTo(*editor, xOf(6.0), yOf(0.4f));
    EXPECT_EQ(editor->getHoveredPoint(), -1);
    input.release(*editor, xOf(6.0), yOf(0.4f));
    EXPECT_EQ(curve().getNumPoints(), 0);
}

TEST_F(AutomationCurveEditorTest, ADragNeverTakesAPointAlikeThatReplacedItsOwnForIt)
{
    setPoints({ { 2.0, 0.5f }, { 5.0, 0.5f } });
    input.moveTo(*editor, xOf(5.0), yOf(0.5f));
    input.press(*editor, xOf(5.0), yOf(0.5f));
    input.dragTo(*editor, xOf(6.0), yOf(0.6f));
    // A copy, taken before the removal, so the replacement gets the same index, time and value as
    // the dragged point.
    const auto left = curve().getPoint(1);
    // outside the history (as a preset load does), a point at the very time and
    // value takes the dragged one's place
    curve().removePointDirect(1);
    curve().insertPointAt(1, left.time, left.value);
    // The drag may not go by index, time or value, as all three match the replacement. That point
    // must stay at 6 s while the mouse goes to 7 s.
    input.dragTo(*editor, xOf(7.0), yOf(0.7f));
    input.release(*editor, xOf(7.0), yOf(0.7f));
    expectPoints(points(), { { 2.0, 0.5f }, { left.time, left.value } });
}

TEST_F(AutomationCurveEditorTest, DegenerateRangesDrawAndEditNothing)
{
    // Each case makes one divisor of the mapping zero: the value range, the width, or the time
    // span of the view.
    struct Case
    {
        const char* name;
        bool flat;
        int w;
        double start, end;
    } cases[] = { { "flat parameter", true, width, 0, 10 },
                  { "zero width", false, 0, 0, 10 },
                  { "empty view", false, width, 3, 3 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        show(c.flat ? filter->flat : filter->level);
        editor->setSize(c.w, height);
        editor->setTimeRange(c.start, c.end);
        // Looks at the curve actually shown, since curve() would give that of "level" in the flat
        // case as well.
        auto& cv = (c.flat ? filter->flat : filter->level)->getCurve();
        cv.clear(nullptr);
        cv.addPoint(1.0, 0.5f, nullptr);
        EXPECT_FALSE(editor->canMap());
        const MouseEvent e(100, 50, ModifierKeys(), editor.get());
        editor->mouseMove(e);
        EXPECT_EQ(editor->getHoveredPoint(), -1);
        EXPECT_FALSE(editor->hitTest(100, 50));
        // Called directly because the hit test has just refused this place, and real mouse input
        // would not arrive here. The lone point has to keep its time and a finite value.
        editor->mouseDown(e);
        editor->mouseDrag(MouseEvent(160, 20, ModifierKeys(), editor.get()));
        editor->mouseUp(MouseEvent(160, 20, ModifierKeys(), editor.get()));
        editor->mouseDoubleClick(e);
        ASSERT_EQ(cv.getNumPoints(), 1);
        EXPECT_TRUE(std::isfinite(cv.getPointValue(0)));
        EXPECT_DOUBLE_EQ(cv.getPointTime(0), 1.0);
        if (c.w > 0)
        {
            Image image(c.w, height, true);
            GraphicsContext g(image);
            editor->paint(g); // nothing drawn, nothing divided by zero
        }
        // Gives the next case a view that works, so only its own zero is under test.
        editor->setSize(width, height);
        editor->setTimeRange(0, 10);
    }
}

TEST_F(AutomationCurveEditorTest, HotEditorPicture)
{
    setPoints({ { 0.5, 0.2f }, { 2.5, 0.8f }, { 4.0, 0.6f }, { 7.0, 0.3f }, { 9.0, 0.9f } });
    // The parameter is selected before the mouse arrives, so the pictures show the editor as it
    // looks during editing.
    window.select(filter->level, false);
    pump.dispatchPending();
    input.moveTo(*editor, xOf(2.5), yOf(0.8f));
    ASSERT_EQ(editor->getHoveredPoint(), 1);
    input.press(*editor, xOf(2.5), yOf(0.8f));
    input.dragTo(*editor, xOf(3.0), yOf(0.7f));
    EXPECT_FALSE(testsupport::writeComponentToPng(holder, "automation-curve-editor-drag").empty());

    // The dragged point, and only it, is ringed in white where it now is.
    const auto at = testsupport::boundsWithin(*editor, holder);
    // Looks at a strip 12 pixels wide and 2 high whose top is 6 pixels above the point, and wants
    // all 24 pixels white. For 3 s and 0.7 the point is at (300, 31) in the editor, and the strip
    // starts at (294, 25).
    auto ringed = [&](const Image& image, double t, float v) {
        const Rectangle top { at.getX() + xOf(t) - 6, at.getY() + yOf(v) - 6, 12, 2 };
        return testsupport::countPixelsNear(image, top, Colour(0xffffffffu), 2) == 24;
    };
    {
        auto image = testsupport::paintComponent(holder);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(ringed(*image, 3.0, 0.7f));
        const std::pair<double, float> others[] = { { 0.5, 0.2f }, { 4.0, 0.6f }, { 7.0, 0.3f } };
        for (const auto& [t, v] : others)
            EXPECT_FALSE(ringed(*image, t, v)) << t;
    }
    input.release(*editor, xOf(3.0), yOf(0.7f));
    // Halfway between 0.6 at 4 s and 0.3 at 7 s the line is at 0.45, so the mouse is on the line
    // with no point near it.
    input.moveTo(*editor, xOf(5.5), yOf(0.45f));
    EXPECT_EQ(editor->getHoveredPoint(), -1);
    EXPECT_NEAR(editor->getGhostY(), yOf(0.45f), 2);
    EXPECT_FALSE(testsupport::writeComponentToPng(holder, "automation-curve-editor-hot").empty());

    // The ghost of a new point lightens the square under the mouse, and
    // leaves it when the mouse goes on.
    auto hot = testsupport::paintComponent(holder);
    ASSERT_NE(hot, nullptr);
    // Worked out before the mouse moves on, because the ghost's place changes with it. Both images
    // are then compared over this same square.
    const Rectangle ghost { at.getX() + editor->getGhostX() - 3, at.getY() + editor->getGhostY() - 3, 6, 6 };
    input.moveTo(*editor, xOf(6.5), yOf(0.45f));
    auto after = testsupport::paintComponent(holder);
    ASSERT_NE(after, nullptr);
    auto lightness = [&](const Image& image) {
        int sum = 0;
        for (int y = ghost.getY(); y < ghost.getBottom(); ++y)
            for (int x = ghost.getX(); x < ghost.getRight(); ++x)
            {
                const Colour c = image.getPixelAt(x, y);
                sum += c.getRed() + c.getGreen() + c.getBlue();
            }
        return sum;
    };
    // The square has 36 pixels, and each has to be brighter by more than 30 on average, summed
    // over red, green and blue.
    EXPECT_GT(lightness(*hot), lightness(*after) + 36 * 30);
    EXPECT_FALSE(ringed(*hot, 3.0, 0.7f)) << "no point is ringed once the mouse has left it";
}

TEST_F(AutomationCurveEditorTest, ADragSnapsToTheGridWhenSnappingIsOn)
{
    edit->setSnapToTimecode(true);
    setPoints({ { 2.0, 0.5f }, { 8.0, 0.5f } });
    // The press on the line at 5 s adds a point, and 3 pixels more put the mouse at 5.03 s. The
    // point has to land exactly where the edit snaps that time.
    input.drag(*editor, xOf(5.0), yOf(0.5f), xOf(5.0) + 3, yOf(0.5f));
    ASSERT_EQ(curve().getNumPoints(), 3);
    EXPECT_DOUBLE_EQ(curve().getPointTime(1), edit->snapTime(5.03));
}

//==============================================================================
namespace
{
/** A drop target that hands back one parameter, as a filter box or a
    parameter row would. */
struct ParameterTarget final : AutomationDragDropTarget
{
    AutomatableParameterPtr parameter;
    bool isInterestedInAutomationDrag() override { return true; }
    AutomatableParameterPtr getDropTarget() override { return parameter; }
};

const testsupport::ScriptedPopupMenus::Item* findText(const testsupport::ScriptedPopupMenus::Menu& m,
                                                      const std::string& text)
{
    // Looks at the menu's own items only, not inside sub-menus, and returns the first match or
    // null. The pointer leads into the menu passed in.
    for (auto& i : m.items)
        if (i.text == text)
            return &i;
    return nullptr;
}
} // namespace

TEST_F(AutomationCurveEditorTest, ButtonMenuListsTheTracksParametersAndTheTip)
{
    AudioFilterPtr big(new CurveFilter(6)); // level, flat and 6 more: 8
    track->getFilterList().insertFilter(big, 1, false);
    // With no parameter shown there is nothing to hide and no filter to select, so both of those
    // items must be disabled. setPoints() still fills the curve of "level", which makes it the
    // only active one.
    show(nullptr);
    setPoints({ { 1.0, 0.5f } });

    testsupport::ScriptedPopupMenus menus;
    // The answer is set before the click, because the menu is both shown and answered while the
    // click is being handled.
    menus.dismiss();
    input.click(editor->getButton(), 5, 5);
    ASSERT_EQ(menus.numShown(), 1);
    const auto& m = menus.last();
    EXPECT_FALSE(m.findId(AutomationButton::hideItemId)->enabled);
    EXPECT_FALSE(m.findId(AutomationButton::selectFilterItemId)->enabled);

    const auto* trackItems = findText(m, "automatable parameters for this track");
    ASSERT_NE(trackItems, nullptr);
    std::vector<std::string> texts;
    for (auto& i : trackItems->subMenu)
        if (!i.separator)
            texts.push_back(i.text);
    // 2 parameters listed by full name, 8 under a sub-menu named after the filter
    EXPECT_EQ(texts, (std::vector<std::string> { "Compressor >> level", "Compressor >> flat", "Compressor" }));
    // a parameter whose curve has points reads in dark green
    auto colourOf = [&](const char* text) {
        for (auto& i : trackItems->subMenu)
            if (i.text == text)
                return i.colour;
        // A missing text is reported as a failure, and the 0 returned differs from both colours
        // expected below.
        ADD_FAILURE() << text;
        return 0u;
    };
    EXPECT_EQ(colourOf("Compressor >> level"), 0xff006400u);
    EXPECT_EQ(colourOf("Compressor >> flat"), 0xff000000u);
    const auto* active = findText(m, "active parameter curves");
    ASSERT_NE(active, nullptr);
    // Only curves that have points are listed here. The text also names the track, as the list is
    // not limited to this one.
    ASSERT_EQ(active->subMenu.size(), 1u);
    EXPECT_EQ(active->subMenu[0].text, "track 1 >> Compressor >> level");
    EXPECT_NE(m.findId(AutomationButton::dragHintItemId), nullptr);

    // Choosing a parameter shows it and selects it alone; the next menu ticks it.
    menus.chooseText("Compressor >> level");
    // Long enough that this click and the previous one do not make a double-click.
    input.wait(600);
    input.click(editor->getButton(), 5, 5);
    EXPECT_EQ(track->getShownAutomationParameter(), filter->level);
    EXPECT_EQ(editor->getParameter(), filter->level);
    EXPECT_TRUE(window.isSelected(filter->level));
    EXPECT_EQ(window.getNumSelected(), 1);
    menus.dismiss();
    input.wait(600);
    input.click(editor->getButton(), 5, 5);
    EXPECT_TRUE(menus.last().findText("Compressor >> level")->ticked);
    EXPECT_TRUE(menus.last().findId(AutomationButton::hideItemId)->enabled);

    // "select the filter ..." selects the shown parameter's filter
    menus.chooseId(AutomationButton::selectFilterItemId);
    input.wait(600);
    input.click(editor->getButton(), 5, 5);
    EXPECT_TRUE(window.isSelected(filter));
}

TEST_F(AutomationCurveEditorTest, TheTipLineOrAnIdPastTheListHidesTheCurveAndSelectsNothing)
{
    // Neither id stands for a parameter in the list. Each round starts with "level" shown and
    // nothing selected, so a hidden curve and an empty selection can be told from a choice that
    // did nothing.
    for (int id : { (int) AutomationButton::dragHintItemId, 1000 })
    {
        show(filter->level);
        window.deselectAll();
        Array<AutomatableParameter*> all;
        PopupMenu menu;
        // Building the menu fills the array that the chosen id is then looked up in, so both calls
        // need the same one.
        editor->getButton().buildMenu(menu, all);
        editor->getButton().menuItemChosen(id, all);
        EXPECT_EQ(track->getShownAutomationParameter(), nullptr) << id;
        EXPECT_EQ(editor->getParameter(), nullptr);
        EXPECT_EQ(window.getNumSelected(), 0);
    }
}

TEST_F(AutomationCurveEditorTest, DroppingTheButtonShowsTheTargetsParameterAndEndsTheTip)
{
    show(nullptr);
    ParameterTarget target;
    target.parameter = filter->level;
    // Hands the button straight to the target, without a mouse drag. The target's parameter is
    // shown and selected, and the tip about dragging is no longer needed.
    target.itemDropped("automatableParamDrag", &editor->getButton(), 0, 0);
    EXPECT_EQ(track->getShownAutomationParameter(), filter->level);
    EXPECT_EQ(editor->getParameter(), filter->level);
    EXPECT_TRUE(window.isSelected(filter->level));
    EXPECT_TRUE(AutomationButton::isDragHintNoLongerNeeded());

    testsupport::ScriptedPopupMenus menus;
    menus.dismiss();
    input.click(editor->getButton(), 5, 5);
    ASSERT_EQ(menus.numShown(), 1);
    // The next menu must leave the tip line out.
    EXPECT_EQ(menus.last().findId(AutomationButton::dragHintItemId), nullptr);
}

TEST_F(AutomationCurveEditorTest, DraggingTheButtonStartsAParameterDrag)
{
    input.press(editor->getButton(), 5, 5);
    // 25 pixels with the button held are enough to turn the press into a drag.
    input.dragTo(editor->getButton(), 5, 30);
    EXPECT_TRUE(window.isDragAndDropActive());
    EXPECT_EQ(window.getCurrentDragDescription(), String("automatableParamDrag"));
    // Set up before the release, so a menu opened by it would be counted.
    testsupport::ScriptedPopupMenus menus;
    input.release(editor->getButton(), 5, 30);
    EXPECT_EQ(menus.numShown(), 0); // no menu after a drag
}

TEST_F(AutomationCurveEditorTest, TipLinePicture)
{
    DragHintComponent tip;
    int w = 0, h = 0;
    tip.getIdealSize(w, h);
    tip.setSize(w, h);
    EXPECT_FALSE(testsupport::writeComponentToPng(tip, "automation-button-tip-line").empty());

    // Two lines of dark writing.
    auto image = testsupport::paintComponent(tip);
    ASSERT_NE(image, nullptr);
    // The test of alpha keeps transparent pixels from passing as dark ones, whatever colour they
    // hold.
    auto ink = [](Colour c) { return c.getAlpha() > 128 && c.getRed() < 128 && c.getGreen() < 128; };
    // Splits the picture into an upper and a lower half, so writing in only one line would fail.
    // The lower half takes the extra row when the height is odd.
    for (const Rectangle line : { Rectangle(0, 0, w, h / 2), Rectangle(0, h / 2, w, h - h / 2) })
        EXPECT_GT(testsupport::countPixelsWhere(*image, line, ink), 40) << testsupport::describeRegion(*image, line);
}
