/*
 * Passes key events up to the outermost parent and then to the listeners on the way back, and
 * decides which component owns the keyboard focus. takeKeyboardFocus searches for a component that
 * may have it, using getFocusOrderKey to choose among children, and setFocusOwner carries out the
 * change with the native window. The single owner is kept in focusOwner and shared by all
 * components. Focus callbacks can delete components, so the pointer is checked before calls
 * through it.
 */
#include "library/gui/Component.h"

#include "library/core/GuardedCall.h"
#include "library/gui/ComponentIteration.h"
#include "library/gui/KeyListener.h"
#include "library/gui/NativeDesktopWindow.h"

namespace VOKA
{

namespace
{
Component* focusOwner = nullptr; // message thread only
}

void Component::addKeyListener(KeyListener* listener)
{
    if (listener == nullptr)
        return;
    if (keyListeners == nullptr)
        keyListeners = new Array<KeyListener*>(8);
    if (!keyListeners->contains(listener))
        keyListeners->add(listener);
}

void Component::removeKeyListener(KeyListener* listener)
{
    if (keyListeners != nullptr)
        keyListeners->removeValue(listener);
}

void Component::keyPressed(const KeyPress& key)
{
    if (parent != nullptr)
        parent->keyPressed(key);

    // The parent's handling may have deleted this component.
    callListenersBackwards(this, keyListeners, [this, &key](KeyListener* l) { l->keyPressed(key, this); });
}

void Component::keyStateChanged()
{
    if (parent != nullptr)
        parent->keyStateChanged();

    // The parent's handling may have deleted this component.
    callListenersBackwards(this, keyListeners, [this](KeyListener* l) { l->keyStateChanged(this); });
}

void Component::modifierKeysChanged(const ModifierKeys& modifiers)
{
    if (parent != nullptr)
        parent->modifierKeysChanged(modifiers);
}

void Component::internalKeyPress(int keyCode)
{
    if (isBlockedByModalComponent())
    {
        alertModalComponent();
        return;
    }

    keyPressed(
        KeyPress(keyCode, ModifierKeys::getCurrentModifiers().getRawFlags() & ModifierKeys::allKeyboardModifiers));
}

void Component::internalKeyStateChange() { keyStateChanged(); }

void Component::internalModifiersChange()
{
    const ComponentHandle<> self(this);
    queueFakeMouseMove();
    if (self)
        modifierKeysChanged(ModifierKeys::getCurrentModifiers());
}

//==============================================================================
void Component::setAcceptsKeyboardFocus(bool shouldAccept) { setFlag(wantsFocusFlag, shouldAccept); }

void Component::setExplicitFocusOrder(int order)
{
    // Keeps the low 16 bits, which are read back unsigned: an order of -1 becomes 65535 and so
    // sorts last.
    focusOrder = static_cast<int16>(static_cast<uint16>(order & 0xffff));
}

// Ranks a component for focus, lowest first. One that accepts focus gives its order, 0 to 65535;
// another gives the best key among its visible children plus 65536. A group whose best child has
// order 3 thus gets 65539 and comes after every focusable sibling. 0x7FFFFFFF means there is
// nothing to focus inside.
unsigned int Component::getFocusOrderKey() const
{
    if (acceptsKeyboardFocus())
        return static_cast<uint16>(focusOrder);

    unsigned int best = 0x7FFFFFFFu;
    for (int i = 0; i < children.size(); ++i)
    {
        const Component* child = children.getUnchecked(i);
        if (child->isVisible())
        {
            const unsigned int key = child->getFocusOrderKey();
            if (key < best)
                best = key;
        }
    }
    // The limit keeps the sum below 0x7FFFFFFF and leaves the nothing-found mark as it is.
    return best <= 0x6FFFFFFEu ? best + 0x10000u : 0x7FFFFFFFu;
}

bool Component::focusIsInside() const
{
    return focusOwner != nullptr && (focusOwner == this || isParentOf(focusOwner));
}

void Component::takeKeyboardFocus()
{
    Component* c = this;
    for (;;)
    {
        if (!c->isVisible())
            return;
        // A component at the top has no parent to ask, so having a window stands for being on
        // screen.
        if (c->parent != nullptr ? !c->parent->isShowing() : c->getPeer() == nullptr)
            return;

        if (c->acceptsKeyboardFocus())
        {
            setFocusOwner(c);
            return;
        }

        // Focus already held by a showing component inside c stays there rather than jumping to
        // the first child.
        if (isValidComponent(focusOwner) && c->isParentOf(focusOwner) && focusOwner->isVisible()
            && (focusOwner->parent != nullptr ? focusOwner->parent->isShowing() : focusOwner->getPeer() != nullptr))
            return;

        Component* best = nullptr;
        // The strict comparison against this mark skips children with nothing to focus. Running
        // from the last child down, it also lets the later one win when two keys are equal.
        unsigned int bestKey = 0x7FFFFFFFu;
        for (int i = c->children.size(); --i >= 0;)
        {
            Component* child = c->children.getUnchecked(i);
            if (!child->isVisible())
                continue;
            const unsigned int key = child->getFocusOrderKey();
            if (key < bestKey)
            {
                bestKey = key;
                best = child;
            }
        }

        if (best != nullptr)
        {
            c = best;
            continue;
        }

        if (c->parent == nullptr)
        {
            // Nothing below the top accepts focus, so the top component becomes the owner even
            // though it does not ask for it.
            setFocusOwner(c);
            return;
        }
        // Only reached from a component with nothing to focus below it, so
        // the parent never comes back down here.
        c = c->parent;
    }
}

bool Component::hasKeyboardFocus() const noexcept { return focusOwner == this; }

Component* Component::getFocusedComponent() noexcept { return focusOwner; }

void Component::setFocusOwner(Component* c)
{
    auto* peer = c != nullptr ? c->getPeer() : nullptr;
    if (c == focusOwner)
    {
        // A modal window may have held the system's focus meanwhile without
        // taking the component focus: give the window its keyboard back.
        if (peer != nullptr && !c->isBlockedByModalComponent() && NativeDesktopWindow::getFocusedNativeWindow() != peer)
            peer->grabNativeFocus();
        return;
    }
    // A null or windowless component leaves the present focus alone; clearKeyboardFocus is the
    // call that removes it.
    if (peer == nullptr)
        return;

    // The window's and the former owner's calls can rebuild the component
    // that is to get the focus.
    const ComponentHandle<> gaining(c);
    const bool moved = callGuarded([&] {
        peer->grabNativeFocus();
        if (!gaining)
            return;
        if (NativeDesktopWindow::getFocusedNativeWindow() != peer)
        {
            // Keys typed once the window has the keyboard are for c, not for
            // whatever the window would pick by itself then.
            peer->setFocusOnArrival(c);
            return;
        }

        Component* former = focusOwner;
        // Set before both callbacks, so a handler that asks who has the focus gets the new owner.
        focusOwner = c;
        if (isValidComponent(former))
            former->focusLost();
        if (gaining)
            c->focusGained();
    });

    if (!moved)
    {
        // After a failure partway it is unclear which callbacks ran, so nobody is left holding the
        // focus.
        focusOwner = nullptr;
        logGuardedFailure(__FILE__, __LINE__);
    }
}

void Component::clearKeyboardFocus()
{
    Component* former = focusOwner;
    if (former == nullptr)
        return;
    focusOwner = nullptr;
    if (isValidComponent(former))
        former->focusLost();
}

void Component::internalFocusGain(Component* c)
{
    if (isValidComponent(c))
        c->focusGained();
}

void Component::internalFocusLoss(Component* c)
{
    if (isValidComponent(c))
        c->focusLost();
}

} // namespace VOKA
