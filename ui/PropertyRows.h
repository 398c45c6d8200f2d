#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/StringArray.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Path.h"
#include "library/gui/ComboBox.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/TextEditor.h"
#include "ui/FilePathEditorComponent.h"
#include "ui/PropertyComponent.h"
#include "ui/StandardButton.h"
#include "ui/TimeCodeComponent.h"

// The rows for text-like values. Each row's editor finds the row as its
// parent and exchanges the value as text only through getValue / setValue;
// outside a row an editor reads an empty value and writes nothing.

/** The row an editor sits in, or null. */
PropertyComponent* findOwnerRow(const VOKA::Component* editor);

/** One undo step around a write: the row's value, when the editor is in a row. */
void setValueAsOneUndoStep(VOKA::Component* editor, const VOKA::String& value);

/** The font height of a text row: 0.6 of the editor height over the row's cell
    rows, so a tall row keeps a one-row font, within 6..15. */
float rowFontHeight(const VOKA::Component* editor, int height);

//==============================================================================
/** The text box of a text row: writes when it loses the focus or on return,
    as one undo step, and only a text that differs from the objects' value. */
class StringPropComp : public VOKA::TextEditor, public Refreshable, public VOKA::TextEditorListener
{
public:
    StringPropComp(int multiLine, int readOnly, int maxLength);
    ~StringPropComp() override;

    void refresh() override;
    void commit();

    void textEditorTextChanged(VOKA::TextEditor&) override {}
    void textEditorReturnKeyPressed(VOKA::TextEditor&) override;
    void textEditorEscapeKeyPressed(VOKA::TextEditor&) override;

    void focusLost() override;
    void resized() override;
    void lookChanged() override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;

private:
    int multiLine;
    void applyColours();
};

/** The file name box of a file row. */
class FilePropComp : public StringPropComp
{
public:
    explicit FilePropComp(int editable) : StringPropComp(0, editable == 0 ? 1 : 0, 0) {}
};

class StringPropertyComponent : public LabeledPropertyComponent
{
public:
    StringPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                            const VOKA::Array<Selectable*>& items, int multiLine, int readOnly, double labelProportion);

    bool isMultiLine() const noexcept { return multiLine != 0; }
    bool isReadOnly() const noexcept { return readOnly != 0; }
    StringPropComp* getTextBox() const noexcept { return static_cast<StringPropComp*>(getEditor()); }

private:
    int multiLine, readOnly;
};

/** A file name with a square browse button at the right. */
class FilePropertyComponent : public LabeledPropertyComponent, public VOKA::ActionListener
{
public:
    FilePropertyComponent(const VOKA::String& name, const VOKA::String& helpText, const VOKA::Array<Selectable*>& items,
                          int editable, double labelProportion);
    ~FilePropertyComponent() override;

    bool isEditable() const noexcept { return editable != 0; }
    FilePropComp* getTextBox() const noexcept { return static_cast<FilePropComp*>(getEditor()); }
    StandardButton* getBrowseButton() const noexcept { return browseButton; }

    void actionCallback(const VOKA::String& message) override;
    void resized() override;

private:
    int editable;
    StandardButton* browseButton = nullptr;
};

//==============================================================================
/** The folder list editor inside a folder-list row. */
class FilePathPropComp : public FilePathEditorComponent, public VOKA::ChangeListener, public Refreshable
{
public:
    FilePathPropComp();
    ~FilePathPropComp() override;

    void refresh() override;
    void changeCallback(void* source) override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;
};

/** A list of folders, kept as one ";"-joined text. */
class FilePathPropertyComponent : public LabeledPropertyComponent
{
public:
    FilePathPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                              const VOKA::Array<Selectable*>& items);

    FilePathPropComp* getPathEditor() const noexcept { return static_cast<FilePathPropComp*>(getEditor()); }
};

//==============================================================================
/** Read-only text in its own colours. */
class TextComp : public VOKA::Component, public Refreshable
{
public:
    TextComp(const VOKA::Colour& backgroundColour, const VOKA::Colour& textColour);

    void refresh() override;
    void paint(VOKA::GraphicsContext& g) override;

    const VOKA::String& getText() const noexcept { return text; }
    /** True when the text is laid out over several lines at this height. */
    bool isMultiLineAtCurrentSize() const;
    /** The lines drawn when the text takes several lines at this size. */
    VOKA::StringArray getLines() const;

private:
    VOKA::String text;
    VOKA::Colour backgroundColour, textColour;
};

