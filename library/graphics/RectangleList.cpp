/*
 * Keeps a region as one flat integer array, four values per rectangle, and edits it by cutting
 * rectangles into smaller ones. Subtraction is the central operation: adding, clipping and the
 * containment test each build a temporary list and subtract from it or with it. Raw appends and
 * inserts skip the overlap check, so callers of those must keep the rectangles apart themselves.
 * Consolidation changes how the area is divided, not which area is covered.
 */
#include "library/graphics/RectangleList.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"

namespace VOKA
{

RectangleList::RectangleList() noexcept : rects(8) {}

RectangleList::RectangleList(const Rectangle& r) : rects(8) { appendRaw(r.x, r.y, r.width, r.height); }

RectangleList::RectangleList(const RectangleList& other) : rects(other.rects) {}

RectangleList& RectangleList::operator=(const RectangleList& other)
{
    if (this != &other)
        rects = other.rects;

    return *this;
}

RectangleList::~RectangleList() = default;

void RectangleList::clear() { rects.clear(); }

Rectangle RectangleList::getRectangle(int index) const noexcept
{
    if (index < 0 || index >= getNumRectangles())
        return Rectangle();

    // The values are returned as a copy, so callers may change the list while they hold the
    // result.
    const int32* p = rects.getRawDataPointer() + index * 4;
    return Rectangle(p[0], p[1], p[2], p[3]);
}

void RectangleList::appendRaw(int x, int y, int w, int h)
{
    const int32 values[4] = { x, y, w, h };
    rects.addArray(values, 4);
}

void RectangleList::insertRaw(int index, int x, int y, int w, int h)
{
    // An index equal to the count counts as out of range and appends; subtract depends on this
    // after it has removed the last rectangle.
    if (index < 0 || index >= getNumRectangles())
    {
        appendRaw(x, y, w, h);
        return;
    }

    const int pos = index * 4;
    rects.insert(pos, x);
    rects.insert(pos + 1, y);
    rects.insert(pos + 2, w);
    rects.insert(pos + 3, h);
}

void RectangleList::removeRectangle(int index)
{
    // Each removal shifts the later values down, so the same position is removed four times.
    for (int k = 0; k < 4; ++k)
        rects.remove(index * 4);
}

void RectangleList::setRectangle(int index, int x, int y, int w, int h) noexcept
{
    // There is no range check here; the index must refer to an existing rectangle.
    int32* p = rects.getRawDataPointer() + index * 4;
    p[0] = x;
    p[1] = y;
    p[2] = w;
    p[3] = h;
}

void RectangleList::add(const Rectangle& r)
{
    if (getNumRectangles() == 0)
    {
        appendRaw(r.x, r.y, r.width, r.height);
        return;
    }

    if (r.isEmpty())
        return;

    // Whatever the present rectangles cover is cut out of r, and the rest is appended behind them,
    // so existing indices stay valid. With (0, 0, 10, 10) in the list, adding (5, 0, 10, 10)
    // appends (10, 0, 5, 10).
    RectangleList remaining(r);

    for (int i = getNumRectangles(); --i >= 0;)
        remaining.subtract(getRectangle(i));

    for (int i = remaining.getNumRectangles(); --i >= 0;)
    {
        const Rectangle piece(remaining.getRectangle(i));
        appendRaw(piece.x, piece.y, piece.width, piece.height);
    }
}

void RectangleList::add(int x, int y, int w, int h) { add(Rectangle(x, y, w, h)); }

void RectangleList::add(const RectangleList& other)
{
    // other may be this list: take the count first and read by index
    const int num = other.getNumRectangles();

    for (int i = 0; i < num; ++i)
        add(other.getRectangle(i));
}

void RectangleList::subtract(const Rectangle& r)
{
    const int rx = r.x, ry = r.y, rr = r.x + r.width, rb = r.y + r.height;

    // Works from last to first, cutting along one edge of r at a time and testing the pieces again
    // until each is either clear of r or wholly covered. Taking (4, 4, 2, 2) out of (0, 0, 10, 10)
    // leaves (0, 0, 4, 10), (6, 0, 4, 10), (4, 0, 2, 4) and (4, 6, 2, 4). Rectangles above i have
    // already been dealt with.
    for (int i = getNumRectangles() - 1; i >= 0;)
    {
        const Rectangle e(getRectangle(i));
        const int ex = e.x, ey = e.y, er = e.x + e.width, eb = e.y + e.height;

        // Edges that merely touch count as clear. This also stops the splitting, because a piece
        // cut along an edge of r no longer overlaps it on that side.
        if (rr <= ex || rx >= er || rb <= ey || ry >= eb)
        {
            --i;
            continue;
        }

        // The original goes before its two pieces come in; e is a copy, so its values remain
        // usable.
        removeRectangle(i);

        // Inserting the second piece at i after the first leaves the first at i + 1.
        if (rx > ex)
        {
            insertRaw(i, ex, ey, rx - ex, e.height);
            insertRaw(i, rx, ey, er - rx, e.height);
        }
        else if (rr < er)
        {
            insertRaw(i, ex, ey, rr - ex, e.height);
            insertRaw(i, rr, ey, er - rr, e.height);
        }
        else if (ry > ey)
        {
            insertRaw(i, ex, ey, e.width, ry - ey);
            insertRaw(i, ex, ry, e.width, eb - ry);
        }
        else if (rb < eb)
        {
            insertRaw(i, ex, ey, e.width, rb - ey);
            insertRaw(i, ex, rb, e.width, eb - rb);
        }
        else
        {
            // No edge of r lies inside e, so e is covered completely and gets no replacement. What
            // now sits at i, if anything, was tested before.
            --i;
            continue;
        }

        // Steps up to the first piece; the second, at i, follows when the loop counts down again.
        ++i;
    }
}

void RectangleList::clipTo(const Rectangle& r)
{
    if (r.isEmpty() || getNumRectangles() == 0)
        return;

    // Clipping is done by subtracting the surroundings of r. For bounds (0, 0, 10, 10) the outer
    // rectangle is (-2, -2, 14, 14); taking out r = (0, 0, 5, 10) leaves four strips, of which (5,
    // -2, 7, 14) cuts the list off at x 5. If r covers the whole outer rectangle there are no
    // strips and nothing changes.
    Rectangle outer(getBounds());
    outer.expand(2, 2);

    RectangleList outside(outer);
    outside.subtract(r);

    for (int i = outside.getNumRectangles(); --i >= 0;)
        subtract(outside.getRectangle(i));
}

bool RectangleList::containsPoint(int x, int y) const noexcept
{
    for (int i = getNumRectangles(); --i >= 0;)
        if (getRectangle(i).contains(x, y))
            return true;

    return false;
}

bool RectangleList::containsRectangle(const Rectangle& r) const
{
    if (getNumRectangles() == 0)
        return false;

    // Several rectangles may cover r jointly: (0, 0, 5, 10) and (5, 0, 5, 10) contain (2, 2, 6,
    // 3), though neither does alone. So r is whittled down by each, and is contained if nothing
    // remains.
    RectangleList remaining(r);

    for (int i = getNumRectangles(); --i >= 0;)
        remaining.subtract(getRectangle(i));

    return remaining.getNumRectangles() == 0;
}

bool RectangleList::intersectsRectangle(const Rectangle& r) const noexcept
{
    for (int i = getNumRectangles(); --i >= 0;)
        if (getRectangle(i).intersects(r))
            return true;

    return false;
}

Rectangle RectangleList::getBounds() const noexcept
{
    const int num = getNumRectangles();

    if (num == 0)
        return Rectangle();

    // The first rectangle seeds the limits; starting from zeros would wrongly pull the origin into
    // the bounds.
    Rectangle first(getRectangle(0));
    int minX = first.x, minY = first.y, maxX = first.getRight(), maxY = first.getBottom();

    for (int i = 1; i < num; ++i)
    {
        const Rectangle r(getRectangle(i));
        if (r.x < minX)
            minX = r.x;
        if (r.y < minY)
            minY = r.y;
        if (r.getRight() > maxX)
            maxX = r.getRight();
        if (r.getBottom() > maxY)
            maxY = r.getBottom();
    }

    return Rectangle(minX, minY, maxX - minX, maxY - minY);
}

void RectangleList::consolidate()
{
    // Pass 1: split side-by-side neighbours at each other's top and bottom edges.
    for (int i = 0; i < getNumRectangles();)
    {
        const Rectangle a(getRectangle(i));
        const int aTop = a.y, aBottom = a.getBottom();
        bool split = false;

        for (int j = getNumRectangles() - 1; j > i; --j)
        {
            const Rectangle b(getRectangle(j));

            // Only pairs that meet at a left or right side matter here; whether they meet
            // vertically is settled by the span tests below.
            if (!(b.x == a.getRight() || b.getRight() == a.x))
                continue;

            const int bTop = b.y, bBottom = b.getBottom();

            // The comparisons are strict, so a cut never makes a zero-height piece. With a = (0,
            // 0, 5, 10) and b = (5, 4, 5, 10), a is shortened to (0, 0, 5, 4) and (0, 4, 5, 6) is
            // appended.
            if (aTop < bTop && bTop < aBottom)
            {
                appendRaw(a.x, bTop, a.width, aBottom - bTop);
                setRectangle(i, a.x, a.y, a.width, bTop - aTop);
            }
            else if (aTop < bBottom && bBottom < aBottom)
            {
                appendRaw(a.x, bBottom, a.width, aBottom - bBottom);
                setRectangle(i, a.x, a.y, a.width, bBottom - aTop);
            }
            else if (bTop < aTop && aTop < bBottom)
            {
                appendRaw(b.x, aTop, b.width, bBottom - aTop);
                setRectangle(j, b.x, b.y, b.width, aTop - bTop);
            }
            else if (bTop < aBottom && aBottom < bBottom)
            {
                appendRaw(b.x, aBottom, b.width, bBottom - aBottom);
                setRectangle(j, b.x, b.y, b.width, aBottom - bTop);
            }
            else
            {
                continue;
            }

            split = true;
            // One of the copies a and b no longer matches the list after a split, so the inner
            // search is left and fresh copies are read.
            break;
        }

        i = split ? 1 : i + 1;
    }

    // Pass 2: join neighbours that share a whole edge.
    for (int i = 0; i < getNumRectangles();)
    {
        bool joined = false;

        for (int j = getNumRectangles() - 1; j > i; --j)
        {
            const Rectangle a(getRectangle(i));
            const Rectangle b(getRectangle(j));

            if (b.x == a.x && b.getRight() == a.getRight() && (b.y == a.getBottom() || b.getBottom() == a.y))
            {
                const int top = a.y < b.y ? a.y : b.y;
                const int bottom = a.getBottom() > b.getBottom() ? a.getBottom() : b.getBottom();
                // The union replaces the rectangle at i, and j is removed. As j is the higher
                // index, i does not shift. (0, 0, 5, 4) and (0, 4, 5, 6) become (0, 0, 5, 10).
                setRectangle(i, a.x, top, a.width, bottom - top);
                removeRectangle(j);
            }
            else if (b.y == a.y && b.getBottom() == a.getBottom() && (b.x == a.getRight() || b.getRight() == a.x))
            {
                const int left = a.x < b.x ? a.x : b.x;
                const int right = a.getRight() > b.getRight() ? a.getRight() : b.getRight();
                setRectangle(i, left, a.y, right - left, a.height);
                removeRectangle(j);
            }
            else
            {
                continue;
            }

            joined = true;
            break;
        }

        i = joined ? 1 : i + 1;
    }
}

Path RectangleList::toPath() const
{
    Path p;

    for (int i = getNumRectangles(); --i >= 0;)
    {
        const Rectangle r(getRectangle(i));
        p.addRectangle((float) r.x, (float) r.y, (float) r.width, (float) r.height);
    }

    return p;
}

void RectangleList::fillAll(GraphicsContext& g) const
{
    for (int i = getNumRectangles(); --i >= 0;)
        g.fillRect(getRectangle(i));
}

} // namespace VOKA
