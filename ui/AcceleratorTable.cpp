#include "ui/AcceleratorTable.h"

#include "library/core/Mutex.h"
#include "misc/Log.h"

using namespace VOKA;

namespace
{
Mutex creationLock;
AcceleratorTable* tableInstance = nullptr;
bool beingCreated = false;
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

AcceleratorTable::AcceleratorTable() = default;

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
                                        KeyStateCommandFunction keyStateFunction, int hidden)
{
    if (function == nullptr && keyStateFunction == nullptr)
        return;

    const String trimmed(description.trim());
    if (trimmed.isEmpty())
        return;

    for (int i = commands.size(); --i >= 0;)
        if (commands[i]->description.equalsIgnoreCase(trimmed))
            commands.remove(i, true);

    auto* c = new Command();
    c->description = trimmed;
    c->function = function;
    c->keyStateFunction = keyStateFunction;
    c->hiddenFromKeyEditor = hidden;
    commands.add(c);
}

void AcceleratorTable::addCommand(const String& description, CommandFunction function, int hidden)
{
    addCommandRecord(description, function, nullptr, hidden);
}

void AcceleratorTable::addKeyStateCommand(const String& description, KeyStateCommandFunction function, int hidden)
{
    addCommandRecord(description, nullptr, function, hidden);
}

AcceleratorTable::Command* AcceleratorTable::findCommand(const String& description) const
{
    const int bracket = description.indexOfChar('(');
    const String key((bracket >= 0 ? description.substring(0, bracket) : description).trim());

    for (int i = commands.size(); --i >= 0;)
        if (commands[i]->description.equalsIgnoreCase(key))
            return commands[i];

    return nullptr;
}

//==============================================================================
AcceleratorTable::KeyMapping* AcceleratorTable::findKeyMapping(const KeyPress& key) const
{
    for (int i = keyMappings.size(); --i >= 0;)
        if (keyMappings[i]->keyPress == key)
            return keyMappings[i];

    return nullptr;
}

void AcceleratorTable::addKeyMapping(int modifierFlags, int keyCode, const String& description, bool isDefault)
{
    const KeyPress key(keyCode, ModifierKeys(modifierFlags));
    KeyMapping* mapping = findKeyMapping(key);

    if (mapping == nullptr)
    {
        mapping = new KeyMapping();
        keyMappings.add(mapping);
    }

    if (keyCode != 0 && description.isNotEmpty())
    {
        mapping->keyPress = key;
        mapping->commandDescription = description;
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

        const String text(keyMappings[i]->keyPress.getTextDescription());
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
