/*
 * Builds the outline of a stroke, or of a dashed stroke, as ordinary closed sub-paths. The source
 * is first flattened into segments, each with offset points half the thickness to either side,
 * called minus and plus. The outline then runs forward along the minus side and back along the
 * plus side, with joints between neighbouring segments and caps at open ends. Dashing walks the
 * flattened source by length, collects the drawn pieces in a separate path and sends that through
 * the same stroking step.
 */
#include "library/graphics/PathStroke.h"

#include "library/graphics/Line.h"
#include "library/graphics/PathFlatteningIterator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace VOKA
{

namespace
{
constexpr float twoPi = 6.283185307f;

// Floats that one joint, cap or sub-path start may append at most: a line
// is 3 floats; a curved joint steps 0.1 radians over at most a turn.
constexpr int straightJointFloats = 2 * 3;
// Works out to 67 lines of 3 floats, 201 in all: 63 arc steps plus a margin for the two end points
// and rounding.
constexpr int curvedJointFloats = (3 + (int) (6.3f / 0.1f) + 1) * 3;
constexpr int subPathEndsFloats = 64;

/** An outline may be thousands of times larger than its source, and a path
        grows by a bounded step: reserving ahead for the worst case of what
        comes next, doubling when that runs out, keeps building it to a
        handful of reallocations. */
class SpaceAhead
{
public:
    explicit SpaceAhead(Path& p) noexcept : path(p) {}

    // Call before appending, with the most floats the next step may add. If 100 floats are
    // reserved, 90 are used and 18 more are wanted, 108 exceeds 100, so the reservation doubles to
    // 200 and room for 110 more is requested. The sums are 64-bit so that doubling cannot overflow
    // before the clamp to the int range.
    void ensure(int64 moreFloats)
    {
        const int64 needed = (int64) path.getNumElementFloats() + moreFloats;
        if (needed <= reservedUpTo)
            return;

        reservedUpTo = std::min<int64>(std::max(needed, reservedUpTo * 2), std::numeric_limits<int>::max() - 1);
        path.preallocateSpace((int) (reservedUpTo - path.getNumElementFloats()));
    }

private:
    Path& path;
    int64 reservedUpTo = 0;
};
} // namespace

// The styles are plain ints and are not checked. A joint value other than beveled or mitered takes
// the curved branch, and a cap value other than butt or square is drawn rounded.
PathStroke::PathStroke(float strokeThickness, int joints, int endCaps) noexcept
    : thickness(strokeThickness), jointStyle(joints), endCapStyle(endCaps)
{}

// Connects offset edge a1-a2 to the following edge b1-b2 on the same side of the stroke; centre is
// the source vertex both segments share. Edges are given in the direction of travel, so callers on
// the plus side pass end before start.
void PathStroke::addJoint(Path& dest, float a1x, float a1y, float a2x, float a2y, float b1x, float b1y, float b2x,
                          float b2y, float centreX, float centreY) const
{
    // An edge without length has no direction to intersect or extend, so such a joint falls back
    // to a bevel.
    const bool aIsPoint = (a1x == a2x && a1y == a2y);
    const bool bIsPoint = (b1x == b2x && b1y == b2y);

    if (jointStyle == beveled || aIsPoint || bIsPoint)
    {
        dest.lineTo(a2x, a2y);
        dest.lineTo(b1x, b1y);
        return;
    }

    float ix, iy;

    if (Line::findIntersection(a1x, a1y, a2x, a2y, b1x, b1y, b2x, b2y, ix, iy))
    {
        // the inner side of a bend
        dest.lineTo(ix, iy);
        return;
    }

    if (jointStyle == mitered)
    {
        // The extended edges may meet at most three thicknesses from b1, compared as squares. At
        // thickness 2 the limit is 6 units, or 36 squared; a sharper corner gets a bevel instead
        // of a long spike. This relies on ix, iy being set even when the edges themselves do not
        // cross.
        const float maxExtensionSquared = 9.0f * thickness * thickness;
        const float dx = ix - b1x, dy = iy - b1y;

        if (dx * dx + dy * dy < maxExtensionSquared)
        {
            dest.lineTo(ix, iy);
        }
        else
        {
            dest.lineTo(a2x, a2y);
            dest.lineTo(b1x, b1y);
        }

        return;
    }

    const float t = thickness * 0.5f;
    // atan2 takes x first here, so the angle runs from the y axis; the sin for x and cos for y in
    // the loop below depend on that.
    const float angleA = std::atan2(a2x - centreX, a2y - centreY);
    float angleB = std::atan2(b1x - centreX, b1y - centreY);

    // The arc is stepped with falling angles, so angleB has to lie below angleA. The 0.01 slack
    // matters for nearly equal angles: with 0.5 and 0.505 nothing is subtracted, whereas without
    // it the joint would sweep almost a full turn.
    while (angleA < angleB - 0.01f)
        angleB -= twoPi;

    dest.lineTo(a2x, a2y);

    for (float a = angleA; a > angleB; a -= 0.1f)
        dest.lineTo(centreX + t * std::sin(a), centreY + t * std::cos(a));

    dest.lineTo(b1x, b1y);
}

// Expects dest to stand at p1 and leaves it at p2, the matching point on the other side of the
// stroke.
void PathStroke::addEndCap(Path& dest, float p1x, float p1y, float p2x, float p2y) const
{
    if (endCapStyle == butt)
    {
        dest.lineTo(p2x, p2y);
        return;
    }

    const float t = thickness * 0.5f;
    // Both points lie half the thickness beyond the end of the stroke. The second line runs the
    // opposite way, which flips its sides, so its offset takes the opposite sign.
    const Point q1(Line(p1x, p1y, p2x, p2y).getPointAlongLine(0.0f, -t));
    const Point q2(Line(p2x, p2y, p1x, p1y).getPointAlongLine(0.0f, t));

    if (endCapStyle == square)
    {
        dest.lineTo(q1.x, q1.y);
        dest.lineTo(q2.x, q2.y);
        dest.lineTo(p2x, p2y);
    }
    else
    {
        // Two curves meet halfway between q1 and q2, so a stroke of thickness 4 gets a cap that
        // reaches 2 units past its end.
        dest.quadraticTo(q1.x, q1.y, (q1.x + q2.x) * 0.5f, (q1.y + q2.y) * 0.5f);
        dest.quadraticTo(q2.x, q2.y, p2x, p2y);
    }
}

void PathStroke::createStrokedPath(Path& dest, const Path& source, const AffineTransform& transform) const
{
    if (thickness <= 0.0f)
        return;

    const float t = thickness * 0.5f;

    std::vector<StrokeSegment> segments;
    std::vector<int> subPathStarts; // index into segments where each sub-path begins

    {
        PathFlatteningIterator it(source, transform, 9.0f);
        bool pending = false;
        float pendingX = 0, pendingY = 0;

        while (it.next())
        {
            if (it.subPathIndex == 0 || subPathStarts.empty())
                subPathStarts.push_back((int) segments.size());

            if (!pending)
            {
                pending = true;
                pendingX = it.x1;
                pendingY = it.y1;
            }

            const float dx = it.x2 - pendingX, dy = it.y2 - pendingY;

            // Short steps are held back until the distance from the pending start exceeds the
            // square root of 2. Two unit steps along x give 1, which is held, then 4, which is
            // stored as one segment from 0 to 2. A closing segment is stored whatever its length,
            // because its flag decides between caps and a closed ring.
            if (it.closesSubPath != 0 || dx * dx + dy * dy > 2.0f)
            {
                const Line forward(it.x1, it.y1, it.x2, it.y2);
                const Line reversed(it.x2, it.y2, it.x1, it.y1);

                StrokeSegment s;
                s.x1 = pendingX;
                s.y1 = pendingY;
                s.x2 = it.x2;
                s.y2 = it.y2;

                // Swapping a line's ends flips its sides, which is why the minus side uses -t on
                // the forward line but +t on the reversed one, and the plus side the other way
                // round.
                Point p(forward.getPointAlongLine(0.0f, -t));
                s.minusStartX = p.x;
                s.minusStartY = p.y;
                p = reversed.getPointAlongLine(0.0f, t);
                s.minusEndX = p.x;
                s.minusEndY = p.y;
                p = reversed.getPointAlongLine(0.0f, -t);
                s.plusEndX = p.x;
                s.plusEndY = p.y;
                p = forward.getPointAlongLine(0.0f, t);
                s.plusStartX = p.x;
                s.plusStartY = p.y;

                s.closesSubPath = it.closesSubPath;
                segments.push_back(s);
                pending = false;
            }
        }
    }

    // source has been read completely: dest may be the same path
    dest.clear();
    // Joints and neighbouring segments can overlap; with the non-zero rule those areas stay
    // filled, where even-odd would punch holes in them.
    dest.setNonZeroWinding(true);

    const int jointFloats = jointStyle == curved ? curvedJointFloats : straightJointFloats;
    SpaceAhead space(dest);
    // First estimate: a straight joint on both sides of each segment, plus the ends of each
    // sub-path. Curved joints can exceed it and are covered by the calls in the loops.
    space.ensure((int64) segments.size() * 2 * straightJointFloats + (int64) subPathStarts.size() * subPathEndsFloats);

    for (int sp = (int) subPathStarts.size(); --sp >= 0;)
    {
        const int begin = subPathStarts[(size_t) sp];
        const int end = sp + 1 < (int) subPathStarts.size() ? subPathStarts[(size_t) sp + 1] : (int) segments.size();

        // A sub-path whose segments were all too short to be stored leaves an empty range, and
        // first and last would then refer to the wrong segments.
        if (end <= begin)
            continue;

        const StrokeSegment& first = segments[(size_t) begin];
        const StrokeSegment& last = segments[(size_t) end - 1];
        const bool isOpen = (last.closesSubPath == 0);

        space.ensure(subPathEndsFloats);

        if (isOpen)
        {
            // An open sub-path becomes a single ring: start cap from plus to minus, minus side,
            // end cap, then back along the plus side.
            dest.startNewSubPath(first.plusStartX, first.plusStartY);
            addEndCap(dest, first.plusStartX, first.plusStartY, first.minusStartX, first.minusStartY);
        }
        else
        {
            dest.startNewSubPath(first.minusStartX, first.minusStartY);
        }

        for (int i = begin + 1; i < end; ++i)
        {
            const StrokeSegment& prev = segments[(size_t) i - 1];
            const StrokeSegment& r = segments[(size_t) i];

            space.ensure(jointFloats);
            addJoint(dest, prev.minusStartX, prev.minusStartY, prev.minusEndX, prev.minusEndY, r.minusStartX,
                     r.minusStartY, r.minusEndX, r.minusEndY, r.x1, r.y1);
        }

        space.ensure(subPathEndsFloats + jointFloats);

        if (isOpen)
        {
            dest.lineTo(last.minusEndX, last.minusEndY);
            addEndCap(dest, last.minusEndX, last.minusEndY, last.plusEndX, last.plusEndY);
        }
        else
        {
            // The last segment joins the first to finish the minus ring. The plus side then
            // becomes a second ring running the other way, so the windings cancel inside it and
            // the middle of a closed shape stays empty.
            addJoint(dest, last.minusStartX, last.minusStartY, last.minusEndX, last.minusEndY, first.minusStartX,
                     first.minusStartY, first.minusEndX, first.minusEndY, first.x1, first.y1);
            dest.closeSubPath();
            dest.startNewSubPath(last.plusEndX, last.plusEndY);
        }

        // Walks backwards, so prev is the segment after r in the source and the shared vertex is
        // r's end instead of its start.
        for (int i = end - 2; i >= begin; --i)
        {
            const StrokeSegment& prev = segments[(size_t) i + 1];
            const StrokeSegment& r = segments[(size_t) i];

            space.ensure(jointFloats);
            addJoint(dest, prev.plusEndX, prev.plusEndY, prev.plusStartX, prev.plusStartY, r.plusEndX, r.plusEndY,
                     r.plusStartX, r.plusStartY, r.x2, r.y2);
        }

        space.ensure(subPathEndsFloats + jointFloats);

        if (isOpen)
        {
            dest.lineTo(first.plusStartX, first.plusStartY);
        }
        else
        {
            addJoint(dest, first.plusEndX, first.plusEndY, first.plusStartX, first.plusStartY, last.plusEndX,
                     last.plusEndY, last.plusStartX, last.plusStartY, last.x2, last.y2);
        }

        dest.closeSubPath();
    }
}

Path PathStroke::createDashedStroke(Path& dest, const Path& source, const float* dashLengths, int numDashLengths,
                                    const AffineTransform& transform) const
{
    // without a pattern there is nothing to draw
    if (dashLengths == nullptr || numDashLengths < 1)
    {
        dest.clear();
        return dest;
    }

    // dashes are collected apart from dest, which may be the source itself

    Path dashes;
    SpaceAhead space(dashes);
    {
        PathFlatteningIterator it(source, transform, 9.0f);

        bool nothingDrawn = true;
        float walked = 0.0f, segmentLength = 0.0f, elementEnd = 0.0f;
        bool pathDone = false;

        for (int n = 0; !pathDone; ++n)
        {
            // Drawn or gap follows the running count, not the position in the pattern. With three
            // lengths 4, 2, 1 the roles swap on each pass: 4 drawn, 2 gap, 1 drawn, then 4 gap, 2
            // drawn, 1 gap.
            const bool isDrawn = (n & 1) == 0;
            float length = dashLengths[n % numDashLengths];

            // Written as a negated test so that NaN is raised to the minimum as well; zero or
            // negative lengths would keep the walk from advancing.
            if (!(length >= 0.1f))
                length = 0.1f;

            // At a distance of 2097152 floats are 0.25 apart, so adding 0.1 gives the same value
            // again; the check below then ends the walk.
            const float newEnd = elementEnd + length;

            // at lengths where the step is lost in rounding the walk would never move on
            if (!(newEnd > elementEnd) || !std::isfinite(newEnd))
                break;

            elementEnd = newEnd;

            // Fetches segments until the current dash or gap ends inside one. A long segment can
            // hold several dash ends, in which case nothing is fetched.
            while (walked < elementEnd)
            {
                space.ensure(2 * 3);

                if (!it.next())
                {
                    if (isDrawn && !nothingDrawn)
                        dashes.lineTo(it.x2, it.y2);

                    pathDone = true;
                    break;
                }

                if (isDrawn)
                {
                    if (nothingDrawn)
                        dashes.startNewSubPath(it.x1, it.y1);
                    else
                        dashes.lineTo(it.x1, it.y1);
                }
                else
                {
                    dashes.startNewSubPath(it.x1, it.y1);
                }

                nothingDrawn = false;

                segmentLength = Line(it.x1, it.y1, it.x2, it.y2).getLength();

                // a non-finite segment must not stall the walk
                if (!std::isfinite(segmentLength))
                    segmentLength = 0.0f;

                walked += segmentLength;
            }

            if (pathDone)
                break;

            space.ensure(3);
            // Position of the dash end as a fraction of the current segment; walked -
            // segmentLength is the distance at its start. For a line of length 25 and the pattern
            // 10, 5 the fractions are 0.4, 0.6 and 1.0, giving dashes 0 to 10 and 15 to 25.
            const float p = segmentLength > 0.0f ? (elementEnd - (walked - segmentLength)) / segmentLength : 1.0f;
            const Point point(Line(it.x1, it.y1, it.x2, it.y2).getPointAlongLineProportionally(p));

            if (isDrawn)
                dashes.lineTo(point.x, point.y);
            else
                dashes.startNewSubPath(point.x, point.y);
        }
    }

    dest = dashes;
    // The dashes were already transformed while flattening, so the identity keeps the transform
    // from being applied twice. With a thickness of 0 or less this call does nothing and dest
    // keeps the plain dash lines.
    createStrokedPath(dest, dest, AffineTransform::identity);
    return dest;
}

} // namespace VOKA
