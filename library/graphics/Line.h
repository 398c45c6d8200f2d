#pragma once

#include "library/graphics/AffineTransform.h"
#include "library/graphics/Point.h"

namespace VOKA
{

class Path;

/** A straight segment between two float points. */
class Line
{
public:
    Line(float startX, float startY, float endX, float endY) noexcept;
    Line(const Point& start, const Point& end) noexcept;
    Line(const Line&) noexcept = default;
    Line& operator=(const Line&) noexcept = default;

    float getStartX() const noexcept { return startX; }
    float getStartY() const noexcept { return startY; }
    float getEndX() const noexcept { return endX; }
    float getEndY() const noexcept { return endY; }
    Point getStart() const noexcept { return Point(startX, startY); }
    Point getEnd() const noexcept { return Point(endX, endY); }

    void applyTransform(const AffineTransform& transform) noexcept;

    float getLength() const noexcept;

    /** atan2 (dx, dy): 0 points along +y, pi/2 along +x. */
    float getAngle() const noexcept;

    Point getPointAlongLine(float distanceFromStart) const noexcept;
    Point getPointAlongLine(float distanceFromStart, float perpendicularDistance) const noexcept;
    Point getPointAlongLineProportionally(float proportion) const noexcept;

    float getDistanceFromLine(float x, float y) const noexcept;
    float findNearestProportion(float x, float y) const noexcept;

    Line withShortenedStart(float distance) const noexcept;
    Line withShortenedEnd(float distance) const noexcept;

    bool intersects(const Line& other, float& intersectionX, float& intersectionY) const noexcept;

    /** Intersects segment (x1, y1)-(x2, y2) with (x3, y3)-(x4, y4). The point
        where the infinite lines cross is written even when the result is false. */
    static bool findIntersection(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 float& intersectionX, float& intersectionY) noexcept;

    /** Trims the line to the part inside (or outside) the path. */
    bool clipToPath(const Path& path, bool keepSectionOutsidePath);

private:
    float startX, startY, endX, endY;
};

} // namespace VOKA
