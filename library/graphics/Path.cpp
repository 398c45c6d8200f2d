/*
 * Stores an outline as one flat float array, where each element is a marker followed by its
 * coordinates, and builds, transforms, tests, rounds and serialises it. The shape methods are made
 * of startNewSubPath, lineTo, quadraticTo and closeSubPath, which append elements and widen the
 * cached bounds together. Readers walk the array by elementSize, while the hit tests go through
 * PathFlatteningIterator and see only straight segments. Code that writes coordinates into the
 * array directly must look after the bounds itself, as applyTransform does.
 */
#include "library/graphics/Path.h"

#include "library/core/InputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/OutputStream.h"
#include "library/graphics/Line.h"
#include "library/graphics/PathFlatteningIterator.h"

#include <cmath>
#include <limits>
#include <new>
#include <cstring>

namespace VOKA
{

namespace
{
// Number of floats an element owns, marker included; unknown floats count as one.
inline int elementSize(float marker) noexcept
{
    if (marker == Path::moveMarker || marker == Path::lineMarker)
        return 3;
    if (marker == Path::quadMarker)
        return 5;
    if (marker == Path::cubicMarker)
        return 7;
    // The close marker stands alone. Returning 1 for unknown floats as well keeps the walking
    // loops moving forward, so they end.
    return 1;
}

// Share of an edge that a rounded corner may use, capped at half so the corners at its two ends
// cannot overlap. Radius 10 gives 0.25 on an edge of 40 but 0.5 on an edge of 12. The length must
// not be zero.
inline float cornerProportion(float radius, float length) noexcept
{
    const float p = radius / length;
    return p < 0.5f ? p : 0.5f;
}
} // namespace

Path::Path() noexcept : elements(32), minX(0), maxX(0), minY(0), maxY(0), nonZeroWinding(true) {}

Path::Path(const Path& other)
    : elements(32), minX(other.minX), maxX(other.maxX), minY(other.minY), maxY(other.maxY),
      nonZeroWinding(other.nonZeroWinding)
{
    if (other.elements.size() > 0)
    {
        elements.resizeStorage(other.elements.size());
        elements.addArray(other.elements.getRawDataPointer(), other.elements.size());
    }
}

Path& Path::operator=(const Path& other)
{
    // Without this check, self-assignment would clear the very floats it is about to copy.
    if (this != &other)
    {
        elements.clear();
        elements.addArray(other.elements.getRawDataPointer(), other.elements.size());
        minX = other.minX;
        maxX = other.maxX;
        minY = other.minY;
        maxY = other.maxY;
        nonZeroWinding = other.nonZeroWinding;
    }

    return *this;
}

Path::~Path() = default;

// Keeps the winding rule. The zero bounds do not linger, because the next startNewSubPath finds no
// elements and sets them afresh.
void Path::clear() noexcept
{
    elements.clear();
    minX = maxX = minY = maxY = 0.0f;
}

// Moves and close markers draw nothing by themselves, so a path made only of those still counts as
// empty.
bool Path::isEmpty() const noexcept
{
    const float* d = elements.getRawDataPointer();
    const int num = elements.size();

    for (int i = 0; i < num;)
    {
        const float m = d[i];

        if (m == lineMarker || m == quadMarker || m == cubicMarker)
            return false;

        i += elementSize(m);
    }

    return true;
}

// The box covers curve control points too, so it can be larger than the visible outline.
void Path::getBounds(float& x, float& y, float& width, float& height) const noexcept
{
    x = minX;
    y = minY;
    width = maxX - minX;
    height = maxY - minY;
}

void Path::preallocateSpace(int numExtraFloats)
{
    if (numExtraFloats <= 0)
        return;

    // Added in 64 bits because the sum of two ints could overflow before the limit is checked.
    const int64 wanted = (int64) elements.size() + numExtraFloats;
    if (wanted >= (int64) std::numeric_limits<int>::max())
        throw std::bad_alloc();

    elements.reserveSpace((int) wanted);
}

void Path::appendFloats(const float* values, int count) { elements.addArray(values, count); }

void Path::growBounds(float x, float y) noexcept
{
    if (x <= minX)
        minX = x;
    if (x >= maxX)
        maxX = x;
    if (y <= minY)
        minY = y;
    if (y >= maxY)
        maxY = y;
}

float Path::lastFloat() const noexcept { return elements.getLast(); }

void Path::closeAnyOpenSubPath()
{
    // Does nothing on an empty path or straight after a close marker, so repeated closes do not
    // pile up.
    if (elements.size() > 0 && lastFloat() != closeSubPathMarker)
        elements.add(closeSubPathMarker);
}

//==============================================================================
void Path::startNewSubPath(float x, float y)
{
    // The first point replaces the zero bounds instead of growing them; otherwise a path starting
    // at (10, 20) would have a box reaching back to the origin.
    if (elements.size() == 0)
    {
        minX = maxX = x;
        minY = maxY = y;
    }
    else
    {
        growBounds(x, y);
    }

    const float e[] = { moveMarker, x, y };
    appendFloats(e, 3);
}

void Path::lineTo(float x, float y)
{
    // Drawing on an empty path starts at the origin, which then also becomes part of the bounds.
    if (elements.size() == 0)
        startNewSubPath(0.0f, 0.0f);

    const float e[] = { lineMarker, x, y };
    appendFloats(e, 3);
    growBounds(x, y);
}

void Path::quadraticTo(float controlX, float controlY, float endX, float endY)
{
    if (elements.size() == 0)
        startNewSubPath(0.0f, 0.0f);

    const float e[] = { quadMarker, controlX, controlY, endX, endY };
    appendFloats(e, 5);
    // A curve stays within the hull of its end and control points, so growing by them cannot leave
    // the box too small. contains relies on this for its early exit.
    growBounds(controlX, controlY);
    growBounds(endX, endY);
}

void Path::cubicTo(float c1x, float c1y, float c2x, float c2y, float endX, float endY)
{
    if (elements.size() == 0)
        startNewSubPath(0.0f, 0.0f);

    const float e[] = { cubicMarker, c1x, c1y, c2x, c2y, endX, endY };
    appendFloats(e, 7);
    growBounds(c1x, c1y);
    growBounds(c2x, c2y);
    growBounds(endX, endY);
}

void Path::closeSubPath() { closeAnyOpenSubPath(); }

void Path::addRectangle(float x, float y, float w, float h)
{
    closeAnyOpenSubPath();
    // For positive sizes and y growing downwards the corners run clockwise, as in
    // addRoundedRectangle and addEllipse, so such shapes add up where they overlap under the
    // non-zero rule. The close marker stands for the last edge.
    startNewSubPath(x, y + h);
    lineTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    closeSubPath();
}

void Path::addRoundedRectangle(float x, float y, float w, float h, float cornerSize)
{
    float cs = cornerSize;
    // Limited to half of each side so opposite corners cannot overlap: a 10 by 30 box with corner
    // size 8 uses 5.
    if (w / 2 < cs)
        cs = w / 2;
    if (h / 2 < cs)
        cs = h / 2;

    const float x2 = x + w, y2 = y + h;

    closeAnyOpenSubPath();
    startNewSubPath(x + cs, y);
    lineTo(x2 - cs, y);
    quadraticTo(x2, y, x2, y + cs);
    lineTo(x2, y2 - cs);
    quadraticTo(x2, y2, x2 - cs, y2);
    lineTo(x + cs, y2);
    quadraticTo(x, y2, x, y2 - cs);
    lineTo(x, y + cs);
    quadraticTo(x, y, x + cs, y);
    closeSubPath();
}

void Path::addTriangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    closeAnyOpenSubPath();
    startNewSubPath(x1, y1);
    lineTo(x2, y2);
    lineTo(x3, y3);
    closeSubPath();
}

