/*
 * Edits a number by dragging along a track, typing in a text box, pressing arrow buttons or
 * turning the wheel. Each route ends in setValue, which constrains the number and, only if it
 * changed, refreshes the text and notifies listeners when asked to. User edits are bracketed by
 * startedDragging and stoppedDragging. resized sets trackStart and trackEnd, which both drawing
 * and dragging depend on.
 */
#include "library/gui/Slider.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/ArrowButton.h"
#include "library/gui/Label.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace VOKA
{

Slider::Slider(const String& name, bool withIncDecButtons) : Component(name), hasIncDecButtons(withIncDecButtons)
{
    textBox = new Label("", Colour((uint32) 0xff000000), false);
    textBox->setName("number");
    addVisibleChild(textBox);
    textBox->setEditable(true, false, false);
    textBox->addListener(static_cast<TextEditorListener*>(this));

    if (hasIncDecButtons)
    {
        const Colour arrowColour((uint8) 255, (uint8) 255, (uint8) 255, 0.7f);
        // actionCallback tells the buttons apart by these names, so the two must differ.
        upButton = new ArrowButton("up__", 0.75f, arrowColour);
        downButton = new ArrowButton("down__", 0.25f, arrowColour);
        addVisibleChild(upButton);
        addVisibleChild(downButton);
        upButton->addActionListener(this);
        downButton->addActionListener(this);
        textBoxProportion = 0.6f;
    }

    shadow.setShadowProperties(3, 0.5f, 0, 0);
    setComponentEffect(&shadow);
    setAcceptsKeyboardFocus(true);
    lookChanged();
    updateText();
}

Slider::~Slider()
{
    // The effect is a member, so it is detached before it is destroyed.
    setComponentEffect(nullptr);
    deleteAllChildren();
}

//==============================================================================
int Slider::decimalPlacesForInterval(double newInterval)
{
    // 64 bits: an int overflows once the interval passes about 214
    const double scaled = std::trunc(std::fabs(newInterval) * 10000000.0);
    int64 v = scaled >= 9.0e18 ? (int64) 9000000000000000000LL : (int64) scaled;
    int places = 7;

    // Each trailing zero of the scaled interval is a decimal place not needed: 0.25 gives 2500000,
    // five zeros, so 2 places. An interval of 0 skips the loop and keeps all 7.
    while (v != 0 && places > 0 && v % 10 == 0)
    {
        v /= 10;
        --places;
    }

    return places;
}

double Slider::parseLeadingNumber(const String& text)
{
    const char* p = text.toCString();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;

    // Collects digits, dots and minus signs up to the first other character: "12.5 dB" gives 12.5,
    // "1e3" gives 1 and "abc" gives 0.
    std::string run;
    while (*p != 0 && std::string("0123456789.-").find(*p) != std::string::npos)
        run += *p++;

    return run.empty() ? 0.0 : std::strtod(run.c_str(), nullptr);
}

double Slider::constrainValue(double newValue) const
{
    if (newValue <= minimum || maximum <= minimum)
        return minimum;
    if (newValue >= maximum)
        return maximum;
    // Rounds to the nearest step counted from the minimum, not from zero. For 0 to 10 in steps of
    // 3, 7.4 becomes 6 and 7.6 becomes 9, while 10 was returned above although it is off the grid.
    if (interval > 0.0)
        return minimum + interval * std::floor((newValue - minimum) / interval + 0.5);
    return newValue;
}

float Slider::getThumbPosition() const
{
    const double length = trackEnd - trackStart;
    if (maximum <= minimum)
        return (float) (trackStart + length * 0.5);
    if (value <= minimum)
        return (float) trackStart;
    if (value >= maximum)
        return (float) trackEnd;
    // The skew bends the scale: with range 0 to 100 and skew 0.5, value 25 sits at the square root
    // of 0.25, halfway along. mouseDrag applies the inverse power, so both must change together.
    return (float) (trackStart + length * std::pow((value - minimum) / (maximum - minimum), skewFactor));
}

//==============================================================================
void Slider::setValueFromText(const String& text) { setValue(parseLeadingNumber(text), true, false); }

String Slider::getTextFromValue()
{
    if (numDecimalPlaces < 1)
        return String((int64) value);
    return String(value, numDecimalPlaces);
}

void Slider::setRange(double newMinimum, double newMaximum, double newInterval)
{
    if (newMinimum == minimum && newMaximum == maximum && newInterval == interval)
        return;

    minimum = newMinimum;
    maximum = newMaximum;
    interval = newInterval;
    numDecimalPlaces = decimalPlacesForInterval(newInterval);

    // Refits the old value without a message. The text is refreshed separately because the number
    // of decimals may change while the value does not.
    setValue(value, false, false);
    updateText();
}

void Slider::setValue(double newValue, bool sendUpdateMessage, bool sendMessageSynchronously)
{
    const double v = constrainValue(newValue);
    if (v == value)
        return;

    value = v;
    updateText();
    repaint();

    if (sendUpdateMessage)
    {
        if (sendMessageSynchronously || committingText)
            broadcastChangeNow(this);
        else
            broadcastChange(this);
    }
}

void Slider::updateText() { textBox->setText(getTextFromValue()); }

void Slider::setTextBoxIsEditable(bool shouldBeEditable) { textBox->setEditable(shouldBeEditable, false, false); }

void Slider::setSpringLoaded(bool isSpringLoaded, double newRestValue, double newValuePerPixel)
{
    springLoaded = isSpringLoaded;
    restValue = newRestValue;
    valuePerPixel = newValuePerPixel;
    setValue(restValue, true, false);
}

void Slider::setTextBoxProportion(double proportion)
{
    textBoxProportion = (float) jlimit(0.0, 1.0, proportion);
    resized();
}

//==============================================================================
bool Slider::textBoxHasFocus() const
{
    // Walks up the parents so that focus on a child of the box, such as its editor, counts too.
    for (Component* c = Component::getFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (c == textBox)
            return true;
    return false;
}

bool Slider::commitTextBox()
{
    // Callbacks may delete this slider. The handle then tests false, and no member may be touched,
    // not even committingText.
    const ComponentHandle<> self(this);
    startedDragging();
    if (!self)
        return false;

    // The text form is the subclass's to read (a colour channel reads hex).
    // Its change reaches the listeners before stoppedDragging, so a typed
    // value lands in the same undo step as a dragged one.
    committingText = true;
    setValueFromText(textBox->getText());
    if (!self)
        return false;
    committingText = false;
    // Text that leaves the value as it was (1FF on a channel already at FF)
    // would otherwise stay in the box beside the value it does not show.
    updateText();

    stoppedDragging();
    return self != nullptr;
}

void Slider::textEditorTextChanged(TextEditor&)
{
    // While the box has focus the text may be half typed, so it waits for Return.
    if (!textBoxHasFocus())
        commitTextBox();
}

void Slider::textEditorReturnKeyPressed(TextEditor&)
{
    if (!commitTextBox())
        return;

    if (textBoxHasFocus())
    {
        takeKeyboardFocus();
        updateText();
    }
}

void Slider::textEditorEscapeKeyPressed(TextEditor&)
{
    if (!textBoxHasFocus())
    {
        commitTextBox();
    }
    else
    {
        // Drops the typed text by rewriting the box from the current value.
        takeKeyboardFocus();
        updateText();
    }
}

void Slider::actionCallback(const String& message)
{
    if (!hasIncDecButtons)
        return;

    startedDragging();
    if (message == upButton->getName())
        setValue(value + interval, true, false);
    else if (message == downButton->getName())
        setValue(value - interval, true, false);
    stoppedDragging();
}

//==============================================================================
void Slider::lookChanged()
{
    Colour background, thumb, boxBackground, boxText, boxHighlight;
    getLookAndFeel().getSliderColours(background, thumb, boxBackground, boxText, boxHighlight);
    textBox->setColours(boxText, boxBackground, boxHighlight);
    textBox->setEditorColours(boxText, boxBackground, boxHighlight);
}

void Slider::resized()
{
    const int width = getWidth();
    // The box area gets at least 64 pixels, or 60% of a narrow slider. At width 200 and proportion
    // 0.1, 20 is raised to 64; the track runs from 64 to 192 and the box is 54 wide.
    const int minBox = std::min(64, (int) std::lround(0.6 * width));

    // Zero width is handled here too, since it is the divisor below.
    if (textBoxProportion <= 0.0f || width <= 0)
    {
        textBox->setVisible(textBoxProportion > 0.0f);
        trackStart = 8;
    }
    else
    {
        textBox->setVisible(true);
        trackStart = (int) std::lround(width * std::max((double) textBoxProportion, (double) minBox / width));
    }

    trackEnd = width - 8;
    textBox->setBounds(0, 0, std::max(0, trackStart - 10), getHeight());

    Font font(textBox->getFont());
    getLookAndFeel().getSliderFont(font, *this);
    textBox->setFont(font);

    if (hasIncDecButtons)
    {
        // Splits the track into two buttons with a gap: 120 to 192 gives 34 pixels each, at 120 to
        // 154 and 158 to 192.
        const int b = (trackEnd - trackStart) / 2 - 2;
        const int y = (int) std::lround(0.2 * getHeight());
        const int h = (int) std::lround(0.6 * getHeight());
        downButton->setBounds(trackStart, y, std::max(0, b), h);
        upButton->setBounds(trackEnd - b, y, std::max(0, b), h);
    }
}

void Slider::paint(GraphicsContext& g)
{
    if (hasIncDecButtons)
        return;

    if (springLoaded)
    {
        Colour background, thumb, boxBackground, boxText, boxHighlight;
        getLookAndFeel().getSliderColours(background, thumb, boxBackground, boxText, boxHighlight);
        const bool hot = isMouseOver() && !isMouseButtonDown();
        g.setColour(hot ? thumb : thumb.withAlpha(0.7f));

        const float h = (float) getHeight();
        const float y = h / 2.0f;
        const float length = (float) (trackEnd - trackStart);
        g.drawArrow(trackStart + 0.3f * length, y, trackStart + 0.1f * length, y, 0.1f * h, 0.3f * h, 0.4f * h);
        g.drawArrow(trackStart + 0.7f * length, y, trackStart + 0.9f * length, y, 0.1f * h, 0.3f * h, 0.4f * h);
        g.setFont(h * 0.5f, 3);
        g.drawText("drag", trackStart, 0, trackEnd - trackStart, getHeight(), Justification(Justification::centred),
                   false);
        return;
    }

    getLookAndFeel().drawSlider(g, getWidth(), getHeight(), trackStart, trackEnd - trackStart, getThumbPosition(),
                                *this);
}

//==============================================================================
void Slider::mouseEnter(const MouseEvent&) { repaint(); }
void Slider::mouseExit(const MouseEvent&) { repaint(); }

void Slider::mouseDown(const MouseEvent& e)
{
    takeKeyboardFocus();
    repaint();

    if (minimum < maximum && !hasIncDecButtons)
    {
        // The press itself changes no value; it records the point that relative dragging measures
        // from.
        lastMouseX = e.x;
        valueWhenLastDragged = value;
        startedDragging();
    }
}

void Slider::mouseDrag(const MouseEvent& e)
{
    if (springLoaded)
    {
        // Depends on the distance from the press, not on the place along the track: 30 pixels at
        // 0.01 per pixel give 0.3.
        const double v = jlimit(minimum, maximum, (e.x - e.getMouseDownX()) * valuePerPixel);
        if (v != value)
            setValue(v, true, false);
        return;
    }

    if (!(minimum < maximum) || hasIncDecButtons)
        return;

    const int length = trackEnd - trackStart;
    const bool modifier = e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isCommandDown();

    // Relative mode needs each pixel to cover at least one interval. With 0 to 100 on 100 pixels,
    // an interval of 5 falls through to absolute dragging.
    if ((relativeDragging || modifier) && length > 0 && interval <= (maximum - minimum) / length)
    {
        const int dx = jlimit(-length, length, e.x - lastMouseX);
        if (dx == 0)
            return;

        // The change grows with the square of the distance since the last event. With range 100,
        // length 100 and interval 0, 2 pixels add 0.01 and 10 add 0.49.
        const double speed = std::max(0.0, (double) dx * dx - 2.0);
        double delta = interval / 2.0 + speed * 0.5 * (maximum - minimum) / ((double) length * length);
        if (dx < 0)
            delta = -delta;

        const double v = jlimit(minimum, maximum, valueWhenLastDragged + delta);
        setValue(v, true, false);
        // Kept without snapping, so half-interval moves add up over several events.
        valueWhenLastDragged = v;
        lastMouseX = e.x;
        return;
    }

    double v;
    // The two edge tests also guarantee a positive length and a base between 0 and 1 for the power
    // below.
    if (e.x <= trackStart)
        v = minimum;
    else if (e.x >= trackEnd)
        v = maximum;
    else
        v = minimum + (maximum - minimum) * std::pow((double) (e.x - trackStart) / length, 1.0 / skewFactor);

    // Recorded here too, so switching to relative mode in mid-drag goes on from this point without
    // a jump.
    valueWhenLastDragged = v;
    setValue(v, true, false);
    lastMouseX = e.x;
}

void Slider::mouseUp(const MouseEvent&)
{
    repaint();

    if (springLoaded || (minimum < maximum && !hasIncDecButtons))
    {
        const ComponentHandle<> self(this);
        stoppedDragging();

        // The return to rest comes after the gesture has ended, and only if stoppedDragging left
        // the slider alive.
        if (self && springLoaded)
            setValue(restValue, true, false);
    }
}

void Slider::mouseDoubleClick(const MouseEvent&)
{
    if (!hasIncDecButtons && minimum <= 0.0 && 0.0 <= maximum && minimum < maximum)
    {
        startedDragging();
        setValue(0.0, true, false);
        stoppedDragging();
    }
}

void Slider::mouseWheelMove(const MouseEvent&, float increment)
{
    // Ignored while a mouse button is down, so the wheel cannot disturb a drag in progress.
    if (!(maximum > minimum) || Component::isMouseButtonDownAnywhere())
        return;

    startedDragging();
    // 4% of the range per unit of wheel travel, but at least one interval, as a smaller step could
    // snap back to the old value. For 0 to 100, travel 0.5 gives 2, or 5 if the interval is 5.
    const double step = std::max((maximum - minimum) * (double) 0.04f * std::fabs((double) increment), interval);
    setValue(increment < 0 ? value - step : value + step, true, false);
    stoppedDragging();
}

} // namespace VOKA
