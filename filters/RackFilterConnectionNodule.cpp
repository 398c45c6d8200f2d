/*
 * Draws the pins of the rack editor and lets the user drag a new wire from one pin to another. A
 * press clears old drag state, movement creates a wire and looks for a pin under the mouse that
 * could take it, and the release turns that pin into a connection in the rack. The wire and the
 * target are held by handles, because the editor can delete either in mid-drag, so each step
 * checks that they still exist.
 */
#include "filters/RackFilterConnectionNodule.h"

#include "filters/RackConnectorComponent.h"
#include "filters/RackFilterEditor.h"
#include "filters/RackFilterType.h"
#include "filters/RackTooltip.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseEvent.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

RackFilterConnectionNodule::RackFilterConnectionNodule(const String& name, const AudioFilterPtr& f, RackFilterType* r,
                                                       const Colour& c, int index, bool input, bool midi)
    : Component(name), colour(c), filter(f), rack(r), pinIndex(index), isInput(input), isMidi(midi)
{
    // paint picks its shape by isMouseOver, so the pin has to be redrawn as the mouse comes and
    // goes.
    setRepaintOnMouseMoves(true);
}

RackFilterConnectionNodule::~RackFilterConnectionNodule()
{
    RackTooltip::deleteTooltipsFor(this);
    deleteDraggedArrow();
}

void RackFilterConnectionNodule::deleteDraggedArrow()
{
    // The handle gives null if the editor has already deleted the wire, and deleting null does
    // nothing, so this can be called at any time.
    delete draggedArrow.get();
    draggedArrow.reset();
}

void RackFilterConnectionNodule::setHighlighted(bool shouldBe)
{
    if (highlighted == shouldBe)
        return;
    highlighted = shouldBe;
    repaint();
}

void RackFilterConnectionNodule::setCentreAndAnchor(int cx, int cy, int ax, int ay)
{
    centreX = cx;
    centreY = cy;
    anchorX = ax;
    anchorY = ay;
    // The bounds must hold both circle and anchor. With centre (20, 30) and anchor (0, 30), left
    // is 0, top 22, right 28 and bottom 38, a 28 by 16 component whose circle is centred on (20,
    // 8).
    const int r = radius;
    const int left = std::min(cx - r - 4, ax), top = std::min(cy - r - 4, ay);
    const int right = std::max(cx + r + 4, ax), bottom = std::max(cy + r + 4, ay);
    setBounds(left, top, right - left, bottom - top);

    // the shapes live in the pin's own coordinates
    const float x = (float) (cx - left), y = (float) (cy - top);
    const float axl = (float) (ax - left), ayl = (float) (ay - top);
    idleShape.clear();
    idleShape.addEllipse(x - r, y - r, 2.0f * r, 2.0f * r);
    idleShape.addLineSegment(x, y, axl, ayl, 0.6f * r);
    // The bar starts at the circle's centre, so the two overlap; non-zero winding keeps the
    // overlap filled rather than cut out as a hole.
    idleShape.setNonZeroWinding(true);
    highlightShape.clear();
    highlightShape.addEllipse(x - r - 3, y - r - 3, 2.0f * (r + 3), 2.0f * (r + 3));
    highlightShape.addLineSegment(x, y, axl, ayl, 0.6f * r + 4.0f);
    highlightShape.setNonZeroWinding(true);
    repaint();
}

Component* RackFilterConnectionNodule::findEditor() const
{
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<RackFilterEditor*>(p) != nullptr)
            return p;
    return nullptr;
}

// centreX is already in the parent's coordinates, so the walk starts by adding the parent's own
// offset and stops before the editor's. A pin at 8 in a box at 100 gives 108; a direct child of
// the editor adds nothing.
int RackFilterConnectionNodule::getCentreXInEditor() const
{
    auto* editor = findEditor();
    int x = centreX;
    for (auto* p = getParentComponent(); p != nullptr && p != editor; p = p->getParentComponent())
        x += p->getX();
    return x;
}

int RackFilterConnectionNodule::getCentreYInEditor() const
{
    auto* editor = findEditor();
    int y = centreY;
    for (auto* p = getParentComponent(); p != nullptr && p != editor; p = p->getParentComponent())
        y += p->getY();
    return y;
}

bool RackFilterConnectionNodule::acceptsConnectionWith(const RackFilterConnectionNodule& other) const
{
    if (other.isInput == isInput || other.isMidi != isMidi || rack == nullptr || other.rack != rack)
        return false;
    // A wire runs from an output pin to an input pin, whichever of the two the drag began on.
    const auto& from = isInput ? other : *this;
    const auto& to = isInput ? *this : other;
    return rack->isConnectionAllowed(from.filter, from.pinIndex, to.filter, to.pinIndex);
}

