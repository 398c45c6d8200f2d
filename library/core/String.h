#pragma once

#include "library/core/CharacterFunctions.h"
#include "library/core/Types.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>

namespace VOKA
{

/** The heap block behind a String: its counts followed by allocatedChars + 1
    bytes of text. Allocated with malloc, resized with realloc, freed with free.

    The text still ends at its first NUL; cachedLength only saves counting up to
    it. A block that has handed out a writable character reference (charAt)
    keeps -1 there for the rest of its life and is counted every time. */
struct StringBlock
{
    constexpr StringBlock(int32 count, int32 allocated, bool placedInArena = false) noexcept
        : refCount(count), allocatedChars(allocated), cachedLength(0), inArena(placedInArena ? 1 : 0)
    {}

    std::atomic<int32> refCount;
    int32 allocatedChars;
    int32 cachedLength;
    /** Non-zero for a block a parser placed in its arena (see XmlArena): it is
        never resized in place, and a copy of its string takes a block of its
        own, so that a value kept from a document does not keep the arena's
        memory alive. */
    int32 inArena;

    char* text() noexcept { return reinterpret_cast<char*>(this + 1); }
    const char* text() const noexcept { return reinterpret_cast<const char*>(this + 1); }
};

/** The one block every empty string points at; it is never written or freed. */
struct EmptyStringBlock
{
    StringBlock header;
    char text[8];
};

extern EmptyStringBlock emptyStringBlock;

/**
    The library's text type: 8-bit text, shared between copies by an atomic
    reference count and copied only when a holder changes text that others
    still share.

    Bytes pass through unchanged; conversions to and from wide characters treat
    each byte as one Latin-1 code point. The text ends at the first NUL byte.
*/
class String
{
public:
    //==============================================================================
    // Construction

    /** Empty; costs nothing. */
    constexpr String() noexcept : block(&emptyStringBlock.header) {}
    String(const String& other) noexcept;
    String(String&& other) noexcept;

    /** Copy of a NUL-terminated text; null gives the empty string. */
    String(const char* text);
    /** At most maxChars characters, stopping at a NUL. */
    String(const char* text, int maxChars);

    /** Wide text, each character stored as one Latin-1 byte ('?' when it has none). */
    String(const wchar_t* text);
    String(const wchar_t* text, int maxChars);

    explicit String(char character);
    explicit String(wchar_t character);
    explicit String(int value);
    explicit String(int64 value);

    /** Number text: with numDecimalPlaces of 0 or less the "%.9g" text, otherwise
        exactly that many digits after the point, truncated rather than rounded. */
    String(float value, int numDecimalPlaces);
    String(double value, int numDecimalPlaces);

    ~String() noexcept;

    /** A one-character text; 0 gives the empty string. */
    static String charToString(char character);

    /** Writes value's "%.9g" text into buffer (room for numberTextRoom
        characters), without a NUL; answers its length. */
    static int writeNumberText(char* buffer, double value) noexcept;
    static constexpr int numberTextRoom = 40;

    /** The shared empty string. */
    static const String empty;

    //==============================================================================
    // Assignment and storage

    String& operator=(const String& other) noexcept;
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);

    /** Sets the text to source's characters from start (inclusive) to end (exclusive), clamped. */
    void assignSubstring(const String& source, int start, int end);

    /** Makes room for numChars characters; never shrinks. */
    void reserve(int numChars);

    /** The number of characters before the terminator. */
#ifdef NDEBUG
    int length() const noexcept
    {
        const int cached = block->cachedLength;
        return cached >= 0 ? cached : countLength();
    }
#else
    // Debug builds check the cached length wherever counting is cheap.
    int length() const noexcept { return countLength(); }
#endif
    bool isEmpty() const noexcept { return block->text()[0] == 0; }
    bool isNotEmpty() const noexcept { return block->text()[0] != 0; }

    /** A writable reference to one character (index within 0 .. length, unchecked);
        makes the text private to this string first. */
    char& charAt(int index);

    /** The last character, 0 for an empty string. */
    char lastChar() const noexcept;

    /** h = h * 31 + c over the (signed) characters, wrapping at 32 bits. Stored in
        file names, so it must never change. */
    int hashCode() const noexcept;

    /** Copies min(length, maxChars) characters and a NUL; dest holds maxChars + 1 bytes. */
    void copyTo(char* dest, int maxChars) const noexcept;
    /** Copies min(length, maxChars) characters as wide characters and a 0 after them. */
    void copyToWide(wchar_t* dest, int maxChars) const noexcept;

    /** A wide copy of the text kept inside this string's block; valid until the
        string is next changed or destroyed. */
    const wchar_t* toWideChars();

