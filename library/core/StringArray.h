#pragma once

#include "library/core/Array.h"
#include "library/core/String.h"

namespace VOKA
{

/**
    An ordered, growable list of strings. The list owns a heap copy of every
    string it holds (the copies share their text blocks with the originals).
    Indexes out of range are harmless: reading gives the empty string,
    removing does nothing.
*/
class StringArray
{
public:
    StringArray() noexcept;
    StringArray(const StringArray& other);
    StringArray(StringArray&& other) noexcept;
    StringArray& operator=(const StringArray& other);
    StringArray& operator=(StringArray&& other) noexcept;
    virtual ~StringArray();

    bool operator==(const StringArray& other) const noexcept;
    bool operator!=(const StringArray& other) const noexcept;

    int size() const noexcept { return strings.size(); }
    bool isEmpty() const noexcept { return strings.size() == 0; }

    /** The string at index, or the shared empty string when out of range. */
    const String& operator[](int index) const noexcept;

    void clear();

    void add(const String& text);
    /** A negative index appends; an index past the end is clamped to the end. */
    void insert(int index, const String& text);
    void addIfAbsent(const String& text, bool ignoreCase);
    /** Appends copies of other's strings from start; a negative count means to its end. */
    void addRange(const StringArray& other, int start = 0, int count = -1);
    /** A negative index does nothing; an index at or past the end appends. */
    void set(int index, const String& text);

    bool contains(const String& text, bool ignoreCase = false) const noexcept;
    int indexOf(const String& text, bool ignoreCase = false, int startIndex = 0) const noexcept;

    void remove(int index);
    void removeAll(const String& text, bool ignoreCase);
    void removeBlank(bool alsoWhitespaceOnly);
    void trimAll();

    /** Note: runs from the greatest string to the least. */
    void sort(bool ignoreCase);

    /** The strings from start (count of them, or to the end when negative) with
        separator between each two; computed into one block. */
    String join(const String& separator, int start = 0, int count = -1) const;

    /** Splits at blanks, tabs and line breaks; with respectQuotes, text between
        double quotes stays in one token (quotes included). Returns the number
        of tokens added. */
    int tokenise(const char* text, bool respectQuotes);
    int tokenise(const char* text, const char* breakChars, const char* quoteChars);
    /** Two texts would silently pick the flag form: pass the quote characters too. */
    int tokenise(const char* text, const char* breakChars) = delete;

    /** Appends each line of text without its line break; returns the number added. */
    int addLinesOf(const char* text);

    /** Keeps the first of each group of equal strings. */
    void removeDuplicates(bool ignoreCase);
    /** Makes all strings differ by appending before + n + after to duplicates
        (n counting from 2, or from 1 on the first one when numberFirst). */
    void numberDuplicates(bool ignoreCase, bool numberFirst, const char* before, const char* after);

    void shrinkToFit();

private:
    Array<String*> strings { 8 };
};

/** Orders strings from the greatest to the least (strcmp of b against a). */
class InternalStringArrayComparator final : public ElementComparator<String*>
{
public:
    int compare(String* a, String* b) override;
};

/** As InternalStringArrayComparator, case-blind. */
class InsensitiveInternalStringArrayComparator final : public ElementComparator<String*>
{
public:
    int compare(String* a, String* b) override;
};

} // namespace VOKA
