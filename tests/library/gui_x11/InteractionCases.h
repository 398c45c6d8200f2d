#pragma once

// Mouse and keyboard cases that must come out the same on every window
// system: written once here, run by each backend's test program with a driver
// that makes the input the way that backend gets it (XTEST on a real X
// server, injection into the headless window system).
//
//     class MyDriver : public interaction::Driver { ... };
//     using Drivers = ::testing::Types<MyDriver>;
//     INSTANTIATE_TYPED_TEST_SUITE_P(MyBackend, Interaction, Drivers);

#include "library/gui/Component.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/MouseInputState.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/graphics/Colour.h"
#include "library/graphics/GraphicsContext.h"
#include "platform/window/WindowSystem.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PeerTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace interaction
{

namespace modifier = platform::window::modifier;
namespace key = platform::window::key;

/** Makes input the way one backend receives it. Positions are on the screen;
    keys are named by the library code they should produce (the key that
    carries the character, or a code from platform::window::key). */
class Driver
{
public:
    virtual ~Driver() = default;

    /** Empty when the driver can run here, else why not. */
    virtual std::string unavailableReason() = 0;

    /** Waits until the window, just put on the desktop, is on the screen. */
    virtual bool waitUntilShown(VOKA::Component& window) = 0;

    virtual void moveTo(int screenX, int screenY) = 0;
    /** Button bits: modifier::leftButton, rightButton or middleButton. */
    virtual void press(int button) = 0;
    virtual void release(int button) = 0;
    /** Notches, positive away from the user. */
    virtual void wheel(int notches) = 0;

    /** Holds exactly these keyboard modifiers (shift, ctrl, alt, command bits). */
    virtual void holdModifiers(int keyModifiers) = 0;
    virtual void keyDown(int keyCode) = 0;
    virtual void keyUp(int keyCode) = 0;

    /** Another window takes the keyboard focus from this one. */
    virtual void takeFocusAway(VOKA::Component& window) = 0;
    /** The system (a window manager, say) gives this window the keyboard focus. */
    virtual void giveFocusTo(VOKA::Component& window) = 0;

    /** Serves events until the condition holds; false after a bounded wait. */
    virtual bool settle(const std::function<bool()>& condition) = 0;
};

/** One callback a probe got. */
struct Seen
{
    std::string what;
    int x = 0;
    int y = 0;
    int mods = 0;
    float increment = 0.0f;
    int keyCode = 0;
    int downX = 0;
    int downY = 0;
};

/** A focusable component that records its mouse and key callbacks. */
class Probe : public VOKA::Component
{
public:
    Probe() : VOKA::Component("probe")
    {
        setAcceptsKeyboardFocus(true);
        setOpaque(true);
    }

    std::vector<Seen> seen;

    int count(const std::string& what) const
    {
        int n = 0;
        for (const auto& s : seen)
            n += s.what == what ? 1 : 0;
        return n;
    }

    std::vector<Seen> all(const std::string& what) const
    {
        std::vector<Seen> found;
        for (const auto& s : seen)
            if (s.what == what)
                found.push_back(s);
        return found;
    }

    const Seen* last(const std::string& what) const
    {
        for (auto i = seen.rbegin(); i != seen.rend(); ++i)
            if (i->what == what)
                return &*i;
        return nullptr;
    }

    void paint(VOKA::GraphicsContext& g) override { g.fillAll(VOKA::Colour(0xff3060a0u)); }

    void mouseMove(const VOKA::MouseEvent& e) override { add("move", e); }
    void mouseEnter(const VOKA::MouseEvent& e) override { add("enter", e); }
    void mouseExit(const VOKA::MouseEvent& e) override { add("exit", e); }
    void mouseDown(const VOKA::MouseEvent& e) override { add("down", e); }
    void mouseUp(const VOKA::MouseEvent& e) override { add("up", e); }
    void mouseDoubleClick(const VOKA::MouseEvent& e) override { add("double", e); }
    void mouseDrag(const VOKA::MouseEvent& e) override
    {
        add("drag", e);
        seen.back().downX = e.getMouseDownX();
        seen.back().downY = e.getMouseDownY();
    }
    void mouseWheelMove(const VOKA::MouseEvent& e, float increment) override
    {
        add("wheel", e);
        seen.back().increment = increment;
    }
    void keyStateChanged() override { seen.push_back({ "state" }); }
    void focusGained() override { seen.push_back({ "focusGained" }); }
    void focusLost() override { seen.push_back({ "focusLost" }); }
    void modifierKeysChanged(const VOKA::ModifierKeys& m) override
    {
        Seen s;
        s.what = "modifiers";
        s.mods = m.getRawFlags();
        seen.push_back(s);
    }
    void keyPressed(const VOKA::KeyPress& k) override
    {
        Seen s;
        s.what = "key";
        s.keyCode = k.getKeyCode();
        s.mods = k.getModifiers().getRawFlags();
        seen.push_back(s);
    }

private:
    void add(const char* what, const VOKA::MouseEvent& e)
    {
        Seen s;
        s.what = what;
        s.x = e.x;
        s.y = e.y;
        s.mods = e.mods.getRawFlags();
        seen.push_back(s);
    }
};

/** The window every case runs in: a plain backdrop with the probe inside it. */
class Backdrop : public VOKA::Component
{
public:
    Backdrop() : VOKA::Component("interaction") { setOpaque(true); }
    void paint(VOKA::GraphicsContext& g) override { g.fillAll(VOKA::Colour(0xffe0e0d0u)); }
};

//==============================================================================
template<class DriverType>
class Interaction : public ::testing::Test
{
protected:
    // The window on the screen and the probe inside it.
    static constexpr int windowX = 200, windowY = 150, windowW = 160, windowH = 100;
    static constexpr int probeX = 20, probeY = 10, probeW = 100, probeH = 60;

    testsupport::MessagePump pump;
    std::unique_ptr<DriverType> driver;
    Backdrop window;
    Probe probe;

    void SetUp() override
    {
        driver = std::make_unique<DriverType>(pump);
        const std::string why = driver->unavailableReason();
        SKIP_UNLESS_PEER_TOOL(why.empty(), why);

        // The pointer starts away from where the window comes up.
        driver->moveTo(windowX - 100, windowY - 100);

        // A press left from an earlier test must not pair with this test's first click.
        VOKA::MouseInputState::latestPressTime = 0;
        VOKA::MouseInputState::earlierPressTime = 0;

        probe.setBounds(probeX, probeY, probeW, probeH);
        window.addVisibleChild(&probe);
        window.setBounds(windowX, windowY, windowW, windowH);
        window.setVisible(true);
        window.addToDesktop(0);
        ASSERT_TRUE(driver->waitUntilShown(window)) << "the window did not come up";
        window.toFront(true);
        ASSERT_TRUE(driver->settle([this] { return probe.hasKeyboardFocus(); })) << "the probe did not get the focus";
        probe.seen.clear();
    }

    void TearDown() override
    {
        if (driver != nullptr && driver->unavailableReason().empty())
        {
            driver->holdModifiers(0);
            // Nothing of this test's keys may still be on its way to the next one.
            EXPECT_TRUE(settleKeysReleased(0));
            driver.reset();
        }
        window.removeFromDesktop();
        pump.dispatchPending();
    }

    int screenX(int xInProbe) const { return windowX + probeX + xInProbe; }
    int screenY(int yInProbe) const { return windowY + probeY + yInProbe; }

    /** Moves inside the probe and waits until it has heard of it. */
    void moveInside(int x, int y)
    {
        driver->moveTo(screenX(x), screenY(y));
        ASSERT_TRUE(driver->settle([&] {
            const Seen* m = probe.last("move");
            return m != nullptr && m->x == x && m->y == y;
        })) << "no move to "
            << x << "," << y;
    }

    /** Until every key and modifier has been let go, as far as the library knows. */
    bool settleKeysReleased(int keyCode)
    {
        return driver->settle([keyCode] {
            return !VOKA::NativeDesktopWindow::isKeyCurrentlyDown(keyCode)
                   && (VOKA::NativeDesktopWindow::getLiveModifiers().getRawFlags() & modifier::keyMask) == 0;
        });
    }
};

TYPED_TEST_SUITE_P(Interaction);

//==============================================================================
struct KeyCase
{
    const char* name;
    int heldModifiers;
    int keyCode; ///< the code the key gives with those modifiers
};

TYPED_TEST_P(Interaction, KeysArriveWithLibraryCodesAndModifiers)
{
    // Control is the command key, Super the ctrl key, Alt alt.
    const KeyCase cases[] = {
        { "a", 0, 'a' },
        { "Control+A", modifier::command, 'A' },
        { "Shift+A", modifier::shift, 'A' },
        { "Super+C", modifier::ctrl, 'c' },
        { "Alt+B", modifier::alt, 'b' },
        { "Control+Shift+S", modifier::command | modifier::shift, 'S' },
        { "F5", 0, key::f1 + 4 },
        { "Control+F12", modifier::command, key::f1 + 11 },
        { "Left", 0, key::cursorLeft },
        { "Page Down", 0, key::pageDown },
        { "Home", 0, key::home },
        { "Return", 0, key::returnKey },
        { "Escape", 0, key::escape },
        { "Backspace", 0, key::backspace },
        { "Delete", 0, key::deleteKey },
        { "Tab", 0, key::tab },
        { "Space", 0, key::space },
        { "7", 0, '7' },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        this->probe.seen.clear();
        this->driver->holdModifiers(c.heldModifiers);
        this->driver->keyDown(c.keyCode);
        this->driver->keyUp(c.keyCode);
        this->driver->holdModifiers(0);
        ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("key") > 0; })) << "no key arrived";
        ASSERT_TRUE(this->settleKeysReleased(c.keyCode));

        const auto keys = this->probe.all("key");
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].keyCode, c.keyCode);
        EXPECT_EQ(keys[0].mods, c.heldModifiers);
        EXPECT_EQ(this->probe.count("state"), 2) << "the key went down and up; modifier keys are no key states";
    }
}

