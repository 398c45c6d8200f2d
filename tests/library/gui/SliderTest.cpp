/*
 * Checks how a slider turns ranges, mouse input, typed text and button actions into a value, and
 * when it tells its listeners and gesture hooks about the change. Some tests call the slider's
 * handlers directly; others put it on the desktop, send synthetic input and let the pump deliver
 * what was posted before they read the result. Many expected numbers follow from two rules: a
 * value snaps to the nearest interval step, and it stays inside the range. The counting listeners
 * live on the stack and are declared after their slider, so they are removed before the test ends
 * and they are destroyed.
 */
#include "library/gui/ArrowButton.h"
#include "library/gui/KeyPress.h"
#include "library/gui/Label.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/Slider.h"
#include "library/gui/TextEditor.h"
#include "tests/library/gui/GuiTestFixture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

struct CountingListener : public ChangeListener
{
    int calls = 0;
    void changeCallback(void*) override { ++calls; }
};

/** Counts the user-gesture brackets. */
class BracketSlider : public Slider
{
public:
    using Slider::Slider;
    int started = 0, stopped = 0;
    void startedDragging() override { ++started; }
    void stoppedDragging() override { ++stopped; }
};

class SliderTest : public guitest::GuiTest
{};

TEST_F(SliderTest, DecimalPlacesFollowTheInterval)
{
    // The text column is the text box's content right after setRange, with the value at the
    // minimum, so it shows the number of places as the user sees it.
    struct Case
    {
        double min, max, interval;
        int places;
        const char* text;
    };
    // The places are the digits needed to write the interval exactly: 0.01 needs 2, 300.5 needs 1
    // and 250 none. An interval of 0 means no snapping and gives 7 places.
    const Case cases[] = {
        { 0, 1, 0.01, 2, "0.00" },
        { 0, 100, 1, 0, "0" },
        { 0, 1, 0, 7, "0.0000000" },
        { 0, 1, 0.5, 1, "0.0" },
        // large intervals used to overflow a 32-bit product
        { 0, 10000, 250, 0, "0" },
        { 0, 1.0e6, 1000, 0, "0" },
        { 0, 1.0e6, 300.5, 1, "0.0" },
    };

    for (const auto& c : cases)
    {
        Slider s("s", false);
        s.setRange(c.min, c.max, c.interval);
        EXPECT_EQ(c.places, s.getNumDecimalPlaces()) << c.interval;
        EXPECT_STREQ(c.text, s.getTextBox()->getText().toCString()) << c.interval;
    }

    EXPECT_EQ(0, Slider::decimalPlacesForInterval(1.0e12));
    EXPECT_EQ(3, Slider::decimalPlacesForInterval(2147.483));
}

TEST_F(SliderTest, SnapsAndClamps)
{
    Slider s("s", false);
    s.setRange(0, 10, 2.5);

    // With steps of 2.5 the tipping point between 5.0 and 7.5 is 6.25, so 6.2 goes down and 6.3
    // goes up. 1.24 lies just below the first tipping point of 1.25. 10.4 and -1 are held at the
    // ends of the range.
    const double in[] = { 6.2, 6.3, 10.4, -1, 1.24, 9.9 };
    const double out[] = { 5.0, 7.5, 10, 0, 0, 10 };
    for (int i = 0; i < 6; ++i)
    {
        s.setValue(in[i], false, false);
        EXPECT_DOUBLE_EQ(out[i], s.getValue()) << in[i];
    }

    // Narrowing the range must pull in a value already set: the loop left it at 10, and the only
    // value left is 5. An empty range with no interval must also survive the position and snapping
    // arithmetic.
    s.setRange(5, 5, 0);
    EXPECT_DOUBLE_EQ(5, s.getValue());
}

TEST_F(SliderTest, SameValueSendsNothingAndSynchronousIsImmediate)
{
    Slider s("s", false);
    CountingListener l;
    s.addListener(&l);
    // The last argument asks for a synchronous callback. The pump is not run in this test, so a
    // posted change would leave the count at 0.
    s.setValue(3, true, true);
    EXPECT_EQ(1, l.calls);
    s.setValue(3, true, true);
    EXPECT_EQ(1, l.calls);
    s.removeListener(&l);
}

TEST_F(SliderTest, LeadingNumberParsing)
{
    EXPECT_DOUBLE_EQ(12.5, Slider::parseLeadingNumber("  12.5abc"));
    EXPECT_DOUBLE_EQ(0, Slider::parseLeadingNumber("abc"));
    EXPECT_DOUBLE_EQ(-3, Slider::parseLeadingNumber("-3x"));
    EXPECT_DOUBLE_EQ(0, Slider::parseLeadingNumber(""));
}

