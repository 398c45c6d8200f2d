/*
 * Restarts a 200 ms timer on each mouse event and, once a tick finds no button held, checks
 * whether the pointer still lies inside the last window. If it has left, the normal cursor is
 * shown and that window gets a mouse exit.
 */
#include "library/gui/MouseCheckTimer.h"

#include "library/gui/Component.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/NativeWindowLayer.h"

namespace VOKA
{

namespace
{
MouseCheckTimer* instance = nullptr;
}

MouseCheckTimer::~MouseCheckTimer()
{
    stopTimer();
    if (instance == this)
        instance = nullptr;
}

MouseCheckTimer* MouseCheckTimer::getInstance()
{
    if (instance == nullptr)
        instance = new MouseCheckTimer();
    return instance;
}

void MouseCheckTimer::mouseEventArrived(platform::window::WindowId window)
{
    lastWindow = window;
    startTimer(200);
}

void MouseCheckTimer::windowDestroyed(platform::window::WindowId window)
{
    // Reads instance directly, because getInstance would create a timer only to stop it.
    if (instance != nullptr && instance->lastWindow == window)
        instance->stopTimer();
}

void MouseCheckTimer::timerTick()
{
    // While a button is held the timer keeps running, so the check comes once it is up.
    if (NativeDesktopWindow::getLiveModifiers().isAnyMouseButtonDown())
        return;

    stopTimer();
    if (!NativeWindowLayer::isForegroundProcess())
        return;

    auto& system = platform::window::getWindowSystem();
    if (!system.isValidWindow(lastWindow))
        return;

    int mx = 0, my = 0;
    NativeWindowLayer::getMousePosition(mx, my);
    const auto content = system.getBounds(lastWindow);
    if (content.contains(mx, my))
        return;

    NativeDesktopWindow::showCursorInAllWindows(MouseCursor(MouseCursor::normalCursor));
    for (int i = NativeDesktopWindow::getNumWindows(); --i >= 0;)
    {
        auto* peer = NativeDesktopWindow::getWindow(i);
        if (peer != nullptr && peer->getNativeWindow() == lastWindow)
        {
            // Relative to the content area: a pointer at 90 with content.x at 100 gives -10.
            peer->handleMouseExit(mx - content.x, my - content.y);
            break;
        }
    }
}

} // namespace VOKA
