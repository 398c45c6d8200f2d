/*
 * Runs the shared interaction cases against the headless window system. The driver turns each user
 * action into an event injected through its own EventSynthesiser, and the typed suite is
 * instantiated with it at the end.
 */
#include "tests/library/gui_x11/InteractionCases.h"
#include "tests/support/EventSynthesiser.h"

namespace
{

/** The same cases as on X11, injected into the headless window system. */
class HeadlessDriver : public interaction::Driver
{
public:
    explicit HeadlessDriver(testsupport::MessagePump& p) : input(p) {}

    std::string unavailableReason() override { return {}; }

    bool waitUntilShown(VOKA::Component& window) override
    {
        return settle([&] { return input.windows().isVisible(window.getNativeWindowHandle()); });
    }

    void moveTo(int screenX, int screenY) override { input.moveToScreen(screenX, screenY); }

    void press(int button) override
    {
        int x = 0, y = 0;
        // A press carries no position of its own, so it lands wherever the pointer was last moved;
        // release works the same way.
        input.windows().getMousePosition(x, y);
        input.pressAtScreen(x, y, button);
    }

    void release(int button) override
    {
        int x = 0, y = 0;
        input.windows().getMousePosition(x, y);
        input.releaseAtScreen(x, y, button);
    }

    void wheel(int notches) override { input.wheel(notches); }
    void holdModifiers(int keyModifiers) override { input.setModifiers(keyModifiers); }
    void keyDown(int keyCode) override { input.keyDown(keyCode); }
    void keyUp(int keyCode) override { input.keyUp(keyCode); }

    void takeFocusAway(VOKA::Component& window) override
    {
        // Another application comes to the front.
        input.windows().setForegroundProcess(false);
        // The process leaves the foreground first, so code handling the focus loss already finds
        // another application in front.
        input.windows().injectFocusChange(window.getNativeWindowHandle(), false);
        input.pump().dispatchPending();
    }

    void giveFocusTo(VOKA::Component& window) override
    {
        input.windows().setForegroundProcess(true);
        input.windows().injectFocusChange(window.getNativeWindowHandle(), true);
        input.pump().dispatchPending();
    }

    bool settle(const std::function<bool()>& condition) override
    {
        // Injection is synchronous: whatever is still posted runs now.
        input.pump().dispatchPending();
        // Checked once, with no waiting or retrying: a condition still false after the dispatch is
        // reported as false.
        return condition();
    }

private:
    testsupport::EventSynthesiser input;
};

} // namespace

namespace interaction
{
INSTANTIATE_TYPED_TEST_SUITE_P(Headless, Interaction, ::testing::Types<HeadlessDriver>);
}