// With a skew of 0.5 the value grows with the square of the thumb's proportion p along the track:
// value = 100 * p * p, so p = 0.5 gives 25. The test works p out again from the integer pixel,
// because halving the track ends may round.
TEST_F(SliderTest, SkewMapsTrackMiddleToAQuarter)
{
    Slider s("s", false);
    s.setRange(0, 100, 0);
    s.setSkewFactor(0.5);
    putOnDesktop(s, 100, 100, 308, 20);
    const int mid = (s.getTrackStart() + s.getTrackEnd()) / 2;
    // The press lands 10 pixels short of the middle so that the move to it is a real drag. The
    // thumb check then proves that the mapping from value back to pixel undoes the skew.
    input.press(s, mid - 10, 10);
    input.dragTo(s, mid, 10);
    const double p = double(mid - s.getTrackStart()) / (s.getTrackEnd() - s.getTrackStart());
    EXPECT_NEAR(100 * p * p, s.getValue(), 1e-9);
    EXPECT_NEAR(mid, s.getThumbPosition(), 0.5);
    input.release(s, mid, 10);
}

TEST_F(SliderTest, RelativeDragAdvancesHalfAnIntervalPerPixel)
{
    Slider s("s", false);
    s.setRange(0, 1000, 1);
    s.setRelativeDragging(true);
    // Without a text box the track gets the full width, which makes its length predictable. The
    // 200 pixels matter: following the mouse directly would move the value by 1000 / 200 = 5 a
    // pixel, far from the 0.5 expected here.
    s.setTextBoxProportion(0);
    putOnDesktop(s, 100, 100, 216, 20); // track 8 .. 208 = 200 pixels
    ASSERT_EQ(200, s.getTrackEnd() - s.getTrackStart());

    input.press(s, 50, 10);
    input.dragTo(s, 51, 10);
    // The last dragged value keeps the fraction that snapping to whole numbers would lose, so slow
    // drags add up: 0.5 after one pixel, 1.0 after two. The slider's own value is compared once
    // the sum lies on a step.
    EXPECT_DOUBLE_EQ(0.5, s.getValueWhenLastDragged());
    input.dragTo(s, 52, 10);
    EXPECT_DOUBLE_EQ(1.0, s.getValueWhenLastDragged());
    EXPECT_DOUBLE_EQ(1.0, s.getValue());
    input.release(s, 52, 10);
}

TEST_F(SliderTest, WheelStepsByFourPercentOrTheInterval)
{
    BracketSlider s("s", false);
    s.setRange(0, 100, 1);
    s.setValue(50, false, false);
    const MouseEvent e(5, 5, ModifierKeys(), &s);
    // A wheel movement of 1.0 is worth 4% of the range, here 4 units, so 50 goes to 54 and back.
    // Each wheel event is a complete gesture with its own start and stop.
    s.mouseWheelMove(e, 1.0f);
    EXPECT_DOUBLE_EQ(54, s.getValue());
    s.mouseWheelMove(e, -1.0f);
    EXPECT_DOUBLE_EQ(50, s.getValue());
    EXPECT_EQ(2, s.started);
    EXPECT_EQ(2, s.stopped);

    // 4% of this range times a movement of 0.1 is 0.004, which snapping would round back to 0. The
    // step is therefore raised to one interval, so a small wheel movement still has an effect.
    s.setRange(0, 1, 0.5);
    s.setValue(0, false, false);
    s.mouseWheelMove(e, 0.1f);
    EXPECT_DOUBLE_EQ(0.5, s.getValue());
}

TEST_F(SliderTest, SpringLoadedReturnsToRestAndAnnounces)
{
    Slider s("s", false);
    s.setRange(-10, 10, 0);
    // The rest value is 0. The drag of 50 pixels below yields 5.0, which is 0.1 a pixel.
    s.setSpringLoaded(true, 0, 0.1);
    putOnDesktop(s, 100, 100, 300, 20);
    CountingListener l;
    s.addListener(&l);

    input.press(s, 150, 10);
    input.dragTo(s, 200, 10);
    EXPECT_NEAR(5.0, s.getValue(), 1e-9);
    input.release(s, 200, 10);
    // The value is back at rest as soon as the button is released, before the pump runs; the
    // listener hears of it through the queue. The count is a lower bound because the drag's
    // changes are reported too.
    EXPECT_DOUBLE_EQ(0, s.getValue());
    pump.dispatchPending();
    EXPECT_GE(l.calls, 1);
    s.removeListener(&l);
}

