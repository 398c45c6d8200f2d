/*
 * Shows a modal message with buttons and optional input fields, and returns the number of the
 * chosen button. The add methods and setMessage end in updateLayout, which recomputes the window's
 * size and the place of its children. Clicks arrive through actionCallback, keys through
 * keyPressed and closing through closeRequested, and they end the modal state with a result. Tests
 * can queue answers beforehand: runModal takes one from the queue, records what the alert showed
 * and posts a command that handleCommand turns into a key or button choice. With no answer queued,
 * an installed handler is consulted after a few rounds of posted commands.
 */
#include "library/gui/AlertWindow.h"

#include "library/graphics/Colours.h"
#include "library/graphics/Justification.h"
#include "library/graphics/RectangleList.h"
#include "library/gui/ComboBox.h"
#include "library/gui/Desktop.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/MouseEvent.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

namespace VOKA
{

namespace
{
// One queued reply, either a key or a button named by its text. The fields alternate between
// editor names and the texts to put into them.
struct ScriptedAnswer
{
    int keyCode = 0;
    bool pressesButton = false;
    String buttonText;
    StringArray fields;
};

// Guards both the queue of answers and the list of shown alerts. The handler below is atomic
// instead and is read without the lock.
std::mutex scriptedKeysLock;
std::deque<ScriptedAnswer> scriptedKeys;
std::vector<AlertWindow::ScriptedAlert> scriptedAlertsShown;
std::atomic<AlertWindow::UnansweredAlertHandler> unansweredAlertHandler { nullptr };

// Rounds of the queue an unanswered alert waits through before the handler
// sees it: a test that answers with a posted call may post a few in a row.
constexpr int unansweredCheckRounds = 8;

// Returns false on an empty queue and leaves the answer as it was. Test and removal happen under
// one lock, so two callers cannot take the same answer.
bool popScriptedAnswer(ScriptedAnswer& answer)
{
    const std::lock_guard<std::mutex> sl(scriptedKeysLock);
    if (scriptedKeys.empty())
        return false;
    answer = scriptedKeys.front();
    scriptedKeys.pop_front();
    return true;
}

// Makes a shortcut from the first byte of the label, in lower case: "OK" gives the key 'o'. An
// empty label gives an empty KeyPress.
KeyPress firstLetterKey(const String& buttonText)
{
    if (buttonText.isEmpty())
        return KeyPress();
    // The unsigned cast keeps bytes above 127 from turning into negative key codes.
    int c = (unsigned char) buttonText.toCString()[0];
    if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    return KeyPress(c, ModifierKeys());
}

// Folds A to Z to lower case so that shortcuts differing in case alone count as equal.
int lowerKeyCode(const KeyPress& k)
{
    const int c = k.getKeyCode();
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}
} // namespace

AlertWindow::AlertWindow(const String& title, const String& message, int iconType_)
    : Component(title), backgroundColour(Colour::greyLevel(0.9f)), iconType(iconType_)
{
    setMessage(message);
    setAcceptsKeyboardFocus(false);
    setOpaque(true);

    // If another desktop component is always on top, the alert has to be as well, or it could open
    // behind that component while it blocks input.
    auto& desktop = Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        Component* c = desktop.getComponent(i);
        if (c != nullptr && c != this && c->isAlwaysOnTop())
        {
            setAlwaysOnTop(true);
            break;
        }
    }

    addToDesktop(9);
}

// Custom components belong to the caller, so they are detached before deleteAllChildren deletes
// the children the window created itself.
AlertWindow::~AlertWindow()
{
    for (int i = customComponents.size(); --i >= 0;)
        removeChildComponent(customComponents[i]);

    deleteAllChildren();
}

// The text is cut to maxMessageLength before it is measured, so layout, drawing and describe work
// from the same shortened message.
void AlertWindow::setMessage(const String& message)
{
    text = message.substring(0, maxMessageLength);
    font.setHeight(15.0f);
    textLayout.setText(text, font);
    updateLayout();
    repaint();
}

//==============================================================================
void AlertWindow::addButton(const String& buttonText, int returnValue, const KeyPress& shortcut1,
                            const KeyPress& shortcut2)
{
    auto* b = new AlertWindowTextButton(buttonText, returnValue);
    b->setSize(100, 28);
    // The width has to be final before updateLayout runs, because the button row is summed from
    // these widths.
    b->changeWidthToFitText();
    b->addShortcut(shortcut1);
    b->addShortcut(shortcut2);
    // Connects the click to actionCallback, which finds the button again by its name.
    b->addActionListener(this);
    addVisibleChild(b);
    buttons.add(b);
    updateLayout();
}

