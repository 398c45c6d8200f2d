#include "tests/support/ImageChecks.h"

#include "library/graphics/Image.h"
#include "library/gui/Component.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace testsupport
{
namespace
{

struct Span
{
    int x0, y0, x1, y1;
};

Span clip(const VOKA::Image& image, VOKA::Rectangle r)
{
    Span s { std::max(0, r.getX()), std::max(0, r.getY()), std::min(image.getWidth(), r.getX() + r.getWidth()),
             std::min(image.getHeight(), r.getY() + r.getHeight()) };
    s.x1 = std::max(s.x0, s.x1);
    s.y1 = std::max(s.y0, s.y1);
    return s;
}

bool near(VOKA::Colour a, VOKA::Colour b, int tolerance)
{
    const uint32_t pa = a.getARGB(), pb = b.getARGB();
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((pa >> shift) & 0xff) - static_cast<int>((pb >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

} // namespace

std::unique_ptr<VOKA::Image> paintComponent(VOKA::Component& component)
{
    return std::unique_ptr<VOKA::Image>(component.createImageOfComponent());
}

VOKA::Rectangle boundsWithin(const VOKA::Component& component, const VOKA::Component& ancestor)
{
    int x = component.getX(), y = component.getY();
    for (auto* c = component.getParentComponent(); c != nullptr && c != &ancestor; c = c->getParentComponent())
        x += c->getX(), y += c->getY();
    return { x, y, component.getWidth(), component.getHeight() };
}

VOKA::Rectangle wholeImage(const VOKA::Image& image) { return { 0, 0, image.getWidth(), image.getHeight() }; }

int countPixelsNear(const VOKA::Image& image, VOKA::Rectangle region, VOKA::Colour colour, int tolerance)
{
    const Span s = clip(image, region);
    int count = 0;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
            count += near(image.getPixelAt(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

int countPixelsWhere(const VOKA::Image& image, VOKA::Rectangle region, const std::function<bool(VOKA::Colour)>& test)
{
    const Span s = clip(image, region);
    int count = 0;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
            count += test(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}

bool regionContainsColour(const VOKA::Image& image, VOKA::Rectangle region, VOKA::Colour colour, int tolerance)
{
    return countPixelsNear(image, region, colour, tolerance) > 0;
}

int countDistinctColours(const VOKA::Image& image, VOKA::Rectangle region, int limit)
{
    const Span s = clip(image, region);
    std::map<uint32_t, int> seen;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
        {
            seen[image.getPixelAt(x, y).getARGB()] = 1;
            if (static_cast<int>(seen.size()) >= limit)
                return limit;
        }
    return static_cast<int>(seen.size());
}

bool regionIsUniform(const VOKA::Image& image, VOKA::Rectangle region)
{
    return countDistinctColours(image, region, 2) <= 1;
}

int countDifferingPixels(const VOKA::Image& a, const VOKA::Image& b, VOKA::Rectangle region, int tolerance)
{
    const Span sa = clip(a, region), sb = clip(b, region);
    const Span s { std::max(sa.x0, sb.x0), std::max(sa.y0, sb.y0), std::min(sa.x1, sb.x1), std::min(sa.y1, sb.y1) };
    int count = 0;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
            count += near(a.getPixelAt(x, y), b.getPixelAt(x, y), tolerance) ? 0 : 1;
    return count;
}

bool imagesDifferIn(const VOKA::Image& a, const VOKA::Image& b, VOKA::Rectangle region, int tolerance)
{
    return countDifferingPixels(a, b, region, tolerance) > 0;
}

int firstRowNear(const VOKA::Image& image, int x, VOKA::Colour colour, int tolerance)
{
    if (x < 0 || x >= image.getWidth())
        return -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (near(image.getPixelAt(x, y), colour, tolerance))
            return y;
    return -1;
}

std::string describeRegion(const VOKA::Image& image, VOKA::Rectangle region)
{
    const Span s = clip(image, region);
    std::map<uint32_t, int> seen;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x)
            ++seen[image.getPixelAt(x, y).getARGB()];
    uint32_t top = 0;
    int topCount = 0;
    for (const auto& [argb, n] : seen)
        if (n > topCount)
            top = argb, topCount = n;
    char text[160];
    std::snprintf(text, sizeof(text), "%d colours in %dx%d at %d,%d; top colour %08x x %d", int(seen.size()),
                  s.x1 - s.x0, s.y1 - s.y0, s.x0, s.y0, static_cast<unsigned>(top), topCount);
    return text;
}

} // namespace testsupport
