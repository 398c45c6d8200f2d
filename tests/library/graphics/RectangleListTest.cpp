/*
 * Checks rectangle arithmetic and the region class that keeps a set of rectangles. Where the order
 * of pieces is part of the result, tests compare the exact list; elsewhere they compare the
 * covered cells or the total area, so that a different cut of the same region still passes. Adding
 * and subtracting keep the pieces free of overlaps, while the raw insert and append calls store
 * what they are given.
 */
#include "library/graphics/Path.h"
#include "library/graphics/RectangleList.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VOKA;

namespace
{
// Copies the pieces out in list order, so comparing two results also compares the order.
std::vector<Rectangle> contents(const RectangleList& list)
{
    std::vector<Rectangle> v;
    for (int i = 0; i < list.getNumRectangles(); ++i)
        v.push_back(list.getRectangle(i));
    return v;
}

// Sums the pieces one by one, so this equals the region's area only while no pieces overlap.
long long area(const RectangleList& list)
{
    long long a = 0;
    for (auto& r : contents(list))
        a += (long long) r.width * r.height;
    return a;
}

// pixel-by-pixel: the region covers exactly the cells where expected() is true, with no overlaps
template<typename Fn>
void expectCoverage(const RectangleList& list, int size, Fn expected)
{
    // Starts at -2 so that pieces reaching too far left or up are noticed as well. A cell hit
    // twice is an overlap, a cell missed is a gap.
    for (int y = -2; y < size; ++y)
        for (int x = -2; x < size; ++x)
        {
            int hits = 0;
            for (auto& r : contents(list))
                hits += r.contains(x, y) ? 1 : 0;
            // A failed ASSERT leaves this helper only; the calling test carries on.
            ASSERT_EQ(hits, expected(x, y) ? 1 : 0) << "at " << x << "," << y;
        }
}
} // namespace

TEST(Rectangle, Basics)
{
    EXPECT_TRUE(Rectangle(5, 5, 0, 10).isEmpty());
    const Rectangle r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(9, 9));
    EXPECT_FALSE(r.contains(10, 5));
    EXPECT_FALSE(r.contains(5, 10));

    // Touching edges keep the computed position and height with a width of 0: x is max(0, 10) =
    // 10, and min(10, 20) - 10 = 0. A real gap, as in the next check, gives an all-zero rectangle.
    EXPECT_EQ(r.getIntersection(Rectangle(10, 0, 10, 10)), Rectangle(10, 0, 0, 10));
    EXPECT_EQ(r.getIntersection(Rectangle(20, 20, 5, 5)), Rectangle(0, 0, 0, 0));
    EXPECT_EQ(r.getIntersection(Rectangle(5, -5, 10, 10)), Rectangle(5, 0, 5, 5));
    EXPECT_FALSE(r.intersects(Rectangle(10, 0, 10, 10)));
    EXPECT_TRUE(r.intersects(Rectangle(9, 9, 10, 10)));

    Rectangle e(0, 0, 15, 15);
    // The corner moves in by 10 on each axis, and the size 15 - 20 = -5 is held at 0.
    e.expand(-10, -10);
    EXPECT_EQ(e, Rectangle(10, 10, 0, 0));
    Rectangle g(5, 5, 2, 2);
    // Each side moves, so the width grows by twice the 2 and the height by twice the 1.
    g.expand(2, 1);
    EXPECT_EQ(g, Rectangle(3, 4, 6, 4));
    g.translate(-3, 1);
    EXPECT_EQ(g, Rectangle(0, 5, 6, 4));
}

TEST(RectangleList, AddKeepsNoOverlaps)
{
    RectangleList empty;
    empty.add(Rectangle(3, 3, 0, 0));
    EXPECT_EQ(empty.getNumRectangles(), 1); // the first rectangle is stored as given

    RectangleList list(Rectangle(5, 0, 10, 10));
    // Once the list holds something, an empty rectangle is dropped, and so is one that is already
    // covered.
    list.add(Rectangle(1, 1, 0, 5));
    EXPECT_EQ(list.getNumRectangles(), 1);
    list.add(Rectangle(6, 1, 3, 3));
    EXPECT_EQ(list.getNumRectangles(), 1);

    // Columns 5 to 9 are covered already, so just the uncovered left part, 5 wide, is appended.
    list.add(Rectangle(0, 0, 10, 10));
    ASSERT_EQ(list.getNumRectangles(), 2);
    EXPECT_EQ(list.getRectangle(1), Rectangle(0, 0, 5, 10));

    RectangleList cross;
    cross.add(Rectangle(0, 4, 12, 4));
    cross.add(Rectangle(4, 0, 4, 12));
    cross.add(Rectangle(2, 2, 8, 8));
    expectCoverage(cross, 14, [](int x, int y) {
        return (y >= 4 && y < 8 && x >= 0 && x < 12) || (x >= 4 && x < 8 && y >= 0 && y < 12)
               || (x >= 2 && x < 10 && y >= 2 && y < 10);
    });

    RectangleList both(list);
    both.add(cross);
    expectCoverage(both, 16, [&](int x, int y) { return list.containsPoint(x, y) || cross.containsPoint(x, y); });
}

