#pragma once

#include "library/core/Array.h"
#include "library/core/BitSet.h"
#include "library/core/StringArray.h"
#include "library/graphics/Path.h"
#include "library/gui/SimpleListBoxModel.h"

#include <memory>

class SearchComponent;

/** The search panel's project selector: a small window listing every
    project with a tick or a cross, above two rows that tick all or none.
    It closes on a key, a click outside it or a loss of focus, and then tells
    its owner which projects are left unticked. */
class ProjectPanel : public VOKA::Component, public VOKA::SimpleListBoxModel
{
public:
    enum
    {
        rowHeight = 18,
        selectAllRow = 0,
        selectNoneRow = 1,
        firstProjectRow = 2
    };

    ProjectPanel(SearchComponent* owner, const VOKA::Array<int>& excludedIds);
    /** Writes the unticked projects back to the owner. */
    ~ProjectPanel() override;

    /** Ends the modal loop and takes the panel off the screen; the owner's
        list is written when the panel is deleted. */
    void close();
    bool isClosed() const noexcept { return closed; }

    /** Acts as a click on the row. */
    void clickRow(int row);
    bool isTicked(int row) const { return row >= firstProjectRow && ticked[row]; }
    const VOKA::StringArray& getRowNames() const noexcept { return rowNames; }
    const VOKA::Array<int>& getRowIds() const noexcept { return rowIds; }
    /** The ids of the project rows not ticked, in row order. */
    VOKA::Array<int> getExcludedIds() const;
    VOKA::SimpleListBox* getList() const noexcept { return list.get(); }

    void paint(VOKA::GraphicsContext& g) override;
    void keyPressed(const VOKA::KeyPress& key) override;
    void focusLost() override;
    void resized() override;
    void modalInputBlocked() override;
    /** As a click outside it: the search that runs it deletes it. */
    void closeRequested() override;

    int getNumRows() override { return rowNames.size(); }
    void paintListBoxItem(int row, VOKA::GraphicsContext& g, int width, int height, bool isSelected) override;
    void listBoxItemClicked(int row, const VOKA::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int, const VOKA::MouseEvent&) override {}
    void selectedRowsChanged(int) override {}
    void returnKeyPressed(int) override {}

private:
    VOKA::StringArray rowNames;
    VOKA::Array<int> rowIds { 8 };
    VOKA::BitSet ticked;
    std::unique_ptr<VOKA::SimpleListBox> list;
    VOKA::Path tickShape, crossShape;
    SearchComponent* owner;
    bool closed = false;
};
