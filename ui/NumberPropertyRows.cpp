/*
 * Provides the property rows that are edited by dragging: number boxes, bar sliders, a hue strip
 * and a wet/dry pair. Apart from the wet/dry row, which handles the mouse itself, each row holds
 * an editor that finds its row with findOwnerRow(), reads the value as text in refresh() and
 * writes it back as text during a drag. Number values may carry a quoted display text after the
 * number, which splitValue() takes apart. Number boxes and the hue strip open an undo step at the
 * start and end of a drag, so that its changes stay together. Writing a value can delete the
 * editor, which number boxes guard against with a handle.
 */
#include "ui/NumberPropertyRows.h"

#include "library/core/DeletedAtShutdown.h"
#include "library/gui/Label.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/MouseEvent.h"
#include "library/graphics/Font.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Path.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "ui/MainWindow.h"
#include "ui/PropertyRows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace VOKA;

namespace
{
String numberText(double value)
{
    // Nine significant digits are enough to carry a float there and back unchanged, and they hide
    // the last digits of a double's rounding: 0.1 + 0.2 is written as 0.3. Large numbers turn to
    // exponents, so 1234567890 becomes 1.23456789e+09.
    char text[40];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

/** Splits 12"twelve" into the number and the text shown instead of it. */
double splitValue(const String& value, String& shownText, bool wholeTextWhenPlain)
{
    // In 12"twelve" the quote is at 2 and the length is 10, so the text is taken from 3 up to 9,
    // which drops the closing quote. The max() gives an empty text when nothing follows the first
    // quote. Without a quote, the caller chooses between the whole value and an empty text.
    const int quote = value.indexOfChar('"');
    if (quote >= 0)
    {
        shownText = value.substring(quote + 1, std::max(quote + 1, value.length() - 1));
        return value.substring(0, quote).toDouble();
    }
    shownText = wholeTextWhenPlain ? value : String();
    return value.toDouble();
}

String tipWithHint(Component* editor, const char* suffix, bool allowHint)
{
    String tip;
    if (auto* tc = dynamic_cast<TopicalTipComponent*>(editor->getParentComponent()))
        tip = tc->getTipText();

    // The length test counts the whole tip, and a tip of 40 characters or more gets no hint. The
    // hint goes in front of the first '$', so that the '$' and what follows it stay behind the
    // readable part.
    if (allowHint && tip.length() < 40)
    {
        const String hint = " (press ctrl whist dragging to move more accurately)";
        const int dollar = tip.indexOfChar('$');
        tip = dollar >= 0 ? tip.substring(0, dollar) + hint + tip.substring(dollar) : tip + hint;
    }
    return tip + suffix;
}

// Called at both ends of a drag: the first call separates the drag from earlier changes, the
// second keeps later changes out of it. Without a main window it does nothing.
void startUndo()
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

// Below this a squeezed number box text no longer reads.
constexpr float minimumHorizontalScale = 0.4f;

void drawDropFrame(GraphicsContext& g, const Component& c)
{
    g.setColour(SchemeColours::selectedFilterOutline);
    g.drawRect(0, 0, c.getWidth(), c.getHeight(), 2);
}

struct NumberLookHolder : public DeletedAtShutdown
{
    NumberCompLookAndFeel look;
    static NumberLookHolder*& instance()
    {
        static NumberLookHolder* h = nullptr;
        return h;
    }
    // Clearing the pointer lets a later getInstance() make a new holder instead of returning a
    // look that has been deleted.
    ~NumberLookHolder() override { instance() = nullptr; }
};
} // namespace

//==============================================================================
NumberCompLookAndFeel* NumberCompLookAndFeel::getInstance()
{
    // A reference to the static pointer, so that the assignment below is remembered for the next
    // call. The holder is made on first use and shared by the number boxes.
    auto*& h = NumberLookHolder::instance();
    if (h == nullptr)
        h = new NumberLookHolder();
    return &h->look;
}

void NumberCompLookAndFeel::getSliderColours(Colour& background, Colour& thumb, Colour& textBoxBackground,
                                             Colour& textBoxText, Colour& textBoxHighlight)
{
    background = Colours::transparentBlack;
    thumb = Colours::white;
    textBoxBackground = SchemeColours::valueEntryBoxBackground;
    textBoxText = SchemeColours::valueEntryBoxText;
    textBoxHighlight = SchemeColours::textHighlight;
}

//==============================================================================
NumberComp::NumberComp(double minimum_, double maximum_, double interval_, int editableText, int incrementButtons,
                       float textBoxProportion, int sendRelease_, double skew)
    : Slider(String(), incrementButtons != 0), minimum(minimum_), maximum(maximum_), interval(interval_),
      sendRelease(sendRelease_)
{
    setVisible(true);
    // The box listens to itself: its own changes and drags come back through changeCallback(),
    // startedDragging() and stoppedDragging(), which pass them to the row. The range is not set
    // here but in refresh().
    addListener(this);
    setRelativeDragging(false);
    setTextBoxProportion(std::clamp((double) textBoxProportion, 0.0, 1.0));
    setTextBoxIsEditable(editableText != 0);
    setLookAndFeel(NumberCompLookAndFeel::getInstance());
    setSkewFactor(skew);
}

NumberComp::~NumberComp()
{
    // Gone in the middle of a drag (its panel rebuilt): the drag's undo step
    // ends here, so the next change is not taken into it.
    if (dragUnderWay)
        startUndo();
    removeListener(this);
    setLookAndFeel(nullptr);
}

double NumberComp::readObjectsValue()
{
    auto* row = findOwnerRow(this);
    if (row == nullptr)
        return 0.0;
    // Besides returning the number, this replaces displayText, and some callers want only that
    // effect. A value without a quoted part empties it, so getTextFromValue() falls back to the
    // slider's own format.
    return splitValue(row->getValue(), displayText, false);
}

void NumberComp::refresh()
{
    // The range is set before the value, so that the value is not measured against an earlier
    // range. The text is updated separately because the display text can change while the number
    // stays the same.
    setRange(minimum, maximum, interval);
    setValue(readObjectsValue(), false, false);
    updateText();
}

String NumberComp::getTextFromValue()
{
    const String text = displayText.isNotEmpty() ? displayText : Slider::getTextFromValue();
    // Each new text can have another width, so the font is fitted here as well as in resized().
    fitTextBoxFont(text);
    return text;
}

void NumberComp::fitTextBoxFont(const String& text)
{
    auto* box = getTextBox();
    if (box == nullptr)
        return;

    Font font(box->getFont());
    getLookAndFeel().getSliderFont(font, *this);

    // A display text ("G#5 (#68)") can be wider than the box that suits the
    // number: squeezed, it still reads; cut off, it does not. The label
    // draws from 3 pixels in and keeps its frame clear.
    const int room = box->getWidth() - 6;
    const int width = font.getStringWidth(text);
    // With a box 66 wide the room is 60: a text 100 wide at scale 1 is squeezed to 0.6, while one
    // 200 wide would need 0.3 and stops at the minimum of 0.4. A box with no room keeps the look's
    // font.
    if (room > 0 && width > room)
        font.setHorizontalScale(
            std::max(minimumHorizontalScale, font.getHorizontalScale() * (float) room / (float) width));

    box->setFont(font);
}

void NumberComp::setValueFromText(const String& text)
{
    // Characters that cannot belong to a plain number are dropped, so "1,200 ms" becomes "1200"
    // and "-6.5 dB" becomes "-6.5".
    String kept;
    static const String allowed("0123456789-.");
    for (const char* c = text.toCString(); *c != 0; ++c)
        if (allowed.indexOfChar(*c) >= 0)
            kept += String::charToString(*c);

    // Replaces the old display text before the slider takes the number; otherwise
    // getTextFromValue() would go on showing the words for the previous value.
    displayText = kept;
    Slider::setValueFromText(kept);
}

void NumberComp::changeCallback(void*)
{
    auto* row = findOwnerRow(this);
    if (row == nullptr)
        return;

    String ignored;
    const double objectsValue = splitValue(row->getValue(), ignored, false);
    const double moved = std::abs(getValue() - objectsValue);
    // The object is written only when the box is at least one interval away from it, so a value
    // just loaded from the object is not sent back. With an interval of 5 and an object at 30, 32
    // is not written but 35 is. An interval of 0 lets any difference through.
    if (interval > 0.0 ? moved >= interval : moved > 0.0)
    {
        // Setting the value can rebuild the panel and delete this box, so nothing of it may be
        // used afterwards until the handle has been tested.
        const ComponentHandle<> self(this);
        row->setValue(numberText(getValue()));
        if (!self)
            return;
        // Called for the display text alone: the object may describe its new value in words of its
        // own.
        readObjectsValue();
    }
    updateText();
}

void NumberComp::startedDragging()
{
    // The destructor reads this flag to close the undo step of a drag that never reached its
    // release.
    dragUnderWay = true;
    startUndo();
}

void NumberComp::stoppedDragging()
{
    dragUnderWay = false;
    auto* row = findOwnerRow(this);
    if (row == nullptr)
        return;

    const ComponentHandle<> self(this);
    // The end of the drag is marked by a quoted word after the number, as in 12"release", so an
    // object that asked for it can tell a release from a move.
    if (sendRelease != 0)
        row->setValue(numberText(getValue()) + "\"release\"");
    if (!self)
        return;

    readObjectsValue();
    updateText();
    // Whatever is changed next belongs to a new undo step.
    startUndo();
}

void NumberComp::resized()
{
    // The base class goes first, since the font is fitted to the width of the text box.
    Slider::resized();
    fitTextBoxFont(getTextBox()->getText());
    // Below 160 pixels the box switches to relative dragging and getTipText() leaves out the ctrl
    // hint; at exactly 160 neither applies.
    narrow = getWidth() < 160 ? 1 : 0;
    setRelativeDragging(narrow != 0);
}

String NumberComp::getTipText() { return tipWithHint(this, "$numbercontrol", narrow == 0); }

//==============================================================================
NumberPropertyComponent::NumberPropertyComponent(const String& name, const String& helpText,
                                                 const Array<Selectable*>& items, double minimum_, double maximum_,
                                                 double interval_, int editableText_, int incrementButtons_,
                                                 double labelProportion, int sendRelease_,
                                                 const ReferencePtr<AutomatableParameter>& parameter_,
                                                 float textBoxProportion_, double skew_)
    : LabeledPropertyComponent(name, helpText, items), minimum(minimum_), maximum(maximum_), interval(interval_),
      editableText(editableText_), incrementButtons(incrementButtons_), sendRelease(sendRelease_),
      parameter(parameter_), textBoxProportion(std::clamp(textBoxProportion_, 0.0f, 1.0f)), skew(skew_)
{
    setLabelProportion((float) labelProportion);
    // Built from the members, not the arguments, so the box receives the text box share already
    // clamped to 0 to 1.
    setEditor(new NumberComp(minimum, maximum, interval, editableText, incrementButtons, textBoxProportion, sendRelease,
                             skew));
}

void NumberPropertyComponent::paintAfterChildren(GraphicsContext& g)
{
    // Drawn after the children, so that the frame lies on top of the editor instead of being
    // hidden by it.
    if (isAutomationDragOver())
        drawDropFrame(g, *this);
}

//==============================================================================
EndlessSliderPropertyComponent::EndlessSliderPropertyComponent(const String& name, const String& helpText,
                                                               const Array<Selectable*>& items, double minimum,
                                                               double maximum, double interval, double centreValue,
                                                               double valuePerPixel)
    : LabeledPropertyComponent(name, helpText, items)
{
    auto* box = new NumberComp(minimum, maximum, interval, 0, 0, 0.054f, 0, 1.0);
    setEditor(box);
    // The range is set here without waiting for refresh(), so it is in place before the centre
    // value is given. The last call then replaces the 0.054 passed to the constructor with a text
    // box share of 0.5.
    box->setRange(minimum, maximum, interval);
    box->setSpringLoaded(true, centreValue, valuePerPixel);
    box->setTextBoxProportion(0.5);
}

//==============================================================================
SliderComp::SliderComp(float minimum_, float maximum_, float skew_)
    : Component(String()), minimum(minimum_), maximum(maximum_), skew(skew_)
{
    setVisible(true);
    // paint() brightens the bar under the mouse, so the component has to repaint as the mouse
    // comes and goes.
    setRepaintOnMouseMoves(true);
}

void SliderComp::refresh()
{
    auto* row = findOwnerRow(this);
    String newText;
    // A value without a quoted part is shown whole, unlike in a number box, because this slider
    // has no number format of its own.
    const double number = splitValue(row != nullptr ? row->getValue() : String(), newText, true);

    // a range of a single value has no position along it
    const float range = maximum - minimum;
    // The proportion is linear along the range, with no skew in it: 50 in a range of 0 to 200
    // gives 0.25. Skew is applied only between proportion and pixels. A result that is not finite
    // counts as 0.
    float p = range > 0.0f && std::isfinite(range) ? (float) (number - minimum) / range : 0.0f;
    p = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;

    if (newText != text || p != proportion)
    {
        text = newText;
        proportion = p;
        repaint();
    }
}

void SliderComp::mouseDown(const MouseEvent& e)
{
    // Kept so that mouseDrag() can go back to it when the mouse is pulled far above or below.
    dragStartProportion = proportion;
    lastMouseX = e.x;
}

void SliderComp::mouseDrag(const MouseEvent& e)
{
    auto* row = findOwnerRow(this);
    const int w = getWidth();
    // A move that leaves x unchanged is ignored, so a purely vertical move writes nothing. The
    // negated comparison also turns away a range with a NaN in it.
    if (e.x == lastMouseX || row == nullptr || w <= 0 || !(maximum > minimum))
        return;

    float p = std::clamp((float) e.x / (float) w, 0.0f, 1.0f);
    if (skew != 1.0f)
    {
        // Undoes the power used by getBarWidth(), so that the bar ends under the mouse. With a
        // skew of 0.5, the middle of the slider gives 0.25, which is drawn at the square root of
        // 0.25, again the middle.
        p = std::pow(p, 1.0f / skew);
        p = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
    }

    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        // With a modifier held, the value moves from where it is by a step that grows with the
        // square of the distance since the last move: 1 pixel moves it by about 0.00008, 10 by
        // about 0.0077 and 80 by just under 0.5. Squaring loses the direction, so the sign is put
        // back afterwards.
        const int d = std::clamp(e.x - lastMouseX, -80, 80);
        const float d2 = (float) (d * d);
        float step = (d2 >= 2.0f ? d2 - 1.0f : 1.0f) * 0.5f / 6400.0f;
        if (d < 0)
            step = -step;
        p = std::clamp(proportion + step, 0.0f, 1.0f);
    }
    else if (std::abs(e.getDistanceFromDragStartY()) > 80)
    {
        // More than 80 pixels above or below the start of the drag, the value returns to the one
        // it had there.
        p = dragStartProportion;
    }

