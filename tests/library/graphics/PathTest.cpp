/*
 * Checks how a path is stored, built, transformed, hit-tested and turned into bytes. Most tests
 * compare the raw float array, where each element is a marker followed by its coordinates, so the
 * encoding itself is fixed by these tests and not just the look of the shape. Bounds are checked
 * next to it because they are expected to follow each change, including transforms and clearing.
 * The byte tests build input by hand to cover unknown, cut-off and absent data.
 */
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "library/graphics/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace VOKA;

namespace
{
std::vector<float> floatsOf(const Path& p)
{
    return std::vector<float>(p.getElementData(), p.getElementData() + p.getNumElementFloats());
}

int countMarkers(const Path& p, float marker)
{
    const float* d = p.getElementData();
    int count = 0;

    // Steps from marker to marker, since a coordinate could happen to equal a marker value and
    // would be counted by a plain search.
    for (int i = 0; i < p.getNumElementFloats();)
    {
        const float m = d[i];
        if (m == marker)
            ++count;
        i += (m == Path::moveMarker || m == Path::lineMarker) ? 3
             : m == Path::quadMarker                          ? 5
             : m == Path::cubicMarker                         ? 7
                                                              : 1;
    }

    return count;
}

void expectBounds(const Path& p, float x, float y, float w, float h, float tolerance = 1e-4f)
{
    float bx, by, bw, bh;
    p.getBounds(bx, by, bw, bh);
    EXPECT_NEAR(bx, x, tolerance);
    EXPECT_NEAR(by, y, tolerance);
    EXPECT_NEAR(bw, w, tolerance);
    EXPECT_NEAR(bh, h, tolerance);
}

// C is the close marker; the cubic one is written out in full where a test needs it.
constexpr float M = Path::moveMarker, L = Path::lineMarker, Q = Path::quadMarker, C = Path::closeSubPathMarker;
} // namespace

TEST(Path, Encoding)
{
    Path p;
    EXPECT_TRUE(p.isEmpty());
    // Closing a path without elements adds nothing.
    p.closeSubPath();
    EXPECT_EQ(p.getNumElementFloats(), 0);

    p.lineTo(10, 10);
    // A line on an empty path first puts in a move to (0, 0).
    EXPECT_EQ(floatsOf(p), (std::vector<float> { M, 0, 0, L, 10, 10 }));
    expectBounds(p, 0, 0, 10, 10);

    p.closeSubPath();
    // The second close is ignored: 3 + 3 + 1 = 7 floats.
    p.closeSubPath();
    EXPECT_EQ(p.getNumElementFloats(), 7);
    EXPECT_FALSE(p.isEmpty());

    Path start;
    start.startNewSubPath(5, 6);
    expectBounds(start, 5, 6, 0, 0); // bounds start from the first point, not 0
    start.closeSubPath();
    // A move and a close store floats but draw nothing, so the path still counts as empty.
    EXPECT_TRUE(start.isEmpty());

    Path curves;
    curves.quadraticTo(1, 2, 3, 4);
    curves.cubicTo(5, 6, -7, 8, 9, 10);
    EXPECT_EQ(floatsOf(curves), (std::vector<float> { M, 0, 0, Q, 1, 2, 3, 4, Path::cubicMarker, 5, 6, -7, 8, 9, 10 }));
    // Bounds include control points: x runs from the control point at -7 to the end point at 9,
    // which gives 16, even if the curve itself does not reach that far.
    expectBounds(curves, -7, 0, 16, 10);

    curves.clear();
    EXPECT_EQ(curves.getNumElementFloats(), 0);
    expectBounds(curves, 0, 0, 0, 0);
}

