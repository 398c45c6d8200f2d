/*
 * Runs the life of a popup that follows a mouse gesture on its owner and then deletes itself.
 * showBeside registers it as the owner's mouse listener; drags and the release are converted to
 * popup coordinates and passed to ownerDragged and ownerReleased, which subclasses may override.
 * It ends either through dismiss(), which hides it and posts the deletion, or through the timer
 * once the owner is gone; `dismissed` keeps the two from both deleting it.
 */
#include "ui/FloatingComponent.h"

#include "library/gui/MouseEvent.h"

using namespace VOKA;

FloatingComponent::FloatingComponent() : Component("floating") { startTimer(100); }

FloatingComponent::~FloatingComponent()
{
    stopTimer();
    if (owner.isAlive())
        owner->removeMouseListener(this);
}

void FloatingComponent::showBeside(Component* newOwner, Component* parentToAddTo, int x, int y)
{
    owner = newOwner;
    if (owner == nullptr || parentToAddTo == nullptr)
        return;

    owner->addMouseListener(this, false);
    setVisible(true);
    setTopLeftPosition(x + owner->getScreenX() - parentToAddTo->getScreenX(),
                       y + owner->getScreenY() - parentToAddTo->getScreenY());
    parentToAddTo->addChildComponent(this);
}

void FloatingComponent::ownerDragged(const MouseEvent&) {}

void FloatingComponent::ownerReleased(const MouseEvent&) {}

MouseEvent FloatingComponent::toPopup(const MouseEvent& e) const
{
    // An event at x = 10 in an owner at screen x 500 becomes 10 + 500 - 560 = -50 for a popup at
    // 560, so coordinates may be negative.
    const int dx = e.eventComponent != nullptr ? e.eventComponent->getScreenX() - getScreenX() : 0;
    const int dy = e.eventComponent != nullptr ? e.eventComponent->getScreenY() - getScreenY() : 0;
    return MouseEvent(e.x + dx, e.y + dy, e.mods, const_cast<FloatingComponent*>(this));
}

void FloatingComponent::mouseDrag(const MouseEvent& e)
{
    // The popup's own mouse events arrive through the same callback, so anything not from the
    // owner is ignored.
    if (!dismissed && e.eventComponent == owner)
        ownerDragged(toPopup(e));
}

void FloatingComponent::mouseUp(const MouseEvent& e)
{
    if (dismissed || e.eventComponent != owner)
        return;

    ownerReleased(toPopup(e));
    dismiss();
}

void FloatingComponent::timerTick()
{
    if (!dismissed && !owner.isAlive())
    {
        owner.reset();
        dismissed = true;
        delete this;
    }
}

void FloatingComponent::dismiss()
{
    if (dismissed)
        return;

    // Set first, so that a repeated call or a later timer tick does nothing.
    dismissed = true;
    if (owner.isAlive())
        owner->removeMouseListener(this);
    owner.reset();
    setVisible(false);
    postUpdate();
}

void FloatingComponent::asyncUpdateCallback() { delete this; }
