#pragma once

#include <cstdint>

namespace platform::window::x11keys
{

/** The library's code for a key without a character (function keys, arrows,
    page keys ...), 0 for any other key sym. */
int codeForKeySym(unsigned long keySym);

/** The Unicode character a key sym types, 0 when it types none. */
uint32_t characterForKeySym(unsigned long keySym);

/** The code a key press delivers: the mapped code when the key sym has one;
    key::unicodeCharacterBase plus the character for a key sym that types one
    beyond ASCII; else the first byte of the text sign-extended (0 when there
    is none); with Control held, the control characters 1 to 26 become the
    letters A to Z. */
int keyCodeFor(unsigned long keySym, const char* text, int textLength, bool controlHeld);

} // namespace platform::window::x11keys