TEST(Path, Shapes)
{
    Path p;
    p.lineTo(3, 3);
    p.addRectangle(0, 0, 10, 5);
    // The open line is closed before the rectangle starts, and the rectangle begins at its bottom
    // left corner.
    EXPECT_EQ(floatsOf(p), (std::vector<float> { M, 0, 0, L, 3, 3, C, M, 0, 5, L, 0, 0, L, 10, 0, L, 10, 5, C }));

    Path rounded;
    rounded.addRoundedRectangle(0, 0, 10, 4, 5);
    const float* d = rounded.getElementData();
    EXPECT_EQ(d[1], 2.0f); // start at x + 2: corner size limited to h / 2
    EXPECT_EQ(countMarkers(rounded, Q), 4);
    EXPECT_EQ(countMarkers(rounded, L), 4);
    expectBounds(rounded, 0, 0, 10, 4);

    Path ellipse;
    ellipse.addEllipse(0, 0, 20, 10);
    EXPECT_EQ(countMarkers(ellipse, M), 1);
    EXPECT_EQ(countMarkers(ellipse, L), 124);
    EXPECT_EQ(countMarkers(ellipse, C), 1);
    // A move of 3 floats, 124 lines of 3 and one close marker: 376.
    EXPECT_EQ(ellipse.getNumElementFloats(), 3 + 124 * 3 + 1);
    EXPECT_EQ(ellipse.getElementData()[1], 10.0f);
    EXPECT_EQ(ellipse.getElementData()[2], 0.0f);
    // The ellipse is a polygon whose corners need not fall on the outermost points, hence the
    // wider tolerance.
    expectBounds(ellipse, 0, 0, 20, 10, 0.02f);

    Path triangle;
    triangle.addTriangle(0, 0, 10, 0, 5, 8);
    EXPECT_EQ(floatsOf(triangle), (std::vector<float> { M, 0, 0, L, 10, 0, L, 5, 8, C }));
}

TEST(Path, Arcs)
{
    Path backwards;
    backwards.addArc(0, 0, 10, 10, 1.0f, 0.5f, false);
    // The end angle lies before the start, so only the move's 3 floats are stored.
    EXPECT_EQ(backwards.getNumElementFloats(), 3);

    Path open;
    open.addArc(0, 0, 10, 10, 0.0f, 1.0f, false);
    EXPECT_EQ(countMarkers(open, L), 20); // 0, 0.05 ... 0.95
    EXPECT_NE(open.getElementData()[open.getNumElementFloats() - 1], C);

    Path pie;
    // With the last argument true the shape starts at the centre (5, 5) and is closed. Angle 0
    // points to smaller y and grows towards larger x, so a quarter turn covers (7, 3) but not (3,
    // 3).
    pie.addArc(0, 0, 10, 10, 0.0f, 3.14159265f / 2, true);
    EXPECT_EQ(pie.getElementData()[1], 5.0f);
    EXPECT_EQ(pie.getElementData()[2], 5.0f);
    EXPECT_EQ(pie.getElementData()[pie.getNumElementFloats() - 1], C);
    EXPECT_TRUE(pie.contains(7, 3));
    EXPECT_FALSE(pie.contains(3, 3));

    // an angle so large that the step is lost must not hang
    Path huge;
    // Near 1e9 neighbouring floats are 64 apart, so adding a step of 0.05 changes nothing; the
    // loop needs another way to end.
    huge.addArc(0, 0, 10, 10, 1.0e9f, 1.0e9f + 1000.0f, false);
    EXPECT_GT(huge.getNumElementFloats(), 3);
}

TEST(Path, LineSegmentAndArrow)
{
    Path seg;
    seg.addLineSegment(0, 0, 10, 0, 2);
    EXPECT_EQ(floatsOf(seg), (std::vector<float> { M, 0, 1, L, 0, -1, L, 10, -1, L, 10, 1, C }));

    Path dot;
    // Both ends are the same, so the direction has length 0, and dividing by it would put NaN into
    // the path.
    dot.addLineSegment(4, 4, 4, 4, 2);
    for (float f : floatsOf(dot))
        EXPECT_TRUE(std::isfinite(f));

    Path arrow;
    // The head is 10 wide and 20 long, from x = 80 to the tip at 100. At x = 85 it reaches 5 * 15
    // / 20 = 3.75 to each side, so y = 3 is inside, while the shaft reaches only 1.
    arrow.addArrow(0, 0, 100, 0, 2, 10, 20);
    EXPECT_EQ(countMarkers(arrow, L), 6);
    EXPECT_TRUE(arrow.contains(85, 3));  // inside the head
    EXPECT_FALSE(arrow.contains(50, 3)); // beside the shaft
    expectBounds(arrow, 0, -5, 100, 10, 1e-3f);
}

