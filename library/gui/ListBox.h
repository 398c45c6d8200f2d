#pragma once

#include "library/core/Array.h"
#include "library/graphics/Colour.h"
#include "library/gui/ViewportContainer.h"

namespace VOKA
{

class ListBox;

/** The scrolled holder of a list box's row components: keeps only as many
    as fit (plus two) and moves them to the visible rows. */
class ListViewport : public ViewportComponent
{
public:
    explicit ListViewport(ListBox& owner);
    ~ListViewport() override;

    void visibleAreaChanged(int x, int y, int width, int height) override;
    void mouseUp(const MouseEvent& e) override;

    int firstIndex = 0, firstWholeIndex = 0, lastWholeIndex = 0;

private:
    ListBox& owner;
};

/** A scrolling list of rows that re-uses its row components, with a sorted
    selection and keyboard navigation. Subclasses supply the rows. */
class ListBox : public Component
{
public:
    explicit ListBox(const String& name);
    ~ListBox() override;

    virtual Component* createRowComponent() = 0;
    /** row may lie past the last row: the component then shows nothing. */
    virtual void updateRowComponent(Component* rowComponent, int row, bool isSelected) = 0;
    virtual int getNumRows() = 0;
    virtual void selectedRowsChanged(int lastRowSelected);
    virtual void returnKeyPressed(int lastRowSelected);
    /** Sent for the delete and the backspace key. */
    virtual void deleteKeyPressed(int lastRowSelected);
    /** The mouse was released on the list outside every row. */
    virtual void backgroundClicked(const MouseEvent& e);

    void setHeaderComponent(Component* header);
    void setHeaderHeight(int height);
    void setRowHeight(int height);
    void setNumVisibleRows(int n);
    int getRowHeight() const;
    void setMultipleSelectionEnabled(bool enabled) { multipleSelection = enabled; }
    void setMouseMoveSelectsRows(bool shouldSelect);
    void setBackgroundColour(const Colour& c) { backgroundColour = c; }
    void setVerticalPosition(double proportion);
    ScrollBar* getVerticalScrollBar() const;
    ViewportContainer* getViewport() const noexcept { return viewport; }
    ListViewport* getRowHolder() const noexcept { return rowHolder; }

    Component* getComponentForRowNumber(int row) const;
    int getRowContainingPosition(int x, int y) const;

    void selectRow(int row, bool dontScroll, bool deselectOthersFirst);
    void selectRangeOfRows(int firstRow, int lastRow);
    void selectRangeFromLastSelected(int row);
    void flipRowSelection(int row);
    void deselectRow(int row);
    void deselectAllRows();
    int getNumSelectedRows() const { return selectedRows.size(); }
    int getSelectedRow(int index) const;
    bool isRowSelected(int row) const;
    int getLastRowSelected() const;

    /** Call whenever the rows change; repairs a selection past the end. */
    void updateContent();

    void mouseMove(const MouseEvent& e) override;
    void mouseExit(const MouseEvent& e) override;
    void mouseWheelMove(const MouseEvent& e, float increment) override;
    void ancestorsChanged() override;
    void paint(GraphicsContext& g) override;
    void keyPressed(const KeyPress& key) override;
    void keyStateChanged() override;
    void resized() override;

private:
    ViewportContainer* viewport = nullptr;
    Component* headerComponent = nullptr;
    int headerHeight = 0;
    int numVisibleRows = 20;
    int rowHeight = 20;
    int lastMouseX = -1, lastMouseY = -1;
    int lastRowSelected = -1;
    bool fixedRowHeight = false;
    bool mouseMoveSelects = false;
    bool multipleSelection = false;
    bool listeningToOwnMouse = false;
    ListViewport* rowHolder = nullptr;
    Array<int> selectedRows;
    Colour backgroundColour { 0xFFFAEBD7 };

    void refreshContentSize();
    void insertSelected(int row);
};

} // namespace VOKA