TEST_F(SliderTest, DoubleClickSetsZero)
{
    Slider s("s", false);
    s.setRange(-5, 5, 0);
    s.setValue(3, false, false);
    s.mouseDoubleClick(MouseEvent(5, 5, ModifierKeys(), &s));
    EXPECT_DOUBLE_EQ(0, s.getValue());
}

TEST_F(SliderTest, ReturnInTextBoxCommitsTheLeadingNumber)
{
    struct Case
    {
        const char* typed;
        double expected;
    };
    // "99" is held at the maximum of 20, and 7.4 snaps to 7.5 in steps of 0.5. Text with no
    // leading number counts as 0 and does not keep the old value of 4.
    const Case cases[] = { { "  12.5abc", 12.5 }, { "abc", 0 }, { "99", 20 }, { "7.4", 7.5 } };

    for (const auto& c : cases)
    {
        Slider s("s", false);
        s.setRange(0, 20, 0.5);
        s.setValue(4, false, false);
        putOnDesktop(s, 100, 100, 300, 20);

        Label* box = s.getTextBox();
        box->setText(c.typed);
        // This editor is empty and only fills the parameter: the slider must take the text from
        // its label, which was set just above.
        TextEditor editor;
        s.textEditorReturnKeyPressed(editor);
        EXPECT_DOUBLE_EQ(c.expected, s.getValue()) << c.typed;
    }
}

TEST_F(SliderTest, IncrementButtonsStepByTheInterval)
{
    BracketSlider s("s", true);
    s.setRange(0, 10, 2);
    s.setValue(4, false, false);
    putOnDesktop(s, 100, 100, 300, 30);
    ASSERT_NE(nullptr, s.getUpButton());

    // The buttons reach the slider as named actions, so the names must match these strings. The
    // value goes 4, 6, 4, 2, and the three steps open three gestures.
    s.actionCallback("up__");
    EXPECT_DOUBLE_EQ(6, s.getValue());
    s.actionCallback("down__");
    s.actionCallback("down__");
    EXPECT_DOUBLE_EQ(2, s.getValue());
    EXPECT_EQ(3, s.started);

    // through a real click on the up button
    ArrowButton* up = s.getUpButton();
    input.click(*up, up->getWidth() / 2, up->getHeight() / 2);
    pump.advance(50);
    EXPECT_DOUBLE_EQ(4, s.getValue());

    // dragging on the slider itself does nothing with buttons
    input.press(s, s.getTrackStart() + 1, 2);
    input.dragTo(s, s.getTrackEnd(), 2);
    input.release(s, s.getTrackEnd(), 2);
    EXPECT_DOUBLE_EQ(4, s.getValue());
}

} // namespace

namespace
{

TEST_F(SliderTest, TypingInTheTextBoxAndReturnSetsTheValue)
{
    Slider s("s", false);
    s.setRange(0, 20, 0.5);
    putOnDesktop(s, 100, 100, 300, 20);
    CountingListener l;
    s.addListener(&l);

    Label* box = s.getTextBox();
    // A click turns the label into an editor that takes the focus, so the keys sent afterwards go
    // to it. Return is handled through a posted message, hence the second pump before the value is
    // read.
    input.click(*box, 5, 5);
    pump.advance(50);
    ASSERT_TRUE(box->isBeingEdited());

    for (const char* p = "  12.5xy"; *p != 0; ++p)
        input.keyPress(*p);
    input.keyPress(KeyPress::returnKey);
    pump.advance(50);

    EXPECT_DOUBLE_EQ(12.5, s.getValue());
    EXPECT_GE(l.calls, 1);
    // The box is rewritten from the new value, so the stray letters and leading blanks are gone.
    EXPECT_STREQ("12.5", box->getText().toCString());
    s.removeListener(&l);
}

} // namespace

namespace
{

// The text box's editor selects everything when it gets the focus; Control+A
// (the command modifier on Linux) selects everything again after typing,
// never types an "a", and what is typed next replaces the selection.
TEST_F(SliderTest, ControlAInTheTextBoxSelectsAllWithSelectAllOnFocus)
{
    Slider s("s", false);
    s.setRange(0, 20, 0.5);
    s.setValue(4, false, false);
    putOnDesktop(s, 100, 100, 300, 20);

    Label* box = s.getTextBox();
    input.click(*box, 5, 5);
    pump.advance(50);
    // The label makes its editor for the edit started by the click, so it has to be looked up
    // through the focus after the pump has run.
    auto* editor = dynamic_cast<TextEditor*>(Component::getFocusedComponent());
    ASSERT_NE(nullptr, editor);
    ASSERT_TRUE(box->isParentOf(editor));
    editor->setSelectAllWhenFocused(true);

    // focus leaves and comes back: everything is selected
    s.takeKeyboardFocus();
    editor->takeKeyboardFocus();
    EXPECT_EQ(editor->getHighlightedRegionLength(), editor->getText().length());

    // The first digit replaces the selected old text; otherwise the result would hold more than
    // "12".
    input.keyPress('1');
    input.keyPress('2');
    EXPECT_STREQ("12", editor->getText().toCString());

    input.keyPress('A', ModifierKeys::commandModifier);
    EXPECT_STREQ("12", editor->getText().toCString());
    EXPECT_EQ(0, editor->getHighlightedRegionStart());
    EXPECT_EQ(2, editor->getHighlightedRegionLength());

    // If the selection had been lost, the 7 would join the 12 and the value would end up at the
    // maximum of 20.
    input.keyPress('7');
    input.keyPress(KeyPress::returnKey);
    pump.advance(50);
    EXPECT_DOUBLE_EQ(7, s.getValue());
    EXPECT_STREQ("7.0", box->getText().toCString());
}

} // namespace