void Path::addEllipse(float x, float y, float w, float h)
{
    const float rx = w / 2, ry = h / 2;
    const float cx = x + rx, cy = y + ry;

    closeAnyOpenSubPath();
    startNewSubPath(cx, cy - ry);

    // Angle 0 is at the top centre and x grows with sin, in steps of 0.05 radians. The limit is 2
    // pi less one step, and closing the sub-path draws the remaining piece.
    for (float a = 0.05f; a <= 6.2331853f; a += 0.05f)
        lineTo(cx + rx * std::sin(a), cy - ry * std::cos(a));

    closeSubPath();
}

void Path::addArc(float x, float y, float w, float h, float fromRadians, float toRadians, bool asPieSegment)
{
    const float rx = w / 2, ry = h / 2;
    const float cx = x + rx, cy = y + ry;

    closeAnyOpenSubPath();

    // A pie segment starts at the centre, so the loop's first lineTo draws the radius out to the
    // arc.
    if (asPieSegment)
        startNewSubPath(cx, cy);
    else
        startNewSubPath(cx + rx * std::sin(fromRadians), cy - ry * std::cos(fromRadians));

    if (fromRadians < toRadians)
    {
        for (float a = fromRadians; a < toRadians;)
        {
            lineTo(cx + rx * std::sin(a), cy - ry * std::cos(a));

            const float next = a + 0.05f;

            // angles so large that the step is lost would never reach the end
            if (!(next > a))
                break;

            a = next;
        }
    }

    if (asPieSegment)
    {
        // The loop stops before toRadians, so the exact end of the arc is added here before
        // closing back to the centre.
        lineTo(cx + rx * std::sin(toRadians), cy - ry * std::cos(toRadians));
        closeSubPath();
    }
}

