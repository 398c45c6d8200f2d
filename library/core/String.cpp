/*
 * Implements a byte string as one pointer to a counted block that holds a header, the text and a
 * closing NUL. Plain copies share a block, so code that writes text first gets a private one,
 * through makeUnique, createBuffer or a freshly built block, and then sets the end of the text.
 * Empty strings point at one static block that is neither counted, written nor freed. The header
 * caches the length, and a negative cache means the text must be counted. Appending goes through
 * appendExactly, while numbers, wide text and formatted text are built in a buffer or new block
 * that then replaces the old one. Blocks that live in an XML arena are copied out when possible
 * and moved to the heap before they grow.
 */
#include "library/core/String.h"

#include "library/core/XmlArena.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <strings.h>
#include <wctype.h>

namespace VOKA
{

// Constant-initialised, so strings made by other static constructors can use it
// whatever the order of initialisation.
EmptyStringBlock emptyStringBlock { StringBlock(0x3fffffff, 0), { 0 } };

const String String::empty;

wchar_t toUpperWideChar(wchar_t c) noexcept { return static_cast<wchar_t>(towupper(static_cast<wint_t>(c))); }

wchar_t toLowerWideChar(wchar_t c) noexcept { return static_cast<wchar_t>(towlower(static_cast<wint_t>(c))); }

namespace
{

// Header, characters and one byte for the NUL, so a block for 5 characters takes the header plus 6
// bytes. allocatedChars leaves the terminator out in the same way.
size_t blockBytes(int numChars) noexcept { return sizeof(StringBlock) + static_cast<size_t>(numChars) + 1; }

// Returns a block whose single reference belongs to the caller, with an empty text. A caller that
// then writes characters must also place the terminator and bring the cached length into line.
StringBlock* allocateBlock(int numChars)
{
    if (numChars < 0)
        numChars = 0;

    void* memory = std::malloc(blockBytes(numChars));

    if (memory == nullptr)
        throw std::bad_alloc();

    auto* block = new (memory) StringBlock(1, numChars);
    block->text()[0] = 0;
    return block;
}

// Suits only a private block that came from malloc: not a shared one, an arena one or the static
// empty one. When realloc fails the old block stays valid, and the string still points at it
// because callers assign the result after the return. Callers update allocatedChars themselves.
StringBlock* reallocateBlock(StringBlock* block, size_t bytes)
{
    // The count is a plain int under its atomic wrapper, so the block moves as bytes.
    void* memory = std::realloc(block, bytes);

    if (memory == nullptr)
        throw std::bad_alloc();

    return static_cast<StringBlock*>(memory);
}

// n must be the exact number of characters before any NUL, because it becomes the cached length
// without another look at the text. Callers measure with strlen or strnlen first.
StringBlock* blockWithText(const char* text, int n)
{
    auto* block = allocateBlock(n);
    std::memcpy(block->text(), text, static_cast<size_t>(n));
    block->text()[n] = 0;
    block->cachedLength = n;
    return block;
}

inline int textLength(const char* text) noexcept { return static_cast<int>(std::strlen(text)); }

// Wide characters are Latin-1 code points; anything else becomes '?'.
inline char wideToByte(wchar_t c) noexcept
{
    // The unsigned conversion turns a negative wchar_t into a large code, so it fails the range
    // test and becomes '?' as well.
    const auto code = static_cast<uint32>(c);
    return code <= 0xff ? static_cast<char>(code) : '?';
}

// Goes through unsigned char because a plain char may be signed: the byte 0xe9 must become 233,
// not a negative number.
inline wchar_t byteToWide(char c) noexcept { return static_cast<wchar_t>(static_cast<unsigned char>(c)); }

const char hexDigits[] = "0123456789abcdef";

// Places that would make 10^places overflow are of no use to anybody.
constexpr int maxDecimalPlaces = 300;

} // namespace

//==============================================================================
String::String(const String& other) noexcept : String() { shareOrCopy(other.block); }

// The reference changes hands without touching the count. The source must then point at the empty
// block, or its destructor would release the same reference again.
String::String(String&& other) noexcept : block(other.block) { other.block = &emptyStringBlock.header; }

// Null and empty text leave the shared empty block in place, so no memory is taken for them.
String::String(const char* text) : String()
{
    if (text != nullptr && *text != 0)
        block = blockWithText(text, textLength(text));
}

String::String(const char* text, int maxChars) : String()
{
    if (text != nullptr && maxChars > 0)
    {
        // strnlen looks at no more than maxChars bytes, so the text needs no terminator when it is
        // at least that long.
        const int n = static_cast<int>(strnlen(text, static_cast<size_t>(maxChars)));

        if (n > 0)
            block = blockWithText(text, n);
    }
}

String::String(const wchar_t* text) : String() { setFromWide(text, std::numeric_limits<int>::max()); }

String::String(const wchar_t* text, int maxChars) : String() { setFromWide(text, maxChars); }

// A NUL still gets a private one-character block here, with length 0. charToString avoids that by
// returning a default string for a NUL.
String::String(char character) : String()
{
    block = allocateBlock(1);
    block->text()[0] = character;
    block->text()[1] = 0;
    block->cachedLength = character != 0 ? 1 : 0;
}

// A code above 0xff is stored as '?', and a zero leaves the string empty without allocating.
String::String(wchar_t character) : String()
{
    const char c = wideToByte(character);

    if (c != 0)
    {
        block = allocateBlock(1);
        block->text()[0] = c;
        block->text()[1] = 0;
        block->cachedLength = 1;
    }
}

String::String(int value) : String() { setInt64(value); }

String::String(int64 value) : String() { setInt64(value); }

String::String(float value, int numDecimalPlaces) : String()
{
    if (numDecimalPlaces <= 0 || !std::isfinite(value))
    {
        // Without decimal places the result is a text of up to nine significant digits, which
        // needs no truncation and so no detour through the shortest decimal.
        setNumber(static_cast<double>(value), numDecimalPlaces);
        return;
    }

    // A float is far coarser than the slack the double form allows (0.7f is
    // 0.699999988...), so truncate the float's own shortest decimal: the text
    // a user typed or a control set, not its binary neighbour.
    char shortest[32];
    // Nine significant digits tell any two floats apart, so a finite value is matched by precision
    // 9 at the latest. For 0.7f the first try gives 0.7, which reads back as the same float; one
    // decimal place then prints 0.7, where truncating 0.699999988 would print 0.6.
    for (int precision = 1; precision <= 9; ++precision)
    {
        std::snprintf(shortest, sizeof(shortest), "%.*g", precision, static_cast<double>(value));
        if (std::strtof(shortest, nullptr) == value)
            break;
    }

    setNumber(std::strtod(shortest, nullptr), numDecimalPlaces);
}

String::String(double value, int numDecimalPlaces) : String() { setNumber(value, numDecimalPlaces); }

String::~String() noexcept { release(); }

String String::charToString(char character) { return character != 0 ? String(character) : String(); }

//==============================================================================
void String::release() noexcept
{
    // The static empty block is not counted, so there is nothing to give back. For other blocks
    // this function leaves the pointer as it was, so a caller other than the destructor must store
    // a new block right after it.
    if (isEmptyBlock())
        return;

    // The only holder needs no atomic decrement: nobody else can copy the
    // block to raise the count meanwhile.
    if (block->refCount.load(std::memory_order_acquire) == 1
        || block->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Read before the destructor ends the header's life, as it decides whether the arena or
        // the heap takes the memory back.
        const bool inArena = block->inArena != 0;
        block->~StringBlock();
        if (inArena)
            XmlArena::release(block);
        else
            std::free(block);
    }
}

// The caller must hold the empty block, since whatever this string pointed at is overwritten
// without a release. It cannot throw, which is why a failed malloc below falls through to sharing
// instead of reporting an error.
void String::shareOrCopy(StringBlock* other) noexcept
{
    // Here this string holds the empty block.
    if (other == &emptyStringBlock.header)
        return;

    if (other->inArena != 0)
    {
        // A copy of a parsed value gets its own block, so that the document's
        // arena goes when the document does; without memory it is shared.
        const int n = other->cachedLength >= 0 ? other->cachedLength : textLength(other->text());
        if (void* memory = std::malloc(blockBytes(n)))
        {
            auto* copy = new (memory) StringBlock(1, n);
            std::memcpy(copy->text(), other->text(), static_cast<size_t>(n) + 1);
            copy->cachedLength = other->cachedLength >= 0 ? n : -1;
            block = copy;
            return;
        }
    }

    // A relaxed increment is enough: the string being copied holds a reference of its own, so the
    // block cannot go away meanwhile.
    other->refCount.fetch_add(1, std::memory_order_relaxed);
    block = other;
}

// Moves the text to a heap block with room for numChars, or for the present length if that is
// larger. It is needed before a realloc, which accepts heap memory only. The arena block is
// released after its text has been copied.
void String::leaveArena(int numChars)
{
    const int len = length();
    auto* newBlock = allocateBlock(std::max(numChars, len));
    std::memcpy(newBlock->text(), block->text(), static_cast<size_t>(len) + 1);
    newBlock->cachedLength = len;
    release();
    block = newBlock;
}

void String::setToEmpty() noexcept
{
    release();
    block = &emptyStringBlock.header;
}

// Reports 0 for the uncounted empty block. With other threads holding the same block the number
// may be out of date as soon as it is returned.
int String::getReferenceCount() const noexcept
{
    return isEmptyBlock() ? 0 : block->refCount.load(std::memory_order_relaxed);
}

// Replaces the text by a private, empty one with room for numChars. Builders either append to it
// or write straight into the block and then call endTextAt. The new block is allocated first, so
// if that throws the old text is still there.
void String::createBuffer(int numChars)
{
    auto* newBlock = allocateBlock(numChars);
    release();
    block = newBlock;
}

// Call this before writing into the text. The private copy keeps the old capacity, so a writer has
// the same room as before, and a block with one holder is left where it is, arena or not. The
// acquire load pairs with the releasing decrement of a former holder, whose reads are then over
// before this string writes.
void String::makeUnique()
{
    // The empty block counts as shared: it must never be written.
    if (isEmptyBlock() || block->refCount.load(std::memory_order_acquire) > 1)
    {
        const int len = length();
        auto* newBlock = allocateBlock(block->allocatedChars);
        std::memcpy(newBlock->text(), block->text(), static_cast<size_t>(len) + 1);
        newBlock->cachedLength = len;
        release();
        block = newBlock;
    }
}

// The block must be private and have room for numChars. A negative cached length stays negative:
// charAt has handed out a reference into the block, so the length must go on being counted.
void String::endTextAt(int numChars) noexcept
{
    block->text()[numChars] = 0;

    if (block->cachedLength >= 0)
        block->cachedLength = numChars;
}

void String::appendChars(const char* chars, int n)
{
    if (n <= 0 || chars == nullptr)
        return;

    // The text ends at a NUL, so characters after one would never be seen.
    n = static_cast<int>(strnlen(chars, static_cast<size_t>(n)));

    if (n > 0)
        appendExactly(chars, n);
}

// Takes n characters that must hold no NUL, since the cached length grows by n unchecked. There
// are three ways on: write into the spare room, build a fresh block, or enlarge the present one
// with realloc.
void String::appendExactly(const char* chars, int n)
{
    if (n <= 0)
        return;

    const int len = length();

    // Compared by subtraction because len + n itself could overflow an int before the test saw it.
    if (n > std::numeric_limits<int>::max() - len)
        throw std::bad_alloc();

    const int newLength = len + n;
    // The empty block counts as shared because it must not be written either.
    const bool shared = isEmptyBlock() || block->refCount.load(std::memory_order_acquire) > 1;

    if (!shared && newLength <= block->allocatedChars)
    {
        // The characters may come from this very text. n was measured beforehand, so overwriting
        // the old terminator does not lengthen what is copied.
        std::memmove(block->text() + len, chars, static_cast<size_t>(n));
        endTextAt(newLength);
        return;
    }

    // Some headroom when a private text grows, so that building a text piece
    // by piece is not quadratic.
    int capacity = newLength;
    // A private text of 100 characters that gains 10 gets room for 110 + 55 = 165. Texts under 16
    // characters and shared blocks get exact room, and the min keeps the capacity within an int.
    if (!shared && len >= 16)
        capacity = newLength + std::min(newLength / 2, std::numeric_limits<int>::max() - newLength);

    const char* oldText = block->text();
    // True when the characters lie in the block about to be replaced. A realloc could move that
    // block and leave chars pointing at freed memory, so this case takes the fresh block below.
    const bool ownText = chars >= oldText && chars <= oldText + block->allocatedChars;

    if (shared || ownText || block->inArena != 0)
    {
        // A fresh block; the old one (and the characters, when they are our
        // own) stays alive until the copy is done.
        auto* newBlock = allocateBlock(capacity);
        std::memcpy(newBlock->text(), oldText, static_cast<size_t>(len));
        std::memcpy(newBlock->text() + len, chars, static_cast<size_t>(n));
        newBlock->text()[newLength] = 0;
        newBlock->cachedLength = newLength;
        release();
        block = newBlock;
        return;
    }

    // What remains is a private heap block with characters from elsewhere, so it may move. The
    // pointer and the capacity must both be updated before the text is written.
    block = reallocateBlock(block, blockBytes(capacity));
    block->allocatedChars = capacity;
    std::memmove(block->text() + len, chars, static_cast<size_t>(n));
    endTextAt(newLength);
}

void String::setFromChars(const char* text, int n)
{
    // The condition also shortens n to the first NUL, so the rest of the function works with the
    // true length. Null, a count of zero or less and an empty text end up on the shared empty
    // block.
    if (text == nullptr || n <= 0 || (n = static_cast<int>(strnlen(text, static_cast<size_t>(n)))) == 0)
    {
        setToEmpty();
        return;
    }

    // Built before the old block is released, because text may point into it, as it can when
    // assignSubstring cuts from a string that shares this block.
    auto* newBlock = blockWithText(text, n);
    release();
    block = newBlock;
}

void String::setFromWide(const wchar_t* text, int maxChars)
{
    // Null, no room and an empty text return with the string as it was, which suits the
    // constructors, since they start from the empty block.
    if (text == nullptr || maxChars <= 0)
        return;

    // Counts first so that the block gets the exact size, and stops at maxChars so that the source
    // needs no terminator within that range.
    int n = 0;
    while (n < maxChars && text[n] != 0)
        ++n;

    if (n == 0)
        return;

    auto* newBlock = allocateBlock(n);
    char* dest = newBlock->text();

    for (int i = 0; i < n; ++i)
        dest[i] = wideToByte(text[i]);

    dest[n] = 0;
    newBlock->cachedLength = n;
    release();
    block = newBlock;
}

//==============================================================================
String& String::operator=(const String& other) noexcept
{
    if (block != other.block)
    {
        // The copy takes hold of the new text before the old block is released, in case other
        // depends on it. Its block is then taken over, and it gets the empty block so that its
        // destructor releases nothing.
        String copy(other);
        release();
        block = copy.block;
        copy.block = &emptyStringBlock.header;
    }

    return *this;
}

String& String::operator=(String&& other) noexcept
{
    // Moving a string onto itself would otherwise release the block and then go on using it.
    if (this != &other)
    {
        release();
        block = other.block;
        other.block = &emptyStringBlock.header;
    }

    return *this;
}

String& String::operator=(const char* text)
{
    if (text == nullptr || *text == 0)
    {
        setToEmpty();
        return *this;
    }

    const int n = textLength(text);

    // Reuse a private block only when the text fills more than half of it, so
    // that a short text never pins a large block.
    if (!isEmptyBlock() && block->refCount.load(std::memory_order_acquire) < 2 && block->allocatedChars / 2 < n
        && n <= block->allocatedChars)
    {
        // memmove because text may point into this same block, so that the two ranges overlap.
        std::memmove(block->text(), text, static_cast<size_t>(n));
        endTextAt(n);
    }
    else
    {
        setFromChars(text, n);
    }

    return *this;
}

void String::assignSubstring(const String& source, int start, int end)
{
    // Start and end are clamped to the source, so out-of-range positions shorten the result
    // instead of failing. The end is exclusive, and an empty range empties the string.
    start = std::max(start, 0);
    end = std::min(end, source.length());

    if (end <= start)
    {
        setToEmpty();
        return;
    }

    const int span = end - start;

    // A private block is reused however short the span is, so repeated cuts into one string need
    // no new memory. This differs from assignment from a C string, which wants the block more than
    // half full.
    if (!isEmptyBlock() && block->refCount.load(std::memory_order_acquire) < 2 && span <= block->allocatedChars)
    {
        // The source may be this very string, in which case the characters slide down within one
        // block and the ranges overlap.
        std::memmove(block->text(), source.block->text() + start, static_cast<size_t>(span));
        endTextAt(span);
    }
    else
    {
        setFromChars(source.block->text() + start, span);
    }
}

void String::reserve(int numChars)
{
    // Capacity only grows here. A request that already fits changes nothing, even on a shared
    // block, so reserve alone does not make a string private.
    if (numChars <= block->allocatedChars)
        return;

    // None of these blocks may go to realloc: the empty one is static, a shared one is in use by
    // others and an arena one is not heap memory. Their text moves to a new block instead.
    if (isEmptyBlock() || block->refCount.load(std::memory_order_acquire) > 1 || block->inArena != 0)
    {
        const int len = length();
        auto* newBlock = allocateBlock(numChars);
        std::memcpy(newBlock->text(), block->text(), static_cast<size_t>(len) + 1);
        newBlock->cachedLength = len;
        release();
        block = newBlock;
    }
    else
    {
        block = reallocateBlock(block, blockBytes(numChars));
        block->allocatedChars = numChars;
    }
}

int String::countLength() const noexcept
{
    const int cached = block->cachedLength;

    // The counted value is not stored back, because a reference from charAt may still be in use
    // and could change the length at any time.
    if (cached < 0)
        return textLength(block->text());

    // Debug builds check the cache wherever counting is cheap.
    assert(cached > 4096 || cached == textLength(block->text()));
    return cached;
}

char& String::charAt(int index)
{
    // The caller gets a reference straight into the block, so the block must not be shared, or a
    // write would change other strings too. index may run from 0 to the length, and the reference
    // lasts until the block is replaced.
    makeUnique();

    // Writing at the terminator extends the text: keep a terminator after it.
    if (block->text()[index] == 0)
    {
        // For abc with room for 3 and index 3, this reserves room for 4 and a NUL goes to position
        // 4, so writing d through the reference gives abcd.
        if (index + 1 > block->allocatedChars)
            reserve(index + 1);

        block->text()[index + 1] = 0;
    }

    // The caller may write anything through the reference, a NUL included, so
    // this block's length is counted from now on.
    block->cachedLength = -1;
    return block->text()[index];
}

char String::lastChar() const noexcept
{
    const int len = length();
    return len > 0 ? block->text()[len - 1] : 0;
}

int String::hashCode() const noexcept
{
    // The sum is unsigned so that overflow simply wraps: ab gives 97 * 31 + 98 = 3105. The signed
    // char conversion makes bytes above 127 count as negative whether or not plain char is signed,
    // so the hash is the same on either kind of platform.
    uint32 h = 0;

    for (const char* t = block->text(); *t != 0; ++t)
        h = h * 31u + static_cast<uint32>(static_cast<int32>(static_cast<signed char>(*t)));

    return static_cast<int>(h);
}

void String::copyTo(char* dest, int maxChars) const noexcept
{
    if (dest == nullptr)
        return;

    // dest needs room for maxChars + 1, since the terminator comes after the copied characters. A
    // negative maxChars counts as 0 and still writes the terminator.
    const int n = std::min(length(), std::max(maxChars, 0));
    std::memcpy(dest, block->text(), static_cast<size_t>(n));
    dest[n] = 0;
}

void String::copyToWide(wchar_t* dest, int maxChars) const noexcept
{
    if (dest == nullptr)
        return;

    // The limit counts wide characters without the terminator, so dest needs maxChars + 1 of them.
    const int n = std::min(length(), std::max(maxChars, 0));
    const char* text = block->text();

    for (int i = 0; i < n; ++i)
        dest[i] = byteToWide(text[i]);

    dest[n] = 0;
}

const wchar_t* String::toWideChars()
{
    // An empty string gets this static terminator, which avoids allocating a block just to hold a
    // wide NUL.
    static const wchar_t emptyWide[1] = { 0 };

    const int len = length();

    if (len == 0)
        return emptyWide;

    // The wide copy is written into the block, so the block must be private, and it must be heap
    // memory because it may be enlarged below. The returned pointer ends with the block or with
    // the next change to the text.
    makeUnique();
    if (block->inArena != 0)
        leaveArena(len);

    // The wide copy lives after the text's terminator, aligned for wchar_t.
    const size_t align = alignof(wchar_t);
    // Rounds up to the next multiple of the alignment. With 5 characters and a 4-byte wchar_t,
    // text and NUL take 6 bytes, the wide copy starts at byte 8 and its 6 wide characters take 24
    // bytes.
    const size_t wideOffset = (static_cast<size_t>(len) + 1 + align - 1) / align * align;
    const size_t needed = sizeof(StringBlock) + wideOffset + (static_cast<size_t>(len) + 1) * sizeof(wchar_t);

    // allocatedChars is left as it was, so the bytes added here do not count as room for text.
    // Later appends may overwrite the wide copy, which is why each call writes it anew.
    if (needed > blockBytes(block->allocatedChars))
        block = reallocateBlock(block, needed);

    auto* wide = reinterpret_cast<wchar_t*>(block->text() + wideOffset);
    const char* text = block->text();

    for (int i = 0; i < len; ++i)
        wide[i] = byteToWide(text[i]);

    wide[len] = 0;
    return wide;
}

//==============================================================================
namespace
{

// Texts of known different lengths can never be equal, case-blind or not.
inline bool lengthsDiffer(const StringBlock* a, const StringBlock* b) noexcept
{
    // A negative length is unknown and proves nothing, so such a pair has to be compared character
    // by character.
    return a->cachedLength >= 0 && b->cachedLength >= 0 && a->cachedLength != b->cachedLength;
}

} // namespace

bool String::operator==(const String& other) const noexcept
{
    // Strings that share a block are equal without reading the text, which also covers two strings
    // on the empty block.
    if (block == other.block)
        return true;

    return !lengthsDiffer(block, other.block) && std::strcmp(block->text(), other.block->text()) == 0;
}

bool String::operator!=(const String& other) const noexcept { return !operator==(other); }

bool String::operator==(const char* other) const noexcept
{
    // A null pointer compares like an empty text, here and in the other comparisons with C
    // strings.
    return std::strcmp(block->text(), other != nullptr ? other : "") == 0;
}

bool String::operator!=(const char* other) const noexcept { return !operator==(other); }

bool String::operator<(const String& other) const noexcept { return compare(other) < 0; }
bool String::operator<=(const String& other) const noexcept { return compare(other) <= 0; }
bool String::operator>(const String& other) const noexcept { return compare(other) > 0; }
bool String::operator>=(const String& other) const noexcept { return compare(other) >= 0; }

bool String::equalsIgnoreCase(const String& other) const noexcept
{
    if (block == other.block)
        return true;

    return !lengthsDiffer(block, other.block) && strcasecmp(block->text(), other.block->text()) == 0;
}

bool String::equalsIgnoreCase(const char* other) const noexcept
{
    return strcasecmp(block->text(), other != nullptr ? other : "") == 0;
}

int String::compare(const char* other) const noexcept
{
    return std::strcmp(block->text(), other != nullptr ? other : "");
}

int String::compareIgnoreCase(const char* other) const noexcept
{
    return strcasecmp(block->text(), other != nullptr ? other : "");
}

// Passes over whatever precedes the first letter or digit on both sides, then compares the rest
// without regard to case. Thus (Abc and abc compare equal, while punctuation further on still
// counts.
int String::compareAlphanumeric(const char* other) const noexcept
{
    const char* a = block->text();
    const char* b = other != nullptr ? other : "";

    while (*a != 0 && !isLetterOrDigitChar(*a))
        ++a;

    while (*b != 0 && !isLetterOrDigitChar(*b))
        ++b;

    return strcasecmp(a, b);
}

bool operator==(const char* left, const String& right) noexcept { return right == left; }

bool operator!=(const char* left, const String& right) noexcept { return right != left; }

//==============================================================================
String operator+(const String& left, const String& right)
{
    // Returning one side as it is lets the result share that side's block where sharing applies,
    // instead of building a new text.
    if (right.isEmpty())
        return left;

    if (left.isEmpty())
        return right;

    const int leftLength = left.length();
    const int rightLength = right.length();

    String result;
    // Room for both sides is taken at once, so the two appends fill this block instead of growing
    // it.
    result.createBuffer(leftLength + rightLength);
    result.appendChars(left, leftLength);
    result.appendChars(right, rightLength);
    return result;
}

String operator+(const String& left, const char* right)
{
    if (right == nullptr || *right == 0)
        return left;

    const int leftLength = left.length();
    const int rightLength = textLength(right);

    String result;
    result.createBuffer(leftLength + rightLength);
    result.appendChars(left, leftLength);
    result.appendChars(right, rightLength);
    return result;
}

String operator+(const String& left, char right)
{
    if (right == 0)
        return left;

    const int leftLength = left.length();

    String result;
    result.createBuffer(leftLength + 1);
    result.appendChars(left, leftLength);
    result.appendChars(&right, 1);
    return result;
}

String operator+(const char* left, const String& right) { return String(left) + right; }

String operator+(char left, const String& right) { return String::charToString(left) + right; }

//==============================================================================
String& String::operator+=(const char* text)
{
    if (text != nullptr)
        appendExactly(text, textLength(text));

    return *this;
}

String& String::appendString(const String& other)
{
    // An empty string takes over the other text by assignment, which can share its block instead
    // of copying. The block held so far, with any room reserved in it, is given up when the two
    // differ.
    if (isEmpty())
        return operator=(other);

    appendExactly(other.block->text(), other.length());
    return *this;
}

String& String::appendCharacter(char character)
{
    // A NUL is dropped, since it would end the text while the cached length counted it.
    if (character != 0)
        appendExactly(&character, 1);
    return *this;
}

String& String::operator<<(const char* text) { return operator+=(text); }
String& String::operator<<(const String& other) { return operator+=(other); }
String& String::operator<<(char character) { return operator+=(character); }

String& String::operator<<(int value)
{
    appendInt64(value);
    return *this;
}

String& String::operator<<(int64 value)
{
    appendInt64(value);
    return *this;
}

String& String::operator<<(uint32 value)
{
    appendUInt64(value);
    return *this;
}

String& String::operator<<(uint64 value)
{
    appendUInt64(value);
    return *this;
}

// Zero decimal places selects the general form, so a double is added with up to nine significant
// digits: 0.25 appears as 0.25.
String& String::operator<<(double value) { return operator+=(String(value, 0)); }

String& String::operator<<(float value) { return operator+=(String(value, 0)); }

String& String::operator<<(const wchar_t* text) { return operator+=(String(text)); }

String& String::append(const char* text, int maxChars)
{
    if (text != nullptr && maxChars > 0)
    {
        // Clipped at the first NUL, as appendExactly requires, and the text needs no terminator
        // within maxChars.
        appendExactly(text, static_cast<int>(strnlen(text, static_cast<size_t>(maxChars))));
    }

    return *this;
}

//==============================================================================
namespace
{

// Writes the decimal digits of magnitude (and a leading '-') ending at end;
// returns the first character.
char* writeDecimal(char* end, uint64 magnitude, bool negative) noexcept
{
    // Works backwards from end because the lowest digit comes out first. The loop runs at least
    // once, so zero gives 0. No terminator is written, and callers take the length from the
    // distance to end.
    char* p = end;

    do
    {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    if (negative)
        *--p = '-';

    return p;
}

uint64 magnitudeOf(int64 value) noexcept
{
    // Negates in unsigned arithmetic, where the lowest int64 has a valid magnitude of
    // 9223372036854775808; a signed negation would overflow. For -5 the complement is 4, and
    // adding 1 gives 5.
    return value < 0 ? (~static_cast<uint64>(value)) + 1u : static_cast<uint64>(value);
}

} // namespace

void String::setInt64(int64 value)
{
    // The longest results, the lowest int64 with its sign and the highest uint64, both take 20
    // characters, so 24 is enough here and in the two append functions.
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    const char* start = writeDecimal(end, magnitudeOf(value), value < 0);
    setFromChars(start, static_cast<int>(end - start));
}

void String::appendInt64(int64 value)
{
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    const char* start = writeDecimal(end, magnitudeOf(value), value < 0);
    appendExactly(start, static_cast<int>(end - start));
}

void String::appendUInt64(uint64 value)
{
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    const char* start = writeDecimal(end, value, false);
    appendExactly(start, static_cast<int>(end - start));
}

namespace
{
/** The "%.9g" text of a value between 1e-4 and 1e9 in size that a decimal of
    at most nine digits reads back as exactly (0.25, 12.003: what files and
    users mostly hold); -1 for any other. Such a decimal is the value rounded
    to nine digits, since a double is far finer than that, so it is the text
    printf would give; it is found with a few multiplications instead of a
    full conversion. */
int writeShortDecimal(char* out, double value) noexcept
{
    const double a = std::fabs(value);
    // Outside this range the %.9g form switches to an exponent. Writing the test as a negation
    // sends NaN away too, and zero also falls to the general formatter.
    if (!(a >= 1.0e-4 && a < 1.0e9))
        return -1;

    double scale = 1.0; // 10^k, exact for every k tried
    int k = 0;
    int64 m = 0;
    for (;; ++k, scale *= 10.0)
    {
        // For 12.003 the tries with k = 0, 1 and 2 round to 12, 120 and 1200, which divide back to
        // 12. With k = 3 the candidate 12003 divided by 1000 gives the value, so m is 12003.
        const double scaled = a * scale;
        // Whole numbers below 1e15 are exact in a double, which the division test below depends
        // on.
        if (k > 13 || scaled >= 1.0e15)
            return -1;
        const double candidate = std::nearbyint(scaled);
        // Both exact, so the quotient is the decimal m / 10^k correctly
        // rounded: what reading that text back gives.
        if (candidate / scale == a)
        {
            m = static_cast<int64>(candidate);
            break;
        }
    }
    // The %g form has no trailing zeros after the point, and the digit count below must cover
    // significant digits only. With k at 0 the zeros belong to the whole number and stay.
    while (k > 0 && m % 10 == 0)
    {
        m /= 10;
        --k;
    }

    char digits[24];
    char* const digitsEnd = digits + sizeof(digits);
    char* d = digitsEnd;
    for (int64 v = m; v != 0; v /= 10)
        *--d = static_cast<char>('0' + v % 10);
    const int numDigits = static_cast<int>(digitsEnd - d);
    // A tenth digit would have to be rounded away by %.9g, so such values go to the general
    // formatter.
    if (numDigits == 0 || numDigits > 9)
        return -1;

    char* p = out;
    if (value < 0)
        *p++ = '-';
    if (numDigits > k)
    {
        // With m = 12003 and k = 3 there are 5 digits, so 2 go before the point and 3 after it.
        const int whole = numDigits - k;
        std::memcpy(p, d, static_cast<size_t>(whole));
        p += whole;
        if (k > 0)
        {
            *p++ = '.';
            std::memcpy(p, d + whole, static_cast<size_t>(k));
            p += k;
        }
    }
    else
    {
        *p++ = '0';
        *p++ = '.';
        // Fills the gap between the point and the first digit. For 0.00025, m is 25 and k is 5, so
        // three zeros come before 25.
        for (int i = numDigits; i < k; ++i)
            *p++ = '0';
        std::memcpy(p, d, static_cast<size_t>(numDigits));
        p += numDigits;
    }
    return static_cast<int>(p - out);
}
} // namespace

int String::writeNumberText(char* buffer, double value) noexcept
{
    // The return value is the length and must be used: this path and to_chars write no terminator.
    const int shortText = writeShortDecimal(buffer, value);
    if (shortText >= 0)
        return shortText;
    // The standard formatter gives exactly the "%.9g" text for a small part
    // of printf's cost; infinities and NaNs keep printf's spelling.
    if (std::isfinite(value))
        return static_cast<int>(std::to_chars(buffer, buffer + numberTextRoom, value, std::chars_format::general, 9).ptr
                                - buffer);
    return std::snprintf(buffer, static_cast<size_t>(numberTextRoom), "%.9g", value);
}

void String::setNumber(double value, int numDecimalPlaces)
{
    // No decimal places means the general form of up to nine significant digits, not a whole
    // number. Infinities and NaNs go the same way, as they have no digits to take apart below.
    if (numDecimalPlaces <= 0 || !std::isfinite(value))
    {
        char buffer[numberTextRoom];
        setFromChars(buffer, writeNumberText(buffer, value));
        return;
    }

    numDecimalPlaces = std::min(numDecimalPlaces, maxDecimalPlaces);

    const double a = std::fabs(value);
    double scale = std::pow(10.0, numDecimalPlaces);

    if (!std::isfinite(a * scale))
    {
        // Too large to truncate digit by digit; the rounded form is as close as it gets.
        char buffer[700];
        // snprintf returns the length the full text would need, so it is held to what the buffer
        // can contain.
        const int n = std::snprintf(buffer, sizeof(buffer), "%.*f", numDecimalPlaces, value);
        setFromChars(buffer, std::min(n, static_cast<int>(sizeof(buffer)) - 1));
        return;
    }

    // Digits are truncated, not rounded, but a product that lands a hair below a
    // whole number only because of binary representation (0.29 * 100 is
    // 28.999999999999996) counts as that whole number.
    constexpr double representationSlack = 1.0e-14;

    char buffer[700];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    int counter = numDecimalPlaces;

    // Produces digits from the last decimal place leftwards, dividing scale by ten each time. For
    // 0.29 with two places, x runs through 29, 2.9 and 0.29 and yields 9, then 2, then the point
    // and 0; the next x is below 1 and ends the loop with 0.29.
    for (;;)
    {
        double x = a * scale;
        x += x * representationSlack;

        // counter turns negative once the units digit has been written, so a value below 1 still
        // gets its 0 before the point.
        if (counter < 0 && x < 1.0)
            break;

        if (counter == 0)
            *--p = '.';

        --counter;
        scale *= 0.1;
        *--p = static_cast<char>('0' + static_cast<int>(std::fmod(x, 10.0)));

        // Stops before the front of the buffer is used up, as a minus sign may still have to go
        // there.
        if (p - buffer < 2)
            break;
    }

    // The sign follows the value rather than the printed digits, so -0.001 with two places becomes
    // -0.00.
    if (value < 0)
        *--p = '-';

    setFromChars(p, static_cast<int>(end - p));
}

// strtol skips leading white space, takes an optional sign and stops at the first character that
// is no digit: 12px gives 12, and a text without a leading number gives 0.
int String::toInt() const noexcept { return static_cast<int>(std::strtol(block->text(), nullptr, 10)); }

double String::toDouble() const noexcept { return std::atof(block->text()); }

float String::toFloat() const noexcept { return static_cast<float>(std::atof(block->text())); }

int String::getTrailingNumber() const noexcept
{
    const char* text = block->text();
    const char* end = text + length();
    const char* start = end;

    // Walks back over the digits at the end, so Track 12 gives 12 and a text without trailing
    // digits gives 0. A minus sign is not a digit and is left out.
    while (start > text && isDigitChar(start[-1]))
        --start;

    int64 value = 0;

    for (const char* p = start; p < end; ++p)
    {
        value = value * 10 + (*p - '0');

        // Checked after each digit, so value stays small enough that the next multiplication by
        // ten cannot overflow its 64 bits. Larger numbers come back as the highest int.
        if (value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
    }

    return static_cast<int>(value);
}

namespace
{

String hexOf(uint64 value)
{
    // A 64-bit value has at most 16 hex digits. Leading zeros are not written, and the loop runs
    // at least once so that zero gives 0.
    char buffer[17];
    char* end = buffer + sizeof(buffer);
    char* p = end;

    do
    {
        *--p = hexDigits[value & 15];
        value >>= 4;
    } while (value != 0);

    return String(p, static_cast<int>(end - p));
}

} // namespace

// Passing through uint32 keeps a negative int at its own width: -1 becomes eight f digits rather
// than sixteen.
String String::toHex(int value) { return hexOf(static_cast<uint32>(value)); }

String String::toHex(int64 value) { return hexOf(static_cast<uint64>(value)); }

String String::toHex(short value) { return hexOf(static_cast<uint16>(value)); }

int64 String::parseHex64() const noexcept
{
    uint64 result = 0;

    for (const char* t = block->text(); *t != 0; ++t)
    {
        // The text must consist of hex digits alone, with no prefix or spaces, because other
        // characters are not filtered out. Subtracting 87 maps a to 10 and subtracting 55 maps A
        // to 10. Beyond 16 digits the earliest ones are shifted out.
        const int c = *t;
        int digit;

        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c > '`')
            digit = c - 87;
        else
            digit = c - 55;

        result = (result << 4) + static_cast<uint64>(static_cast<int64>(digit));
    }

    return static_cast<int64>(result);
}

String String::hexDump(const unsigned char* data, int size, int groupSize)
{
    if (data == nullptr || size <= 0)
        return String();

    int total = size * 2;

    // One space between groups: 5 bytes in groups of 2 need 10 digits and 4 / 2 = 2 spaces, 12
    // characters in all. The loop below puts its spaces by the same rule, so the buffer is filled
    // exactly.
    if (groupSize > 0)
        total += (size - 1) / groupSize;

    String result;
    result.createBuffer(total);
    char* dest = result.block->text();

    for (int i = 0; i < size; ++i)
    {
        if (groupSize > 0 && i > 0 && i % groupSize == 0)
            *dest++ = ' ';

        *dest++ = hexDigits[data[i] >> 4];
        *dest++ = hexDigits[data[i] & 15];
    }

    result.endTextAt(total);
    return result;
}

//==============================================================================
String String::format(const char* format, ...)
{
    String result;
    va_list args;
    va_start(args, format);
    result.setFormattedV(format, args);
    va_end(args);
    return result;
}

void String::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    setFormattedV(format, args);
    va_end(args);
}

void String::setFormattedV(const char* format, va_list args)
{
    // The arguments may point into our own text, so the old block is released
    // only once the new text exists; and each formatting pass needs its own
    // copy of the argument list.
    if (format == nullptr)
    {
        setToEmpty();
        return;
    }

    char buffer[256];
    va_list attempt;
    va_copy(attempt, args);
    // Returns the length of the whole text even when the buffer cut it short, which tells the
    // second pass how much room it needs. A failure is negative and ends as an empty string, like
    // an empty result.
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, attempt);
    va_end(attempt);

