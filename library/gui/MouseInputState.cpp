/*
 * Holds the process-wide mouse variables, keeping the last two presses side by side so that they
 * can be compared, and ends a repeating drag by deleting its timer.
 */
#include "library/gui/MouseInputState.h"

#include "library/core/Time.h"
#include "library/core/Timer.h"

namespace VOKA
{

Component* MouseInputState::componentUnderMouse = nullptr;
int64 MouseInputState::latestPressTime = 0;
int64 MouseInputState::earlierPressTime = 0;
int MouseInputState::latestPressX = 0;
int MouseInputState::latestPressY = 0;
int MouseInputState::earlierPressX = 0;
int MouseInputState::earlierPressY = 0;
int MouseInputState::lastDragOrReleaseX = 0;
int MouseInputState::lastDragOrReleaseY = 0;
int MouseInputState::unboundedOffsetX = 0;
int MouseInputState::unboundedOffsetY = 0;
bool MouseInputState::unboundedMovementOn = false;
bool MouseInputState::keepCursorVisible = false;
Timer* MouseInputState::dragRepeater = nullptr;

void MouseInputState::recordPress(int screenX, int screenY)
{
    // The old press must be copied first, or both records would hold the new one.
    earlierPressTime = latestPressTime;
    earlierPressX = latestPressX;
    earlierPressY = latestPressY;
    latestPressTime = Time::currentTimeMillis();
    latestPressX = screenX;
    latestPressY = screenY;
}

void MouseInputState::deleteDragRepeater()
{
    // The shared pointer is cleared before the delete, so nothing run by the timer's destructor
    // finds a dying object there.
    Timer* t = dragRepeater;
    dragRepeater = nullptr;
    delete t;
}

} // namespace VOKA
