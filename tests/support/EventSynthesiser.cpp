/*
 * Turns positions and keys into injections on the headless window system, and runs the messages
 * each input causes before returning. The component forms convert to screen co-ordinates and pass
 * on to the screen forms, which bring the pointer to the spot before a press or release. The
 * pointer's position is read back from the window system; the only input state kept here is the
 * held modifiers, which keyPress needs to put them back.
 */
#include "tests/support/EventSynthesiser.h"

#include "library/gui/Component.h"
#include "library/gui/MouseInputState.h"
#include "library/gui/NativeWindowLayer.h"

namespace testsupport
{

platform::window::HeadlessWindowSystem& EventSynthesiser::headlessSystem()
{
    auto* headless = dynamic_cast<platform::window::HeadlessWindowSystem*>(&platform::window::getWindowSystem());
    if (headless == nullptr)
    {
        // The raw pointer is taken before the move, since ownership then passes to
        // setWindowSystem.
        auto fresh = std::make_unique<platform::window::HeadlessWindowSystem>();
        headless = fresh.get();
        platform::window::setWindowSystem(std::move(fresh));
    }
    return *headless;
}

// The header declares system before originalMonitors, and members are initialised in that order,
// so the monitors can be read from system here.
EventSynthesiser::EventSynthesiser(MessagePump& pump)
    : messagePump(pump), system(headlessSystem()), originalMonitors(system.getMonitorAreas())
{
    system.setForegroundProcess(true);

    // Every test's clock starts at the same moment: a press left from an
    // earlier test must not pair with this test's first click.
    VOKA::MouseInputState::latestPressTime = 0;
    VOKA::MouseInputState::earlierPressTime = 0;
}

EventSynthesiser::~EventSynthesiser()
{
    system.injectKeyModifiers(0);
    system.setMonitorAreas(originalMonitors);
    system.setForegroundProcess(true);
    // Comes after setMonitorAreas, so that the scan follows the restored monitors and not those a
    // test set.
    VOKA::NativeWindowLayer::scanScreens();
}

void EventSynthesiser::settle() { messagePump.dispatchPending(); }

int EventSynthesiser::screenX(VOKA::Component& c, int x) const { return c.getScreenX() + x; }

int EventSynthesiser::screenY(VOKA::Component& c, int y) const { return c.getScreenY() + y; }

void EventSynthesiser::moveTo(VOKA::Component& c, int x, int y) { moveToScreen(screenX(c, x), screenY(c, y)); }

void EventSynthesiser::press(VOKA::Component& c, int x, int y, int button)
{
    pressAtScreen(screenX(c, x), screenY(c, y), button);
}

void EventSynthesiser::dragTo(VOKA::Component& c, int x, int y) { moveToScreen(screenX(c, x), screenY(c, y)); }

void EventSynthesiser::release(VOKA::Component& c, int x, int y, int button)
{
    releaseAtScreen(screenX(c, x), screenY(c, y), button);
}

void EventSynthesiser::click(VOKA::Component& c, int x, int y, int button)
{
    // Worked out once, before the press: if the press moves the component, the release still lands
    // on the same screen point.
    const int sx = screenX(c, x), sy = screenY(c, y);
    pressAtScreen(sx, sy, button);
    releaseAtScreen(sx, sy, button);
}

void EventSynthesiser::drag(VOKA::Component& c, int fromX, int fromY, int toX, int toY, int steps, int button)
{
    const int sx = screenX(c, fromX), sy = screenY(c, fromY);
    const int ex = screenX(c, toX), ey = screenY(c, toY);
    pressAtScreen(sx, sy, button);
    // At least one step, so that the loop below runs and reaches the end point with the button
    // held.
    if (steps < 1)
        steps = 1;
    // Multiplying before dividing makes the last step land exactly on the end: 0 to 10 in 4 steps
    // gives 2, 5, 7, 10.
    for (int i = 1; i <= steps; ++i)
        moveToScreen(sx + (ex - sx) * i / steps, sy + (ey - sy) * i / steps);
    releaseAtScreen(ex, ey, button);
}

void EventSynthesiser::moveToScreen(int x, int y)
{
    system.injectMouseMove(x, y);
    settle();
}

void EventSynthesiser::pressAtScreen(int x, int y, int button)
{
    // A real pointer moves there before it presses.
    int mx = 0, my = 0;
    system.getMousePosition(mx, my);
    if (mx != x || my != y)
        moveToScreen(x, y);
    system.injectMouseDown(x, y, button);
    settle();
}

void EventSynthesiser::releaseAtScreen(int x, int y, int button)
{
    int mx = 0, my = 0;
    // The move, if one is needed, comes before the button goes up, so it counts as part of the
    // drag.
    system.getMousePosition(mx, my);
    if (mx != x || my != y)
        moveToScreen(x, y);
    system.injectMouseUp(x, y, button);
    settle();
}

void EventSynthesiser::wheel(int notches)
{
    system.injectMouseWheel(notches);
    settle();
}

void EventSynthesiser::setModifiers(int keyModifiers)
{
    heldKeyModifiers = keyModifiers;
    system.injectKeyModifiers(keyModifiers);
    settle();
}

void EventSynthesiser::keyDown(int keyCode)
{
    system.injectKeyDown(keyCode);
    settle();
}

void EventSynthesiser::keyUp(int keyCode)
{
    system.injectKeyUp(keyCode);
    settle();
}

void EventSynthesiser::keyPress(int keyCode, int keyModifiers)
{
    // Saved first because setModifiers overwrites heldKeyModifiers. With shift held, a keyPress
    // given no modifiers lifts shift for the key and then holds it again.
    const int before = heldKeyModifiers;
    if (keyModifiers != before)
        setModifiers(keyModifiers);
    keyDown(keyCode);
    keyUp(keyCode);
    if (keyModifiers != before)
        setModifiers(before);
}

void EventSynthesiser::dropFiles(VOKA::Component& c, int x, int y, const std::vector<std::string>& paths)
{
    system.injectFilesDropped(screenX(c, x), screenY(c, y), paths);
    settle();
}

void EventSynthesiser::wait(int milliseconds) { messagePump.advance(milliseconds); }

} // namespace testsupport
