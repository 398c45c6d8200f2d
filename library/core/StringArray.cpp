/*
 * Keeps an ordered list of String objects, each on the heap, behind an array of raw pointers that
 * frees nothing itself. Additions pass through add() or insert(), which copy the text, and strings
 * leave through remove(), clear() or removeDuplicates(), which delete them. Searches scan the
 * pointers and compare the strings they point to, and the removal and numbering methods build on
 * those searches. Splitting and joining convert between one text and many strings. Two methods
 * switch from pairwise search to hashing for longer lists.
 */
#include "library/core/StringArray.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <strings.h>
#include <utility>
#include <vector>

namespace VOKA
{

StringArray::StringArray() noexcept = default;

StringArray::StringArray(const StringArray& other) { addRange(other, 0, -1); }

StringArray::StringArray(StringArray&& other) noexcept : strings(std::move(other.strings)) {}

StringArray& StringArray::operator=(const StringArray& other)
{
    if (this != &other)
    {
        // The old strings must be deleted first, because addRange() only appends.
        clear();
        addRange(other, 0, -1);
    }

    return *this;
}

StringArray& StringArray::operator=(StringArray&& other) noexcept
{
    if (this != &other)
    {
        // Assigning the array replaces only pointers, so the strings they point to have to be
        // deleted beforehand or they would leak.
        clear();
        strings = std::move(other.strings);
    }

    return *this;
}

StringArray::~StringArray() { clear(); }

bool StringArray::operator==(const StringArray& other) const noexcept
{
    // Equal sizes are what make the unchecked access to both lists valid in the loop.
    if (size() != other.size())
        return false;

    for (int i = size(); --i >= 0;)
        if (*strings.getUnchecked(i) != *other.strings.getUnchecked(i))
            return false;

    return true;
}

bool StringArray::operator!=(const StringArray& other) const noexcept { return !operator==(other); }

const String& StringArray::operator[](int index) const noexcept
{
    if (auto* s = strings[index])
        return *s;

    return String::empty;
}

void StringArray::clear()
{
    for (int i = strings.size(); --i >= 0;)
        delete strings.getUnchecked(i);

    strings.clear();
}

void StringArray::add(const String& text)
{
    // The unique_ptr owns the copy until the array has stored its pointer, so an exception while
    // the array grows does not leak it.
    auto copy = std::make_unique<String>(text);
    strings.add(copy.get());
    copy.release();
}

void StringArray::insert(int index, const String& text)
{
    auto copy = std::make_unique<String>(text);
    strings.insert(index, copy.get());
    copy.release();
}

void StringArray::addIfAbsent(const String& text, bool ignoreCase)
{
    if (!contains(text, ignoreCase))
        add(text);
}

void StringArray::addRange(const StringArray& other, int start, int count)
{
    start = std::max(start, 0);
    const int otherSize = other.size();
    // Comparing count with what is left, not start + count with the size, avoids integer overflow.
    // With 5 strings, start 3 and count 4, 4 exceeds the remaining 2, so end is 5. A start past
    // the end gives an end no greater than start, and nothing is added.
    const int end = (count < 0 || count > otherSize - start) ? otherSize : start + count;

    // The end is fixed first, so adding a range of this list to itself ends.
    for (int i = start; i < end; ++i)
        add(*other.strings.getUnchecked(i));
}

void StringArray::set(int index, const String& text)
{
    if (index < 0)
        return;

    // Replacing assigns to the existing String object, so the pointer in the array stays the same.
    if (index < size())
        *strings.getUnchecked(index) = text;
    else
        add(text);
}

namespace
{

inline bool equalStrings(const String& a, const String& b, bool ignoreCase) noexcept
{
    return ignoreCase ? a.equalsIgnoreCase(b) : a == b;
}

} // namespace

bool StringArray::contains(const String& text, bool ignoreCase) const noexcept
{
    for (int i = size(); --i >= 0;)
        if (equalStrings(*strings.getUnchecked(i), text, ignoreCase))
            return true;

    return false;
}

int StringArray::indexOf(const String& text, bool ignoreCase, int startIndex) const noexcept
{
    for (int i = std::max(startIndex, 0); i < size(); ++i)
        if (equalStrings(*strings.getUnchecked(i), text, ignoreCase))
            return i;

    return -1;
}

// The array only hands back the pointer it drops, so the string is deleted here.
void StringArray::remove(int index) { delete strings.remove(index); }

void StringArray::removeAll(const String& text, bool ignoreCase)
{
    // The text may be one of our own strings, which removing would delete.
    const String target(text);

    // Going backwards, a removal shifts only strings that have already been checked, so none is
    // skipped.
    for (int i = size(); --i >= 0;)
        if (equalStrings(*strings.getUnchecked(i), target, ignoreCase))
            remove(i);
}

void StringArray::removeBlank(bool alsoWhitespaceOnly)
{
    for (int i = size(); --i >= 0;)
    {
        const String& s = *strings.getUnchecked(i);

        if (s.isEmpty() || (alsoWhitespaceOnly && s.trim().isEmpty()))
            remove(i);
    }
}

void StringArray::trimAll()
{
    for (int i = 0; i < size(); ++i)
    {
        String& s = *strings.getUnchecked(i);
        s = s.trim();
    }
}

int InternalStringArrayComparator::compare(String* a, String* b) { return std::strcmp(*b, *a); }

int InsensitiveInternalStringArrayComparator::compare(String* a, String* b) { return strcasecmp(*b, *a); }

// Only the pointers are reordered. Both comparators compare b against a, which gives descending
// order, and the last index passed is inclusive.
void StringArray::sort(bool ignoreCase)
{
    if (ignoreCase)
    {
        InsensitiveInternalStringArrayComparator comparator;
        sortElements<String*>(comparator, strings.getRawDataPointer(), 0, size() - 1);
    }
    else
    {
        InternalStringArrayComparator comparator;
        sortElements<String*>(comparator, strings.getRawDataPointer(), 0, size() - 1);
    }
}

String StringArray::join(const String& separator, int start, int count) const
{
    start = std::max(start, 0);
    const int end = count < 0 ? size() : std::min(size(), start + count);

    if (end <= start)
        return String();

    if (end == start + 1)
        return *strings.getUnchecked(start);

    const int separatorLength = separator.length();
    // The total is kept in 64 bits so that it can be checked against the int range before the
    // buffer is made. Three strings of 2, 3 and 4 characters with a 2-character separator need 2 *
    // 2 + 9 = 13.
    int64 total = (int64) separatorLength * (end - start - 1);

    for (int i = start; i < end; ++i)
        total += strings.getUnchecked(i)->length();

    if (total > std::numeric_limits<int>::max())
        throw std::bad_alloc();

    String result;
    result.createBuffer((int) total);

    for (int i = start; i < end; ++i)
    {
        if (i > start)
            result.appendChars(separator, separatorLength);

        const String& s = *strings.getUnchecked(i);
        result.appendChars(s, s.length());
    }

    return result;
}

int StringArray::tokenise(const char* text, bool respectQuotes)
{
    return tokenise(text, " \n\r\t", respectQuotes ? "\"" : "");
}

// One pass marks where a token starts and adds it at the next break character outside quotes. Runs
// of break characters give no empty tokens. With the space as break and the double quote as quote
// character, a "b c" d gives three tokens: a, "b c" and d.
int StringArray::tokenise(const char* text, const char* breakChars, const char* quoteChars)
{
    if (text == nullptr || *text == 0)
        return 0;

    if (breakChars == nullptr)
        breakChars = "";

    if (quoteChars == nullptr)
        quoteChars = "";

    int numTokens = 0;
    const char* tokenStart = nullptr;
    bool inQuotes = false;
    char currentQuote = 0;

    for (const char* t = text; *t != 0; ++t)
    {
        const char c = *t;

        if (!inQuotes && std::strchr(breakChars, c) != nullptr)
        {
            if (tokenStart != nullptr)
            {
                add(String(tokenStart, (int) (t - tokenStart)));
                ++numTokens;
                tokenStart = nullptr;
            }

            continue;
        }

        if (tokenStart == nullptr)
            tokenStart = t;

        // A quote character does not start a new token, so x"y z" is one token. Only the character
        // that opened the quotes closes them; a different quote character inside is plain text.
        if (std::strchr(quoteChars, c) != nullptr)
        {
            if (!inQuotes)
            {
                inQuotes = true;
                currentQuote = c;
            }
            else if (c == currentQuote)
            {
                inQuotes = false;
            }
        }
    }

    // The last token has no break after it and runs to the terminator. An unclosed quote therefore
    // takes in the rest of the text.
    if (tokenStart != nullptr)
    {
        add(String(tokenStart));
        ++numTokens;
    }

    return numTokens;
}

// A carriage return, a line feed or the pair of them ends one line. For a\r\nb\n\nc the lines are
// a, b, an empty one and c, so 4 is returned; a break at the very end adds no further empty line.
int StringArray::addLinesOf(const char* text)
{
    if (text == nullptr || *text == 0)
        return 0;

    int numLines = 0;
    const char* t = text;

    while (*t != 0)
    {
        const char* lineStart = t;

        while (*t != 0 && *t != '\r' && *t != '\n')
            ++t;

        add(String(lineStart, (int) (t - lineStart)));
        ++numLines;

        if (*t == '\r')
        {
            ++t;

            if (*t == '\n')
                ++t;
        }
        else if (*t == '\n')
        {
            ++t;
        }
    }

    return numLines;
}

namespace
{

// Below this size the plain pairwise search is quicker than hashing.
constexpr int smallestHashedSize = 32;

// Strings that compare equal (case-blind when asked) have equal keys; equal
// keys are checked again with the comparison itself.
std::string duplicateKey(const String& s, bool ignoreCase)
{
    std::string key(s.toCString());
    // The cast to unsigned char matters, as std::tolower is undefined for negative values other
    // than EOF.
    if (ignoreCase)
        for (char& c : key)
            c = (char) std::tolower((unsigned char) c);
    return key;
}

} // namespace

void StringArray::removeDuplicates(bool ignoreCase)
{
    if (size() <= smallestHashedSize)
    {
        for (int i = 0; i < size() - 1; ++i)
        {
            const String& s = *strings.getUnchecked(i);

            // Each search starts again at i + 1 because the removal has shifted the later strings
            // down. The reference s stays valid, since only strings after i are deleted.
            for (int next = indexOf(s, ignoreCase, i + 1); next >= 0; next = indexOf(s, ignoreCase, i + 1))
                remove(next);
        }
        return;
    }

    // A string goes exactly when an earlier string that stays equals it.
    std::unordered_map<std::string, std::vector<const String*>> kept;
    int numKept = 0;

    for (int i = 0; i < size(); ++i)
    {
        String* s = strings.getUnchecked(i);
        auto& group = kept[duplicateKey(*s, ignoreCase)];
        const bool duplicate =
            std::any_of(group.begin(), group.end(), [&](const String* k) { return equalStrings(*k, *s, ignoreCase); });
        if (duplicate)
        {
            // The slot keeps a dangling pointer until it is overwritten or cut off below, so it
            // must not be read in between.
            delete s;
            continue;
        }
        group.push_back(s);
        // numKept never exceeds i, so moving a kept pointer down cannot overwrite one still to be
        // visited.
        strings.set(numKept++, s);
    }

    // The tail holds pointers that were deleted or moved down, so they are dropped from the array
    // without deleting. In miniature, a, b, a, c becomes a, b, c, c with numKept 3, and the last
    // slot goes.
    while (size() > numKept)
        strings.remove(size() - 1);
}

void StringArray::numberDuplicates(bool ignoreCase, bool numberFirst, const char* before, const char* after)
{
    if (size() <= smallestHashedSize)
    {
        for (int i = 0; i < size() - 1; ++i)
        {
            // A copy is needed, because numbering the first string changes it while the search
            // still looks for the old text.
            const String s(*strings.getUnchecked(i));
            int next = indexOf(s, ignoreCase, i + 1);

            if (next < 0)
                continue;

            if (numberFirst)
                *strings.getUnchecked(i) = s + before + "1" + after;

            int number = 2;

            while (next >= 0)
            {
                String& duplicate = *strings.getUnchecked(next);
                // The number is added to the duplicate's own text, so A and a, compared
                // case-blind, become A and a (2) when before is " (" and after is ")".
                duplicate = duplicate + before + String(number++) + after;
                next = indexOf(s, ignoreCase, next + 1);
            }
        }
        return;
    }

    // The same walk as above, with the indexes of each key at hand. A renamed
    // string moves to its new key, where a later step may number it again.
    std::unordered_map<std::string, std::set<int>> indexesOf;
    for (int i = 0; i < size(); ++i)
        indexesOf[duplicateKey(*strings.getUnchecked(i), ignoreCase)].insert(i);

    std::vector<int> later;
    for (int i = 0; i < size() - 1; ++i)
    {
        const String s(*strings.getUnchecked(i));
        // This reference survives the insertions made by rename, because rehashing an
        // unordered_map does not move its elements.
        std::set<int>& group = indexesOf[duplicateKey(s, ignoreCase)];

        // The matches are collected before any renaming, as rename erases from the very set being
        // walked. The set is ordered, so numbers follow list order.
        later.clear();
        for (auto it = group.upper_bound(i); it != group.end(); ++it)
            if (equalStrings(*strings.getUnchecked(*it), s, ignoreCase))
                later.push_back(*it);

        if (later.empty())
            continue;

        auto rename = [&](int index, const String& newText) {
            group.erase(index);
            *strings.getUnchecked(index) = newText;
            indexesOf[duplicateKey(newText, ignoreCase)].insert(index);
        };

        if (numberFirst)
            rename(i, s + before + "1" + after);

        int number = 2;
        for (int j : later)
            rename(j, *strings.getUnchecked(j) + before + String(number++) + after);
    }
}

void StringArray::shrinkToFit() { strings.shrinkStorage(); }

} // namespace VOKA
