/*
 * Converts between a packed ARGB word and hue, saturation and brightness, and derives new colours
 * from existing ones. Changes to one HSB part follow one path: getHSB splits the colour, the part
 * is replaced, and a constructor packs the result through setFromHSB with the old alpha. Each such
 * trip rounds to whole bytes, so long chains can drift. Lightening, darkening and blending work on
 * the bytes directly.
 */
#include "library/graphics/Colour.h"

#include "library/graphics/Colours.h"
#include "library/graphics/FloatToInt.h"
#include "library/graphics/PixelBlending.h"

#include <cmath>

namespace VOKA
{

using PixelBlending::packARGB;

namespace
{
constexpr float oneOver255 = 0.003921569f;

uint8 floatToByte(float value) noexcept { return (uint8) roundFloatToIntClamped(value, 0, 255); }
} // namespace

// A float alpha runs from 0 to 1 and a uint8 one from 0 to 255, so the argument's type decides the
// scale: 1.0f is opaque, while a uint8 of 1 is almost invisible.
Colour::Colour(uint8 red, uint8 green, uint8 blue, float alpha) noexcept
    : Colour(red, green, blue, floatToByte(alpha * 255.0f))
{}

Colour::Colour(float hue, float saturation, float brightness, float alpha) noexcept : argb(0)
{
    setFromHSB(hue, saturation, brightness, floatToByte(alpha * 255.0f));
}

Colour::Colour(float hue, float saturation, float brightness, uint8 alpha) noexcept : argb(0)
{
    setFromHSB(hue, saturation, brightness, alpha);
}

void Colour::setFromHSB(float hue, float saturation, float brightness, uint8 alpha) noexcept
{
    const float v = brightness * 255.0f;
    // Out-of-range inputs saturate rather than wrap.
    const int V = roundFloatToIntClamped(v, 0, 255);

    // Without saturation the hue has no effect, and all three channels equal the brightness.
    if (saturation == 0.0f)
    {
        argb = packARGB(alpha, V, V, V);
        return;
    }

    // Only the fraction of the hue counts, so -0.25 means 0.75. Its whole part after scaling picks
    // one of six sectors and f is the place within it. The small addition keeps a hue that
    // rounding left just below a sector boundary from falling into the sector before.
    const float h = (hue - std::floor(hue)) * 6.0f + 0.00001f;
    const float f = h - std::floor(h);

    // V is the strongest channel, P the weakest, Q falls across a sector and T rises. Hue 0.25 at
    // full saturation and brightness gives h = 1.50001, so Q is 127 and the colour is (127, 255,
    // 0).
    const int P = roundFloatToIntClamped(v * (1.0f - saturation), 0, 255);
    const int Q = roundFloatToIntClamped(v * (1.0f - saturation * f), 0, 255);
    const int T = roundFloatToIntClamped(v * (1.0f - saturation * (1.0f - f)), 0, 255);

    if (h < 1.0f)
        argb = packARGB(alpha, V, T, P);
    else if (h < 2.0f)
        argb = packARGB(alpha, Q, V, P);
    else if (h < 3.0f)
        argb = packARGB(alpha, P, V, T);
    else if (h < 4.0f)
        argb = packARGB(alpha, P, Q, V);
    else if (h < 5.0f)
        argb = packARGB(alpha, T, P, V);
    else if (h < 6.0f)
        argb = packARGB(alpha, V, P, Q);
    else
        argb = packARGB(alpha, 0, 0, 0);
}

float Colour::getFloatAlpha() const noexcept { return (float) getAlpha() * oneOver255; }
float Colour::getFloatRed() const noexcept { return (float) getRed() * oneOver255; }
float Colour::getFloatGreen() const noexcept { return (float) getGreen() * oneOver255; }
float Colour::getFloatBlue() const noexcept { return (float) getBlue() * oneOver255; }

void Colour::getHSB(float& hue, float& saturation, float& brightness) const noexcept
{
    const int r = getRed(), g = getGreen(), b = getBlue();
    const int hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int lo = r < g ? (r < b ? r : b) : (g < b ? g : b);

    // Greys and black keep these zeros, so their hue reads as 0, the same as red. Giving white a
    // saturation of 1 therefore turns it red.
    hue = 0.0f;
    saturation = 0.0f;

    if (hi > 0)
    {
        saturation = (float) (hi - lo) / (float) hi;

        // Also guarantees that hi and lo differ, so the division below is by at least 1.
        if (saturation > 0.0f)
        {
            const float inv = 1.0f / (float) (hi - lo);
            // How far each channel lies below the strongest, as a share of the spread. For (255,
            // 128, 0), gg is about 0.498 and bb is 1, so the hue is 0.502 / 6, about 0.084.
            const float rr = (float) (hi - r) * inv;
            const float gg = (float) (hi - g) * inv;
            const float bb = (float) (hi - b) * inv;

            if (r == hi)
                hue = bb - gg;
            else if (g == hi)
                hue = 2.0f + rr - bb;
            else
                hue = 4.0f + gg - rr;

            hue *= 0.16666667f;

            // Happens when red is strongest and blue exceeds green: (255, 0, 255) gives -1/6,
            // which becomes 5/6.
            if (hue < 0.0f)
                hue += 1.0f;
        }
    }

    brightness = (float) hi * oneOver255;
}

float Colour::getHue() const noexcept
{
    float h, s, b;
    getHSB(h, s, b);
    return h;
}

float Colour::getSaturation() const noexcept
{
    float h, s, b;
    getHSB(h, s, b);
    return s;
}

float Colour::getBrightness() const noexcept
{
    float h, s, b;
    getHSB(h, s, b);
    return b;
}

Colour Colour::withAlpha(uint8 alpha) const noexcept { return Colour((argb & 0x00ffffffu) | ((uint32) alpha << 24)); }

Colour Colour::withAlpha(float alpha) const noexcept { return withAlpha(floatToByte(alpha * 255.0f)); }

Colour Colour::withMultipliedAlpha(float factor) const noexcept
{
    // Saturates instead of wrapping: alpha 200 times 1.5 gives 255.
    return withAlpha(floatToByte((float) getAlpha() * factor));
}

Colour Colour::withHue(float newHue) const noexcept
{
    float h, s, b;
    getHSB(h, s, b);
    // The new hue may lie outside 0..1, since setFromHSB wraps it. A grey comes back as the same
    // grey, its saturation being 0.
    return Colour(newHue, s, b, getAlpha());
}

Colour Colour::withRotatedHue(float amount) const noexcept
{
    float h, s, b;
    getHSB(h, s, b);
    h += amount;
    return Colour(h - std::floor(h), s, b, getAlpha());
}

Colour Colour::withSaturation(float newSaturation) const noexcept
{
    float h, s, b;
    getHSB(h, s, b);
    return Colour(h, newSaturation, b, getAlpha());
}

Colour Colour::withMultipliedSaturation(float factor) const noexcept
{
    float h, s, b;
    getHSB(h, s, b);
    s *= factor;
    // A grey has nothing to multiply and stays grey; withSaturation is the call that can tint it.
    return Colour(h, s > 1.0f ? 1.0f : s, b, getAlpha());
}

Colour Colour::withBrightness(float newBrightness) const noexcept
{
    float h, s, b;
    getHSB(h, s, b);
    return Colour(h, s, newBrightness, getAlpha());
}

Colour Colour::withMultipliedBrightness(float factor) const noexcept
{
    float h, s, b;
    getHSB(h, s, b);
    b *= factor;
    // Black stays black here, because its brightness is 0; brighter is the call that lifts it.
    return Colour(h, s, b > 1.0f ? 1.0f : b, getAlpha());
}

Colour Colour::brighter(float amount) const noexcept
{
    const float k = 1.0f / (amount + 1.0f);
    // Smallest level used for a channel that is to grow. With amount 0.25, k is 0.8, m is 5 and
    // the scale 1.25: a channel of 1 would round back to 1, but raised to 5 first it becomes 6.
    const int m = roundFloatToIntClamped(1.0f / (1.0f - k), 0, 255);

    int r = getRed(), g = getGreen(), b = getBlue();

    if (r == 0 && g == 0 && b == 0)
        return Colour(packARGB(getAlpha(), m, m, m));

    const float scale = 1.0f / k;

    auto brighten = [m, scale](int c) -> int {
        // Zero channels stay zero, so a pure red remains pure red. Black as a whole was dealt with
        // above, as it would otherwise never change.
        if (c == 0)
            return 0;
        if (c < m)
            c = m;
        return roundFloatToIntClamped((float) c * scale, 0, 255);
    };

    return Colour(packARGB(getAlpha(), brighten(r), brighten(g), brighten(b)));
}

Colour Colour::darker(float amount) const noexcept
{
    const float k = 1.0f / (amount + 1.0f);

    // Cutting off the fraction lets repeated darkening reach black: with amount 1, 255 becomes 127
    // and 1 becomes 0.
    auto darken = [k](int c) { return jlimit(0, 255, truncateFloatToInt((float) c * k)); };

    return Colour(packARGB(getAlpha(), darken(getRed()), darken(getGreen()), darken(getBlue())));
}

// This colour plays the pixel underneath and source is drawn onto it, whatever the method's name
// suggests. Swapping the two changes the result.
Colour Colour::blendedOver(const Colour& source) const noexcept
{
    // the same rule as compositing onto an ARGB pixel
    return Colour(
        PixelBlending::blendARGBWord(argb, source.getRed(), source.getGreen(), source.getBlue(), source.getAlpha()));
}

Colour Colour::blackOrWhiteContrast() const noexcept
{
    // 384 is about half of the largest sum, 765. The channels count equally and alpha is ignored:
    // (127, 128, 128) gives white, (128, 128, 128) black.
    return (getRed() + getGreen() + getBlue() < 384) ? Colours::white : Colours::black;
}

Colour Colour::greyLevel(float brightness) noexcept
{
    const uint8 v = floatToByte(brightness * 255.0f);
    return Colour(v, v, v);
}

Colour Colour::contrastingWithBoth(const Colour& first, const Colour& second) noexcept
{
    const float b1 = first.getBrightness();
    const float b2 = second.getBrightness();

    float best = 0.0f, bestScore = 0.0f;

    // Tries brightness levels 0.02 apart and keeps the one whose worst score against the two
    // colours is best.
    for (float t = 0.0f; t < 1.0f; t += 0.02f)
    {
        const float d1 = std::fabs(t - b1);
        const float d2 = std::fabs(t - b2);

        float score = d1;
        if (d2 < score)
            score = d2;
        // Distances are measured as if 0 and 1 met in a circle, so a score cannot exceed 0.5.
        // Against two blacks the choice is therefore a middle level, about 0.5, and not white.
        if (1.0f - d1 < score)
            score = 1.0f - d1;
        if (1.0f - d2 < score)
            score = 1.0f - d2;

        // The strict comparison keeps the darker level when two score the same.
        if (score > bestScore)
        {
            bestScore = score;
            best = t;
        }
    }

    // Half of second laid onto first supplies hue, saturation and alpha; its brightness is dropped
    // in favour of best.
    const Colour mix(first.blendedOver(second.withMultipliedAlpha(0.5f)));

    float h, s, b;
    mix.getHSB(h, s, b);
    return Colour(h, s, best, mix.getAlpha());
}

} // namespace VOKA
