/*
 * Compares two images pixel by pixel, counts painted pixels and finds the rectangle around them,
 * reading through getPixelAt only.
 */
#pragma once

#include "library/graphics/Image.h"
#include "library/graphics/Rectangle.h"

#include <algorithm>

/** Whole-image checks shared by the drawing tests: a pixel counts as painted
    when its alpha is not 0. */
namespace paintedpixels
{
// Only a's size bounds the walk and the sizes are not compared, so callers check them first where
// they matter.
inline bool sameImages(const VOKA::Image& a, const VOKA::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

inline int countPainted(const VOKA::Image& im)
{
    int n = 0;
    for (int y = 0; y < im.getHeight(); ++y)
        for (int x = 0; x < im.getWidth(); ++x)
            n += im.getPixelAt(x, y).getAlpha() != 0 ? 1 : 0;
    return n;
}

inline VOKA::Rectangle paintedBounds(const VOKA::Image& im)
{
    // The limits start inside out, so r stays -1 when nothing is painted. They are inclusive,
    // hence the + 1: a lone pixel at (3, 2) gives (3, 2, 1, 1).
    int l = im.getWidth(), t = im.getHeight(), r = -1, b = -1;
    for (int y = 0; y < im.getHeight(); ++y)
        for (int x = 0; x < im.getWidth(); ++x)
            if (im.getPixelAt(x, y).getAlpha() != 0)
            {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
    return r < 0 ? VOKA::Rectangle() : VOKA::Rectangle(l, t, r - l + 1, b - t + 1);
}
} // namespace paintedpixels
