/*
 * Exercises single filter boxes: their shape, mouse handling, cached drawing, menus, menu commands
 * and drag targets. The fixture fills a track with three test filters and places a hand-made box
 * for each on a plain holder, so no chain rebuilds the boxes during a test. Menu commands are
 * called by id, while scripted menus and chooser drivers answer the popups that open inside those
 * calls. Changes reach a box through messages, so tests run the pump before they look at what it
 * draws.
 */
#include "tests/filters/FilterChooserDriver.h"
#include "filters/FilterComponent.h"
#include "filters/FilterList.h"
#include "filters/FilterManager.h"
#include "filters/RackFilter.h"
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

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// A filter whose name, load failure and parameter count a test can set. The base class supplies
// the parameter "level" at index 0, so extra ones follow it: "p0" is index 1 and "p1" index 2.
// Opening the editor is merely counted.
class BoxFilter final : public filtertest::TestFilter
{
public:
    explicit BoxFilter(const String& n, int extraParameters = 0) : name(n)
    {
        for (int i = 0; i < extraParameters; ++i)
            addAutomatableParameter(new AutomatableParameter("p" + String(i), this, 0.0f, 1.0f));
    }
    String getName() const override { return name; }
    bool hasFailedToLoad() const override { return failed; }
    void showEditor() override { ++editorsShown; }
    String name;
    bool failed = false;
    int editorsShown = 0;
};

class FilterComponentTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit;
    Track* track = nullptr;
    // Plain pointers to filters held by the track's list. Once a filter has been deleted, undo
    // brings back a different object with the same id, so tests that remove filters go through the
    // list instead.
    std::vector<BoxFilter*> filters;
    Component holder { "chain" };
    std::vector<std::unique_ptr<FilterComponent>> boxes;

    void SetUp() override
    {
        window.setBounds(0, 0, 800, 600);
        edit = edittest::makeEdit("<EDIT><TRACK/><TRACK/></EDIT>");
        window.setCurrentEdit(edit.get());
        track = edit->getTrack(0);
        for (const char* n : { "Compressor", "Delay", "Reverb" })
        {
            AudioFilterPtr f(new BoxFilter(n));
            filters.push_back(static_cast<BoxFilter*>(f.get()));
            track->getFilterList().insertFilter(f, track->getFilterList().size(), false);
        }
        putOnDesktop(holder, 0, 0, 400, 60);
        for (size_t i = 0; i < filters.size(); ++i)
        {
            // Boxes land at x = 10, 100 and 190, each 80 wide, leaving gaps of 10 between them.
            boxes.emplace_back(new TextOnlyFilterComponent(filters[i], nullptr, 0.12f, false));
            boxes.back()->setTrack(track);
            holder.addVisibleChild(boxes.back().get());
            boxes.back()->setBounds(10 + (int) i * 90, 10, 80, 40);
        }
        pump.dispatchPending();
    }

    void TearDown() override
    {
        // The boxes point at filters owned through the edit, so they go before it; selection,
        // window and transport also let go of the edit's contents first.
        boxes.clear();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        TransportControl::getInstance()->setEdit(nullptr);
        edit.reset();
    }

    FilterComponent& box(int i) { return *boxes[(size_t) i]; }

    // Paints into a throwaway image, which lets a test count renders without depending on when the
    // desktop repaints.
    void paintBox(FilterComponent& b)
    {
        Image image(b.getWidth(), b.getHeight(), true);
        GraphicsContext g(image);
        b.paintEntireComponent(g);
    }
};
} // namespace

TEST_F(FilterComponentTest, ArrowIndentAndHitTest)
{
    // The values fit a fifth of the width with a ceiling of 10: 30 gives 6 and 20 gives 4, while
    // 80 would give 16 and is held at 10.
    struct Case
    {
        int width, indent;
    } cases[] = { { 30, 6 }, { 80, 10 }, { 20, 4 } };
    for (auto& c : cases)
    {
        box(0).setSize(c.width, 40);
        EXPECT_EQ(box(0).getArrowIndent(), c.indent) << c.width;
    }
    box(0).setSize(80, 40);
    // With a height of 40, y = 20 is the middle line, where the notch cuts in from the left and
    // the tip reaches furthest right. Nearer the top the slanted edge has already drawn back at x
    // = 72.
    EXPECT_TRUE(box(0).hitTest(40, 20));
    EXPECT_FALSE(box(0).hitTest(4, 20));  // in the notch
    EXPECT_FALSE(box(0).hitTest(78, 20)); // beyond the tip
    EXPECT_FALSE(box(0).hitTest(72, 4));  // the corner above the tip
}

