/*
 * Tests button behaviour from mouse, timer, keyboard and posted clicks, followed by the link,
 * arrow, text and shape buttons. Most tests drive one counting button in a small window: input
 * changes its state, the virtual clock fires its repeat timer, and the test compares the look with
 * the number of clicks. Clicks made by triggerClick arrive as messages, so pending ones must be
 * dispatched before the count is read. The link test swaps the process launcher for a recorder, so
 * nothing is really opened. The geometry tests need no window and check paths and sizes directly.
 */
#include "library/gui/ArrowButton.h"
#include "library/gui/Button.h"
#include "library/gui/HyperlinkButton.h"
#include "library/gui/ShapeButton.h"
#include "library/gui/TextButton.h"
#include "platform/launch/Launcher.h"
#include "tests/library/gui/GuiTestFixture.h"

#include <stdexcept>

using namespace VOKA;

namespace
{

// A button that records its callbacks and can be told to fail inside clicked().
class CountingButton : public Button
{
public:
    CountingButton() : Button("counting") {}

    int clicks = 0;
    int stateChanges = 0;
    bool throwOnClick = false;

    void clicked() override
    {
        // Counted before the throw, so a failing click still shows in the total; the
        // failing-repeat test depends on this order.
        ++clicks;
        if (throwOnClick)
            throw std::runtime_error("click failed");
    }

    void buttonStateChanged() override { ++stateChanges; }
    void paintButton(GraphicsContext&, bool, bool) override {}
};

class ButtonTest : public guitest::GuiTest
{
protected:
    Component window { "window" };
    CountingButton button;

    void SetUp() override
    {
        window.addChildComponent(&button);
        button.setBounds(10, 10, 40, 20);
        button.setVisible(true);
        putOnDesktop(window, 100, 100, 200, 100);
    }

