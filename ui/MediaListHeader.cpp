/*
 * Draws the strip above a media list and turns clicks on its lower part into sorts. One table of
 * width fractions places the labels, decides which column a click hits, and is offered to the rows
 * through static getters so that both can line up. A click updates the sort state first, then asks
 * the owning list to sort, and takes the arrow away again if the list refuses. Painting fetches
 * the row count and status text from the list each time, so the header has to be repainted when
 * either changes.
 */
#include "ui/MediaListHeader.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "ui/MediaListComponent.h"

using namespace VOKA;

namespace
{
struct Column
{
    const char* label;
    float left, right;
};

// Each right edge repeats the next column's left edge, so the columns neither overlap nor leave a
// gap. The first has no label, yet a click on it still sorts, as column 0.
constexpr Column columns[MediaListHeader::numColumns] = {
    { "", 0.004f, 0.03f },       { "name", 0.03f, 0.21f }, { "description", 0.21f, 0.66f },
    { "project", 0.66f, 0.79f }, { "type", 0.79f, 0.85f }, { "length", 0.85f, 0.97f },
};
} // namespace

// These getters index the table unchecked: the -1 that getColumnAt can return must not reach them.
float MediaListHeader::getColumnLeft(int column) { return columns[column].left; }
float MediaListHeader::getColumnRight(int column) { return columns[column].right; }
const char* MediaListHeader::getColumnLabel(int column) { return columns[column].label; }

MediaListHeader::MediaListHeader(MediaListComponent& ownerList) : Component("medialistheader"), owner(ownerList)
{
    setVisible(true);
    setOpaque(true);
}

MediaListHeader::~MediaListHeader() = default;

// Stores the state without repainting, so a caller outside mouseDown has to ask for the repaint.
void MediaListHeader::setSortIndicator(int column, bool forwards)
{
    sortColumn = column;
    sortForwards = forwards;
}

int MediaListHeader::getColumnAt(int x) const
{
    const int w = getWidth();
    // Both edges are cut to whole pixels in the same way, so neighbours share an exact boundary.
    // At a width of 750 the name column runs from x 22 to 156, and 157 already belongs to the
    // description.
    for (int i = numColumns; --i >= 0;)
        if (x >= (int) (columns[i].left * (float) w) && x < (int) (columns[i].right * (float) w))
            return i;
    return -1;
}

void MediaListHeader::mouseDown(const MouseEvent& e)
{
    // the top part holds the count and the status text, not the labels
    if ((float) e.y <= 0.45f * (float) getHeight())
        return;

    const int column = getColumnAt(e.x);
    if (column < 0)
        return;

    // A second click on the sorted column turns the order round, while another column starts
    // forwards. After a refused sort the stored column is -1, so the next click starts forwards
    // too.
    sortForwards = column == sortColumn ? !sortForwards : true;
    sortColumn = column;

    if (!owner.sortBy(sortColumn, sortForwards))
        resetSortIndicator();

    setMouseCursor(MouseCursor(MouseCursor::normalCursor));
    repaint();
}

String MediaListHeader::getTipText()
{
    return "click on a column header to sort the list by that field$medialistheader";
}

void MediaListHeader::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(SchemeColours::mediaListHeaderBackground);
    g.setColour(SchemeColours::mediaListHeaderText);

    const Font labelFont(13.0f, Font::plain);
    g.setFont(labelFont);
    const int baseline = (int) (0.85f * (float) h);
    const float ascent = labelFont.getAscent();

    for (int i = numColumns; --i >= 0;)
    {
        const String label(columns[i].label);
        // The sorted column reserves 18 extra pixels for its arrow. A 40 pixel label in the length
        // column of a 1000 pixel header starts at 970 - 40 - 8 = 922, or at 904 with the arrow.
        const int labelWidth = labelFont.getStringWidth(label) + (i == sortColumn ? 18 : 0);
        const int x =
            i <= 2 ? (int) (columns[i].left * (float) w) + 4 : (int) (columns[i].right * (float) w) - labelWidth - 8;
        g.drawSingleLineText(label, x, baseline);

        if (i == sortColumn)
        {
            // The arrow is 10 pixels wide and starts 5 pixels after the text. It points up for a
            // forwards sort and down for a backwards one.
            const float right = (float) (x + labelWidth - 3);
            const float base = sortForwards ? (float) baseline : (float) baseline - ascent;
            const float apex = sortForwards ? (float) baseline - ascent : (float) baseline;
            Path arrow;
            arrow.startNewSubPath(right - 10.0f, base);
            arrow.lineTo(right, base);
            arrow.lineTo(right - 5.0f, apex);
            arrow.closeSubPath();
            g.strokePath(arrow, PathStroke(0.8f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);
        }
    }

    const int n = owner.getNumItems();
    g.setFont(14.0f, Font::bold);
    g.drawText(String(n) + (n == 1 ? " item" : " items"), 0, 0, (int) (0.98f * (float) w), h / 2,
               Justification(Justification::centredRight), true);
    g.drawText(owner.getStatusText(), (int) (0.02f * (float) w), 0, (int) (0.98f * (float) w), h / 2,
               Justification(Justification::centredLeft), true);

    // plain rectangles: they take the component's own co-ordinates
    g.fillRect((int) (0.005f * (float) w), (int) (0.45f * (float) h), (int) (0.99f * (float) w), 1);
    g.fillRect(1, h - 1, w - 2, 1);
}
