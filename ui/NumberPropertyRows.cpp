#include "ui/NumberPropertyRows.h"

#include <algorithm>

using namespace VOKA;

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
}

//==============================================================================
SliderPropertyComponent::SliderPropertyComponent(const String& name, const String& helpText,
                                                 const Array<Selectable*>& items, double minimum_,
                                                 const ReferencePtr<AutomatableParameter>& parameter_, double maximum_,
                                                 double skew_)
    : LabeledPropertyComponent(name, helpText, items), parameter(parameter_), minimum((float) minimum_),
      maximum((float) maximum_), skew((float) skew_)
{}

//==============================================================================
HuePropertyComponent::HuePropertyComponent(const String& name, const String& helpText, const Array<Selectable*>& items)
    : LabeledPropertyComponent(name, helpText, items)
{}
