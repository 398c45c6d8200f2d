#pragma once

#include "library/core/Array.h"
#include "library/graphics/Rectangle.h"

namespace VOKA
{

class GraphicsContext;
class Path;

/** An integer region held as a list of rectangles that add keeps free of
    overlaps. The order of the rectangles is significant to callers. */
class RectangleList
{
public:
    RectangleList() noexcept;
    RectangleList(const Rectangle& r);
    RectangleList(const RectangleList& other);
    RectangleList& operator=(const RectangleList& other);
    ~RectangleList();

    void clear();

    int getNumRectangles() const noexcept { return rects.size() / 4; }

    /** (0, 0, 0, 0) for an index out of range. */
    Rectangle getRectangle(int index) const noexcept;

    void appendRaw(int x, int y, int w, int h);
    void insertRaw(int index, int x, int y, int w, int h);

    /** Adds the part of r not yet covered. */
    void add(const Rectangle& r);
    void add(int x, int y, int w, int h);
    void add(const RectangleList& other);

    void subtract(const Rectangle& r);
    void clipTo(const Rectangle& r);

    bool containsPoint(int x, int y) const noexcept;
    bool containsRectangle(const Rectangle& r) const;
    bool intersectsRectangle(const Rectangle& r) const noexcept;

    Rectangle getBounds() const noexcept;

    /** Splits and joins neighbours so that touching rectangles of the same span become one. */
    void consolidate();

    Path toPath() const;

    /** Fills every rectangle with the context's fillRect, last to first. */
    void fillAll(GraphicsContext& g) const;

private:
    Array<int32> rects;

    void removeRectangle(int index);
    void setRectangle(int index, int x, int y, int w, int h) noexcept;
};

} // namespace VOKA
