#pragma once

#include "library/core/StringArray.h"
#include "library/core/Timer.h"
#include "library/gui/DialogWindow.h"
#include "model/Selectable.h"
#include "ui/PropertySet.h"

class PropertyPanel;

/** The class of every dialogue box: its rows are a copy of the box's own. */
class StandardDialogueBoxClass : public SelectableClass
{
public:
    StandardDialogueBoxClass() : SelectableClass("dialogue box") {}
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
};

/** The area of a dialogue box: its panel above a strip showing the help text
    of whatever the mouse is over. */
class DialogueContentPane : public VOKA::Component, public VOKA::Timer
{
public:
    DialogueContentPane();
    ~DialogueContentPane() override;

    const VOKA::String& getTipText() const noexcept { return tipText; }
    /** What the strip draws: the tip before its "$", with the platform
        sections and key placeholders resolved. */
    VOKA::String getShownTipText() const;
    int getTipHeight() const noexcept { return tipHeight; }

    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void timerTick() override;

    /** Looks at the component under the mouse now; the timer does this every 150 ms. */
    void updateTipText();

private:
    int tipHeight = 18;
    VOKA::String tipText;
    VOKA::Component* lastComponentUnderMouse = nullptr;
};

/** The base of the modal dialogue boxes: a selectable whose rows edit the box
    itself, shown in a property panel. A subclass adds its rows with the
    builders, answers their values in setPropertyValue / getPropertyValue,
    ends the dialogue with exitModalState from a button, and calls runModal.

    In tests the run takes scripted answers instead of the user (keys, or
    values typed into rows followed by a button), one after another while the
    box stays open; a run that runs out of answers ends with 0. */
class StandardDialogueBox : public VOKA::DialogWindow, public Selectable
{
public:
    StandardDialogueBox(const char* title, int numColumns, int numRows);
    ~StandardDialogueBox() override;

    SelectableClass* getSelectableClass() override { return dialogueClass.get(); }
    VOKA::String getSelectableDescription() override { return getName(); }

    //==============================================================================
    void addStringProperty(const char* name, const char* helpText, int x, int y, int width, int height, int multiLine,
                           int readOnly);
    void addChoiceProperty(const char* name, const VOKA::StringArray& choices, const char* helpText, int x, int y,
                           int width, int height, double labelProportion);
    void addButtonProperty(const char* name, const char* helpText, const VOKA::Colour& buttonColour, int x, int y,
                           int width, int height, int shortcutKeyCode, int shortcutModifiers);
    void addNumberProperty(const char* name, const char* helpText, int x, int y, int width, int height, double minimum,
                           double maximum, double interval, int editableText, int incrementButtons,
                           double labelProportion, int sendRelease, const AutomatableParameterPtr& parameter,
                           float textBoxProportion, double skew);
    void addTextProperty(const char* name, const char* helpText, int x, int y, int width, int height, int showLabel,
                         const VOKA::Colour& backgroundColour, const VOKA::Colour& textColour);
    void addToggleButtonProperty(const char* name, const char* helpText, const VOKA::Colour& buttonColour, int x, int y,
                                 int width, int height);
    void addFileProperty(const char* name, const char* helpText, int x, int y, int width, int height, int editable);
    void addProperty(const PropertyComponentPtr& row, int x, int y, int width, int height);

    void clearProperties();
    const PropertySet& getProperties() const noexcept { return *properties; }

    /** Shows the rows added so far in a new panel, replacing any earlier one. */
    void createPropertyPanel();
    PropertyPanel* getPanel() const noexcept { return panel; }
    DialogueContentPane* getContentPane() const noexcept { return contentPane; }

    /** Centres the box at the size (kept 16 pixels inside the area that holds
        it), runs it modally and returns the value it was ended with. */
    int runModal(int width, int height);

    //==============================================================================
    /** A button row whose shortcut matches clicks; escape closes with 0. */
    void keyPressed(const VOKA::KeyPress& key) override;
    /** The window's close button ends the run with 0; the caller owns the box. */
    void closeButtonPressed() override;
    void handleCommand(int commandId) override;

    /** Test hook: the next answer is this key. A key that chooses nothing
        ends the run with 0. */
    static void queueScriptedKey(int keyCode, int modifierFlags = 0);
    /** Test hook: the next answer sets the rows named in the pairs (name,
        text; rows that do not exist are skipped), then clicks the button row
        of that name; with no such button the run ends with 0. */
    static void queueScriptedButton(const VOKA::String& buttonName,
                                    const VOKA::StringArray& rowNamesAndTexts = VOKA::StringArray());
    static void clearScriptedKeys();
    static int getNumScriptedKeys();

private:
    std::unique_ptr<StandardDialogueBoxClass> dialogueClass;
    std::unique_ptr<PropertySet> properties;
    PropertyPanel* panel = nullptr;
    DialogueContentPane* contentPane = nullptr;
    int numRows, numColumns;

    enum
    {
        scriptedAnswerCommand = 0x10004002
    };

    bool runScriptedAnswer();
    bool clickButtonRow(const VOKA::String& name);
};
