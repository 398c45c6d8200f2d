/*
 * Shows rows of equal height with components for just the rows in view. ListViewport is the
 * scrolled content: when its visible area changes it adjusts its number of children, places them
 * over the rows in view and has the owner refresh them. The selection is a sorted list of row
 * numbers without duplicates, and lastRowSelected is the row that the keys and range selection
 * start from. Mouse, keyboard and updateContent all select through selectRow, which scrolls if
 * needed and then calls selectedRowsChanged. Call updateContent when the number of rows changes.
 */
#include "library/gui/ListBox.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/NativeDesktopWindow.h"

#include <algorithm>

namespace VOKA
{

ListViewport::ListViewport(ListBox& ownerList) : owner(ownerList) {}

ListViewport::~ListViewport()
{
    // ListBox registers this object as a mouse listener on its viewport, so a parent that is still
    // there must drop the pointer.
    if (Component* p = getParentComponent())
        p->removeMouseListener(this);
    deleteAllChildren();
}

void ListViewport::visibleAreaChanged(int x, int y, int width, int height)
{
    const int rowHeight = owner.getRowHeight();
    if (rowHeight < 1)
        return;

    // Two spare rows cover the partly visible ones at both ends. A height of 100 with rows of 30
    // gives 5: scrolled to y = 25, the view runs to 125 and touches rows 0 to 4.
    const int wanted = height / rowHeight + 2;

    while (getNumChildComponents() < wanted)
        addVisibleChild(owner.createRowComponent());

    // Which child goes does not matter, as the loop below assigns all the remaining ones to rows
    // again.
    while (getNumChildComponents() > wanted)
        delete getChildComponent(0);

    // For y = 25, height 100 and rows of 30 these are 0, 1 and 4. lastWholeIndex is the row under
    // the last visible pixel, which may be cut off, as row 4 is here.
    firstIndex = y / rowHeight;
    firstWholeIndex = (y + rowHeight - 1) / rowHeight;
    lastWholeIndex = (y + height - 1) / rowHeight;

    // Child i stands for row firstIndex + i, which getComponentForRowNumber relies on. The row can
    // lie past the end of the list, so updateRowComponent has to accept such numbers.
    for (int i = 0; i < wanted; ++i)
    {
        const int row = firstIndex + i;
        Component* c = getChildComponent(i);
        c->setBounds(0, row * rowHeight, width, rowHeight);
        owner.updateRowComponent(c, row, owner.isRowSelected(row));
    }
    (void) x;
}

void ListViewport::mouseUp(const MouseEvent& e)
{
    // Also heard for releases on the viewport (we listen to it); a release
    // that began on a row component is not a background click.
    if (e.eventComponent == this || e.eventComponent == getParentComponent())
        owner.backgroundClicked(e);
}

//==============================================================================
ListBox::ListBox(const String& name) : Component(name)
{
    // Has no parent until ancestorsChanged hands it to the viewport, so the destructor has to
    // check who deletes it.
    rowHolder = new ListViewport(*this);
    rowHolder->setVisible(true);
    viewport = new ViewportContainer();
    addVisibleChild(viewport);
    // Lets the row holder hear releases on the empty part of the viewport and report them as
    // background clicks.
    viewport->addMouseListener(rowHolder, false);

    setAcceptsKeyboardFocus(true);
    setExplicitFocusOrder(12);
    rowHolder->setAcceptsKeyboardFocus(false);
    viewport->setAcceptsKeyboardFocus(false);
}

ListBox::~ListBox()
{
    // The row holder may not be inside the viewport yet.
    if (rowHolder->getParentComponent() == nullptr)
        delete rowHolder;
    deleteAllChildren();
}

void ListBox::selectedRowsChanged(int) {}
void ListBox::returnKeyPressed(int) {}
void ListBox::deleteKeyPressed(int) {}
void ListBox::backgroundClicked(const MouseEvent&) {}

void ListBox::ancestorsChanged() { viewport->setViewedComponent(rowHolder); }

void ListBox::resized()
{
    if (headerComponent != nullptr)
        headerComponent->setBounds(0, 0, getWidth(), headerHeight);
    // headerHeight is left free even without a header component. The max keeps the height from
    // going negative in a list shorter than its header.
    viewport->setBounds(0, headerHeight, getWidth(), std::max(0, getHeight() - headerHeight));
    // The content is as wide as the list: rows laid out before a resize would
    // keep their old width (none at all for a list sized after it was filled).
    refreshContentSize();
}

void ListBox::setHeaderComponent(Component* header)
{
    if (header == headerComponent)
        return;

    // The list owns its header: the old one is deleted here, and passing null just removes it.
    delete headerComponent;
    headerComponent = header;

    if (header != nullptr)
        addVisibleChild(header);
}

void ListBox::setHeaderHeight(int height)
{
    if (height == headerHeight)
        return;

    headerHeight = height;
    resized();
}

void ListBox::setRowHeight(int height)
{
    // Fixes the height, at least 1, until setNumVisibleRows makes it depend on the list's height
    // again.
    rowHeight = height < 2 ? 1 : height;
    fixedRowHeight = true;
    rowHolder->setSingleStepSizes(1, getRowHeight());
    updateContent();
}

void ListBox::setNumVisibleRows(int n)
{
    numVisibleRows = n < 2 ? 1 : n;
    fixedRowHeight = false;
    rowHolder->setSingleStepSizes(1, getRowHeight());
    updateContent();
}

int ListBox::getRowHeight() const
{
    // Raised to 1 so that a list shorter than its row count still divides.
    return fixedRowHeight ? rowHeight : std::max(1, (getHeight() - headerHeight) / numVisibleRows);
}

void ListBox::setMouseMoveSelectsRows(bool shouldSelect)
{
    mouseMoveSelects = shouldSelect;

    // Registers once and stays registered; switching the option off just makes mouseMove return
    // early.
    if (!listeningToOwnMouse)
    {
        listeningToOwnMouse = true;
        addMouseListener(this, true);
    }
}

void ListBox::setVerticalPosition(double proportion)
{
    viewport->setViewPositionProportionately(0.0, jlimit(0.0, 1.0, proportion));
    viewport->updateScrollBars();
}

ScrollBar* ListBox::getVerticalScrollBar() const { return viewport->getVerticalScrollBar(); }

Component* ListBox::getComponentForRowNumber(int row) const
{
    // Null for a row without a component at the moment. Scrolling gives the components to other
    // rows, so don't keep the pointer.
    const int index = row - rowHolder->firstIndex;
    if (index < 0 || index >= rowHolder->getNumChildComponents())
        return nullptr;
    return rowHolder->getChildComponent(index);
}

int ListBox::getRowContainingPosition(int x, int y) const
{
    if (x < 0 || x >= getWidth())
        return -1;

    // The row holder's y goes negative as the list scrolls. With the viewport at 20 and the holder
    // at -50, y = 40 becomes 70, which is row 2 for rows of 30.
    const int contentY = y - viewport->getY() - rowHolder->getY();
    // Needed before the division, which rounds towards zero and would turn -5 into row 0.
    if (contentY < 0)
        return -1;

    const int row = contentY / getRowHeight();
    ListBox* self = const_cast<ListBox*>(this);
    return row < self->getNumRows() ? row : -1;
}

void ListBox::refreshContentSize() { rowHolder->setScrollableArea(0, 0, getWidth(), getNumRows() * getRowHeight()); }

void ListBox::insertSelected(int row)
{
    // Keeps the list ascending and free of duplicates: adding 4 to 2, 7 gives 2, 4, 7. deselectRow
    // counts on the order.
    int i = 0;
    while (i < selectedRows.size() && selectedRows[i] < row)
        ++i;
    if (i < selectedRows.size() && selectedRows[i] == row)
        return;
    selectedRows.insert(i, row);
}

void ListBox::selectRow(int row, bool dontScroll, bool deselectOthersFirst)
{
    if (!multipleSelection)
        deselectOthersFirst = true;

    if (isRowSelected(row))
    {
        // Nothing would change, so there is no scroll and no callback, and lastRowSelected stays
        // as it was.
        if (selectedRows.size() < 2 || !deselectOthersFirst)
            return;
        selectedRows.clear();
    }
    else if (deselectOthersFirst)
    {
        selectedRows.clear();
    }

    // A row outside the list, such as -1, selects nothing, but the others may have been cleared
    // above. This path makes no callback and leaves lastRowSelected alone.
    if (row < 0 || row >= getNumRows())
    {
        refreshContentSize();
        return;
    }

    insertSelected(row);
    lastRowSelected = row;

    if (getWidth() == 0 || getHeight() == 0)
        dontScroll = true;

    const int rh = getRowHeight();

    // A row above the view is put at its top, one at or below the last visible row at its bottom:
    // row 5 with rows of 30 in a viewport of 100 scrolls to 180 - 100 = 80.
    if (!dontScroll && row < rowHolder->firstWholeIndex)
        viewport->setViewPosition(0, row * rh);
    else if (!dontScroll && row >= rowHolder->lastWholeIndex)
        viewport->setViewPosition(0, std::max(0, (row + 1) * rh - viewport->getHeight()));
    else
        refreshContentSize();

    selectedRowsChanged(row);
}

void ListBox::selectRangeOfRows(int firstRow, int lastRow)
{
    if (multipleSelection)
    {
        // Limits both ends to the list, so callers may pass -1 or a row past the end. The range is
        // added to what is already selected.
        const int top = std::max(0, getNumRows() - 1);
        firstRow = jlimit(0, top, firstRow);
        lastRow = jlimit(0, top, lastRow);

        for (int r = std::min(firstRow, lastRow); r <= std::max(firstRow, lastRow); ++r)
            insertSelected(r);

        // Taken out again so that selectRow doesn't find it selected and return early. For rows 2
        // to 5, selectRow(5) then sets lastRowSelected, scrolls there and makes the one callback.
        selectedRows.removeValue(lastRow);
    }

    selectRow(lastRow, false, false);
}

void ListBox::selectRangeFromLastSelected(int row) { selectRangeOfRows(lastRowSelected, row); }

void ListBox::flipRowSelection(int row)
{
    if (isRowSelected(row))
        deselectRow(row);
    else
        selectRow(row, false, false);
}

void ListBox::deselectRow(int row)
{
    if (!isRowSelected(row))
        return;

    selectedRows.removeValue(row);

    // Falls back to the lowest row still selected, or -1. The callback gets this row, not the one
    // deselected.
    if (row == lastRowSelected)
        lastRowSelected = selectedRows.isEmpty() ? -1 : selectedRows[0];

    refreshContentSize();
    selectedRowsChanged(lastRowSelected);
}

void ListBox::deselectAllRows()
{
    if (selectedRows.isEmpty())
        return;

    selectedRows.clear();
    lastRowSelected = -1;
    refreshContentSize();
    selectedRowsChanged(-1);
}

int ListBox::getSelectedRow(int index) const
{
    return index >= 0 && index < selectedRows.size() ? selectedRows[index] : -1;
}

bool ListBox::isRowSelected(int row) const { return selectedRows.contains(row); }

// lastRowSelected can outlive its selection, for instance after selectRow(-1, true, true), hence
// the check.
int ListBox::getLastRowSelected() const { return isRowSelected(lastRowSelected) ? lastRowSelected : -1; }

void ListBox::updateContent()
{
    // Works on a copy, because selectRow empties and refills selectedRows below.
    Array<int> kept;
    for (int i = 0; i < selectedRows.size(); ++i)
        kept.add(selectedRows[i]);

    const bool hadSelection = !kept.isEmpty();
    refreshContentSize();

    const int numRows = getNumRows();
    bool dropped = false;

    // Runs backwards so that a removal doesn't shift the entries still to be checked.
    for (int i = kept.size(); --i >= 0;)
    {
        if (kept[i] >= numRows)
        {
            kept.remove(i);
            dropped = true;
        }
    }

    // The selection is rebuilt just for a visible list that has lost a selected row.
    if (!(isVisible() && dropped))
        return;

    selectedRows.clear();
    lastRowSelected = -1;

    // The first call clears the rest and the later ones add to it, with a callback for each row.
    // Of 1, 3 and 7 in a list now 5 long, 1 and 3 remain, and 3 is lastRowSelected.
    for (int i = 0; i < kept.size(); ++i)
        selectRow(kept[i], true, i == 0);

    // All the selected rows are gone: the new last row takes over, or listeners hear -1 if the
    // list is empty.
    if (kept.isEmpty() && hadSelection)
    {
        if (numRows > 0)
            selectRow(numRows - 1, false, true);
        else
            selectedRowsChanged(-1);
    }
}

void ListBox::keyPressed(const KeyPress& key)
{
    const int code = key.getKeyCode();
    const ModifierKeys& mods = key.getModifiers();
    const int numRows = getNumRows();
    const int rowsOnPage = viewport->getHeight() / getRowHeight();
    // Any of these modifiers extends the selection with the arrow and page keys; home and end
    // extend it with shift alone.
    const bool multi = multipleSelection && (mods.isShiftDown() || mods.isCtrlDown() || mods.isCommandDown());
    const bool none = selectedRows.isEmpty();

    // Used for moves that replace the selection. In an empty list the targets come out as 0 or -1,
    // and selectRow turns both down.
    auto single = [&](int target) { selectRow(target, false, true); };

    switch (code)
    {
        case KeyPress::upKey:
            if (multi)
                selectRangeOfRows(none ? 0 : lastRowSelected, none ? 0 : lastRowSelected - 1);
            else
                single(std::max(0, lastRowSelected - 1));
            return;

        case KeyPress::downKey:
            // With nothing selected, extending takes rows 0 and 1, while a plain press starts from
            // -1 and so selects row 0.
            if (multi)
                selectRangeOfRows(none ? 0 : lastRowSelected, none ? 1 : lastRowSelected + 1);
            else
                single(std::min(numRows - 1, lastRowSelected + 1));
            return;

        case KeyPress::pageUpKey:
            if (multi)
                selectRangeOfRows(none ? 0 : lastRowSelected, none ? 0 : lastRowSelected - rowsOnPage);
            else
                single(std::max(0, lastRowSelected - rowsOnPage));
            return;

        case KeyPress::pageDownKey:
            if (multi)
                selectRangeOfRows(none ? 0 : lastRowSelected, none ? rowsOnPage : lastRowSelected + rowsOnPage);
            else
                single(std::min(numRows - 1, lastRowSelected + rowsOnPage));
            return;

        case KeyPress::homeKey:
            if (multipleSelection && mods.isShiftDown())
                selectRangeOfRows(std::max(0, lastRowSelected), 0);
            else
                single(0);
            return;

        case KeyPress::endKey:
            if (multipleSelection && mods.isShiftDown())
                selectRangeOfRows(std::max(0, lastRowSelected), numRows - 1);
            else
                single(numRows - 1);
            return;

        case KeyPress::returnKey:
            if (isRowSelected(lastRowSelected))
            {
                returnKeyPressed(lastRowSelected);
                return;
            }
            break;

        case KeyPress::deleteKey:
        case KeyPress::backspaceKey:
            if (isRowSelected(lastRowSelected))
            {
                deleteKeyPressed(lastRowSelected);
                return;
            }
            break;

        default: break;
    }

    // Reached by keys the list has no use for, and by return, delete and backspace when
    // lastRowSelected is not selected.
    Component::keyPressed(key);
}

void ListBox::keyStateChanged()
{
    // While one of these keys is held the change is kept from the base class. Delete and backspace
    // are not among them.
    for (int code : { KeyPress::upKey, KeyPress::downKey, KeyPress::pageUpKey, KeyPress::pageDownKey, KeyPress::homeKey,
                      KeyPress::endKey, KeyPress::returnKey })
        if (NativeDesktopWindow::isKeyCurrentlyDown(code))
            return;

    Component::keyStateChanged();
}

void ListBox::mouseMove(const MouseEvent& e)
{
    if (!mouseMoveSelects)
        return;

    // Events also come from the row components, so the position is converted to the list's own
    // coordinates first.
    const MouseEvent rel = e.getEventRelativeTo(this);
    // Acts on real movement alone: a repeated event at the same spot must not undo a selection
    // made with the keys.
    if (rel.x != lastMouseX || rel.y != lastMouseY)
    {
        lastMouseX = rel.x;
        lastMouseY = rel.y;
        selectRow(getRowContainingPosition(rel.x, rel.y), true, true);
    }
}

// Leaving past the left or right edge gives row -1, which clears the selection when mouse
// selection is on.
void ListBox::mouseExit(const MouseEvent& e) { mouseMove(e); }

void ListBox::mouseWheelMove(const MouseEvent& e, float increment)
{
    getVerticalScrollBar()->mouseWheelMove(e, increment);
}

void ListBox::paint(GraphicsContext& g)
{
    if (!backgroundColour.isTransparent())
        g.fillAll(backgroundColour);
}

} // namespace VOKA