TEST_F(FilterComponentTest, ClicksSelectAndLongerDragsMoveOrCopy)
{
    input.drag(box(0), 30, 20, 36, 20); // 6 pixels: a click
    EXPECT_FALSE(window.isDragAndDropActive());
    EXPECT_TRUE(window.isSelected(filters[0]));
    EXPECT_EQ(window.getNumSelected(), 1);
    // Without this pause the next press could count as the second half of a double click.
    input.wait(600);
    input.setModifiers(ModifierKeys::shiftModifier);
    input.click(box(1), 30, 20);
    input.setModifiers(0);
    EXPECT_EQ(window.getNumSelected(), 2);
    input.wait(600);

    struct Case
    {
        int mods;
        const char* description;
    } cases[] = { { 0, "move filter" },
                  { ModifierKeys::ctrlModifier, "copy filter" },
                  { ModifierKeys::commandModifier, "copy filter" } };
    // Moving from (30, 20) to (38, 22) is a little over 8 pixels, enough for a drag where the 6
    // pixels above were still a click. The modifiers are set before the press, and decide between
    // move and copy.
    for (auto& c : cases)
    {
        input.setModifiers(c.mods);
        input.press(box(2), 30, 20);
        input.dragTo(box(2), 38, 22);
        EXPECT_TRUE(window.isDragAndDropActive()) << c.description;
        EXPECT_EQ(window.getCurrentDragDescription(), String(c.description));
        if (c.mods != 0)
        {
            EXPECT_EQ(box(2).getMouseCursor().getStandardType(), (int) MouseCursor::copyCursor);
        }
        input.release(box(2), 38, 22);
        input.setModifiers(0);
        input.wait(600);
    }
}

TEST_F(FilterComponentTest, DoubleClickOpensTheEditor)
{
    // No wait between the two clicks, so they form a double click; a single opened editor shows
    // that the first click alone opens none.
    input.click(box(1), 30, 20);
    input.click(box(1), 30, 20);
    EXPECT_EQ(filters[1]->editorsShown, 1);
}

TEST_F(FilterComponentTest, TheShadowIsRenderedOnlyWhenSizeLookOrSelectionChange)
{
    auto& b = box(0);
    paintBox(b);
    EXPECT_EQ(b.getNumRenders(), 1);
    // Nothing has changed since the first paint, so the cached image has to serve again and the
    // count stays at 1.
    paintBox(b);
    EXPECT_EQ(b.getNumRenders(), 1);

    window.select(filters[0], false);
    // The selection change reaches the box as a message; painting before it is delivered could
    // still use the old image.
    pump.dispatchPending();
    paintBox(b);
    EXPECT_EQ(b.getNumRenders(), 2);

    // disabling draws the cross over the cached image
    filters[0]->setEnabled(false);
    pump.dispatchPending();
    paintBox(b);
    EXPECT_EQ(b.getNumRenders(), 2);
    Image image(b.getWidth(), b.getHeight(), true);
    {
        GraphicsContext g(image);
        b.paintEntireComponent(g);
    }
    int x = 0, y = 0, w = 0, h = 0;
    b.getContentArea(x, y, w, h);
    // The cross runs through the middle of the content, so red has to stand out clearly from green
    // there although the cached image was not rendered again.
    const Colour centre = image.getPixelAt(x + w / 2, y + h / 2 + 1);
    EXPECT_GT(centre.getRed(), centre.getGreen() + 60);

    b.setSize(90, 40);
    paintBox(b);
    EXPECT_EQ(b.getNumRenders(), 3);
    b.lookChanged();
    paintBox(b);
    EXPECT_EQ(b.getNumRenders(), 4);
}

TEST_F(FilterComponentTest, ATextBoxFollowsARename)
{
    // Setting the field tells nobody, so changed() has to announce it. The test then runs the
    // posted messages and moves its clock on, leaving room for an update that is delayed by a
    // timer.
    filters[1]->name = "Tape Delay";
    filters[1]->changed();
    pump.dispatchPending();
    pump.advance(100);
    EXPECT_EQ(box(1).getName(), String("Tape Delay"));
}

