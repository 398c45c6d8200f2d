/*
 * Puts images on the target, either as pictures or, with stencil set, as shapes for the current
 * colour and brush. Public calls take local positions, and the origin is added once on the way to
 * drawImageSection, which expects target co-ordinates and passes on the clip box and opacity. The
 * scaled calls share drawImageArea, which still expects local co-ordinates, so a position that
 * already includes the origin would be shifted twice.
 */
#include "library/graphics/GraphicsContext.h"

#include "library/graphics/FloatToInt.h"
#include "library/graphics/Image.h"

#include <algorithm>

namespace VOKA
{

void GraphicsContext::drawImageSection(const Image* image, int X, int Y, int w, int h, int srcX, int srcY, int srcW,
                                       int srcH, bool stencil)
{
    // The clip box goes along because callers reject at most areas wholly outside it; a partly
    // visible image arrives here at full size.
    image->drawSectionInto(*target, X, Y, w, h, srcX, srcY, srcW, srcH, clipX, clipY, clipWidth, clipHeight, drawAlpha,
                           stencil, brush, stencil ? drawRed : (uint8) 0, stencil ? drawGreen : (uint8) 0,
                           stencil ? drawBlue : (uint8) 0);
}

void GraphicsContext::drawImageAt(const Image* image, int x, int y)
{
    if (image == nullptr)
        return;

    const int X = x + originX;
    const int Y = y + originY;

    if (X < clipRight && Y < clipBottom)
        drawImageSection(image, X, Y, image->getWidth(), image->getHeight(), 0, 0, image->getWidth(),
                         image->getHeight(), false);
}

void GraphicsContext::drawImageArea(const Image* image, int destX, int destY, int destW, int destH, int srcX, int srcY,
                                    int srcW, int srcH, bool stencil)
{
    if (image == nullptr)
        return;

    const int X = destX + originX;
    const int Y = destY + originY;

    // The sums are widened to 64 bits because a large position plus a large size can exceed an int
    // and wrap to a negative edge.
    if (X < clipRight && Y < clipBottom && (int64) X + destW > clipX && (int64) Y + destH > clipY)
        drawImageSection(image, X, Y, destW, destH, srcX, srcY, srcW, srcH, stencil);
}

void GraphicsContext::drawImage(const Image* image, int destX, int destY, int destW, int destH, int srcX, int srcY,
                                int srcW, int srcH)
{
    drawImageArea(image, destX, destY, destW, destH, srcX, srcY, srcW, srcH, false);
}

void GraphicsContext::drawImageJustified(const Image* image, int x, int y, int w, int h,
                                         const Justification& justification)
{
    if (image == nullptr)
        return;

    int px = 0, py = 0;
    justification.applyToRectangle(px, py, image->getWidth(), image->getHeight(), x, y, w, h);

    const int X = px + originX;
    const int Y = py + originY;

    if (X < clipRight && Y < clipBottom)
        drawImageSection(image, X, Y, image->getWidth(), image->getHeight(), 0, 0, image->getWidth(),
                         image->getHeight(), false);
}

void GraphicsContext::fillImageAlphaAt(const Image* image, int x, int y)
{
    if (image == nullptr)
        return;

    drawImageSection(image, x + originX, y + originY, image->getWidth(), image->getHeight(), 0, 0, image->getWidth(),
                     image->getHeight(), true);
}

void GraphicsContext::fillImageAlpha(const Image* image, int destX, int destY, int destW, int destH, int srcX, int srcY,
                                     int srcW, int srcH)
{
    drawImageArea(image, destX, destY, destW, destH, srcX, srcY, srcW, srcH, true);
}

void GraphicsContext::drawImageWithin(const Image* image, int x, int y, int w, int h, bool placeWithinArea, bool fill,
                                      const Justification& justification, bool onlyReduceInSize)
{
    if (image == nullptr)
        return;

    const int iw = image->getWidth();
    const int ih = image->getHeight();

    if (!placeWithinArea)
    {
        // The image is stretched to the box, so its proportions, the justification and
        // onlyReduceInSize have no effect on this route.
        drawImageArea(image, x, y, w, h, 0, 0, iw, ih, fill);
        return;
    }

    // Both widths are divisors below, so empty images and boxes must leave first.
    if (iw < 1 || ih < 1 || w < 1 || h < 1)
        return;

    const float imageAspect = (float) ih / (float) iw;
    const float boxAspect = (float) h / (float) w;
    int newW, newH;

    // The tighter side decides the scale. A 200 x 100 image in a 100 x 100 box has aspects 0.5 and
    // 1, so the width becomes 100 and the height 50.
    if (imageAspect > boxAspect)
    {
        newH = h;
        newW = roundFloatToInt((float) h / imageAspect);
    }
    else
    {
        newW = w;
        newH = roundFloatToInt((float) w * imageAspect);
    }

    if (onlyReduceInSize)
    {
        // An enlarged fit falls back to the image's own size: 50 x 25 in a 100 x 100 box gives 100
        // x 50 above and 50 x 25 here.
        newW = std::min(newW, iw);
        newH = std::min(newH, ih);
    }

    // Rounding can remove a very thin side: 1000 x 1 fitted to a width of 10 gives a height of 0.
    if (newW < 1 || newH < 1)
        return;

    int px = 0, py = 0;
    justification.applyToRectangle(px, py, newW, newH, x, y, w, h);

    drawImageArea(image, px, py, newW, newH, 0, 0, iw, ih, fill);
}

} // namespace VOKA