TEST(Path, AddPathAndTransform)
{
    Path square;
    square.addRectangle(0, 0, 10, 10);

    Path copy;
    copy.addPath(square, AffineTransform::identity);
    EXPECT_EQ(floatsOf(copy), floatsOf(square));

    Path moved;
    moved.addPath(square, AffineTransform().translated(5, 7));
    expectBounds(moved, 5, 7, 10, 10);

    // Source and destination are the same array, which grows while it is read. Only the elements
    // present at the start may be copied, hence exactly two moves.
    square.addPath(square, AffineTransform().scaled(2, 2)); // with itself
    expectBounds(square, 0, 0, 20, 20);
    EXPECT_EQ(countMarkers(square, M), 2);

    Path t;
    t.addTriangle(1, 1, 3, 1, 2, 4);
    // Mirroring swaps left and right, so the bounds must be sorted again: x from 1 to 3 becomes -3
    // to -1, with the width still 2.
    t.applyTransform(AffineTransform().scaled(-1, 1));
    expectBounds(t, -3, 1, 2, 3);
}

TEST(Path, FitTransform)
{
    Path p;
    p.addRectangle(10, 10, 20, 10);

    // Takes x and y by value because transformPoint overwrites its arguments.
    auto mapped = [](const AffineTransform& t, float x, float y) {
        t.transformPoint(x, y);
        return std::make_pair(x, y);
    };

    // Without kept proportions each axis has its own scale, 100 / 20 = 5 and 100 / 10 = 10, so the
    // far corner lands on (100, 100).
    const AffineTransform stretch = p.makeFitTransform(0, 0, 100, 100, false, Justification(Justification::centred));
    EXPECT_EQ(mapped(stretch, 30, 20), std::make_pair(100.0f, 100.0f));

    // Kept proportions use the smaller scale, 5, and give 100 x 50. The 50 left over in height is
    // split when centred, so y starts at 25; top puts it at 0 and bottom at 50.
    const AffineTransform centred = p.makeFitTransform(0, 0, 100, 100, true, Justification(Justification::centred));
    EXPECT_EQ(mapped(centred, 10, 10), std::make_pair(0.0f, 25.0f));
    EXPECT_EQ(mapped(centred, 30, 20), std::make_pair(100.0f, 75.0f));

    const AffineTransform topLeft =
        p.makeFitTransform(0, 0, 100, 100, true, Justification(Justification::left | Justification::top));
    EXPECT_EQ(mapped(topLeft, 30, 20), std::make_pair(100.0f, 50.0f));

    const AffineTransform bottom = p.makeFitTransform(0, 0, 100, 100, true, Justification(Justification::bottom));
    EXPECT_EQ(mapped(bottom, 10, 10), std::make_pair(0.0f, 50.0f));

    // no width or height: identity rather than an infinite scale, in both modes
    Path flat;
    flat.startNewSubPath(0, 5);
    flat.lineTo(10, 5);
    EXPECT_TRUE(flat.makeFitTransform(0, 0, 50, 50, true, Justification(Justification::centred)).isIdentity());
    EXPECT_TRUE(flat.makeFitTransform(0, 0, 50, 50, false, Justification(Justification::centred)).isIdentity());
    flat.scaleToFit(0, 0, 50, 50, false);
    expectBounds(flat, 0, 5, 10, 0);

    // 20 x 10 scaled by 2 is 40 x 20, and the result sits in the middle, at y = 10.
    p.scaleToFit(0, 0, 40, 40, true);
    expectBounds(p, 0, 10, 40, 20);
}