void Path::addLineSegment(float x1, float y1, float x2, float y2, float thickness)
{
    // The two lines have opposite normals, so using the same offsets on each goes round the
    // rectangle without crossing over. From (0, 0) to (10, 0) with thickness 2 the corners are (0,
    // 1), (0, -1), (10, -1) and (10, 1).
    const Line forward(x1, y1, x2, y2), reversed(x2, y2, x1, y1);
    const float t = thickness / 2;

    Point p(forward.getPointAlongLine(0, t));
    startNewSubPath(p.x, p.y);
    p = forward.getPointAlongLine(0, -t);
    lineTo(p.x, p.y);
    p = reversed.getPointAlongLine(0, t);
    lineTo(p.x, p.y);
    p = reversed.getPointAlongLine(0, -t);
    lineTo(p.x, p.y);
    closeSubPath();
}

void Path::addArrow(float x1, float y1, float x2, float y2, float lineThickness, float arrowheadWidth,
                    float arrowheadLength)
{
    const Line forward(x1, y1, x2, y2), reversed(x2, y2, x1, y1);
    const float t = lineThickness / 2;
    const float hw = arrowheadWidth / 2;
    // The head takes at most 80% of the length, so some shaft remains. A 10 long arrow asked for a
    // head of 20 gets 8.
    const float maxLength = 0.8f * forward.getLength();
    const float hl = arrowheadLength < maxLength ? arrowheadLength : maxLength;

    Point p(forward.getPointAlongLine(0, t));
    startNewSubPath(p.x, p.y);
    p = forward.getPointAlongLine(0, -t);
    lineTo(p.x, p.y);
    // Distances on the reversed line count back from the tip, so hl is the base of the head. The
    // outline goes from shaft to barb, to the tip, then down the other side in mirror order.
    p = reversed.getPointAlongLine(hl, t);
    lineTo(p.x, p.y);
    p = reversed.getPointAlongLine(hl, hw);
    lineTo(p.x, p.y);
    p = reversed.getPointAlongLine(0, 0);
    lineTo(p.x, p.y);
    p = reversed.getPointAlongLine(hl, -hw);
    lineTo(p.x, p.y);
    p = reversed.getPointAlongLine(hl, -t);
    lineTo(p.x, p.y);
    closeSubPath();
}

