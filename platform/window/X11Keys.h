#pragma once

#include <cstdint>

namespace platform::window::x11keys
{

/** The library's code for a key without a character (function keys, arrows,
    page keys ...), 0 for any other key sym. */
int codeForKeySym(unsigned long keySym);

/** The Unicode character a key sym types, 0 when it types none. */
uint32_t characterForKeySym(unsigned long keySym);

/** The printable ASCII character a key sym types, the keypad's included
    (its digits with NumLock on); 0 for any other. */
uint32_t asciiForKeySym(unsigned long keySym);

/** The code a key press delivers: the mapped code when the key sym has one;
    key::unicodeCharacterBase plus the character for a key sym that types one
    beyond ASCII; with Control held, the key sym's own printable character
    (letters in upper case), never the control character the text holds;
    else the first byte of the text sign-extended (0 when there is none). */
int keyCodeFor(unsigned long keySym, const char* text, int textLength, bool controlHeld);

} // namespace platform::window::x11keys