    row->setValue(numberText((double) (minimum + (maximum - minimum) * p)));
    lastMouseX = e.x;
    // Reads the value back, so that the bar and text show what the object made of it.
    refresh();
}

int SliderComp::getBarWidth() const
{
    const float shown = skew != 1.0f ? std::pow(proportion, skew) : proportion;
    // Two pixels are held back for the end line that paint() draws after the bar: at a width of
    // 102 a full bar is 100 wide and the line takes the last two.
    return (int) std::lround((float) (getWidth() - 2) * shown);
}

void SliderComp::paint(GraphicsContext& g)
{
    const int h = getHeight();
    Colour bar = SchemeColours::sliderBar;
    // Half as opaque again under the mouse, capped at 1: 0.6 becomes 0.9 and 0.8 becomes 1.
    if (isMouseOverOrDragging())
        bar = bar.withAlpha(std::min(1.0f, bar.getFloatAlpha() * 1.5f));

    const int barWidth = getBarWidth();
    g.setColour(bar);
    g.fillRect(0, 2, barWidth, h - 4);
    g.setColour(Colour(0xdd2222ffu));
    g.fillRect(barWidth, 2, 2, h - 4);

    g.setColour(Colours::black);
    g.setFont(0.6f * (float) h, Font::plain);
    g.drawText(text, 0, 0, getWidth(), h, Justification::centred, true);
}

