#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/core/Types.h"
#include "library/gui/Component.h"
#include "library/gui/DropShadowEffect.h"
#include "library/gui/TextEditor.h"

namespace VOKA
{

class Label;
class ArrowButton;

/** A horizontal value control: a text box at the left, then either a track
    with a thumb or a pair of increment buttons. Values are clamped to the
    range and snapped to the interval. */
class Slider : public Component, public ChangeBroadcaster, public ActionListener, public TextEditorListener
{
public:
    Slider(const String& name, bool hasIncDecButtons);
    ~Slider() override;

    virtual void setValueFromText(const String& text);
    virtual void startedDragging() {}
    virtual void stoppedDragging() {}
    virtual String getTextFromValue();

    void textEditorTextChanged(TextEditor&) override;
    void textEditorReturnKeyPressed(TextEditor&) override;
    void textEditorEscapeKeyPressed(TextEditor&) override;
    void actionCallback(const String& message) override;

    void setRange(double newMinimum, double newMaximum, double newInterval);
    void setValue(double newValue, bool sendUpdateMessage, bool sendMessageSynchronously);
    void updateText();
    void setTextBoxIsEditable(bool shouldBeEditable);
    void setRelativeDragging(bool shouldBeRelative) { relativeDragging = shouldBeRelative; }
    void setSkewFactor(double factor) { skewFactor = factor; }
    void setSpringLoaded(bool isSpringLoaded, double newRestValue, double newValuePerPixel);
    void setTextBoxProportion(double proportion);

    double getValue() const noexcept { return value; }
    double getMinimum() const noexcept { return minimum; }
    double getMaximum() const noexcept { return maximum; }
    double getInterval() const noexcept { return interval; }
    double getSkewFactor() const noexcept { return skewFactor; }
    int getNumDecimalPlaces() const noexcept { return numDecimalPlaces; }
    int getTrackStart() const noexcept { return trackStart; }
    int getTrackEnd() const noexcept { return trackEnd; }
    double getValueWhenLastDragged() const noexcept { return valueWhenLastDragged; }
    Label* getTextBox() const noexcept { return textBox; }
    ArrowButton* getUpButton() const noexcept { return upButton; }
    ArrowButton* getDownButton() const noexcept { return downButton; }

    /** The value snapped and clamped as setValue would store it. */
    double constrainValue(double newValue) const;
    /** Track x of the thumb for the current value. */
    float getThumbPosition() const;
    /** Decimals shown for a snapping interval; 64-bit so large intervals work. */
    static int decimalPlacesForInterval(double interval);
    /** The number at the start of the text; 0 when there is none. */
    static double parseLeadingNumber(const String& text);

    void lookChanged() override;
    void resized() override;
    void paint(GraphicsContext& g) override;
    void mouseEnter(const MouseEvent& e) override;
    void mouseExit(const MouseEvent& e) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    void mouseDoubleClick(const MouseEvent& e) override;
    void mouseWheelMove(const MouseEvent& e, float increment) override;

private:
    /** Reads the box through setValueFromText; false when that deleted the slider. */
    bool commitTextBox();
    bool textBoxHasFocus() const;

    double value = 0.0, minimum = 0.0, maximum = 10.0, interval = 0.0;
    double valueWhenLastDragged = 0.0, skewFactor = 1.0;
    double restValue = 0.0, valuePerPixel = 0.0;
    int32 numDecimalPlaces = 7;
    int32 lastMouseX = 0, trackStart = 50, trackEnd = 0;
    float textBoxProportion = 0.3f;
    DropShadowEffect shadow;
    bool hasIncDecButtons = false, relativeDragging = false, springLoaded = false, committingText = false;
    Label* textBox = nullptr;
    ArrowButton* upButton = nullptr;
    ArrowButton* downButton = nullptr;
};

} // namespace VOKA
