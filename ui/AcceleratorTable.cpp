/*
 * Keeps a list of commands and a list of key mappings, joined only by a description text that is
 * looked up again at each use. A key leads through its mapping to a description, and from there to
 * a command, whose function is called with that same description. Ordinary commands run from
 * keyPressed, while key-state commands are driven by keyStateChanged, which compares each
 * mapping's stored state with the keyboard. Registering a command or removing a mapping deletes
 * the old object, so pointers from the find methods must not be kept across such a call.
 */
#include "ui/AcceleratorTable.h"

#include "library/core/Mutex.h"
#include "library/gui/Component.h"
#include "misc/Log.h"
#include "ui/MainWindow.h"

using namespace VOKA;

namespace
{
Mutex creationLock;
AcceleratorTable* tableInstance = nullptr;
bool beingCreated = false;
// Stays true after the table is deleted, so a late call during shut-down gets null and doesn't
// build a second table.
bool hasBeenCreated = false;
} // namespace

AcceleratorTable* AcceleratorTable::getInstance()
{
    const ScopedLock sl(creationLock);

    if (tableInstance == nullptr && !beingCreated && !hasBeenCreated)
    {
        beingCreated = true;
        tableInstance = new AcceleratorTable();
        beingCreated = false;
        hasBeenCreated = true;
    }

    return tableInstance;
}

// Mappings name their command by text, not by pointer, so they can be loaded before any command is
// registered. A getInstance call made from in here returns null, because tableInstance is set only
// after the constructor ends.
AcceleratorTable::AcceleratorTable() { loadKeyMappings(); }

AcceleratorTable::~AcceleratorTable()
{
    {
        const ScopedLock sl(creationLock);
        if (tableInstance == this)
            tableInstance = nullptr;
    }

    keyMappings.clear(true);
    commands.clear(true);
}

//==============================================================================
void AcceleratorTable::addCommandRecord(const String& description, CommandFunction function,
                                        KeyStateCommandFunction keyStateFunction, int hidden, Reach reach)
{
    if (function == nullptr && keyStateFunction == nullptr)
        return;

    const String trimmed(description.trim());
    if (trimmed.isEmpty())
        return;

    // Counting down keeps the remaining indices valid as entries are removed. The old command is
    // deleted here, so a Command pointer obtained earlier may dangle.
    for (int i = commands.size(); --i >= 0;)
        if (commands[i]->description.equalsIgnoreCase(trimmed))
            commands.remove(i, true);

    auto* c = new Command();
    c->description = trimmed;
    c->function = function;
    c->keyStateFunction = keyStateFunction;
    c->hiddenFromKeyEditor = hidden;
    c->reach = reach;
    commands.add(c);
}

void AcceleratorTable::addCommand(const String& description, CommandFunction function, int hidden, Reach reach)
{
    addCommandRecord(description, function, nullptr, hidden, reach);
}

void AcceleratorTable::addKeyStateCommand(const String& description, KeyStateCommandFunction function, int hidden,
                                          Reach reach)
{
    addCommandRecord(description, nullptr, function, hidden, reach);
}

AcceleratorTable::Command* AcceleratorTable::findCommand(const String& description) const
{
    // Cuts off the parameter: "set level (5)" is looked up as "set level", while the function
    // still receives the whole text.
    const int bracket = description.indexOfChar('(');
    const String key((bracket >= 0 ? description.substring(0, bracket) : description).trim());

    for (int i = commands.size(); --i >= 0;)
        if (commands[i]->description.equalsIgnoreCase(key))
            return commands[i];

    return nullptr;
}

//==============================================================================
AcceleratorTable::KeyMapping* AcceleratorTable::findKeyMapping(const KeyPress& key, bool allowModifierFallback) const
{
    for (int i = keyMappings.size(); --i >= 0;)
        if (keyMappings[i]->keyPress == key)
            return keyMappings[i];

    const int modifierMask = ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier | ModifierKeys::altModifier
                             | ModifierKeys::commandModifier;
    // The second search has no modifiers and no fallback, so it goes one level deep at most:
    // ctrl+shift+R without a mapping of its own tries plain R, not ctrl+R or shift+R.
    if (allowModifierFallback && (key.getModifiers().getRawFlags() & modifierMask) != 0)
        return findKeyMapping(KeyPress(key.getKeyCode(), ModifierKeys()), false);

    return nullptr;
}

String AcceleratorTable::getCommandForKeyPress(const KeyPress& key, bool allowModifierFallback) const
{
    if (auto* mapping = findKeyMapping(key, allowModifierFallback))
        return mapping->commandDescription;
    return String();
}

StringArray AcceleratorTable::getCommandDescriptions() const
{
    StringArray result;
    for (int i = commands.size(); --i >= 0;)
        if (commands[i]->hiddenFromKeyEditor == 0)
            result.add(commands[i]->description);
    return result;
}