void Path::addPath(const Path& other, const AffineTransform& transform)
{
    // other may be this path: copy its floats before appending
    const Array<float> source(other.elements);
    const float* d = source.getRawDataPointer();
    const int num = source.size();
    const bool identity = transform.isIdentity();
    preallocateSpace(num + 1);

    auto map = [&](int index, float& x, float& y) {
        x = d[index];
        y = d[index + 1];

        if (!identity)
            transform.transformPoint(x, y);
    };

    // Elements are added again through the public methods rather than copied as raw floats, so the
    // bounds grow with the transformed points. Unknown markers are dropped, and this path keeps
    // its own winding rule.
    for (int i = 0; i < num;)
    {
        const float m = d[i];
        const int size = elementSize(m);

        // An element cut off at the end of the array would be read past its last float.
        if (i + size > num)
            break;

        if (m == moveMarker || m == lineMarker)
        {
            float x, y;
            map(i + 1, x, y);

            if (m == moveMarker)
                startNewSubPath(x, y);
            else
                lineTo(x, y);
        }
        else if (m == quadMarker)
        {
            float cx, cy, ex, ey;
            map(i + 1, cx, cy);
            map(i + 3, ex, ey);
            quadraticTo(cx, cy, ex, ey);
        }
        else if (m == cubicMarker)
        {
            float c1x, c1y, c2x, c2y, ex, ey;
            map(i + 1, c1x, c1y);
            map(i + 3, c2x, c2y);
            map(i + 5, ex, ey);
            cubicTo(c1x, c1y, c2x, c2y, ex, ey);
        }
        else if (m == closeSubPathMarker)
        {
            closeSubPath();
        }

        i += size;
    }
}

//==============================================================================
void Path::applyTransform(const AffineTransform& transform) noexcept
{
    // The bounds are rebuilt from the transformed points, since under a rotation the old box would
    // not give the new one. The first point sets them, so zero does not count as a point.
    minX = maxX = minY = maxY = 0.0f;
    bool first = true;

    float* d = elements.getRawDataPointer();
    const int num = elements.size();

    for (int i = 0; i < num;)
    {
        const int size = elementSize(d[i]);

        // Single-float elements have no coordinates, and a truncated last element is left alone.
        if (size > 1 && i + size <= num)
        {
            for (int p = i + 1; p < i + size; p += 2)
            {
                transform.transformPoint(d[p], d[p + 1]);

                if (first)
                {
                    minX = maxX = d[p];
                    minY = maxY = d[p + 1];
                    first = false;
                }
                else
                {
                    growBounds(d[p], d[p + 1]);
                }
            }
        }

        i += size;
    }
}

AffineTransform Path::makeFitTransform(float x, float y, float w, float h, bool preserveProportions,
                                       const Justification& justification) const noexcept
{
    const float bx = minX, by = minY;
    const float bw = maxX - minX, bh = maxY - minY;

    if (!preserveProportions)
    {
        // a path without width or height has no scale that maps it into the box
        if (!(bw > 0.0f && bh > 0.0f))
            return AffineTransform::identity;

        // The path's corner goes to the origin first, so scaling does not shift it, and then to
        // the target corner. Bounds of 20 by 40 in a 100 by 100 box are scaled by 5 and 2.5.
        return AffineTransform::identity.translated(-bx, -by).scaled(w / bw, h / bh).translated(x, y);
    }

    // Written as a negated test so that NaN is turned away along with zero and negative sizes,
    // before the divisions below.
    if (!(w > 0.0f && h > 0.0f && bw > 0.0f && bh > 0.0f))
        return AffineTransform::identity;

    const float sourceRatio = bh / bw;
    const float boxRatio = h / w;
    float fittedWidth, fittedHeight;

    // A path relatively taller than the box is limited by height, otherwise by width. Bounds of 20
    // by 40 have ratio 2 against 1 for a 100 by 100 box, so the fitted size is 50 by 100.
    if (sourceRatio > boxRatio)
    {
        fittedWidth = h / sourceRatio;
        fittedHeight = h;
    }
    else
    {
        fittedWidth = w;
        fittedHeight = w * sourceRatio;
    }

    const int flags = justification.getFlags();
    float centreX, centreY;

    // Left wins if both left and right are set, and neither means centred; top and bottom work the
    // same way. A fitted width of 50 in a box 100 wide from x 0 puts the centre at 25, 75 or 50.
    if ((flags & Justification::left) != 0)
        centreX = x + fittedWidth / 2;
    else if ((flags & Justification::right) != 0)
        centreX = x + w - fittedWidth / 2;
    else
        centreX = x + w / 2;

    if ((flags & Justification::top) != 0)
        centreY = y + fittedHeight / 2;
    else if ((flags & Justification::bottom) != 0)
        centreY = y + h - fittedHeight / 2;
    else
        centreY = y + h / 2;

    // The centre of the bounds is moved to the origin before scaling, so it stays put and can then
    // be placed at the chosen centre.
    return AffineTransform::identity.translated(-bw / 2 - bx, -bh / 2 - by)
        .scaled(fittedWidth / bw, fittedHeight / bh)
        .translated(centreX, centreY);
}

