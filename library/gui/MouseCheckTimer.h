#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Timer.h"
#include "platform/window/WindowSystem.h"

namespace VOKA
{

/** Notices that the mouse has left a window without an event over it: 200 ms
    after the last mouse event the component under the mouse gets an exit. */
class MouseCheckTimer : public Timer, public DeletedAtShutdown
{
public:
    ~MouseCheckTimer() override;

    static MouseCheckTimer* getInstance();

    /** Called on every native mouse event. */
    void mouseEventArrived(platform::window::WindowId window);

    /** Called as a native window goes: a check still pending for it has
        nothing left to do, and is not left running for whatever comes next. */
    static void windowDestroyed(platform::window::WindowId window);

    void timerTick() override;

private:
    MouseCheckTimer() = default;
    platform::window::WindowId lastWindow = 0;
};

} // namespace VOKA
