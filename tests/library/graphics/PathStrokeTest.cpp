/*
 * Checks how paths are broken into straight pieces and how strokes and dashes are turned into
 * outlines. flatten collects what the iterator yields, and loops decodes an outline's float array
 * into point lists, so that tests can compare exact corners or count sub-paths. Most expected
 * shapes use a thickness of 2, which puts the edges 1 away from the source line. The last test
 * measures memory growth through allocator hooks that count only while a guard object is alive.
 */
#include "library/graphics/Path.h"
#include "library/graphics/PathFlatteningIterator.h"
#include "library/graphics/PathStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace VOKA;

namespace
{
// A copy of the iterator's state after one step, kept because the next step overwrites it. closes
// is an int so that it can be compared with 0 and 1.
struct Segment
{
    float x1, y1, x2, y2;
    int index, closes;
};

// The segment counts expected in the tests hold for this default tolerance; another value would
// change them.
std::vector<Segment> flatten(const Path& p, const AffineTransform& t = AffineTransform::identity,
                             float tolerance = 9.0f)
{
    std::vector<Segment> v;
    PathFlatteningIterator it(p, t, tolerance);
    while (it.next())
        v.push_back({ it.x1, it.y1, it.x2, it.y2, it.subPathIndex, it.closesSubPath });
    return v;
}

// Each closed sub-path of an outline as its list of points (curves by their end points).
std::vector<std::vector<std::pair<float, float>>> loops(const Path& p)
{
    std::vector<std::vector<std::pair<float, float>>> result;
    const float* d = p.getElementData();

    // The array holds a marker followed by its coordinates, so the loop has no step of its own:
    // each branch moves on by the length of its element, 3, 5 or 7 floats.
    for (int i = 0; i < p.getNumElementFloats();)
    {
        const float m = d[i];
        if (m == Path::moveMarker)
        {
            // A move opens a new list. The other branches add to the last list, so a path must
            // begin with a move.
            result.push_back({ { d[i + 1], d[i + 2] } });
            i += 3;
        }
        else if (m == Path::lineMarker)
        {
            result.back().push_back({ d[i + 1], d[i + 2] });
            i += 3;
        }
        else if (m == Path::quadMarker)
        {
            // The first pair is the control point; the end point follows at i + 3.
            result.back().push_back({ d[i + 3], d[i + 4] });
            i += 5;
        }
        else if (m == Path::cubicMarker)
        {
            result.back().push_back({ d[i + 5], d[i + 6] });
            i += 7;
        }
        else
        {
            // A close marker carries no coordinates, so one float is enough to pass it.
            ++i;
        }
    }

    return result;
}

using Pts = std::vector<std::pair<float, float>>;
} // namespace

TEST(PathFlatteningIterator, Lines)
{
    Path p;
    p.startNewSubPath(0, 0);
    p.lineTo(10, 0);
    const auto s = flatten(p);
    // Stops the test here on a wrong size, since the next lines index the vector.
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].x1, 0);
    EXPECT_EQ(s[0].y1, 0);
    EXPECT_EQ(s[0].x2, 10);
    EXPECT_EQ(s[0].y2, 0);
    EXPECT_EQ(s[0].index, 0);
    EXPECT_EQ(s[0].closes, 0);

    Path triangle;
    // Two lines are stored; the third segment comes from the close and runs back to (0, 0).
    triangle.addTriangle(0, 0, 10, 0, 5, 8);
    const auto t = flatten(triangle);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2].closes, 1);
    EXPECT_EQ(t[2].x2, 0);
    EXPECT_EQ(t[1].closes, 0);

    Path returning;
    returning.startNewSubPath(0, 0);
    returning.lineTo(10, 0);
    returning.lineTo(0, 5);
    // This line already ends at the start, so the closing flag falls on it.
    returning.lineTo(0, 0);
    returning.closeSubPath();
    const auto r = flatten(returning);
    ASSERT_EQ(r.size(), 3u); // no extra close segment
    EXPECT_EQ(r[2].closes, 1);
    EXPECT_EQ(r[2].index, 2);

    // Points come out transformed: 0 * 2 + 1 = 1 and 10 * 2 + 1 = 21.
    const auto mapped = flatten(p, AffineTransform().scaled(2, 3).translated(1, 1));
    EXPECT_EQ(mapped[0].x1, 1);
    EXPECT_EQ(mapped[0].x2, 21);
}

