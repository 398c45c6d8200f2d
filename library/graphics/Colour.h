/*
 * Packs a colour into one 32-bit word, alpha in the top byte, and reads it back or derives
 * variants of it. The constructors shift the channels into place, and the byte getters shift them
 * down again and let the cast drop the bits above. The with methods, brighter(), darker() and
 * blendedOver() are const and return a new Colour, so callers must use the result; the object they
 * are called on keeps its value.
 */
#pragma once

#include "library/core/Types.h"

namespace VOKA
{

/** A straight (not premultiplied) 0xAARRGGBB colour value. */
class Colour
{
public:
    constexpr Colour() noexcept : argb(0) {}
    constexpr explicit Colour(uint32 argbValue) noexcept : argb(argbValue) {}

    constexpr Colour(uint8 red, uint8 green, uint8 blue) noexcept
        : argb(0xff000000u | ((uint32) red << 16) | ((uint32) green << 8) | (uint32) blue)
    {}

    // Alpha is widened to unsigned before the shift, because 0xff << 24 does not fit a signed int.
    // Red 0x11, green 0x22, blue 0x33 and alpha 0x80 pack to 0x80112233.
    constexpr Colour(uint8 red, uint8 green, uint8 blue, uint8 alpha) noexcept
        : argb(((uint32) alpha << 24) | ((uint32) red << 16) | ((uint32) green << 8) | (uint32) blue)
    {}

    // Four plain int arguments convert equally well to uint8 and to float, so such a call is
    // ambiguous; cast to uint8 or pass float literals to pick an overload.
    Colour(uint8 red, uint8 green, uint8 blue, float alpha) noexcept;
    Colour(float hue, float saturation, float brightness, float alpha) noexcept;
    Colour(float hue, float saturation, float brightness, uint8 alpha) noexcept;

    constexpr Colour(const Colour&) noexcept = default;
    Colour& operator=(const Colour&) noexcept = default;

    // Compares the whole word, so 0x00000000 and 0x00ffffff differ although both are fully
    // transparent.
    bool operator==(const Colour& other) const noexcept { return argb == other.argb; }
    bool operator!=(const Colour& other) const noexcept { return argb != other.argb; }

    uint32 getARGB() const noexcept { return argb; }
    uint8 getAlpha() const noexcept { return (uint8) (argb >> 24); }
    uint8 getRed() const noexcept { return (uint8) (argb >> 16); }
    uint8 getGreen() const noexcept { return (uint8) (argb >> 8); }
    uint8 getBlue() const noexcept { return (uint8) argb; }

    float getFloatAlpha() const noexcept;
    float getFloatRed() const noexcept;
    float getFloatGreen() const noexcept;
    float getFloatBlue() const noexcept;

    bool isTransparent() const noexcept { return getAlpha() == 0; }
    bool isOpaque() const noexcept { return getAlpha() == 0xff; }

    void getHSB(float& hue, float& saturation, float& brightness) const noexcept;
    float getHue() const noexcept;
    float getSaturation() const noexcept;
    float getBrightness() const noexcept;

    Colour withAlpha(uint8 alpha) const noexcept;
    Colour withAlpha(float alpha) const noexcept;
    Colour withMultipliedAlpha(float factor) const noexcept;
    Colour withHue(float hue) const noexcept;
    Colour withRotatedHue(float amount) const noexcept;
    Colour withSaturation(float saturation) const noexcept;
    Colour withMultipliedSaturation(float factor) const noexcept;
    Colour withBrightness(float brightness) const noexcept;
    Colour withMultipliedBrightness(float factor) const noexcept;

    Colour brighter(float amount) const noexcept;
    Colour darker(float amount) const noexcept;

    /** Composites source over this colour. */
    Colour blendedOver(const Colour& source) const noexcept;

    Colour blackOrWhiteContrast() const noexcept;

    static Colour greyLevel(float brightness) noexcept;

    /** A colour that stands out against both given colours. */
    static Colour contrastingWithBoth(const Colour& first, const Colour& second) noexcept;

private:
    uint32 argb;

    void setFromHSB(float hue, float saturation, float brightness, uint8 alpha) noexcept;
};

} // namespace VOKA
