/*
 * Does edge arithmetic on rectangles stored as position and size. Right and bottom edges are
 * derived as position plus size, and the comparisons treat them as outside the rectangle.
 */
#include "library/graphics/Rectangle.h"

namespace VOKA
{

void Rectangle::setBounds(int newX, int newY, int newWidth, int newHeight) noexcept
{
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
}

void Rectangle::translate(int dx, int dy) noexcept
{
    x += dx;
    y += dy;
}

// Negative amounts shrink. The position moves even when the size collapses: x 10 and width 4 with
// dx -3 give x 13 and width 0.
void Rectangle::expand(int dx, int dy) noexcept
{
    x -= dx;
    y -= dy;

    const int newWidth = width + 2 * dx;
    const int newHeight = height + 2 * dy;
    width = newWidth < 1 ? 0 : newWidth;
    height = newHeight < 1 ? 0 : newHeight;
}

bool Rectangle::contains(int px, int py) const noexcept
{
    // x 5 with width 3 takes in columns 5, 6 and 7, so a point on a shared edge belongs to just
    // one of two neighbours.
    return px >= x && py >= y && px < x + width && py < y + height;
}

bool Rectangle::intersects(const Rectangle& other) const noexcept
{
    return x + width > other.x && y + height > other.y && x < other.x + other.width && y < other.y + other.height;
}

Rectangle Rectangle::getIntersection(const Rectangle& other) const noexcept
{
    const int left = x > other.x ? x : other.x;
    const int top = y > other.y ? y : other.y;
    const int r1 = x + width, r2 = other.x + other.width;
    const int b1 = y + height, b2 = other.y + other.height;
    const int right = r1 < r2 ? r1 : r2;
    const int bottom = b1 < b2 ? b1 : b2;

    if (right - left >= 0 && bottom - top >= 0)
        return Rectangle(left, top, right - left, bottom - top);

    return Rectangle();
}

} // namespace VOKA