    if (n <= 0)
    {
        setToEmpty();
        return;
    }

    // The buffer takes 255 characters and the NUL, so a length of 256 or more means the text was
    // cut.
    if (n < static_cast<int>(sizeof(buffer)))
    {
        setFromChars(buffer, n);
        return;
    }

    auto* newBlock = allocateBlock(n);
    va_copy(attempt, args);
    const int written = std::vsnprintf(newBlock->text(), static_cast<size_t>(n) + 1, format, attempt);
    va_end(attempt);

    if (written < 0)
    {
        // This block was never attached to the string, so it is freed directly, while the string's
        // own block goes through setToEmpty.
        std::free(newBlock);
        setToEmpty();
        return;
    }

    // A %c of 0 ends the text early.
    newBlock->cachedLength = static_cast<int>(strnlen(newBlock->text(), static_cast<size_t>(n)));

    release();
    block = newBlock;
}

String String::repeat(const char* text, int count)
{
    if (text == nullptr || *text == 0 || count <= 0)
        return String();

    const int n = textLength(text);

    // Tested by division because n * count could overflow before it was compared. count is above
    // zero here, so the division is valid.
    if (n > std::numeric_limits<int>::max() / count)
        throw std::bad_alloc();

    String result;
    result.createBuffer(n * count);
    char* dest = result.block->text();

    for (int i = 0; i < count; ++i, dest += n)
        std::memcpy(dest, text, static_cast<size_t>(n));

    result.endTextAt(n * count);
    return result;
}

