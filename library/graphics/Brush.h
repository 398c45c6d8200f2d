#pragma once

#include "library/core/Types.h"
#include "library/graphics/Colour.h"

namespace VOKA
{

class EdgeTable;
class Image;

//==============================================================================
/** Decides the colour of each pixel of a fill, one row at a time.

    Brush co-ordinates are the owning graphics context's local co-ordinates:
    getRow() takes target co-ordinates and subtracts the origin.
*/
class Brush
{
public:
    virtual ~Brush() = default;

    /** True: rows hold one 0xAARRGGBB word per pixel; false: three bytes
        (blue, green, red) per pixel. */
    virtual bool usesAlpha() const = 0;

    /** The colour of brush pixel (x, y) and the width - 1 pixels after it. The
        memory belongs to the brush and stays valid until its next call. */
    virtual const uint8* generateRow(int x, int width, int y, int originX, int originY) = 0;

    /** Fills the table's shape into the image; clip box and table are in
        local co-ordinates, originX/Y is where local (0, 0) lies in the image. */
    virtual void paintPath(Image& image, const EdgeTable& table, int clipLeft, int clipTop, int clipRight,
                           int clipBottom, int originX, int originY);

    void setOrigin(int x, int y) noexcept
    {
        originX = x;
        originY = y;
    }

    /** The row for target co-ordinates. */
    const uint8* getRow(int x, int width, int y)
    {
        return generateRow(x - originX, width, y - originY, originX, originY);
    }

protected:
    Brush() = default;

    int32 originX = 0;
    int32 originY = 0;

private:
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
};

//==============================================================================
/** One colour, painted only through paintPath (it makes no rows). */
class SolidColourBrush : public Brush
{
public:
    explicit SolidColourBrush(const Colour& colour);
    ~SolidColourBrush() override = default;

    bool usesAlpha() const override { return false; }
    const uint8* generateRow(int, int, int, int, int) override { return nullptr; }

    void paintPath(Image& image, const EdgeTable& table, int clipLeft, int clipTop, int clipRight, int clipBottom,
                   int originX, int originY) override;

private:
    Colour colour;
};

//==============================================================================
/** A linear or radial two-colour gradient.

    Rows are computed in pairs of equal pixels and cached; rows come in bands of
    1 to 8 equal rows depending on how fast the colour changes. Two equal
    points paint colour2 everywhere.
*/
class GradientBrush : public Brush
{
public:
    GradientBrush(int x1, int y1, const Colour& colour1, int x2, int y2, const Colour& colour2, bool isRadial);
    ~GradientBrush() override;

    bool usesAlpha() const override { return numComponents == 4; }
    const uint8* generateRow(int x, int width, int y, int originX, int originY) override;

    /** -8, -4, -2 or -1: rows are computed for y rounded down by this mask. */
    int getRowStepMask() const noexcept { return rowStepMask; }

private:
    int32 x1, y1, x2, y2;
    Colour colour1, colour2;
    int32 isRadial;
    int32 numComponents;
    int32 red1, green1, blue1, red2, green2, blue2, alpha1, alpha2;
    int32 rowStepMask;
    float length;
    uint8* rowBuffer = nullptr;
    int32 rowBufferX = 0;
    int32 rowBufferY = 0;
    int32 rowBufferCapacity = 0;

    template<typename Real>
    void writePixel(uint8* dest, Real t) const noexcept;
    void writeColour2(uint8* dest) const noexcept;
};

} // namespace VOKA
