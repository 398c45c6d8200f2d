#pragma once

#include "library/graphics/Colour.h"
#include "library/graphics/Image.h"
#include "library/graphics/Rectangle.h"

#include <functional>
#include <memory>
#include <string>

namespace VOKA
{
class Component;
} // namespace VOKA

namespace testsupport
{

/** Checks on painted pictures, so a picture test fails when painting draws
    nothing or the wrong thing. Regions are clipped to the image; colours
    compare channel by channel (alpha included) within a tolerance. */

/** The component painted into a new image of its size (null if it has none). */
std::unique_ptr<VOKA::Image> paintComponent(VOKA::Component& component);

/** The component's bounds in the coordinates of one of its ancestors, to find
    it in the ancestor's picture. */
VOKA::Rectangle boundsWithin(const VOKA::Component& component, const VOKA::Component& ancestor);

/** The whole image as a region. */
VOKA::Rectangle wholeImage(const VOKA::Image& image);

/** Pixels of the region within tolerance of the colour. */
int countPixelsNear(const VOKA::Image& image, VOKA::Rectangle region, VOKA::Colour colour, int tolerance = 8);

/** Pixels of the region for which the test holds (e.g. "reddish"), for a
    colour blended over a background the test can't know. */
int countPixelsWhere(const VOKA::Image& image, VOKA::Rectangle region, const std::function<bool(VOKA::Colour)>& test);

bool regionContainsColour(const VOKA::Image& image, VOKA::Rectangle region, VOKA::Colour colour, int tolerance = 8);

/** Distinct colours in the region, counting at most `limit`. */
int countDistinctColours(const VOKA::Image& image, VOKA::Rectangle region, int limit = 1000);

bool regionIsUniform(const VOKA::Image& image, VOKA::Rectangle region);

/** Pixels of the region that differ (beyond tolerance) between two images. */
int countDifferingPixels(const VOKA::Image& a, const VOKA::Image& b, VOKA::Rectangle region, int tolerance = 8);

bool imagesDifferIn(const VOKA::Image& a, const VOKA::Image& b, VOKA::Rectangle region, int tolerance = 8);

/** The first row, from the top, where column x holds the colour; -1 if none. */
int firstRowNear(const VOKA::Image& image, int x, VOKA::Colour colour, int tolerance = 8);

/** A short description ("12 colours in 40x10 at 3,4; top colour ff102030 x 300")
    for failure messages. */
std::string describeRegion(const VOKA::Image& image, VOKA::Rectangle region);

} // namespace testsupport