String String::fromRawBytes(const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return String();

    const auto* bytes = static_cast<const unsigned char*>(data);

    // A single byte cannot hold a byte order mark, and the tests below read a second byte.
    if (size == 1)
        return charToString(static_cast<char>(bytes[0]));

    const bool bigEndian = bytes[0] == 0xfe && bytes[1] == 0xff;
    const bool littleEndian = bytes[0] == 0xff && bytes[1] == 0xfe;

    // Without a mark the data is taken as single-byte text, which ends at the first NUL or after
    // size bytes.
    if (!(bigEndian || littleEndian))
        return String(static_cast<const char*>(data), size);

    // Leaves out the two bytes of the mark and ignores an odd byte at the end: 8 or 9 bytes both
    // give 3 units.
    const int numUnits = size / 2 - 1;
    const unsigned char* units = bytes + 2;

    String result;
    if (numUnits <= 0)
        return result;

    // One character per unit is the most that can come out, since a surrogate pair gives one
    // character for two units.
    result.createBuffer(numUnits);
    char* const start = result.block->text();
    char* dest = start;

    for (int i = 0; i < numUnits; ++i)
    {
        const unsigned char* u = units + i * 2;
        // Puts the two bytes together in the order the mark gave: 41 00 in little-endian data is
        // 0x0041, the letter A.
        const uint32 unit = bigEndian ? (uint32(u[0]) << 8) | u[1] : (uint32(u[1]) << 8) | u[0];

        if (unit == 0)
            break;

        // A surrogate pair is one character outside Latin-1.
        if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < numUnits)
        {
            const unsigned char* v = u + 2;
            const uint32 next = bigEndian ? (uint32(v[0]) << 8) | v[1] : (uint32(v[1]) << 8) | v[0];

            // Skips the second half of the pair, and the first half is written as '?' below, so
            // the pair leaves one '?' rather than two. The test for i + 1 above keeps this look
            // ahead within the data.
            if (next >= 0xdc00 && next < 0xe000)
                ++i;
        }

        *dest++ = wideToByte(static_cast<wchar_t>(unit));
    }

    result.endTextAt(static_cast<int>(dest - start));
    return result;
}

