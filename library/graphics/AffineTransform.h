#pragma once

namespace VOKA
{

/** A 2-D affine map: (x, y) -> (m00·x + m01·y + m02, m10·x + m11·y + m12). */
class AffineTransform
{
public:
    constexpr AffineTransform() noexcept : m00(1.0f), m01(0.0f), m02(0.0f), m10(0.0f), m11(1.0f), m12(0.0f) {}

    constexpr AffineTransform(float v00, float v01, float v02, float v10, float v11, float v12) noexcept
        : m00(v00), m01(v01), m02(v02), m10(v10), m11(v11), m12(v12)
    {}

    constexpr AffineTransform(const AffineTransform&) noexcept = default;
    AffineTransform& operator=(const AffineTransform&) noexcept = default;

    bool isIdentity() const noexcept;

    /** The transform that applies this one first, then other. */
    AffineTransform followedBy(const AffineTransform& other) const noexcept;
    AffineTransform followedBy(float o00, float o01, float o02, float o10, float o11, float o12) const noexcept;

    AffineTransform translated(float dx, float dy) const noexcept;
    AffineTransform rotated(float angle) const noexcept;
    AffineTransform rotatedAround(float angle, float pivotX, float pivotY) const noexcept;
    AffineTransform scaled(float factorX, float factorY) const noexcept;
    AffineTransform sheared(float shearX, float shearY) const noexcept;

    /** The inverse map; a singular transform comes back unchanged. */
    AffineTransform inverted() const noexcept;

    void transformPoint(float& x, float& y) const noexcept
    {
        const float oldX = x;
        x = m00 * oldX + m01 * y + m02;
        y = m10 * oldX + m11 * y + m12;
    }

    static const AffineTransform identity;

    float m00, m01, m02, m10, m11, m12;
};

inline constexpr AffineTransform AffineTransform::identity {};

} // namespace VOKA
