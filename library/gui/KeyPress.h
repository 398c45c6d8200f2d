#pragma once

#include "library/core/String.h"
#include "library/gui/ModifierKeys.h"

namespace VOKA
{

/** A key with its modifiers, as key mappings store and compare it. */
class KeyPress
{
public:
    KeyPress() noexcept = default;
    KeyPress(int keyCode, const ModifierKeys& mods) noexcept : keyCode(keyCode), mods(mods) {}
    KeyPress(const KeyPress&) noexcept = default;
    KeyPress& operator=(const KeyPress&) noexcept = default;

    /** Same modifiers, and the same code (letters compare without case). */
    bool operator==(const KeyPress& other) const noexcept;
    bool operator!=(const KeyPress& other) const noexcept { return !operator==(other); }

    int getKeyCode() const noexcept { return keyCode; }

    /** The Unicode character the key types, 0 for a key that types none
        (cursor, function, page and control keys). */
    uint32 getTextCharacter() const noexcept;
    const ModifierKeys& getModifiers() const noexcept { return mods; }

    /** Reads a description such as "ctrl + shift + page up" or "cmd+F12". */
    static KeyPress fromDescription(const String& text);

    /** "shift + ctrl + S" and the like; empty for codes below 1 and for codes
        past one byte that have no name (not even their modifiers). This is the
        form key mappings store and fromDescription reads, with the library's
        own modifier names: never show it to the user. */
    String getTextDescription() const;

    /** The same description with the names of the keys the user presses on
        this desktop: the command modifier reads "ctrl", the library's ctrl
        reads "super" ("shift + ctrl + S" for shift and command). For menus,
        tips, help pages and the key-mapping page only; it is not read back.
        A control character has no name here either: empty. */
    String getDisplayText() const;

    /** The key is held now, with exactly this key's command, ctrl and alt. */
    bool isCurrentlyDown() const;

    static const int spaceKey = 32;
    static const int returnKey = 13;
    static const int escapeKey = 27;
    static const int backspaceKey = 8;
    static const int deleteKey = 127;
    static const int insertKey = -1;
    static const int tabKey = 9;
    static const int leftKey = 28;
    static const int rightKey = 29;
    static const int upKey = 30;
    static const int downKey = 31;
    static const int pageUpKey = 11;
    static const int pageDownKey = 12;
    static const int homeKey = 1;
    static const int endKey = 4;
    static const int F1Key = 0x110;
    static const int F12Key = 0x11B;
    /** A key that types a character beyond ASCII has this code plus the
        character's code point, clear of the codes above. */
    static const int unicodeCharacterBase = 0x01000000;

private:
    int32 keyCode = 0;
    ModifierKeys mods;
};

} // namespace VOKA