//==============================================================================
// Searching

int String::indexOfChar(char character) const noexcept { return indexOfChar(0, character); }

int String::indexOfChar(int startIndex, char character) const noexcept
{
    const int len = length();
    startIndex = std::max(startIndex, 0);

    // The search covers the characters before the terminator only, so looking for a NUL gives -1.
    if (startIndex >= len)
        return -1;

    const char* text = block->text();
    const auto* found =
        static_cast<const char*>(std::memchr(text + startIndex, character, static_cast<size_t>(len - startIndex)));
    return found != nullptr ? static_cast<int>(found - text) : -1;
}

int String::lastIndexOfChar(char character) const noexcept
{
    // strrchr would find the terminator itself and report the length as a position.
    if (character == 0)
        return -1;

    const char* text = block->text();
    const char* found = std::strrchr(text, character);
    return found != nullptr ? static_cast<int>(found - text) : -1;
}

int String::indexOf(const char* text) const noexcept
{
    if (text == nullptr)
        return -1;

    // strstr finds an empty text at position 0, so contains is true for it. The variant that
    // ignores case gives -1 for an empty text instead.
    const char* found = std::strstr(block->text(), text);
    return found != nullptr ? static_cast<int>(found - block->text()) : -1;
}

int String::indexOf(int startIndex, const char* text) const noexcept
{
    if (text == nullptr)
        return -1;

    startIndex = std::max(startIndex, 0);

    // A start at or past the end finds nothing, not even an empty text. replaceAll relies on this
    // to finish when a match ends the source.
    if (startIndex >= length())
        return -1;

    const char* found = std::strstr(block->text() + startIndex, text);
    return found != nullptr ? static_cast<int>(found - block->text()) : -1;
}