//==============================================================================
struct ClickCase
{
    const char* name;
    int heldModifiers;
    int button;
    bool popup; ///< the context-menu gesture
};

TYPED_TEST_P(Interaction, ClicksCarryTheirButtonAndModifiers)
{
    const ClickCase cases[] = {
        { "left", 0, modifier::leftButton, false },
        { "right", 0, modifier::rightButton, true },
        { "middle", 0, modifier::middleButton, false },
        { "Control+left", modifier::command, modifier::leftButton, false },
        { "Super+left", modifier::ctrl, modifier::leftButton, true },
        { "Alt+left", modifier::alt, modifier::leftButton, false },
        { "Shift+right", modifier::shift, modifier::rightButton, true },
    };

    this->moveInside(30, 20);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        this->pump.advance(1000); // apart from the previous click: no double-click
        this->probe.seen.clear();
        this->driver->holdModifiers(c.heldModifiers);
        this->driver->press(c.button);
        this->driver->release(c.button);
        this->driver->holdModifiers(0);
        ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("up") > 0; })) << "no release arrived";
        ASSERT_TRUE(this->settleKeysReleased(0));

        const Seen* down = this->probe.last("down");
        const Seen* up = this->probe.last("up");
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(this->probe.count("down"), 1);
        EXPECT_EQ(this->probe.count("double"), 0);
        EXPECT_EQ(down->x, 30);
        EXPECT_EQ(down->y, 20);
        EXPECT_EQ(down->mods, c.heldModifiers | c.button);
        EXPECT_EQ(VOKA::ModifierKeys(down->mods).isPopupMenu(), c.popup);
        EXPECT_EQ(up->x, 30);
        EXPECT_EQ(up->y, 20);
        EXPECT_EQ(up->mods, c.heldModifiers | c.button) << "the state from before the release";
        EXPECT_FALSE(VOKA::Component::isMouseButtonDownAnywhere());
    }
}