TEST_F(FilterComponentTest, MenusAsATable)
{
    AudioFilterPtr master(new BoxFilter("Master Comp"));
    edit->getMasterFilters().insertFilter(master, 0, false);
    // This box is never given a track, which is what keeps the two whole-track items out of its
    // menu.
    TextOnlyFilterComponent masterBox(master.get(), nullptr, 0.12f, false);
    AudioFilterPtr rack;
    if (auto type = RackFilterType::createWrapperRack(AudioFilterPtr(new BoxFilter("Inner")), edit.get()))
    {
        rack = new RackFilter(type);
        track->getFilterList().insertFilter(rack, 0, false);
    }
    ASSERT_NE(rack, nullptr);
    // The filter makes its own kind of box here, so the rack row tests the component that a rack
    // really gets. It is given the track by hand, as SetUp does for the others.
    std::unique_ptr<Component> rackBox(rack->createFilterComponent());
    static_cast<FilterComponent*>(rackBox.get())->setTrack(track);

    struct Case
    {
        FilterComponent* box;
        bool trackItems, wrapItem;
    } cases[] = { { &box(0), true, true },
                  { &masterBox, false, true },
                  { static_cast<FilterComponent*>(rackBox.get()), true, false } };
    for (auto& c : cases)
    {
        PopupMenu menu;
        c.box->addMenuItems(menu);
        testsupport::ScriptedPopupMenus menus;
        // The answer has to be queued before show(), which would otherwise wait for a choice. The
        // menu's contents stay available through last() after it closes.
        menus.dismiss();
        menu.show();
        const auto& m = menus.last();
        EXPECT_EQ(m.findText("disable all filters in this track") != nullptr, c.trackItems);
        EXPECT_EQ(m.findText("select all filters in this track") != nullptr, c.trackItems);
        // A rack filter is not offered another rack around itself, so its row expects no wrap
        // item.
        EXPECT_EQ(m.findText("wrap this filter in a new rack filter") != nullptr, c.wrapItem);
        EXPECT_NE(m.findText("select all other filters of the same type"), nullptr);
        EXPECT_NE(m.findText("delete this filter"), nullptr);
    }
}

TEST_F(FilterComponentTest, EnableAllAndClearCurves)
{
    filters[2]->setEnabled(false);
    // This id works both ways despite its name. With filters 0 and 1 enabled and 2 disabled it
    // turns all three off; chosen again once all are off, it turns them all on.
    box(0).menuItemChosen(FilterComponent::enableAllInTrackItem);
    for (auto* f : filters)
        EXPECT_FALSE(f->isEnabled());

    PopupMenu menu;
    box(0).addMenuItems(menu);
    testsupport::ScriptedPopupMenus menus;
    menus.dismiss();
    menu.show();
    EXPECT_NE(menus.last().findText("enable all filters in this track"), nullptr);
    const auto* clear = menus.last().findText("clear all automation curves for this filter");
    ASSERT_NE(clear, nullptr);
    // Without points on a curve the item is still listed, but greyed out.
    EXPECT_FALSE(clear->enabled);
    box(0).menuItemChosen(FilterComponent::enableAllInTrackItem);
    for (auto* f : filters)
        EXPECT_TRUE(f->isEnabled());

    // a curve with points: the item is active and "clear" empties it as one step
    filters[0]->level->getCurve().addPoint(1.0, 0.5f, nullptr);
    filters[0]->level->getCurve().addPoint(2.0, 0.7f, nullptr);
    PopupMenu again;
    box(0).addMenuItems(again);
    menus.dismiss();
    again.show();
    EXPECT_TRUE(menus.last().findText("clear all automation curves for this filter")->enabled);
    // Curve items are numbered from the base by parameter index, so base + 0 is "level".
    EXPECT_NE(menus.last().findId(FilterComponent::showCurveItemBase + 0), nullptr);
    box(0).menuItemChosen(FilterComponent::showCurveItemBase + 0);
    EXPECT_EQ(track->getShownAutomationParameter(), filters[0]->level);

    // Separates the clearing from everything done before it, so that one undo brings back both
    // points and goes no further.
    window.startUndoTransaction();
    box(0).menuItemChosen(FilterComponent::clearCurvesItem);
    EXPECT_EQ(filters[0]->level->getCurve().getNumPoints(), 0);
    edit->getUndoManager().undo();
    EXPECT_EQ(filters[0]->level->getCurve().getNumPoints(), 2);
}

