/*
 * Checks that outlines turned into sorted edge crossings give the right pixel coverage. A path
 * goes through addPath, which stores crossings on sub-lines, and iterate then announces a row
 * through startRow and passes its runs to blendRun. The recorder keeps those runs as a pixel map,
 * which the tests compare with levels worked out by hand. Other tests read the stored crossings
 * directly, with x in 1/256 of a pixel.
 */
#include "library/graphics/EdgeTable.h"
#include "library/graphics/Path.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace VOKA;

namespace
{
// Records every run; a pixel written twice in one pass is a fault.
struct CoverageRecorder
{
    std::map<std::pair<int, int>, int> pixels;
    // A run arriving before the first startRow lands on this far-off row instead of passing as row
    // 0.
    int currentRow = -1000000;
    int writes = 0;

    void startRow(int y) { currentRow = y; }

    // Level 0 is refused because at() returns 0 for a pixel no run reached, so a stored 0 would
    // look the same.
    void blendRun(int x, int width, int level)
    {
        EXPECT_GE(level, 1);
        EXPECT_LE(level, 255);
        EXPECT_GT(width, 0);

        for (int i = 0; i < width; ++i)
        {
            EXPECT_EQ(pixels.count({ x + i, currentRow }), 0u) << "pixel written twice";
            pixels[{ x + i, currentRow }] = level;
            ++writes;
        }
    }

    int at(int x, int y) const
    {
        auto it = pixels.find({ x, y });
        return it == pixels.end() ? 0 : it->second;
    }
};

// The row clip equals the table's own range, so only the x clip can cut pixels here. Right and
// bottom limits are exclusive: clipRight 18 leaves x = 17 as the last pixel.
CoverageRecorder fill(const Path& p, int top, int height, int shift, int clipLeft = -1000, int clipRight = 1000,
                      const AffineTransform& t = AffineTransform::identity)
{
    EdgeTable table(top, height, shift, 10);
    table.addPath(p, t);
    CoverageRecorder r;
    table.iterate(r, clipLeft, top, clipRight, top + height, 0);
    return r;
}
} // namespace

TEST(EdgeTable, SquareIsExact)
{
    Path square;
    square.addRectangle(10, 10, 10, 10);

    // Shift 2 splits a row into 4 sub-lines of weight 64. Inside the square they add up to 256,
    // yet the level handed out must stop at 255.
    const auto r = fill(square, 0, 40, 2);
    EXPECT_EQ((int) r.pixels.size(), 100);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            EXPECT_EQ(r.at(x, y), 255) << x << "," << y;

    // shift 4, as glyphs use it
    const auto g = fill(square, 0, 40, 4);
    EXPECT_EQ((int) g.pixels.size(), 100);
    EXPECT_EQ(g.at(10, 10), 255);
}

TEST(EdgeTable, HalfPixelShiftGivesHalfCoverage)
{
    Path square;
    square.addRectangle(10.5f, 10, 10, 10);

    // The left edge at 10.5 is stored as 2688, the middle of pixel 10, and the right edge at 20.5
    // halves pixel 20 in the same way.
    const auto r = fill(square, 0, 40, 2);
    for (int y = 10; y < 20; ++y)
    {
        EXPECT_NEAR(r.at(10, y), 128, 1);
        EXPECT_NEAR(r.at(20, y), 128, 1);
        for (int x = 11; x < 20; ++x)
            EXPECT_EQ(r.at(x, y), 255);
    }
    EXPECT_EQ(r.at(9, 12), 0);
    EXPECT_EQ(r.at(21, 12), 0);

    // a half-row shift: top and bottom rows half covered (2 of 4 sub-lines)
    Path low;
    low.addRectangle(10, 10.5f, 10, 10);
    const auto v = fill(low, 0, 40, 2);
    EXPECT_EQ(v.at(10, 10), 127);
    EXPECT_EQ(v.at(15, 10), 128);
    EXPECT_EQ(v.at(15, 20), 128);
    EXPECT_EQ(v.at(15, 15), 255);
}

TEST(EdgeTable, WindingRules)
{
    Path squares;
    squares.addRectangle(0, 0, 10, 10);
    squares.addRectangle(5, 0, 10, 10);

    const auto nonZero = fill(squares, 0, 10, 2);
    for (int x = 0; x < 15; ++x)
        EXPECT_EQ(nonZero.at(x, 5), 255) << x;

    squares.setNonZeroWinding(false);
    const auto evenOdd = fill(squares, 0, 10, 2);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(evenOdd.at(x, 5), 255);
    for (int x = 5; x < 10; ++x)
        EXPECT_EQ(evenOdd.at(x, 5), 0) << x;
    for (int x = 10; x < 15; ++x)
        EXPECT_EQ(evenOdd.at(x, 5), 255);

    // opposite directions cancel under the non-zero rule
    Path hole;
    hole.addRectangle(0, 0, 10, 10);
    hole.startNewSubPath(3, 3);
    // This side runs downwards and the one at x = 7 upwards, the reverse of the outer square, so
    // the windings at x = 5 sum to 0. At x = 1 only the outer square counts.
    hole.lineTo(3, 7);
    hole.lineTo(7, 7);
    hole.lineTo(7, 3);
    hole.closeSubPath();
    const auto h = fill(hole, 0, 10, 2);
    EXPECT_EQ(h.at(5, 5), 0);
    EXPECT_EQ(h.at(1, 5), 255);
}

