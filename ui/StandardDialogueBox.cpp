/*
 * Runs modal boxes made of property rows that edit the box itself. The builders fill a
 * PropertySet, then runModal makes a panel from it, centres the window and stays in the modal loop
 * until exitModalState ends it. Meanwhile a timer on the content pane keeps the help strip in step
 * with the mouse. Scripted answers wait in one queue shared by all boxes; a command posted to the
 * box takes them one at a time from inside the loop.
 */
#include "ui/StandardDialogueBox.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/Desktop.h"
#include "misc/ColourScheme.h"
#include "misc/Log.h"
#include "ui/MainWindow.h"
#include "ui/PopupHelp.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"

#include <algorithm>
#include <deque>
#include <mutex>

using namespace VOKA;

namespace
{
// One of two kinds of answer: a key press, or, when pressesButton is set, texts for some rows
// followed by a click on a button row.
struct ScriptedAnswer
{
    KeyPress key;
    bool pressesButton = false;
    String buttonName;
    // Alternates row name and text, so entries 0 and 1 belong together, then 2 and 3.
    StringArray rows;
};

std::mutex scriptedAnswersLock;
// First in, first out across all boxes: when a scripted button opens a second dialogue, that one
// takes the answers next in line.
std::deque<ScriptedAnswer> scriptedAnswers;

bool popScriptedAnswer(ScriptedAnswer& answer)
{
    const std::lock_guard<std::mutex> sl(scriptedAnswersLock);
    if (scriptedAnswers.empty())
        return false;
    // Copied before pop_front, which destroys the element that front() refers to. Both happen
    // under one lock, so no two callers get the same answer.
    answer = scriptedAnswers.front();
    scriptedAnswers.pop_front();
    return true;
}
} // namespace

//==============================================================================
PropertySet StandardDialogueBoxClass::getPropertyList(const Array<Selectable*>& items)
{
    // Only the first item is looked at. Anything but a dialogue box, or an empty list, gets a set
    // made from just the class name and the items.
    if (auto* box = items.size() > 0 ? dynamic_cast<StandardDialogueBox*>(items[0]) : nullptr)
        return box->getProperties();
    return PropertySet(getClassName(), items);
}

//==============================================================================
DialogueContentPane::DialogueContentPane() : Component("dialogue content") { startTimer(150); }

DialogueContentPane::~DialogueContentPane()
{
    // Stopped first, so that no tick goes looking at the children while they are being deleted.
    stopTimer();
    deleteAllChildren();
}

void DialogueContentPane::resized()
{
    // Child 0 is the panel, as createPropertyPanel removes all children before adding it. A pane
    // 10 pixels high gives the panel height 0, not 10 - 18 = -8.
    if (getNumChildComponents() > 0)
        getChildComponent(0)->setBounds(0, 0, getWidth(), std::max(0, getHeight() - tipHeight));
}

void DialogueContentPane::paint(GraphicsContext& g)
{
    const String shown(getShownTipText());
    g.setColour(Colours::white);
    g.setFont(tipHeight * 0.7f, 0);
    g.drawTextFitted(shown, 0, getHeight() - tipHeight, getWidth(), tipHeight, Justification(Justification::centred), 1,
                     1.0f);
}

String DialogueContentPane::getShownTipText() const
{
    // "Opens a file$open" shows as "Opens a file". A text without "$" is shown whole, and one that
    // starts with it gives an empty strip.
    const int dollar = tipText.indexOfChar('$');
    return applyPlatformSections(dollar >= 0 ? tipText.substring(0, dollar) : tipText);
}

void DialogueContentPane::timerTick() { updateTipText(); }

void DialogueContentPane::updateTipText()
{
    auto* under = Component::getComponentUnderMouse();
    lastComponentUnderMouse = under;

    String newText;
    // Over anything outside this pane newText stays empty, which clears the strip.
    if (under != nullptr && (under == this || isParentOf(under)))
    {
        // If fetching a tip throws, newText is still empty, so the strip is cleared and the timer
        // carries on.
        try
        {
            auto* c = under;
            // The mouse is often over an inner part of a row, so the search climbs from that
            // component through at most four parents. The nearest one that offers tips wins, even
            // if its text is empty.
            for (int step = 0; c != nullptr && step <= 4; ++step, c = c->getParentComponent())
            {
                if (auto* tip = dynamic_cast<TopicalTipComponent*>(c))
                {
                    newText = tip->getTipText();
                    break;
                }
            }
        }
        catch (...)
        {
            // the line number is the one the crash reports have always carried
            logException("ui/StandardDialogueBox", 97);
        }
    }

    // This runs on every tick, so only a changed text causes a repaint, and only of the strip.
    if (newText != tipText)
    {
        tipText = newText;
        repaintArea(0, getHeight() - tipHeight, getWidth(), tipHeight);
    }
}

