/*
 * Turns native mouse input into component callbacks and keeps the pointer state that belongs to
 * them. The internal methods check and update that state, then pass an event to
 * deliverMouseCallback, which reaches the component, its listeners and interested ancestors. A
 * press sets mouseHeldFlag, without which drags and releases are not reported. MouseInputState is
 * shared by all components and holds the offsets for unbounded dragging, where the reported
 * position is the real pointer plus an offset. Handlers can delete the component, so after a false
 * result its members must be left alone.
 */
#include "library/gui/Component.h"

#include "library/core/Time.h"
#include "library/gui/ComponentIteration.h"
#include "library/gui/InternalDragRepeater.h"
#include "library/gui/MouseInputState.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/NativeWindowLayer.h"

#include <cstdlib>

namespace VOKA
{

namespace
{
// The numbers are MouseCallback values cast to int, so this order and the enum's must change
// together. Just the wheel case uses increment.
void callListener(MouseListener* l, int which, const MouseEvent& e, float increment)
{
    switch (which)
    {
        case 0: l->mouseMove(e); break;
        case 1: l->mouseEnter(e); break;
        case 2: l->mouseExit(e); break;
        case 3: l->mouseDown(e); break;
        case 4: l->mouseDrag(e); break;
        case 5: l->mouseUp(e); break;
        case 6: l->mouseDoubleClick(e); break;
        default: l->mouseWheelMove(e, increment); break;
    }
}
} // namespace

// Calls the component first, then its own listeners from the last to the first, then the
// nested-event listeners of each ancestor going up. Returns false as soon as this component, or
// the ancestor being visited, has been deleted; callers must then not touch the component.
bool Component::deliverMouseCallback(MouseCallback which, const MouseEvent& e, float increment)
{
    const int kind = static_cast<int>(which);
    const ComponentHandle<> self(this);
    callListener(this, kind, e, increment);
    if (!self)
        return false;

    callListenersBackwards(this, mouseListeners, [&](MouseListener* l) { callListener(l, kind, e, increment); });
    if (!self)
        return false;

    for (Component* p = parent; p != nullptr; p = p->parent)
    {
        if (p->numDeepMouseListeners == 0)
            continue;
        const ComponentHandle<> ancestor(p);
        for (int i = p->numDeepMouseListeners; --i >= 0;)
        {
            if (!self || !ancestor || p->mouseListeners == nullptr)
                return false;
            if (i >= p->numDeepMouseListeners)
            {
                // A handler removed listeners meanwhile. The loop's own decrement follows: with
                // the count down from 4 to 2, i becomes 2 and then 1, the last valid entry.
                i = p->numDeepMouseListeners;
                continue;
            }
            callListener(p->mouseListeners->getUnchecked(i), kind, e, increment);
        }
        if (!self || !ancestor || p->mouseListeners == nullptr)
            return false;
    }
    return true;
}

//==============================================================================
void Component::mouseWheelMove(const MouseEvent& e, float increment)
{
    if (parent != nullptr)
        parent->mouseWheelMove(e.getEventRelativeTo(parent), increment);
}

void Component::addMouseListener(MouseListener* listener, bool wantsEventsForAllNestedChildComponents)
{
    if (listener == nullptr)
        return;
    if (mouseListeners == nullptr)
        mouseListeners = new Array<MouseListener*>(8);
    // The first registration stands: adding the same listener again does not change whether it
    // hears nested events.
    if (mouseListeners->contains(listener))
        return;
    if (wantsEventsForAllNestedChildComponents)
    {
        // Nested-event listeners are kept together at the front, so a count is enough to tell them
        // apart. Two of them and one plain listener sit at 0, 1 and 2 with the count at 2.
        mouseListeners->insert(0, listener);
        ++numDeepMouseListeners;
    }
    else
    {
        mouseListeners->add(listener);
    }
}

void Component::removeMouseListener(MouseListener* listener)
{
    if (mouseListeners == nullptr)
        return;
    const int index = mouseListeners->indexOf(listener);
    if (index < 0)
        return;
    if (index < numDeepMouseListeners)
        --numDeepMouseListeners;
    mouseListeners->remove(index);
}

void Component::setRepaintOnMouseMoves(bool shouldRepaint) { setFlag(repaintOnMouseMovesFlag, shouldRepaint); }

void Component::setClickBringsToFront(bool shouldBringToFront)
{
    setFlag(noBringToFrontOnClickFlag, !shouldBringToFront);
}

void Component::setMouseDragRepeatInterval(int milliseconds)
{
    // Clamped to 1..32767, so 0 or a negative number gives the shortest interval, not an end to
    // repeating.
    dragRepeatInterval = static_cast<uint16>(milliseconds < 1 ? 1 : (milliseconds > 32767 ? 32767 : milliseconds));
}

int Component::getMouseX() const { return getMouseXScreen() - getScreenX(); }

int Component::getMouseY() const { return getMouseYScreen() - getScreenY(); }

int Component::getMouseXScreen()
{
    int mx = 0, my = 0;
    NativeWindowLayer::getMousePosition(mx, my);
    // The offset is the distance unbounded dragging has moved the real pointer back, so the sum
    // can go on past the screen's edge.
    return mx + MouseInputState::unboundedOffsetX;
}

int Component::getMouseYScreen()
{
    int mx = 0, my = 0;
    NativeWindowLayer::getMousePosition(mx, my);
    return my + MouseInputState::unboundedOffsetY;
}

bool Component::isMouseButtonDownAnywhere() { return ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown(); }

Component* Component::getComponentUnderMouse() { return MouseInputState::componentUnderMouse; }

void Component::setUnboundedMouse(bool enable, bool keepCursorVisibleUntilOffscreen)
{
    const bool on = enable && (flags & mouseHeldFlag) != 0;
    MouseInputState::keepCursorVisible = keepCursorVisibleUntilOffscreen;

    if (on == MouseInputState::unboundedMovementOn)
        return;

    if (!on
        && (MouseInputState::keepCursorVisible || MouseInputState::unboundedOffsetX != 0
            || MouseInputState::unboundedOffsetY != 0))
    {
        int mx = 0, my = 0;
        NativeWindowLayer::getMousePosition(mx, my);
        // Puts the pointer where the drag seemed to be, limited to this component: with the
        // pointer at 200, an offset of 250 and the component spanning 100 to 300, 450 becomes 300.
        mx += MouseInputState::unboundedOffsetX;
        my += MouseInputState::unboundedOffsetY;
        const int sx = getScreenX(), sy = getScreenY();
        mx = mx < sx ? sx : (mx > sx + width ? sx + width : mx);
        my = my < sy ? sy : (my > sy + height ? sy + height : my);
        NativeWindowLayer::moveMousePointer(mx, my);
    }

    MouseInputState::unboundedOffsetX = 0;
    MouseInputState::unboundedOffsetY = 0;
    MouseInputState::unboundedMovementOn = on;
    updateMouseCursor(true);
}

void Component::setMouseCursor(const MouseCursor& cursor)
{
    mouseCursor = cursor;
    if (!isVisible())
        return;
    // While held, the component keeps the cursor wherever the pointer is. Otherwise it must be the
    // topmost one under the pointer, or it would change the cursor shown for another.
    if ((flags & mouseHeldFlag) == 0)
    {
        const int mx = getMouseX(), my = getMouseY();
        if (!contains(mx, my))
            return;
        Component* root = getRootComponent();
        if (root->getComponentAt(mx + getScreenX() - root->getScreenX(), my + getScreenY() - root->getScreenY())
            != this)
            return;
    }
    updateMouseCursor(false);
}

MouseCursor Component::getMouseCursor() { return mouseCursor; }

void Component::updateMouseCursor(bool forcedUpdate)
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    // Hides the cursor during unbounded movement once the real pointer has left the reported
    // position, or from the start if it was not to stay visible.
    const bool hide = MouseInputState::unboundedMovementOn
                      && (MouseInputState::unboundedOffsetX != 0 || MouseInputState::unboundedOffsetY != 0
                          || !MouseInputState::keepCursorVisible);
    peer->setMouseCursor(hide ? MouseCursor(MouseCursor::hiddenCursor) : getMouseCursor(), forcedUpdate);
}