void RackFilterConnectionNodule::connectTo(const RackFilterConnectionNodule& other) const
{
    const auto& from = isInput ? other : *this;
    const auto& to = isInput ? *this : other;
    if (rack == nullptr)
        return;
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    rack->addConnection(from.filter, from.pinIndex, to.filter, to.pinIndex, true);
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

String RackFilterConnectionNodule::getTipText() { return (isInput ? "input: " : "output: ") + getName(); }

void RackFilterConnectionNodule::showTooltipFor(RackFilterConnectionNodule& pin)
{
    RackTooltip::deleteTooltipsFor(&pin);
    if (pin.getParentComponent() == nullptr)
        return;
    // The label wants the centre relative to the pin itself, hence the subtraction of the pin's
    // position.
    new RackTooltip(&pin, pin.centreX - pin.getX(), pin.centreY - pin.getY(), pin.getName(), pin.isInput);
}

void RackFilterConnectionNodule::mouseEnter(const MouseEvent&) { showTooltipFor(*this); }

void RackFilterConnectionNodule::mouseDown(const MouseEvent&)
{
    if (highlighted)
    {
        setHighlighted(false);
        RackTooltip::deleteTooltipsFor(this);
    }
    deleteDraggedArrow();
    drawing = dragCut = false;
    dropTarget = nullptr;
}

bool RackFilterConnectionNodule::isDragCut()
{
    if (drawing && !draggedArrow.isAlive())
    {
        // the editor was rebuilt under the drag: what it pointed at may be
        // another rack's state now, so nothing more comes of this drag
        drawing = false;
        // Latched because drawing is now false: without it the next mouse move would find no wire
        // and start a new one.
        dragCut = true;
        setDropTarget(nullptr);
    }
    return dragCut;
}

void RackFilterConnectionNodule::setDropTarget(RackFilterConnectionNodule* target)
{
    if (target == dropTarget)
        return;
    // The old target may have been deleted since the last move, so it is touched only while alive.
    if (dropTarget.isAlive() && dropTarget->highlighted)
    {
        dropTarget->setHighlighted(false);
        RackTooltip::deleteTooltipsFor(dropTarget);
    }
    dropTarget = target;
    if (target != nullptr)
    {
        target->setHighlighted(true);
        showTooltipFor(*target);
    }
}

void RackFilterConnectionNodule::mouseDrag(const MouseEvent& e)
{
    if (isDragCut())
        return;
    auto* editor = findEditor();
    if (editor == nullptr || editor->getWidth() <= 0 || editor->getHeight() <= 0)
        return;
    const float w = (float) editor->getWidth(), h = (float) editor->getHeight();

    auto* arrow = draggedArrow.get();
    if (arrow == nullptr)
    {
        // A press that moves less than 6 pixels makes no wire and finds no target, so its release
        // connects nothing.
        if (e.getDistanceFromDragStart() < 6)
            return;
        arrow = new RackConnectorComponent();
        draggedArrow = arrow;
        drawing = true;
        arrow->setBeingDrawn(true);
        editor->addVisibleChild(arrow);
        // Wire ends are fractions of the editor's size: a centre at 200 in an editor 800 wide is
        // 0.25. Both ends start on this pin.
        const float fx = (float) getCentreXInEditor() / w, fy = (float) getCentreYInEditor() / h;
        arrow->setEnds(fx, fy, fx, fy);
        arrow->toBack();
    }

    const auto inEditor = e.getEventRelativeTo(editor);
    RackFilterConnectionNodule* target = nullptr;
    if (auto* c = editor->getComponentAt(inEditor.x, inEditor.y))
        if (auto* pin = dynamic_cast<RackFilterConnectionNodule*>(c))
            if (pin != this && acceptsConnectionWith(*pin))
                target = pin;
    setDropTarget(target);

    // Over an acceptable pin the loose end snaps to its centre; elsewhere it follows the mouse.
    const float px = target != nullptr ? (float) target->getCentreXInEditor() / w : (float) inEditor.x / w;
    const float py = target != nullptr ? (float) target->getCentreYInEditor() / h : (float) inEditor.y / h;
    // An input pin holds the wire's end, so the start is what moves; for an output pin it is the
    // reverse.
    if (isInput)
        arrow->setEnds(px, py, arrow->getEndX(), arrow->getEndY());
    else
        arrow->setEnds(arrow->getStartX(), arrow->getStartY(), px, py);
}

void RackFilterConnectionNodule::mouseUp(const MouseEvent&)
{
    // Must be asked before the flags are reset, since it depends on them.
    const bool cut = isDragCut();
    drawing = dragCut = false;
    if (cut)
        return;
    deleteDraggedArrow();
    auto* target = dropTarget.get();
    dropTarget.reset();
    if (target != nullptr)
    {
        target->setHighlighted(false);
        RackTooltip::deleteTooltipsFor(target);
        connectTo(*target);
    }
}

// The bounds can be mostly empty when the bar runs diagonally, so only the larger, highlighted
// outline counts as a hit.
bool RackFilterConnectionNodule::hitTest(int x, int y) { return highlightShape.contains((float) x, (float) y); }

void RackFilterConnectionNodule::paint(GraphicsContext& g)
{
    if (isMouseOver() || highlighted)
    {
        g.setColour(Colour(0xffffffff));
        g.fillPath(highlightShape, AffineTransform());
    }
    else
    {
        g.setColour(colour);
        g.fillPath(idleShape, AffineTransform());
    }
}