TEST_F(FilterComponentTest, DeleteReplaceAndWrapAreOneUndoStepEach)
{
    auto& list = track->getFilterList();
    // The id is the lasting identity to compare, because a filter restored by undo is a new object
    // that keeps its old id.
    const int id = filters[1]->getFilterId();
    // Undo brings the filter back from its stored state, so each step works on
    // the box of whatever filter now sits in the middle.
    auto middleBox = [&] {
        auto b = std::make_unique<TextOnlyFilterComponent>(list.getFilter(1), nullptr, 0.12f, false);
        b->setTrack(track);
        return b;
    };
    auto& undo = edit->getUndoManager();

    // The temporary box lives until the end of the full statement, long enough for the command to
    // finish, and is gone before undo replaces the filter it points to.
    middleBox()->menuItemChosen(FilterComponent::deleteItem);
    EXPECT_EQ(list.size(), 2);
    undo.undo();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.getFilter(1)->getFilterId(), id);

    // A cancelled replacement must leave no undo step behind, or a later undo would appear to do
    // nothing.
    const int before = undo.getNumTransactions();
    {
        filtertest::FilterChooserDriver cancel(input, String()); // cancelled
        middleBox()->menuItemChosen(FilterComponent::replaceItem);
        // Shows that the chooser really opened; the unchanged id below would otherwise prove
        // nothing.
        EXPECT_TRUE(cancel.ranInsideTheChooser);
    }
    EXPECT_EQ(list.getFilter(1)->getFilterId(), id);
    EXPECT_EQ(undo.getNumTransactions(), before);
    {
        filtertest::FilterChooserDriver volume(input, "1_bvxbuiltin");
        middleBox()->menuItemChosen(FilterComponent::replaceItem);
    }
    // A replacement brings an id of its own, while the undo that follows has to restore the old
    // one.
    EXPECT_NE(list.getFilter(1)->getFilterId(), id);
    undo.undo();
    EXPECT_EQ(list.getFilter(1)->getFilterId(), id);

    // Wrapping swaps the middle filter for a rack at the same index, so the list keeps its length
    // and the type of entry 1 tells the two states apart.
    middleBox()->menuItemChosen(FilterComponent::wrapInRackItem);
    EXPECT_NE(dynamic_cast<RackFilter*>(list.getFilter(1)), nullptr);
    undo.undo();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(dynamic_cast<RackFilter*>(list.getFilter(1)), nullptr);
}

TEST_F(FilterComponentTest, AReplaceWhoseBoxGoesWhileTheChooserRunsStillReplacesTheFilter)
{
    // the chain's boxes are rebuilt by timers and posted messages, which the
    // chooser's loop goes on running
    auto& list = track->getFilterList();
    const int id = filters[1]->getFilterId();
    // The callback runs while menuItemChosen is still on the call stack. It destroys the box whose
    // method that is, then picks a row, so the command has to finish without touching the box
    // again.
    filtertest::FilterChooserDriver driver(input, [&](FilterPopup&) {
        boxes[1].reset();
        auto* row = filtertest::findChooserRow("1_bvxbuiltin");
        ASSERT_NE(row, nullptr);
        input.click(*row, 6, row->getHeight() / 2);
    });
    box(1).menuItemChosen(FilterComponent::replaceItem);
    // If the chooser had not run, the box would still exist and the checks below would say nothing
    // about this case.
    ASSERT_TRUE(driver.ranInsideTheChooser);
    ASSERT_EQ(list.size(), 3);
    EXPECT_NE(list.getFilter(1)->getFilterId(), id);
    edit->getUndoManager().undo();
    EXPECT_EQ(list.getFilter(1)->getFilterId(), id) << "one undo step, as with the box alive";
}