void AlertWindow::addTextEditor(const String& name, const String& initialContents)
{
    auto* ed = new AlertWindowTextEditor(name);
    ed->setColours(Colours::black, Colours::white, Colour(0x401111EEu));
    ed->setFont(Font(16.0f, Font::plain));
    ed->setText(initialContents, true);
    // Takes 80 percent of the width the window has now: 350 gives 280. Later layouts move the
    // editor but do not resize it.
    ed->setSize((int) std::lround(0.8 * getWidth()), 22);
    addVisibleChild(ed);
    textEditors.add(ed);
    if (!isOpaque())
        ed->setCachedToImage(true);
    updateLayout();
}

// Searches from the end, so the last added of several editors with the same name is the one
// returned.
AlertWindowTextEditor* AlertWindow::getTextEditor(const String& name) const
{
    for (int i = textEditors.size(); --i >= 0;)
        if (textEditors[i]->getName() == name)
            return textEditors[i];
    return nullptr;
}

// An unknown name gives an empty string, the same as an editor left empty.
String AlertWindow::getTextEditorContents(const String& name) const
{
    if (auto* ed = getTextEditor(name))
        return ed->getText();
    return String();
}

void AlertWindow::addComboBox(const String& name, const StringArray& items)
{
    auto* box = new ComboBox(name);
    for (int i = 0; i < items.size(); ++i)
        box->addItem(items[i], i);
    box->setSelectedItemIndex(0);
    box->setSize((int) std::lround(0.8 * getWidth()), 22);
    addVisibleChild(box);
    comboBoxes.add(box);
    if (!isOpaque())
        box->setCachedToImage(true);
    updateLayout();
}

ComboBox* AlertWindow::getComboBoxComponent(const String& name) const
{
    for (int i = comboBoxes.size(); --i >= 0;)
        if (comboBoxes[i]->getName() == name)
            return comboBoxes[i];
    return nullptr;
}

void AlertWindow::addProgressBarComponent(std::atomic<double>& progressValue)
{
    auto* bar = new AlertWindowProgressBar(progressValue);
    bar->setSize((int) std::lround(0.8 * getWidth()), 22);
    addVisibleChild(bar);
    progressBars.add(bar);
    updateLayout();
}

// The window shows the component without taking ownership, and its size should be set beforehand,
// because the layout reads it here. Null is ignored.
void AlertWindow::addCustomComponent(Component* component)
{
    if (component == nullptr)
        return;
    customComponents.add(component);
    addVisibleChild(component);
    updateLayout();
}

bool AlertWindow::containsAnyExtraComponents() const noexcept
{
    return textEditors.size() + comboBoxes.size() + progressBars.size() + customComponents.size() > 0;
}