int String::indexOfIgnoreCase(const char* text) const noexcept { return indexOfIgnoreCase(0, text); }

int String::indexOfIgnoreCase(int startIndex, const char* text) const noexcept
{
    if (text == nullptr || *text == 0)
        return -1;

    const int n = textLength(text);
    // The last position at which the text still fits. It is negative when the text is longer than
    // the string, and then the loop does not run.
    const int last = length() - n;
    const char* t = block->text();

    for (int i = std::max(startIndex, 0); i <= last; ++i)
        if (strncasecmp(t + i, text, static_cast<size_t>(n)) == 0)
            return i;

    return -1;
}

int String::lastIndexOf(const char* text) const noexcept
{
    if (text == nullptr || *text == 0)
        return -1;

    const int n = textLength(text);
    const char* t = block->text();

    // Starts at the last position where the text fits and goes back, so the first match is the
    // last occurrence. The cheap test of one character spares most calls to strncmp.
    for (int i = length() - n; i >= 0; --i)
        if (t[i] == text[0] && std::strncmp(t + i, text, static_cast<size_t>(n)) == 0)
            return i;

    return -1;
}

int String::lastIndexOfIgnoreCase(const char* text) const noexcept
{
    if (text == nullptr || *text == 0)
        return -1;

    const int n = textLength(text);
    const char* t = block->text();

    for (int i = length() - n; i >= 0; --i)
        if (strncasecmp(t + i, text, static_cast<size_t>(n)) == 0)
            return i;

    return -1;
}

