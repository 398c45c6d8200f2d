#pragma once

#include "library/core/Types.h"
#include "library/graphics/AffineTransform.h"

#include <cstdlib>
#include <new>

namespace VOKA
{

class Path;

/** The scan converter behind filled shapes and glyphs.

    Each pixel row is split into 2^subLineShift sub-lines; each sub-line keeps
    its crossings (x in 1/256 pixel, signed winding weight) sorted by x.

    A receiver for iterate() offers:
        void startRow (int y);
        void blendRun (int x, int width, int level);   // level 1..255
*/
class EdgeTable
{
public:
    EdgeTable(int top, int height, int subLineShift, int maxEdgesPerLine);
    EdgeTable(const EdgeTable& other);
    EdgeTable& operator=(const EdgeTable&) = delete;
    ~EdgeTable();

    int getTop() const noexcept { return top; }
    int getHeight() const noexcept { return height; }
    int getSubLineShift() const noexcept { return subLineShift; }
    int getMaxEdgesPerLine() const noexcept { return maxEdgesPerLine; }
    int getNumSubLines() const noexcept { return numSubLines; }

    /** The number of crossings on a sub-line (0 for one out of range). */
    int getNumEdgesOnSubLine(int subLine) const noexcept;

    /** The crossing's x and winding; the indexes must be in range. */
    int getEdgeX(int subLine, int edgeIndex) const noexcept;
    int getEdgeWinding(int subLine, int edgeIndex) const noexcept;

    void setMaxEdgesPerLine(int newMaximum);
    void shrinkToFit();

    /** Inserts one crossing, keeping the sub-line sorted; equal x goes after. */
    void addEdgePoint(int x, int subLine, int winding);

    /** Adds every segment of the transformed, flattened path. */
    void addPath(const Path& path, const AffineTransform& transform);

    /** Hands the coverage of each row in [clipTop, clipBottom) to the receiver. */
    template<class Receiver>
    void iterate(Receiver& receiver, int clipLeft, int clipTop, int clipRight, int clipBottom, int xOffset) const;

private:
    int32* table;
    int32 top;
    int32 height;
    int32 maxEdgesPerLine;
    int32 lineStride;
    int32 subLineShift;
    int32 numSubLines;

    static int32* allocateTable(int numSubLines, int lineStride);
};

//==============================================================================
template<class Receiver>
void EdgeTable::iterate(Receiver& receiver, int clipLeft, int clipTop, int clipRight, int clipBottom, int xOffset) const
{
    const int firstRow = clipTop > top ? clipTop : top;
    const int lastRow = (clipBottom < top + height ? clipBottom : top + height) - 1;

    if (firstRow > lastRow || table == nullptr)
        return;

    const int subLinesPerRow = 1 << subLineShift;

    struct Scratch
    {
        int32* data = nullptr;
        ~Scratch() { std::free(data); }
    } buffer;

    int capacity = 128;
    buffer.data = static_cast<int32*>(std::malloc(sizeof(int32) * 2 * (size_t) capacity));

    if (buffer.data == nullptr)
        throw std::bad_alloc();

    int32* scratch = buffer.data;

    for (int y = firstRow; y <= lastRow; ++y)
    {
        int num = 0;
        const int32* line = table + (size_t) ((y - top) << subLineShift) * (size_t) lineStride;

        for (int s = 0; s < subLinesPerRow; ++s, line += lineStride)
        {
            const int count = line[0];

            if (num + count > capacity)
            {
                int newCapacity = capacity;
                while (num + count > newCapacity)
                    newCapacity *= 2;

                int32* grown = static_cast<int32*>(std::realloc(scratch, sizeof(int32) * 2 * (size_t) newCapacity));

                if (grown == nullptr)
                    throw std::bad_alloc();

                buffer.data = scratch = grown;
                capacity = newCapacity;
            }

            for (int e = 0; e < count; ++e)
            {
                const int32 x = line[1 + e * 2];
                const int32 w = line[2 + e * 2];

                int pos = num;
                while (pos > 0 && scratch[(pos - 1) * 2] > x)
                {
                    scratch[pos * 2] = scratch[(pos - 1) * 2];
                    scratch[pos * 2 + 1] = scratch[(pos - 1) * 2 + 1];
                    --pos;
                }

                scratch[pos * 2] = x;
                scratch[pos * 2 + 1] = w;
                ++num;
            }
        }

        if (num < 2)
            continue;

        receiver.startRow(y);

        // 64-bit so that stacks of many overlapping edges cannot overflow
        int64 coverage = 0;
        int64 sum = 0;
        int npx = 0;
        bool rowEnded = false;

        for (int i = 0; i < num - 1; ++i)
        {
            sum += scratch[i * 2 + 1];
            const int64 level = sum < 0 ? -sum : sum;
            const int X = scratch[i * 2] + xOffset;
            const int NX = scratch[i * 2 + 2] + xOffset;
            const int px = X >> 8;
            npx = NX >> 8;

            if (npx == px)
            {
                coverage += (NX - X) * level;
                continue;
            }

            coverage = (coverage + (255 - (X & 255)) * level) >> 8;
            if (coverage > 255)
                coverage = 255;

            if (px >= clipRight)
            {
                rowEnded = true;
                break;
            }

            if (px >= clipLeft && coverage > 0)
                receiver.blendRun(px, 1, (int) coverage);

            if (px + 1 >= clipRight)
            {
                rowEnded = true;
                break;
            }

            if (level > 0 && px + 1 < npx)
            {
                const int runStart = px + 1 > clipLeft ? px + 1 : clipLeft;
                const int runEnd = npx < clipRight ? npx : clipRight;

                if (runEnd > runStart)
                    receiver.blendRun(runStart, runEnd - runStart, level < 255 ? (int) level : 255);
            }

            coverage = (NX & 255) * level;
        }

        if (!rowEnded && coverage > 0)
        {
            coverage >>= 8;
            if (coverage > 255)
                coverage = 255;

            // writers take levels from 1: a zero remainder would still touch the pixel
            if (coverage > 0 && npx >= clipLeft && npx < clipRight)
                receiver.blendRun(npx, 1, (int) coverage);
        }
    }
}

} // namespace VOKA
