#pragma once

#include "library/core/Types.h"

namespace VOKA
{

class Component;
class Timer;

/** The process-wide mouse state that the native windows and the component
    mouse dispatch share. Message thread only. */
class MouseInputState
{
public:
    static Component* componentUnderMouse;

    static int64 latestPressTime;
    static int64 earlierPressTime;
    static int latestPressX, latestPressY;
    static int earlierPressX, earlierPressY;

    /** Written by drags and releases, including the unbounded offset. */
    static int lastDragOrReleaseX, lastDragOrReleaseY;

    static int unboundedOffsetX, unboundedOffsetY;
    static bool unboundedMovementOn;
    static bool keepCursorVisible;

    /** Exists while a drag repeats; owned. */
    static Timer* dragRepeater;

    /** A press at a screen point: the latest press becomes the earlier one. */
    static void recordPress(int screenX, int screenY);
    static void deleteDragRepeater();
};

} // namespace VOKA