bool String::contains(const char* text) const noexcept { return indexOf(text) >= 0; }

bool String::containsChar(char character) const noexcept { return indexOfChar(character) >= 0; }

bool String::containsIgnoreCase(const char* text) const noexcept { return indexOfIgnoreCase(text) >= 0; }

namespace
{

bool containsWholeWord(const char* t, int len, const char* word, bool ignoreCase) noexcept
{
    if (word == nullptr || *word == 0)
        return false;

    const int n = textLength(word);

    for (int p = len - n; p >= 0; --p)
    {
        const bool same = ignoreCase ? strncasecmp(t + p, word, static_cast<size_t>(n)) == 0
                                     : std::strncmp(t + p, word, static_cast<size_t>(n)) == 0;

        // A match counts only without a letter or digit on either side. The start of the text acts
        // as a space, and at its end the right neighbour is the terminator. In cats cat the word
        // cat is found at 5, not at 0, where an s follows.
        if (same && !isLetterOrDigitChar(p > 0 ? t[p - 1] : ' ') && !isLetterOrDigitChar(t[p + n]))
            return true;
    }

    return false;
}

} // namespace

bool String::containsWord(const char* word) const noexcept
{
    return containsWholeWord(block->text(), length(), word, false);
}

bool String::containsWordIgnoreCase(const char* word) const noexcept
{
    return containsWholeWord(block->text(), length(), word, true);
}

