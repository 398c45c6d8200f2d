/*
 * Builds new transforms out of old ones; no method changes the object it is called on. Moves,
 * turns, scalings and shears are each written as a second matrix and given to followedBy, which
 * forms the matrix product. Each step therefore acts on the result of the steps before it, and a
 * chain of calls reads in the order it applies.
 */
#include "library/graphics/AffineTransform.h"

#include <cmath>

namespace VOKA
{

bool AffineTransform::isIdentity() const noexcept
{
    return m00 == 1.0f && m01 == 0.0f && m02 == 0.0f && m10 == 0.0f && m11 == 1.0f && m12 == 0.0f;
}

AffineTransform AffineTransform::followedBy(const AffineTransform& o) const noexcept
{
    return followedBy(o.m00, o.m01, o.m02, o.m10, o.m11, o.m12);
}

AffineTransform AffineTransform::followedBy(float o00, float o01, float o02, float o10, float o11,
                                            float o12) const noexcept
{
    return AffineTransform(o00 * m00 + o01 * m10, o00 * m01 + o01 * m11, o00 * m02 + o01 * m12 + o02,
                           o10 * m00 + o11 * m10, o10 * m01 + o11 * m11, o10 * m02 + o11 * m12 + o12);
}

AffineTransform AffineTransform::translated(float dx, float dy) const noexcept
{
    return followedBy(1.0f, 0.0f, dx, 0.0f, 1.0f, dy);
}

AffineTransform AffineTransform::rotated(float angle) const noexcept
{
    const float c = std::cos(angle), s = std::sin(angle);
    // The angle is in radians, and a positive one turns the x axis towards the y axis: (1, 0)
    // lands on (c, s).
    return followedBy(c, -s, 0.0f, s, c, 0.0f);
}

AffineTransform AffineTransform::rotatedAround(float angle, float pivotX, float pivotY) const noexcept
{
    // The rotation turns about (0, 0), so the pivot is moved there first and back afterwards.
    return translated(-pivotX, -pivotY).rotated(angle).translated(pivotX, pivotY);
}

AffineTransform AffineTransform::scaled(float factorX, float factorY) const noexcept
{
    return followedBy(factorX, 0.0f, 0.0f, 0.0f, factorY, 0.0f);
}

AffineTransform AffineTransform::sheared(float shearX, float shearY) const noexcept
{
    return followedBy(1.0f, shearX, 0.0f, shearY, 1.0f, 0.0f);
}

AffineTransform AffineTransform::inverted() const noexcept
{
    const float determinant = m00 * m11 - m10 * m01;

    // Nearly singular maps count as singular too: 0.000001 on both axes gives a determinant of
    // 1e-12.
    if (std::fabs(determinant) < 1e-10f)
        return *this;

    const float i = 1.0f / determinant;
    const float r00 = m11 * i;
    const float r01 = -m01 * i;
    const float r10 = -m10 * i;
    const float r11 = m00 * i;

    // The old offset goes through the inverted linear part: for x -> 2x + 10, r00 is 0.5 and the
    // new offset is -5.
    return AffineTransform(r00, r01, -(m02 * r00 + m12 * r01), r10, r11, -(m02 * r10 + m12 * r11));
}

} // namespace VOKA