TEST(PathFlatteningIterator, CurveSegmentCounts)
{
    Path shortQuad;
    shortQuad.startNewSubPath(0, 0);
    // The midpoint of a quadratic is (start + 2 * control + end) / 4, here (0 + 2 + 2) / 4 = 1 and
    // (0 + 2 + 0) / 4 = 0.5.
    shortQuad.quadraticTo(1, 1, 2, 0);
    const auto q = flatten(shortQuad);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[0].x2, 1.0f); // the curve's midpoint
    EXPECT_FLOAT_EQ(q[0].y2, 0.5f);
    EXPECT_EQ(q[1].x2, 2.0f);

    Path shortCubic;
    shortCubic.startNewSubPath(0, 0);
    shortCubic.cubicTo(1, 1, 2, 1, 3, 0);
    EXPECT_EQ(flatten(shortCubic).size(), 3u);

    // one split: each half is short enough, so 2 x 2 lines
    Path quad;
    quad.startNewSubPath(0, 0);
    quad.quadraticTo(6, 6, 12, 0);
    EXPECT_EQ(flatten(quad).size(), 4u);

    // a big curve ends exactly at its end point and is continuous
    Path big;
    big.startNewSubPath(0, 0);
    big.cubicTo(0, 1000, 1000, 1000, 1000, 0);
    const auto b = flatten(big);
    EXPECT_GT(b.size(), 20u);
    for (size_t i = 1; i < b.size(); ++i)
    {
        // Exact equality is intended: a piece that starts even one rounding step away from the
        // last end would leave a gap in the outline.
        EXPECT_EQ(b[i].x1, b[i - 1].x2);
        EXPECT_EQ(b[i].index, (int) i);
    }
    EXPECT_EQ(b.back().x2, 1000.0f);
    EXPECT_EQ(b.back().y2, 0.0f);
}

TEST(PathFlatteningIterator, HugeAndNonFiniteCurvesStayBounded)
{
    Path huge;
    huge.startNewSubPath(0, 0);
    // The square of 1e30 does not fit a float, and infinity or NaN never compares as less than a
    // tolerance, so the splitting has to end by a limit on its depth.
    huge.cubicTo(0, 1.0e30f, 1.0e30f, 1.0e30f, 1.0e30f, 0);
    huge.quadraticTo(std::numeric_limits<float>::infinity(), 0, 0, 0);
    huge.quadraticTo(std::numeric_limits<float>::quiet_NaN(), 0, 5, 5);
    const auto s = flatten(huge);
    // Allows 4096 pieces for each of the three curves and 4 more, 12292 in all.
    EXPECT_LE(s.size(), 3u * 4096u + 4u);
    // The given end point is reached even though the control point was NaN.
    EXPECT_EQ(s.back().x2, 5.0f);

    // every half of a split counts its depth, also the last one of each level
    Path far;
    // The path has no move, so the curve starts at (0, 0). Its control point equals its end point.
    far.quadraticTo(-4.97e17f, -4.97e17f, -4.97e17f, -4.97e17f);
    const auto f = flatten(far, AffineTransform::identity, 20.0f);
    EXPECT_LE(f.size(), 2u * 4096u);
    EXPECT_EQ(f.back().x2, -4.97e17f);
}

