#pragma once

#include "model/AutomatableParameter.h"
#include "ui/PropertyComponent.h"

// The rows that edit numbers by dragging. Each keeps the options it was built
// with and exchanges its value as text through getValue / setValue.

/** A number box with drag and optional arrows. */
class NumberPropertyComponent : public LabeledPropertyComponent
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

private:
    double minimum, maximum, interval;
    int editableText, incrementButtons, sendRelease;
    VOKA::ReferencePtr<AutomatableParameter> parameter;
    float textBoxProportion;
    double skew;
};

/** A horizontal bar slider; its range is held in single precision. */
class SliderPropertyComponent : public LabeledPropertyComponent
{
public:
    SliderPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                            const VOKA::Array<Selectable*>& items, double minimum,
                            const VOKA::ReferencePtr<AutomatableParameter>& parameter, double maximum, double skew);

    float getMinimum() const noexcept { return minimum; }
    float getMaximum() const noexcept { return maximum; }
    float getSkew() const noexcept { return skew; }
    AutomatableParameter* getParameter() const noexcept { return parameter.get(); }

private:
    VOKA::ReferencePtr<AutomatableParameter> parameter;
    float minimum, maximum, skew;
};

/** The colour hue strip of clip colours. */
class HuePropertyComponent : public LabeledPropertyComponent
{
public:
    HuePropertyComponent(const VOKA::String& name, const VOKA::String& helpText, const VOKA::Array<Selectable*>& items);
};