//==============================================================================
void AlertWindow::updateLayout()
{
    // The order of steps matters: the text is wrapped first, the box is sized from it, and the
    // children are placed last, since their positions depend on the final width and height.
    const Rectangle screen(getEnclosingScreenArea());

    const int lineWidth = font.getStringWidth(text);
    // The square root lets long messages grow in both directions instead of in width alone. A font
    // height of 15 and a single-line width of 2400 give a root of 189 after truncation, and so a
    // wrap width of 2 * 189 + 300 = 678.
    int wrapWidth = 2 * (int) std::sqrt((double) font.getHeight() * (double) lineWidth) + 300;
    // Caps the wrap at 70 percent of the screen: on a screen 800 wide, the 678 above becomes 560.
    wrapWidth = std::min(wrapWidth, (int) (0.7 * screen.getWidth()));

    const int iconSpace = iconType != 0 ? 80 : 0;
    textLayout.layoutBalanced(wrapWidth,
                              Justification(iconType != 0 ? (Justification::left | Justification::top)
                                                          : (Justification::horizontallyCentred | Justification::top)));

    // Text 300 wide with an icon needs 300 + 80 + 20 = 400; narrower content still gets a box of
    // 350.
    const int boxWidth = std::max(350, textLayout.getWidth() + iconSpace + 20);
    textArea = Rectangle(10, 10, boxWidth - 20, textLayout.getHeight() + 30);

    // The taller allowance of 110 leaves room for the button row under the text.
    int h = textLayout.getHeight() + (buttons.size() > 0 ? 110 : 40);

    // Counts a gap of 16 after each button, the last one included. Two buttons of 100 give 232,
    // and the extra 16 is taken off again when the row is centred.
    int buttonRow = 0;
    for (int i = 0; i < buttons.size(); ++i)
        buttonRow += buttons[i]->getWidth() + 16;

    int w = std::max(boxWidth, 40 + buttonRow);

    // The 40 per field covers its height of 22 and the gap of 10 that placeAbove leaves.
    h += 40 * (textEditors.size() + comboBoxes.size() + progressBars.size());
    for (int i = 0; i < customComponents.size(); ++i)
    {
        w = std::max(w, customComponents[i]->getWidth() + 40);
        h += customComponents[i]->getHeight() + 10;
    }

    // Limits the height to the screen less 50. The children are placed from the bottom up, so when
    // the cap applies, it is the upper ones that move towards the text.
    h = std::min(h, screen.getHeight() - 50);
    setBounds(screen.getX() + (screen.getWidth() - w) / 2, screen.getY() + (screen.getHeight() - h) / 2, w, h);

    // Without buttons, the fields stack upwards from 95 percent of the height.
    int top = (int) (0.95 * h);
    // With a width of 350 and the row of 232, x starts at (350 - 216) / 2 = 67, and the second
    // button ends 67 before the right edge.
    int x = (w - (buttonRow - 16)) / 2;
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* b = buttons[i];
        // Aligns the buttons by their lower edges: a height of 200 and a button 28 high give 190 -
        // 28 = 162.
        const int by = (int) std::lround(0.95 * h) - b->getHeight();
        b->setTopLeftPosition(x, by);
        x += b->getWidth() + 16;
        // Keeps the upper edge of the tallest button, so that the fields above clear the whole
        // row.
        top = i == 0 ? by : std::min(top, by);
    }

    int y = top - 10;
    // Stacks upwards, moving y above the component just placed and its gap. With the top button
    // edge at 162, y starts at 152 and a field 22 high lands at 130.
    auto placeAbove = [&](Component* c) {
        y -= c->getHeight();
        c->setTopLeftPosition((w - c->getWidth()) / 2, y);
        y -= 10;
    };

    // Going backwards while stacking upwards leaves the editors in the order they were added, read
    // from top to bottom. The groups follow the same way, so custom components end up highest and
    // editors nearest the buttons.
    for (int i = textEditors.size(); --i >= 0;)
        placeAbove(textEditors[i]);
    for (int i = comboBoxes.size(); --i >= 0;)
        placeAbove(comboBoxes[i]);
    for (int i = progressBars.size(); --i >= 0;)
        placeAbove(progressBars[i]);
    for (int i = customComponents.size(); --i >= 0;)
        placeAbove(customComponents[i]);
}

//==============================================================================
void AlertWindow::paint(GraphicsContext& g) { getLookAndFeel().drawAlertBox(g, *this, textArea, textLayout); }

AlertWindowTextButton* AlertWindow::findButtonForKey(const KeyPress& key) const
{
    for (int i = buttons.size(); --i >= 0;)
        if (buttons[i]->isRegisteredForShortcut(key))
            return buttons[i];
    return nullptr;
}

// Repeats the conditions of keyPressed and must change together with it. handleCommand relies on
// the answer to avoid sending a scripted key that would leave the alert open.
bool AlertWindow::keyChoosesSomething(const KeyPress& key) const
{
    return findButtonForKey(key) != nullptr || buttons.size() == 0
           || (buttons.size() == 1 && key.getKeyCode() == KeyPress::returnKey);
}

// A shortcut wins first. With no buttons, any key closes the alert with 0; with a single button,
// Return presses it even if it was added without that shortcut.
void AlertWindow::keyPressed(const KeyPress& key)
{
    if (auto* b = findButtonForKey(key))
        b->triggerClick();
    else if (buttons.size() == 0)
        exitModalState(0);
    else if (buttons.size() == 1 && key.getKeyCode() == KeyPress::returnKey)
        buttons[0]->triggerClick();
}

// The message is compared with the button names and the first match supplies the result, so
// buttons with different results need different labels.
void AlertWindow::actionCallback(const String& message)
{
    for (int i = 0; i < buttons.size(); ++i)
    {
        if (buttons[i]->getName() == message)
        {
            Component* host = buttons[i]->getParentComponent();
            if (host != nullptr)
                host->exitModalState(buttons[i]->getReturnValue());
            return;
        }
    }
}

// Closing the window counts as pressing the Escape button and returns its value, or 0 if no button
// has that shortcut.
void AlertWindow::closeRequested()
{
    const auto* escape = findButtonForKey(KeyPress(KeyPress::escapeKey, ModifierKeys()));
    exitModalState(escape != nullptr ? escape->getReturnValue() : 0);
}