TEST(PathStroke, LineOutline)
{
    Path line;
    line.startNewSubPath(0, 0);
    line.lineTo(10, 0);

    Path out;
    PathStroke(2, PathStroke::mitered, PathStroke::butt).createStrokedPath(out, line, AffineTransform::identity);
    auto l = loops(out);
    ASSERT_EQ(l.size(), 1u);
    // Half the thickness gives y = -1 and 1, and butt ends add nothing in x. The first point comes
    // again at the end, before the close marker.
    EXPECT_EQ(l[0], (Pts { { 0, 1 }, { 0, -1 }, { 10, -1 }, { 10, 1 }, { 0, 1 } }));
    EXPECT_EQ(out.getElementData()[out.getNumElementFloats() - 1], Path::closeSubPathMarker);
    EXPECT_TRUE(out.isUsingNonZeroWinding());

    // Stroking replaces what the destination held, so out can be used again. Square ends add half
    // the thickness: 0 - 1 = -1 and 10 + 1 = 11.
    PathStroke(2, PathStroke::mitered, PathStroke::square).createStrokedPath(out, line, AffineTransform::identity);
    float x, y, w, h;
    out.getBounds(x, y, w, h);
    EXPECT_FLOAT_EQ(x, -1);
    EXPECT_FLOAT_EQ(x + w, 11);

    PathStroke(2, PathStroke::mitered, PathStroke::rounded).createStrokedPath(out, line, AffineTransform::identity);
    // The end is a half circle of radius 1 around (10, 0). The first point is 0.5 away; the second
    // is about 1.07 away and would be inside only with a square end.
    EXPECT_TRUE(out.contains(10.5f, 0));
    EXPECT_FALSE(out.contains(10.5f, 0.95f));

    // stroking in place, through a transform
    Path same(line);
    PathStroke(2, PathStroke::mitered, PathStroke::butt)
        .createStrokedPath(same, same, AffineTransform().translated(0, 5));
    same.getBounds(x, y, w, h);
    // The line moved to y = 5 covers 4 to 6. A height of 2 also shows that the old line at y = 0
    // is gone.
    EXPECT_FLOAT_EQ(y, 4);
    EXPECT_FLOAT_EQ(h, 2);
}

TEST(PathStroke, ZeroThicknessAndTinyPieces)
{
    Path line;
    line.startNewSubPath(0, 0);
    line.lineTo(10, 0);

    Path dest;
    dest.addRectangle(1, 1, 1, 1);
    const int before = dest.getNumElementFloats();
    // With zero thickness the destination keeps its rectangle, unlike the stroke below, which
    // empties it when no piece is long enough.
    PathStroke(0, PathStroke::mitered, PathStroke::butt).createStrokedPath(dest, line, AffineTransform::identity);
    EXPECT_EQ(dest.getNumElementFloats(), before);

    Path tiny;
    tiny.startNewSubPath(0, 0);
    // The pieces are 0.5 and about 0.71 long, and even start to end is only about 1.12, below the
    // sqrt 2 that a strokable piece needs.
    tiny.lineTo(0.5f, 0);
    tiny.lineTo(1.0f, 0.5f);
    PathStroke(2, PathStroke::mitered, PathStroke::butt).createStrokedPath(dest, tiny, AffineTransform::identity);
    EXPECT_EQ(dest.getNumElementFloats(), 0);

    // short pieces merge into the following record
    Path merged;
    merged.startNewSubPath(0, 0);
    merged.lineTo(0.5f, 0);
    merged.lineTo(10, 0);
    PathStroke(2, PathStroke::mitered, PathStroke::butt).createStrokedPath(dest, merged, AffineTransform::identity);
    ASSERT_EQ(loops(dest).size(), 1u);
    // Five points, as for a plain line from 0 to 10: the short first piece leaves no corner of its
    // own.
    EXPECT_EQ(loops(dest)[0].size(), 5u);
}

TEST(PathStroke, Joints)
{
    Path bend;
    bend.startNewSubPath(0, 0);
    bend.lineTo(10, 0);
    bend.lineTo(10, 10);

    Path out;
    PathStroke(2, PathStroke::mitered, PathStroke::butt).createStrokedPath(out, bend, AffineTransform::identity);
    auto l = loops(out);
    ASSERT_EQ(l.size(), 1u);
    // the outer side meets at the mitre point (11, -1), the inner side at (9, 1)
    EXPECT_EQ(l[0], (Pts { { 0, 1 }, { 0, -1 }, { 11, -1 }, { 11, 10 }, { 9, 10 }, { 9, 1 }, { 0, 1 } }));

    // A bevel cuts the outer corner from (10, -1) to (11, 0) and leaves out the mitre point; the
    // inner side likewise runs through (9, 0) and (10, 1).
    PathStroke(2, PathStroke::beveled, PathStroke::butt).createStrokedPath(out, bend, AffineTransform::identity);
    l = loops(out);
    EXPECT_EQ(
        l[0],
        (Pts { { 0, 1 }, { 0, -1 }, { 10, -1 }, { 11, 0 }, { 11, 10 }, { 9, 10 }, { 9, 0 }, { 10, 1 }, { 0, 1 } }));

    PathStroke(2, PathStroke::curved, PathStroke::butt).createStrokedPath(out, bend, AffineTransform::identity);
    l = loops(out);
    EXPECT_GT(l[0].size(), 10u);
    // The outline's ends, such as (0, 1), lie hypot(1, 10) from the corner. Nothing may be
    // farther, so a stray point made by the curved joint would show.
    for (auto& p : l[0])
        EXPECT_LE(std::hypot(p.first - 10, p.second - 0), std::hypot(1.0f, 10.0f) + 1e-3f);
    // About 0.85 from the corner, inside the radius of 1; the next point is about 1.27 away but
    // would be inside a mitre.
    EXPECT_TRUE(out.contains(10.6f, -0.6f));
    EXPECT_FALSE(out.contains(10.9f, -0.9f)); // the mitre corner is cut round

    // a hairpin's mitre would reach far past three widths: bevel instead
    Path sharp;
    // The lines meet at about 0.05 radians, so a mitre tip would lie roughly 1 / sin(0.025) = 40
    // beyond x = 20. A bevel stays within half the thickness.
    sharp.startNewSubPath(0, 0);
    sharp.lineTo(20, 0);
    sharp.lineTo(0, 1);
    PathStroke(2, PathStroke::mitered, PathStroke::butt).createStrokedPath(out, sharp, AffineTransform::identity);
    float x, y, w, h;
    out.getBounds(x, y, w, h);
    EXPECT_GT(x + w, 20.0f);
    EXPECT_LT(x + w, 22.0f);
}