    /** The text, NUL-terminated; valid while this string is unchanged. */
    operator const char*() const noexcept { return block->text(); }
    const char* toCString() const noexcept { return block->text(); }

    //==============================================================================
    // Comparison

    bool operator==(const String& other) const noexcept;
    bool operator!=(const String& other) const noexcept;
    bool operator==(const char* other) const noexcept;
    bool operator!=(const char* other) const noexcept;

    /** Byte-wise (strcmp) ordering, so strings order by text, never by address. */
    bool operator<(const String& other) const noexcept;
    bool operator<=(const String& other) const noexcept;
    bool operator>(const String& other) const noexcept;
    bool operator>=(const String& other) const noexcept;

    bool equalsIgnoreCase(const String& other) const noexcept;
    bool equalsIgnoreCase(const char* other) const noexcept;

    /** strcmp result. */
    int compare(const char* other) const noexcept;
    /** strcasecmp result. */
    int compareIgnoreCase(const char* other) const noexcept;
    /** Skips leading characters that are not ASCII letters or digits on both
        sides, then compares the rest case-blind. */
    int compareAlphanumeric(const char* other) const noexcept;

    //==============================================================================
    // Appending (in place; each returns this string so that appends chain)

    String& operator+=(const char* text);
    String& operator+=(const String& other)
    {
        // The common case of building text: a private block with room to spare.
        StringBlock* const b = block;
        const int len = b->cachedLength;
        const int n = other.block->cachedLength;
        if (len > 0 && n >= 0 && n <= b->allocatedChars - len && b->refCount.load(std::memory_order_acquire) == 1)
        {
            char* const text = b->text();
            __builtin_memcpy(text + len, other.block->text(), static_cast<size_t>(n));
            text[len + n] = 0;
            b->cachedLength = len + n;
            return *this;
        }
        return appendString(other);
    }
    String& operator+=(char character)
    {
        // The empty block has no room, so it never takes this path.
        StringBlock* const b = block;
        const int len = b->cachedLength;
        if (character != 0 && len >= 0 && len < b->allocatedChars && b->refCount.load(std::memory_order_acquire) == 1)
        {
            char* const text = b->text();
            text[len] = character;
            text[len + 1] = 0;
            b->cachedLength = len + 1;
            return *this;
        }
        return appendCharacter(character);
    }

    String& operator<<(const char* text);
    String& operator<<(const String& other);
    String& operator<<(char character);
    String& operator<<(int value);
    String& operator<<(int64 value);
    String& operator<<(uint32 value);
    String& operator<<(uint64 value);
    String& operator<<(double value);
    String& operator<<(float value);
    String& operator<<(const wchar_t* text);

    /** Appends at most maxChars characters, stopping at a NUL. */
    String& append(const char* text, int maxChars);

    //==============================================================================
    // Numbers and hexadecimal text

    int toInt() const noexcept;
    double toDouble() const noexcept;
    float toFloat() const noexcept;

    /** The run of decimal digits at the end of the text, without sign; 0 when the
        text does not end with a digit. */
    int getTrailingNumber() const noexcept;

    /** Lower-case hexadecimal of the bits, no leading zeros, "0" for 0. */
    static String toHex(int value);
    static String toHex(int64 value);
    static String toHex(short value);

    /** The text read as hexadecimal digits; other characters are not checked. */
    int64 parseHex64() const noexcept;

    /** Two lower-case digits per byte; with groupSize above 0 one space between
        groups of that many bytes. */
    static String hexDump(const unsigned char* data, int size, int groupSize);

    //==============================================================================
    // Formatted text

    static String format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void setFormattedV(const char* format, va_list args);

    /** The text repeated count times. */
    static String repeat(const char* text, int count);

    /** Text from the whole contents of a stream or file: UTF-16 with either
        byte-order mark, otherwise 8-bit text up to the first NUL. */
    static String fromRawBytes(const void* data, int size);

    //==============================================================================
    // Searching (a null C text is never found)

    int indexOfChar(char character) const noexcept;
    int indexOfChar(int startIndex, char character) const noexcept;
    int lastIndexOfChar(char character) const noexcept;
    int indexOf(const char* text) const noexcept;
    int indexOf(int startIndex, const char* text) const noexcept;
    int indexOfIgnoreCase(const char* text) const noexcept;
    int indexOfIgnoreCase(int startIndex, const char* text) const noexcept;
    int lastIndexOf(const char* text) const noexcept;
    int lastIndexOfIgnoreCase(const char* text) const noexcept;

