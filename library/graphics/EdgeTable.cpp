/*
 * Turns path outlines into a table of sorted edge crossings. addPath() flattens a path into
 * segments, works out where each one crosses the sub-lines and passes the crossings to
 * addEdgePoint(), which grows the table through setMaxEdgesPerLine() when a sub-line is full. The
 * table is one block of numSubLines records, each lineStride ints long: a count, then pairs of x
 * and winding. Growth replaces that block, so pointers into it must not be kept across an
 * addEdgePoint() call.
 */
#include "library/graphics/EdgeTable.h"

#include "library/graphics/FloatToInt.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathFlatteningIterator.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace VOKA
{

namespace
{
// Crossings are kept within about two million pixels of the origin: far
// outside any image, yet small enough that the fixed-point sums in
// iterate() cannot overflow. The clamp keeps their order, so visible
// coverage stays right.
constexpr float maxFixedX = (float) (1 << 29);

// Sub-line positions are clamped before conversion for the same reason.
constexpr float maxScaledY = (float) (1 << 30);

// A finite coordinate whose product with the scale overflows to infinity still comes back as the
// limit with its sign.
inline float clampFloat(float v, float limit) noexcept { return v < -limit ? -limit : (v > limit ? limit : v); }
} // namespace

int32* EdgeTable::allocateTable(int numLines, int stride)
{
    const size_t count = (size_t) numLines * (size_t) stride;

    // calloc may return null for zero bytes, which would look like a failed allocation; a table
    // without sub-lines is therefore null by rule.
    if (count == 0)
        return nullptr;

    if (count > std::numeric_limits<size_t>::max() / sizeof(int32))
        throw std::bad_alloc();

    auto* t = static_cast<int32*>(std::calloc(count, sizeof(int32)));

    if (t == nullptr)
        throw std::bad_alloc();

    return t;
}

EdgeTable::EdgeTable(int topValue, int heightValue, int shift, int maxEdges)
    : table(nullptr), top(topValue), height(heightValue > 0 ? heightValue : 0),
      maxEdgesPerLine(maxEdges > 0 ? maxEdges : 1), lineStride(0), subLineShift(jlimit(0, 8, shift)), numSubLines(0)
{
    // The shift is done in 64 bits so the test itself cannot overflow: at shift 8, a height of
    // 8388608 gives 2^31 sub-lines and is refused.
    if ((int64) height << subLineShift > std::numeric_limits<int32>::max())
        throw std::bad_alloc();

    numSubLines = height << subLineShift;
    lineStride = maxEdgesPerLine * 2 + 1;
    table = allocateTable(numSubLines, lineStride);
}

EdgeTable::EdgeTable(const EdgeTable& other)
    : table(nullptr), top(other.top), height(other.height), maxEdgesPerLine(other.maxEdgesPerLine),
      lineStride(other.lineStride), subLineShift(other.subLineShift), numSubLines(other.numSubLines)
{
    table = allocateTable(numSubLines, lineStride);

    if (table != nullptr)
        std::memcpy(table, other.table, sizeof(int32) * (size_t) numSubLines * (size_t) lineStride);
}

EdgeTable::~EdgeTable() { std::free(table); }

int EdgeTable::getNumEdgesOnSubLine(int subLine) const noexcept
{
    if (subLine < 0 || subLine >= numSubLines)
        return 0;

    return table[(size_t) subLine * (size_t) lineStride];
}

int EdgeTable::getEdgeX(int subLine, int edgeIndex) const noexcept
{
    return table[(size_t) subLine * (size_t) lineStride + 1 + (size_t) edgeIndex * 2];
}

int EdgeTable::getEdgeWinding(int subLine, int edgeIndex) const noexcept
{
    return table[(size_t) subLine * (size_t) lineStride + 2 + (size_t) edgeIndex * 2];
}

void EdgeTable::setMaxEdgesPerLine(int newMaximum)
{
    // never below what a sub-line already holds
    for (int s = 0; s < numSubLines; ++s)
        if (table[(size_t) s * (size_t) lineStride] > newMaximum)
            newMaximum = table[(size_t) s * (size_t) lineStride];

    if (newMaximum < 1)
        newMaximum = 1;

    if (newMaximum == maxEdgesPerLine)
        return;

    if ((int64) newMaximum * 2 + 1 > std::numeric_limits<int32>::max())
        throw std::bad_alloc();

    const int newStride = newMaximum * 2 + 1;
    // Allocated before the old block is freed, so a throw here leaves the table unchanged.
    int32* newTable = allocateTable(numSubLines, newStride);

    for (int s = 0; s < numSubLines; ++s)
    {
        const int32* src = table + (size_t) s * (size_t) lineStride;
        int32* dst = newTable + (size_t) s * (size_t) newStride;
        // Copies the count and the pairs in use; the rest of the record is already zero from
        // calloc.
        std::memcpy(dst, src, sizeof(int32) * (size_t) (src[0] * 2 + 1));
    }

    std::free(table);
    table = newTable;
    maxEdgesPerLine = newMaximum;
    lineStride = newStride;
}

void EdgeTable::shrinkToFit()
{
    int largest = 0;

    for (int s = 0; s < numSubLines; ++s)
        if (table[(size_t) s * (size_t) lineStride] > largest)
            largest = table[(size_t) s * (size_t) lineStride];

    setMaxEdgesPerLine(largest);
}

void EdgeTable::addEdgePoint(int x, int subLine, int winding)
{
    if (subLine < 0 || subLine >= numSubLines)
        return;

    if (table[(size_t) subLine * (size_t) lineStride] >= maxEdgesPerLine)
        setMaxEdgesPerLine(maxEdgesPerLine + 10);

    // Taken after the growth step, which may have moved the table. The loop then shifts larger
    // crossings up one pair: with x at 100 and 300, inserting 200 moves 300 to the third pair and
    // writes 200 into the second.
    int32* line = table + (size_t) subLine * (size_t) lineStride;
    int n = line[0];

    while (n > 0 && line[n * 2 - 1] > x)
    {
        line[n * 2 + 1] = line[n * 2 - 1];
        line[n * 2 + 2] = line[n * 2];
        --n;
    }

    line[n * 2 + 1] = x;
    line[n * 2 + 2] = winding;
    ++line[0];
}

void EdgeTable::addPath(const Path& path, const AffineTransform& transform)
{
    const float scale = (float) (1 << subLineShift);
    // The weights of one pixel row add up to 256 for full coverage: at shift 2 there are 4
    // sub-lines of weight 64.
    const int weight = 256 >> subLineShift;
    const int64 topSubLine = (int64) top * (int64) (1 << subLineShift); // top may be negative

    PathFlatteningIterator it(path, transform, 9.0f);

    while (it.next())
    {
        const float x1 = it.x1, y1 = it.y1, x2 = it.x2, y2 = it.y2;

        // a segment from hostile data or extreme zoom has no position to scan
        if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)))
            continue;

        // Positions count from the table's first sub-line. With shift 2 and top 10, y = 12.5
        // becomes 50 - 40 = 10. The subtraction is 64-bit because topSubLine can exceed the int
        // range.
        const int64 s1 = (int64) roundFloatToInt(clampFloat(y1 * scale, maxScaledY)) - topSubLine;
        const int64 s2 = (int64) roundFloatToInt(clampFloat(y2 * scale, maxScaledY)) - topSubLine;

        // A segment that crosses no sub-line adds nothing, and skipping it keeps the slope's
        // divisor from being zero.
        if (s1 == s2)
            continue;

        // Change of x, in 1/256 pixel, per sub-line: going from x 10 to 14 over 8 sub-lines gives
        // 128, half a pixel.
        const float slope = (x2 - x1) * 256.0f / (float) (s2 - s1);

        int64 first, last;
        int winding;

        // The sign records the direction, negative for growing y. The last sub-line is left out so
        // that two segments meeting there do not both count it.
        if (s1 <= s2)
        {
            winding = -weight;
            first = s1;
            last = s2 - 1;
        }
        else
        {
            winding = weight;
            first = s2;
            last = s1 - 1;
        }

        if (first < 0)
            first = 0;
        if (last > numSubLines - 1)
            last = numSubLines - 1;

        for (int64 s = first; s <= last; ++s)
        {
            // Measured from the unclipped start s1, so cutting off sub-lines above the table does
            // not shift the edge sideways.
            const float fx = x1 * 256.0f + slope * (float) (s - s1);
            addEdgePoint(roundFloatToInt(clampFloat(fx, maxFixedX)), (int) s, winding);
        }
    }

    // For the even-odd rule the signs are made to alternate along each sub-line, so the running
    // sum goes w, 0, w, 0 whatever the directions were. This covers the whole table, including
    // crossings added before this call.
    if (!path.isUsingNonZeroWinding())
    {
        for (int s = 0; s < numSubLines; ++s)
        {
            int32* line = table + (size_t) s * (size_t) lineStride;
            const int n = line[0];

            for (int e = 0; e < n; ++e)
            {
                const int w = line[2 + e * 2] < 0 ? -line[2 + e * 2] : line[2 + e * 2];
                line[2 + e * 2] = (e & 1) == 0 ? w : -w;
            }
        }
    }
}

} // namespace VOKA