TEST(PathStroke, ClosedShapeGivesTwoLoops)
{
    Path square;
    square.addRectangle(0, 0, 10, 10);
    Path out;
    PathStroke(2, PathStroke::mitered, PathStroke::butt).createStrokedPath(out, square, AffineTransform::identity);
    // An outer and an inner loop. For the middle to be hollow under the non-zero rule they have to
    // run in opposite directions, so that their windings cancel there.
    EXPECT_EQ(loops(out).size(), 2u);
    EXPECT_TRUE(out.contains(0, 5));
    EXPECT_TRUE(out.contains(-0.9f, 5));
    EXPECT_FALSE(out.contains(5, 5)); // the ring is hollow
    EXPECT_FALSE(out.contains(-1.1f, 5));
}

TEST(PathStroke, Dashes)
{
    Path line;
    line.startNewSubPath(0, 0);
    line.lineTo(100, 0);

    const PathStroke stroke(2, PathStroke::mitered, PathStroke::butt);
    Path dest;
    // Lengths alternate between drawn and skipped. One round is 15, so 100 holds six rounds and a
    // last dash from 90 to 100, seven in all.
    const float pattern[] = { 10, 5 };
    const Path returned = stroke.createDashedStroke(dest, line, pattern, 2, AffineTransform::identity);
    EXPECT_EQ(returned.getNumElementFloats(), dest.getNumElementFloats());

    const auto l = loops(dest);
    ASSERT_EQ(l.size(), 7u); // 0-10, 15-25, ... 90-100
    EXPECT_TRUE(dest.contains(5, 0));
    EXPECT_FALSE(dest.contains(12, 0));
    EXPECT_TRUE(dest.contains(17, 0));
    EXPECT_TRUE(dest.contains(95, 0));
    for (auto& loop : l)
    {
        float minX = 1e9f, maxX = -1e9f;
        for (auto& p : loop)
        {
            minX = std::fmin(minX, p.first);
            maxX = std::fmax(maxX, p.first);
        }
        EXPECT_NEAR(std::fmod(minX, 15.0f), 0.0f, 1e-3);
        // Butt ends keep each loop as wide as its dash; the other end styles would add to it.
        EXPECT_NEAR(maxX - minX, 10.0f, 1e-3);
    }

    // zero lengths become 0.1, so a dash of 0 still walks on (the tiny dashes
    // merge into strokable pieces of at least sqrt 2)
    const float zeros[] = { 0, 0 };
    stroke.createDashedStroke(dest, line, zeros, 2, AffineTransform::identity);
    EXPECT_GT(loops(dest).size(), 30u);
    // Dash and gap of 0.1 make a round of 0.2, and 100 / 0.2 is 500 dashes. Fewer loops show that
    // dashes were merged.
    EXPECT_LT(loops(dest).size(), 500u);
    for (auto& loop : loops(dest))
        for (auto& p : loop)
            EXPECT_TRUE(std::isfinite(p.first) && std::fabs(p.second) <= 1.0f);

    // no pattern: nothing to draw, no division by zero
    dest.addRectangle(0, 0, 1, 1);
    const Path none = stroke.createDashedStroke(dest, line, pattern, 0, AffineTransform::identity);
    EXPECT_EQ(dest.getNumElementFloats(), 0);
    EXPECT_EQ(none.getNumElementFloats(), 0);

    // the source may be the destination
    Path both(line);
    stroke.createDashedStroke(both, both, pattern, 2, AffineTransform::identity);
    EXPECT_EQ(loops(both).size(), 7u);
}