TEST(RectangleList, SubtractOrder)
{
    RectangleList list(Rectangle(0, 0, 6, 6));
    list.subtract(Rectangle(2, 2, 2, 2));

    // The hole splits the square into right, lower, upper and left pieces, in that order. The side
    // pieces take the full height of 6, the other two just the hole's width.
    const std::vector<Rectangle> expected { { 4, 0, 2, 6 }, { 2, 4, 2, 2 }, { 2, 0, 2, 2 }, { 0, 0, 2, 6 } };
    EXPECT_EQ(contents(list), expected);

    list.subtract(Rectangle(-100, -100, 1000, 1000));
    EXPECT_EQ(list.getNumRectangles(), 0);
}

TEST(RectangleList, ClipTo)
{
    RectangleList list(Rectangle(0, 0, 10, 10));
    list.add(Rectangle(20, 0, 10, 10));

    RectangleList unchanged(list);
    // Clipping to an empty rectangle leaves the region as it was; it does not clear it.
    unchanged.clipTo(Rectangle(5, 5, 0, 3));
    EXPECT_EQ(contents(unchanged), contents(list));

    list.clipTo(Rectangle(5, 2, 20, 4));
    expectCoverage(list, 32,
                   [](int x, int y) { return y >= 2 && y < 6 && ((x >= 5 && x < 10) || (x >= 20 && x < 25)); });
    // The bounds run from 5 to 25 and so include the gap between the two pieces.
    EXPECT_EQ(list.getBounds(), Rectangle(5, 2, 20, 4));
}

TEST(RectangleList, Queries)
{
    RectangleList empty;
    EXPECT_FALSE(empty.containsRectangle(Rectangle(0, 0, 0, 0)));
    EXPECT_EQ(empty.getBounds(), Rectangle());
    EXPECT_EQ(empty.getRectangle(0), Rectangle());

    RectangleList list(Rectangle(0, 0, 10, 10));
    list.add(Rectangle(10, 0, 10, 10));
    // An index outside the list yields a default rectangle.
    EXPECT_EQ(list.getRectangle(-1), Rectangle());
    EXPECT_EQ(list.getRectangle(2), Rectangle());
    EXPECT_TRUE(list.containsRectangle(Rectangle(5, 2, 10, 5))); // spans both
    // Reaches x = 25 while the region ends at 20; partial cover is not enough.
    EXPECT_FALSE(list.containsRectangle(Rectangle(15, 5, 10, 2)));
    EXPECT_TRUE(list.containsPoint(19, 9));
    EXPECT_FALSE(list.containsPoint(20, 9));
    EXPECT_TRUE(list.intersectsRectangle(Rectangle(19, 9, 5, 5)));
    EXPECT_FALSE(list.intersectsRectangle(Rectangle(20, 0, 5, 5)));
    EXPECT_EQ(list.getBounds(), Rectangle(0, 0, 20, 10));

    // Raw inserts are neither merged nor checked for overlap. Index 0 goes in front; 99 and -1
    // both append, which puts them at 3 and 4.
    list.insertRaw(0, 1, 2, 3, 4);
    list.insertRaw(99, 5, 6, 7, 8);
    list.insertRaw(-1, 9, 9, 9, 9);
    EXPECT_EQ(list.getRectangle(0), Rectangle(1, 2, 3, 4));
    EXPECT_EQ(list.getRectangle(3), Rectangle(5, 6, 7, 8));
    EXPECT_EQ(list.getRectangle(4), Rectangle(9, 9, 9, 9));

    list.clear();
    EXPECT_EQ(list.getNumRectangles(), 0);
}

TEST(RectangleList, Consolidate)
{
    RectangleList stacked;
    stacked.appendRaw(0, 0, 10, 10);
    stacked.appendRaw(0, 10, 10, 10);
    stacked.consolidate();
    ASSERT_EQ(stacked.getNumRectangles(), 1);
    EXPECT_EQ(stacked.getRectangle(0), Rectangle(0, 0, 10, 20));

    RectangleList sideBySide;
    // The right-hand piece comes first, so merging must not depend on the list order.
    sideBySide.appendRaw(10, 0, 5, 10);
    sideBySide.appendRaw(0, 0, 10, 10);
    sideBySide.consolidate();
    ASSERT_EQ(sideBySide.getNumRectangles(), 1);
    EXPECT_EQ(sideBySide.getRectangle(0), Rectangle(0, 0, 15, 10));

    // a region cut into many pieces keeps its area and loses pieces
    RectangleList region(Rectangle(0, 0, 30, 30));
    // Cutting the centre out leaves four pieces and putting it back makes five, which together
    // still cover 900 cells.
    region.subtract(Rectangle(10, 10, 10, 10));
    region.add(Rectangle(10, 10, 10, 10));
    const long long before = area(region);
    const int piecesBefore = region.getNumRectangles();
    region.consolidate();
    EXPECT_EQ(area(region), before);
    EXPECT_LT(region.getNumRectangles(), piecesBefore);
    expectCoverage(region, 32, [](int x, int y) { return x >= 0 && x < 30 && y >= 0 && y < 30; });
}

TEST(RectangleList, ToPath)
{
    RectangleList list(Rectangle(0, 0, 10, 10));
    list.add(Rectangle(20, 0, 5, 5));
    const Path p(list.toPath());
    EXPECT_TRUE(p.contains(5, 5));
    // The path has one closed shape for each rectangle, and the gap between them at x = 15 stays
    // outside.
    EXPECT_TRUE(p.contains(22, 2));
    EXPECT_FALSE(p.contains(15, 5));
    // last rectangle first
    EXPECT_EQ(p.getElementData()[1], 20.0f);
}
