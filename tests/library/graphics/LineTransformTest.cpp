/*
 * Checks lines, affine transforms and placement flags against small hand-worked coordinates. Line
 * results go through expectPoint, which allows for float rounding, while transforms change x and y
 * in place, so those tests set both again before a new case. Degenerate input has its own cases:
 * lines of zero length, parallel lines and a matrix without an inverse must still give defined,
 * finite results.
 */
#include "library/graphics/AffineTransform.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Line.h"
#include "library/graphics/Path.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VOKA;

namespace
{
constexpr float pi = 3.14159265f;

void expectPoint(Point p, float x, float y, float tolerance = 1e-5f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}
} // namespace

TEST(Line, Measures)
{
    const Line line(0, 0, 10, 0);
    EXPECT_FLOAT_EQ(line.getLength(), 10.0f);
    // Angles count from the positive y axis: a line along x gives pi / 2, one along y gives 0.
    EXPECT_FLOAT_EQ(line.getAngle(), pi / 2);
    EXPECT_FLOAT_EQ(Line(0, 0, 0, 5).getAngle(), 0.0f);
    // The second argument is an offset at right angles to the line; for a line along positive x, 2
    // moves the point to y = 2.
    expectPoint(line.getPointAlongLine(5, 2), 5, 2);
    expectPoint(line.getPointAlongLine(4), 4, 0);
    expectPoint(line.getPointAlongLineProportionally(0.25f), 2.5f, 0);
    EXPECT_FLOAT_EQ(line.getDistanceFromLine(5, 3), 3.0f);
    // The distance is to the segment, not to the endless line: (15, 0) is 5 past the end, and (-3,
    // 4) is the hypotenuse of 3 and 4 from the start.
    EXPECT_FLOAT_EQ(line.getDistanceFromLine(15, 0), 5.0f);
    EXPECT_FLOAT_EQ(line.getDistanceFromLine(-3, 4), 5.0f);
    EXPECT_FLOAT_EQ(line.findNearestProportion(2.5f, 7), 0.25f);
    EXPECT_FLOAT_EQ(line.findNearestProportion(20, 0), 1.0f);

    const Line shortened(line.withShortenedStart(3));
    expectPoint(shortened.getStart(), 3, 0);
    expectPoint(line.withShortenedEnd(4).getEnd(), 6, 0);

    // Taking 20 off a line of length 10 stops at the far end instead of turning the line round.
    const Line gone(line.withShortenedStart(20));
    expectPoint(gone.getStart(), 10, 0);
    expectPoint(gone.getEnd(), 10, 0);
}

TEST(Line, ZeroLengthGivesStartPoint)
{
    // With no direction to divide out, each result falls back to the start point and must not
    // become NaN.
    const Line dot(3, 4, 3, 4);
    EXPECT_EQ(dot.findNearestProportion(9, 9), 0.0f);
    expectPoint(dot.getPointAlongLine(5, 2), 3, 4);
    expectPoint(dot.getPointAlongLine(5), 3, 4);

    const Line a(dot.withShortenedStart(1)), b(dot.withShortenedEnd(1));
    for (auto p : { a.getStart(), a.getEnd(), b.getStart(), b.getEnd() })
    {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        expectPoint(p, 3, 4);
    }

    EXPECT_FLOAT_EQ(dot.getDistanceFromLine(6, 8), 5.0f);
}

TEST(Line, Intersections)
{
    struct Case
    {
        float x1, y1, x2, y2, x3, y3, x4, y4;
        bool hit;
        float ix, iy;
    };
    // ix and iy are set on a miss too. Row two gives (5, 0), where the endless lines would cross;
    // in the last row A is a single point, so the result is halfway from (0, 0) to B's start (1,
    // 1).
    const Case cases[] = {
        { 0, 0, 10, 0, 10, 0, 10, 10, true, 10, 0 }, // shared point
        { 0, 0, 10, 0, 5, 5, 5, 15, false, 5, 0 },   // lines cross outside B
        { 0, 0, 10, 10, 0, 10, 10, 0, true, 5, 5 },
        { 0, 0, 10, 0, 0, 1, 10, 1, false, 5, 0.5f }, // parallel: halfway between A's end and B's start
        { 0, 0, 0, 0, 1, 1, 2, 2, false, 0.5f, 0.5f },
    };

    for (auto& c : cases)
    {
        // Values that no case expects, so an output left unwritten fails.
        float ix = -99, iy = -99;
        EXPECT_EQ(Line::findIntersection(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, ix, iy), c.hit);
        EXPECT_NEAR(ix, c.ix, 1e-5);
        EXPECT_NEAR(iy, c.iy, 1e-5);
    }

    float ix, iy;
    EXPECT_TRUE(Line(0, 0, 10, 10).intersects(Line(10, 0, 0, 10), ix, iy));
    expectPoint(Point(ix, iy), 5, 5);
}

