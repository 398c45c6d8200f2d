/*
 * Paints an image with a soft coloured halo behind it. applyEffect builds a map of one alpha byte
 * per pixel, smears the image's alpha through it down, up, right and left with a decaying running
 * average, fills the map in the glow colour and draws the image on top. setGlowProperties just
 * stores the values that the next applyEffect reads. An image with no pixels skips the map.
 */
#include "library/gui/GlowEffect.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"

#include <algorithm>
#include <vector>

namespace VOKA
{

GlowEffect::GlowEffect() = default;
GlowEffect::~GlowEffect() = default;

void GlowEffect::setGlowProperties(float newRadius, float newOpacity, const Colour& newColour)
{
    radius = newRadius;
    opacity = newOpacity;
    colour = newColour;
}

void GlowEffect::applyEffect(Image& image, GraphicsContext& g)
{
    const int w = image.getWidth();
    const int h = image.getHeight();

    if (w > 0 && h > 0)
    {
        std::vector<uint8> map((size_t) w * (size_t) h);
        // Keeps a below 1 and b above 0. The default radius 3 gives a = 1/3 and b = 2/3, so a lone
        // pixel of alpha 255 adds 85, then 56, then 37 further along.
        const float r = std::max(radius, 1.01f);
        const float a = 1.0f / r;
        const float b = 1.0f - a;

        auto at = [&](int x, int y) -> uint8& { return map[(size_t) y * (size_t) w + (size_t) x]; };
        auto level = [&](float acc) { return (int) (acc * opacity); };
        auto add = [](int base, int extra) { return (uint8) std::min(255, std::max(0, base + extra)); };

        for (int x = w; --x >= 0;)
        {
            float acc = 0.0f;
            for (int y = 0; y < h; ++y)
            {
                acc = acc * b + (float) image.getAlphaAt(x, y) * a;
                at(x, y) = add(0, level(acc));
            }

            acc = 0.0f;
            for (int y = h; --y >= 0;)
            {
                acc = acc * b + (float) image.getAlphaAt(x, y) * a;
                at(x, y) = add(at(x, y), level(acc));
            }
        }

        for (int y = h; --y >= 0;)
        {
            float acc = 0.0f;
            for (int x = 0; x < w; ++x)
            {
                // Reads the pixel before adding to it, so this pass spreads the vertical result;
                // the pass back then spreads what this one left.
                acc = acc * b + (float) at(x, y) * a;
                at(x, y) = add(at(x, y), level(acc));
            }

            acc = 0.0f;
            for (int x = w; --x >= 0;)
            {
                acc = acc * b + (float) at(x, y) * a;
                at(x, y) = add(at(x, y), level(acc));
            }
        }

        // The colour's own alpha is overridden: the strength comes from opacity, through the map.
        g.setColour(colour.withAlpha((uint8) 0xff));
        g.fillAlphaMap(map.data(), w, 1, 0, 0, w, h);
    }

    g.setColour(Colour(0xff000000u));
    g.drawImageAt(&image, 0, 0);
}

} // namespace VOKA
