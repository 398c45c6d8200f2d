#pragma once

#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

class MediaListComponent;

/** The media list's column header: the count of rows, the status text and
    the column labels; a click on a label sorts by that column. */
class MediaListHeader : public VOKA::Component, public TopicalTipComponent
{
public:
    explicit MediaListHeader(MediaListComponent& owner);
    ~MediaListHeader() override;

    /** -1 when no column carries the sort arrow. */
    int getSortColumn() const noexcept { return sortColumn; }
    bool isSortForwards() const noexcept { return sortForwards; }
    void setSortIndicator(int column, bool forwards);
    void resetSortIndicator() { setSortIndicator(-1, false); }

    /** The column under x (from the last to the first), or -1. */
    int getColumnAt(int x) const;

    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    VOKA::String getTipText() override;

    //==============================================================================
    /** The columns shared by the header and the rows, as fractions of the width. */
    static constexpr int numColumns = 6;
    static float getColumnLeft(int column);
    static float getColumnRight(int column);
    static const char* getColumnLabel(int column);
    static bool isColumnRightAligned(int column) { return column >= 3; }

private:
    MediaListComponent& owner;
    int sortColumn = -1;
    bool sortForwards = false;
};