TEST(Line, ClipToPath)
{
    Path square;
    square.addRectangle(0, 0, 10, 10);

    // With true the part outside the path is kept. Nothing of this line is outside, so it
    // collapses to (0, 0); the return value says that the line was changed.
    Line inside(2, 2, 8, 8);
    EXPECT_TRUE(inside.clipToPath(square, true));
    expectPoint(inside.getStart(), 0, 0);
    expectPoint(inside.getEnd(), 0, 0);

    Line kept(2, 2, 8, 8);
    EXPECT_FALSE(kept.clipToPath(square, false));
    expectPoint(kept.getEnd(), 8, 8);

    // The line leaves the square at x = 10, which becomes the new end, or the new start when the
    // outside part is kept.
    Line crossing(5, 5, 20, 5);
    EXPECT_TRUE(crossing.clipToPath(square, false));
    expectPoint(crossing.getStart(), 5, 5);
    expectPoint(crossing.getEnd(), 10, 5);

    Line outsidePart(5, 5, 20, 5);
    EXPECT_TRUE(outsidePart.clipToPath(square, true));
    expectPoint(outsidePart.getStart(), 10, 5);
    expectPoint(outsidePart.getEnd(), 20, 5);
}

TEST(AffineTransform, MapsPoints)
{
    float x = 1, y = 1;
    AffineTransform::identity.translated(5, 0).transformPoint(x, y);
    EXPECT_FLOAT_EQ(x, 6);
    EXPECT_FLOAT_EQ(y, 1);

    x = 1;
    y = 0;
    AffineTransform().rotated(pi / 2).transformPoint(x, y);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 1, 1e-6);

    x = 2;
    y = 1;
    AffineTransform().rotatedAround(pi, 1, 1).transformPoint(x, y);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 1, 1e-6);

    x = 1;
    y = 2;
    AffineTransform().sheared(1, 0).transformPoint(x, y);
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(y, 2);

    // Steps apply in the order they are chained: 10 * 2 + 10 = 30 and 10 * 4 + 20 = 60.
    // Translating first would give 40 for x.
    const AffineTransform t(AffineTransform().scaled(2, 4).translated(10, 20));
    x = 10;
    y = 10;
    t.transformPoint(x, y);
    EXPECT_FLOAT_EQ(x, 30);
    EXPECT_FLOAT_EQ(y, 60);
    t.inverted().transformPoint(x, y);
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 10);

    EXPECT_TRUE(AffineTransform().isIdentity());
    EXPECT_TRUE(AffineTransform::identity.isIdentity());
    EXPECT_FALSE(t.isIdentity());

    // Mixing all the steps catches a wrong term in the inverse that a plain scale would hide;
    // rounding adds up over the chain, hence the wider tolerance.
    const AffineTransform odd(AffineTransform().rotated(0.7f).scaled(3, -2).sheared(0.5f, 0.1f).translated(4, -9));
    x = 13;
    y = -5;
    odd.followedBy(odd.inverted()).transformPoint(x, y);
    EXPECT_NEAR(x, 13, 1e-4);
    EXPECT_NEAR(y, -5, 1e-4);
}

TEST(AffineTransform, SingularInverseIsUnchanged)
{
    // The 2 x 2 part is all zero, so the determinant is 0 and inverted() has to return the matrix
    // as it is, offsets 5 and 7 included.
    const AffineTransform singular(0, 0, 5, 0, 0, 7);
    const AffineTransform inv(singular.inverted());
    EXPECT_EQ(inv.m00, 0);
    EXPECT_EQ(inv.m01, 0);
    EXPECT_EQ(inv.m02, 5);
    EXPECT_EQ(inv.m10, 0);
    EXPECT_EQ(inv.m11, 0);
    EXPECT_EQ(inv.m12, 7);
}

TEST(Justification, Placement)
{
    struct Case
    {
        int flags, w, h, expectedX, expectedY;
    };
    // All cases use a 15 x 15 area at the origin. Centring rounds down, not towards zero: (15 -
    // 10) / 2 gives 2 and (15 - 20) / 2 gives -3. In the last row centring gives x = 2, where
    // right alone would give 4.
    const Case cases[] = {
        { 0, 10, 10, 0, 0 },
        { Justification::centred, 10, 10, 2, 2 },
        { Justification::centred, 20, 20, -3, -3 },
        { Justification::right | Justification::bottom, 10, 5, 5, 10 },
        { Justification::centredRight, 10, 5, 5, 5 },
        { Justification::centredLeft, 10, 5, 0, 5 },
        { Justification::horizontallyCentred | Justification::right, 11, 4, 2, 0 }, // centred wins
    };

    for (auto& c : cases)
    {
        int x = -1, y = -1;
        Justification(c.flags).applyToRectangle(x, y, c.w, c.h, 0, 0, 15, 15);
        EXPECT_EQ(x, c.expectedX) << c.flags;
        EXPECT_EQ(y, c.expectedY) << c.flags;
    }

    int x, y;
    // The area's own position is added: 100 + (10 - 4) / 2 = 103.
    Justification(Justification::centred).applyToRectangle(x, y, 4, 4, 100, 200, 10, 10);
    EXPECT_EQ(x, 103);
    EXPECT_EQ(y, 203);
    EXPECT_EQ(Justification(Justification::centred).getFlags(), 36);
}
