/*
 * Draws a corner grip and turns drags on it into a new parent size. mouseDown stores the pointer's
 * distance from the parent's bottom-right corner, and mouseDrag keeps that distance constant
 * within the limits.
 */
#include "library/gui/ResizerComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/Desktop.h"

#include <algorithm>

namespace VOKA
{

ResizerComponent::ResizerComponent()
{
    const Rectangle monitor(Desktop::getInstance().getMainMonitorArea());
    maximumWidth = monitor.getWidth();
    maximumHeight = monitor.getHeight();

    setMouseCursor(MouseCursor(MouseCursor::bottomRightCornerCursor));
    setRepaintOnMouseMoves(true);
}

ResizerComponent::~ResizerComponent() = default;

void ResizerComponent::setResizeLimits(int minW, int minH, int maxW, int maxH)
{
    minimumWidth = minW;
    minimumHeight = minH;
    maximumWidth = maxW;
    maximumHeight = maxH;
}

// Takes the lower-right triangle plus a 4-pixel margin: at 16 pixels high, (4, 8) hits and (5, 5)
// misses.
bool ResizerComponent::hitTest(int x, int y) { return x + y >= getHeight() - 4; }

void ResizerComponent::mouseDown(const MouseEvent& e)
{
    dragOffsetX = getParentWidth() - (getX() + e.x);
    dragOffsetY = getParentHeight() - (getY() + e.y);
}

// getX() + e.x is the pointer in parent coordinates, so the sum stays right when the grip has
// moved with the corner. Pressed at 290 in a 300-wide parent, the offset is 10; dragged to 340,
// the width becomes 350.
void ResizerComponent::mouseDrag(const MouseEvent& e)
{
    Component* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // the minimum wins when the limits cross
    const int w = std::max(minimumWidth, std::min(maximumWidth, getX() + e.x + dragOffsetX));
    const int h = std::max(minimumHeight, std::min(maximumHeight, getY() + e.y + dragOffsetY));
    parent->setSize(w, h);
}

void ResizerComponent::paint(GraphicsContext& g)
{
    g.setColour(isMouseOverOrDragging() ? colour.brighter(0.4f) : colour);

    const float w = (float) getWidth(), h = (float) getHeight();
    for (float f = 0.0f; f < 1.0f; f += 0.3f)
        g.drawLine(f * w, h + 1.0f, w + 1.0f, f * h, 0.1f * w);
}

} // namespace VOKA
