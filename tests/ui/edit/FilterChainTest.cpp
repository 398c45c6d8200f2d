/*
 * Drives filter chains through the drags a user would make and checks both the child components
 * and the filter lists behind them. The fixture sets one chain over the first track's list, filled
 * with three known filters, and another over the emptied master list. Tests hand a slot, or an
 * empty chain itself, a drag description and a source component, then compare filter order, undo
 * steps and child counts. Boxes and slots are found by child position, so they are fetched afresh
 * after a drop has changed a chain.
 */
#include "tests/filters/ChainOverList.h"
#include "tests/filters/FilterChooserDriver.h"
#include "filters/FilterComponent.h"
#include "filters/FilterList.h"
#include "filters/FilterManager.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/edit/FilterChainHolderComponent.h"
#include "ui/edit/NewFilterGenerator.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace VOKA;

namespace
{
class NamedFilter final : public filtertest::TestFilter
{
public:
    explicit NamedFilter(const String& n) : name(n) {}
    String getName() const override { return name; }
    String name;
};

using ListChain = filtertest::ChainOverList;

class FilterChainTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit;
    Track* track = nullptr;
    std::unique_ptr<ListChain> trackChain, masterChain;

    void SetUp() override
    {
        window.setBounds(0, 0, 800, 600);
        edit = edittest::makeEdit("<EDIT><TRACK/><TRACK/></EDIT>");
        window.setCurrentEdit(edit.get());
        track = edit->getTrack(0);
        for (const char* n : { "A", "B", "C" })
            track->getFilterList().insertFilter(AudioFilterPtr(new NamedFilter(n)), track->getFilterList().size(),
                                                false);
        // Taken before a test edits the list, so positions 0, 1 and 2 in ids stand for A, B and C
        // however the filters are moved later.
        for (int i = 0; i < 3; ++i)
            ids.push_back(track->getFilterList().getFilter(i)->getFilterId());
        // Removes the first filter until none is left, whatever the new edit came with, because
        // the tests count on a master chain that starts without children.
        while (edit->getMasterFilters().size() > 0)
            edit->getMasterFilters().removeFilter(edit->getMasterFilters().getFilter(0), false);
        trackChain = std::make_unique<ListChain>(track->getFilterList());
        masterChain = std::make_unique<ListChain>(edit->getMasterFilters());
        putOnDesktop(*trackChain, 0, 0, 400, 50);
        putOnDesktop(*masterChain, 0, 100, 400, 50);
        trackChain->refreshFilters();
        masterChain->refreshFilters();
        // Closes off the edits made above, so an undo in a test takes back that test's own step
        // and leaves A, B and C in place.
        edit->getUndoManager().beginNewTransaction({});
    }

    void TearDown() override
    {
        // The chains go first because they show filters that belong to the edit; the window's
        // selection is emptied before the edit goes for the same reason.
        trackChain.reset();
        masterChain.reset();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        // The transport is a shared instance that outlives the fixture, so it has to let go of the
        // edit before the edit is destroyed.
        TransportControl::getInstance()->setEdit(nullptr);
        edit.reset();
    }

    std::vector<int> ids; // of A, B and C

    /** The letters of the filters by id: undo brings a filter back from its
        stored state as a new object with the same id. */
    std::string names(FilterList& l)
    {
        std::string s;
        for (int i = 0; i < l.size(); ++i)
        {
            // An id outside the three gives '?', which marks a copy or a newly made filter. A
            // match at position 2 gives 'A' + 2, which is 'C'.
            const auto at = std::find(ids.begin(), ids.end(), l.getFilter(i)->getFilterId());
            s += at == ids.end() ? '?' : (char) ('A' + (at - ids.begin()));
        }
        return s;
    }

    FilterComponent* box(ListChain& c, int i) { return dynamic_cast<FilterComponent*>(c.getChildComponent(i)); }
    // A chain of n boxes has n + 1 slots after them, 2n + 1 children in all, so integer division
    // finds the first slot: 7 / 2 = 3 with three boxes. An empty chain has no children and
    // therefore no slot 0.
    ConnectorComp* slot(ListChain& c, int j)
    {
        return dynamic_cast<ConnectorComp*>(c.getChildComponent(c.getNumChildComponents() / 2 + j));
    }
    // Calls the slot's handler directly, without mouse events, then runs the pending messages so
    // that work posted by the drop is done before the test looks at the result.
    void drop(ListChain& c, int slotIndex, const char* description, Component* source)
    {
        slot(c, slotIndex)->itemDropped(description, source, 0, 0);
        pump.dispatchPending();
    }
};
} // namespace