String SliderComp::getTipText() { return tipWithHint(this, "$slidercontrol", true); }

SliderPropertyComponent::SliderPropertyComponent(const String& name, const String& helpText,
                                                 const Array<Selectable*>& items, double minimum_,
                                                 const ReferencePtr<AutomatableParameter>& parameter_, double maximum_,
                                                 double skew_)
    : LabeledPropertyComponent(name, helpText, items), parameter(parameter_), minimum((float) minimum_),
      maximum((float) maximum_), skew((float) skew_)
{
    setEditor(new SliderComp(minimum, maximum, skew));
    // The slider reads its value through its row, so it is refreshed only after setEditor() has
    // placed it there.
    getSlider()->refresh();
}

void SliderPropertyComponent::paintAfterChildren(GraphicsContext& g)
{
    if (isAutomationDragOver())
        drawDropFrame(g, *this);
}

//==============================================================================
HueComp::HueComp() : Component(String())
{
    shadow.setShadowProperties(3, 0.5f, 0, 0);
    setComponentEffect(&shadow);
    setVisible(true);
}

HueComp::~HueComp()
{
    if (dragUnderWay) // gone mid-drag: its step ends as a release would end it
        startUndo();
    // The shadow is a member and is destroyed before the Component base, so the base must stop
    // pointing at it first.
    setComponentEffect(nullptr);
}

