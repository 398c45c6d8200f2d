/*
 * Draws one wire as a curved arrow and lets the user drag either end to another pin. The ends are
 * held as proportions of the parent's size; updatePosition turns them into pixel bounds, and
 * resized builds from them the painted shape and the wider shape used for hit testing. During a
 * drag the free end follows the mouse and only a hover pin is remembered. The rack itself is
 * changed in mouseUp, which first copies what it needs because that change can replace the pins
 * and this wire.
 */
#include "filters/RackConnectorComponent.h"

#include "filters/RackFilterConnectionNodule.h"
#include "filters/RackFilterType.h"
#include "filters/RackTooltip.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

RackConnectorComponent::RackConnectorComponent() : Component("connection") { setRepaintOnMouseMoves(true); }

RackConnectorComponent::~RackConnectorComponent() = default;

bool RackConnectorComponent::isLivePin(const ComponentHandle<RackFilterConnectionNodule>& pin)
{
    return pin.isAlive() && pin->getRack() != nullptr;
}

void RackConnectorComponent::setPins(RackFilterConnectionNodule* start, RackFilterConnectionNodule* end)
{
    startPin = start;
    endPin = end;
}

void RackConnectorComponent::setEnds(float sx, float sy, float ex, float ey)
{
    startX = sx;
    startY = sy;
    endX = ex;
    endY = ey;
    isMidi = false;
    updatePosition(false);
}

void RackConnectorComponent::updatePosition(bool fromPins)
{
    auto* parent = getParentComponent();
    // The ends are divided by the parent's size below, so a parent without an area has to be ruled
    // out first.
    if (parent == nullptr || parent->getWidth() == 0 || parent->getHeight() == 0)
        return;
    const float w = (float) parent->getWidth(), h = (float) parent->getHeight();

    if (fromPins)
    {
        bool changed = false;
        // Reads one end from its pin. A pin that is no longer live has its handle cleared, and
        // that end stays where it was.
        auto take = [&](ComponentHandle<RackFilterConnectionNodule>& pin, float& x, float& y) {
            if (!isLivePin(pin))
            {
                pin.reset();
                return;
            }
            isMidi = pin->isMidiPin();
            const float nx = (float) pin->getCentreXInEditor() / w, ny = (float) pin->getCentreYInEditor() / h;
            changed = changed || nx != x || ny != y;
            x = nx;
            y = ny;
        };
        take(startPin, startX, startY);
        take(endPin, endX, endY);
        // Unmoved pins need no new shape, except when the wire has no width yet and so has never
        // been placed.
        if (!changed && getWidth() > 0)
            return;
    }

    startX = std::clamp(startX, 0.0f, 1.0f);
    startY = std::clamp(startY, 0.0f, 1.0f);
    endX = std::clamp(endX, 0.0f, 1.0f);
    endY = std::clamp(endY, 0.0f, 1.0f);

    const int x1 = (int) std::lround(startX * w), y1 = (int) std::lround(startY * h);
    const int x2 = (int) std::lround(endX * w), y2 = (int) std::lround(endY * h);
    // The margin of 4 pixels makes room for the stroke and the arrow head. Ends at (10, 20) and
    // (50, 20) give x 6, y 16, width 48 and height 8, so a level wire still has some height.
    setBounds(std::min(x1, x2) - 4, std::min(y1, y2) - 4, std::abs(x2 - x1) + 8, std::abs(y2 - y1) + 8);
    // Called directly because the shape depends on the ends and not just on the bounds: swapping a
    // wire's slope from falling to rising can leave the bounds equal.
    resized();
    repaint();
}

void RackConnectorComponent::getHeadDirection(float& dx, float& dy) const
{
    dx = std::cos(headAngle);
    dy = std::sin(headAngle);
}

void RackConnectorComponent::resized()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const float W = (float) parent->getWidth(), H = (float) parent->getHeight();
    const float x1 = startX * W - (float) getX(), y1 = startY * H - (float) getY();
    const float x2 = endX * W - (float) getX(), y2 = endY * H - (float) getY();
    const float dx = x2 - x1;

    Path curve;
    curve.startNewSubPath(x1, y1);
    // Both control points are level with their own end, so the curve leaves and arrives
    // horizontally. From (0, 0) to (100, 40) they are (33, 0) and (66, 40).
    curve.cubicTo(x1 + 0.33f * dx, y1, x1 + 0.66f * dx, y2, x2, y2);

    // The 8 pixel stroke is only for hit testing, which makes the 3 pixel wire easier to grab.
    PathStroke(8.0f, 0, 0).createStrokedPath(outlineShape, curve, AffineTransform());
    PathStroke(3.0f, 0, 0).createStrokedPath(wireShape, curve, AffineTransform());

    // the triangle (-4, 5), (-4, -5), (4, 0) points along +x; turned to follow the wire
    const float angle = 3.14159265f / 2.0f - std::atan2(dx, y2 - y1);
    // The angle is that of the straight line between the ends, not of the curve: a level wire to
    // the right gives 0, one going straight down gives a quarter turn.
    headAngle = angle;
    Path head;
    head.addTriangle(-4.0f, 5.0f, -4.0f, -5.0f, 4.0f, 0.0f);
    wireShape.addPath(head, AffineTransform().rotated(angle).translated((x1 + x2) / 2.0f, (y1 + y2) / 2.0f));
    // With non-zero winding the area where the head overlaps the stroke stays filled.
    wireShape.setNonZeroWinding(true);
}