TEST(Path, Contains)
{
    Path square;
    square.addRectangle(0, 0, 10, 10);
    EXPECT_TRUE(square.contains(5, 5));
    EXPECT_FALSE(square.contains(0, 5)); // on the bounds
    EXPECT_FALSE(square.contains(10, 5));
    EXPECT_FALSE(square.contains(15, 5));

    // Both rectangles turn the same way, so the winding at (15, 15) is 2: inside by the non-zero
    // rule, outside by the even-odd rule. At (5, 5) it is 1, inside by both.
    Path nested;
    nested.addRectangle(0, 0, 30, 30);
    nested.addRectangle(10, 10, 10, 10);
    EXPECT_TRUE(nested.contains(15, 15));
    EXPECT_TRUE(nested.contains(5, 5));
    nested.setNonZeroWinding(false);
    EXPECT_FALSE(nested.contains(15, 15));
    EXPECT_TRUE(nested.contains(5, 5));

    Path circle;
    circle.addEllipse(0, 0, 100, 100);
    EXPECT_TRUE(circle.contains(50, 50));
    // Within the bounds but about 66 from the centre, beyond the radius of 50, so a test of the
    // bounds alone would fail here.
    EXPECT_FALSE(circle.contains(3, 3));

    EXPECT_TRUE(square.intersectsLine(-5, 5, 5, 5));
    // Only crossing an edge counts; a line wholly inside does not intersect.
    EXPECT_FALSE(square.intersectsLine(2, 2, 8, 8));
    EXPECT_FALSE(square.intersectsLine(20, -5, 20, 50));
}

TEST(Path, RoundedCorners)
{
    Path square;
    square.addRectangle(0, 0, 100, 100);

    // A radius this small returns the path with its corners as they were.
    EXPECT_EQ(floatsOf(square.createPathWithRoundedCorners(0.01f)), floatsOf(square));

    // Each corner becomes the control point of a curve that starts and ends 10 away from it. The
    // start moves from (0, 100) to (0, 90), so that the last curve, round the old start, ends
    // exactly there.
    const Path r = square.createPathWithRoundedCorners(10);
    EXPECT_EQ(floatsOf(r),
              (std::vector<float> { M,  0, 90,  L,  0, 10,  Q,   0,  0,   10, 0,  L,   90, 0, Q,   100, 0,  100,
                                    10, L, 100, 90, Q, 100, 100, 90, 100, L,  10, 100, Q,  0, 100, 0,   90, C }));

    const Path big = square.createPathWithRoundedCorners(80);
    const float* d = big.getElementData();
    EXPECT_EQ(d[1], 0.0f);
    EXPECT_EQ(d[2], 50.0f); // limited to half of each side
    EXPECT_EQ(countMarkers(big, Q), 4);

    // an open polyline rounds only its inner corner
    Path open;
    open.startNewSubPath(0, 0);
    open.lineTo(20, 0);
    open.lineTo(20, 20);
    // The corner (20, 0) is replaced by a curve from (15, 0) to (20, 5); the two open ends stay
    // where they were.
    EXPECT_EQ(floatsOf(open.createPathWithRoundedCorners(5)),
              (std::vector<float> { M, 0, 0, L, 15, 0, Q, 20, 0, 20, 5, L, 20, 20 }));
}

//==============================================================================
namespace
{
// Writes the low byte first by shifting, so the bytes are the same on any host: 1.0f is 0x3f800000
// and gives 00 00 80 3f. memcpy takes the bits without converting the value.
void appendFloat(std::vector<unsigned char>& v, float f)
{
    uint32 bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i)
        v.push_back((unsigned char) (bits >> (8 * i)));
}
} // namespace

