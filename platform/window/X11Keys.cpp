/*
 * Turns X key syms into the library's key codes. The key handler calls keyCodeFor, which tries the
 * fixed table in codeForKeySym first and falls back to the text Xlib produced; a final 0 makes the
 * handler drop the event.
 */
#include "platform/window/X11Keys.h"
#include "platform/window/WindowSystem.h"

#include <X11/keysym.h>

namespace platform::window::x11keys
{

int codeForKeySym(unsigned long keySym)
{
    // F1 to F12 are consecutive key syms, so the offset carries over: XK_F3 gives key::f1 + 2. The
    // library's codes must stay consecutive too.
    if (keySym >= XK_F1 && keySym <= XK_F12)
        return key::f1 + static_cast<int>(keySym - XK_F1);

    switch (keySym)
    {
        case XK_Return:
        case XK_KP_Enter: return key::returnKey;
        case XK_BackSpace: return key::backspace;
        case XK_Delete:
        case XK_KP_Delete: return key::deleteKey;
        case XK_Escape: return key::escape;
        case XK_Tab:
        case XK_ISO_Left_Tab: return key::tab;
        case XK_Left:
        case XK_KP_Left: return key::cursorLeft;
        case XK_Right:
        case XK_KP_Right: return key::cursorRight;
        case XK_Up:
        case XK_KP_Up: return key::cursorUp;
        case XK_Down:
        case XK_KP_Down: return key::cursorDown;
        case XK_Home:
        case XK_KP_Home: return key::home;
        case XK_End:
        case XK_KP_End: return key::end;
        case XK_Prior:
        case XK_KP_Prior: return key::pageUp;
        case XK_Next:
        case XK_KP_Next: return key::pageDown;
        case XK_Insert:
        case XK_KP_Insert: return key::insert;
        default: return 0;
    }
}

int keyCodeFor(unsigned long keySym, const char* text, int textLength, bool controlHeld)
{
    // The table goes first because Return and BackSpace also carry text: with Control held,
    // BackSpace's byte 8 would otherwise become 72, 'H'.
    if (const int mapped = codeForKeySym(keySym))
        return mapped;

    int c = textLength > 0 ? static_cast<int>(static_cast<signed char>(text[0])) : 0;
    // Control turns '@'..'_' into 0..31, which the library would read as
    // escape or the cursor keys: give back the key's own character.
    if (controlHeld && c >= 1 && c <= 31)
        c += 0x40;
    return c;
}

} // namespace platform::window::x11keys
