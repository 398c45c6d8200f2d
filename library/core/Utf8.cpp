/*
 * Converts between UTF-8 bytes and code points and finds character boundaries in text that may be
 * malformed. decode() is the single judge of what forms a character; the stepping, counting and
 * cutting functions build on it, so they agree on every boundary. It takes at least one byte
 * whatever the input, which is what lets loops over a text come to an end.
 */
#include "library/core/Utf8.h"

namespace VOKA::utf8
{

namespace
{
constexpr bool isContinuation(unsigned char b) noexcept { return (b & 0xc0) == 0x80; }
} // namespace

int decode(const char* text, int length, int index, uint32& codePoint) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(text) + index;
    const int left = length - index;
    const unsigned char lead = s[0];
    // Set in advance so that every early return of 1 below already reports the byte as its own
    // code point.
    codePoint = lead;

    int n = 0;
    uint32 value = 0, lowest = 0;
    // Lead bytes 0xc0 and 0xc1 could only begin overlong forms and those above 0xf4 only values
    // past U+10FFFF, so they fall through to the single byte case.
    if (lead >= 0xc2 && lead <= 0xdf)
        n = 2, value = lead & 0x1fu, lowest = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        n = 3, value = lead & 0x0fu, lowest = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4)
        n = 4, value = lead & 0x07u, lowest = 0x10000;
    else
        return 1;

    if (left < n)
        return 1;

    for (int i = 1; i < n; ++i)
    {
        if (!isContinuation(s[i]))
            return 1;
        // Each continuation byte adds six bits: e2 82 ac starts with 0x2, becomes 0x82 and ends as
        // 0x20ac.
        value = (value << 6) | (s[i] & 0x3fu);
    }

    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (value < lowest || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
        return 1;

    codePoint = value;
    return n;
}

int encode(uint32 c, char* bytes) noexcept
{
    auto* b = reinterpret_cast<unsigned char*>(bytes);
    if (c < 0x80)
    {
        b[0] = (unsigned char) c;
        return 1;
    }
    if (c < 0x800)
    {
        // For example 0xe9 gives c3 a9: the top bits 0x3 go into the lead byte, the low six, 0x29,
        // into the second.
        b[0] = (unsigned char) (0xc0 | (c >> 6));
        b[1] = (unsigned char) (0x80 | (c & 0x3f));
        return 2;
    }
    if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
        return 0;
    if (c < 0x10000)
    {
        b[0] = (unsigned char) (0xe0 | (c >> 12));
        b[1] = (unsigned char) (0x80 | ((c >> 6) & 0x3f));
        b[2] = (unsigned char) (0x80 | (c & 0x3f));
        return 3;
    }
    b[0] = (unsigned char) (0xf0 | (c >> 18));
    b[1] = (unsigned char) (0x80 | ((c >> 12) & 0x3f));
    b[2] = (unsigned char) (0x80 | ((c >> 6) & 0x3f));
    b[3] = (unsigned char) (0x80 | (c & 0x3f));
    return 4;
}

int characterStart(const char* text, int length, int index) noexcept
{
    if (index <= 0)
        return 0;
    if (index >= length)
        return length;

    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (!isContinuation(s[index]))
        return index;

    // A continuation byte belongs to the well-formed sequence that covers
    // it, if any; a stray one is a character of its own.
    for (int start = index - 1; start >= 0 && start >= index - 3; --start)
    {
        if (isContinuation(s[start]))
            continue;
        uint32 ignored;
        // In e2 82 ac, index 2 leads back to 0, where three bytes reach past it, so 0 is the
        // answer. In c3 a9 a9 the sequence at 0 ends before index 2, so that byte stands alone.
        return start + decode(text, length, start, ignored) > index ? start : index;
    }
    return index;
}

int nextCharacter(const char* text, int length, int index) noexcept
{
    const int start = characterStart(text, length, index);
    if (start >= length)
        return length;
    uint32 ignored;
    return start + decode(text, length, start, ignored);
}

int previousCharacter(const char* text, int length, int index) noexcept
{
    const int start = characterStart(text, length, index);
    // The byte before a boundary is the last one of the preceding character, so looking up its
    // start gives the previous boundary.
    return start <= 0 ? 0 : characterStart(text, length, start - 1);
}

int countCharacters(const char* text, int length) noexcept
{
    int count = 0;
    uint32 ignored;
    for (int i = 0; i < length; i += decode(text, length, i, ignored))
        ++count;
    return count;
}

String cutToBytes(const String& text, int maxBytes)
{
    if (text.length() <= maxBytes)
        return text;
    return text.substring(0, characterStart(text.toCString(), text.length(), maxBytes));
}

} // namespace VOKA::utf8
