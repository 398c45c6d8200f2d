/*
 * Draws and drags the small triangles that mark points on a wave preview. An ordinary marker holds
 * only an index and passes each move to the owning preview, while the maker slides by itself and
 * adds a marker when released. A press becomes a drag only beyond a slack distance, and releasing
 * without one changes nothing. The outside flag, set while dragging, hides the triangle and
 * decides on release whether a marker is removed or a new one dropped.
 */
#include "ui/MarkerComponent.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/MouseEvent.h"
#include "model/Project.h"
#include "ui/MainWindow.h"
#include "ui/MediaPreviewComponent.h"

#include <cstdlib>

using namespace VOKA;

namespace
{
// How far the mouse moves before a press becomes a drag.
constexpr int sidewaysSlack = 3, upDownSlack = 10;
// Released further than this above or below the row, a marker goes.
constexpr int removeAbove = 30, removeBelow = 70;
} // namespace

MarkerComponent::MarkerComponent(MediaPreviewComponent& previewOwner, int markerIndex, bool maker)
    : Component(maker ? "marker maker" : "marker"), index(markerIndex), owner(previewOwner), isMaker(maker)
{
    setSize(markerWidth, markerHeight);
    setRepaintOnMouseMoves(true);
}

MarkerComponent::~MarkerComponent() = default;

String MarkerComponent::getTipText()
{
    if (isMaker)
        return "drag this onto the wave file to create a new marker point$previewmarkermaker";
    return "marks an interesting point in the wave file - drag left/right to move$previewmarker";
}

void MarkerComponent::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    shape = Path();
    // The tip points down at half the width, which is why positions given to the owner are the
    // component's x plus half its width.
    shape.addTriangle(1.0f, 1.0f, w - 1.0f, 1.0f, w / 2.0f, h - 1.0f);
}

void MarkerComponent::paint(GraphicsContext& g)
{
    if (outside)
        return;

    g.setColour(isMouseOverOrDragging() || dragging ? Colour(0xffffffe0u) : Colour(0xffffff00u));
    g.fillPath(shape, AffineTransform());
    g.setColour(Colour(0xff000000u));
    g.strokePath(shape, PathStroke(1.0f, PathStroke::mitered, PathStroke::butt), AffineTransform());
}

void MarkerComponent::mouseDown(const MouseEvent& e)
{
    mouseDownX = e.x;
    dragging = false;
    outside = false;
}

void MarkerComponent::mouseDrag(const MouseEvent& e)
{
    if (!dragging)
    {
        // Both distances must stay within their slack to be ignored: 3 pixels sideways is still a
        // press, 4 starts the drag.
        if (std::abs(e.getDistanceFromDragStartX()) <= sidewaysSlack
            && std::abs(e.getDistanceFromDragStartY()) <= upDownSlack)
            return;

        if (!owner.canChangeMarkers())
        {
            // refused now, asked again on the next drag event
            if (mainWindow != nullptr)
                mainWindow->showBubbleMessageAtCentre(this, "Can't change the markers in a read-only project");
            return;
        }
        dragging = true;
    }

    // Subtracting mouseDownX keeps the grabbed spot under the mouse. At x 100 and width 10,
    // pressed at 4 and now at 9, the maker moves to 105, and a marker reports its tip at 110.
    if (isMaker)
        setTopLeftPosition(getX() + e.x - mouseDownX, getY());
    else
        owner.moveMarker(index, getX() + e.x + getWidth() / 2 - mouseDownX);

    // Measured from the component's top edge: -30 and 70 still count as inside, -31 and 71 do not.
    outside = e.y < -removeAbove || e.y > removeBelow;
    repaint();
}

void MarkerComponent::mouseUp(const MouseEvent&)
{
    if (!dragging)
        return;
    dragging = false;

    if (auto project = owner.getItem() != nullptr ? owner.getItem()->getProject() : ProjectPtr())
        project->changed();
    if (mainWindow != nullptr)
        mainWindow->markCurrentEditChanged();
    repaint();

    if (isMaker)
    {
        // A maker released outside adds nothing, which cancels the drag.
        if (!outside)
            owner.addMarker(getX() + getWidth() / 2);
        outside = false;
        owner.updateMarkers();
    }
    else if (outside)
    {
        // may delete this component: nothing after it
        owner.removeMarker(index);
    }
}