bool RackConnectorComponent::hitTest(int x, int y)
{
    // A wire still being drawn refuses hits, so the mouse reaches whatever lies beneath it.
    return !beingDrawn && outlineShape.contains((float) x, (float) y);
}

void RackConnectorComponent::paint(GraphicsContext& g)
{
    if (beingDrawn || isMouseOverOrDragging())
        g.setColour(Colour(0xffffffff));
    else if (isMidi)
        g.setColour(Colour(0xffffff00).darker(1.0f));
    else
        g.setColour(SchemeColours::filterBackground.darker(0.4f));
    g.fillPath(wireShape, AffineTransform());
}

void RackConnectorComponent::mouseEnter(const MouseEvent&)
{
    for (auto* pin : { &startPin, &endPin })
        if (isLivePin(*pin))
            RackFilterConnectionNodule::showTooltipFor(*pin->get());
}

void RackConnectorComponent::mouseDown(const MouseEvent&) { dragMode = 0; }

void RackConnectorComponent::setHoverPin(RackFilterConnectionNodule* pin)
{
    if (pin == hoverPin)
        return;
    if (hoverPin.isAlive())
    {
        // The old pin may have been rebuilt away since the last move, so it is only touched while
        // its handle is alive.
        hoverPin->setHighlighted(false);
        RackTooltip::deleteTooltipsFor(hoverPin);
    }
    hoverPin = pin;
    if (pin != nullptr)
    {
        pin->setHighlighted(true);
        RackFilterConnectionNodule::showTooltipFor(*pin);
    }
}

void RackConnectorComponent::mouseDrag(const MouseEvent& e)
{
    auto* editor = getParentComponent();
    if (editor == nullptr || editor->getWidth() <= 0 || editor->getHeight() <= 0)
        return;
    const auto at = e.getEventRelativeTo(editor);
    const float w = (float) editor->getWidth(), h = (float) editor->getHeight();

    if (dragMode == 0)
    {
        if (e.getDistanceFromDragStart() <= 4)
            return;
        const auto down = e.getEventRelativeTo(editor);
        const float mx = (float) (down.getMouseDownX()), my = (float) (down.getMouseDownY());
        // Once the mouse has moved more than 4 pixels, the end nearer to the press is the one
        // dragged, and it stays so for the whole drag. A press 10 pixels from the start and 60
        // from the end picks mode 1; a tie picks the end.
        const float ds = std::hypot(mx - startX * w, my - startY * h);
        const float de = std::hypot(mx - endX * w, my - endY * h);
        dragMode = ds < de ? 1 : 2;
    }

    RackFilterConnectionNodule* candidate = nullptr;
    const auto& fixed = dragMode == 1 ? endPin : startPin;
    if (isLivePin(fixed))
        if (auto* pin = dynamic_cast<RackFilterConnectionNodule*>(editor->getComponentAt(at.x, at.y)))
            if (pin->acceptsConnectionWith(*fixed))
                candidate = pin;
    setHoverPin(candidate);

    if (dragMode == 1)
    {
        startX = (float) at.x / w;
        startY = (float) at.y / h;
    }
    else
    {
        endX = (float) at.x / w;
        endY = (float) at.y / h;
    }
    // The pins must not be read here, or the dragged end would jump back to the pin it came from.
    updatePosition(false);
}

void RackConnectorComponent::mouseUp(const MouseEvent&)
{
    if (dragMode == 0 || !isLivePin(startPin) || !isLivePin(endPin))
        return;
    auto* rack = startPin->getRack();
    auto* start = startPin.get();
    auto* end = endPin.get();
    auto* hover = hoverPin.get();
    const int mode = dragMode;
    // The drag state is cleared before the rack changes, while the hover pin can still lose its
    // highlight; the locals above carry the values on.
    dragMode = 0;
    setHoverPin(nullptr);

    // the rack's change rebuilds the editor's wires, this one included
    const RackFilterTypePtr keepRack(rack);
    const AudioFilterPtr startFilter = start->getFilter(), endFilter = end->getFilter();
    const int startIndex = start->getPinIndex(), endIndex = end->getPinIndex();
    AudioFilterPtr hoverFilter;
    int hoverIndex = 0;
    const bool hasHover = hover != nullptr;
    if (hasHover)
    {
        hoverFilter = hover->getFilter();
        hoverIndex = hover->getPinIndex();
    }

    // taking the wire off and putting it on another pin is one undo step
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    // With no hover pin this removal is the whole edit, which is how a wire dropped on empty space
    // gets deleted.
    rack->removeConnection(startFilter, startIndex, endFilter, endIndex, true);
    if (hasHover)
    {
        if (mode == 1)
            rack->addConnection(hoverFilter, hoverIndex, endFilter, endIndex, true);
        else
            rack->addConnection(startFilter, startIndex, hoverFilter, hoverIndex, true);
    }
    // A fresh transaction keeps the next edit from joining this undo step.
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}
