#pragma once

#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/Types.h"
#include "library/graphics/Colour.h"

namespace VOKA
{

//==============================================================================
/** A reference-counted pixel buffer (ARGB words or blue-green-red bytes, as
    Image), rows padded to 8 bytes. Pixels are not initialised at creation.
    A buffer that cannot be had leaves a 0 x 0 image. */
class RawImage : public ReferenceCountedObject
{
public:
    RawImage(int width, int height, bool hasAlpha);
    RawImage(const RawImage& other);
    ~RawImage() override;

    RawImage& operator=(const RawImage&) = delete;

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    bool hasAlphaChannel() const noexcept { return hasAlpha != 0; }
    int getLineStride() const noexcept { return lineStride; }
    int getPixelStride() const noexcept { return pixelStride; }

    /** The address of (x, y); w and h say how much the caller will touch. */
    uint8* lockPixels(int x, int y, int w, int h, int& lineStrideResult) const noexcept;
    void unlockPixels(uint8* pointer) const noexcept;

    // Pixels outside the image read as transparent black and ignore writes.
    Colour getPixelAt(int x, int y) const noexcept;
    void setPixelAt(int x, int y, const Colour& colour) noexcept;
    void blendPixelAt(int x, int y, const Colour& colour) noexcept;
    uint8 getAlphaAt(int x, int y) const noexcept;
    void setAlphaAt(int x, int y, uint8 alpha) noexcept;

    /** Copies a w x h block from src (srcX, srcY) to dest (destX, destY),
        converting formats; below opacity 1 the source is blended over the
        destination with its alpha scaled. Parts outside either image are left out. */
    static void copyRegion(RawImage& dest, const RawImage& src, int destX, int destY, int w, int h, int srcX, int srcY,
                           float opacity);

private:
    int32 width;
    int32 height;
    int32 hasAlpha;
    int32 lineStride = 0;
    int32 pixelStride = 0;
    uint8* data = nullptr;

    void allocate(int width, int height, bool hasAlpha);
    bool contains(int x, int y) const noexcept
    {
        return (unsigned) x < (unsigned) width && (unsigned) y < (unsigned) height;
    }
};

//==============================================================================
/** A rectangle of a shared RawImage. */
class RawImageSection
{
public:
    RawImageSection(int width, int height, bool hasAlpha);
    RawImageSection(RawImage* image, int x, int y, int w, int h);
    RawImageSection(const RawImageSection& parent, int x, int y, int w, int h);
    RawImageSection(const RawImageSection&) = default;
    RawImageSection& operator=(const RawImageSection&) = default;
    ~RawImageSection() = default;

    RawImage* getImage() const noexcept { return image.get(); }
    int getX() const noexcept { return x; }
    int getY() const noexcept { return y; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    /** Clips a rectangle given in section co-ordinates to the section and
        moves it into raw-image co-ordinates; true when anything is left. */
    bool clipRectangle(int& x, int& y, int& w, int& h) const noexcept;
    bool intersects(int x, int y, int w, int h) const noexcept;

    Colour getPixelAt(int x, int y) const noexcept;
    uint8 getAlphaAt(int x, int y) const noexcept;
    void setAlphaAt(int x, int y, uint8 alpha) noexcept;

    void drawFrom(const RawImageSection& source, int destX, int destY, int destW, int destH, int srcX, int srcY,
                  float opacity, int srcW, int srcH);

    RawImageSection createCopyScaled(float scale) const;

private:
    ReferencePtr<RawImage> image;
    int32 x = 0, y = 0, width = 0, height = 0;

    void setClipped(int x, int y, int w, int h);
    bool inside(int px, int py) const noexcept { return px >= 0 && py >= 0 && px < width && py < height; }
};

} // namespace VOKA