TEST(Path, ByteFormRoundTrip)
{
    Path p;
    p.setNonZeroWinding(false);
    p.startNewSubPath(1.5f, -2);
    p.lineTo(3, 4);
    p.quadraticTo(5, 6, 7, 8);
    p.cubicTo(9, 10, 11, 12, 13, 14);
    p.closeSubPath();
    p.addEllipse(0, 0, 5, 5);

    MemoryOutputStream out;
    p.writeToStream(out);
    const char* bytes = out.getData();
    const int size = out.getDataSize();
    ASSERT_GT(size, 2);
    EXPECT_EQ(bytes[0], 'z');
    EXPECT_EQ(bytes[1], 'm');
    EXPECT_EQ(bytes[size - 1], 'e');
    EXPECT_EQ(size, 1 + 9 + 9 + 17 + 25 + 1 + (9 + 124 * 9 + 1) + 1);

    Path back;
    back.readFromData(bytes, size);
    EXPECT_EQ(floatsOf(back), floatsOf(p));
    EXPECT_FALSE(back.isUsingNonZeroWinding());
    float x, y, w, h;
    p.getBounds(x, y, w, h);
    // Tolerance 0, since floats stored bit by bit must come back unchanged.
    expectBounds(back, x, y, w, h, 0.0f);

    // loading appends and keeps the rule when no rule byte leads
    Path twice(back);
    twice.setNonZeroWinding(true);
    twice.readFromData(bytes + 1, size - 1);
    EXPECT_EQ(twice.getNumElementFloats(), 2 * p.getNumElementFloats());
    EXPECT_TRUE(twice.isUsingNonZeroWinding());
}

TEST(Path, ByteFormReading)
{
    std::vector<unsigned char> data { 'm' };
    appendFloat(data, 1.0f);
    appendFloat(data, 2.0f);
    data.push_back('?'); // unknown bytes between elements are skipped
    data.push_back('l');
    appendFloat(data, 3.0f);
    appendFloat(data, 4.0f);
    data.push_back('e');
    data.push_back('l'); // nothing after 'e' is read
    appendFloat(data, 9.0f);
    appendFloat(data, 9.0f);

    Path p;
    p.readFromData(data.data(), (int) data.size());
    EXPECT_EQ(floatsOf(p), (std::vector<float> { M, 1, 2, L, 3, 4 }));

    MemoryInputStream in(data.data(), (int64) data.size(), false);
    Path fromStream;
    EXPECT_TRUE(fromStream.loadFromStream(in));
    EXPECT_EQ(floatsOf(fromStream), floatsOf(p));

    // truncated element: dropped, no garbage
    const std::vector<unsigned char> cut(data.begin(), data.begin() + 1 + 8 + 1 + 1 + 5);
    Path partial;
    partial.readFromData(cut.data(), (int) cut.size());
    EXPECT_EQ(floatsOf(partial), (std::vector<float> { M, 1, 2 }));

    // the stream form says whether it read a whole path
    MemoryInputStream cutIn(cut.data(), (int64) cut.size(), false);
    Path cutFromStream;
    EXPECT_FALSE(cutFromStream.loadFromStream(cutIn));
    EXPECT_EQ(floatsOf(cutFromStream), (std::vector<float> { M, 1, 2 }));

    // Ends right after the line's last byte. A missing 'e' alone still counts as a whole path;
    // only an element cut in the middle makes loading fail.
    const std::vector<unsigned char> noEndMarker(data.begin(), data.begin() + 1 + 8 + 1 + 1 + 8);
    MemoryInputStream noEndIn(noEndMarker.data(), (int64) noEndMarker.size(), false);
    Path withoutEnd;
    EXPECT_TRUE(withoutEnd.loadFromStream(noEndIn));
    EXPECT_EQ(floatsOf(withoutEnd), floatsOf(p));

    Path nothing;
    // A null pointer with a positive size and a negative size must both be turned down before any
    // byte is read.
    nothing.readFromData(nullptr, 10);
    nothing.readFromData(data.data(), -5);
    EXPECT_EQ(nothing.getNumElementFloats(), 0);
}