void Component::queueFakeMouseMove()
{
    if (auto* peer = getPeer())
        peer->postSyntheticMouseMoveIfNeeded();
}

//==============================================================================
void Component::internalMouseEnter(int mx, int my)
{
    if (isBlockedByModalComponent())
    {
        if (MouseInputState::componentUnderMouse == this)
            if (auto* peer = getPeer())
                peer->setMouseCursor(MouseCursor(MouseCursor::normalCursor), false);
        return;
    }

    if ((flags & mouseEnteredFlag) != 0)
    {
        if (MouseInputState::componentUnderMouse == this)
            updateMouseCursor(true);
        return;
    }

    flags = static_cast<uint16>((flags | mouseOverFlag | mouseEnteredFlag) & ~mouseHeldFlag);
    if ((flags & repaintOnMouseMovesFlag) != 0)
        repaint();

    // The handler may have deleted the component or put another under the mouse, so both are
    // tested before the cursor is set.
    if (deliverMouseCallback(MouseCallback::enter, MouseEvent(mx, my, ModifierKeys::getCurrentModifiers(), this))
        && MouseInputState::componentUnderMouse == this)
        updateMouseCursor(true);
}

void Component::internalMouseExit(int mx, int my)
{
    // A press still held is ended first, so the up callback comes before the exit one, and its
    // handler may delete the component.
    if ((flags & mouseHeldFlag) != 0)
    {
        const ComponentHandle<> self(this);
        internalMouseUp(ModifierKeys::getCurrentModifiers(), mx, my);
        if (!self)
            return;
    }

    setUnboundedMouse(false, false);

    if ((flags & (mouseOverFlag | mouseEnteredFlag)) == 0)
        return;

    flags = static_cast<uint16>(flags & ~(mouseHeldFlag | mouseOverFlag | mouseEnteredFlag));
    if ((flags & repaintOnMouseMovesFlag) != 0)
        repaint();

    deliverMouseCallback(MouseCallback::exit, MouseEvent(mx, my, ModifierKeys::getCurrentModifiers(), this));
}