TEST(EdgeTable, AddEdgePointGrowsAndKeepsOrder)
{
    EdgeTable table(0, 2, 2, 10);
    // x falls from 1000 to 910, so each new point belongs before those already stored. Ten points
    // fill the starting capacity exactly and the eleventh forces it to grow.
    for (int i = 0; i < 10; ++i)
        table.addEdgePoint(1000 - i * 10, 3, i);
    EXPECT_EQ(table.getMaxEdgesPerLine(), 10);

    table.addEdgePoint(500, 3, 99);
    EXPECT_EQ(table.getMaxEdgesPerLine(), 20);
    ASSERT_EQ(table.getNumEdgesOnSubLine(3), 11);
    for (int e = 1; e < 11; ++e)
        EXPECT_LE(table.getEdgeX(3, e - 1), table.getEdgeX(3, e));
    EXPECT_EQ(table.getEdgeX(3, 0), 500);
    EXPECT_EQ(table.getEdgeX(3, 10), 1000);

    table.addEdgePoint(700, 5, 1);
    table.addEdgePoint(700, 5, 2);
    // With equal x the winding values serve as labels: the point added first must stay first.
    EXPECT_EQ(table.getEdgeWinding(5, 0), 1);
    EXPECT_EQ(table.getEdgeWinding(5, 1), 2);

    EdgeTable copy(table);
    copy.shrinkToFit();
    EXPECT_EQ(copy.getMaxEdgesPerLine(), 11);
    EXPECT_EQ(copy.getEdgeX(3, 10), 1000);
    EXPECT_EQ(copy.getEdgeWinding(5, 1), 2);

    table.addEdgePoint(1, 99, 1); // out of range: ignored
    table.addEdgePoint(1, -1, 1);
    EXPECT_EQ(table.getNumEdgesOnSubLine(99), 0);
}

TEST(EdgeTable, SegmentsOutsideOrFlatAddNothing)
{
    EdgeTable table(10, 10, 2, 10);
    Path p;
    p.startNewSubPath(0, 12);
    p.lineTo(50, 12);    // horizontal
    p.lineTo(50, 12.1f); // shorter than a sub-line
    p.startNewSubPath(0, 0);
    p.lineTo(0, 5); // above
    p.startNewSubPath(0, 25);
    p.lineTo(0, 40); // below
    table.addPath(p, AffineTransform::identity);
    for (int s = 0; s < table.getNumSubLines(); ++s)
        EXPECT_EQ(table.getNumEdgesOnSubLine(s), 0);

    Path crossing;
    crossing.startNewSubPath(4, 0);
    crossing.lineTo(4, 100);
    table.addPath(crossing, AffineTransform::identity);
    for (int s = 0; s < table.getNumSubLines(); ++s)
    {
        // The line crosses all 40 sub-lines (10 rows of 4) once each. Its weight is 256 / 4 = 64,
        // negative for a segment drawn downwards.
        ASSERT_EQ(table.getNumEdgesOnSubLine(s), 1);
        EXPECT_EQ(table.getEdgeX(s, 0), 4 * 256);
        EXPECT_EQ(table.getEdgeWinding(s, 0), -64);
    }
}

TEST(EdgeTable, ClippingKeepsLevels)
{
    Path square;
    square.addRectangle(10, 0, 10, 4);

    const auto r = fill(square, 0, 4, 2, 15, 18);
    EXPECT_EQ(r.at(14, 1), 0);
    EXPECT_EQ(r.at(15, 1), 255); // crossings left of the clip still count
    EXPECT_EQ(r.at(17, 1), 255);
    EXPECT_EQ(r.at(18, 1), 0);
    EXPECT_EQ((int) r.pixels.size(), 3 * 4);

    // rows clipped to the box handed to iterate
    EdgeTable table(0, 4, 2, 10);
    table.addPath(square, AffineTransform::identity);
    CoverageRecorder rows;
    table.iterate(rows, 0, 1, 100, 3, 0);
    EXPECT_EQ((int) rows.pixels.size(), 10 * 2);

    // xOffset moves the whole row
    CoverageRecorder moved;
    // The offset is in 1/256 pixel, so 5 * 256 moves the square from x 10..19 to 15..24.
    table.iterate(moved, 0, 0, 100, 4, 5 * 256);
    EXPECT_EQ(moved.at(15, 0), 255);
    EXPECT_EQ(moved.at(24, 0), 255);
    EXPECT_EQ(moved.at(25, 0), 0);
}

TEST(EdgeTable, NonFiniteAndHugeInputDoesNotCrash)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    Path p;
    p.addRectangle(10, 10, 10, 10);
    p.startNewSubPath(nan, 0);
    p.lineTo(5, 30);
    p.startNewSubPath(0, -inf);
    p.lineTo(inf, inf);
    p.closeSubPath();
    p.startNewSubPath(-3.0e38f, -3.0e38f);
    p.lineTo(3.0e38f, 3.0e38f);
    p.lineTo(3.0e38f, -3.0e38f);
    p.closeSubPath();
    p.quadraticTo(1.0e35f, 1.0e35f, 0, 0);

    EdgeTable table(0, 40, 2, 10);
    table.addPath(p, AffineTransform::identity);
    CoverageRecorder r;
    table.iterate(r, 0, 0, 40, 40, 0);
    // Bad points must not cost the whole path: something still has to be drawn. The recorder also
    // keeps checking level range and double writes on this input.
    EXPECT_GT(r.writes, 0);

    // the same under a zoom that overflows every coordinate
    EdgeTable zoomed(0, 40, 2, 10);
    // 3.0e38 times 1.0e30 is beyond the range of a float. No pixel count is expected afterwards,
    // only that the calls return and that runs, if there are some, pass the recorder's checks.
    zoomed.addPath(p, AffineTransform().scaled(1.0e30f, 1.0e30f));
    CoverageRecorder z;
    zoomed.iterate(z, 0, 0, 40, 40, 0);
    SUCCEED();
}