TYPED_TEST_P(Interaction, OneWheelNotchIsTenTwoHundredFiftySixths)
{
    this->moveInside(40, 25);
    this->driver->wheel(1);
    ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("wheel") == 1; }));
    this->driver->wheel(-1);
    ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("wheel") == 2; }));

    const auto wheels = this->probe.all("wheel");
    EXPECT_EQ(wheels[0].increment, 10.0f / 256.0f) << "away from the user";
    EXPECT_EQ(wheels[1].increment, -10.0f / 256.0f);
    EXPECT_EQ(wheels[0].x, 40);
    EXPECT_EQ(wheels[0].y, 25);
    EXPECT_EQ(this->probe.count("down"), 0) << "a wheel turn is no click";
}

TYPED_TEST_P(Interaction, DragFollowsThePointerBeyondTheWindowAndExitsAfterRelease)
{
    this->moveInside(10, 10);
    this->driver->press(modifier::leftButton);
    ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("down") == 1; }));

    // Inside the probe, outside it but inside the window, outside the window.
    const std::pair<int, int> path[] = { { 20, 15 }, { 45, 30 }, { 110, 35 }, { 150, 40 } };
    for (const auto& step : path)
    {
        // named copies: a lambda may not capture structured bindings
        const int x = step.first, y = step.second;
        this->driver->moveTo(this->screenX(x), this->screenY(y));
        ASSERT_TRUE(this->driver->settle([&] {
            const Seen* d = this->probe.last("drag");
            return d != nullptr && d->x == x && d->y == y;
        })) << "no drag to "
            << x << "," << y;
    }
    this->driver->release(modifier::leftButton);
    ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("exit") == 1; }))
        << "released outside the window: the probe is left";

    const auto drags = this->probe.all("drag");
    ASSERT_EQ(drags.size(), std::size(path)) << "one drag per step";
    for (size_t i = 0; i < drags.size(); ++i)
    {
        EXPECT_EQ(drags[i].x, path[i].first);
        EXPECT_EQ(drags[i].y, path[i].second);
        EXPECT_EQ(drags[i].mods, modifier::leftButton);
        EXPECT_EQ(drags[i].downX, 10);
        EXPECT_EQ(drags[i].downY, 10);
    }
    const Seen* up = this->probe.last("up");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->x, 150);
    EXPECT_EQ(up->y, 40);
    EXPECT_EQ(this->probe.seen.back().what, "exit") << "the exit comes after the release";
    bool pressed = false;
    for (const auto& s : this->probe.seen)
    {
        pressed = pressed || s.what == "down";
        EXPECT_FALSE(pressed && s.what == "move") << "a move while the button is held";
    }
}