void Component::internalMouseDown(int mx, int my)
{
    if (isBlockedByModalComponent())
    {
        alertModalComponent();
        return;
    }

    // Raising the window and moving the focus both run handlers that can delete this component, so
    // the handle is tested after each.
    const ComponentHandle<> self(this);
    Component* root = getRootComponent();
    if ((root->flags & noBringToFrontOnClickFlag) == 0)
    {
        // The window tells its root when it really came to the front.
        if (auto* peer = root->getPeer())
            peer->nativeToFront(true);
        if (!self)
            return;
    }

    takeKeyboardFocus();
    if (!self)
        return;

    flags |= mouseHeldFlag | mouseOverFlag;
    if ((flags & repaintOnMouseMovesFlag) != 0)
        repaint();

    deliverMouseCallback(MouseCallback::down, MouseEvent(mx, my, ModifierKeys::getCurrentModifiers(), this));
}

void Component::internalMouseUp(const ModifierKeys& modsBeforeRelease, int mx, int my)
{
    if (!isValidComponent(this))
    {
        MouseInputState::unboundedMovementOn = false;
        MouseInputState::unboundedOffsetX = 0;
        MouseInputState::unboundedOffsetY = 0;
        return;
    }

    const ComponentHandle<> self(this);
    if ((flags & mouseHeldFlag) != 0 && !isBlockedByModalComponent())
    {
        // Cleared before the callbacks, so another release arriving while a handler runs is not
        // reported again.
        flags = static_cast<uint16>(flags & ~mouseHeldFlag);
        MouseInputState::deleteDragRepeater();

        MouseInputState::lastDragOrReleaseX = getScreenX() + mx + MouseInputState::unboundedOffsetX;
        MouseInputState::lastDragOrReleaseY = getScreenY() + my + MouseInputState::unboundedOffsetY;

        if ((flags & repaintOnMouseMovesFlag) != 0)
            repaint();

        if (deliverMouseCallback(MouseCallback::up,
                                 MouseEvent(mx + MouseInputState::unboundedOffsetX,
                                            my + MouseInputState::unboundedOffsetY, modsBeforeRelease, this)))
        {
            const int64 now = Time::currentTimeMillis();
            // Taking the offset off again gives the real pointer position, for comparison with the
            // press position.
            const int sx = getMouseXScreen() - MouseInputState::unboundedOffsetX;
            const int sy = getMouseYScreen() - MouseInputState::unboundedOffsetY;
            // Up to 9 units of movement on each axis is allowed: a pointer at 209 still matches a
            // press at 200, one at 210 does not.
            if (now - MouseInputState::earlierPressTime < MouseEvent::getDoubleClickInterval()
                && std::abs(sx - MouseInputState::earlierPressX) <= 9
                && std::abs(sy - MouseInputState::earlierPressY) <= 9)
            {
                // Zeroed so that this pair of presses is not used again for another double click.
                MouseInputState::latestPressTime = 0;
                MouseInputState::earlierPressTime = 0;
                deliverMouseCallback(MouseCallback::doubleClick,
                                     MouseEvent(mx, my, ModifierKeys::getCurrentModifiers(), this));
            }
        }
    }

    if (self)
    {
        setUnboundedMouse(false, false);
    }
    else
    {
        // With the component gone, setUnboundedMouse cannot be called on it; the shared state is
        // reset directly, leaving the pointer where it is.
        MouseInputState::unboundedMovementOn = false;
        MouseInputState::unboundedOffsetX = 0;
        MouseInputState::unboundedOffsetY = 0;
    }
}

