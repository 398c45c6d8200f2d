/*
 * Answers position questions about an event by adding its component's screen position to x and y
 * and comparing the result with the press stored in MouseInputState. The press and drag points are
 * shared and keep changing, so an event kept for later measures against the newest press, not its
 * own.
 */
#include "library/gui/MouseEvent.h"

#include "library/gui/Component.h"
#include "library/gui/MouseInputState.h"

#include <cmath>
#include <cstdlib>

namespace VOKA
{

MouseEvent::MouseEvent(int xPos, int yPos, const ModifierKeys& modifiers, Component* component) noexcept
    : x(xPos), y(yPos), mods(modifiers), eventComponent(component)
{}

bool MouseEvent::mouseWasClicked() const noexcept
{
    return std::abs(MouseInputState::latestPressX - MouseInputState::lastDragOrReleaseX) <= 3
           && std::abs(MouseInputState::latestPressY - MouseInputState::lastDragOrReleaseY) <= 3;
}

// An event without a component counts as being in screen co-ordinates already.
static int screenXOf(const Component* c) { return c != nullptr ? c->getScreenX() : 0; }
static int screenYOf(const Component* c) { return c != nullptr ? c->getScreenY() : 0; }

int MouseEvent::getMouseDownX() const { return MouseInputState::latestPressX - screenXOf(eventComponent); }

int MouseEvent::getMouseDownY() const { return MouseInputState::latestPressY - screenYOf(eventComponent); }

int MouseEvent::getDistanceFromDragStartX() const
{
    // With the component at 100, x = 30 and a press at screen 110, the distance is 20.
    return x + screenXOf(eventComponent) - MouseInputState::latestPressX;
}

int MouseEvent::getDistanceFromDragStartY() const
{
    return y + screenYOf(eventComponent) - MouseInputState::latestPressY;
}

int MouseEvent::getDistanceFromDragStart() const
{
    const double dx = getDistanceFromDragStartX(), dy = getDistanceFromDragStartY();
    // Rounds to the nearest pixel: offsets of 1 and 1 give 1.41, so 1.
    return static_cast<int>(std::lrint(std::sqrt(dx * dx + dy * dy)));
}

int MouseEvent::getEventScreenX() const { return x + screenXOf(eventComponent); }

int MouseEvent::getEventScreenY() const { return y + screenYOf(eventComponent); }

MouseEvent MouseEvent::getEventRelativeTo(Component* other) const
{
    if (other == nullptr)
        return *this;
    return MouseEvent(getEventScreenX() - other->getScreenX(), getEventScreenY() - other->getScreenY(), mods, other);
}

int MouseEvent::getLastMouseDownScreenX() noexcept { return MouseInputState::latestPressX; }

int MouseEvent::getLastMouseDownScreenY() noexcept { return MouseInputState::latestPressY; }

} // namespace VOKA