/** Read-only text in its own colours; without a label it fills the row. */
class TextPropertyComponent : public LabeledPropertyComponent
{
public:
    TextPropertyComponent(const VOKA::String& name, const VOKA::String& helpText, const VOKA::Array<Selectable*>& items,
                          int showLabel, const VOKA::Colour& backgroundColour, const VOKA::Colour& textColour);

    VOKA::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    VOKA::Colour getTextColour() const noexcept { return textColour; }
    TextComp* getTextComp() const noexcept { return static_cast<TextComp*>(getEditor()); }

private:
    VOKA::Colour backgroundColour, textColour;
};

//==============================================================================
/** The drop-down look of the choice rows, in the value entry box colours. */
class OptionCompLookAndFeel : public VOKA::LookAndFeel
{
public:
    static OptionCompLookAndFeel* getInstance();

    void getComboBoxColours(VOKA::Colour& backgroundColour, VOKA::Colour& textColour, VOKA::Colour& outlineColour,
                            VOKA::Colour& buttonDownColour, VOKA::Colour& listBackgroundColour,
                            VOKA::Colour& listTextColour, VOKA::Colour& listHighlightColour) override;
};

/** The drop-down list of a choice row: writes the chosen text. */
class OptionComp : public VOKA::ComboBox, public Refreshable, public VOKA::ActionListener
{
public:
    explicit OptionComp(const VOKA::StringArray& choices);
    ~OptionComp() override;

    void refresh() override;
    void actionCallback(const VOKA::String& message) override;
};

/** One of a list of texts; the value is the chosen text. */
class ChoicePropertyComponent : public LabeledPropertyComponent
{
public:
    ChoicePropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                            const VOKA::Array<Selectable*>& items, const VOKA::StringArray& choices,
                            double labelProportion);

    const VOKA::StringArray& getChoices() const noexcept { return choices; }
    OptionComp* getList() const noexcept { return static_cast<OptionComp*>(getEditor()); }

private:
    VOKA::StringArray choices;
};

//==============================================================================
/** The button of a button row: a plain button shows and sends the objects'
    value, a toggle or lit button shows and flips "0" / "1". */
class ButtonComp : public StandardButton, public Refreshable, public SelectableListener
{
public:
    ButtonComp(const VOKA::Array<Selectable*>& items, const VOKA::String& propertyName, const VOKA::String& helpText,
               const VOKA::Colour& buttonColour, const VOKA::Colour& foregroundColour, VOKA::Path* shape, int isToggle,
               int litStyle, double sizeFactor);
    ~ButtonComp() override;

    void refresh() override;
    void clicked() override;

    void selectableObjectChanged(Selectable*) override { refresh(); }
    void selectableObjectAboutToBeDeleted(Selectable* object) override { items.removeValue(object); }

    int getNumObjects() const noexcept { return items.size(); }

private:
    VOKA::Array<Selectable*> items;
    VOKA::String propertyName, helpTextCopy;
    int isToggle, litStyle;
};

/** A push button (its text is the value; a click sets the value to it) or an
    on/off button (value "1" or "0"). */
class ButtonPropertyComponent : public PropertyComponent
{
public:
    /** A key code of 0 means no shortcut, whatever the modifiers. The shape,
        when given, is handed over to the button. */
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
    double getSizeFactor() const noexcept { return sizeFactor; }
    /** The shape the button draws (owned by the button), or null. */
    const VOKA::Path* getShape() const noexcept { return shape; }
    ButtonComp* getButton() const noexcept { return button; }

    /** What a click of the button does. */
    void click();

    void refresh() override;
    void resized() override;

private:
    VOKA::Colour buttonColour, foregroundColour;
    int shortcutKeyCode, shortcutModifiers, isToggle, litStyle;
    const VOKA::Path* shape;
    double sizeFactor;
    ButtonComp* button = nullptr;
};

//==============================================================================
/** The time display of a time row, in the current edit's format. */
class DurationComp : public TimeCodeComponent, public Refreshable
{
public:
    DurationComp(int isLength, int allowNegative);

    void refresh() override;
    void valueChanged() override;
    void dragStarted() override;
    void dragEnded() override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;
};

/** A time shown in the current edit's time format. */
class DurationPropertyComponent : public LabeledPropertyComponent
{
public:
    DurationPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                              const VOKA::Array<Selectable*>& items, int isLength, int allowNegative);

    bool isLength() const noexcept { return length != 0; }
    bool allowsNegative() const noexcept { return allowNegative != 0; }
    DurationComp* getTimeCode() const noexcept { return static_cast<DurationComp*>(getEditor()); }

private:
    int length, allowNegative;
};
