/*
 * Measures, trims and intersects straight segments given by two float end points. The shortening
 * methods build on getPointAlongLine, and intersects hands both segments to findIntersection,
 * which does the algebra. clipToPath ties this to Path: it tests the two ends with Path::contains,
 * then cuts the line wherever it meets a flattened edge. Apart from applyTransform and clipToPath,
 * which change the line in place, the methods leave it as it is and return new values.
 */
#include "library/graphics/Line.h"

#include "library/graphics/Path.h"
#include "library/graphics/PathFlatteningIterator.h"

#include <cmath>

namespace VOKA
{

Line::Line(float x1, float y1, float x2, float y2) noexcept : startX(x1), startY(y1), endX(x2), endY(y2) {}

Line::Line(const Point& start, const Point& end) noexcept : startX(start.x), startY(start.y), endX(end.x), endY(end.y)
{}

void Line::applyTransform(const AffineTransform& transform) noexcept
{
    transform.transformPoint(startX, startY);
    transform.transformPoint(endX, endY);
}

float Line::getLength() const noexcept { return std::hypot(startX - endX, startY - endY); }

float Line::getAngle() const noexcept { return std::atan2(endX - startX, endY - startY); }

Point Line::getPointAlongLine(float distanceFromStart) const noexcept
{
    const float length = getLength();

    // A zero-length line has no direction: stay at its start.
    if (length == 0.0f)
        return getStart();

    const float proportion = distanceFromStart / length;
    return Point(startX + (endX - startX) * proportion, startY + (endY - startY) * proportion);
}

// The direction (dx, dy) is turned by a quarter to (-dy, dx) for the sideways offset, so reversing
// the line flips the side. On (0, 0)-(10, 0), distance 3 and offset 2 give (3, 2).
Point Line::getPointAlongLine(float distanceFromStart, float perpendicularDistance) const noexcept
{
    const float length = getLength();

    if (length == 0.0f)
        return getStart();

    const float dx = endX - startX, dy = endY - startY;

    return Point(startX + (dx * distanceFromStart - dy * perpendicularDistance) / length,
                 startY + (dy * distanceFromStart + dx * perpendicularDistance) / length);
}

Point Line::getPointAlongLineProportionally(float proportion) const noexcept
{
    return Point(startX + (endX - startX) * proportion, startY + (endY - startY) * proportion);
}

float Line::getDistanceFromLine(float x, float y) const noexcept
{
    const float dx = endX - startX, dy = endY - startY;
    const float length = getLength();

    if (length > 0.0f)
    {
        // The projection of the point on the line, as a proportion from the start. Outside 0 to 1
        // the nearest place is an end point, which the fallback below handles along with
        // zero-length lines.
        const float t = ((x - startX) * dx + (y - startY) * dy) / (length * length);

        if (t >= 0.0f && t < 1.0f)
            return std::hypot(x - (startX + t * dx), y - (startY + t * dy));
    }

    return std::fmin(std::hypot(x - startX, y - startY), std::hypot(x - endX, y - endY));
}

float Line::findNearestProportion(float x, float y) const noexcept
{
    const float dx = endX - startX, dy = endY - startY;
    const float length = getLength();

    if (length <= 0.0f)
        return 0.0f;

    const float t = ((x - startX) * dx + (y - startY) * dy) / (length * length);
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

Line Line::withShortenedStart(float distance) const noexcept
{
    // Capped at the length, so a distance that is too long leaves a zero-length line at the end. A
    // negative distance passes the cap and lengthens the line backwards.
    const float d = std::fmin(distance, getLength());
    return Line(getPointAlongLine(d), getEnd());
}

Line Line::withShortenedEnd(float distance) const noexcept
{
    const float length = getLength();
    const float d = std::fmin(distance, length);
    return Line(getStart(), getPointAlongLine(length - d));
}

bool Line::intersects(const Line& other, float& intersectionX, float& intersectionY) const noexcept
{
    return findIntersection(startX, startY, endX, endY, other.startX, other.startY, other.endX, other.endY,
                            intersectionX, intersectionY);
}

bool Line::findIntersection(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            float& intersectionX, float& intersectionY) noexcept
{
    // Consecutive segments that share a joint count as crossing there, even when they are
    // parallel.
    if (x2 == x3 && y2 == y3)
    {
        intersectionX = x2;
        intersectionY = y2;
        return true;
    }

    const float dx1 = x2 - x1, dy1 = y2 - y1;
    const float dx2 = x4 - x3, dy2 = y4 - y3;
    const float divisor = dx1 * dy2 - dx2 * dy1;

    if (divisor == 0.0f)
    {
        const bool aIsPoint = (dx1 == 0.0f && dy1 == 0.0f);
        const bool bIsPoint = (dx2 == 0.0f && dy2 == 0.0f);

        if (!(aIsPoint || bIsPoint))
        {
            if (dy1 == 0.0f && dy2 != 0.0f)
            {
                const float t = (y1 - y3) / dy2;
                intersectionX = x3 + t * dx2;
                intersectionY = y1;
                return t >= 0.0f && t <= 1.0f;
            }

            if (dy2 == 0.0f && dy1 != 0.0f)
            {
                const float t = (y3 - y1) / dy1;
                intersectionX = x1 + t * dx1;
                intersectionY = y3;
                return t >= 0.0f && t <= 1.0f;
            }

            if (dx1 == 0.0f && dx2 != 0.0f)
            {
                const float t = (x1 - x3) / dx2;
                intersectionX = x1;
                intersectionY = y3 + t * dy2;
                return t >= 0.0f && t <= 1.0f;
            }

            if (dx2 == 0.0f && dx1 != 0.0f)
            {
                const float t = (x3 - x1) / dx1;
                intersectionX = x3;
                intersectionY = y1 + t * dy1;
                return t >= 0.0f && t <= 1.0f;
            }
        }

        // Parallel segments have no single crossing, so the outputs get the midpoint between the
        // first one's end and the second one's start, and the result is false.
        intersectionX = 0.5f * (x2 + x3);
        intersectionY = 0.5f * (y2 + y3);
        return false;
    }

    const float f = 1.0f / divisor;
    // Positions of the crossing along each segment; both must lie within 0 to 1 for a hit. For (0,
    // 0)-(10, 0) and (4, -5)-(4, 5) the divisor is 100, tA is 0.4 and tB is 0.5, which puts the
    // crossing at (4, 0).
    const float tA = ((y1 - y3) * dx2 - (x1 - x3) * dy2) * f;
    const float tB = ((y1 - y3) * dx1 - (x1 - x3) * dy1) * f;

    intersectionX = x1 + tA * dx1;
    intersectionY = y1 + tA * dy1;

    return tA >= 0.0f && tA <= 1.0f && tB >= 0.0f && tB <= 1.0f;
}

bool Line::clipToPath(const Path& path, bool keepSectionOutsidePath)
{
    const bool startInside = path.contains(startX, startY);
    const bool endInside = path.contains(endX, endY);

    if (startInside == endInside)
    {
        // With both ends on the same side, the whole line is treated as lying there. It collapses
        // to zero length if that side is unwanted; otherwise it stays unchanged and the result is
        // false.
        if (keepSectionOutsidePath == startInside)
        {
            startX = startY = endX = endY = 0.0f;
            return true;
        }

        return false;
    }

    bool anyHit = false;
    PathFlatteningIterator it(path, AffineTransform::identity, 9.0f);

    while (it.next())
    {
        float ix, iy;

        if (intersects(Line(it.x1, it.y1, it.x2, it.y2), ix, iy))
        {
            anyHit = true;

            // True when the end point is on the unwanted side; otherwise the start is moved. Later
            // edges are tested against the line as already cut, so further hits bring the cut
            // closer to the end that is kept.
            if ((!startInside || !keepSectionOutsidePath) && (!endInside || keepSectionOutsidePath))
            {
                endX = ix;
                endY = iy;
            }
            else
            {
                startX = ix;
                startY = iy;
            }
        }
    }

    return anyHit;
}

} // namespace VOKA
