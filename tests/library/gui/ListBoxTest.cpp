/*
 * Checks a list box: reuse of its row components, selection, keys, clicks, scrolling and layout.
 * The fixture puts a list over a model that records its callbacks, and each test then compares the
 * list's selection with what the model was told. Keys mostly go straight to the list's handler,
 * while clicks and one focus test go through the simulated input. The recorded vectors grow over a
 * test, so they are cleared where just the later calls matter.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/SimpleListBoxModel.h"

#include <string>
#include <vector>

using namespace VOKA;
using guitest::GuiTest;

namespace
{

constexpr int shift = ModifierKeys::shiftModifier;
constexpr int command = ModifierKeys::commandModifier;

class Model : public SimpleListBoxModel
{
public:
    // A test that changes this calls updateContent() afterwards, so that the list takes up the new
    // count.
    int rows = 10;
    // The row passed to each callback, in order of arrival. In changes, -1 stands for a selection
    // that updateContent() has emptied.
    std::vector<int> changes, returns, deletes, clicks;

    int getNumRows() override { return rows; }
    void paintListBoxItem(int, GraphicsContext& g, int, int, bool isSelected) override
    {
        g.fillAll(Colour(isSelected ? 0xFF3060C0u : 0xFFFFFFFFu));
    }
    void selectedRowsChanged(int last) override { changes.push_back(last); }
    void returnKeyPressed(int last) override { returns.push_back(last); }
    void deleteKeyPressed(int last) override { deletes.push_back(last); }
    void listBoxItemClicked(int row, const MouseEvent&) override { clicks.push_back(row); }
};

class ListBoxTest : public GuiTest
{
protected:
    Model model;
    Component window;
    // On the heap because the window deletes it as its child. A test that empties the window
    // itself must not use this pointer afterwards.
    SimpleListBox* list = new SimpleListBox("list", &model);

    void SetUp() override
    {
        window.addVisibleChild(list);
        list->setBounds(0, 0, 150, 100);
        // 100 pixels of height with rows of 20 make a page of 5 rows; the expected values for
        // paging and scrolling rest on this.
        list->setRowHeight(20);
        putOnDesktop(window, 20, 20, 200, 200);
    }

    // Deletes the list while the model it points to still exists. Going through the window also
    // covers a test that has put another list in its place.
    void TearDown() override { window.deleteAllChildren(); }

    std::vector<int> selection() const
    {
        std::vector<int> rows;
        for (int i = 0; i < list->getNumSelectedRows(); ++i)
            rows.push_back(list->getSelectedRow(i));
        return rows;
    }

    // Calls the handler directly, so these tests depend neither on focus nor on key delivery.
    void key(int code, int mods = 0) { list->keyPressed(KeyPress(code, ModifierKeys(mods))); }
};

} // namespace

// The list keeps enough row components for the height and two more, 100 / 20 + 2 = 7, not one for
// each of the 20 rows. Scrolling moves the same components on to other rows, so a pointer to a row
// component does not stay tied to its row number.
TEST_F(ListBoxTest, KeepsSevenRowComponentsAndReusesThemWhileScrolling)
{
    model.rows = 20;
    list->updateContent();
    ListViewport& holder = *list->getRowHolder();
    ASSERT_EQ(7, holder.getNumChildComponents());
    Component* first = holder.getChildComponent(0);

    // Scrolled by 30, the first row in view is 30 / 20 = 1. The first component now shows that row
    // and sits at 1 * 20 = 20 within the holder, while row 0 has no component any more.
    list->getViewport()->setViewPosition(0, 30);
    EXPECT_EQ(7, holder.getNumChildComponents());
    EXPECT_EQ(first, holder.getChildComponent(0));
    EXPECT_EQ(1, holder.firstIndex);
    EXPECT_EQ(20, holder.getChildComponent(0)->getY());
    EXPECT_EQ(first, list->getComponentForRowNumber(1));
    EXPECT_EQ(nullptr, list->getComponentForRowNumber(0));
    EXPECT_EQ(1, static_cast<SimpleListBoxRowComponent*>(first)->row);
}

TEST_F(ListBoxTest, SelectRowReplacesOrKeepsTheSelection)
{
    list->setMultipleSelectionEnabled(true);
    list->selectRow(5, false, true);
    // With false as the last argument the rows already selected stay; with true they are dropped
    // first.
    list->selectRow(3, false, false);
    EXPECT_EQ((std::vector<int> { 3, 5 }), selection());
    model.changes.clear();

    list->selectRow(3, false, true);
    EXPECT_EQ((std::vector<int> { 3 }), selection());
    // Row 3 was selected already, but row 5 went, and that counts as a change.
    EXPECT_EQ((std::vector<int> { 3 }), model.changes);

    list->selectRow(3, false, true);
    EXPECT_EQ((std::vector<int> { 3 }), model.changes); // nothing new sent

    // A row of -1 clears the selection, and the model is not told of it.
    list->selectRow(-1, false, true);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(1u, model.changes.size());
}

// Without multiple selection, flipping an unselected row drops the old one, and flipping the
// selected row leaves nothing selected.
TEST_F(ListBoxTest, SingleSelectionFlipReplaces)
{
    list->selectRow(2, false, true);
    list->flipRowSelection(6);
    EXPECT_EQ((std::vector<int> { 6 }), selection());
    list->flipRowSelection(6);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(-1, list->getLastRowSelected());
}

TEST_F(ListBoxTest, KeyboardInSingleSelection)
{
    struct Case
    {
        int selectedBefore;
        int key;
        int expected;
    };
    // Moves stop at the ends of the list: page up from 2 would reach -3 and gives 0, page down
    // from 7 would reach 12 and gives 9. With nothing selected, down goes to row 0.
    const Case cases[] = {
        { -1, KeyPress::downKey, 0 },    { 0, KeyPress::upKey, 0 },
        { 4, KeyPress::upKey, 3 },       { 4, KeyPress::downKey, 5 },
        { 9, KeyPress::downKey, 9 },     { 6, KeyPress::pageUpKey, 1 }, // 5 rows on a page
        { 2, KeyPress::pageUpKey, 0 },   { 2, KeyPress::pageDownKey, 7 },
        { 7, KeyPress::pageDownKey, 9 }, { 5, KeyPress::homeKey, 0 },
        { 5, KeyPress::endKey, 9 },
    };

    for (const Case& c : cases)
    {
        list->selectRow(c.selectedBefore, true, true);
        key(c.key, shift); // shift means nothing without multiple selection
        EXPECT_EQ((std::vector<int> { c.expected }), selection()) << "key " << c.key << " from " << c.selectedBefore;
        EXPECT_EQ(c.expected, list->getLastRowSelected());
    }
}

TEST_F(ListBoxTest, KeyboardInMultipleSelection)
{
    list->setMultipleSelectionEnabled(true);

    struct Case
    {
        int selectedBefore;
        int key;
        int mods;
        std::vector<int> expected;
        // The row the key moved to, not the highest in the range: page up from 6 selects 1 to 6
        // and leaves 1 here.
        int last;
    };
    // With nothing selected, an extending key starts as if from row 0, so shift + down selects 0
    // and 1, and shift + up just 0.
    const std::vector<Case> cases = {
        { 4, KeyPress::downKey, shift, { 4, 5 }, 5 },
        { 4, KeyPress::upKey, command, { 3, 4 }, 3 },
        { -1, KeyPress::downKey, shift, { 0, 1 }, 1 },
        { -1, KeyPress::upKey, shift, { 0 }, 0 },
        { 6, KeyPress::pageUpKey, shift, { 1, 2, 3, 4, 5, 6 }, 1 },
        { 3, KeyPress::pageDownKey, shift, { 3, 4, 5, 6, 7, 8 }, 8 },
        { 3, KeyPress::homeKey, shift, { 0, 1, 2, 3 }, 0 },
        { 7, KeyPress::endKey, shift, { 7, 8, 9 }, 9 },
        { 7, KeyPress::endKey, command, { 9 }, 9 }, // only shift extends home/end
        { 4, KeyPress::downKey, 0, { 5 }, 5 },
    };

    for (const Case& c : cases)
    {
        list->selectRow(c.selectedBefore, true, true);
        key(c.key, c.mods);
        EXPECT_EQ(c.expected, selection()) << "key " << c.key << " from " << c.selectedBefore;
        EXPECT_EQ(c.last, list->getLastRowSelected());
    }
}

// With no rows, the last row would be 0 - 1 = -1. It must be neither selected nor reported.
TEST_F(ListBoxTest, EndOnEmptyListSelectsNothing)
{
    model.rows = 0;
    list->updateContent();
    model.changes.clear();
    key(KeyPress::endKey);
    key(KeyPress::downKey);
    EXPECT_TRUE(selection().empty());
    EXPECT_TRUE(model.changes.empty());
}

TEST_F(ListBoxTest, ReturnAndDeleteGoToTheModelOnlyWithASelection)
{
    key(KeyPress::returnKey);
    key(KeyPress::deleteKey);
    EXPECT_TRUE(model.returns.empty());
    EXPECT_TRUE(model.deletes.empty());

    list->selectRow(4, true, true);
    key(KeyPress::returnKey);
    key(KeyPress::deleteKey);
    key(KeyPress::backspaceKey);
    EXPECT_EQ((std::vector<int> { 4 }), model.returns);
    // Delete and backspace reach the same callback, hence row 4 twice.
    EXPECT_EQ((std::vector<int> { 4, 4 }), model.deletes);
}

// When the selected row is gone the selection moves to the last row left, here 7 - 1 = 6, and the
// model is told. With no rows left it is told -1.
TEST_F(ListBoxTest, UpdateContentRepairsASelectionPastTheEnd)
{
    list->selectRow(9, false, true);
    model.changes.clear();
    model.rows = 7;
    list->updateContent();
    EXPECT_EQ((std::vector<int> { 6 }), selection());
    EXPECT_EQ((std::vector<int> { 6 }), model.changes);

    model.changes.clear();
    model.rows = 0;
    list->updateContent();
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ((std::vector<int> { -1 }), model.changes);
}

TEST_F(ListBoxTest, UpdateContentKeepsTheRowsThatRemain)
{
    list->setMultipleSelectionEnabled(true);
    list->selectRow(2, true, true);
    list->selectRow(8, true, false);
    model.rows = 5;
    list->updateContent();
    EXPECT_EQ((std::vector<int> { 2 }), selection());
    // Row 8 was the last one selected and no longer exists, so the last row falls back to one that
    // is still selected.
    EXPECT_EQ(2, list->getLastRowSelected());
}

TEST_F(ListBoxTest, SelectedRowsComeInAscendingOrder)
{
    list->setMultipleSelectionEnabled(true);
    for (int r : { 7, 1, 4, 1 })
        list->selectRow(r, true, false);
    EXPECT_EQ((std::vector<int> { 1, 4, 7 }), selection());
    // An index past the end of the selection gives -1. The second 1 in the loop added nothing, so
    // there are three rows, at index 0 to 2.
    EXPECT_EQ(-1, list->getSelectedRow(3));
    list->deselectRow(1);
    EXPECT_EQ(4, list->getLastRowSelected()); // the lowest remaining
}

TEST_F(ListBoxTest, SelectingARowBelowTheViewScrollsToIt)
{
    model.rows = 20;
    list->updateContent();
    list->selectRow(10, false, true);
    // The list scrolls just far enough to show the whole row: row 10 ends at 11 * 20 = 220, less
    // the 100 in view makes 120.
    EXPECT_EQ(-(11 * 20 - 100), list->getRowHolder()->getY());
    list->selectRow(2, false, true);
    // Row 2 is now above the view, so its top, 2 * 20 = 40, is brought to the upper edge.
    EXPECT_EQ(-40, list->getRowHolder()->getY());
}

TEST_F(ListBoxTest, ProportionalRowsDivideTheHeight)
{
    list->setBounds(0, 0, 150, 200);
    list->setNumVisibleRows(20);
    EXPECT_EQ(10, list->getRowHeight());
}

// With rows of 20, the clicks at 25, 85 and 45 hit rows 1, 4 and 2. Shift selects from the last
// row to the clicked one, and command flips the clicked row alone, here off. The model hears of
// the click on row 2 even though it ends up unselected.
TEST_F(ListBoxTest, ClicksSelectByModifiers)
{
    list->setMultipleSelectionEnabled(true);
    input.click(*list, 10, 25);
    EXPECT_EQ((std::vector<int> { 1 }), selection());
    input.setModifiers(shift);
    input.click(*list, 10, 85);
    input.setModifiers(0);
    EXPECT_EQ((std::vector<int> { 1, 2, 3, 4 }), selection());
    input.setModifiers(command);
    input.click(*list, 10, 45);
    input.setModifiers(0);
    EXPECT_EQ((std::vector<int> { 1, 3, 4 }), selection());
    EXPECT_EQ((std::vector<int> { 1, 4, 2 }), model.clicks);
}

TEST_F(ListBoxTest, FocusedListTakesCursorKeysFromTheKeyboard)
{
    list->takeKeyboardFocus();
    input.keyPress(KeyPress::downKey);
    input.keyPress(KeyPress::downKey);
    EXPECT_EQ((std::vector<int> { 1 }), selection());
}

TEST_F(ListBoxTest, RowsFollowTheListsWidthWhenItIsResized)
{
    // Filled while still without a size, as a dialog does before its layout.
    list->setBounds(0, 0, 0, 0);
    model.rows = 3;
    list->updateContent();
    // No updateContent() follows, so the resize alone has to give the rows their new width.
    list->setBounds(0, 0, 180, 100);
    ASSERT_NE(nullptr, list->getComponentForRowNumber(0));
    EXPECT_EQ(180, list->getComponentForRowNumber(0)->getWidth());

    list->setBounds(0, 0, 90, 100);
    EXPECT_EQ(90, list->getComponentForRowNumber(2)->getWidth());
}

TEST_F(ListBoxTest, TheHeaderSpansTheTopAndTheRowsStartBelowIt)
{
    auto* header = new Component("header");
    list->setHeaderComponent(header);
    list->setHeaderHeight(30);
    list->setBounds(0, 0, 160, 130);
    EXPECT_EQ(header->getBounds(), Rectangle(0, 0, 160, 30));
    EXPECT_EQ(list->getViewport()->getBounds(), Rectangle(0, 30, 160, 100));
    // Positions count from the top of the list, so the header's height comes off first: (35 - 30)
    // / 20 is row 0 and (55 - 30) / 20 is row 1.
    EXPECT_EQ(list->getRowContainingPosition(5, 35), 0);
    EXPECT_EQ(list->getRowContainingPosition(5, 55), 1);
}

namespace
{
/** A list that hears about clicks on its background. */
class BackgroundList : public SimpleListBox
{
public:
    using SimpleListBox::SimpleListBox;
    int backgroundClicks = 0;
    void backgroundClicked(const MouseEvent&) override { ++backgroundClicks; }
};
} // namespace

