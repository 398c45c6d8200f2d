/*
 * Turns a path's flat float list into straight segments, one for each successful call of next(),
 * handed out in the public x1, y1, x2, y2. Elements are read and transformed in order; a curve
 * goes through an explicit stack, where it is halved until its pieces are flat and come back as
 * line markers. The end of one segment is the start of the following one, so callers must leave x2
 * and y2 alone between calls. The path's floats are borrowed through a raw pointer, while the
 * stack belongs to the iterator.
 */
#include "library/graphics/PathFlatteningIterator.h"

#include "library/graphics/Path.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace VOKA
{

namespace
{
// Subdivision depth limit: past it a curve counts as flat, so huge
// co-ordinates (extreme zoom, hostile data) cannot explode into billions
// of segments. Ordinary curves never get close to it. Each curve on the
// stack carries its own depth: the stack height alone undercounts the
// second halves, which would then split without end.
constexpr int maxSubdivisionDepth = 12;

inline float squared(float x) noexcept { return x * x; }
} // namespace

// The float pointer and count are taken once, here, which is why the path may not grow during the
// walk. subPathIndex starts at -1 so that the first line gets index 0.
PathFlatteningIterator::PathFlatteningIterator(const Path& p, const AffineTransform& t, float tolerance)
    : x1(0), y1(0), x2(0), y2(0), closesSubPath(0), subPathIndex(-1), transform(t), points(p.getElementData()),
      toleranceSquared(tolerance * tolerance), subPathCloseX(0), subPathCloseY(0),
      isIdentityTransform(t.isIdentity() ? 1 : 0), stackBase(nullptr), stackPos(nullptr), index(0), stackSize(32),
      numPoints(p.getNumElementFloats())
{
    stackBase = static_cast<float*>(std::malloc(sizeof(float) * (size_t) stackSize));

    if (stackBase == nullptr)
        throw std::bad_alloc();

    stackPos = stackBase;
}

PathFlatteningIterator::~PathFlatteningIterator() { std::free(stackBase); }

// Makes sure that more than minFree floats can be pushed. One doubling is enough: the stack starts
// at 32 floats and the largest request is 16, so the added half alone covers it.
void PathFlatteningIterator::ensureStackSpace(int minFree)
{
    const int used = (int) (stackPos - stackBase);

    if (stackSize - used > minFree)
        return;

    const int newSize = stackSize * 2;
    // The result goes to a separate pointer first: when realloc fails the old block stays valid,
    // and stackBase must still point to it for the destructor to free.
    float* newStack = static_cast<float*>(std::realloc(stackBase, sizeof(float) * (size_t) newSize));

    if (newStack == nullptr)
        throw std::bad_alloc();

    stackBase = newStack;
    // The block may have moved, so the top is rebuilt from its offset.
    stackPos = stackBase + used;
    stackSize = newSize;
}

bool PathFlatteningIterator::next()
{
    x1 = x2;
    y1 = y2;

    float x3 = 0, y3 = 0, x4 = 0, y4 = 0;
    int depth = 0;

    for (;;)
    {
        float type;

        // An empty stack means the previous element is used up, so a new one is read from the
        // path; pending curve pieces have to come out first to keep the segments in order.
        if (stackPos == stackBase)
        {
            if (index >= numPoints)
                return false;

            type = points[index++];
            depth = 0;

            int numPairs = 0;
            if (type == Path::moveMarker || type == Path::lineMarker)
                numPairs = 1;
            else if (type == Path::quadMarker)
                numPairs = 2;
            else if (type == Path::cubicMarker)
                numPairs = 3;

            // An element cut short ends the walk before any of its points is read. Moving index to
            // the end makes later calls return false too, and x2, y2 still hold the last point
            // reached.
            if (index + numPairs * 2 > numPoints)
            {
                index = numPoints;
                return false;
            }

            if (numPairs > 0)
            {
                x2 = points[index++];
                y2 = points[index++];
                if (!isIdentityTransform)
                    transform.transformPoint(x2, y2);
            }

            if (numPairs > 1)
            {
                x3 = points[index++];
                y3 = points[index++];
                if (!isIdentityTransform)
                    transform.transformPoint(x3, y3);
            }

            if (numPairs > 2)
            {
                x4 = points[index++];
                y4 = points[index++];
                if (!isIdentityTransform)
                    transform.transformPoint(x4, y4);
            }
        }
        else
        {
            // Values pop in the reverse of the order they were pushed: marker, depth (curves
            // only), then the points from first to last, x before y. Any new push sequence must
            // mirror this.
            type = *--stackPos;

            if (type == Path::quadMarker || type == Path::cubicMarker)
                depth = (int) *--stackPos;

            if (type != Path::closeSubPathMarker)
            {
                x2 = *--stackPos;
                y2 = *--stackPos;

                if (type == Path::quadMarker || type == Path::cubicMarker)
                {
                    x3 = *--stackPos;
                    y3 = *--stackPos;
                }

                if (type == Path::cubicMarker)
                {
                    x4 = *--stackPos;
                    y4 = *--stackPos;
                }
            }
        }

        if (type == Path::lineMarker)
        {
            ++subPathIndex;

            // A line is the closing one only if no curve pieces wait on the stack, a close marker
            // follows and it ends exactly on the sub-path's start. With points (0,0), (10,0),
            // (10,10), (0,0) and a close, the third line carries the flag and the marker adds no
            // segment.
            closesSubPath = (stackPos == stackBase && index < numPoints && points[index] == Path::closeSubPathMarker
                             && x2 == subPathCloseX && y2 == subPathCloseY)
                                ? 1
                                : 0;
            return true;
        }

        if (type == Path::quadMarker)
        {
            ensureStackSpace(12);

            // Sum of the squared legs of the control polygon, which needs no square root. For
            // (0,0), (20,0), (20,20) it is 400 + 400 = 800; with a tolerance of 9 the limit is 81,
            // so the curve is split.
            const float dist = squared(x1 - x2) + squared(y1 - y2) + squared(x2 - x3) + squared(y2 - y3);

            // An infinite distance would pass the first test at every level, hence the finite
            // check. With depth stopping at 12, one curve gives at most 4096 flat pieces.
            if (dist > toleranceSquared && std::isfinite(dist) && depth < maxSubdivisionDepth)
            {
                // Halving by midpoints: (m1, m) controls the first half and (m2, end) the second.
                // The second half is pushed first so that the first half pops first and starts at
                // the unchanged x1, y1.
                const float m1x = (x1 + x2) * 0.5f, m1y = (y1 + y2) * 0.5f;
                const float m2x = (x2 + x3) * 0.5f, m2y = (y2 + y3) * 0.5f;
                const float mx = (m1x + m2x) * 0.5f, my = (m1y + m2y) * 0.5f;

                *stackPos++ = y3;
                *stackPos++ = x3;
                *stackPos++ = m2y;
                *stackPos++ = m2x;
                *stackPos++ = (float) (depth + 1);
                *stackPos++ = Path::quadMarker;

                *stackPos++ = my;
                *stackPos++ = mx;
                *stackPos++ = m1y;
                *stackPos++ = m1x;
                *stackPos++ = (float) (depth + 1);
                *stackPos++ = Path::quadMarker;
            }
            else
            {
                // A flat piece becomes two lines that meet at the curve's own midpoint.
                const float mx = ((x1 + x2) * 0.5f + (x2 + x3) * 0.5f) * 0.5f;
                const float my = ((y1 + y2) * 0.5f + (y2 + y3) * 0.5f) * 0.5f;

                *stackPos++ = y3;
                *stackPos++ = x3;
                *stackPos++ = Path::lineMarker;

                *stackPos++ = my;
                *stackPos++ = mx;
                *stackPos++ = Path::lineMarker;
            }

            continue;
        }

        if (type == Path::cubicMarker)
        {
            ensureStackSpace(16);

            const float dist = squared(x1 - x2) + squared(y1 - y2) + squared(x2 - x3) + squared(y2 - y3)
                               + squared(x3 - x4) + squared(y3 - y4);

            // The same midpoint scheme one level deeper: m1 and m4 are the controls of the first
            // half, m5 and m3 those of the second. A flat cubic uses m4 and m5 directly, giving
            // three lines of which the middle one touches the curve at its midpoint.
            const float m1x = (x1 + x2) * 0.5f, m1y = (y1 + y2) * 0.5f;
            const float m2x = (x2 + x3) * 0.5f, m2y = (y2 + y3) * 0.5f;
            const float m3x = (x3 + x4) * 0.5f, m3y = (y3 + y4) * 0.5f;
            const float m4x = (m1x + m2x) * 0.5f, m4y = (m1y + m2y) * 0.5f;
            const float m5x = (m2x + m3x) * 0.5f, m5y = (m2y + m3y) * 0.5f;

            if (dist > toleranceSquared && std::isfinite(dist) && depth < maxSubdivisionDepth)
            {
                const float mx = (m4x + m5x) * 0.5f, my = (m4y + m5y) * 0.5f;

                *stackPos++ = y4;
                *stackPos++ = x4;
                *stackPos++ = m3y;
                *stackPos++ = m3x;
                *stackPos++ = m5y;
                *stackPos++ = m5x;
                *stackPos++ = (float) (depth + 1);
                *stackPos++ = Path::cubicMarker;

                *stackPos++ = my;
                *stackPos++ = mx;
                *stackPos++ = m4y;
                *stackPos++ = m4x;
                *stackPos++ = m1y;
                *stackPos++ = m1x;
                *stackPos++ = (float) (depth + 1);
                *stackPos++ = Path::cubicMarker;
            }
            else
            {
                *stackPos++ = y4;
                *stackPos++ = x4;
                *stackPos++ = Path::lineMarker;

                *stackPos++ = m5y;
                *stackPos++ = m5x;
                *stackPos++ = Path::lineMarker;

                *stackPos++ = m4y;
                *stackPos++ = m4x;
                *stackPos++ = Path::lineMarker;
            }

            continue;
        }

        if (type == Path::closeSubPathMarker)
        {
            // Supplies the closing segment that the path leaves implicit. If the last line already
            // ended on the start point there is nothing to add, and the loop goes on to the next
            // element.
            if (x2 != subPathCloseX || y2 != subPathCloseY)
            {
                x1 = x2;
                y1 = y2;
                x2 = subPathCloseX;
                y2 = subPathCloseY;
                closesSubPath = 1;
                return true;
            }

            continue;
        }

        // a start marker (or an unknown float, which owns no points)
        if (type == Path::moveMarker)
        {
            // A move yields no segment; it resets the index, so the next line counts as 0, and
            // records the transformed start for later closing tests.
            subPathIndex = -1;
            subPathCloseX = x1 = x2;
            subPathCloseY = y1 = y2;
        }
    }
}

} // namespace VOKA