void Component::internalMouseDrag(int mx, int my)
{
    if (!isValidComponent(this) || (flags & mouseHeldFlag) == 0 || isBlockedByModalComponent())
        return;

    Component* root = getRootComponent();
    const bool over =
        contains(mx, my)
        && root->getComponentAt(mx + getScreenX() - root->getScreenX(), my + getScreenY() - root->getScreenY()) == this;
    setFlag(mouseOverFlag, over);

    MouseInputState::lastDragOrReleaseX = getScreenX() + mx + MouseInputState::unboundedOffsetX;
    MouseInputState::lastDragOrReleaseY = getScreenY() + my + MouseInputState::unboundedOffsetY;

    if (!deliverMouseCallback(MouseCallback::drag,
                              MouseEvent(mx + MouseInputState::unboundedOffsetX, my + MouseInputState::unboundedOffsetY,
                                         ModifierKeys::getCurrentModifiers(), this)))
        return;

    // The repeater starts once the drag has left the component; a running one is kept, and
    // internalMouseUp deletes it.
    if (dragRepeatInterval != 0 && !over && MouseInputState::dragRepeater == nullptr)
    {
        auto* repeater = new InternalDragRepeater();
        MouseInputState::dragRepeater = repeater;
        repeater->startTimer(dragRepeatInterval);
    }

    if (MouseInputState::componentUnderMouse == this)
    {
        if (MouseInputState::unboundedMovementOn)
            keepMouseInsideScreen();
        updateMouseCursor(false);
    }
}

void Component::keepMouseInsideScreen()
{
    Rectangle area = getEnclosingScreenArea();
    // The smaller area makes a pointer stopped at the screen's edge count as outside.
    area.expand(-2, -2);

    int mx = 0, my = 0;
    NativeWindowLayer::getMousePosition(mx, my);

    if (!area.contains(mx, my))
    {
        // On an axis that hit the edge the pointer jumps to the component's middle and the offset
        // takes up the difference. From 1919 to a middle of 600, dx is -1319 and the offset grows
        // by 1319, so the reported position stays 1919.
        int dx = 0, dy = 0;
        if (mx <= area.x || mx >= area.getRight())
            dx = getScreenX() + width / 2 - mx;
        if (my <= area.y || my >= area.getBottom())
            dy = getScreenY() + height / 2 - my;
        NativeWindowLayer::moveMousePointer(mx + dx, my + dy);
        MouseInputState::unboundedOffsetX -= dx;
        MouseInputState::unboundedOffsetY -= dy;
    }
    else if (MouseInputState::keepCursorVisible
             && (MouseInputState::unboundedOffsetX != 0 || MouseInputState::unboundedOffsetY != 0)
             && area.contains(mx + MouseInputState::unboundedOffsetX, my + MouseInputState::unboundedOffsetY))
    {
        // The reported position is back on the screen, so the real pointer goes there and the
        // offset drops to 0 without changing the sum.
        NativeWindowLayer::moveMousePointer(mx + MouseInputState::unboundedOffsetX,
                                            my + MouseInputState::unboundedOffsetY);
        MouseInputState::unboundedOffsetX = 0;
        MouseInputState::unboundedOffsetY = 0;
    }
}

void Component::internalMouseMove(int mx, int my)
{
    if (isBlockedByModalComponent())
        return;

    if (MouseInputState::componentUnderMouse == this)
        updateMouseCursor(false);

    flags |= mouseOverFlag;
    deliverMouseCallback(MouseCallback::move, MouseEvent(mx, my, ModifierKeys::getCurrentModifiers(), this));
}

void Component::internalMouseWheel(int amount)
{
    if (isBlockedByModalComponent())
        return;

    // Scales by 1/256, so an amount of 128 gives 0.5.
    const float increment = static_cast<float>(amount) * 0.00390625f;
    // Scrolling can put something else under a still pointer, hence the fake move. It is left out
    // after a false result, when this component may be gone.
    if (deliverMouseCallback(MouseCallback::wheel,
                             MouseEvent(getMouseX(), getMouseY(), ModifierKeys::getCurrentModifiers(), this),
                             increment))
        queueFakeMouseMove();
}

} // namespace VOKA