    bool contains(const char* text) const noexcept;
    bool containsChar(char character) const noexcept;
    bool containsIgnoreCase(const char* text) const noexcept;
    bool containsWord(const char* word) const noexcept;
    bool containsWordIgnoreCase(const char* word) const noexcept;

    bool startsWith(const char* prefix) const noexcept;
    bool startsWithIgnoreCase(const char* prefix) const noexcept;
    bool startsWithChar(char character) const noexcept;
    bool endsWithChar(char character) const noexcept;
    bool endsWith(const char* suffix) const noexcept;
    bool endsWithIgnoreCase(const char* suffix) const noexcept;

    /** True when every character occurs in allowed (true for an empty text). */
    bool containsOnly(const char* allowed) const noexcept;
    /** True when any character occurs in chars. */
    bool containsAnyOf(const char* chars) const noexcept;

    //==============================================================================
    // Slicing (each returns a new string)

    String substring(int start, int end) const;
    String substring(int start) const;
    String withoutLastChars(int count) const;

    /** Note the flags: the after operations search case-sensitively when
        caseSensitive is true, the before operations case-blind when ignoreCase is true. */
    String afterFirstOccurrence(const char* sub, bool includeSub, bool caseSensitive) const;
    String afterLastOccurrence(const char* sub, bool includeSub, bool caseSensitive) const;
    String beforeFirstOccurrence(const char* sub, bool includeSub, bool ignoreCase) const;
    String beforeLastOccurrence(const char* sub, bool includeSub, bool ignoreCase) const;

    //==============================================================================
    // Transforming (each returns a new string)

    String replaceRange(int start, int count, const char* text) const;
    /** Every occurrence of find replaced; inserted text is never searched again. */
    String replaceAll(const char* find, const char* with, bool caseSensitive) const;
    String replaceChar(char find, char with) const;
    String translateChars(const String& from, const char* to) const;
    String toUpperCase() const;
    String toLowerCase() const;
    String trim() const;
    String trimStart() const;
    String trimEnd() const;
    bool isQuoted() const noexcept;
    String withoutQuotes() const;
    String withQuotes(char quoteChar) const;
    String keepChars(const char* allowed) const;
    String removeChars(const char* unwanted) const;
    String leadingRunOf(const char* allowed) const;
    String leadingRunBefore(const char* stopChars) const;

    /** For tests and diagnostics: the number of strings sharing the block
        (0 for the shared empty block, which is not counted). */
    int getReferenceCount() const noexcept;

private:
    StringBlock* block;

    /** Takes over a block with one reference (for XmlArena). */
    explicit String(StringBlock* adopted) noexcept : block(adopted) {}

    // The concatenations build their result in one block of the final size.
    friend class StringArray;
    friend class XmlArena;
    friend String operator+(const String& left, const String& right);
    friend String operator+(const String& left, const char* right);
    friend String operator+(const String& left, char right);

    /** Points this string at a new empty block that can hold numChars characters. */
    void createBuffer(int numChars);
    /** Gives this string a private copy of its block when it is shared. */
    void makeUnique();
    /** Appends n characters (which may lie inside this string's own text). */
    void appendChars(const char* chars, int n);

    bool isEmptyBlock() const noexcept { return block == &emptyStringBlock.header; }
    int countLength() const noexcept;
    String& appendString(const String& other);
    String& appendCharacter(char character);
    /** Shares other's block; one placed in an arena is copied instead, when memory allows. */
    void shareOrCopy(StringBlock* other) noexcept;
    /** Moves an arena block's text into a heap block of at least numChars characters. */
    void leaveArena(int numChars);
    void release() noexcept;
    void setToEmpty() noexcept;
    void setNumber(double value, int numDecimalPlaces);
    void setInt64(int64 value);
    void setFromWide(const wchar_t* text, int maxChars);
    void setFromChars(const char* text, int n);
    void appendInt64(int64 value);
    void appendUInt64(uint64 value);
    void endTextAt(int numChars) noexcept;
    /** appendChars for n characters known to hold no NUL. */
    void appendExactly(const char* chars, int n);

    static String changedCopy(const String& source, bool (*needsChange)(char), char (*change)(char));
    static String filtered(const String& source, const char* set, bool keep);
};

String operator+(const String& left, const String& right);
String operator+(const String& left, const char* right);
String operator+(const String& left, char right);
String operator+(const char* left, const String& right);
String operator+(char left, const String& right);

// A number added to a string would append a character or do pointer arithmetic:
// use operator<< or String(int) instead.
String operator+(const String& left, int right) = delete;
String operator+(int left, const String& right) = delete;

bool operator==(const char* left, const String& right) noexcept;
bool operator!=(const char* left, const String& right) noexcept;

} // namespace VOKA
