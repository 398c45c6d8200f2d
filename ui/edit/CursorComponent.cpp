/*
 * Places a two-pixel-wide component at the whole part of the line's position and shares the colour
 * between its columns by the rest.
 */
#include "ui/edit/CursorComponent.h"

#include "library/graphics/GraphicsContext.h"

#include <cmath>

using namespace VOKA;

CursorComponent::CursorComponent(const Colour* c) : colour(c)
{
    setName("cursor line");
    setAlwaysOnTop(true);
}

void CursorComponent::setLinePosition(float x, int y, int height)
{
    if (std::abs(x - lastX) > 0.1f)
        repaint();
    lastX = x;
    const int whole = (int) x;
    setBounds(whole, y, 2, height);
    // At x = 10.25 the left column gets 75% of the colour's alpha and the right one 25%.
    fraction = x - (float) whole;
}

void CursorComponent::paint(GraphicsContext& g)
{
    g.setColour(colour->withMultipliedAlpha(1.0f - fraction));
    g.fillRect(0, 0, 1, getHeight());
    g.setColour(colour->withMultipliedAlpha(fraction));
    g.fillRect(1, 0, 1, getHeight());
}
