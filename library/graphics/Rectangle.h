#pragma once

#include "library/core/Types.h"

namespace VOKA
{

/** An integer rectangle; the right and bottom edges are exclusive. */
class Rectangle
{
public:
    constexpr Rectangle() noexcept : x(0), y(0), width(0), height(0) {}
    constexpr Rectangle(int xValue, int yValue, int w, int h) noexcept : x(xValue), y(yValue), width(w), height(h) {}
    constexpr Rectangle(const Rectangle&) noexcept = default;
    Rectangle& operator=(const Rectangle&) noexcept = default;

    bool operator==(const Rectangle& o) const noexcept
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }

    bool operator!=(const Rectangle& o) const noexcept { return !operator==(o); }

    int getX() const noexcept { return x; }
    int getY() const noexcept { return y; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    int getRight() const noexcept { return x + width; }
    int getBottom() const noexcept { return y + height; }

    bool isEmpty() const noexcept { return width < 1 || height < 1; }

    void setBounds(int newX, int newY, int newWidth, int newHeight) noexcept;
    void translate(int dx, int dy) noexcept;

    /** Grows by dx, dy on every side; a size that would drop below 1 becomes 0. */
    void expand(int dx, int dy) noexcept;

    bool contains(int px, int py) const noexcept;

    /** Rectangles that only touch do not intersect. */
    bool intersects(const Rectangle& other) const noexcept;

    /** The common area; zero-sized when the two only touch, (0, 0, 0, 0) when apart. */
    Rectangle getIntersection(const Rectangle& other) const noexcept;

    int32 x, y, width, height;
};

} // namespace VOKA
