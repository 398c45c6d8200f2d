#include "ui/PropertyRows.h"

using namespace VOKA;

StringPropertyComponent::StringPropertyComponent(const String& name, const String& helpText,
                                                 const Array<Selectable*>& items, int multiLine_, int readOnly_,
                                                 double labelProportion)
    : LabeledPropertyComponent(name, helpText, items), multiLine(multiLine_), readOnly(readOnly_)
{
    setLabelProportion((float) labelProportion);
}

//==============================================================================
FilePropertyComponent::FilePropertyComponent(const String& name, const String& helpText,
                                             const Array<Selectable*>& items, int editable_, double labelProportion)
    : LabeledPropertyComponent(name, helpText, items), editable(editable_)
{
    setLabelProportion((float) labelProportion);
}

//==============================================================================
TextPropertyComponent::TextPropertyComponent(const String& name, const String& helpText,
                                             const Array<Selectable*>& items, int showLabel, const Colour& background,
                                             const Colour& text)
    : LabeledPropertyComponent(name, helpText, items), backgroundColour(background), textColour(text)
{
    if (showLabel == 0)
        setLabelProportion(0.0f);
}

//==============================================================================
ChoicePropertyComponent::ChoicePropertyComponent(const String& name, const String& helpText,
                                                 const Array<Selectable*>& items, const StringArray& choices_,
                                                 double labelProportion)
    : LabeledPropertyComponent(name, helpText, items), choices(choices_)
{
    setLabelProportion((float) labelProportion);
}

//==============================================================================
ButtonPropertyComponent::ButtonPropertyComponent(const String& name, const String& helpText,
                                                 const Array<Selectable*>& items, const Colour& buttonColour_,
                                                 const Colour& foregroundColour_, int keyCode, int modifiers,
                                                 int isToggle_, int litStyle_, const Path* shape_, double sizeFactor_)
    : PropertyComponent(name, helpText, items), buttonColour(buttonColour_), foregroundColour(foregroundColour_),
      shortcutKeyCode(keyCode), shortcutModifiers(keyCode != 0 ? modifiers : 0), isToggle(isToggle_),
      litStyle(litStyle_), shape(const_cast<Path*>(shape_)), sizeFactor(sizeFactor_)
{}

ButtonPropertyComponent::~ButtonPropertyComponent() = default;

void ButtonPropertyComponent::click()
{
    if (isToggle != 0 || litStyle != 0)
        setValue(getValue().toInt() != 0 ? "0" : "1");
    else
        setValue(getValue());
}

//==============================================================================
DurationPropertyComponent::DurationPropertyComponent(const String& name, const String& helpText,
                                                     const Array<Selectable*>& items, int isLength_, int allowNegative_)
    : LabeledPropertyComponent(name, helpText, items), length(isLength_), allowNegative(allowNegative_)
{}
