/*
 * Checks decoding, encoding, stepping and cutting of UTF-8 text in which stray bytes may occur. A
 * byte that does not belong to a well-formed sequence counts as one Latin-1 character, so any
 * input can be walked to its end. The stepping functions are compared with boundaries found by
 * decoding from the start, which makes decode the reference for the others.
 */
#include "library/core/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace VOKA;

namespace
{
/** Every character boundary of the text, as the walk from its start finds them. */
std::vector<int> boundaries(const char* text)
{
    // The list begins with 0 and ends with the text's length, so "a\xc3\xa9" gives 0, 1, 3. The
    // loop relies on decode using up at least one byte each time.
    const int length = (int) std::strlen(text);
    std::vector<int> found { 0 };
    uint32 ignored;
    for (int i = 0; i < length;)
        found.push_back(i += utf8::decode(text, length, i, ignored));
    return found;
}
} // namespace

TEST(Utf8, WellFormedSequencesAreCharactersAndOtherBytesLatin1)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::vector<uint32> characters;
    };
    // Some literals are split before a letter because a hex escape takes in every hex digit that
    // follows: "\xdf" and "e" written together would be read as one escape.
    const Case cases[] = {
        { "ASCII", "Ab", { 'A', 'b' } },
        { "two, three and four bytes", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x8e\xb5", { 0xfc, 0x20ac, 0x1f3b5 } },
        { "Latin-1 bytes of an old file",
          "Gr\xfc\xdf"
          "e",
          { 'G', 'r', 0xfc, 0xdf, 'e' } },
        { "a sequence cut short",
          "\xe2\x82"
          "a",
          { 0xe2, 0x82, 'a' } },
        { "a sequence cut by the end", "a\xc3", { 'a', 0xc3 } },
        { "overlong", "\xc0\xaf\xe0\x80\xaf", { 0xc0, 0xaf, 0xe0, 0x80, 0xaf } },
        { "surrogate", "\xed\xa0\x80", { 0xed, 0xa0, 0x80 } },
        { "past U+10FFFF", "\xf4\x90\x80\x80", { 0xf4, 0x90, 0x80, 0x80 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int length = (int) std::strlen(c.text);
        std::vector<uint32> read;
        for (int i = 0; i < length;)
        {
            uint32 character = 0;
            i += utf8::decode(c.text, length, i, character);
            read.push_back(character);
        }
        EXPECT_EQ(read, c.characters);
        EXPECT_EQ(utf8::countCharacters(c.text, length), (int) c.characters.size());

        // stepping from any byte agrees with the walk from the start
        const auto starts = boundaries(c.text);
        // Takes in the end position, which is a boundary of its own. For the boundaries 0, 2, 5,
        // 9, index 3 lies inside the second character: its start is 2, the next character is at 5
        // and the previous one at 0.
        for (int i = 0; i <= length; ++i)
        {
            int expectedStart = 0;
            for (int b : starts)
                if (b <= i)
                    expectedStart = b;
            EXPECT_EQ(utf8::characterStart(c.text, length, i), expectedStart) << i;
            if (i < length)
            {
                // Below the length there is always a later boundary, so the iterator can be
                // dereferenced.
                const int expectedNext = *std::upper_bound(starts.begin(), starts.end(), expectedStart);
                EXPECT_EQ(utf8::nextCharacter(c.text, length, i), expectedNext) << i;
            }
            const int expectedPrevious =
                expectedStart == 0 ? 0 : *(std::lower_bound(starts.begin(), starts.end(), expectedStart) - 1);
            EXPECT_EQ(utf8::previousCharacter(c.text, length, i), expectedPrevious) << i;
        }
    }
}

TEST(Utf8, EncodeGivesTheBytesDecodeReads)
{
    // The values sit on both sides of the changes in length: 0x7f takes one byte and 0x80 two,
    // 0x7ff two and 0x800 three, 0x10000 four.
    for (uint32 c : { 0x41u, 0x7fu, 0x80u, 0xfcu, 0x7ffu, 0x800u, 0x20acu, 0xfffdu, 0x10000u, 0x10ffffu })
    {
        char bytes[4];
        const int n = utf8::encode(c, bytes);
        ASSERT_GT(n, 0) << c;
        uint32 back = 0;
        EXPECT_EQ(utf8::decode(bytes, n, 0, back), n) << c;
        EXPECT_EQ(back, c);
    }
    char bytes[4];
    // Surrogates and values past 0x10ffff have no encoding, which a length of 0 reports.
    EXPECT_EQ(utf8::encode(0xd800, bytes), 0);
    EXPECT_EQ(utf8::encode(0x110000, bytes), 0);
}

TEST(Utf8, ACutToBytesStepsBackToTheStartOfTheCharacterItWouldSplit)
{
    struct Case
    {
        const char* text;
        int maxBytes;
        const char* expected;
    };
    // A limit of 4 on "ab" plus a three-byte character falls inside that character, so the cut
    // moves back to 2. Limits beyond the text leave it whole.
    const Case cases[] = {
        { "abcdef", 4, "abcd" },
        { "abc", 3, "abc" },
        { "abc", 10, "abc" },
        { "abc", 0, "" },
        { "a\xc3\xa9\xc3\xa9", 2, "a" }, // é is two bytes
        { "a\xc3\xa9\xc3\xa9", 3, "a\xc3\xa9" },
        { "ab\xe2\x82\xac", 3, "ab" }, // € is three
        { "ab\xe2\x82\xac", 4, "ab" },
        { "ab\xe2\x82\xac", 5, "ab\xe2\x82\xac" },
        { "a\xf0\x9f\x8e\xb5", 2, "a" }, // a note, four
        { "a\xf0\x9f\x8e\xb5", 4, "a" },
        { "a\xf0\x9f\x8e\xb5z", 5, "a\xf0\x9f\x8e\xb5" },
        { "Gr\xfc\xdf"
          "e",
          3, "Gr\xfc" }, // Latin-1 bytes are characters of their own
    };
    for (const auto& c : cases)
        EXPECT_STREQ(utf8::cutToBytes(c.text, c.maxBytes).toCString(), c.expected) << c.text << " " << c.maxBytes;
}