// Remembers the grabbed point relative to the window, which mouseDrag keeps under the pointer.
void AlertWindow::mouseDown(const MouseEvent& e)
{
    mouseDownX = e.x;
    mouseDownY = e.y;
}

void AlertWindow::mouseDrag(const MouseEvent& e)
{
    const Rectangle all(Desktop::getInstance().getAllMonitorDisplayAreas().getBounds());
    int nx = getX() + e.x - mouseDownX;
    int ny = getY() + e.y - mouseDownY;
    // Keeps the window inside the bounds of all monitors: from 0 to 1920, a window 400 wide stops
    // at 1520. The maximum is applied last, so a window wider than the area lines up with its left
    // edge.
    nx = std::max(all.getX(), std::min(nx, all.getRight() - getWidth()));
    ny = std::max(all.getY(), std::min(ny, all.getBottom() - getHeight()));
    setTopLeftPosition(nx, ny);
}

// Deals with the two commands that runModal and checkUnanswered post, and passes any other to the
// base class.
void AlertWindow::handleCommand(int commandId)
{
    if (commandId == unansweredCheckCommand)
    {
        checkUnanswered();
        return;
    }
    if (commandId != scriptedKeyCommand)
    {
        Component::handleCommand(commandId);
        return;
    }

    if (scriptedButton.isNotEmpty())
    {
        // Walks the name and text pairs; a last name without a text is ignored, as are names with
        // no editor. The editors are filled before the alert closes, so the code after runModal
        // can read them.
        for (int i = 0; i + 1 < scriptedFields.size(); i += 2)
            if (auto* ed = getTextEditor(scriptedFields[i]))
                ed->setText(scriptedFields[i + 1], true);

        // Ends the modal state with the button's value directly, without a click. If no label
        // matches, the alert closes with 0, so a wrong script cannot leave it waiting.
        for (auto* b : buttons)
        {
            if (b->getName() == scriptedButton)
            {
                exitModalState(b->getReturnValue());
                return;
            }
        }

        exitModalState(0);
        return;
    }

    const KeyPress key(scriptedKey, ModifierKeys());
    if (keyChoosesSomething(key))
        keyPressed(key);
    else
        exitModalState(0);
}

//==============================================================================
void AlertWindow::queueScriptedKey(int keyCode)
{
    ScriptedAnswer answer;
    answer.keyCode = keyCode;

    const std::lock_guard<std::mutex> sl(scriptedKeysLock);
    scriptedKeys.push_back(answer);
}

void AlertWindow::queueScriptedButton(const String& buttonText, const StringArray& fieldNamesAndTexts)
{
    ScriptedAnswer answer;
    answer.pressesButton = true;
    answer.buttonText = buttonText;
    answer.fields = fieldNamesAndTexts;

    const std::lock_guard<std::mutex> sl(scriptedKeysLock);
    scriptedKeys.push_back(answer);
}

void AlertWindow::clearScriptedKeys()
{
    const std::lock_guard<std::mutex> sl(scriptedKeysLock);
    scriptedKeys.clear();
}

int AlertWindow::getNumScriptedAlertsShown()
{
    const std::lock_guard<std::mutex> sl(scriptedKeysLock);
    return (int) scriptedAlertsShown.size();
}

AlertWindow::ScriptedAlert AlertWindow::getScriptedAlertShown(int index)
{
    const std::lock_guard<std::mutex> sl(scriptedKeysLock);
    // The unsigned cast lets one comparison reject negative indexes too: -1 becomes a huge number
    // and gives an empty ScriptedAlert.
    return (unsigned int) index < scriptedAlertsShown.size() ? scriptedAlertsShown[(size_t) index] : ScriptedAlert();
}

void AlertWindow::clearScriptedAlertsShown()
{
    const std::lock_guard<std::mutex> sl(scriptedKeysLock);
    scriptedAlertsShown.clear();
}

int AlertWindow::getNumScriptedKeys()
{
    const std::lock_guard<std::mutex> sl(scriptedKeysLock);
    return (int) scriptedKeys.size();
}

void AlertWindow::setUnansweredAlertHandler(UnansweredAlertHandler handler) { unansweredAlertHandler = handler; }

AlertWindow::UnansweredAlertHandler AlertWindow::getUnansweredAlertHandler() { return unansweredAlertHandler.load(); }