bool String::startsWith(const char* prefix) const noexcept
{
    // An empty prefix matches any text, since zero characters are compared, while null matches
    // none.
    return prefix != nullptr && std::strncmp(block->text(), prefix, std::strlen(prefix)) == 0;
}

bool String::startsWithIgnoreCase(const char* prefix) const noexcept
{
    return prefix != nullptr && strncasecmp(block->text(), prefix, std::strlen(prefix)) == 0;
}

// Without the test for 0, a NUL would match the terminator of an empty string.
bool String::startsWithChar(char character) const noexcept { return character != 0 && block->text()[0] == character; }

bool String::endsWithChar(char character) const noexcept
{
    const int len = length();
    return len > 0 && block->text()[len - 1] == character;
}

bool String::endsWith(const char* suffix) const noexcept
{
    if (suffix == nullptr)
        return false;

    const int len = length();
    const int n = textLength(suffix);
    // The length test keeps the pointer from landing before the text. The comparison then runs
    // through to both terminators, so the suffix must fill the end exactly.
    return n <= len && std::strcmp(block->text() + len - n, suffix) == 0;
}

bool String::endsWithIgnoreCase(const char* suffix) const noexcept
{
    if (suffix == nullptr)
        return false;

    const int len = length();
    const int n = textLength(suffix);
    return n <= len && strcasecmp(block->text() + len - n, suffix) == 0;
}

bool String::containsOnly(const char* allowed) const noexcept
{
    if (allowed == nullptr)
        allowed = "";

    // Stops before the terminator because strchr finds a NUL in any set. An empty string has
    // nothing to object to and gives true, even with a null set.
    for (const char* t = block->text(); *t != 0; ++t)
        if (std::strchr(allowed, *t) == nullptr)
            return false;

    return true;
}

bool String::containsAnyOf(const char* chars) const noexcept
{
    if (chars == nullptr)
        return false;

    for (const char* t = block->text(); *t != 0; ++t)
        if (std::strchr(chars, *t) != nullptr)
            return true;

    return false;
}

//==============================================================================
// Slicing

String String::substring(int start, int end) const
{
    start = std::max(start, 0);

    if (end <= start)
        return String();

    const int len = length();

    if (start >= len)
        return String();

    // The whole text is returned as a copy of this string, which can share the block; a real part
    // is copied into a new one.
    if (start == 0 && end >= len)
        return *this;

    end = std::min(end, len);
    return String(block->text() + start, end - start);
}

String String::substring(int start) const
{
    if (start <= 0)
        return *this;

    const int len = length();

    if (start >= len)
        return String();

    return String(block->text() + start, len - start);
}

String String::withoutLastChars(int count) const
{
    if (count <= 0)
        return *this;

    // Taking off more characters than there are gives an empty string.
    return substring(0, std::max(length() - count, 0));
}

namespace
{

// Shared tail of the two after operations.
String textFromCut(const String& source, int cut)
{
    if (cut <= 0)
        return source;

    return source.substring(cut);
}

int subLength(const char* sub) noexcept { return sub != nullptr ? textLength(sub) : 0; }

} // namespace

String String::afterFirstOccurrence(const char* sub, bool includeSub, bool caseSensitive) const
{
    // Without a match the result is empty, whereas afterLastOccurrence returns the whole text. In
    // a.b.c with a full stop as sub, the first gives b.c and the last gives c.
    const int i = caseSensitive ? indexOf(sub) : indexOfIgnoreCase(sub);

    if (i < 0)
        return String();

    return textFromCut(*this, includeSub ? i : i + subLength(sub));
}

String String::afterLastOccurrence(const char* sub, bool includeSub, bool caseSensitive) const
{
    const int i = caseSensitive ? lastIndexOf(sub) : lastIndexOfIgnoreCase(sub);

    if (i < 0)
        return *this;

    return textFromCut(*this, includeSub ? i : i + subLength(sub));
}

String String::beforeFirstOccurrence(const char* sub, bool includeSub, bool ignoreCase) const
{
    // Here the flag asks to ignore case, while the two after functions have one asking to respect
    // it, so true means the opposite. Without a match the whole text is returned. In a.b.c the
    // first full stop gives a, the last a.b.
    const int i = ignoreCase ? indexOfIgnoreCase(sub) : indexOf(sub);

    if (i < 0)
        return *this;

    return substring(0, includeSub ? i + subLength(sub) : i);
}

String String::beforeLastOccurrence(const char* sub, bool includeSub, bool ignoreCase) const
{
    const int i = ignoreCase ? lastIndexOfIgnoreCase(sub) : lastIndexOf(sub);

    if (i < 0)
        return *this;

    return substring(0, includeSub ? i + subLength(sub) : i);
}

//==============================================================================
// Transforming

String String::replaceRange(int start, int count, const char* text) const
{
    const int len = length();
    // start is clamped first because the limit for count depends on it; together they keep the
    // three copies below inside the text. Replacing 3 characters of hello from position 1 with u
    // gives huo, and a count of 0 is a pure insertion.
    start = jlimit(0, len, start);
    count = jlimit(0, len - start, count);
    const int insertLength = text != nullptr ? textLength(text) : 0;
    const int newLength = len - count + insertLength;

    if (newLength == 0)
        return String();

    String result;
    result.createBuffer(newLength);
    char* dest = result.block->text();
    std::memcpy(dest, block->text(), static_cast<size_t>(start));
    if (insertLength > 0)
        std::memcpy(dest + start, text, static_cast<size_t>(insertLength));
    std::memcpy(dest + start + insertLength, block->text() + start + count, static_cast<size_t>(len - start - count));
    result.endTextAt(newLength);
    return result;
}

