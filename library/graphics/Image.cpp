/*
 * Owns a pixel buffer, taken from the C heap or from installed native functions, and reads,
 * writes, filters and copies its pixels. Both constructors end in allocate, which sets the
 * pointers and stride or else zeroes the size; bounds checks and loops then rely on that zero size
 * to stay off a missing buffer. Pixel access goes through getPixelPointer, with PixelBlending
 * helpers for words and blends. The copying methods return new images that the caller must delete.
 * The size limit and the native function table are shared by all images.
 */
#include "library/graphics/Image.h"

#include "library/graphics/FloatToInt.h"
#include "library/graphics/PixelBlending.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace VOKA
{

namespace
{
std::atomic<const Image::NativeBufferFunctions*> nativeFunctions { nullptr };
// Relaxed loads and stores are enough because the limit stands alone and publishes no other data.
std::atomic<int64> maximumImageBytes { (int64) 256 * 1024 * 1024 };
} // namespace

int64 Image::getMaximumBytes() noexcept { return maximumImageBytes.load(std::memory_order_relaxed); }

void Image::setMaximumBytes(int64 newLimit) noexcept { maximumImageBytes.store(newLimit, std::memory_order_relaxed); }

void Image::setNativeBufferFunctions(const NativeBufferFunctions* functions) noexcept
{
    // Only the pointer is kept, and allocate and the destructor each load it again, so the table
    // must outlive the native images made through it.
    nativeFunctions.store(functions);
}

//==============================================================================
Image::Image(int w, int h, bool alpha) : width(w < 1 ? 1 : w), height(h < 1 ? 1 : h), hasAlpha(alpha ? 1 : 0)
{
    allocate(false);
}

Image::Image(int w, int h, bool alpha, bool useNativeImage)
    : width(w < 1 ? 1 : w), height(h < 1 ? 1 : h), hasAlpha(alpha ? 1 : 0)
{
    allocate(useNativeImage);
}

Image* Image::createNativeImage(int w, int h, bool alpha) { return new Image(w, h, alpha, true); }

void Image::allocate(bool useNativeImage)
{
    // 64-bit arithmetic: sizes can come straight from a file header
    const int64 stride = hasAlpha != 0 ? (int64) width * 4 : (((int64) width * 3 + 3) & ~(int64) 3);
    // An RGB row of 5 pixels is 15 bytes, padded to 16, so 10 rows take 160 bytes.
    const int64 total = stride * height;

    if (total <= getMaximumBytes())
    {
        const NativeBufferFunctions* native = useNativeImage ? nativeFunctions.load() : nullptr;

        // Once native functions are installed, a failed create does not fall back to the heap; the
        // image ends up 0 x 0.
        if (native != nullptr)
        {
            uint8* data = nullptr;
            int nativeStride = 0;
            void* record = native->create(width, height, hasAlpha != 0, data, nativeStride);

            // A stride shorter than a packed row would make neighbouring rows overlap, so such a
            // buffer is refused and its record handed back below.
            if (record != nullptr && data != nullptr && nativeStride >= stride)
            {
                nativeHandle = record;
                allocatedData = pixels = data;
                lineStride = nativeStride;

                // getBufferSize reads lineStride, so the stride has to be set before this clear.
                if (hasAlpha != 0)
                    std::memset(allocatedData, 0, (size_t) getBufferSize());
            }
            else if (record != nullptr)
            {
                native->destroy(record);
            }
        }
        else
        {
            // Zeroed for both formats: big blocks come zeroed from the system
            // for free, and decoders never hand out stale memory as pixels.
            allocatedData = static_cast<uint8*>(std::calloc((size_t) total, 1));
            pixels = allocatedData;
            lineStride = (int32) stride;
        }
    }

    // Reached by an oversized request, a refused native buffer and a failed calloc alike. With
    // width and height at 0, every coordinate fails the range checks.
    if (allocatedData == nullptr)
    {
        width = height = lineStride = 0;
        pixels = nullptr;
        nativeHandle = nullptr;
    }
}

Image::~Image()
{
    // A native buffer belongs to its record and must go back through destroy; only calloc memory
    // may reach free.
    if (nativeHandle != nullptr)
    {
        if (const NativeBufferFunctions* native = nativeFunctions.load())
            native->destroy(nativeHandle);
    }
    else
    {
        std::free(allocatedData);
    }
}

int64 Image::getBufferSize() const noexcept { return (int64) (lineStride < 0 ? -lineStride : lineStride) * height; }

//==============================================================================
Colour Image::getPixelAt(int x, int y) const noexcept
{
    // The unsigned casts fold both range ends into one comparison: -1 becomes 4294967295, which is
    // never below the width.
    if ((unsigned) x >= (unsigned) width || (unsigned) y >= (unsigned) height)
        return Colour();

    const uint8* p = getPixelPointer(x, y);

    if (hasAlpha != 0)
        return Colour(PixelBlending::readWord(p));

    return Colour(p[2], p[1], p[0]);
}

void Image::setPixelAt(int x, int y, const Colour& colour) noexcept
{
    if ((unsigned) x >= (unsigned) width || (unsigned) y >= (unsigned) height)
        return;

    uint8* p = getPixelPointer(x, y);

    PixelBlending::writePixel(p, hasAlpha != 0, colour.getAlpha(), colour.getRed(), colour.getGreen(),
                              colour.getBlue());
}

void Image::blendPixelAt(int x, int y, const Colour& colour) noexcept
{
    if ((unsigned) x >= (unsigned) width || (unsigned) y >= (unsigned) height)
        return;

    uint8* p = getPixelPointer(x, y);

    // blendPixel takes the alpha last, whereas writePixel takes it before the colour.
    PixelBlending::blendPixel(p, hasAlpha != 0, colour.getRed(), colour.getGreen(), colour.getBlue(),
                              colour.getAlpha());
}

uint8 Image::getAlphaAt(int x, int y) const noexcept
{
    if ((unsigned) x >= (unsigned) width || (unsigned) y >= (unsigned) height)
        return 0;

    // Tested after the range check, so a point outside an opaque image still answers 0, not 255.
    if (hasAlpha == 0)
        return 255;

    return (uint8) (PixelBlending::readWord(getPixelPointer(x, y)) >> 24);
}

void Image::setAlphaAt(int x, int y, uint8 alpha) noexcept
{
    if (hasAlpha == 0 || (unsigned) x >= (unsigned) width || (unsigned) y >= (unsigned) height)
        return;

    uint8* p = getPixelPointer(x, y);
    // Alpha is straight, so the colour bits stay as they are: 0x80112233 given alpha 0x40 becomes
    // 0x40112233.
    PixelBlending::writeWord(p, (PixelBlending::readWord(p) & 0x00ffffffu) | ((uint32) alpha << 24));
}

//==============================================================================
void Image::clear(const Colour& colour) noexcept
{
    if (colour.getARGB() == 0 && allocatedData != nullptr)
        std::memset(allocatedData, 0, (size_t) getBufferSize());
}

Image* Image::createCopy() const
{
    auto* copy = new Image(width, height, hasAlpha != 0, nativeHandle != nullptr);

    if (copy->allocatedData != nullptr && allocatedData != nullptr)
    {
        // Equal strides allow one block copy, row padding included. A native buffer may choose its
        // own stride, and then only the pixel bytes of each row are copied.
        if (copy->lineStride == lineStride)
        {
            std::memcpy(copy->allocatedData, allocatedData, (size_t) getBufferSize());
        }
        else
        {
            const size_t rowBytes = (size_t) width * (size_t) getPixelStride();

            for (int y = 0; y < height; ++y)
                std::memcpy(copy->getPixelPointer(0, y), getPixelPointer(0, y), rowBytes);
        }
    }

    return copy;
}

Image* Image::createCopyResized(int newWidth, int newHeight) const
{
    auto* copy = new Image(newWidth, newHeight, hasAlpha != 0, nativeHandle != nullptr);

    // Uses the copy's own size, since the constructor may have raised it to 1 or zeroed it. The
    // colour arguments are unused because fill is false.
    drawSectionInto(*copy, 0, 0, copy->width, copy->height, 0, 0, width, height, 0, 0, copy->width, copy->height, 255,
                    false, nullptr, 0, 0, 0);
    return copy;
}

Image* Image::createCopyScaled(float scale) const
{
    // Width 3 at scale 0.1 rounds to 0, which the constructor raises to 1.
    return createCopyResized(roundFloatToInt((float) width * scale), roundFloatToInt((float) height * scale));
}

//==============================================================================
void Image::applyConvolution(int x, int y, int w, int h, const ConvolutionKernel& kernel)
{
    if (pixels == nullptr || kernel.values == nullptr || kernel.size < 1)
        return;

    // The far edges are fixed before x and y are clamped, so a region hanging off the left is cut,
    // not shifted: x = -5, w = 10 covers columns 0 to 4. 64-bit sums keep x + w from overflowing.
    int64 right = (int64) x + w, bottom = (int64) y + h;

    if (right > width)
        right = width;
    if (bottom > height)
        bottom = height;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;

    if (right <= x || bottom <= y)
        return;

    // Samples come from an untouched copy; filtering in place would feed finished pixels into
    // their neighbours.
    std::unique_ptr<Image> source(createCopy());

    if (source->pixels == nullptr)
        return;

    const int size = kernel.size;
    const int half = size / 2;
    const int bytesPerPixel = getPixelStride();

    for (int py = y; py < bottom; ++py)
    {
        for (int px = x; px < right; ++px)
        {
            float sums[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

            for (int j = 0; j < size; ++j)
            {
                const int sy = py - half + j;

                // Rows rise with j, so nothing past the bottom edge can come back into range,
                // while rows above the top may still lead into it. Skipped samples add nothing and
                // the weights are not rescaled: a 3 x 3 kernel of ninths on a flat 180 gives 80 in
                // a corner, from four samples.
                if (sy >= height)
                    break;
                if (sy < 0)
                    continue;

                for (int i = 0; i < size; ++i)
                {
                    const int sx = px - half + i;

                    if (sx >= width)
                        break;
                    if (sx < 0)
                        continue;

                    const uint8* s = source->getPixelPointer(sx, sy);
                    const float weight = kernel.values[i][j];

                    for (int b = 0; b < bytesPerPixel; ++b)
                        sums[b] += (float) s[b] * weight;
                }
            }

            uint8* d = getPixelPointer(px, py);

            for (int b = 0; b < bytesPerPixel; ++b)
                d[b] = (uint8) roundFloatToInt(sums[b]);
        }
    }
}

void Image::rotateHue(float amount) noexcept
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixelAt(x, y, getPixelAt(x, y).withRotatedHue(amount));
}

void Image::multiplySaturation(float factor) noexcept
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixelAt(x, y, getPixelAt(x, y).withMultipliedSaturation(factor));
}

void Image::multiplyAllAlphas(float factor) noexcept
{
    if (hasAlpha == 0)
        return;

    for (int y = 0; y < height; ++y)
    {
        // The pointer is taken afresh for each row because a native stride may be wider than width
        // * 4.
        uint8* p = getPixelPointer(0, y);

        for (int x = 0; x < width; ++x, p += 4)
        {
            const uint32 word = PixelBlending::readWord(p);
            // Clamping keeps the result in one byte: alpha 200 times 1.5 is 300 and is stored as
            // 255.
            const int a = roundFloatToIntClamped((float) (word >> 24) * factor, 0, 255);
            PixelBlending::writeWord(p, (word & 0x00ffffffu) | ((uint32) a << 24));
        }
    }
}

} // namespace VOKA
