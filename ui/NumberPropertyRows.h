#pragma once

#include "library/gui/DragAndDropContainer.h"
#include "library/gui/DropShadowEffect.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/Slider.h"
#include "model/AutomatableParameter.h"
#include "ui/PropertyComponent.h"

// The rows that edit numbers by dragging. Each editor finds its row as its
// parent and exchanges the value as text through getValue / setValue.

/** The number box look: value entry box colours on a clear track. */
class NumberCompLookAndFeel : public VOKA::LookAndFeel
{
public:
    static NumberCompLookAndFeel* getInstance();

    void getSliderColours(VOKA::Colour& backgroundColour, VOKA::Colour& thumbColour,
                          VOKA::Colour& textBoxBackgroundColour, VOKA::Colour& textBoxTextColour,
                          VOKA::Colour& textBoxHighlightColour) override;
};

/** The number box of number and endless rows. A value read as
    12"twelve" shows "twelve" until a number is typed. */
class NumberComp : public VOKA::Slider, public Refreshable, public VOKA::ChangeListener, public TopicalTipComponent
{
public:
    NumberComp(double minimum, double maximum, double interval, int editableText, int incrementButtons,
               float textBoxProportion, int sendRelease, double skew);
    ~NumberComp() override;

    void refresh() override;
    /** The objects' value as a number; picks up their display text too. */
    double readObjectsValue();

    VOKA::String getTextFromValue() override;
    void setValueFromText(const VOKA::String& text) override;
    void changeCallback(void*) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void resized() override;
    VOKA::String getTipText() override;

    const VOKA::String& getDisplayText() const noexcept { return displayText; }
    bool isNarrow() const noexcept { return narrow != 0; }

private:
    double minimum, maximum, interval;
    VOKA::String displayText;
    int narrow = 0;
    int sendRelease;
    bool dragUnderWay = false;

    /** Narrows the box's font until the text fits, rather than cutting it. */
    void fitTextBoxFont(const VOKA::String& text);
};

/** A number box with drag and optional arrows; takes dropped automation. */
class NumberPropertyComponent : public LabeledPropertyComponent, public AutomationDragDropTarget
{
public:
    NumberPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                            const VOKA::Array<Selectable*>& items, double minimum, double maximum, double interval,
                            int editableText, int incrementButtons, double labelProportion, int sendRelease,
                            const VOKA::ReferencePtr<AutomatableParameter>& parameter, float textBoxProportion,
                            double skew);

    double getMinimum() const noexcept { return minimum; }
    double getMaximum() const noexcept { return maximum; }
    double getInterval() const noexcept { return interval; }
    bool isTextEditable() const noexcept { return editableText != 0; }
    bool hasIncrementButtons() const noexcept { return incrementButtons != 0; }
    bool sendsRelease() const noexcept { return sendRelease != 0; }
    AutomatableParameter* getParameter() const noexcept { return parameter.get(); }
    /** Clamped to 0..1. */
    float getTextBoxProportion() const noexcept { return textBoxProportion; }
    double getSkew() const noexcept { return skew; }
    NumberComp* getNumberBox() const noexcept { return static_cast<NumberComp*>(getEditor()); }

    bool isInterestedInAutomationDrag() override { return parameter != nullptr; }
    AutomatableParameterPtr getDropTarget() override { return parameter; }

    void paintAfterChildren(VOKA::GraphicsContext& g) override;

private:
    double minimum, maximum, interval;
    int editableText, incrementButtons, sendRelease;
    VOKA::ReferencePtr<AutomatableParameter> parameter;
    float textBoxProportion;
    double skew;
};

/** A number box that springs back to its centre value on release. */
class EndlessSliderPropertyComponent : public LabeledPropertyComponent
{
public:
    EndlessSliderPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                                   const VOKA::Array<Selectable*>& items, double minimum, double maximum,
                                   double interval, double centreValue, double valuePerPixel);

    NumberComp* getNumberBox() const noexcept { return static_cast<NumberComp*>(getEditor()); }
};

//==============================================================================
/** The bar of a slider row. */
class SliderComp : public VOKA::Component, public Refreshable, public TopicalTipComponent
{
public:
    SliderComp(float minimum, float maximum, float skew);

    void refresh() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;
    VOKA::String getTipText() override;

    float getProportion() const noexcept { return proportion; }
    const VOKA::String& getText() const noexcept { return text; }
    /** The painted bar's width. */
    int getBarWidth() const;

private:
    float proportion = 0.0f, dragStartProportion = 0.0f;
    VOKA::String text;
    int lastMouseX = 0;
    float minimum, maximum, skew;
};

/** A horizontal bar slider; its range is held in single precision. */
class SliderPropertyComponent : public LabeledPropertyComponent, public AutomationDragDropTarget
{
public:
    SliderPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                            const VOKA::Array<Selectable*>& items, double minimum,
                            const VOKA::ReferencePtr<AutomatableParameter>& parameter, double maximum, double skew);

    float getMinimum() const noexcept { return minimum; }
    float getMaximum() const noexcept { return maximum; }
    float getSkew() const noexcept { return skew; }
    AutomatableParameter* getParameter() const noexcept { return parameter.get(); }
    SliderComp* getSlider() const noexcept { return static_cast<SliderComp*>(getEditor()); }

    bool isInterestedInAutomationDrag() override { return parameter != nullptr; }
    AutomatableParameterPtr getDropTarget() override { return parameter; }

    void paintAfterChildren(VOKA::GraphicsContext& g) override;

private:
    VOKA::ReferencePtr<AutomatableParameter> parameter;
    float minimum, maximum, skew;
};

//==============================================================================
/** The colour hue strip: a spectrum with a marker at the current hue. */
class HueComp : public VOKA::Component, public Refreshable
{
public:
    HueComp();
    ~HueComp() override;

    void refresh() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;

    float getHue() const noexcept { return hue; }

private:
    int margin = 14;
    float hue = 0.0f, previousHue = 0.0f;
    bool dragUnderWay = false;
    VOKA::DropShadowEffect shadow;

    VOKA::Colour currentColour() const;
};

/** The colour hue strip of clip colours. */
class HuePropertyComponent : public LabeledPropertyComponent
{
public:
    HuePropertyComponent(const VOKA::String& name, const VOKA::String& helpText, const VOKA::Array<Selectable*>& items);

    HueComp* getHueStrip() const noexcept { return static_cast<HueComp*>(getEditor()); }
};

//==============================================================================
/** Two level bars side by side, dry at the left and wet at the right, each
    dragged sideways on the volume fader's scale. Subclasses connect the
    levels (linear gains) to their parameters. */
class WetDryLevelComponent : public PropertyComponent, public Refreshable
{
public:
    explicit WetDryLevelComponent(const VOKA::Array<Selectable*>& items);

    virtual float getDryLevel() = 0;
    virtual float getWetLevel() = 0;
    virtual void setWetLevel(float gain) = 0;
    virtual void setDryLevel(float gain) = 0;

    void refresh() override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;

    int getHoverHalf() const noexcept { return hoverHalf; }
    static VOKA::String levelText(const char* prefix, float gain);

private:
    int hoverHalf = 0;
    float dragStartLevel = 0.0f, wetLevel = 0.0f, dryLevel = 0.0f;
};
