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