// Reports the message as shortened by setMessage, and the button labels in the order they were
// added.
AlertWindow::ScriptedAlert AlertWindow::describe() const
{
    ScriptedAlert shown;
    shown.title = getName();
    shown.message = text;
    for (auto* b : buttons)
        shown.buttonTexts.add(b->getName());
    return shown;
}

// Posts itself again until the count reaches unansweredCheckRounds: checks 1 to 7 wait, and the
// 8th asks the handler. If the handler returns false, no further check is posted and the alert
// stays open.
void AlertWindow::checkUnanswered()
{
    // Another posted call may have answered the alert in the meantime; then there is nothing left
    // to check.
    if (!isCurrentlyModal())
        return;
    if (++unansweredChecks < unansweredCheckRounds)
    {
        postCommand(unansweredCheckCommand);
        return;
    }
    // The pointer is loaded once, so the one tested is the one called, even if another thread
    // replaces the handler.
    if (auto handler = unansweredAlertHandler.load())
        if (handler(describe()))
            exitModalState(0);
}

// Prepares the scripted answer or the check first and then enters the modal loop. Both are posted
// rather than carried out here, so that they arrive while the alert is modal.
int AlertWindow::runModal()
{
    ScriptedAnswer answer;
    if (popScriptedAnswer(answer))
    {
        const ScriptedAlert shown = describe();
        {
            // popScriptedAnswer has released the lock by now, so it can be taken again for the
            // list of shown alerts.
            const std::lock_guard<std::mutex> sl(scriptedKeysLock);
            scriptedAlertsShown.push_back(shown);
        }

        scriptedKey = answer.keyCode;
        // An empty text tells handleCommand to use the key, so it is cleared for key answers,
        // which also removes a label left from an earlier run.
        scriptedButton = answer.pressesButton ? answer.buttonText : String();
        scriptedFields = answer.fields;
        // A button answer with an empty text still has to dismiss the alert.
        if (answer.pressesButton && scriptedButton.isEmpty())
            scriptedKey = -1;
        postCommand(scriptedKeyCommand);
    }
    else if (unansweredAlertHandler.load() != nullptr)
    {
        // Starts the count afresh, so that running the same alert again waits the full number of
        // rounds.
        unansweredChecks = 0;
        postCommand(unansweredCheckCommand);
    }

    return runModalLoop();
}

// Escape and Return both press the single button, and the result is dropped because there is
// nothing to choose.
void AlertWindow::showMessageBox(int iconType, const String& title, const String& message, const String& buttonText)
{
    AlertWindow alert(title, message, iconType);
    alert.addButton(buttonText, 0, KeyPress(KeyPress::escapeKey, ModifierKeys()),
                    KeyPress(KeyPress::returnKey, ModifierKeys()));
    alert.runModal();
}

bool AlertWindow::showOkCancelBox(int iconType, const String& title, const String& message, const String& button1Text,
                                  const String& button2Text)
{
    AlertWindow alert(title, message, iconType);
    const KeyPress k1(firstLetterKey(button1Text));
    KeyPress k2(firstLetterKey(button2Text));
    // Two labels with the same first letter would compete for one key: with "Continue" and
    // "Cancel", 'c' stays with the first and the second keeps Escape alone.
    if (lowerKeyCode(k1) == lowerKeyCode(k2))
        k2 = KeyPress();

    alert.addButton(button1Text, 1, KeyPress(KeyPress::returnKey, ModifierKeys()), k1);
    alert.addButton(button2Text, 0, KeyPress(KeyPress::escapeKey, ModifierKeys()), k2);
    // The second button, Escape and closing the window all give 0 and so false; the first button
    // gives 1 and so true.
    return alert.runModal() != 0;
}

// Returns 1, 2 or 0 for the three buttons in order. Closing the window gives 0 through the third
// button's Escape.
int AlertWindow::showYesNoCancelBox(int iconType, const String& title, const String& message, const String& button1Text,
                                    const String& button2Text, const String& button3Text)
{
    AlertWindow alert(title, message, iconType);
    const KeyPress k1(firstLetterKey(button1Text));
    KeyPress k2(firstLetterKey(button2Text));
    if (lowerKeyCode(k1) == lowerKeyCode(k2))
        k2 = KeyPress();

    // Return is not bound here, so with three buttons on show it chooses none of them.
    alert.addButton(button1Text, 1, k1);
    alert.addButton(button2Text, 2, k2);
    // The third label gets no letter key, so it cannot clash with the first two.
    alert.addButton(button3Text, 0, KeyPress(KeyPress::escapeKey, ModifierKeys()));
    return alert.runModal();
}

} // namespace VOKA