Colour HueComp::currentColour() const
{
    auto* row = findOwnerRow(this);
    // The value is an ARGB colour in hex. With full alpha, such as ff336699, it is too large for a
    // signed 32-bit number, so it is parsed as 64 bits and then cut to 32.
    return row != nullptr ? Colour((uint32) row->getValue().parseHex64()) : SchemeColours::audioStrip;
}

void HueComp::refresh()
{
    const float h = currentColour().getHue();
    if (h != hue)
    {
        hue = h;
        repaint();
    }
}

void HueComp::mouseDown(const MouseEvent&)
{
    // mouseDrag() returns to this hue when the mouse strays too far from the strip.
    previousHue = hue;
    dragUnderWay = true;
    startUndo();
}

void HueComp::mouseUp(const MouseEvent&)
{
    dragUnderWay = false;
    startUndo();
}

void HueComp::mouseDrag(const MouseEvent& e)
{
    const int w = getWidth();
    auto* row = findOwnerRow(this);
    // a strip no wider than its margins has no spectrum to point at
    if (w <= margin || row == nullptr)
        return;

    // Half the margin lies on each side of the spectrum: with 200 pixels between the margins, a
    // point 50 into the spectrum gives 0.25. The limit of 0.99 keeps the right end from reaching
    // 1, which is the same red as 0.
    float h = std::clamp((float) (e.x - margin / 2) / (float) (w - margin), 0.0f, 0.99f);
    if (e.y < -20 || e.y > getHeight() + 20)
        h = previousHue;

    // Only the hue is replaced; the rest comes from the colour the object has now.
    const Colour c = currentColour().withHue(h);
    row->setValue(String::toHex((int) c.getARGB()));
    // Taken as pointed at rather than read back from the stored colour, whose 8-bit channels can
    // shift it slightly.
    hue = h;
    repaint();
}