//==============================================================================
StandardDialogueBox::StandardDialogueBox(const char* title, int columns, int rows)
    : DialogWindow(title, SchemeColours::dialogueBackground, true), numRows(rows), numColumns(columns)
{
    // The box is the set's only item, which is what makes the rows edit the box itself.
    Array<Selectable*> items;
    items.add(this);
    properties = std::make_unique<PropertySet>(String(title), items);
    dialogueClass = std::make_unique<StandardDialogueBoxClass>();
    contentPane = new DialogueContentPane();
    setContentComponent(contentPane);
}

StandardDialogueBox::~StandardDialogueBox()
{
    // The run is ended and the window hidden before anything it shows is taken apart.
    exitModalState(0);
    setVisible(false);
    // the panel and its pane go before the rows they show
    panel = nullptr;
    contentPane->deleteAllChildren();
    properties.reset();
    dialogueClass.reset();
    if (mainWindow != nullptr)
        mainWindow->takeKeyboardFocus();
}

//==============================================================================
void StandardDialogueBox::addStringProperty(const char* name, const char* helpText, int x, int y, int width, int height,
                                            int multiLine, int readOnly)
{
    ::addStringProperty(*properties, name, helpText, x, y, width, height, multiLine, readOnly, 0.054);
}

// The leading :: in these builders calls the free function of the same name. Without it, name
// lookup would stop at the member and never find that function.
void StandardDialogueBox::addChoiceProperty(const char* name, const StringArray& choices, const char* helpText, int x,
                                            int y, int width, int height, double labelProportion)
{
    ::addChoiceProperty(*properties, name, choices, helpText, x, y, width, height, labelProportion);
}

void StandardDialogueBox::addButtonProperty(const char* name, const char* helpText, const Colour& buttonColour, int x,
                                            int y, int width, int height, int shortcutKeyCode, int shortcutModifiers)
{
    ::addButtonProperty(*properties, name, helpText, buttonColour, x, y, width, height, shortcutKeyCode,
                        shortcutModifiers);
}

void StandardDialogueBox::addNumberProperty(const char* name, const char* helpText, int x, int y, int width, int height,
                                            double minimum, double maximum, double interval, int editableText,
                                            int incrementButtons, double labelProportion, int sendRelease,
                                            const AutomatableParameterPtr& parameter, float textBoxProportion,
                                            double skew)
{
    ::addNumberProperty(*properties, name, helpText, x, y, width, height, minimum, maximum, interval, editableText,
                        incrementButtons, labelProportion, sendRelease, parameter, textBoxProportion, skew);
}

void StandardDialogueBox::addTextProperty(const char* name, const char* helpText, int x, int y, int width, int height,
                                          int showLabel, const Colour& backgroundColour, const Colour& textColour)
{
    ::addTextProperty(*properties, name, helpText, x, y, width, height, showLabel, backgroundColour, textColour);
}

void StandardDialogueBox::addToggleButtonProperty(const char* name, const char* helpText, const Colour& buttonColour,
                                                  int x, int y, int width, int height)
{
    ::addToggleButtonProperty(*properties, name, helpText, buttonColour, x, y, width, height, 0, nullptr,
                              Colours::black, 0.4);
}

void StandardDialogueBox::addFileProperty(const char* name, const char* helpText, int x, int y, int width, int height,
                                          int editable)
{
    ::addFileProperty(*properties, name, helpText, x, y, width, height, editable, 0.054);
}

void StandardDialogueBox::addProperty(const PropertyComponentPtr& row, int x, int y, int width, int height)
{
    properties->addProperty(row, x, y, width, height);
}

// Empties the set but leaves the panel alone; createPropertyPanel has to be called to show the new
// rows.
void StandardDialogueBox::clearProperties() { properties->clear(); }

void StandardDialogueBox::createPropertyPanel()
{
    auto* newPanel = new PropertyPanel(*properties, numColumns, numRows);
    newPanel->setOpaque(false);
    newPanel->setHelpText(String());
    // This deletes the earlier panel, so the member must be pointed at the new one straight away.
    contentPane->deleteAllChildren();
    panel = newPanel;
    contentPane->addVisibleChild(panel);
    // Called by hand because the pane's own size need not have changed, and the new panel still
    // has no bounds.
    contentPane->resized();
}

int StandardDialogueBox::runModal(int width, int height)
{
    createPropertyPanel();

    const Rectangle area = getParentComponent() != nullptr ? Rectangle(0, 0, getParentWidth(), getParentHeight())
                                                           : Desktop::getInstance().getMainMonitorArea();
    // The 16 pixels are shared by the two sides: a width of 600 asked for in an area 500 wide
    // becomes 484, placed 8 from the left edge.
    const int w = std::min(width, area.getWidth() - 16);
    const int h = std::min(height, area.getHeight() - 16);
    setBounds(area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h);
    setVisible(true);
    toFront(true);

    bool scripted = false;
    {
        // The lock has to be gone before the modal loop starts: answers are popped from within the
        // loop, and a thread must not lock a std::mutex it already holds.
        const std::lock_guard<std::mutex> sl(scriptedAnswersLock);
        scripted = !scriptedAnswers.empty();
    }
    // Posted instead of run here, since the box is not modal yet and handleCommand ignores the
    // command until it is.
    if (scripted)
        postCommand(scriptedAnswerCommand);

    return runModalLoop();
}

