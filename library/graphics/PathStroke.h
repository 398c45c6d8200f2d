#pragma once

#include "library/graphics/AffineTransform.h"
#include "library/graphics/Path.h"

namespace VOKA
{

/** Turns a path into the closed outline of its stroke. */
class PathStroke
{
public:
    enum JointStyle
    {
        mitered = 0,
        curved = 1,
        beveled = 2
    };

    enum EndCapStyle
    {
        butt = 0,
        square = 1,
        rounded = 2
    };

    PathStroke(float thickness, int jointStyle, int endCapStyle) noexcept;
    ~PathStroke() = default;

    float getStrokeThickness() const noexcept { return thickness; }
    int getJointStyle() const noexcept { return jointStyle; }
    int getEndCapStyle() const noexcept { return endCapStyle; }

    /** Replaces dest by the stroke outline of source mapped by transform.
        dest may be source. A thickness of 0 or less leaves dest untouched. */
    void createStrokedPath(Path& dest, const Path& source, const AffineTransform& transform) const;

    /** Cuts source into dashes (even entries drawn, odd ones gaps), strokes
        them into dest and returns a copy of dest. */
    Path createDashedStroke(Path& dest, const Path& source, const float* dashLengths, int numDashLengths,
                            const AffineTransform& transform) const;

    struct StrokeSegment
    {
        float x1, y1, x2, y2;
        float minusStartX, minusStartY, minusEndX, minusEndY;
        float plusEndX, plusEndY, plusStartX, plusStartY;
        int closesSubPath;
    };

private:
    float thickness;
    int jointStyle;
    int endCapStyle;

    void addJoint(Path& dest, float a1x, float a1y, float a2x, float a2y, float b1x, float b1y, float b2x, float b2y,
                  float centreX, float centreY) const;

    void addEndCap(Path& dest, float p1x, float p1y, float p2x, float p2y) const;
};

} // namespace VOKA