void HueComp::paint(GraphicsContext& g)
{
    const int w = getWidth(), ht = getHeight();
    if (w <= margin)
        return;

    const int top = (int) std::lround(0.4 * ht);
    // The columns use the same mapping from x to hue as mouseDrag(), so the colour under the
    // pointer is the hue that is picked. Saturation and brightness are fixed here, whatever the
    // object's colour.
    for (int x = w - margin / 2 - 1; x >= margin / 2; --x)
    {
        g.setColour(Colour((float) (x - margin / 2) / (float) (w - margin), 0.6f, 0.7f, 1.0f));
        g.fillRect(x, top, 1, ht - 4 - top);
    }

    // The marker is a triangle pointing down, 14 pixels wide at the top. Its tip reaches 0.7 of
    // the height, inside the strip that begins at 0.4.
    const int mx = margin / 2 + (int) ((float) (w - margin) * hue);
    Path marker;
    marker.startNewSubPath((float) (mx - 7), 2.0f);
    marker.lineTo((float) (mx + 7), 2.0f);
    marker.lineTo((float) mx, 0.7f * (float) ht);
    marker.closeSubPath();
    g.setColour(Colours::white.withAlpha(0.7f));
    g.fillPath(marker, AffineTransform::identity);
}

HuePropertyComponent::HuePropertyComponent(const String& name, const String& helpText, const Array<Selectable*>& items)
    : LabeledPropertyComponent(name, helpText, items)
{
    setEditor(new HueComp());
}