// A path whose bounds have no width or no height gets the identity transform and keeps its place
// and size.
void Path::scaleToFit(float x, float y, float w, float h, bool preserveProportions) noexcept
{
    applyTransform(makeFitTransform(x, y, w, h, preserveProportions, Justification(Justification::centred)));
}

bool Path::contains(float x, float y) const
{
    // Points on the edge of the bounds count as outside, and so does any point tested against an
    // empty path, whose bounds are zero.
    if (x <= minX || x >= maxX || y <= minY || y >= maxY)
        return false;

    PathFlatteningIterator it(*this, AffineTransform::identity, 20.0f);
    int upCrossings = 0, downCrossings = 0;

    while (it.next())
    {
        const float y1 = it.y1, y2 = it.y2;

        // Each edge includes its lower y but not its upper one, so a vertex where two edges
        // continue in the same direction is counted once. Horizontal edges fail both tests, which
        // also keeps the division below from dividing by zero.
        if ((y1 <= y && y < y2) || (y2 <= y && y < y1))
        {
            const float crossX = it.x1 + (it.x2 - it.x1) * (y - y1) / (y2 - y1);

            // Only crossings at or to the left of the point count, as if a ray ran from it towards
            // smaller x.
            if (crossX <= x)
            {
                if (y1 < y2)
                    ++upCrossings;
                else
                    ++downCrossings;
            }
        }
    }

    // Opposite directions cancel out under the non-zero rule. Inside two nested rings drawn the
    // same way the counts are 2 and 0, which is inside here but outside under the even-odd rule
    // below.
    if (nonZeroWinding)
        return upCrossings != downCrossings;

    return ((upCrossings + downCrossings) & 1) != 0;
}

// Tests the outline only, so a segment lying wholly inside the path gives false.
bool Path::intersectsLine(float x1, float y1, float x2, float y2) const
{
    PathFlatteningIterator it(*this, AffineTransform::identity, 20.0f);
    const Line line(x1, y1, x2, y2);

    while (it.next())
    {
        float ix, iy;

        if (line.intersects(Line(it.x1, it.y1, it.x2, it.y2), ix, iy))
            return true;
    }

    return false;
}