TYPED_TEST_P(Interaction, LeavingTheWindowSendsOneMouseExit)
{
    this->moveInside(30, 20);
    ASSERT_EQ(this->probe.count("enter"), 1);

    // Straight out of the window from inside the probe.
    const int outX = Interaction<TypeParam>::windowW + 40 - Interaction<TypeParam>::probeX;
    this->driver->moveTo(this->screenX(outX), this->screenY(20));
    ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("exit") > 0; })) << "no exit";
    const Seen* exit = this->probe.last("exit");
    EXPECT_EQ(exit->x, outX);
    EXPECT_EQ(exit->y, 20);

    // The mouse check that follows finds the pointer gone already.
    this->pump.advance(400);
    EXPECT_EQ(this->probe.count("exit"), 1);

    this->moveInside(31, 21);
    EXPECT_EQ(this->probe.count("enter"), 2) << "coming back enters again";
}

TYPED_TEST_P(Interaction, FocusLossForgetsTheKeysHeldDown)
{
    const VOKA::KeyPress x('x', VOKA::ModifierKeys());
    this->driver->keyDown('x');
    ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("key") == 1; }));
    EXPECT_TRUE(x.isCurrentlyDown());

    this->driver->takeFocusAway(this->window);
    EXPECT_TRUE(this->driver->settle([&] { return !x.isCurrentlyDown(); })) << "still held after the focus went";
    this->driver->keyUp('x');
    EXPECT_FALSE(x.isCurrentlyDown());
}