//==============================================================================
WetDryLevelComponent::WetDryLevelComponent(const Array<Selectable*>& items)
    : PropertyComponent("wetdry", "drag left and right to adjust the wet/dry mix levels", items)
{}

void WetDryLevelComponent::refresh()
{
    const float dry = getDryLevel(), wet = getWetLevel();
    if (dry != dryLevel || wet != wetLevel)
    {
        dryLevel = dry;
        wetLevel = wet;
        repaint();
    }
}

void WetDryLevelComponent::mouseMove(const MouseEvent& e)
{
    // 0 is outside, 1 the dry half and 2 the wet half. The middle pixel counts as dry: at a width
    // of 101, x = 50 gives 1 and x = 51 gives 2.
    hoverHalf = 0;
    if (e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight())
        hoverHalf = e.x <= getWidth() / 2 ? 1 : 2;
    repaint();
}

void WetDryLevelComponent::mouseDown(const MouseEvent& e)
{
    // Settles the half from the press itself, in case no move came before it. A drag does not
    // change it, so the level picked here stays the one adjusted even when the mouse crosses the
    // middle.
    mouseMove(e);
    dragStartLevel = std::clamp(hoverHalf == 1 ? getDryLevel() : getWetLevel(), 0.0f, 1.0f);
}

void WetDryLevelComponent::mouseDrag(const MouseEvent& e)
{
    if (hoverHalf != 1 && hoverHalf != 2)
        return;

    // The new level is worked out from the level at the press and the whole distance since, so
    // rounding does not build up from move to move. The distance is added to the fader position,
    // not to the gain: 100 pixels move it by 0.22, and the full travel takes about 455.
    const float pos =
        std::clamp(gainToVolumeFaderPosition(dragStartLevel) + 0.0022f * (float) (e.x - e.getMouseDownX()), 0.0f, 1.0f);
    const float gain = volumeFaderPositionToGain(pos);
    if (hoverHalf == 1)
        setDryLevel(gain);
    else
        setWetLevel(gain);
    refresh();
}

String WetDryLevelComponent::levelText(const char* prefix, float gain)
{
    return String(prefix) + gainToDbString(gain, -96.0f, 1);
}

void WetDryLevelComponent::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    // At a width of 204 each half is 100 wide: the dry frame starts at 1 and the wet one at 102,
    // which leaves a pixel between them. The bars inside are at most 98 wide.
    const int half = (w - 4) / 2;

    g.fillAll(SchemeColours::labelledPropertyBackground);
    g.setColour(Colours::black.withAlpha(0.2f));
    g.drawRect(1, 1, half, h - 2, 1);
    g.drawRect(half + 2, 1, half, h - 2, 1);

    g.setColour(Colour(0xff0000ffu).withAlpha(0.2f));
    // The clamp keeps a gain above 1 inside its frame; the text below still gives the real level.
    g.fillRect(2, 2, (int) ((float) (half - 2) * std::clamp(dryLevel, 0.0f, 1.0f)), h - 4);
    g.fillRect(half + 3, 2, (int) ((float) (half - 2) * std::clamp(wetLevel, 0.0f, 1.0f)), h - 4);

    g.setFont(std::clamp(0.45f * (float) h, 10.0f, 13.0f), Font::plain);
    g.setColour(hoverHalf == 1 ? Colours::red : Colours::black);
    g.drawText(levelText("dry: ", dryLevel), 0, 0, w / 2, h, Justification::centred, true);
    g.setColour(hoverHalf == 2 ? Colours::red : Colours::black);
    // The right half takes w - w / 2, so an odd pixel of width is not lost.
    g.drawText(levelText("wet: ", wetLevel), w / 2, 0, w - w / 2, h, Justification::centred, true);
}
