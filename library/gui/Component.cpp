/*
 * Keeps the component tree: parent links, the child list as z-order with the front-most child
 * last, and bounds relative to the parent. Hit tests, screen positions and look-and-feel lookups
 * walk these links, and a root on the desktop passes changes on to its native window. Changes to
 * visibility, bounds or place update the fields first, ask for repaints, and then run callbacks
 * and listeners. Since a callback may delete components or rearrange the tree, longer sequences
 * hold a ComponentHandle and loops check their index again.
 */
#include "library/gui/Component.h"

#include "library/graphics/Image.h"
#include "library/gui/ComponentIteration.h"
#include "library/gui/ComponentListener.h"
#include "library/gui/Desktop.h"
#include "library/gui/KeyListener.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/ModalComponentStack.h"
#include "library/gui/MouseInputState.h"
#include "library/gui/NativeDesktopWindow.h"

#include <cmath>

namespace VOKA
{

namespace
{
// Follows the current rounding mode, by default to nearest with halves going to the even number:
// 2.5 gives 2 and 3.5 gives 4.
int roundToInt(float value) { return static_cast<int>(std::nearbyint(value)); }

} // namespace

//==============================================================================
Component::Component() = default;

Component::Component(const String& componentName) : name(componentName) {}

Component::~Component()
{
    // Gone while it holds the mouse, it gets no release: what its press set
    // for the whole pointer (repeated drags, a hidden, unbounded pointer)
    // ends here, while it can still find its window.
    if (MouseInputState::componentUnderMouse == this && (flags & mouseHeldFlag) != 0)
    {
        flags = static_cast<uint16>(flags & ~mouseHeldFlag);
        MouseInputState::deleteDragRepeater();
        setUnboundedMouse(false, false);
    }

    // The parent's removal also passes on the focus and sends the hierarchy callbacks. Derived
    // parts are already destroyed by now, so ancestorsChanged runs in the base version, not in an
    // override.
    if (parent != nullptr)
        parent->removeChildComponent(this);
    else if (focusIsInside())
        clearKeyboardFocus();

    if (MouseInputState::componentUnderMouse == this)
        MouseInputState::componentUnderMouse = nullptr;

    if (isOnDesktop())
        removeFromDesktop();

    ModalComponentStack::remove(this);

    // Children are cut loose, not deleted, and get no callback about it. An owner that wants them
    // gone calls deleteAllChildren before this point.
    for (int i = children.size(); --i >= 0;)
        children.getUnchecked(i)->parent = nullptr;

    cachedImage.reset();
    // Only the arrays belong to the component; the listeners in them are left alone.
    delete mouseListeners;
    delete keyListeners;
    delete componentListeners;
    mouseListeners = nullptr;
    keyListeners = nullptr;
    componentListeners = nullptr;
}

bool Component::isValidComponent(const Component* component)
{
    return component != nullptr && MessageListener::isValidMessageListener(component);
}

//==============================================================================
void Component::setName(const String& newName)
{
    name = newName;
    if (isOnDesktop())
        if (auto* peer = getPeer())
            peer->setNativeTitle(newName);
}

void Component::setVisible(bool shouldBeVisible)
{
    if (isVisible() == shouldBeVisible)
        return;

    setFlag(visibleFlag, shouldBeVisible);
    // The repaint goes through the parent because, after hiding, it is the parent that has to draw
    // what was covered.
    if (parent != nullptr)
        parent->internalRepaint(x, y, width, height);

    queueFakeMouseMove();

    // A hidden component must not keep the focus, so the parent takes it, or nobody does for a
    // root. Focus callbacks may delete this component, hence the handle.
    if (!shouldBeVisible && focusIsInside())
    {
        const ComponentHandle<> self(this);
        if (parent != nullptr)
            parent->takeKeyboardFocus();
        else
            clearKeyboardFocus();
        if (!self)
            return;
    }

    if (isOnDesktop())
        if (auto* peer = getPeer())
            peer->setNativeVisible(shouldBeVisible);

    callListenersBackwards(this, componentListeners,
                           [this](ComponentListener* l) { l->componentVisibilityChanged(*this); });
}

bool Component::isShowing() const
{
    if (!isVisible())
        return false;
    if (parent != nullptr)
        return parent->isShowing();
    // Only the root gets here. A tree whose root has no native window is not showing, however many
    // of its components are visible.
    return getPeer() != nullptr;
}

//==============================================================================
int Component::insertionIndexFor(const Component* child, int zOrder) const
{
    // An always-on-top child takes the requested order as it is, negative values included.
    if (child->isAlwaysOnTop())
        return zOrder;

    // Other children go to the end for a negative or too large order, then step down past the
    // always-on-top ones directly below that index. With [a, b, top1, top2] and -1, the index
    // starts at 4 and ends at 2, just in front of b.
    int index = zOrder < 0 ? children.size() : zOrder;
    if (index > children.size())
        index = children.size();
    while (index > 0 && children.getUnchecked(index - 1)->isAlwaysOnTop())
        --index;
    return index;
}

void Component::addChildComponent(Component* child, int zOrder)
{
    // A component can't hold itself or one of its own ancestors.
    if (child == nullptr || child->parent == this || child == this || child->isParentOf(this))
        return;

    if (!isValidComponent(child))
        return;
    const ComponentHandle<> self(this), added(child);

    // A component has one place at a time: it leaves its old parent, or gives up its own native
    // window, before it gets a new parent.
    if (child->parent != nullptr)
        child->parent->removeChildComponent(child);
    else
        child->removeFromDesktop();

    // The removal above runs callbacks, which may have deleted either component or already put the
    // child under another parent; the latest placement then stands.
    if (!added || !self || child->parent != nullptr)
        return;

    child->parent = this;
    internalRepaint(child->x, child->y, child->width, child->height);

    children.insert(insertionIndexFor(child, zOrder), child);

    // The child and its subtree hear of the move before this component does, and their callbacks
    // may delete this component.
    child->notifyHierarchyChanged();
    if (self)
        notifyChildrenChanged();
}

void Component::addVisibleChild(Component* child, int zOrder)
{
    if (child == nullptr)
        return;
    // Made visible first, a child without a parent has nothing to repaint yet; adding it then
    // repaints its area.
    child->setVisible(true);
    addChildComponent(child, zOrder);
}

void Component::removeChildComponent(Component* child) { removeChildComponentAt(children.indexOf(child)); }

Component* Component::removeChildComponentAt(int index)
{
    // An index outside the list changes nothing and returns null.
    if (index < 0 || index >= children.size())
        return nullptr;

    // Both links are cut before any callback runs, so callbacks see the tree without the child.
    Component* child = children.remove(index);
    child->parent = nullptr;
    const ComponentHandle<> self(this), removed(child);

    // Focus must not stay in a detached subtree. It is cleared first, and this component takes it
    // if it survived the callbacks.
    if (child->focusIsInside())
    {
        clearKeyboardFocus();
        if (self)
            takeKeyboardFocus();
    }

    if (self && removed)
        internalRepaint(child->x, child->y, child->width, child->height);

    if (removed)
        child->notifyHierarchyChanged();
    if (self)
        notifyChildrenChanged();
    return child;
}

void Component::detachAllChildren()
{
    const ComponentHandle<> self(this);
    for (int i = children.size(); --i >= 0;)
    {
        // Callbacks of an earlier removal may have taken out more children, leaving this index
        // past the end.
        if (i >= children.size())
            continue;
        removeChildComponentAt(i);
        if (!self)
            return;
    }
}

void Component::deleteAllChildren()
{
    const ComponentHandle<> self(this);
    for (int i = children.size(); --i >= 0;)
    {
        if (i >= children.size())
            continue;
        // Unlinking before the delete means that the child's destructor finds no parent to remove
        // itself from.
        Component* child = removeChildComponentAt(i);
        delete child;
        if (!self)
            return;
    }
}

int Component::getIndexOfChildComponent(const Component* child) const noexcept
{
    // The array holds non-const pointers, so the search needs the cast; nothing is written through
    // it.
    return children.indexOf(const_cast<Component*>(child));
}

Component* Component::getRootComponent() noexcept
{
    Component* c = this;
    while (c->parent != nullptr)
        c = c->parent;
    return c;
}

bool Component::isParentOf(const Component* possibleChild) const
{
    if (possibleChild == nullptr || !isValidComponent(possibleChild))
        return false;
    // Starts at the parent, so a component is not its own parent, while an ancestor at any depth
    // counts. A link that fails the validity check ends the walk with false.
    for (const Component* c = possibleChild->parent; c != nullptr; c = c->parent)
    {
        if (!isValidComponent(c))
            return false;
        if (c == this)
            return true;
    }
    return false;
}

void Component::notifyHierarchyChanged()
{
    // Goes top-down: the own hook, the listeners, then the children, which repeat the same for
    // their subtrees.
    const ComponentHandle<> self(this);
    ancestorsChanged();
    callListenersBackwards(this, componentListeners,
                           [this](ComponentListener* l) { l->componentParentHierarchyChanged(*this); });

    if (self)
        forEachChildBackwards(this, [](Component* child) { child->notifyHierarchyChanged(); });
}

void Component::notifyChildrenChanged()
{
    childrenChanged();
    callListenersBackwards(this, componentListeners,
                           [this](ComponentListener* l) { l->componentChildrenChanged(*this); });
}

//==============================================================================
void Component::toFront(bool setAsForeground)
{
    // A desktop window is raised by the window system and has no sibling list to reorder.
    if (isOnDesktop())
    {
        auto* peer = getPeer();
        if (peer == nullptr)
            return;
        const ComponentHandle<> self(this);
        peer->nativeToFront(setAsForeground);
        if (setAsForeground && self)
            takeKeyboardFocus();
        return;
    }

    // Already front-most means no work at all, so internalBroughtToFront isn't called either, even
    // with setAsForeground.
    if (parent == nullptr || parent->children.getLast() == this)
        return;

    // Removed first, so that the index is worked out on the list without this component. [this, b,
    // top] becomes [b, top], the index is 1, and the result is [b, this, top]: still beneath the
    // always-on-top sibling.
    parent->children.removeValue(this);
    parent->children.insert(parent->insertionIndexFor(this, -1), this);

    queueFakeMouseMove();
    repaint();

    if (setAsForeground)
        internalBroughtToFront();
}

void Component::placeBehind(Component* other)
{
    if (other == nullptr || other == this)
        return;

    if (parent != nullptr)
    {
        if (parent->children.contains(other))
        {
            // The index of other is looked up after the removal, which may have shifted it. In
            // [this, b, other] it drops from 2 to 1, giving [b, this, other]; the old index 2
            // would put this component in front.
            parent->children.removeValue(this);
            parent->children.insert(parent->children.indexOf(other), this);
            queueFakeMouseMove();
            repaint();
        }
    }
    else if (isOnDesktop() && other->isOnDesktop())
    {
        auto* peer = getPeer();
        auto* otherPeer = other->getPeer();
        if (peer != nullptr && otherPeer != nullptr)
            peer->nativeToBehind(otherPeer);
    }
}

void Component::toBack()
{
    if (isOnDesktop() || parent == nullptr || parent->children.getFirst() == this)
        return;

    parent->children.removeValue(this);
    parent->children.insert(0, this);
    queueFakeMouseMove();
    repaint();
}

void Component::setAlwaysOnTop(bool shouldStayOnTop)
{
    if (isAlwaysOnTop() == shouldStayOnTop)
        return;

    // The flag has to change before toFront, because insertionIndexFor reads it. Switching it off
    // leaves the component at its place among its siblings.
    setFlag(alwaysOnTopFlag, shouldStayOnTop);
    if (isOnDesktop())
        if (auto* peer = getPeer())
            peer->setNativeAlwaysOnTop(shouldStayOnTop);

    if (shouldStayOnTop)
        toFront(false);
}

//==============================================================================
void Component::setBounds(int newX, int newY, int newWidth, int newHeight)
{
    // Negative sizes count as 0, and this comes before the comparison: a width of -5 on a
    // component already 0 wide is no change.
    if (newWidth < 0)
        newWidth = 0;
    if (newHeight < 0)
        newHeight = 0;

    const bool wasResized = newWidth != width || newHeight != height;
    const bool wasMoved = newX != x || newY != y;
    if (!wasResized && !wasMoved)
        return;

    // The pointer may now be over a different component although the mouse itself hasn't moved.
    queueFakeMouseMove();

    // The old area has to be repainted while the fields still hold it.
    if (parent != nullptr)
        parent->internalRepaint(x, y, width, height);

    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;

    if (wasResized)
        repaint();
    else if (parent != nullptr)
        parent->internalRepaint(x, y, width, height);

    // The callbacks may delete the component or call setBounds again. The native window comes last
    // and gets the fields, not the arguments, so bounds set in a callback are not overwritten with
    // older ones.
    const ComponentHandle<> self(this);
    sendMovedResizedMessages(wasMoved, wasResized);

    if (!self || !isOnDesktop())
        return;
    if (auto* peer = getPeer())
    {
        if (wasMoved && wasResized)
            peer->setNativeBounds(x, y, width, height);
        else if (wasMoved)
            peer->setNativePosition(x, y);
        else
            peer->setNativeSize(width, height);
    }
}

void Component::setBounds(const Rectangle& r) { setBounds(r.x, r.y, r.width, r.height); }

void Component::setSize(int newWidth, int newHeight) { setBounds(x, y, newWidth, newHeight); }

void Component::setTopLeftPosition(int newX, int newY) { setBounds(newX, newY, width, height); }

// Keeps the size: with a width of 100, a right edge of 300 puts x at 200.
void Component::setTopRight(int right, int top) { setBounds(right - width, top, width, height); }

void Component::centreAt(int cx, int cy) { setBounds(cx - width / 2, cy - height / 2, width, height); }

void Component::centreAtFraction(float fx, float fy)
{
    // The fraction places the centre, not the corner: in a parent 800 wide, 0.25 puts the centre
    // of a component 100 wide at 200, so x is 150.
    centreAt(roundToInt(static_cast<float>(getParentWidth()) * fx),
             roundToInt(static_cast<float>(getParentHeight()) * fy));
}

void Component::centreAtSize(int w, int h) { setBounds((getParentWidth() - w) / 2, (getParentHeight() - h) / 2, w, h); }

void Component::setBoundsRelative(float fx, float fy, float fw, float fh)
{
    const float pw = static_cast<float>(getParentWidth()), ph = static_cast<float>(getParentHeight());
    // Position and size are rounded separately, so the right edge can miss the rounded sum. In a
    // parent 101 wide, 0.5 and 0.5 give x 50 and width 50 under default rounding, ending at 100.
    setBounds(roundToInt(pw * fx), roundToInt(ph * fy), roundToInt(pw * fw), roundToInt(ph * fh));
}

void Component::setBoundsInsideParent(int left, int top, int right, int bottom)
{
    // The arguments are margins, not edges: 10, 20, 30, 40 in a 400 by 300 parent give a size of
    // 360 by 240 at 10, 20. Margins larger than the parent end as size 0 in setBounds.
    setBounds(left, top, getParentWidth() - (left + right), getParentHeight() - (top + bottom));
}

int Component::fractionOfWidth(float proportion) const { return roundToInt(static_cast<float>(width) * proportion); }

int Component::fractionOfHeight(float proportion) const { return roundToInt(static_cast<float>(height) * proportion); }

int Component::getScreenX() const
{
    // Bounds are relative to the parent, so the offsets add up to the root, whose own position is
    // on the screen when it has a native window.
    int sx = x;
    for (const Component* p = parent; p != nullptr; p = p->parent)
        sx += p->x;
    return sx;
}

int Component::getScreenY() const
{
    int sy = y;
    for (const Component* p = parent; p != nullptr; p = p->parent)
        sy += p->y;
    return sy;
}

// A root has no parent to measure, so the monitor under its centre stands in for one.
int Component::getParentWidth() const { return parent != nullptr ? parent->width : getEnclosingScreenArea().width; }

int Component::getParentHeight() const { return parent != nullptr ? parent->height : getEnclosingScreenArea().height; }

Rectangle Component::getEnclosingScreenArea() const
{
    return Desktop::getInstance().getMonitorAreaContaining(getScreenX() + width / 2, getScreenY() + height / 2);
}

void Component::sendMovedResizedMessages(bool wasMoved, bool wasResized)
{
    // Each of these may delete the component: stop as soon as it is gone.
    const ComponentHandle<> self(this);
    if (wasMoved)
    {
        moved();
        if (!self)
            return;
    }

    // Children hear only of a new size: a plain move leaves their bounds and their parent's size
    // as they were. The parent below hears of both.
    if (wasResized)
    {
        resized();
        if (!self)
            return;
        forEachChildBackwards(this, [](Component* child) { child->parentSizeChanged(); });
        if (!self)
            return;
    }

    if (parent != nullptr)
    {
        parent->childBoundsChanged(this);
        if (!self)
            return;
    }

    callListenersBackwards(this, componentListeners, [this, wasMoved, wasResized](ComponentListener* l) {
        l->componentMovedOrResized(*this, wasMoved, wasResized);
    });
}

//==============================================================================
void Component::setReceivesMouseClicks(bool shouldReceiveClicks)
{
    setFlag(ignoresMouseClicksFlag, !shouldReceiveClicks);
}

// By default the whole rectangle counts; an override can narrow it to a shape.
bool Component::hitTest(int, int) { return (flags & ignoresMouseClicksFlag) == 0; }

bool Component::contains(int px, int py)
{
    if (px < 0 || py < 0 || px >= width || py >= height || !hitTest(px, py))
        return false;
    // The point has to lie inside every ancestor too, so a part that sticks out doesn't count: at
    // x 50 in a parent 80 wide, px 40 becomes 90 and fails. The root asks its native window;
    // without one the answer is false.
    if (parent != nullptr)
        return parent->contains(px + x, py + y);
    if (isOnDesktop())
        if (auto* peer = getPeer())
            return peer->nativeContains(px, py);
    return false;
}

bool Component::containsUnobscured(int px, int py, bool orInChild)
{
    if (!contains(px, py))
        return false;
    Component* root = getRootComponent();
    // Converts the point to the root's co-ordinates. With the root at 100 on the screen and this
    // component at 150, px 5 becomes 55. The search from there finds the front-most component,
    // which must be this one or, with orInChild, one nested in it.
    Component* hit =
        root->getComponentAt(px + getScreenX() - root->getScreenX(), py + getScreenY() - root->getScreenY());
    if (hit == this)
        return true;
    return orInChild && isParentOf(hit);
}

Component* Component::getComponentAt(int px, int py)
{
    // A component that fails here hides its whole subtree from the search, so children are never
    // hit outside their parent's bounds.
    if (!isVisible() || px < 0 || py < 0 || px >= width || py >= height || !hitTest(px, py))
        return nullptr;

    // Goes from the last child, the front-most, to the first, so the one on top wins. The index is
    // checked again because a hitTest override may change the list.
    for (int i = children.size(); --i >= 0;)
    {
        if (i >= children.size())
            continue;
        Component* child = children.getUnchecked(i);
        if (Component* hit = child->getComponentAt(px - child->x, py - child->y))
            return hit;
    }
    return this;
}

//==============================================================================
LookAndFeel& Component::getLookAndFeel() const
{
    // The nearest one set on the way up wins, so setting it on a component covers its subtree,
    // except where a descendant has its own.
    for (const Component* c = this; c != nullptr; c = c->parent)
        if (c->lookAndFeel != nullptr)
            return *c->lookAndFeel;
    return LookAndFeel::getDefault();
}

void Component::setLookAndFeel(LookAndFeel* newLookAndFeel)
{
    if (lookAndFeel == newLookAndFeel)
        return;
    // Only the pointer is kept and the destructor doesn't delete it, so the object must stay alive
    // while it is set here.
    lookAndFeel = newLookAndFeel;
    repaint();
    broadcastLookChange();
}

void Component::broadcastLookChange()
{
    const ComponentHandle<> self(this);
    lookChanged();
    // Descendants with a look-and-feel of their own are told as well.
    if (self)
        forEachChildBackwards(this, [](Component* child) { child->broadcastLookChange(); });
}

void Component::addComponentListener(ComponentListener* listener)
{
    if (listener == nullptr)
        return;
    // The array is created with the first listener, and adding one twice has no effect. Listeners
    // may still be called while the component is being destroyed, so they must outlive it.
    if (componentListeners == nullptr)
        componentListeners = new Array<ComponentListener*>(8);
    if (!componentListeners->contains(listener))
        componentListeners->add(listener);
}

//==============================================================================
void Component::lookChanged() {}
// These defaults are empty, so an override needn't call the base version.
void Component::ancestorsChanged() {}
void Component::childrenChanged() {}
void Component::resized() {}
void Component::moved() {}
void Component::childBoundsChanged(Component*) {}
void Component::parentSizeChanged() {}
void Component::paint(GraphicsContext&) {}
void Component::paintAfterChildren(GraphicsContext&) {}
void Component::focusGained() {}
void Component::focusLost() {}
void Component::minimisedChanged(bool) {}
void Component::fullScreenLeft() {}
void Component::handleCommand(int) {}

bool Component::filesDropped(const StringArray&, int, int) { return false; }

// Closing deletes the component by default, so a desktop component not created with new has to
// override this. Callers must not touch it afterwards without checking a handle.
void Component::closeRequested() { delete this; }

} // namespace VOKA
