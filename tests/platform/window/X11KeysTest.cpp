/*
 * Runs a table of key presses through x11keys::keyCodeFor and compares the library code that comes
 * back. Each row gives a key sym, the text X made of the key and whether Control was down, so the
 * table settles which of the two sources wins when they disagree. No display is opened and no
 * state passes from one row to the next, so rows can be added in any order.
 */
#include "platform/window/WindowSystem.h"
#include "platform/window/X11Keys.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string_view>

using namespace platform::window;
using namespace std::string_view_literals;

// With Control, X's text for a printable key is a control character: for the
// digits and some punctuation it collides with the library's codes of
// delete, escape and the cursor keys, or is NUL. The key's own character is
// what the key map binds.
TEST(X11Keys, KeySymsAndTextBecomeLibraryCodes)
{
    struct Case
    {
        const char* name;
        // Key syms beyond Latin-1 come in two forms. Older ones have numbers of their own, so
        // XK_eogonek must be looked up to reach U+0119. The others are 0x01000000 plus the code
        // point, so 0x01001e9e gives 0x1e9e.
        unsigned long keySym;
        std::string_view text; // what XLookupString gives, NULs included
        // Changes the result even for the same key and text: XK_a with "\x01" is 'A' when this is
        // true and plain 1 when it is false.
        bool control;
        // An ASCII character stands for itself, with letters in upper case under Control.
        // Characters beyond ASCII are key::unicodeCharacterBase plus the code point and keep their
        // case: Control with o-diaeresis stays 0xf6. Function keys count up from key::f1, so F12
        // is key::f1 + 11. 0 means that the press has no code.
        int expected;
    };
    // Some rows share their text and differ in the key sym, so the text alone can't decide. With
    // Control, "\x1b" has to give key::escape for XK_Escape, '3' for XK_3 and XK_KP_3, and '[' for
    // XK_bracketleft. A rule that looked at the text first would turn the last three into escape.
    const Case cases[] = {
        { "letter", XK_a, "a"sv, false, 'a' },
        { "Control+A gives the letter, not 1", XK_a, "\x01"sv, true, 'A' },
        { "Control+Z", XK_z, "\x1a"sv, true, 'Z' },
        { "Control+M is not return", XK_m, "\r"sv, true, 'M' },
        { "Control+I is not tab", XK_i, "\t"sv, true, 'I' },
        { "Control+H is not backspace", XK_h, "\b"sv, true, 'H' },
        { "escape key with Control", XK_Escape, "\x1b"sv, true, key::escape },
        { "control character without Control stays", XK_a, "\x01"sv, false, 1 },
        // Control with the digits
        { "Control+0", XK_0, "0"sv, true, '0' },
        { "Control+1", XK_1, "1"sv, true, '1' },
        { "Control+2 is not NUL", XK_2, "\0"sv, true, '2' },
        { "Control+3 is not escape", XK_3, "\x1b"sv, true, '3' },
        { "Control+4 is not cursor left", XK_4, "\x1c"sv, true, '4' },
        { "Control+5 is not cursor right", XK_5, "\x1d"sv, true, '5' },
        { "Control+6 is not cursor up", XK_6, "\x1e"sv, true, '6' },
        { "Control+7 is not cursor down", XK_7, "\x1f"sv, true, '7' },
        { "Control+8 is not delete", XK_8, "\x7f"sv, true, '8' },
        { "Control+9", XK_9, "9"sv, true, '9' },
        // the keypad's digits with NumLock on
        { "Control+keypad 0", XK_KP_0, "0"sv, true, '0' },
        { "Control+keypad 1", XK_KP_1, "1"sv, true, '1' },
        { "Control+keypad 2", XK_KP_2, "\0"sv, true, '2' },
        { "Control+keypad 3", XK_KP_3, "\x1b"sv, true, '3' },
        { "Control+keypad 4", XK_KP_4, "\x1c"sv, true, '4' },
        { "Control+keypad 5", XK_KP_5, "\x1d"sv, true, '5' },
        { "Control+keypad 6", XK_KP_6, "\x1e"sv, true, '6' },
        { "Control+keypad 7", XK_KP_7, "\x1f"sv, true, '7' },
        { "Control+keypad 8", XK_KP_8, "\x7f"sv, true, '8' },
        { "Control+keypad 9", XK_KP_9, "9"sv, true, '9' },
        { "Control+keypad divide", XK_KP_Divide, "\x1f"sv, true, '/' },
        { "Control+keypad add", XK_KP_Add, "+"sv, true, '+' },
        { "keypad 8 without Control types its text", XK_KP_8, "8"sv, false, '8' },
        // Control with punctuation
        { "Control+space is not NUL", XK_space, "\0"sv, true, ' ' },
        { "Control+/ is not cursor down", XK_slash, "\x1f"sv, true, '/' },
        { "Control+[ is not escape", XK_bracketleft, "\x1b"sv, true, '[' },
        { "Control+] is not cursor right", XK_bracketright, "\x1d"sv, true, ']' },
        { "Control+\\ is not cursor left", XK_backslash, "\x1c"sv, true, '\\' },
        { "Control+^ is not cursor up", XK_asciicircum, "\x1e"sv, true, '^' },
        { "Control+_ is not cursor down", XK_underscore, "\x1f"sv, true, '_' },
        { "Control+? is not delete", XK_question, "\x7f"sv, true, '?' },
        { "Control+@ (Shift+2 on a US layout) is not NUL", XK_at, "\0"sv, true, '@' },
        // keys without a character keep their codes with Control
        { "delete with Control", XK_Delete, "\x7f"sv, true, key::deleteKey },
        { "keypad up with Control", XK_KP_Up, ""sv, true, key::cursorUp },
        { "tab with Control", XK_Tab, "\t"sv, true, key::tab },
        { "return with Control", XK_Return, "\r"sv, true, key::returnKey },
        // Letters beyond ASCII come from the key sym, whatever the locale made of the text.
        { "e-acute in a Latin-1 locale", XK_eacute, "\xe9"sv, false, key::unicodeCharacterBase + 0xe9 },
        { "u-diaeresis in the C locale", XK_udiaeresis, ""sv, false, key::unicodeCharacterBase + 0xfc },
        { "sharp s", XK_ssharp, ""sv, false, key::unicodeCharacterBase + 0xdf },
        { "y-diaeresis is not insert", XK_ydiaeresis, "\xff"sv, false, key::unicodeCharacterBase + 0xff },
        { "Latin-2 e-ogonek is not F10", XK_eogonek, ""sv, false, key::unicodeCharacterBase + 0x119 },
        { "Cyrillic", XK_Cyrillic_zhe, ""sv, false, key::unicodeCharacterBase + 0x436 },
        { "euro sign", XK_EuroSign, ""sv, false, key::unicodeCharacterBase + 0x20ac },
        { "a Unicode key sym", 0x01001e9e, ""sv, false, key::unicodeCharacterBase + 0x1e9e },
        { "Control with a letter beyond ASCII", XK_odiaeresis, ""sv, true, key::unicodeCharacterBase + 0xf6 },
        { "dead key types nothing", XK_dead_acute, ""sv, false, 0 },
        { "F1", XK_F1, ""sv, false, key::f1 },
        { "F5 whatever the text", XK_F5, "x"sv, false, key::f1 + 4 },
        { "F12", XK_F12, ""sv, false, key::f1 + 11 },
        { "keypad enter", XK_KP_Enter, "\r"sv, false, key::returnKey },
        { "page down", XK_Next, ""sv, false, key::pageDown },
        { "insert", XK_Insert, ""sv, false, key::insert },
        { "shift alone has no code", XK_Shift_L, ""sv, false, 0 },
    };
    for (const auto& c : cases)
    {
        // Adds the row's name to a failure below. The trace ends with the iteration, and EXPECT_EQ
        // doesn't stop the loop, so one run reports each row that fails.
        SCOPED_TRACE(c.name);
        // The length goes along because the text may hold a NUL: "\0"sv has size 1 and ""sv has
        // size 0, which a search for the terminator could not tell apart.
        EXPECT_EQ(x11keys::keyCodeFor(c.keySym, c.text.data(), static_cast<int>(c.text.size()), c.control), c.expected);
    }
}