    // The button is a member declared after the window and is destroyed first, so it is detached
    // here while both still exist.
    void TearDown() override { window.removeChildComponent(&button); }
};

TEST_F(ButtonTest, MouseStatesAndClicksFollowTheTable)
{
    // clicksAfterDown is read while the mouse is still held and clicksAfterUp after the release;
    // together they show which of the two events clicked.
    struct Case
    {
        const char* name;
        bool onMouseDown;
        bool enabled;
        bool releaseInside;
        int clicksAfterDown;
        int clicksAfterUp;
    };
    const Case cases[] = {
        { "click on release", false, true, true, 0, 1 },
        { "release outside: no click", false, true, false, 0, 0 },
        { "triggered on mouse-down", true, true, true, 1, 1 },
        { "disabled never clicks", false, false, true, 0, 0 },
        { "disabled, on mouse-down", true, false, true, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One button serves all rows, so the count, the enabled flag and the trigger mode are set
        // afresh each time.
        button.clicks = 0;
        button.setEnabled(c.enabled);
        button.setTriggeredOnMouseDown(c.onMouseDown);

        input.moveTo(button, 5, 5);
        EXPECT_EQ(c.enabled ? Button::buttonOver : Button::buttonNormal, button.getButtonState());

        input.press(button, 5, 5);
        EXPECT_EQ(c.enabled ? Button::buttonDown : Button::buttonNormal, button.getButtonState());
        EXPECT_EQ(c.clicksAfterDown, button.clicks);

        if (c.releaseInside)
            input.release(button, 5, 5);
        else
        {
            // Coordinates are the button's own. At 40 by 20, the point 100, 60 is outside it, and
            // the pressed look must go before the release.
            input.dragTo(button, 100, 60);
            EXPECT_EQ(Button::buttonNormal, button.getButtonState());
            input.release(button, 100, 60);
        }

        EXPECT_EQ(c.clicksAfterUp, button.clicks);
        // Leaves the button, which ends at 50, 30 in the window, so the next row starts from the
        // normal look.
        input.moveTo(window, 190, 90);
        EXPECT_EQ(Button::buttonNormal, button.getButtonState());
    }
}

TEST_F(ButtonTest, DragOutAndBackRestartsRepeatAtTheInterval)
{
    // The first number is the delay before the first repeat, the second the interval between later
    // ones.
    button.setRepeatSpeed(300, 50);
    input.press(button, 5, 5);
    // An assertion rather than an expectation, because the next line uses the pointer.
    ASSERT_NE(nullptr, button.getRepeatTimer());
    EXPECT_EQ(300, button.getRepeatTimer()->getTimerInterval());

    input.dragTo(button, 100, 60);
    EXPECT_EQ(Button::buttonNormal, button.getButtonState());
    input.dragTo(button, 6, 6);
    EXPECT_EQ(Button::buttonDown, button.getButtonState());
    // Coming back while still held resumes at the 50 ms interval instead of waiting the first 300
    // ms again.
    EXPECT_EQ(50, button.getRepeatTimer()->getTimerInterval());
    input.release(button, 6, 6);
}

TEST_F(ButtonTest, AutoRepeatClicksWhileHeldOnTheVirtualClock)
{
    button.setRepeatSpeed(300, 50);
    input.press(button, 5, 5);
    pump.advance(280);
    EXPECT_EQ(0, button.clicks);
    // 280 ms was too early for the 300 ms delay. Waiting up to 100 ms more, rather than stepping
    // to 300 exactly, allows for a late tick.
    ASSERT_TRUE(pump.advanceUntil([&] { return button.clicks > 0; }, 100));
    EXPECT_EQ(50, button.getRepeatTimer()->getTimerInterval());
    const int first = button.clicks;
    pump.advance(200);
    // 200 ms at one click per 50 ms gives 4 more; one either way is allowed for where the ticks
    // fall.
    EXPECT_NEAR(first + 4, button.clicks, 1);

    input.release(button, 5, 5);
    // Read after the release, so a click made by the release itself would not count as a late
    // repeat.
    const int afterRelease = button.clicks;
    pump.advance(500);
    EXPECT_EQ(afterRelease, button.clicks);
}

TEST_F(ButtonTest, AFailingRepeatedClickKeepsTheRepeatsGoing)
{
    button.setRepeatSpeed(100, 50);
    button.throwOnClick = true;
    input.press(button, 5, 5);
    // Ticks are due at 100, 150 and 200 ms, hence three clicks. Each one throws, so the exception
    // must neither leave advance() nor stop the timer.
    pump.advance(210);
    EXPECT_GE(button.clicks, 3);
    // Switched off first, so that a click on release cannot throw out of the input call.
    button.throwOnClick = false;
    input.release(button, 5, 5);
}

TEST_F(ButtonTest, DisabledAutoRepeatButtonNeverClicksFromItsTimer)
{
    button.setRepeatSpeed(100, 50);
    input.press(button, 5, 5);
    // Disabling comes after the press, when the repeat is already under way; 500 ms then leaves
    // room for the 100 ms delay and about eight intervals.
    button.setEnabled(false); // disabled while held
    pump.advance(500);
    EXPECT_EQ(0, button.clicks);
    input.release(button, 5, 5);
    EXPECT_EQ(0, button.clicks);

    input.press(button, 5, 5); // pressed while disabled
    pump.advance(500);
    input.release(button, 5, 5);
    EXPECT_EQ(0, button.clicks);
}

TEST_F(ButtonTest, TriggerClickFlashesPressedUntilPaintedAndATick)
{
    button.triggerClick();
    EXPECT_EQ(0, button.clicks); // posted, not yet run
    pump.dispatchPending();
    EXPECT_EQ(1, button.clicks);
    EXPECT_EQ(Button::buttonDown, button.getButtonState());

    pump.advance(200); // painted, then the next tick restores the look
    EXPECT_EQ(Button::buttonNormal, button.getButtonState());
    // The timer that restores the look must stop afterwards, as no repeat was asked for.
    EXPECT_FALSE(button.getRepeatTimer()->isTimerRunning());

    button.setEnabled(false);
    button.triggerClick();
    pump.dispatchPending();
    // The count stays at 1: a triggered click on a disabled button has no effect even after the
    // messages have run.
    EXPECT_EQ(1, button.clicks);
}

TEST_F(ButtonTest, ReturnKeyClicksAFocusedEnabledButtonOnly)
{
    button.setAcceptsKeyboardFocus(true);
    button.takeKeyboardFocus();
    input.keyPress(KeyPress::returnKey);
    pump.dispatchPending();
    EXPECT_EQ(1, button.clicks);

    button.setEnabled(false);
    input.keyPress(KeyPress::returnKey);
    // Dispatched before the check, since a click still waiting in the queue would let the
    // unchanged count pass too early.
    pump.dispatchPending();
    EXPECT_EQ(1, button.clicks);
}

TEST_F(ButtonTest, ShortcutsShowPressedAndClickWhenTheLastIsReleased)
{
    // A key press with code 0 is turned away rather than stored.
    button.addShortcut(KeyPress(0, ModifierKeys()));
    EXPECT_FALSE(button.isRegisteredForShortcut(KeyPress(0, ModifierKeys())));

    button.addShortcut(KeyPress('A', ModifierKeys()));
    button.addShortcut(KeyPress('B', ModifierKeys()));
    EXPECT_TRUE(button.isRegisteredForShortcut(KeyPress('A', ModifierKeys())));
    EXPECT_FALSE(button.isRegisteredForShortcut(KeyPress('C', ModifierKeys())));

    // Focus goes to the window, not the button, so the keys must work as shortcuts and not as
    // input to a focused button.
    window.takeKeyboardFocus();
    input.keyDown('A');
    EXPECT_EQ(Button::buttonDown, button.getButtonState());
    input.keyDown('B');
    // B is still down, so letting go of A must not click. The single click comes when no shortcut
    // key is held any more.
    input.keyUp('A');
    EXPECT_EQ(0, button.clicks);
    input.keyUp('B');
    EXPECT_EQ(1, button.clicks);
    EXPECT_NE(Button::buttonDown, button.getButtonState());
}

//==============================================================================
TEST_F(ButtonTest, HyperlinkHandsTheAddressToTheOpenerAsOneArgument)
{
    platform::launch::RecordingBackend recorder;
    // The backend is shared by the whole process, which is why the end of the test sets it back to
    // null.
    platform::launch::setBackend(&recorder);

    struct Case
    {
        const char* address;
        bool opens;
    };
    // Web and mail addresses start a program; a file address or a bare path starts nothing. The
    // first row holds spaces and a semicolon, which a shell would split on, so it must arrive
    // whole.
    const Case cases[] = {
        { "https://example.org/a b;rm -rf ~", true },
        { "http://example.org", true },
        { "mailto:someone@example.org", true },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address);
        recorder.starts.clear();

        HyperlinkButton link("link", URL(c.address), Colour(0xff0000ffu));
        window.addChildComponent(&link);
        link.setBounds(60, 40, 80, 20);
        link.setVisible(true);
        input.click(link, 5, 5);
        window.removeChildComponent(&link);

        if (c.opens)
        {
            // These two checks must stop the test on failure, because the next line indexes into
            // both lists. The address is the second of exactly two entries.
            ASSERT_EQ(1u, recorder.starts.size());
            ASSERT_EQ(2u, recorder.starts[0].size());
            EXPECT_EQ(c.address, recorder.starts[0][1]);
        }
        else
        {
            EXPECT_TRUE(recorder.starts.empty());
        }
    }

    platform::launch::setBackend(nullptr);
}

TEST_F(ButtonTest, PressedArrowTightensItsShadow)
{
    ArrowButton arrow("arrow", 0.0f, Colour(0xff000000u));
    window.addChildComponent(&arrow);
    arrow.setBounds(100, 40, 20, 20);
    arrow.setVisible(true);
    // The effect is the arrow's own shadow object, so changing its radius and opacity changes what
    // is drawn.
    EXPECT_EQ(&arrow.getShadow(), arrow.getComponentEffect());

    input.press(arrow, 5, 5);
    EXPECT_EQ(2, arrow.getShadow().getRadius()); // asked for 1; the shadow's floor is 2
    EXPECT_FLOAT_EQ(0.5f, arrow.getShadow().getOpacity());
    input.release(arrow, 5, 5);
    EXPECT_EQ(3, arrow.getShadow().getRadius());
    EXPECT_FLOAT_EQ(0.8f, arrow.getShadow().getOpacity());
    window.removeChildComponent(&arrow);
}

TEST(ButtonGeometry, ArrowDirectionsAndTextWidth)
{
    // Directions are parts of a full turn, 0.5 being left and 0.75 up. The path fills a unit
    // square with y growing downwards, so 0.9 is near the base of this arrow.
    ArrowButton up("up", 0.75f, Colour(0xff000000u));
    // pointing up: the tip is the top-most point, at the middle
    EXPECT_TRUE(up.getArrowPath().contains(0.5f, 0.1f));
    EXPECT_FALSE(up.getArrowPath().contains(0.1f, 0.1f));
    EXPECT_TRUE(up.getArrowPath().contains(0.1f, 0.9f));

    ArrowButton left("left", 0.5f, Colour(0xff000000u));
    EXPECT_TRUE(left.getArrowPath().contains(0.1f, 0.5f));
    EXPECT_FALSE(left.getArrowPath().contains(0.1f, 0.1f));
    EXPECT_TRUE(left.getArrowPath().contains(0.95f, 0.1f));
    EXPECT_EQ(3, left.getShadow().getRadius());

    TextButton empty("", Colour(0xff000000u), Colour(0xffffffffu), Colour(0xff000000u));
    empty.setSize(10, 20);
    empty.changeWidthToFitText();
    // Fitting changes only the width, from 10 to 40; the height stays as set.
    EXPECT_EQ(40, empty.getWidth());
    EXPECT_EQ(20, empty.getHeight());
}

TEST(ButtonGeometry, ShapeButtonSizesToItsShape)
{
    ShapeButton b("shape", Colour(0xffff0000u), Colour(0xff00ff00u), Colour(0xff0000ffu));
    auto* p = new Path();
    p->addRectangle(10.0f, 20.0f, 30.5f, 10.0f);
    b.setShape(p, true, true);
    EXPECT_EQ(35, b.getWidth()); // 30.5 + 4, cut, + 1
    // 10 + 4 + 1 = 15; the rectangle's offset of 10, 20 adds nothing to the size.
    EXPECT_EQ(15, b.getHeight());

    // without resize-with-button the shape keeps its size
    b.setSize(100, 100);
    float x, y, w, h;
    b.getShape()->getBounds(x, y, w, h);
    EXPECT_FLOAT_EQ(30.5f, w);

    // A null shape is accepted and clears the old one; with the last argument false, no effect is
    // left either.
    b.setShape(nullptr, true, false);
    EXPECT_EQ(nullptr, b.getShape());
    EXPECT_EQ(nullptr, b.getComponentEffect());
}

} // namespace
