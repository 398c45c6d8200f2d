#pragma once

#include "library/core/Array.h"

/** A curve through points with distinct, ascending x values, interpolated
    with a cubic between neighbours and held flat beyond the ends. The
    equaliser keeps its measured response in one. */
class CubicPointCurve
{
public:
    CubicPointCurve() noexcept = default;
    ~CubicPointCurve() = default;

    /** Empties the curve and releases its storage. */
    void clear() noexcept;

    /** Replaces the y of a point at x, or inserts a new point keeping x ascending. */
    void setPoint(float x, float y);
    void removePoint(int index);

    /** 0 for an empty curve; the first or last y beyond the ends. */
    float getValueAt(float x) const noexcept;

    int getNumPoints() const noexcept { return xs.size(); }
    float getX(int index) const noexcept { return xs[index]; }
    float getY(int index) const noexcept { return ys[index]; }

private:
    VOKA::Array<float> xs { 8 }, ys { 8 };

    /** The last index whose x is not greater than x, or -1. */
    int lastIndexAtOrBefore(float x) const noexcept;
};
