#pragma once

#include "platform/window/HeadlessWindowSystem.h"
#include "tests/support/MessagePump.h"

#include <string>
#include <vector>

namespace VOKA
{
class Component;
}

namespace testsupport
{

/** Drives components through the normal mouse and keyboard dispatch: every
    call goes through the headless window system's injection, the native
    windows and the component entry points, as a user's input would. Time
    moves only through wait(), on the pump's virtual clock.

    Positions are given relative to a component (which must be showing in a
    window on the desktop) or in screen co-ordinates. After each action the
    messages it caused (synthetic moves, repaints) are dispatched.

    @code
        testsupport::MessagePump pump;
        testsupport::EventSynthesiser input (pump);
        input.click (button, 5, 5);
        input.wait (100);
        input.drag (slider, 40, 5);
    @endcode
*/
class EventSynthesiser
{
public:
    /** Installs a fresh headless window system when the current one is not
        headless (a test program that uses this should set
        BREVALUNE_PLATFORM=headless before its first message pump, so that no
        display backend is ever made); restores the monitors and foreground
        state on destruction. */
    explicit EventSynthesiser(MessagePump& pump);
    ~EventSynthesiser();

    EventSynthesiser(const EventSynthesiser&) = delete;
    EventSynthesiser& operator=(const EventSynthesiser&) = delete;

    platform::window::HeadlessWindowSystem& windows() { return system; }
    MessagePump& pump() { return messagePump; }

    static constexpr int left = platform::window::modifier::leftButton;
    static constexpr int right = platform::window::modifier::rightButton;
    static constexpr int middle = platform::window::modifier::middleButton;

    // Mouse, relative to a component
    void moveTo(VOKA::Component& c, int x, int y);
    void press(VOKA::Component& c, int x, int y, int button = left);
    /** Moves with the buttons held (a move when none is held). */
    void dragTo(VOKA::Component& c, int x, int y);
    void release(VOKA::Component& c, int x, int y, int button = left);
    void click(VOKA::Component& c, int x, int y, int button = left);
    /** Press, drag in steps to the end point, release. */
    void drag(VOKA::Component& c, int fromX, int fromY, int toX, int toY, int steps = 4, int button = left);

    // Mouse, in screen co-ordinates
    void moveToScreen(int x, int y);
    void pressAtScreen(int x, int y, int button = left);
    void releaseAtScreen(int x, int y, int button = left);
    /** Notches of the wheel at the current mouse position. */
    void wheel(int notches);

    // Keyboard (to the window that has the focus)
    /** The held modifier keys: shift, ctrl, alt and command bits. */
    void setModifiers(int keyModifiers);
    void keyDown(int keyCode);
    void keyUp(int keyCode);
    /** Down and up, with these modifiers held meanwhile. */
    void keyPress(int keyCode, int keyModifiers = 0);

    /** Files dropped at a point of the component. */
    void dropFiles(VOKA::Component& c, int x, int y, const std::vector<std::string>& paths);

    /** Moves virtual time forward, running timers and messages on the way. */
    void wait(int milliseconds);

    int screenX(VOKA::Component& c, int x) const;
    int screenY(VOKA::Component& c, int y) const;

private:
    MessagePump& messagePump;
    platform::window::HeadlessWindowSystem& system;
    std::vector<platform::window::Bounds> originalMonitors;
    int heldKeyModifiers = 0;

    static platform::window::HeadlessWindowSystem& headlessSystem();
    void settle();
};

} // namespace testsupport
