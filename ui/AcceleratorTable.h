#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/File.h"
#include "library/core/OwningArray.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "library/core/Time.h"
#include "library/gui/KeyListener.h"
#include "library/gui/KeyPress.h"

/** The single table through which every user command runs: a command is a
    short description ("start/stop playing", "undo") bound to a function, and
    keys, menus, buttons and control surfaces run it by that description.

    The default key map is rebuilt at every start and the user's changes are
    stored on top of it in the user setting "keyMappings".
*/
class AcceleratorTable : public VOKA::DeletedAtShutdown, public VOKA::KeyListener
{
public:
    /** Receives the full description it was invoked with (a bracketed
        parameter included). */
    using CommandFunction = void (*)(const VOKA::String& description);
    /** Receives the description, whether the key went down, and for how many
        milliseconds it has been held. */
    using KeyStateCommandFunction = void (*)(const VOKA::String& description, bool isKeyDown, int millisecondsHeld);

    /** What a command may touch. While a mouse button is held a key runs
        only commands that leave the edit, its history and the clipboard
        alone: anything else would change what a drag is working on. */
    enum class Reach
    {
        edit,    // the edit, its history, the clipboard, or how a drag goes on (the default)
        viewOnly // only the view, the screens, the selection or the transport
    };

    struct Command
    {
        VOKA::String description;
        CommandFunction function = nullptr;
        KeyStateCommandFunction keyStateFunction = nullptr;
        int hiddenFromKeyEditor = 0;
        Reach reach = Reach::edit;
    };

    struct KeyMapping
    {
        VOKA::KeyPress keyPress;
        VOKA::String commandDescription;
        VOKA::String defaultCommandDescription;
        int wasDown = 0;
        VOKA::Time keyDownTime;
    };

    /** The one table, made on first use; null while it is being made and
        after it has been deleted at shut-down. */
    static AcceleratorTable* getInstance();

    ~AcceleratorTable() override;

    /** Replaces any command with the same description (ignoring case). A null
        function or an empty description does nothing. */
    void addCommand(const VOKA::String& description, CommandFunction function, int hiddenFromKeyEditor,
                    Reach reach = Reach::edit);
    void addKeyStateCommand(const VOKA::String& description, KeyStateCommandFunction function, int hiddenFromKeyEditor,
                            Reach reach = Reach::edit);

    /** Matches the part before any "(", trimmed, ignoring case; null when none. */
    Command* findCommand(const VOKA::String& description) const;

    /** The mapping of the key; with the fallback, a key with modifiers and no
        mapping of its own finds the plain key's. */
    KeyMapping* findKeyMapping(const VOKA::KeyPress& key, bool allowModifierFallback) const;
    VOKA::String getCommandForKeyPress(const VOKA::KeyPress& key, bool allowModifierFallback) const;
    /** The listed commands, the last registered first. */
    VOKA::StringArray getCommandDescriptions() const;

    int getNumKeyMappings() const noexcept { return keyMappings.size(); }
    const KeyMapping* getKeyMapping(int index) const { return keyMappings[index]; }
    int getNumCommands() const noexcept { return commands.size(); }
    const Command* getCommand(int index) const { return commands[index]; }

    /** Binds the key to the description; a key code of 0 or an empty
        description takes the binding away. */
    void addKeyMapping(int modifierFlags, int keyCode, const VOKA::String& description, bool isDefault);

    /** The texts of every key bound to exactly this description, joined by ", ". */
    VOKA::String getKeyTextsForCommand(const VOKA::String& description) const;

    /** The text with its first "%%command%%" replaced by the command's keys
        ("[shortcut: 'R']" for one character, "[keys]" otherwise), or removed
        when no key is bound to it. */
    VOKA::String replaceShortcutPlaceholder(const VOKA::String& text) const;

    /** Rewrites the rows of the installed "shortcutkeys.html" beside the help
        index from the mappings, and answers that file. */
    VOKA::File writeShortcutKeysPage() const;

    /** Runs the command; false when the description names none. An exception
        from the command is logged and still counts as run. */
    bool invokeCommand(const VOKA::String& description);
    bool invokeCommandForKeyPress(const VOKA::KeyPress& key);

    /** Runs the key's command, unless a modal task or a modal component
        holds the main window, or a mouse button is held and the command
        reaches the edit; key-state commands run from keyStateChanged. */
    void keyPressed(const VOKA::KeyPress& key, VOKA::Component* originatingComponent) override;
    /** Tells each key-state command whose key went down or up; one that
        reaches the edit waits until no mouse button is held. */
    void keyStateChanged(VOKA::Component* originatingComponent) override;

    //==============================================================================
    /** Registers the command catalogue, once, from the main window. */
    void registerCommands();

    /** Every mapping goes; the default key map is added again. */
    void resetToDefaultKeyMappings();
    /** The defaults with the user's stored changes on top. */
    void loadKeyMappings();
    /** Stores what differs from the defaults in "keyMappings" and rewrites
        the shortcut page. */
    void saveKeyMappings();

private:
    AcceleratorTable();

    VOKA::OwningArray<Command> commands;
    VOKA::OwningArray<KeyMapping> keyMappings;

    void addCommandRecord(const VOKA::String& description, CommandFunction function,
                          KeyStateCommandFunction keyStateFunction, int hiddenFromKeyEditor, Reach reach);
    bool isInputBlocked() const;
    /** True for a command whose key must do nothing now: a mouse button is
        held and the command reaches the edit. */
    static bool isHeldBack(const Command& command);
};
