/*
 * Draws an arrow that can be dragged to make new instances of one rack, and acts as the source of
 * that drag. mouseDrag only starts the drag; the filter itself is built when a drop target calls
 * getDraggedFilter.
 */
#include "filters/RackFilterDraggerComp.h"

#include "filters/RackFilter.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

RackFilterDraggerComp::RackFilterDraggerComp(RackFilterType& r)
    : PropertyComponent("new filter", "drag this area to create an instance of this rack filter", Array<Selectable*>()),
      rack(&r)
{}

RackFilterDraggerComp::~RackFilterDraggerComp() = default;

AudioFilter* RackFilterDraggerComp::getDraggedFilter() const
{
    // Assigning here lets go of the filter made by the previous call, so a raw pointer from that
    // call lasts only while someone else holds a reference.
    lastMade = AudioFilterPtr(new RackFilter(rack));
    return lastMade.get();
}

void RackFilterDraggerComp::mouseDrag(const MouseEvent& e)
{
    // A click that wobbles by up to 6 pixels starts no drag.
    if (e.getDistanceFromDragStart() <= 6)
        return;
    // Drag events keep coming during one gesture, so a drag already under way must not be started
    // again.
    if (auto* container = DragAndDropContainer::findParentDragContainerFor(this))
        if (!container->isDragAndDropActive())
            container->startDragging("move filter", this);
}

void RackFilterDraggerComp::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    // A height of 24 gives lround(1.68) = 2 and so b = 22; the gap stops growing at 3.
    const float b = (float) (h - std::min(3, (int) std::lround(0.07 * h)));
    const float a = getHeadLength(w);
    const float m = b / 2.0f;

    Path arrow;
    arrow.startNewSubPath((float) w - 5.0f, m);
    arrow.lineTo((float) w - 3.0f - a, 2.0f);
    arrow.lineTo(2.0f, 2.0f);
    arrow.lineTo(a, m);
    arrow.lineTo(2.0f, b - 2.0f);
    arrow.lineTo((float) w - 3.0f - a, b - 2.0f);
    arrow.closeSubPath();

    g.setColour(SchemeColours::filterBackground);
    g.fillPath(arrow, AffineTransform());
    g.setColour(SchemeColours::filterNameText.withAlpha(0.25f));
    g.strokePath(arrow, PathStroke(0.7f, 0, 0), AffineTransform());

    const int t = (int) a;
    g.setColour(SchemeColours::filterNameText);
    g.setFont(13.0f, Font::plain);
    g.drawTextFitted("drag here to insert an instance of this rack...", t + 4, 0, w - t - 18, h,
                     Justification(Justification::centred), 256, 0.7f);
}
