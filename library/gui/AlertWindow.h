#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/Array.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/graphics/Rectangle.h"
#include "library/graphics/TextLayout.h"
#include "library/gui/AlertWindowComponents.h"
#include "library/gui/Component.h"
#include "library/gui/KeyPress.h"

#include <atomic>

namespace VOKA
{

class ComboBox;

/** The modal message box: title, wrapped message, optional icon, a row of
    buttons with return values and shortcut keys, and optional editors,
    combo boxes, progress bars and custom components stacked above the buttons. */
class AlertWindow : public Component, public ActionListener
{
public:
    enum
    {
        maxMessageLength = 2048
    };

    AlertWindow(const String& title, const String& message, int iconType);
    ~AlertWindow() override;

    void setMessage(const String& message);
    const String& getMessage() const noexcept { return text; }
    int getIconType() const noexcept { return iconType; }
    const Rectangle& getTextArea() const noexcept { return textArea; }
    const Colour& getBackgroundColour() const noexcept { return backgroundColour; }

    void addButton(const String& text, int returnValue, const KeyPress& shortcut1 = KeyPress(),
                   const KeyPress& shortcut2 = KeyPress());
    int getNumButtons() const noexcept { return buttons.size(); }
    AlertWindowTextButton* getButton(int index) const noexcept { return buttons[index]; }

    void addTextEditor(const String& name, const String& initialContents);
    String getTextEditorContents(const String& name) const;
    AlertWindowTextEditor* getTextEditor(const String& name) const;

    /** The items get the ids 0, 1, 2 ... in order; the first one is selected. */
    void addComboBox(const String& name, const StringArray& items);
    /** The last-added combo box with that name, or null. */
    ComboBox* getComboBoxComponent(const String& name) const;

    /** The value may be written by another thread; the bar polls it on the
        message thread. It must outlive the window. */
    void addProgressBarComponent(std::atomic<double>& progressValue);
    AlertWindowProgressBar* getProgressBar(int index) const noexcept { return progressBars[index]; }

    /** The component stays owned by the caller. */
    void addCustomComponent(Component* component);

    bool containsAnyExtraComponents() const noexcept;

    void paint(GraphicsContext& g) override;
    void keyPressed(const KeyPress& key) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void actionCallback(const String& message) override;
    void handleCommand(int commandId) override;
    /** Ends the run as escape does: with its button's value, else 0. The
        caller owns the window. */
    void closeRequested() override;

    //==============================================================================
    /** One button; returns 0. */
    static void showMessageBox(int iconType, const String& title, const String& message, const String& buttonText);
    /** True for button 1. */
    static bool showOkCancelBox(int iconType, const String& title, const String& message, const String& button1Text,
                                const String& button2Text);
    /** 1, 2, or 0 for button 3. */
    static int showYesNoCancelBox(int iconType, const String& title, const String& message, const String& button1Text,
                                  const String& button2Text, const String& button3Text);

    /** Runs the alert modally and returns the chosen button's value. Code
        that builds its own alert (custom buttons, text fields) runs it with
        this, so that scripted answers reach it as they reach the static boxes. */
    int runModal();

    /** Test hook: the next alerts run through runModal (the static boxes
        included) answer these, one per alert, in order, instead of waiting
        for the user. A key that chooses nothing dismisses the alert with 0. */
    static void queueScriptedKey(int keyCode);
    /** An answer that first fills text fields (pairs of field name and text,
        fields that do not exist are skipped), then presses the button with
        that text; no such button dismisses the alert with 0. */
    static void queueScriptedButton(const String& buttonText, const StringArray& fieldNamesAndTexts = StringArray());
    static void clearScriptedKeys();
    static int getNumScriptedKeys();

    /** What each alert that took a scripted answer showed. */
    struct ScriptedAlert
    {
        String title, message;
        StringArray buttonTexts;
    };
    static int getNumScriptedAlertsShown();
    static ScriptedAlert getScriptedAlertShown(int index);
    static void clearScriptedAlertsShown();

    /** Test hook: an alert run through runModal with no scripted answer,
        still waiting once what was queued before it (and a few rounds of what
        that queued) has been handled, is handed to this; true dismisses it
        with 0. Nothing else would answer it on a queue with no user. */
    using UnansweredAlertHandler = bool (*)(const ScriptedAlert& alert);
    static void setUnansweredAlertHandler(UnansweredAlertHandler handler);
    static UnansweredAlertHandler getUnansweredAlertHandler();

private:
    String text;
    TextLayout textLayout;
    Colour backgroundColour;
    int iconType = 0;
    int mouseDownX = 0, mouseDownY = 0;
    Rectangle textArea;
    Array<AlertWindowTextButton*> buttons;
    Array<AlertWindowTextEditor*> textEditors;
    Array<ComboBox*> comboBoxes;
    Array<AlertWindowProgressBar*> progressBars;
    Array<Component*> customComponents;
    Font font { 12.0f, Font::plain };
    int scriptedKey = 0;
    String scriptedButton;
    StringArray scriptedFields;
    int unansweredChecks = 0;

    enum
    {
        scriptedKeyCommand = 0x10004001,
        unansweredCheckCommand = 0x10004002
    };

    ScriptedAlert describe() const;
    void checkUnanswered();

    void updateLayout();
    AlertWindowTextButton* findButtonForKey(const KeyPress& key) const;
    bool keyChoosesSomething(const KeyPress& key) const;

    AlertWindow(const AlertWindow&) = delete;
    AlertWindow& operator=(const AlertWindow&) = delete;
};

} // namespace VOKA