//==============================================================================
// Stroking a large path must not copy its outline again at every step of the
// array's growth. Counted through the AddressSanitizer allocator hook (the
// path's storage is reallocated with realloc, which operator new counters miss).
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                                                  size_t),
                                                                               void (*freeHook)(const volatile void*));

namespace
{
// The hook runs for allocations on every thread; per-thread variables count only the test's own
// and need no lock.
thread_local bool countingLarge = false;
thread_local int largeAllocations = 0;

// Runs inside the allocator, so it must not allocate anything itself.
void onMalloc(const volatile void*, size_t size)
{
    // 64 KiB is 16384 floats; smaller blocks are ignored, so only the growth of big arrays counts.
    if (countingLarge && size >= 64 * 1024)
        ++largeAllocations;
}

void onFree(const volatile void*) {}

// Counts for as long as it lives. The count is set to 0 before counting is switched on, and the
// result is read inside the scope, so allocations made by the test's own messages stay out.
struct LargeAllocationCount
{
    LargeAllocationCount()
    {
        largeAllocations = 0;
        countingLarge = true;
    }
    ~LargeAllocationCount() { countingLarge = false; }
    int count() const { return largeAllocations; }
};

/** Wide cubics that flatten into many thousands of pieces. */
Path wideCurves(int numCurves)
{
    Path p;
    p.startNewSubPath(0.0f, 0.0f);
    for (int i = 0; i < numCurves; ++i)
    {
        // Each curve is 20000 wide with control points at a quarter and three quarters of it. The
        // first runs from (0, 0) to (20000, -500) by way of x = 5000 and 15000; later end points
        // alternate between 500 and -500.
        const float x = (float) (i + 1) * 20000.0f;
        p.cubicTo(x - 15000.0f, 30000.0f, x - 5000.0f, -30000.0f, x, (i & 1) != 0 ? 500.0f : -500.0f);
    }
    return p;
}
} // namespace

TEST(PathStroke, LargeOutlinesAreBuiltWithFewReallocations)
{
    // The function is declared weak, so the program links without the sanitizer and the address is
    // then null.
    if (__sanitizer_install_malloc_and_free_hooks == nullptr)
        GTEST_SKIP() << "needs the AddressSanitizer allocator hooks";
    // Static, so repeated runs install the hooks once. They stay in place afterwards, and
    // countingLarge keeps them idle.
    static bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    ASSERT_TRUE(installed);

    const Path source = wideCurves(24);

    for (int joint : { (int) PathStroke::mitered, (int) PathStroke::curved, (int) PathStroke::beveled })
    {
        const PathStroke stroke(3.0f, joint, PathStroke::rounded);
        Path outline;
        int count = 0;
        {
            LargeAllocationCount counter;
            stroke.createStrokedPath(outline, source, AffineTransform::identity);
            count = counter.count();
        }
        // Checked first, because a small outline would pass the limit without proving anything.
        // 500000 floats are 2000000 bytes, which doubling reaches from 64 KiB in about five steps.
        ASSERT_GT(outline.getNumElementFloats(), 500000) << joint;
        // the records' list and the outline both grow by doubling at worst
        EXPECT_LE(count, 24) << "joint style " << joint << ", " << outline.getNumElementFloats() << " floats";
    }

    const float dashes[] = { 4.0f, 3.0f };
    Path dashed;
    int count = 0;
    {
        LargeAllocationCount counter;
        PathStroke(2.0f, PathStroke::mitered, PathStroke::butt)
            .createDashedStroke(dashed, source, dashes, 2, AffineTransform::identity);
        count = counter.count();
    }
    ASSERT_GT(dashed.getNumElementFloats(), 500000);
    EXPECT_LE(count, 40) << dashed.getNumElementFloats() << " floats";
}