//==============================================================================
bool StandardDialogueBox::clickButtonRow(const String& name)
{
    // A row of that name that is not a button is passed over and the search goes on. After a click
    // the loop is left at once, as the button's action may change the rows.
    for (int i = 0; i < properties->getNumProperties(); ++i)
    {
        if (properties->getPropertyName(i) != name)
            continue;
        if (auto* button = dynamic_cast<ButtonPropertyComponent*>(properties->getProperty(i).get()))
        {
            button->click();
            return true;
        }
    }
    return false;
}

void StandardDialogueBox::keyPressed(const KeyPress& key)
{
    // Key and modifiers must both match, and the first such row wins. Rows come before the
    // window's own keys, so a button with escape as its shortcut takes that key over.
    for (int i = 0; i < properties->getNumProperties(); ++i)
    {
        auto* button = dynamic_cast<ButtonPropertyComponent*>(properties->getProperty(i).get());
        if (button != nullptr && button->hasShortcut()
            && key == KeyPress(button->getShortcutKeyCode(), ModifierKeys(button->getShortcutModifiers())))
        {
            button->click();
            return;
        }
    }
    DialogWindow::keyPressed(key);
}

void StandardDialogueBox::closeButtonPressed() { exitModalState(0); }

void StandardDialogueBox::handleCommand(int commandId)
{
    if (commandId != scriptedAnswerCommand)
    {
        DialogWindow::handleCommand(commandId);
        return;
    }
    // The command may arrive after the run has ended. Returning before an answer is popped keeps
    // it for the next run.
    if (!isCurrentlyModal())
        return;

    // Each answer handled posts the command again while the box stays open. With two answers that
    // both leave it open, the command runs three times; the third finds the queue empty and ends
    // the run with 0.
    if (!runScriptedAnswer())
        exitModalState(0);
    else if (isCurrentlyModal())
        postCommand(scriptedAnswerCommand);
}

// False when the answer ends the run: none left, or one that chooses nothing.
bool StandardDialogueBox::runScriptedAnswer()
{
    ScriptedAnswer answer;
    if (!popScriptedAnswer(answer))
        return false;

    if (answer.pressesButton)
    {
        // All texts are set before the click, so the button's action finds them in place. A last
        // name without a text is ignored: "A", "1", "B" sets only A.
        for (int i = 0; i + 1 < answer.rows.size(); i += 2)
            for (int r = 0; r < properties->getNumProperties(); ++r)
                if (properties->getPropertyName(r) == answer.rows[i])
                    properties->getProperty(r)->setValue(answer.rows[i + 1]);
        return clickButtonRow(answer.buttonName);
    }

    // Escape counts as a choice without any button row, because keyPressed passes it on to the
    // window.
    const bool escape = answer.key.getKeyCode() == KeyPress::escapeKey;
    bool chooses = escape;
    // The same match as in keyPressed, made beforehand because keyPressed returns nothing to tell
    // whether the key chose something.
    for (int i = 0; i < properties->getNumProperties() && !chooses; ++i)
    {
        auto* button = dynamic_cast<ButtonPropertyComponent*>(properties->getProperty(i).get());
        chooses = button != nullptr && button->hasShortcut()
                  && answer.key == KeyPress(button->getShortcutKeyCode(), ModifierKeys(button->getShortcutModifiers()));
    }
    if (!chooses)
        return false;
    keyPressed(answer.key);
    return true;
}

void StandardDialogueBox::queueScriptedKey(int keyCode, int modifierFlags)
{
    ScriptedAnswer answer;
    answer.key = KeyPress(keyCode, ModifierKeys(modifierFlags));
    const std::lock_guard<std::mutex> sl(scriptedAnswersLock);
    scriptedAnswers.push_back(answer);
}

void StandardDialogueBox::queueScriptedButton(const String& buttonName, const StringArray& rowNamesAndTexts)
{
    ScriptedAnswer answer;
    answer.pressesButton = true;
    answer.buttonName = buttonName;
    answer.rows = rowNamesAndTexts;
    const std::lock_guard<std::mutex> sl(scriptedAnswersLock);
    scriptedAnswers.push_back(answer);
}

// Answers left by one run stay queued and would go to the next box shown, unless they are cleared
// here.
void StandardDialogueBox::clearScriptedKeys()
{
    const std::lock_guard<std::mutex> sl(scriptedAnswersLock);
    scriptedAnswers.clear();
}

// Counts button answers as well as keys, as both wait in the same queue.
int StandardDialogueBox::getNumScriptedKeys()
{
    const std::lock_guard<std::mutex> sl(scriptedAnswersLock);
    return (int) scriptedAnswers.size();
}