// Rebuilds the path in n, replacing each joint between two straight lines by a quadratic curve.
// The line into the joint is first added at full length, then pulled back once the next line is
// known. A close marker is treated as a line back to the sub-path's start, which gets its own
// rounding at the end.
Path Path::createPathWithRoundedCorners(float cornerRadius) const
{
    if (cornerRadius <= 0.01f)
        return *this;

    Path n;
    const float* d = elements.getRawDataPointer();
    const int num = elements.size();

    // The sub-path's start is tracked in both arrays because n gains extra curve elements and its
    // indices drift away from those of the source.
    int subPathStartInP = -1, subPathStartInN = -1;
    bool startsWithLine = false, lastWasLine = false;

    // Overwrites the end point of the newest element in n, so that element must be one that ends
    // in coordinates. The bounds are not shrunk and still cover the old corner.
    auto moveLastPoint = [&n](float x, float y) {
        float* nd = n.elements.getRawDataPointer();
        const int size = n.elements.size();
        nd[size - 2] = x;
        nd[size - 1] = y;
    };

    for (int i = 0; i < num;)
    {
        const float m = d[i];
        const int size = elementSize(m);

        if (i + size > num)
            break;

        if (m == moveMarker)
        {
            subPathStartInP = i;
            subPathStartInN = n.elements.size();
            n.startNewSubPath(d[i + 1], d[i + 2]);
            startsWithLine = (i + 3 < num && d[i + 3] == lineMarker);
            lastWasLine = false;
        }
        else if (m == quadMarker || m == cubicMarker)
        {
            if (m == quadMarker)
                n.quadraticTo(d[i + 1], d[i + 2], d[i + 3], d[i + 4]);
            else
                n.cubicTo(d[i + 1], d[i + 2], d[i + 3], d[i + 4], d[i + 5], d[i + 6]);

            lastWasLine = false;
        }
        else if (m == lineMarker || m == closeSubPathMarker)
        {
            const bool isClose = (m == closeSubPathMarker);
            float ex, ey;

            if (isClose)
            {
                // A close marker before any move has no start point to return to, so it is
                // skipped.
                if (subPathStartInP < 0)
                {
                    i += size;
                    continue;
                }

                ex = d[subPathStartInP + 1];
                ey = d[subPathStartInP + 2];
            }
            else
            {
                ex = d[i + 1];
                ey = d[i + 2];
            }

            float jx = 0, jy = 0, sx = 0, sy = 0;

            if (i >= 6)
            {
                // j is the joint just reached and s the point before it. The offsets hold when the
                // previous element is a line, whose three floats end at i - 1; the values are used
                // only when lastWasLine is set.
                jx = d[i - 2];
                jy = d[i - 1];
                sx = d[i - 5];
                sy = d[i - 4];
            }

            if (lastWasLine)
            {
                const float lenJS = std::hypot(jx - sx, jy - sy);

                if (lenJS > 0.0f)
                {
                    // From (0, 0) via the joint (10, 0) to (10, 10) with radius 2, the proportion
                    // is 0.2 on both edges: the first line now stops at (8, 0), and a curve with
                    // its control point on the joint leads to (10, 2).
                    const float p = cornerProportion(cornerRadius, lenJS);
                    moveLastPoint(jx - (jx - sx) * p, jy - (jy - sy) * p);
                }

                const float lenEJ = std::hypot(ex - jx, ey - jy);

                if (lenEJ > 0.0f)
                {
                    const float p = cornerProportion(cornerRadius, lenEJ);
                    n.quadraticTo(jx, jy, jx + (ex - jx) * p, jy + (ey - jy) * p);
                }

                n.lineTo(ex, ey);
            }
            else if (!isClose)
            {
                // The first line after a move or a curve has no straight joint before it, so it is
                // added unchanged.
                n.lineTo(ex, ey);
                lastWasLine = true;
            }

            if (isClose)
            {
                // Rounds the joint at the sub-path's start, which can only be done now that the
                // last edge is known. It applies only if the sub-path began with a line.
                if (startsWithLine && subPathStartInP + 5 < num && n.elements.size() > 0)
                {
                    const float tx = d[subPathStartInP + 1], ty = d[subPathStartInP + 2];
                    const float qx = d[i - 2], qy = d[i - 1];
                    const float fx = d[subPathStartInP + 4], fy = d[subPathStartInP + 5];

                    const float lenTQ = std::hypot(tx - qx, ty - qy);

                    if (lenTQ > 0.0f)
                    {
                        const float p = cornerProportion(cornerRadius, lenTQ);
                        // With the start at (0, 0), the first line ending at (10, 0), the last
                        // point at (0, 10) and radius 2, the closing edge stops at (0, 2) and the
                        // curve ends at (2, 0).
                        moveLastPoint(tx - (tx - qx) * p, ty - (ty - qy) * p);
                    }

                    const float lenFT = std::hypot(fx - tx, fy - ty);

                    if (lenFT > 0.0f)
                    {
                        const float p = cornerProportion(cornerRadius, lenFT);
                        const float endX = tx + (fx - tx) * p, endY = ty + (fy - ty) * p;
                        n.quadraticTo(tx, ty, endX, endY);

                        // The stored start is moved to the end of the curve so the outline joins
                        // up there. The pointer is fetched again because the append above may have
                        // moved the storage.
                        float* nd = n.elements.getRawDataPointer();
                        nd[subPathStartInN + 1] = endX;
                        nd[subPathStartInN + 2] = endY;
                    }
                }

                n.closeSubPath();
            }
        }

        i += size;
    }

    return n;
}

