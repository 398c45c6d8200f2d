#pragma once

#include "library/core/StringArray.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Path.h"
#include "ui/PropertyComponent.h"

#include <memory>

// The rows for text-like values. Each keeps the options it was built with and
// exchanges its value as text through getValue / setValue.

/** A one- or multi-line text box. */
class StringPropertyComponent : public LabeledPropertyComponent
{
public:
    StringPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                            const VOKA::Array<Selectable*>& items, int multiLine, int readOnly, double labelProportion);

    bool isMultiLine() const noexcept { return multiLine != 0; }
    bool isReadOnly() const noexcept { return readOnly != 0; }

private:
    int multiLine, readOnly;
};

/** A file name with a browse button. */
class FilePropertyComponent : public LabeledPropertyComponent
{
public:
    FilePropertyComponent(const VOKA::String& name, const VOKA::String& helpText, const VOKA::Array<Selectable*>& items,
                          int editable, double labelProportion);

    bool isEditable() const noexcept { return editable != 0; }

private:
    int editable;
};

/** Read-only text in its own colours; without a label it fills the row. */
class TextPropertyComponent : public LabeledPropertyComponent
{
public:
    TextPropertyComponent(const VOKA::String& name, const VOKA::String& helpText, const VOKA::Array<Selectable*>& items,
                          int showLabel, const VOKA::Colour& backgroundColour, const VOKA::Colour& textColour);

    VOKA::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    VOKA::Colour getTextColour() const noexcept { return textColour; }

private:
    VOKA::Colour backgroundColour, textColour;
};

/** One of a list of texts; the value is the chosen text. */
class ChoicePropertyComponent : public LabeledPropertyComponent
{
public:
    ChoicePropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                            const VOKA::Array<Selectable*>& items, const VOKA::StringArray& choices,
                            double labelProportion);

    const VOKA::StringArray& getChoices() const noexcept { return choices; }

private:
    VOKA::StringArray choices;
};

/** A push button (its text is the value; a click sets the value to it) or an
    on/off button (value "1" or "0"). */
class ButtonPropertyComponent : public PropertyComponent
{
public:
    /** A key code of 0 means no shortcut, whatever the modifiers. The shape,
        when given, is handed over to the row. */
    ButtonPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                            const VOKA::Array<Selectable*>& items, const VOKA::Colour& buttonColour,
                            const VOKA::Colour& foregroundColour, int shortcutKeyCode, int shortcutModifiers,
                            int isToggle, int litStyle, const VOKA::Path* shape, double sizeFactor);
    ~ButtonPropertyComponent() override;

    VOKA::Colour getButtonColour() const noexcept { return buttonColour; }
    VOKA::Colour getForegroundColour() const noexcept { return foregroundColour; }
    bool hasShortcut() const noexcept { return shortcutKeyCode != 0; }
    int getShortcutKeyCode() const noexcept { return shortcutKeyCode; }
    int getShortcutModifiers() const noexcept { return shortcutModifiers; }
    bool isToggleButton() const noexcept { return isToggle != 0; }
    bool isLitStyle() const noexcept { return litStyle != 0; }
    const VOKA::Path* getShape() const noexcept { return shape.get(); }
    double getSizeFactor() const noexcept { return sizeFactor; }

    /** What a click does: a plain button sets its shown value again, an
        on/off button sets the opposite of its current state. */
    void click();

private:
    VOKA::Colour buttonColour, foregroundColour;
    int shortcutKeyCode, shortcutModifiers, isToggle, litStyle;
    std::unique_ptr<VOKA::Path> shape;
    double sizeFactor;
};

/** A time shown in the current edit's time format. */
class DurationPropertyComponent : public LabeledPropertyComponent
{
public:
    DurationPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                              const VOKA::Array<Selectable*>& items, int isLength, int allowNegative);

    bool isLength() const noexcept { return length != 0; }
    bool allowsNegative() const noexcept { return allowNegative != 0; }

private:
    int length, allowNegative;
};
