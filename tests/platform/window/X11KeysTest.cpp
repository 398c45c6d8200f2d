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
        { "Latin-1 byte is sign-extended", XK_eacute, "\xe9", false, -23 },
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