TYPED_TEST_P(Interaction, ModifierKeysAloneReportEveryChange)
{
    this->driver->holdModifiers(modifier::command);
    this->driver->holdModifiers(modifier::command | modifier::alt);
    this->driver->holdModifiers(0);
    ASSERT_TRUE(this->driver->settle([this] {
        const Seen* last = this->probe.last("modifiers");
        return this->probe.count("modifiers") >= 3 && last->mods == 0;
    })) << "the changes did not all arrive";

    std::vector<int> changes;
    for (const auto& m : this->probe.all("modifiers"))
        changes.push_back(m.mods & modifier::keyMask);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), modifier::command);
    EXPECT_NE(std::find(changes.begin(), changes.end(), modifier::command | modifier::alt), changes.end());
    EXPECT_EQ(changes.back(), 0);
    EXPECT_EQ(this->probe.count("key"), 0) << "a modifier alone is no key press";
    EXPECT_EQ(this->probe.count("state"), 0);
}

TYPED_TEST_P(Interaction, TwoQuickClicksMakeADoubleClick)
{
    this->moveInside(50, 30);
    auto click = [this] {
        const int ups = this->probe.count("up");
        this->driver->press(modifier::leftButton);
        this->driver->release(modifier::leftButton);
        ASSERT_TRUE(this->driver->settle([&] { return this->probe.count("up") > ups; }));
    };

    this->pump.advance(1000);
    click();
    this->pump.advance(200);
    click();
    EXPECT_EQ(this->probe.count("double"), 1);
    EXPECT_EQ(this->probe.seen.back().what, "double") << "after the second release";

    this->pump.advance(1000);
    click();
    EXPECT_EQ(this->probe.count("double"), 1) << "too late to pair";
}

TYPED_TEST_P(Interaction, AClickOnAWindowInTheBackgroundBringsItForwardWithTheKeyboard)
{
    this->moveInside(30, 20);
    this->driver->takeFocusAway(this->window);
    ASSERT_TRUE(this->driver->settle([] { return VOKA::NativeDesktopWindow::getFocusedNativeWindow() == nullptr; }));

    // The window's root does not take the keyboard focus itself; the probe
    // inside it kept it while the other application was in front.
    this->driver->press(modifier::leftButton);
    this->driver->release(modifier::leftButton);
    ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("up") == 1; }));
    EXPECT_TRUE(this->probe.hasKeyboardFocus());
    EXPECT_EQ(VOKA::NativeDesktopWindow::getFocusedNativeWindow(), this->window.getPeer())
        << "the window did not take the system's keyboard focus";

    // The system's keyboard focus came back too: typing reaches the probe.
    this->driver->keyDown('k');
    this->driver->keyUp('k');
    ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("key") == 1; })) << "the keys went elsewhere";
    EXPECT_EQ(this->probe.last("key")->keyCode, 'k');
}

TYPED_TEST_P(Interaction, FocusGivenBackByTheSystemReturnsToTheComponentThatHadIt)
{
    this->driver->takeFocusAway(this->window);
    ASSERT_TRUE(this->driver->settle([] { return VOKA::NativeDesktopWindow::getFocusedNativeWindow() == nullptr; }));
    VOKA::Component::clearKeyboardFocus(); // meanwhile nothing of ours has it
    ASSERT_EQ(this->probe.count("focusLost"), 1);

    this->driver->giveFocusTo(this->window);
    ASSERT_TRUE(this->driver->settle([this] { return this->probe.hasKeyboardFocus(); })) << "not restored";
    EXPECT_EQ(this->probe.count("focusGained"), 1);

    this->driver->keyDown('q');
    this->driver->keyUp('q');
    ASSERT_TRUE(this->driver->settle([this] { return this->probe.count("key") == 1; }));
    EXPECT_EQ(this->probe.last("key")->keyCode, 'q');
}

REGISTER_TYPED_TEST_SUITE_P(Interaction, KeysArriveWithLibraryCodesAndModifiers, ModifierKeysAloneReportEveryChange,
                            FocusGivenBackByTheSystemReturnsToTheComponentThatHadIt, TwoQuickClicksMakeADoubleClick,
                            AClickOnAWindowInTheBackgroundBringsItForwardWithTheKeyboard,
                            ClicksCarryTheirButtonAndModifiers, OneWheelNotchIsTenTwoHundredFiftySixths,
                            DragFollowsThePointerBeyondTheWindowAndExitsAfterRelease, LeavingTheWindowSendsOneMouseExit,
                            FocusLossForgetsTheKeysHeldDown);

} // namespace interaction
