/*
 * Stores pixels in one heap buffer per image and lets sections of that image share it through a
 * counted pointer. Pixel reads and writes check their co-ordinates first, then get an address from
 * lockPixels, which does no checking. A section turns its own co-ordinates into image co-ordinates
 * before it passes a call on. Block copies clip both rectangles, then move whole rows when the
 * formats match and the opacity is full, or go pixel by pixel otherwise.
 */
#include "library/graphics/RawImage.h"

#include "library/graphics/FloatToInt.h"
#include "library/graphics/Image.h"
#include "library/graphics/PixelBlending.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace VOKA
{

RawImage::RawImage(int w, int h, bool alpha) : width(w), height(h), hasAlpha(alpha ? 1 : 0)
{
    allocate(w < 1 ? 1 : w, h < 1 ? 1 : h, alpha);
}

RawImage::RawImage(const RawImage& other)
    : ReferenceCountedObject(), width(other.width), height(other.height), hasAlpha(other.hasAlpha)
{
    // The copy gets its own buffer. If that allocation fails the size becomes 0 x 0 and copyRegion
    // returns at its null check.
    allocate(width, height, hasAlpha != 0);
    copyRegion(*this, other, 0, 0, width, height, 0, 0, 1.0f);
}

RawImage::~RawImage() { std::free(data); }

void RawImage::allocate(int w, int h, bool alpha)
{
    width = w;
    height = h;
    hasAlpha = alpha ? 1 : 0;
    pixelStride = alpha ? 4 : 3;

    // Rounds the row up to a multiple of 8 bytes: 5 pixels of 4 bytes are 20, plus 7 is 27, masked
    // to 24. The 64-bit type keeps a large width or height from overflowing before the limit is
    // tested.
    const int64 stride = ((int64) w * pixelStride + 7) & ~(int64) 7;
    const int64 total = stride * h;

    data = total <= Image::getMaximumBytes() ? static_cast<uint8*>(std::malloc((size_t) total)) : nullptr;

    if (data == nullptr)
    {
        // With a zero size, contains rejects every co-ordinate, so the pixel methods never reach
        // the null buffer.
        width = height = lineStride = 0;
        return;
    }

    lineStride = (int32) stride;
}

uint8* RawImage::lockPixels(int px, int py, int, int, int& lineStrideResult) const noexcept
{
    // The last two size arguments are ignored and nothing is range-checked, so callers must test
    // contains first. Rows have to be stepped by the returned stride, which includes the padding.
    lineStrideResult = lineStride;
    return data + (int64) py * lineStride + (int64) px * pixelStride;
}

void RawImage::unlockPixels(uint8*) const noexcept {}

Colour RawImage::getPixelAt(int px, int py) const noexcept
{
    if (!contains(px, py))
        return Colour();

    int stride;
    const uint8* p = lockPixels(px, py, 1, 1, stride);
    const Colour c = hasAlpha != 0 ? Colour(PixelBlending::readWord(p)) : Colour(p[2], p[1], p[0]);
    unlockPixels(const_cast<uint8*>(p));
    return c;
}

void RawImage::setPixelAt(int px, int py, const Colour& colour) noexcept
{
    if (!contains(px, py))
        return;

    int stride;
    uint8* p = lockPixels(px, py, 1, 1, stride);

    PixelBlending::writePixel(p, hasAlpha != 0, colour.getAlpha(), colour.getRed(), colour.getGreen(),
                              colour.getBlue());

    unlockPixels(p);
}

void RawImage::blendPixelAt(int px, int py, const Colour& colour) noexcept
{
    // Outside the image the read gives a default colour and the write is dropped, so no bounds
    // check is needed here.
    setPixelAt(px, py, getPixelAt(px, py).blendedOver(colour));
}

uint8 RawImage::getAlphaAt(int px, int py) const noexcept
{
    if (!contains(px, py))
        return 0;

    // An image without alpha is opaque inside its bounds, yet still reports 0 outside them because
    // the bounds test comes first.
    if (hasAlpha == 0)
        return 255;

    int stride;
    return (uint8) (PixelBlending::readWord(lockPixels(px, py, 1, 1, stride)) >> 24);
}

void RawImage::setAlphaAt(int px, int py, uint8 alpha) noexcept
{
    if (hasAlpha == 0 || !contains(px, py))
        return;

    int stride;
    uint8* p = lockPixels(px, py, 1, 1, stride);
    // Swaps the top byte and leaves the colour bytes unscaled: 0x80123456 with alpha 0x40 becomes
    // 0x40123456.
    PixelBlending::writeWord(p, (PixelBlending::readWord(p) & 0x00ffffffu) | ((uint32) alpha << 24));
}

void RawImage::copyRegion(RawImage& dest, const RawImage& src, int destX, int destY, int w, int h, int srcX, int srcY,
                          float opacity)
{
    // Written as a negated comparison so that a NaN opacity is turned away too.
    if (dest.data == nullptr || src.data == nullptr || !(opacity > 0.0f))
        return;

    // keep both rectangles inside their images
    if (srcX < 0)
    {
        // Cutting columns off one side must shift the other side equally to keep pixels paired:
        // srcX -3, destX 5, w 10 become srcX 0, destX 8, w 7. The destination is handled after the
        // source, and that step can only raise srcX, so neither start ends up negative.
        w += srcX;
        destX -= srcX;
        srcX = 0;
    }
    if (srcY < 0)
    {
        h += srcY;
        destY -= srcY;
        srcY = 0;
    }
    if (destX < 0)
    {
        w += destX;
        srcX -= destX;
        destX = 0;
    }
    if (destY < 0)
    {
        h += destY;
        srcY -= destY;
        destY = 0;
    }

    // A start beyond the right or bottom edge gives a negative size here, which the next test
    // catches.
    w = (int) std::min({ (int64) w, (int64) src.width - srcX, (int64) dest.width - destX });
    h = (int) std::min({ (int64) h, (int64) src.height - srcY, (int64) dest.height - destY });

    if (w <= 0 || h <= 0)
        return;

    if (opacity >= 1.0f && dest.hasAlpha == src.hasAlpha)
    {
        // Equal formats mean equal pixel strides, but images of different widths have different
        // line strides, so each row is addressed separately.
        for (int j = 0; j < h; ++j)
            std::memmove(dest.data + (int64) (destY + j) * dest.lineStride + (int64) destX * dest.pixelStride,
                         src.data + (int64) (srcY + j) * src.lineStride + (int64) srcX * src.pixelStride,
                         (size_t) w * (size_t) src.pixelStride);
        return;
    }

    for (int j = 0; j < h; ++j)
    {
        for (int i = 0; i < w; ++i)
        {
            const Colour c = src.getPixelAt(srcX + i, srcY + j);

            // Full opacity replaces the destination pixel, even with a transparent one; blending
            // happens only below 1.
            if (opacity >= 1.0f)
                dest.setPixelAt(destX + i, destY + j, c);
            else
                dest.blendPixelAt(destX + i, destY + j, c.withMultipliedAlpha(opacity));
        }
    }
}

//==============================================================================
RawImageSection::RawImageSection(int w, int h, bool alpha) : image(new RawImage(std::max(1, w), std::max(1, h), alpha))
{
    // The size is read back from the image because a failed allocation leaves it 0 x 0, whatever
    // was asked for.
    width = image->getWidth();
    height = image->getHeight();
}

RawImageSection::RawImageSection(RawImage* source, int px, int py, int w, int h) : image(source)
{
    if (source != nullptr)
    {
        // The section must first span the whole image, since setClipped cuts against the current
        // fields. A null source keeps them at zero and the section ends up empty.
        width = source->getWidth();
        height = source->getHeight();
    }

    setClipped(px, py, w, h);
}

RawImageSection::RawImageSection(const RawImageSection& parent, int px, int py, int w, int h)
    : image(parent.image), x(parent.x), y(parent.y), width(parent.width), height(parent.height)
{
    // Starting from the parent's fields makes px and py relative to the parent: a child at 5 in a
    // parent at 10 starts at image column 15. The pixels stay shared.
    setClipped(px, py, w, h);
}

void RawImageSection::setClipped(int px, int py, int w, int h)
{
    const bool any = clipRectangle(px, py, w, h);
    x = px;
    y = py;
    width = any ? w : 0;
    height = any ? h : 0;
}

bool RawImageSection::clipRectangle(int& px, int& py, int& w, int& h) const noexcept
{
    // With a section at x 10 and width 20, px -4 and w 30 are first cut to 0 and 26, then to width
    // 20, and moved to image column 10. The arguments are rewritten even when the result is false.
    // Sums are made in 64 bits and limited before they go back to int.
    int64 cx = px, cy = py, cw = w, ch = h;

    if (cx < 0)
    {
        cw += cx;
        cx = 0;
    }
    if (cy < 0)
    {
        ch += cy;
        cy = 0;
    }
    if (cx + cw > width)
        cw = width - cx;
    if (cy + ch > height)
        ch = height - cy;

    cx += x;
    cy += y;

    px = (int) jlimit((int64) -0x7fffffff, (int64) 0x7fffffff, cx);
    py = (int) jlimit((int64) -0x7fffffff, (int64) 0x7fffffff, cy);
    w = (int) jlimit((int64) -0x7fffffff, (int64) 0x7fffffff, cw);
    h = (int) jlimit((int64) -0x7fffffff, (int64) 0x7fffffff, ch);
    return cw > 0 && ch > 0;
}

// The parameters are copies, so the rewriting done by clipRectangle does not reach the caller.
bool RawImageSection::intersects(int px, int py, int w, int h) const noexcept { return clipRectangle(px, py, w, h); }

Colour RawImageSection::getPixelAt(int px, int py) const noexcept
{
    // The test is against the section, not the image; without it a call could reach neighbouring
    // pixels of the shared buffer.
    if (!inside(px, py) || image == nullptr)
        return Colour();

    return image->getPixelAt(px + x, py + y);
}

uint8 RawImageSection::getAlphaAt(int px, int py) const noexcept
{
    if (!inside(px, py) || image == nullptr)
        return 0;

    return image->getAlphaAt(px + x, py + y);
}

void RawImageSection::setAlphaAt(int px, int py, uint8 alpha) noexcept
{
    if (inside(px, py) && image != nullptr)
        image->setAlphaAt(px + x, py + y, alpha);
}

void RawImageSection::drawFrom(const RawImageSection& source, int destX, int destY, int destW, int destH, int srcX,
                               int srcY, float opacity, int srcW, int srcH)
{
    if (image == nullptr || source.image == nullptr)
        return;

    // Both rectangles leave clipRectangle in image co-ordinates, as copyRegion expects. The
    // smaller of the two sizes is copied pixel for pixel, with no resampling.
    if (clipRectangle(destX, destY, destW, destH) && source.clipRectangle(srcX, srcY, srcW, srcH))
        RawImage::copyRegion(*image, *source.image, destX, destY, std::min(destW, srcW), std::min(destH, srcH), srcX,
                             srcY, opacity);
}

RawImageSection RawImageSection::createCopyScaled(float scale) const
{
    RawImageSection copy(roundFloatToInt((float) width * scale), roundFloatToInt((float) height * scale),
                         image != nullptr && image->hasAlphaChannel());
    copy.drawFrom(*this, 0, 0, copy.width, copy.height, 0, 0, 1.0f, width, height);
    return copy;
}

} // namespace VOKA
