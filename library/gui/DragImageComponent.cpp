/*
 * Follows the mouse during a drag and tells drop targets about entering, moving, leaving and
 * dropping. Events arrive through a listener on the source, while a timer decides when the object
 * deletes itself. Target callbacks may destroy the source, the target or this object, so handles
 * are checked after them before anything is used again. A release detaches the image from its
 * parent first and delivers the drop after that.
 */
#include "library/gui/DragImageComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/MouseEvent.h"

namespace VOKA
{

DragImageComponent::DragImageComponent(std::unique_ptr<Image> im, Component* src, DragAndDropContainer* o,
                                       const String& desc, int ox, int oy)
    : Component("dragImage"), image(std::move(im)), source(src), owner(o), description(desc), offsetX(ox), offsetY(oy)
{
    setSize(image->getWidth() + 10, image->getHeight() + 10);
    source->addMouseListener(this, false);
    // This poll ends the drag even if the release never reaches mouseUp, for example because the
    // source has gone.
    startTimer(200);
    setReceivesMouseClicks(false);
}

DragImageComponent::~DragImageComponent()
{
    // The owner must still exist here, which holds when its own destructor deletes the image.
    if (owner->dragImageComponent == this)
        owner->dragImageComponent = nullptr;

    // mouseUp leaves currentTarget set, so a target that took a drop also gets this exit if it and
    // the source are still alive.
    if (auto* target = liveTarget())
        target->itemDragExit(description, source);
}

DragAndDropTarget* DragImageComponent::liveTarget() const
{
    return currentTarget != nullptr && currentTargetComponent.isAlive() && source.isAlive() ? currentTarget : nullptr;
}

void DragImageComponent::paint(GraphicsContext& g) { g.drawImageAt(image.get(), 0, 0); }

// Climbs from the component under the point to the nearest one that is a target, and gives the
// point relative to it. The outputs are left untouched when null is returned. It needs the image's
// parent, so it must run before the image is detached.
DragAndDropTarget* DragImageComponent::findTarget(int screenX, int screenY, int& x, int& y,
                                                  Component*& targetComp) const
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return nullptr;

    auto* hit = parent->getComponentAt(screenX - parent->getScreenX(), screenY - parent->getScreenY());

    for (; hit != nullptr; hit = hit->getParentComponent())
    {
        if (auto* t = dynamic_cast<DragAndDropTarget*>(hit))
        {
            x = screenX - hit->getScreenX();
            y = screenY - hit->getScreenY();
            targetComp = hit;
            return t;
        }
    }

    return nullptr;
}

void DragImageComponent::updateLocation()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const int sx = Component::getMouseXScreen(), sy = Component::getMouseYScreen();
    const int newX = sx - parent->getScreenX() - offsetX;
    const int newY = sy - parent->getScreenY() - offsetY;

    // No movement means no callbacks, so a target hears nothing while the mouse rests.
    if (newX == getX() && newY == getY())
        return;

    setTopLeftPosition(newX, newY);

    int x = 0, y = 0;
    Component* targetComp = nullptr;
    auto* target = findTarget(sx, sy, x, y, targetComp);

    // A target that has gone since the last move is no longer the current one,
    // even when its successor at the same address is found now.
    if (target != liveTarget())
    {
        // Both handles are taken before the exit callback, because afterwards the raw pointers
        // could not show whether their objects survived.
        const ComponentHandle<> self(this);
        ComponentHandle<> found(targetComp);
        if (auto* previous = liveTarget())
            previous->itemDragExit(description, source);

        // The exit may have rebuilt the row under the mouse, or ended the drag.
        if (!self || !source.isAlive() || (targetComp != nullptr && !found.isAlive()))
            return;

        // Recorded before itemDragEnter, so that if that callback destroys this image, the
        // destructor can still send the matching exit.
        currentTarget = target;
        currentTargetComponent = std::move(found);

        if (target != nullptr)
            target->itemDragEnter(description, source, x, y);

        if (!self)
            return;
    }

    // Asked again because the enter callback may have removed the target. A target just entered
    // gets a move at the same point as well.
    if (auto* live = liveTarget())
        live->itemDragMove(description, source, x, y);
}

void DragImageComponent::mouseDrag(const MouseEvent& e)
{
    // The image's own mouse events arrive here too; only those from the source count.
    if (e.eventComponent != this)
        updateLocation();
}

void DragImageComponent::mouseUp(const MouseEvent& e)
{
    if (e.eventComponent == this)
        return;

    if (source.isAlive())
        source->removeMouseListener(this);

    int x = 0, y = 0;
    Component* targetComp = nullptr;
    // Uses the position in the release event, as the mouse may have moved on since then.
    auto* target =
        findTarget(e.eventComponent->getScreenX() + e.x, e.eventComponent->getScreenY() + e.y, x, y, targetComp);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);

    if (target == nullptr)
        return;

    // Inside the target's loop this image may still go by another route (its
    // owner or window deleted): the target reads its own copy of the text.
    const String droppedDescription(description);
    const ComponentHandle<> self(this);
    delivering = true;
    target->itemDropped(droppedDescription, source.get(), x, y);
    // The drop may have destroyed this object, and then the flag must not be written.
    if (self)
        delivering = false;
}

void DragImageComponent::timerTick()
{
    if (delivering)
        return; // the next tick after the drop has returned ends the drag

    const bool sourceAlive = source.isAlive();

    // The drag lasts while the source lives and a mouse button is held; once either fails, the
    // image goes.
    if (sourceAlive && Component::isMouseButtonDownAnywhere())
        return;

    if (sourceAlive)
        source->removeMouseListener(this);

    stopTimer();
    // Nothing may touch a member after this.
    delete this;
}

} // namespace VOKA