TEST_F(FilterComponentTest, AFilterOnNoEditIsLeftAlone)
{
    // Belongs to no list and no edit, so none of the commands has anything to act on or an undo
    // history to record in. The pointer is declared before the box and therefore outlives it.
    AudioFilterPtr loose(new BoxFilter("Loose"));
    TextOnlyFilterComponent looseBox(loose.get(), nullptr, 0.12f, false);
    static_cast<BoxFilter*>(loose.get())->level->getCurve().addPoint(1.0, 0.5f, nullptr);
    // No chooser driver or scripted menu is set up, because a replacement here must return without
    // opening anything.
    for (int id : { (int) FilterComponent::deleteItem, (int) FilterComponent::replaceItem,
                    (int) FilterComponent::wrapInRackItem, (int) FilterComponent::clearCurvesItem })
        looseBox.menuItemChosen(id);
    EXPECT_EQ(static_cast<BoxFilter*>(loose.get())->level->getCurve().getNumPoints(), 1);
}

TEST_F(FilterComponentTest, ClearingCurvesStopsThePlayingTransportEvenOffAnEdit)
{
    AudioFilterPtr loose(new BoxFilter("Loose"));
    TextOnlyFilterComponent looseBox(loose.get(), nullptr, 0.12f, false);
    // One filter on the edit and one off it, neither with points on its curves: the transport has
    // to stop even when there is nothing to clear.
    FilterComponent* const targets[] = { &box(0), &looseBox };
    auto& transport = *TransportControl::getInstance();
    edit->updateLength();
    transport.setEdit(edit.get());
    for (auto* target : targets)
    {
        transport.play();
        // Playback is restarted and confirmed for each target, so the stop seen below comes from
        // this command and not from the previous round.
        ASSERT_TRUE(transport.isPlaying());
        target->menuItemChosen(FilterComponent::clearCurvesItem);
        EXPECT_FALSE(transport.isPlaying()) << (const char*) target->getFilter().getName();
    }
    transport.setEdit(nullptr);
}

TEST_F(FilterComponentTest, AutomationDropsTakeTheOnlyParameterOrOfferThemByName)
{
    // Stands in for the component a parameter drag starts from; the box hands its chosen parameter
    // back through setParameter.
    struct Source final : Component, ParameterisableDragDropSource
    {
        AutomatableParameterPtr got;
        void setParameter(const AutomatableParameterPtr& p) override { got = p; }
    };
    Source one;
    // The qualified call goes straight to the handler for parameter drags, without virtual
    // dispatch to the box's own itemDropped. With "level" as the sole parameter it is handed over
    // at once, without a menu.
    box(0).AutomationDragDropTarget::itemDropped("automatableParamDrag", &one, 0, 0);
    EXPECT_EQ(one.got.get(), filters[0]->level);

    AudioFilterPtr many(new BoxFilter("Many", 2));
    // Index 1 is "p0", since "level" comes first. Giving this one alone a point lets the colours
    // below tell used curves from empty ones.
    many->getParameter(1)->getCurve().addPoint(1.0, 0.5f, nullptr);
    TextOnlyFilterComponent manyBox(many.get(), nullptr, 0.12f, false);
    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("p1");
    Source chosen;
    manyBox.AutomationDragDropTarget::itemDropped("automatableParamDrag", &chosen, 0, 0);
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.last().texts(), (std::vector<std::string> { "level", "p0", "p1" }));
    // dark green where the curve has points
    EXPECT_EQ(menus.last().findText("p0")->colour, 0xff006400u);
    EXPECT_EQ(menus.last().findText("level")->colour, 0xff000000u);
    EXPECT_EQ(menus.last().findText("p1")->colour, 0xff000000u);
    // Choosing "p1" by its text has to map back to index 2.
    EXPECT_EQ(chosen.got.get(), many->getParameter(2));
}

