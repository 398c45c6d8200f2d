/*
 * Builds a shadow from the image's alpha values with a downward and then a rightward smear, fills
 * it in black at the set opacity and offset, and draws the image on top.
 */
#include "library/gui/DropShadowEffect.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"

#include <vector>

namespace VOKA
{

DropShadowEffect::DropShadowEffect() = default;
DropShadowEffect::~DropShadowEffect() = default;

void DropShadowEffect::setShadowProperties(int newRadius, float newOpacity, int newOffsetX, int newOffsetY)
{
    // A radius of 0 would divide by zero, and 1 would give no smear at all.
    radius = newRadius < 2 ? 2 : newRadius;
    opacity = newOpacity;
    offsetX = newOffsetX;
    offsetY = newOffsetY;
}

void DropShadowEffect::applyEffect(Image& image, GraphicsContext& g)
{
    const int w = image.getWidth();
    const int h = image.getHeight();

    if (w > 0 && h > 0)
    {
        std::vector<uint8> map((size_t) w * (size_t) h);
        const int r = radius < 2 ? 2 : radius;
        // k stands for 1/r in 256ths. With r = 6, k is 42, so a column of alpha 255 starts at 41
        // and then reaches 75. As r * k is at most 256, v never exceeds 255 and fits a byte.
        const int k = 256 / r;

        // each pass is a one-sided exponential smear, so the shadow trails down and right
        for (int x = w; --x >= 0;)
        {
            int v = 0;
            for (int y = 0; y < h; ++y)
            {
                v = ((v * (r - 1) + image.getAlphaAt(x, y)) * k) >> 8;
                map[(size_t) y * (size_t) w + (size_t) x] = (uint8) v;
            }
        }

        for (int y = h; --y >= 0;)
        {
            int v = 0;
            uint8* line = map.data() + (size_t) y * (size_t) w;
            for (int x = 0; x < w; ++x)
            {
                // Works in place on the first pass's result; each value is read before it is
                // overwritten.
                v = ((v * (r - 1) + line[x]) * k) >> 8;
                line[x] = (uint8) v;
            }
        }

        g.setColour(Colour(0xff000000u).withAlpha(opacity));
        g.fillAlphaMap(map.data(), w, 1, offsetX, offsetY, w, h);
    }

    // Replaces the shadow's faded colour before the image is drawn. An empty image skips the
    // shadow and comes straight here.
    g.setColour(Colour(0xff000000u));
    g.drawImageAt(&image, 0, 0);
}

} // namespace VOKA