String String::replaceAll(const char* find, const char* with, bool caseSensitive) const
{
    if (find == nullptr || *find == 0)
        return *this;

    if (with == nullptr)
        with = "";

    // Searching on after each inserted text is the same as taking the
    // occurrences of the source from left to right without overlap, so the
    // result is built in one pass.
    const int findLength = textLength(find);
    const int withLength = textLength(with);
    const char* source = block->text();

    int i = caseSensitive ? indexOf(find) : indexOfIgnoreCase(find);

    // Without a match the string itself is returned, and no new text is built.
    if (i < 0)
        return *this;

    String result;
    int copiedUpTo = 0;

    while (i >= 0)
    {
        result.appendExactly(source + copiedUpTo, i - copiedUpTo);
        result.appendExactly(with, withLength);
        copiedUpTo = i + findLength;
        // The search goes on behind the match in the source, so inserted text is not searched
        // again and replacing a with aa comes to an end. After a match at the very end it returns
        // -1.
        i = caseSensitive ? indexOf(copiedUpTo, find) : indexOfIgnoreCase(copiedUpTo, find);
    }

    result.appendExactly(source + copiedUpTo, length() - copiedUpTo);
    return result;
}

String String::replaceChar(char find, char with) const
{
    const int first = indexOfChar(find);

    // This also covers a find of NUL, which indexOfChar does not find.
    if (first < 0)
        return *this;

    String result(*this);
    // The result may share its block with this string, so it needs its own before characters are
    // overwritten.
    result.makeUnique();

    for (char* t = result.block->text() + first; *t != 0; ++t)
        if (*t == find)
            *t = with;

    // Replacing with a NUL ends the text at the first match, and the cached length has to follow.
    if (with == 0)
        result.endTextAt(first);

    return result;
}

String String::translateChars(const String& from, const char* to) const
{
    const int toLength = to != nullptr ? textLength(to) : 0;

    String result(*this);

    if (isEmpty() || from.isEmpty())
        return result;

    result.makeUnique();

    for (char* t = result.block->text(); *t != 0; ++t)
    {
        const int i = from.indexOfChar(*t);

        // The position in from selects the replacement in to. With abc and xy, a becomes x, b
        // becomes y, and c stays because to has nothing at that place. When from repeats a
        // character, its first position applies.
        if (i >= 0 && i < toLength)
            *t = to[i];
    }

    return result;
}

// The change never makes a NUL, so the length stays as it was.
String String::changedCopy(const String& source, bool (*needsChange)(char), char (*change)(char))
{
    const char* text = source.block->text();
    const char* t = text;

    while (*t != 0 && !needsChange(*t))
        ++t;

    // Nothing needs changing, so the source is returned and no private block is made.
    if (*t == 0)
        return source;

    String result(source);
    result.makeUnique();

    // Starts at the first character that needs the change. change then runs on every later
    // character too, so it must leave those alone that need none. The offset is used because
    // result now has a different block.
    for (char* d = result.block->text() + (t - text); *d != 0; ++d)
        *d = change(*d);

    return result;
}

String String::toUpperCase() const
{
    return changedCopy(
        *this, [](char c) { return c >= 'a' && c <= 'z'; }, toUpperChar);
}

String String::toLowerCase() const
{
    return changedCopy(
        *this, [](char c) { return c >= 'A' && c <= 'Z'; }, toLowerChar);
}

String String::trim() const
{
    const char* text = block->text();
    const int len = length();
    int start = 0;
    int end = len;

    while (start < end && isWhitespaceChar(text[start]))
        ++start;

    // Bounded by start, so a text of nothing but white space leaves an empty range instead of
    // crossing over.
    while (end > start && isWhitespaceChar(text[end - 1]))
        --end;

    return substring(start, end);
}

String String::trimStart() const
{
    const char* text = block->text();
    int start = 0;

    while (isWhitespaceChar(text[start]))
        ++start;

    return substring(start);
}

String String::trimEnd() const
{
    const char* text = block->text();
    int end = length();

    while (end > 0 && isWhitespaceChar(text[end - 1]))
        --end;

    return substring(0, end);
}

bool String::isQuoted() const noexcept
{
    const char* text = block->text();

    // Looks only at the first character after any white space; whether a closing quote exists is
    // not checked.
    while (isWhitespaceChar(*text))
        ++text;

    return *text == '"' || *text == '\'';
}

String String::withoutQuotes() const
{
    const char* text = block->text();
    int start = 0;
    int end = length();

    if (end > 0 && (text[0] == '"' || text[0] == '\''))
        start = 1;

    // Each end loses at most one quote, and the two need not match. Comparing with start keeps a
    // lone quote from being taken off twice: start and end are then both 1, and the result is
    // empty.
    if (end > start && (text[end - 1] == '"' || text[end - 1] == '\''))
        --end;

    return substring(start, end);
}

String String::withQuotes(char quoteChar) const
{
    if (quoteChar == 0)
        return String();

    // Only the missing quotes are added, so a text quoted on both ends comes back unchanged. A
    // text that is a single quote character counts as having both.
    const bool atStart = startsWithChar(quoteChar);
    const bool atEnd = endsWithChar(quoteChar);

    if (atStart && atEnd)
        return *this;

    const int len = length();
    String result;
    result.createBuffer(len + 2);

    if (!atStart)
        result.appendExactly(&quoteChar, 1);

    result.appendExactly(block->text(), len);

    if (!atEnd)
        result.appendExactly(&quoteChar, 1);

    return result;
}

String String::filtered(const String& source, const char* set, bool keep)
{
    String result;
    // The result cannot be longer than the source, so characters can be written without checking
    // for room.
    result.createBuffer(source.length());
    char* const start = result.block->text();
    char* dest = start;

    for (const char* t = source.block->text(); *t != 0; ++t)
        if ((std::strchr(set, *t) != nullptr) == keep)
            *dest++ = *t;

    // Returns a default string so that an empty result does not hold on to a buffer the size of
    // the source.
    if (dest == start)
        return String();

    result.endTextAt(static_cast<int>(dest - start));
    return result;
}

String String::keepChars(const char* allowed) const
{
    if (allowed == nullptr || isEmpty())
        return String();

    return filtered(*this, allowed, true);
}

String String::removeChars(const char* unwanted) const
{
    // Looks for an unwanted character first, so that a text without one is returned as it is
    // instead of being rebuilt.
    if (unwanted == nullptr || !containsAnyOf(unwanted))
        return *this;

    return filtered(*this, unwanted, false);
}

String String::leadingRunOf(const char* allowed) const
{
    if (allowed == nullptr)
        return String();

    const char* text = block->text();
    int n = 0;

    // The test for the terminator must come first, since strchr would find a NUL in the set and
    // the loop would run past the end.
    while (text[n] != 0 && std::strchr(allowed, text[n]) != nullptr)
        ++n;

    return substring(0, n);
}

String String::leadingRunBefore(const char* stopChars) const
{
    if (stopChars == nullptr)
        return *this;

    // strcspn returns the whole length when no stop character occurs, and substring then returns
    // the full text.
    return substring(0, static_cast<int>(std::strcspn(block->text(), stopChars)));
}

} // namespace VOKA