//==============================================================================
namespace
{
// Reads count little-endian floats; false when the stream ends first.
bool readFloats(InputStream& input, float* dest, int count)
{
    // Room for the six floats of a cubic, the largest element, so count must not exceed 6.
    unsigned char bytes[6 * 4];
    const int needed = count * 4;
    int got = 0;

    // A read may deliver fewer bytes than asked for, so it is repeated until the count is reached
    // or nothing more comes.
    while (got < needed)
    {
        const int n = input.read(bytes + got, needed - got);

        if (n <= 0)
            return false;

        got += n;
    }

    for (int i = 0; i < count; ++i)
    {
        // Built up by shifts, so the result does not depend on the host's byte order: the bytes 00
        // 00 80 3f give 0x3f800000, which is 1.0.
        const uint32 bits = (uint32) bytes[i * 4] | ((uint32) bytes[i * 4 + 1] << 8) | ((uint32) bytes[i * 4 + 2] << 16)
                            | ((uint32) bytes[i * 4 + 3] << 24);
        std::memcpy(dest + i, &bits, sizeof(float));
    }

    return true;
}
} // namespace

// Writes the winding rule, then a letter and the coordinates for each element, then 'e'. The
// letters must match the cases in loadFromStream.
void Path::writeToStream(OutputStream& output) const
{
    output.writeByte(nonZeroWinding ? 'n' : 'z');

    const float* d = elements.getRawDataPointer();
    const int num = elements.size();

    for (int i = 0; i < num;)
    {
        const float m = d[i];
        const int size = elementSize(m);

        if (i + size > num)
            break;

        char code = 0;
        if (m == moveMarker)
            code = 'm';
        else if (m == lineMarker)
            code = 'l';
        else if (m == quadMarker)
            code = 'q';
        else if (m == cubicMarker)
            code = 'b';
        else if (m == closeSubPathMarker)
            code = 'c';

        // Floats that are not a known marker have no letter and are left out.
        if (code != 0)
        {
            output.writeByte(code);

            for (int k = 1; k < size; ++k)
                output.writeFloat(d[i + k]);
        }

        i += size;
    }

    output.writeByte('e');
}

// Appends to whatever the path already holds, and goes through the public methods so the bounds
// follow. It returns false if an element is cut short, but the elements before it stay. Reading
// stops at 'e', leaving later bytes in the stream for the caller.
bool Path::loadFromStream(InputStream& input)
{
    float v[6];

    // a truncated element at the end of the data is dropped, not half-added
    while (!input.isExhausted())
    {
        char code;

        if (input.read(&code, 1) != 1)
            return false;

        switch (code)
        {
            case 'm':
                if (!readFloats(input, v, 2))
                    return false;
                startNewSubPath(v[0], v[1]);
                break;

            case 'l':
                if (!readFloats(input, v, 2))
                    return false;
                lineTo(v[0], v[1]);
                break;

            case 'q':
                if (!readFloats(input, v, 4))
                    return false;
                quadraticTo(v[0], v[1], v[2], v[3]);
                break;

            case 'b':
                if (!readFloats(input, v, 6))
                    return false;
                cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
                break;

            case 'c': closeSubPath(); break;
            case 'n': nonZeroWinding = true; break;
            case 'z': nonZeroWinding = false; break;
            case 'e': return true;
            // An unknown code is skipped as a single byte, and reading goes on with the next one.
            default: break;
        }
    }

    return true;
}

// Also appends rather than replaces. The result of the load is not passed on, so data that ends
// early leaves the path with the elements read up to then.
void Path::readFromData(const void* data, int numBytes)
{
    if (data == nullptr || numBytes <= 0)
        return;

    MemoryInputStream input(data, numBytes, false);
    loadFromStream(input);
}

} // namespace VOKA