TEST_F(FilterChainTest, BoxesThenSlotsAtTheirProportionsAndRefreshKeepsThem)
{
    ASSERT_EQ(trackChain->getNumChildComponents(), 7);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(box(*trackChain, i), nullptr);
        // Boxes start half a part in, at 50, 150 and 250, while slots start at 0, 100, 200 and
        // 300. Slot 1 therefore begins in the middle of box 0.
        EXPECT_EQ(box(*trackChain, i)->getX(), (int) ((i + 0.5f) * 100)) << i; // 400 / 4 = 100 a part
        EXPECT_EQ(box(*trackChain, i)->getWidth(), 100);
    }
    for (int j = 0; j <= 3; ++j)
    {
        ASSERT_NE(slot(*trackChain, j), nullptr);
        EXPECT_EQ(slot(*trackChain, j)->getIndex(), j);
        EXPECT_EQ(slot(*trackChain, j)->getX(), j * 100);
        EXPECT_EQ(slot(*trackChain, j)->getY(), 5);
        EXPECT_EQ(slot(*trackChain, j)->getHeight(), 40);
    }
    // Addresses are compared rather than positions: refreshing an unchanged list has to keep the
    // very same child objects.
    std::vector<Component*> before;
    for (int i = 0; i < 7; ++i)
        before.push_back(trackChain->getChildComponent(i));
    trackChain->refreshFilters();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(trackChain->getChildComponent(i), before[(size_t) i]);
}

TEST_F(FilterChainTest, MovesFollowTheSlotRules)
{
    auto& list = track->getFilterList();
    auto& undo = edit->getUndoManager();
    // Counted before the drops, because a drop that moves nothing must not leave an empty undo
    // step behind either.
    const int steps = undo.getNumTransactions();
    // the slots either side of B's own box
    for (int j : { 1, 2 })
        drop(*trackChain, j, "move filter", box(*trackChain, 1));
    EXPECT_EQ(names(list), "ABC");
    EXPECT_EQ(undo.getNumTransactions(), steps);

    // Slots number the gaps as they are before the move. Slot 3 is the end of ABC, and with A
    // taken out that becomes index 2.
    drop(*trackChain, 3, "move filter", box(*trackChain, 0));
    EXPECT_EQ(names(list), "BCA");
    undo.undo();
    EXPECT_EQ(names(list), "ABC");
}

TEST_F(FilterChainTest, ATrackFilterMovedToTheMasterChainLeavesTheTrackAndOneUndoRestoresBoth)
{
    ASSERT_EQ(masterChain->getNumChildComponents(), 0); // the empty holder takes the drop itself
    masterChain->itemDropped("move filter", box(*trackChain, 1), 0, 0);
    EXPECT_EQ(names(track->getFilterList()), "AC");
    EXPECT_EQ(names(edit->getMasterFilters()), "B");
    EXPECT_EQ(masterChain->getNumChildComponents(), 3);

    // and on, from the master chain back onto a track slot
    trackChain->refreshFilters();
    drop(*trackChain, 0, "move filter", box(*masterChain, 0));
    EXPECT_EQ(names(track->getFilterList()), "BAC");
    EXPECT_EQ(edit->getMasterFilters().size(), 0);
    // One undo for each of the two drops; each has to reverse the removal from one list together
    // with the insertion into the other.
    edit->getUndoManager().undo();
    edit->getUndoManager().undo();
    EXPECT_EQ(names(track->getFilterList()), "ABC");
    EXPECT_EQ(edit->getMasterFilters().size(), 0);
}

TEST_F(FilterChainTest, AFilterMovedOntoAFullChainStaysWhereItWas)
{
    auto& master = edit->getMasterFilters();
    while (master.size() < master.getMaximumSize())
        master.insertFilter(AudioFilterPtr(new NamedFilter("M")), master.size(), false);
    masterChain->refreshFilters();
    drop(*masterChain, 0, "move filter", box(*trackChain, 1));
    // Comparing the order as well as the size would also catch B being taken out and put back in
    // another place.
    EXPECT_EQ(names(track->getFilterList()), "ABC");
    EXPECT_EQ(master.size(), master.getMaximumSize());
}