namespace
{

/** Shows and reads its value in percent of a 0..1 range; the plain number
    reading would take "25" as 25 and clamp it to 1. Records the gesture
    brackets each change arrived within. */
class PercentSlider : public Slider, public ChangeListener
{
public:
    // The range is set in this constructor's body, where virtual calls already reach the percent
    // versions below; in the base constructor they would not. Listening starts afterwards, so the
    // setup is not recorded.
    PercentSlider() : Slider("percent", false)
    {
        setRange(0, 1, 0.01);
        addListener(this);
    }
    // The ChangeListener base is destroyed before the Slider base, so the slider must let go of it
    // here.
    ~PercentSlider() override { removeListener(this); }

    void setValueFromText(const String& text) override { setValue(text.toDouble() / 100.0, true, false); }
    // Rounding matters because 0.29 * 100 is slightly below 29 in binary, and a plain cast would
    // show 28%.
    String getTextFromValue() override { return String((int) std::lround(getValue() * 100.0)) + "%"; }

    void startedDragging() override { ++started; }
    void stoppedDragging() override { ++stopped; }
    // The difference is the number of gestures open at this moment: 1 inside a gesture, 0 after it
    // has ended.
    void changeCallback(void*) override { changesSeen.push_back({ getValue(), started - stopped }); }

    struct Change
    {
        double value;
        int openGestures;
    };
    std::vector<Change> changesSeen;
    int started = 0, stopped = 0;
};

// Whichever way the box is committed, the slider's own text form reads it,
// and the change reaches listeners inside the typing's gesture.
TEST_F(SliderTest, TypedTextIsReadByTheSlidersOwnTextForm)
{
    struct Case
    {
        const char* typed;
        bool byReturn; // else the focus moves to another control
        double expected;
        const char* shown;
    };
    // "7.5" becomes 0.075, which snaps to 0.08 and is shown as 8%.
    const Case cases[] = {
        { "25", true, 0.25, "25%" },
        { "50%", true, 0.5, "50%" },
        { "7.5", false, 0.08, "8%" },
        { "100", false, 1.0, "100%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        Component holder("holder");
        PercentSlider s;
        Slider other("other", false);
        holder.addVisibleChild(&s);
        holder.addVisibleChild(&other);
        s.setBounds(0, 0, 300, 20);
        other.setBounds(0, 30, 300, 20);
        putOnDesktop(holder, 100, 100, 300, 60);

        Label* box = s.getTextBox();
        input.click(*box, 5, 5);
        pump.advance(50);
        auto* editor = dynamic_cast<TextEditor*>(Component::getFocusedComponent());
        ASSERT_NE(nullptr, editor);
        editor->setHighlightedRegion(0, editor->getText().length());
        for (const char* p = c.typed; *p != 0; ++p)
            input.keyPress(*p);
        if (c.byReturn)
            input.keyPress(KeyPress::returnKey);
        else
            input.click(other, other.getTrackEnd() + 2, 5);
        pump.advance(50);

        EXPECT_DOUBLE_EQ(c.expected, s.getValue());
        EXPECT_STREQ(c.shown, box->getText().toCString());
        // One commit must give one change. The assertion also guards the indexing below.
        ASSERT_EQ(1u, s.changesSeen.size());
        EXPECT_DOUBLE_EQ(c.expected, s.changesSeen[0].value);
        EXPECT_EQ(1, s.changesSeen[0].openGestures) << "the change came after the gesture ended";
        EXPECT_EQ(s.started, s.stopped);

        // The children are destroyed before the holder, as they are declared after it, so they are
        // detached first.
        holder.removeFromDesktop();
        holder.removeChildComponent(&s);
        holder.removeChildComponent(&other);
    }
}

} // namespace
