#pragma once

#include "library/core/Types.h"

#include <cstring>

namespace VOKA
{

/** The compositing rule shared by every blending operation on images:
    straight alpha, 8-bit integer arithmetic, source over destination. */
namespace PixelBlending
{
inline uint32 packARGB(int a, int r, int g, int b) noexcept
{
    return ((uint32) (a & 255) << 24) | ((uint32) (r & 255) << 16) | ((uint32) (g & 255) << 8) | (uint32) (b & 255);
}

inline uint32 readWord(const uint8* p) noexcept
{
    uint32 w;
    std::memcpy(&w, p, 4);
    return w;
}

inline void writeWord(uint8* p, uint32 w) noexcept { std::memcpy(p, &w, 4); }

/** s + floor(((d - s) * k) / 256): the arithmetic shift rounds toward minus infinity. */
inline int mix(int s, int d, int k) noexcept { return s + (((d - s) * k) >> 8); }

/** Composites (red, green, blue) at strength sa over one blue-green-red pixel. */
inline void blendRGB(uint8* d, int red, int green, int blue, int sa) noexcept
{
    const int k = 255 - sa;
    d[0] = (uint8) mix(blue, d[0], k);
    d[1] = (uint8) mix(green, d[1], k);
    d[2] = (uint8) mix(red, d[2], k);
}

inline void writeRGB(uint8* d, int red, int green, int blue) noexcept
{
    d[0] = (uint8) blue;
    d[1] = (uint8) green;
    d[2] = (uint8) red;
}

/** Composites (red, green, blue) at strength sa over one ARGB word. */
inline uint32 blendARGBWord(uint32 d, int red, int green, int blue, int sa) noexcept
{
    const int da = (int) (d >> 24);

    if (da == 0)
        return packARGB(sa, red, green, blue);

    const int A = 255 - (((255 - da) * (255 - sa)) >> 8);
    const int f = (int) ((unsigned) ((255 - sa) * da) / (unsigned) A);

    return packARGB(A, mix(red, (int) ((d >> 16) & 255), f), mix(green, (int) ((d >> 8) & 255), f),
                    mix(blue, (int) (d & 255), f));
}

inline void blendARGB(uint8* p, int red, int green, int blue, int sa) noexcept
{
    writeWord(p, blendARGBWord(readWord(p), red, green, blue, sa));
}

/** Composites at strength sa over one pixel of either format. The format
        flag is constant across a caller's loop, so the branch folds or hoists. */
inline void blendPixel(uint8* p, bool argb, int red, int green, int blue, int sa) noexcept
{
    if (argb)
        blendARGB(p, red, green, blue, sa);
    else
        blendRGB(p, red, green, blue, sa);
}

/** Overwrites one pixel of either format; an RGB pixel has no room for alpha. */
inline void writePixel(uint8* p, bool argb, int alpha, int red, int green, int blue) noexcept
{
    if (argb)
        writeWord(p, packARGB(alpha, red, green, blue));
    else
        writeRGB(p, red, green, blue);
}

/** Overwrites count pixels of either format with opaque blue-green-red
        source pixels. */
inline void copyRGBRow(uint8* d, bool argb, const uint8* s, int count) noexcept
{
    if (!argb)
    {
        std::memcpy(d, s, (size_t) count * 3);
        return;
    }

    for (int i = 0; i < count; ++i, d += 4, s += 3)
        writeWord(d, packARGB(255, s[2], s[1], s[0]));
}
} // namespace PixelBlending

//==============================================================================
/** Stores edge-table coverage into an 8-bit mask (runs overwrite). */
struct AlphaMaskWriter
{
    uint8* data;
    int lineStride;
    uint8* currentRow = nullptr;

    void startRow(int y) noexcept { currentRow = data + (int64) y * lineStride; }

    void blendRun(int x, int width, int level) noexcept { std::memset(currentRow + x, level, (size_t) width); }
};

/** Composites edge-table runs of one colour into an ARGB image. data points at
    the image pixel of the drawing origin. */
struct ARGBSolidBlender
{
    uint8* data;
    int lineStride;
    int red, green, blue;
    int alpha;
    uint8* currentRow = nullptr;

    void startRow(int y) noexcept { currentRow = data + (int64) y * lineStride; }

    void blendRun(int x, int width, int level) noexcept
    {
        const int sa = (level * alpha) >> 8;
        uint8* p = currentRow + (int64) x * 4;

        for (int i = 0; i < width; ++i, p += 4)
            PixelBlending::blendARGB(p, red, green, blue, sa);
    }
};

/** Composites edge-table runs of one colour into an RGB image; a full-strength
    run of an opaque colour overwrites exactly. */
struct RGBSolidBlender
{
    uint8* data;
    int lineStride;
    int red, green, blue;
    int alphaPlusOne;
    uint8* currentRow = nullptr;

    void startRow(int y) noexcept { currentRow = data + (int64) y * lineStride; }

    void blendRun(int x, int width, int level) noexcept
    {
        const int k = 255 - ((level * alphaPlusOne) >> 8);
        uint8* p = currentRow + (int64) x * 3;

        if (k < 1)
        {
            for (int i = 0; i < width; ++i, p += 3)
                PixelBlending::writeRGB(p, red, green, blue);
        }
        else
        {
            for (int i = 0; i < width; ++i, p += 3)
                PixelBlending::blendRGB(p, red, green, blue, 255 - k);
        }
    }
};

} // namespace VOKA