void AcceleratorTable::addKeyMapping(int modifierFlags, int keyCode, const String& description, bool isDefault)
{
    const KeyPress key(keyCode, ModifierKeys(modifierFlags));
    // Exact match only: with the fallback, binding ctrl+R could overwrite the mapping of plain R.
    KeyMapping* mapping = findKeyMapping(key, false);

    if (mapping == nullptr)
    {
        mapping = new KeyMapping();
        keyMappings.add(mapping);
    }

    if (keyCode != 0 && description.isNotEmpty())
    {
        // If the key is held during rebinding, the next keyStateChanged sees it as newly pressed.
        mapping->wasDown = 0;
        mapping->keyPress = key;
        mapping->commandDescription = description;
        // A user's change leaves the default description as it was, so the two can still be
        // compared.
        if (isDefault)
            mapping->defaultCommandDescription = description;
    }
    else
    {
        keyMappings.removeObject(mapping, true);
    }
}

String AcceleratorTable::getKeyTextsForCommand(const String& description) const
{
    String result;

    for (int i = keyMappings.size(); --i >= 0;)
    {
        if (keyMappings[i]->commandDescription != description)
            continue;

        const String text(keyMappings[i]->keyPress.getDisplayText());
        if (text.isEmpty())
            continue;

        if (result.isNotEmpty())
            result += ", ";
        result += text;
    }

    return result;
}

//==============================================================================
bool AcceleratorTable::invokeCommand(const String& description)
{
    if (description.isEmpty())
        return false;

    Command* command = findCommand(description);
    if (command == nullptr)
        return false;

    // Copied out: a command may register its description again while it runs.
    const CommandFunction function = command->function;
    const KeyStateCommandFunction keyStateFunction = command->keyStateFunction;

    try
    {
        // addCommandRecord refuses a command with neither function, so when this one is null the
        // other is set.
        if (function != nullptr)
        {
            function(description);
        }
        else
        {
            // Run from a menu or a button it looks like a key pressed and
            // released 50 ms later.
            keyStateFunction(description, true, 0);
            keyStateFunction(description, false, 50);
        }
    }
    catch (...)
    {
        logException("ui/AcceleratorTable", 335);
    }

    return true;
}

bool AcceleratorTable::invokeCommandForKeyPress(const KeyPress& key)
{
    // A key without a mapping gives an empty description, which invokeCommand answers with false.
    return invokeCommand(getCommandForKeyPress(key, true));
}

//==============================================================================
bool AcceleratorTable::isInputBlocked() const
{
    return mainWindow != nullptr && (mainWindow->isModalTaskRunning() || mainWindow->isBlockedByModalComponent());
}

bool AcceleratorTable::isHeldBack(const Command& command)
{
    return command.reach != Reach::viewOnly && Component::isMouseButtonDownAnywhere();
}

void AcceleratorTable::keyPressed(const KeyPress& key, Component*)
{
    if (isInputBlocked())
        return;

    // Every key's command passes here, undo and redo too before they become
    // a click on their buttons: the held-button check stops them all.
    const String description(getCommandForKeyPress(key, true));
    auto* command = description.isNotEmpty() ? findCommand(description) : nullptr;
    if (command == nullptr || command->keyStateFunction != nullptr || isHeldBack(*command))
        return; // a key-state command is driven by the key's state alone

    (void) invokeCommand(description);
}

void AcceleratorTable::keyStateChanged(Component*)
{
    if (isInputBlocked())
        return;

    for (int i = keyMappings.size(); --i >= 0;)
    {
        // The loop's index was taken from an earlier size. If a command shrinks the list from 10
        // mappings to 4 while i is 8, the indices 7 to 4 are skipped and the loop resumes at 3.
        if (i >= keyMappings.size())
            continue; // a command changed the mappings

        auto* mapping = keyMappings[i];
        const int isDown = mapping->keyPress.isCurrentlyDown() ? 1 : 0;
        if (isDown == mapping->wasDown)
            continue;

        const String description(getCommandForKeyPress(mapping->keyPress, true));
        auto* command = description.isNotEmpty() ? findCommand(description) : nullptr;
        if (command != nullptr && command->keyStateFunction != nullptr && isHeldBack(*command))
            continue; // seen again once the button is up, if the key is still down

        // Stored before the command runs, so a command that throws or causes another
        // keyStateChanged isn't told of the same change twice. The mapping must not be used after
        // the call, since the command may have deleted it.
        mapping->wasDown = isDown;
        if (isDown != 0)
            mapping->keyDownTime = Time::getCurrentTime();

        if (command == nullptr || command->keyStateFunction == nullptr)
            continue;

        // About 0 on a press, as keyDownTime has just been set; a key pressed at 1000 ms and seen
        // released at 1350 ms gives 350. A release held back by a mouse button counts the wait
        // too.
        const int heldMs = (int) (Time::getCurrentTime().toMilliseconds() - mapping->keyDownTime.toMilliseconds());
        // Caught inside the loop, so one failing command doesn't keep the remaining mappings from
        // being checked.
        try
        {
            command->keyStateFunction(description, isDown != 0, heldMs);
        }
        catch (...)
        {
            logException("ui/AcceleratorTable", 430);
        }
    }
}
