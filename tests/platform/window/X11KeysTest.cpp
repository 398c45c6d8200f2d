#include "platform/window/WindowSystem.h"
#include "platform/window/X11Keys.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace platform::window;

TEST(X11Keys, KeySymsAndTextBecomeLibraryCodes)
{
    struct Case
    {
        const char* name;
        unsigned long keySym;
        const char* text;
        bool control;
        int expected;
    };
    const Case cases[] = {
        { "letter", XK_a, "a", false, 'a' },
        { "Control+A gives the letter, not 1", XK_a, "\x01", true, 'A' },
        { "Control+Z", XK_z, "\x1a", true, 'Z' },
        { "Control+[ is not escape", XK_bracketleft, "\x1b", true, '[' },
        { "Control+\\ is not cursor left", XK_backslash, "\x1c", true, '\\' },
        { "Control+_ is not cursor down", XK_underscore, "\x1f", true, '_' },
        { "escape key with Control", XK_Escape, "\x1b", true, key::escape },
        { "control character without Control stays", XK_a, "\x01", false, 1 },
        // Letters beyond ASCII come from the key sym, whatever the locale made of the text.
        { "e-acute in a Latin-1 locale", XK_eacute, "\xe9", false, key::unicodeCharacterBase + 0xe9 },
        { "u-diaeresis in the C locale", XK_udiaeresis, "", false, key::unicodeCharacterBase + 0xfc },
        { "sharp s", XK_ssharp, "", false, key::unicodeCharacterBase + 0xdf },
        { "y-diaeresis is not insert", XK_ydiaeresis, "\xff", false, key::unicodeCharacterBase + 0xff },
        { "Latin-2 e-ogonek is not F10", XK_eogonek, "", false, key::unicodeCharacterBase + 0x119 },
        { "Cyrillic", XK_Cyrillic_zhe, "", false, key::unicodeCharacterBase + 0x436 },
        { "euro sign", XK_EuroSign, "", false, key::unicodeCharacterBase + 0x20ac },
        { "a Unicode key sym", 0x01001e9e, "", false, key::unicodeCharacterBase + 0x1e9e },
        { "Control with a letter beyond ASCII", XK_odiaeresis, "", true, key::unicodeCharacterBase + 0xf6 },
        { "dead key types nothing", XK_dead_acute, "", false, 0 },
        { "F1", XK_F1, "", false, key::f1 },
        { "F5 whatever the text", XK_F5, "x", false, key::f1 + 4 },
        { "F12", XK_F12, "", false, key::f1 + 11 },
        { "keypad enter", XK_KP_Enter, "\r", false, key::returnKey },
        { "page down", XK_Next, "", false, key::pageDown },
        { "insert", XK_Insert, "", false, key::insert },
        { "shift alone has no code", XK_Shift_L, "", false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            x11keys::keyCodeFor(c.keySym, c.text, static_cast<int>(std::char_traits<char>::length(c.text)), c.control),
            c.expected);
    }
}

// With Control, X's text for a printable key is a control character: for the
// digits and some punctuation it collides with the library's codes of
// delete, escape and the cursor keys, or is NUL. The key's own character is
// what the key map binds.
TEST(X11Keys, ControlWithAPrintableKeyGivesTheKeysOwnCharacter)
{
    struct Case
    {
        unsigned long keySym;
        char text; // what XLookupString gives with Control held
        int expected;
    };
    const Case cases[] = {
        { XK_0, '0', '0' },
        { XK_1, '1', '1' },
        { XK_2, '\0', '2' },
        { XK_3, '\x1b', '3' },
        { XK_4, '\x1c', '4' },
        { XK_5, '\x1d', '5' },
        { XK_6, '\x1e', '6' },
        { XK_7, '\x1f', '7' },
        { XK_8, '\x7f', '8' },
        { XK_9, '9', '9' },
        // the keypad's digits with NumLock on
        { XK_KP_0, '0', '0' },
        { XK_KP_1, '1', '1' },
        { XK_KP_2, '\0', '2' },
        { XK_KP_3, '\x1b', '3' },
        { XK_KP_4, '\x1c', '4' },
        { XK_KP_5, '\x1d', '5' },
        { XK_KP_6, '\x1e', '6' },
        { XK_KP_7, '\x1f', '7' },
        { XK_KP_8, '\x7f', '8' },
        { XK_KP_9, '9', '9' },
        { XK_KP_Divide, '\x1f', '/' },
        { XK_KP_Add, '+', '+' },
        // punctuation whose control characters are library codes, or nothing
        { XK_space, '\0', ' ' },
        { XK_slash, '\x1f', '/' },
        { XK_bracketleft, '\x1b', '[' },
        { XK_bracketright, '\x1d', ']' },
        { XK_backslash, '\x1c', '\\' },
        { XK_asciicircum, '\x1e', '^' },
        { XK_underscore, '\x1f', '_' },
        { XK_question, '\x7f', '?' },
        { XK_at, '\0', '@' }, // Shift+2 on a US layout
        { XK_m, '\r', 'M' },
        { XK_i, '\t', 'I' },
        { XK_h, '\b', 'H' },
    };
    const int wrong[] = { 0,
                          key::deleteKey,
                          key::escape,
                          key::cursorLeft,
                          key::cursorRight,
                          key::cursorUp,
                          key::cursorDown,
                          key::backspace,
                          key::tab,
                          key::returnKey };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keySym);
        const int code = x11keys::keyCodeFor(c.keySym, &c.text, 1, true);
        EXPECT_EQ(code, c.expected);
        for (int w : wrong)
            EXPECT_NE(code, w);
    }

    // Without Control the keypad types what its text says, as before.
    EXPECT_EQ(x11keys::keyCodeFor(XK_KP_8, "8", 1, false), '8');
    // Keys without a character keep their codes with Control.
    EXPECT_EQ(x11keys::keyCodeFor(XK_Delete, "\x7f", 1, true), key::deleteKey);
    EXPECT_EQ(x11keys::keyCodeFor(XK_KP_Up, "", 0, true), key::cursorUp);
    EXPECT_EQ(x11keys::keyCodeFor(XK_Tab, "\t", 1, true), key::tab);
    EXPECT_EQ(x11keys::keyCodeFor(XK_Return, "\r", 1, true), key::returnKey);
}
