#pragma once

#include "library/core/String.h"
#include "library/core/Types.h"

// Text typed by the user is stored as UTF-8. Older files may hold bytes that
// are not UTF-8: there each byte stands for its Latin-1 code point, so any
// byte sequence reads as a run of whole characters and nothing is lost.
namespace VOKA::utf8
{

/** The character that starts at text[index] (index < length): its code point
    and the number of bytes it takes (1 to 4). A byte that does not start a
    well-formed sequence is one character, its Latin-1 code point. */
int decode(const char* text, int length, int index, uint32& codePoint) noexcept;

/** The bytes of a code point (at most 4); answers their number, 0 for a
    surrogate or a value beyond U+10FFFF. */
int encode(uint32 codePoint, char* bytes) noexcept;

/** The start of the character that holds byte `index`; index itself when it
    is a character boundary (0 and length are). Clamps to 0 .. length. */
int characterStart(const char* text, int length, int index) noexcept;

/** The boundary after the character at or around `index`, at most length. */
int nextCharacter(const char* text, int length, int index) noexcept;

/** The boundary before the character at or around `index`, at least 0. */
int previousCharacter(const char* text, int length, int index) noexcept;

/** The number of characters in the first `length` bytes. */
int countCharacters(const char* text, int length) noexcept;

/** The text cut to at most maxBytes bytes. A cut that would split a
    character steps back to that character's start, so no half of one is
    left at the end. */
String cutToBytes(const String& text, int maxBytes);

} // namespace VOKA::utf8
