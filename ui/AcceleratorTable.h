#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/OwningArray.h"
#include "library/core/String.h"
#include "library/gui/KeyPress.h"

/** The single table through which every user command runs: a command is a
    short description ("start/stop playing", "undo") bound to a function, and
    keys, menus, buttons and control surfaces run it by that description.

    So far it holds registration, lookup, key mappings by description and
    running a command; key dispatch, the command catalogue and the default key
    map come with the application shell.
*/
class AcceleratorTable : public VOKA::DeletedAtShutdown
{
public:
    /** Receives the full description it was invoked with (a bracketed
        parameter included). */
    using CommandFunction = void (*)(const VOKA::String& description);
    /** Receives the description, whether the key went down, and for how many
        milliseconds it has been held. */
    using KeyStateCommandFunction = void (*)(const VOKA::String& description, bool isKeyDown, int millisecondsHeld);

    struct Command
    {
        VOKA::String description;
        CommandFunction function = nullptr;
        KeyStateCommandFunction keyStateFunction = nullptr;
        int hiddenFromKeyEditor = 0;
    };

    struct KeyMapping
    {
        VOKA::KeyPress keyPress;
        VOKA::String commandDescription;
        VOKA::String defaultCommandDescription;
    };

    /** The one table, made on first use; null while it is being made and
        after it has been deleted at shut-down. */
    static AcceleratorTable* getInstance();

    ~AcceleratorTable() override;

    /** Replaces any command with the same description (ignoring case). A null
        function or an empty description does nothing. */
    void addCommand(const VOKA::String& description, CommandFunction function, int hiddenFromKeyEditor);
    void addKeyStateCommand(const VOKA::String& description, KeyStateCommandFunction function, int hiddenFromKeyEditor);

    /** Matches the part before any "(", trimmed, ignoring case; null when none. */
    Command* findCommand(const VOKA::String& description) const;

    /** Binds the key to the description; a key code of 0 or an empty
        description takes the binding away. */
    void addKeyMapping(int modifierFlags, int keyCode, const VOKA::String& description, bool isDefault);

    /** The texts of every key bound to exactly this description, joined by ", ". */
    VOKA::String getKeyTextsForCommand(const VOKA::String& description) const;

    /** Runs the command; false when the description names none. An exception
        from the command is logged and still counts as run. */
    bool invokeCommand(const VOKA::String& description);

private:
    AcceleratorTable();

    VOKA::OwningArray<Command> commands;
    VOKA::OwningArray<KeyMapping> keyMappings;

    void addCommandRecord(const VOKA::String& description, CommandFunction function,
                          KeyStateCommandFunction keyStateFunction, int hiddenFromKeyEditor);
    KeyMapping* findKeyMapping(const VOKA::KeyPress& key) const;
};