TEST_F(FilterComponentTest, OtherDragsGoOnToTheTargetHoldingTheBox)
{
    // a rack editor, say: it places filters dropped anywhere on it, its boxes included
    struct Target final : Component, DragAndDropTarget
    {
        std::vector<std::string> calls;
        void itemDragEnter(const String& d, Component*, int x, int y) override { log("enter", d, x, y); }
        void itemDragMove(const String& d, Component*, int x, int y) override { log("move", d, x, y); }
        void itemDragExit(const String& d, Component*) override { log("exit", d, -1, -1); }
        void itemDropped(const String& d, Component*, int x, int y) override { log("drop", d, x, y); }
        void log(const char* what, const String& d, int x, int y)
        {
            calls.push_back(std::string(what) + " " + (const char*) d + " " + std::to_string(x) + ","
                            + std::to_string(y));
        }
    } target;
    // Box 0 is moved into a target inside the holder, which puts it at (30, 10) in the target's
    // coordinates.
    holder.addVisibleChild(&target);
    target.setBounds(20, 5, 200, 50);
    FilterComponent& inner = box(0);
    target.addVisibleChild(&inner);
    inner.setBounds(30, 10, 80, 40);

    for (const char* d : { "move filter", "copy filter", "new filter" })
    {
        // Positions have to be converted on the way up: (5, 6) in the box becomes (35, 16) in the
        // target. An exit carries no position, so the log writes -1,-1 for it.
        inner.itemDragEnter(d, &box(1), 5, 6);
        inner.itemDragMove(d, &box(1), 7, 8);
        inner.itemDropped(d, &box(1), 9, 10);
        inner.itemDragExit(d, &box(1));
        EXPECT_FALSE(inner.isAutomationDragOver());
    }
    EXPECT_EQ(target.calls,
              (std::vector<std::string> { "enter move filter 35,16", "move move filter 37,18", "drop move filter 39,20",
                                          "exit move filter -1,-1", "enter copy filter 35,16", "move copy filter 37,18",
                                          "drop copy filter 39,20", "exit copy filter -1,-1", "enter new filter 35,16",
                                          "move new filter 37,18", "drop new filter 39,20", "exit new filter -1,-1" }));

    // a parameter drag is the box's own
    target.calls.clear();
    inner.itemDragEnter("automatableParamDrag", &box(1), 5, 6);
    EXPECT_TRUE(inner.isAutomationDragOver());
    inner.itemDragMove("automatableParamDrag", &box(1), 7, 8);
    inner.itemDragExit("automatableParamDrag", &box(1));
    EXPECT_FALSE(inner.isAutomationDragOver());
    EXPECT_TRUE(target.calls.empty());
    // The target is a local object and the inner box belongs to the fixture, so both links are
    // undone before the target goes out of scope.
    target.removeChildComponent(&inner);
    holder.removeChildComponent(&target);
}

TEST_F(FilterComponentTest, Pictures)
{
    filters[1]->setEnabled(false);
    filters[2]->failed = true;
    window.select(filters[0], false);
    pump.dispatchPending();
    // The last box ends at 190 + 80 = 270, so all three still fit.
    holder.setSize(300, 60);
    EXPECT_FALSE(testsupport::writeComponentToPng(holder, "filter-boxes-selected-disabled-failed").empty());

    // The selected box is outlined in red, the disabled one crossed out in
    // red, the failed one marked in yellow; nothing else carries those marks.
    auto image = testsupport::paintComponent(holder);
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        const auto r = box(i).getBounds();
        // The inner third across and the inner half down: for box 1, at (100, 10) and 80 by 40,
        // that is 26 by 20 pixels from (126, 20). An outline stays outside this area, while a
        // cross passes through it.
        const Rectangle middle { r.getX() + r.getWidth() / 3, r.getY() + r.getHeight() / 4, r.getWidth() / 3,
                                 r.getHeight() / 2 };
        // Red has to exceed blue and green alike, so the yellow mark of a failed filter is not
        // counted as red.
        auto reddish = [](Colour c) { return c.getRed() > c.getGreen() + 80 && c.getRed() > c.getBlue() + 80; };
        const int red = testsupport::countPixelsWhere(*image, r, reddish);
        const int redInMiddle = testsupport::countPixelsWhere(*image, middle, reddish);
        const int yellow = testsupport::countPixelsNear(*image, r, Colour(0xffffff00u), 60);
        // Outline and cross both put red in the whole box, so boxes 0 and 1 pass here; the next
        // check tells them apart by the middle, where just the cross leaves red.
        EXPECT_EQ(red > 40, i != 2) << i << ": " << red;
        EXPECT_EQ(redInMiddle > 10, i == 1) << i << ": " << redInMiddle;
        EXPECT_EQ(yellow > 10, i == 2) << i << ": " << yellow;
    }
}
