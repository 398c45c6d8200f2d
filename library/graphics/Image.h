#pragma once

#include "library/core/Types.h"
#include "library/graphics/Colour.h"

namespace VOKA
{

class Brush;

/** A square filter for Image::applyConvolution: values[column][row]. */
struct ConvolutionKernel
{
    float** values;
    int32 size;
};

//==============================================================================
/** The library's bitmap.

    ARGB images hold one host-order 0xAARRGGBB word per pixel (straight alpha);
    RGB images hold the bytes blue, green, red per pixel, rows padded to 4 bytes,
    and are always opaque. The format never changes after construction.

    An image whose buffer could not be had (including one too large to be
    sensible) is 0 x 0 with no pixels; every operation on it does nothing.
*/
class Image
{
public:
    /** Sizes below 1 become 1. */
    Image(int width, int height, bool hasAlpha);
    Image(int width, int height, bool hasAlpha, bool useNativeImage);
    ~Image();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static Image* createNativeImage(int width, int height, bool hasAlpha);

    /** Images larger than this many bytes are refused (they come out 0 x 0):
        sizes can come straight from a file header. 256 MiB unless lowered
        (fuzzers lower it to keep each run short). */
    static int64 getMaximumBytes() noexcept;
    static void setMaximumBytes(int64 newLimit) noexcept;

    //==============================================================================
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    bool hasAlphaChannel() const noexcept { return hasAlpha != 0; }
    int getLineStride() const noexcept { return lineStride; }
    int getPixelStride() const noexcept { return hasAlpha != 0 ? 4 : 3; }
    bool isNative() const noexcept { return nativeHandle != nullptr; }

    /** False for the 0 x 0 image left by a failed allocation. */
    bool isValid() const noexcept { return pixels != nullptr; }

    /** No range check. */
    uint8* getPixelPointer(int x, int y) const noexcept
    {
        return pixels + (int64) y * lineStride + (int64) x * getPixelStride();
    }

    Colour getPixelAt(int x, int y) const noexcept;
    void setPixelAt(int x, int y, const Colour& colour) noexcept;
    void blendPixelAt(int x, int y, const Colour& colour) noexcept;
    uint8 getAlphaAt(int x, int y) const noexcept;
    void setAlphaAt(int x, int y, uint8 alpha) noexcept;

    //==============================================================================
    /** Only transparent black clears (every byte to zero); other colours do nothing. */
    void clear(const Colour& colour) noexcept;

    Image* createCopy() const;
    Image* createCopyResized(int newWidth, int newHeight) const;
    Image* createCopyScaled(float scale) const;

    void applyConvolution(int x, int y, int w, int h, const ConvolutionKernel& kernel);
    void rotateHue(float amount) noexcept;
    void multiplySaturation(float factor) noexcept;
    void multiplyAllAlphas(float factor) noexcept;

    //==============================================================================
    // Span fills; none of these clips: the caller keeps them inside the image.

    void blendVerticalLine(int x, float top, float bottom, uint8 red, uint8 green, uint8 blue, float opacity) noexcept;
    void blendHorizontalLine(int y, float left, float right, uint8 red, uint8 green, uint8 blue,
                             float opacity) noexcept;

    void fillRectangle(int x, int y, int width, int height, uint8 red, uint8 green, uint8 blue, Brush* brush,
                       uint8 alpha);

    void fillThroughMask(int destX, int destY, int maskX, int maskY, int width, int height, const uint8* maskData,
                         int maskLineStride, int maskPixelStride, uint8 red, uint8 green, uint8 blue, Brush* brush,
                         uint8 alpha);

    //==============================================================================
    /** Draws (srcX, srcY, srcW, srcH) of this image into (destX, destY, destW,
        destH) of dest, rescaling when the sizes differ, changing only pixels
        inside the clip box. With fillAlphaChannelWithColour the colour (or, for
        an opaque source drawn at its own size, the brush) is painted wherever
        this image has alpha. */
    void drawSectionInto(Image& dest, int destX, int destY, int destW, int destH, int srcX, int srcY, int srcW,
                         int srcH, int clipX, int clipY, int clipW, int clipH, uint8 alpha,
                         bool fillAlphaChannelWithColour, Brush* brush, uint8 red, uint8 green, uint8 blue) const;

    //==============================================================================
    /** The native layer's buffer maker for native-backed images. Until one is
        installed, native images use heap buffers. create() answers the record,
        or null (with data left null) when no buffer can be had. */
    struct NativeBufferFunctions
    {
        void* (*create)(int width, int height, bool hasAlpha, uint8*& data, int& lineStride);
        void (*destroy)(void* record);
    };

    static void setNativeBufferFunctions(const NativeBufferFunctions* functions) noexcept;

private:
    int32 width;
    int32 height;
    int32 hasAlpha;
    uint8* allocatedData = nullptr;
    uint8* pixels = nullptr;
    int32 lineStride = 0;
    void* nativeHandle = nullptr;

    void allocate(bool useNativeImage);
    int64 getBufferSize() const noexcept;

    void drawUnscaled(Image& dest, int destX, int destY, int srcX, int srcY, int clipX, int clipY, int clipW, int clipH,
                      uint8 alpha, bool fill, Brush* brush, uint8 red, uint8 green, uint8 blue) const;

    void drawScaled(Image& dest, int destX, int destY, int destW, int destH, int srcX, int srcY, int srcW, int srcH,
                    int clipX, int clipY, int clipW, int clipH, uint8 alpha, bool fill, uint8 red, uint8 green,
                    uint8 blue) const;
};

} // namespace VOKA