TEST_F(ListBoxTest, ClicksBelowTheLastRowAreTheBackgroundsNotARows)
{
    // Three rows of 20 pixels in a list 100 high: the row components kept
    // for the rest of the height show nothing, and a click there is on the
    // list's background.
    window.deleteAllChildren();
    // The fixture's list has just been deleted, so from here on the test goes through shortList
    // and not through list, selection() or key().
    auto* shortList = new BackgroundList("short list", &model);
    window.addVisibleChild(shortList);
    shortList->setBounds(0, 0, 150, 100);
    shortList->setRowHeight(20);
    model.rows = 3;
    shortList->updateContent();
    shortList->selectRow(1, false, true);
    model.changes.clear();

    // Three rows end at 60, so these hit the places where rows 3 and 4 would be.
    for (int y : { 65, 95 })
    {
        SCOPED_TRACE(y);
        const int before = shortList->backgroundClicks;
        input.click(*shortList, 10, y);
        EXPECT_EQ(shortList->backgroundClicks, before + 1);
        // The message is built just when the check fails, that is when clicks has an entry, so
        // front() isn't called on an empty vector.
        EXPECT_TRUE(model.clicks.empty()) << "the model heard of a click on row " << model.clicks.front();
        EXPECT_EQ(shortList->getNumSelectedRows(), 1);
        EXPECT_EQ(shortList->getSelectedRow(0), 1);
        EXPECT_TRUE(model.changes.empty());
    }

    // The rows that come later take clicks again, and those that go stop.
    model.rows = 5;
    shortList->updateContent();
    input.click(*shortList, 10, 85);
    EXPECT_EQ((std::vector<int> { 4 }), model.clicks);
    model.rows = 2;
    shortList->updateContent();
    const int before = shortList->backgroundClicks;
    // Row 2 took up this place while there were five rows. Its component must give up clicks once
    // the count falls to two.
    input.click(*shortList, 10, 45);
    EXPECT_EQ(shortList->backgroundClicks, before + 1);
    EXPECT_EQ((std::vector<int> { 4 }), model.clicks);
}
