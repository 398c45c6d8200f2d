/*
 * Turns horizontal mouse movement on a divider into a clip area proportion for the enclosing strip
 * window. Mouse down records the starting positions, a drag derives a new proportion from them,
 * and a double click picks one of the two end values. Both routes end in apply, which stores the
 * values and lays the window out again.
 */
#include "ui/edit/UprightResizeComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/Utilities.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackComponentHolder.h"

#include <algorithm>

using namespace VOKA;

UprightResizeComponent::UprightResizeComponent() : Component("filter area divider") { setRepaintOnMouseMoves(true); }

String UprightResizeComponent::getTipText()
{
    return "drag left/right to resize filter area; double-click to maximise/minimise";
}

MouseCursor UprightResizeComponent::getMouseCursor() { return MouseCursor(MouseCursor::horizontalResizeCursor); }

StripWindow* UprightResizeComponent::getStripWindow() const { return dynamic_cast<StripWindow*>(getParentComponent()); }

void UprightResizeComponent::paint(GraphicsContext& g)
{
    if (isMouseOverOrDragging())
        g.fillAll(Colour(0xff0000ffu).withAlpha(0.3f));
}

void UprightResizeComponent::mouseDown(const MouseEvent& e)
{
    // Screen coordinates are kept because the layout run during a drag can move this component,
    // which would shift coordinates relative to it.
    mouseDownScreenX = e.getEventScreenX();
    xAtMouseDown = getX();
}

void UprightResizeComponent::apply(float filterAreaWidth, float proportion)
{
    auto* sw = getStripWindow();
    if (sw == nullptr)
        return;
    auto* holder = sw->getTrackComponentHolder();
    sw->getEdit().setFilterAreaWidth(filterAreaWidth);
    holder->setClipAreaProportion(proportion);
    holder->resized();
    sw->layOut();
    for (int i = 0; i < holder->getNumChildComponents(); ++i)
        holder->getChildComponent(i)->resized();
    sw->updateVerticals();
    repaint();
}

void UprightResizeComponent::mouseDrag(const MouseEvent& e)
{
    auto* sw = getStripWindow();
    if (sw == nullptr)
        return;
    auto* holder = sw->getTrackComponentHolder();
    if (holder->getWidth() <= 0)
        return;
    // With the holder at x 100 and 800 wide, a divider grabbed at 580 and dragged 40 right gives
    // 520 / 800 = 0.65; apply then gets 0.15 / 0.4 = 0.375 as filter area width.
    const float p = std::clamp((float) (xAtMouseDown + e.getEventScreenX() - mouseDownScreenX - holder->getX())
                                   / (float) holder->getWidth(),
                               0.5f, 0.9f);
    apply((p - 0.5f) / 0.4f, p);
    yieldForAudioThread();
}

void UprightResizeComponent::mouseDoubleClick(const MouseEvent&)
{
    auto* sw = getStripWindow();
    if (sw == nullptr)
        return;
    // The margin above 0.5 absorbs float rounding; from any wider position a double click goes to
    // the minimum.
    if (sw->getTrackComponentHolder()->getClipAreaProportion() <= 0.51f)
        apply(1.0f, 0.9f);
    else
        apply(0.0f, 0.5f);
}