TEST_F(FilterChainTest, ACopyDropAddsANewFilterAndLeavesTheOriginal)
{
    auto* original = track->getFilterList().getFilter(0);
    // Slot 3 is the far end, so the original keeps index 0 and the copy arrives at index 3.
    drop(*trackChain, 3, "copy filter", box(*trackChain, 0));
    ASSERT_EQ(track->getFilterList().size(), 4);
    EXPECT_EQ(track->getFilterList().getFilter(0), original);
    EXPECT_NE(track->getFilterList().getFilter(3), original);
    EXPECT_NE(track->getFilterList().getFilter(3)->getFilterId(), original->getFilterId());
}

TEST_F(FilterChainTest, AnEmptyChainShowsItsTextGlowsUnderAFilterDragAndInsertsAtZero)
{
    EXPECT_FALSE(testsupport::writeComponentToPng(*masterChain, "filter-chain-master-empty").empty());
    masterChain->itemDragEnter("some other drag", nullptr, 0, 0);
    EXPECT_FALSE(masterChain->isShowingDragOver());
    masterChain->itemDragEnter("copy filter", box(*trackChain, 2), 0, 0);
    EXPECT_TRUE(masterChain->isShowingDragOver());
    EXPECT_FALSE(testsupport::writeComponentToPng(*masterChain, "filter-chain-master-highlighted").empty());
    masterChain->itemDropped("copy filter", box(*trackChain, 2), 0, 0);
    EXPECT_FALSE(masterChain->isShowingDragOver());
    EXPECT_EQ(names(edit->getMasterFilters()), "?"); // a copy, with an id of its own
    EXPECT_EQ(names(track->getFilterList()), "ABC");
}

TEST_F(FilterChainTest, OutsideAFilterDragASlotLetsClicksThroughToTheBox)
{
    // slot 1 covers the right half of box 0
    auto* s = slot(*trackChain, 1);
    EXPECT_FALSE(s->hitTest(10, 20));
    // x = 120 lies in box 0, which spans 50 to 150, and also in slot 1, which starts at 100. The
    // slot declines the hit, so the click reaches the box.
    input.click(*trackChain, 120, 25);
    EXPECT_TRUE(window.isSelected(&box(*trackChain, 0)->getFilter()));

    // under a filter drag the slot takes the mouse and glows
    input.press(*box(*trackChain, 2), 30, 20);
    // The slot's hit test changes with the window's drag state, so a real drag of 15 pixels is
    // started here instead of just calling the slot's handlers.
    input.dragTo(*box(*trackChain, 2), 45, 20);
    ASSERT_TRUE(window.isDragAndDropActive());
    EXPECT_TRUE(s->hitTest(10, 20));
    s->itemDragEnter("move filter", box(*trackChain, 2), 0, 0);
    EXPECT_FALSE(testsupport::writeComponentToPng(*trackChain, "filter-chain-slot-glowing").empty());
    s->itemDragExit("move filter", box(*trackChain, 2));
    input.release(*box(*trackChain, 2), 45, 20);
}

TEST_F(FilterChainTest, TheNewFilterBoxExplainsItselfOnAClickAndAsksTheChooserOnADrop)
{
    NewFilterGenerator generator("drag$newfiltergenerator");
    putOnDesktop(generator, 0, 200, 80, 30);
    // A press that stays put and one that strays by 2 pixels both count as clicks and bring up the
    // hint.
    for (int distance : { 0, 2 })
    {
        window.clearErrorBubbleTexts();
        input.drag(generator, 20, 15, 20 + distance, 15, 2);
        EXPECT_FALSE(window.isDragAndDropActive());
        EXPECT_EQ(window.getLastBubbleText(),
                  String("To create a new filter, drag this button onto a track's outputs or an audio clip"));
        // Keeps the two rounds from being taken for one double click.
        input.wait(600);
    }
    EXPECT_FALSE(testsupport::writeComponentToPng(generator, "new-filter-generator").empty());

    {
        // The chooser runs inside the drop, so its driver has to exist beforehand. The block ends
        // this driver before the next one is set up.
        filtertest::FilterChooserDriver cancel(input, String());
        drop(*trackChain, 0, "new filter", &generator);
    }
    EXPECT_EQ(track->getFilterList().size(), 3);
    {
        filtertest::FilterChooserDriver volume(input, "1_bvxbuiltin");
        drop(*trackChain, 0, "new filter", &generator);
    }
    ASSERT_EQ(track->getFilterList().size(), 4);
    EXPECT_EQ(track->getFilterList().getFilter(0)->getType(), String("volume"));
    // Four boxes and five slots.
    EXPECT_EQ(trackChain->getNumChildComponents(), 9);
}
