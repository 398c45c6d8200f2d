/*
 * Draws the arrow-shaped box and answers hits on it from one path that resized() builds. paint()
 * turns that path into a cached image with its shadow and then blits the image. Whatever changes
 * the look has to reach clearCachedImage(), as resized(), lookChanged() and a new draw state do,
 * or the old picture stays.
 */
#include "ui/edit/StandardFilterDrawComponent.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/MouseCursor.h"
#include "misc/StandardPopupMenu.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

StandardFilterDrawComponent::StandardFilterDrawComponent(const Colour& c) : colour(c)
{
    setMouseCursor(MouseCursor(MouseCursor::grabbingHandCursor));
}

StandardFilterDrawComponent::~StandardFilterDrawComponent() = default;

int StandardFilterDrawComponent::getArrowIndent() const noexcept { return std::min(getWidth() / 5, 10); }

// Leaves the arrow indent free on both sides and, at the bottom, the strip of up to 3 pixels that
// resized() also keeps out of the shape. At 100 by 40 the indent is 10, b is 3 and m is 2, which
// gives x 14, y 4, width 72 and height 29.
void StandardFilterDrawComponent::getContentArea(int& x, int& y, int& w, int& h) const noexcept
{
    const int i = getArrowIndent();
    const int b = std::min((int) std::lround(0.07 * getHeight()), 3);
    const int m = (int) std::lround(0.05 * getHeight());
    x = i + 4;
    y = m + 2;
    w = getWidth() - 2 * i - 8;
    h = getHeight() - b - 2 * m - 4;
}

void StandardFilterDrawComponent::clearCachedImage() { cachedImage.reset(); }

void StandardFilterDrawComponent::drawShape(GraphicsContext& g, int)
{
    g.setColour(colour);
    g.fillPath(shape, AffineTransform::identity);
    g.setColour(Colour(0xff000000).withAlpha(0.25f));
    g.strokePath(shape, PathStroke(0.7f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);
}

// Tests the middle of the pixel, hence the half added to both coordinates.
bool StandardFilterDrawComponent::hitTest(int x, int y) { return shape.contains((float) x + 0.5f, (float) y + 0.5f); }

void StandardFilterDrawComponent::lookChanged() { resized(); }

void StandardFilterDrawComponent::resized()
{
    const float w = (float) getWidth();
    const float i = (float) getArrowIndent();
    const float b = (float) (getHeight() - std::min((int) std::lround(0.07 * getHeight()), 3));
    shape.clear();
    shape.startNewSubPath(w - 5.0f, b / 2.0f);
    shape.lineTo(w - 3.0f - i, 2.0f);
    shape.lineTo(2.0f, 2.0f);
    shape.lineTo(i, b / 2.0f);
    shape.lineTo(2.0f, b - 2.0f);
    shape.lineTo(w - 3.0f - i, b - 2.0f);
    shape.closeSubPath();
    clearCachedImage();
}

void StandardFilterDrawComponent::paint(GraphicsContext& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const int state = getDrawState();
    if (state != cachedState)
        clearCachedImage();

    if (cachedImage == nullptr)
    {
        // The arrow is drawn alone in its own image because the shadow effect takes a finished
        // image as its source and writes to another.
        Image box(getWidth(), getHeight(), true);
        {
            GraphicsContext boxContext(box);
            drawShape(boxContext, state);
        }
        cachedState = state;
        cachedImage = std::make_unique<Image>(getWidth(), getHeight(), true);
        GraphicsContext shadowed(*cachedImage);
        getSharedDropShadow().applyEffect(box, shadowed);
        ++numRenders;
    }
    g.drawImageAt(cachedImage.get(), 0, 0);
}
