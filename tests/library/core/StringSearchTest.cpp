/*
 * Checks how String searches, tests, slices and transforms text, down to null, empty and
 * out-of-range arguments. Each test builds a table whose rows hold a computed result, the expected
 * value and a label, and one loop then compares them and prints the label on a mismatch. The
 * String calls run while the table is being built, so a crash in one of them happens before the
 * loop starts. Some tests go on to compare text addresses, which shows whether a method that had
 * nothing to change handed back the source's block or a copy.
 */
#include "library/core/String.h"

#include <gtest/gtest.h>

using VOKA::String;

namespace
{
// A null that already has the type const char*, so a row can pass missing text and still select
// the overload that takes characters.
const char* const none = nullptr;
}

TEST(StringSearch, Indexes)
{
    // The text repeats itself so that first, last and offset searches give different answers. 'b'
    // sits at 1 and 4, so a search from 2 must pass over the first one and report 4, which is an
    // index into the whole text and not into the part searched.
    const String s("abcabc");

    struct Case
    {
        int result;
        int expected;
        const char* what;
    };
    // A negative start counts as 0, and a start at the length finds nothing, not even empty text:
    // indexOf(6, "") is -1 although indexOf("") is 0. Empty search text is not treated alike by
    // the methods: indexOf finds it at 0, while indexOfIgnoreCase and lastIndexOf answer -1.
    // Swapping one method for another can therefore change a caller's result.
    const Case cases[] = {
        { s.indexOfChar('b'), 1, "indexOfChar" },
        { s.indexOfChar('z'), -1, "indexOfChar absent" },
        { s.indexOfChar(2, 'b'), 4, "indexOfChar from 2" },
        { s.indexOfChar(-4, 'a'), 0, "indexOfChar negative start" },
        { s.indexOfChar(6, 'a'), -1, "indexOfChar at the length" },
        { s.indexOfChar('\0'), -1, "indexOfChar of 0" },
        { s.lastIndexOfChar('a'), 3, "lastIndexOfChar" },
        { s.lastIndexOfChar('q'), -1, "lastIndexOfChar absent" },
        { s.indexOf("ca"), 2, "indexOf" },
        { s.indexOf(none), -1, "indexOf null" },
        { s.indexOf(""), 0, "indexOf empty" },
        { s.indexOf(1, "abc"), 3, "indexOf from 1" },
        { s.indexOf(6, ""), -1, "indexOf at the length" },
        { s.indexOfIgnoreCase("BCA"), 1, "indexOfIgnoreCase" },
        { s.indexOfIgnoreCase(""), -1, "indexOfIgnoreCase empty" },
        { s.indexOfIgnoreCase(2, "ABC"), 3, "indexOfIgnoreCase from 2" },
        { s.indexOfIgnoreCase("abcabcabc"), -1, "indexOfIgnoreCase longer" },
        { s.lastIndexOf("bc"), 4, "lastIndexOf" },
        { s.lastIndexOf(""), -1, "lastIndexOf empty" },
        { s.lastIndexOf("abcabcd"), -1, "lastIndexOf longer" },
        { s.lastIndexOfIgnoreCase("AB"), 3, "lastIndexOfIgnoreCase" },
        { String().indexOfChar('a'), -1, "empty text" },
    };

    // The rows share a single EXPECT line, so the label is what tells them apart in a report.
    // EXPECT_EQ does not end the test, so one run shows each row that fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(StringSearch, Tests)
{
    // "la" occurs here only inside "Play", while "all" stands as a word of its own, so plain and
    // whole-word searches must disagree on this text.
    const String s("Play all");

    struct Case
    {
        bool result;
        bool expected;
        const char* what;
    };
    // A word match needs a limit on both sides: in "overall" the r before "all" rules it out,
    // while in "all-in" the start of the text and the dash both serve as limits. Empty search text
    // is accepted by startsWith and endsWith but refused by containsIgnoreCase and containsWord.
    // The character tests on an empty String must be false for '\0' too, although the terminator
    // stands at index 0. isQuoted skips leading blanks and looks for the opening quote, so a quote
    // at the end alone is not enough.
    const Case cases[] = {
        { s.contains("ay a"), true, "contains" },
        { s.contains(none), false, "contains null" },
        { s.containsChar('P'), true, "containsChar" },
        { s.containsIgnoreCase("PLAY"), true, "containsIgnoreCase" },
        { s.containsIgnoreCase(""), false, "containsIgnoreCase empty" },
        { s.containsWord("all"), true, "containsWord" },
        { s.containsWord("la"), false, "containsWord inside a word" },
        { s.containsWord("Play"), true, "containsWord at the start" },
        { s.containsWord(""), false, "containsWord empty" },
        { String("overall").containsWord("all"), false, "containsWord suffix" },
        { String("all-in").containsWord("all"), true, "containsWord before a dash" },
        { String("al").containsWord("all"), false, "containsWord longer than text" },
        { s.containsWordIgnoreCase("ALL"), true, "containsWordIgnoreCase" },
        { s.startsWith("Pla"), true, "startsWith" },
        { s.startsWith(""), true, "startsWith empty" },
        { s.startsWith("play"), false, "startsWith case" },
        { s.startsWithIgnoreCase("play"), true, "startsWithIgnoreCase" },
        { s.startsWithChar('P'), true, "startsWithChar" },
        { String().startsWithChar('\0'), false, "startsWithChar on empty" },
        { s.endsWithChar('l'), true, "endsWithChar" },
        { String().endsWithChar('\0'), false, "endsWithChar on empty" },
        { s.endsWith(" all"), true, "endsWith" },
        { s.endsWith(""), true, "endsWith empty" },
        { s.endsWith("xPlay all"), false, "endsWith longer" },
        { s.endsWithIgnoreCase("ALL"), true, "endsWithIgnoreCase" },
        { String("0123").containsOnly("0123456789"), true, "containsOnly" },
        { String("01a").containsOnly("0123456789"), false, "containsOnly other" },
        { String().containsOnly(none), true, "containsOnly empty text" },
        { String("a").containsOnly(none), false, "containsOnly null set" },
        { s.containsAnyOf("xyz "), true, "containsAnyOf" },
        { s.containsAnyOf(none), false, "containsAnyOf null" },
        { s.containsAnyOf("xqz"), false, "containsAnyOf none" },
        { String("  'q'").isQuoted(), true, "isQuoted" },
        { String("q\"").isQuoted(), false, "isQuoted at the end only" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(StringSlice, Substrings)
{
    // The end index is exclusive and both indexes are clamped to the text: 2..4 takes characters 2
    // and 3, -3..6 becomes 0..6, and 2..100 becomes 2..6. A start at or past the end then gives
    // empty text, as 4..2 and 9..12 show.
    const String s("abcdef");

    struct Case
    {
        // Held by value, so the row keeps its own hold on the text until the loop reads it.
        String result;
        const char* expected;
        const char* what;
    };
    const Case cases[] = {
        { s.substring(2, 4), "cd", "2..4" },
        { s.substring(2, 100), "cdef", "2..100" },
        { s.substring(-3, 6), "abcdef", "-3..6" },
        { s.substring(4, 2), "", "4..2" },
        { s.substring(9, 12), "", "9..12" },
        { s.substring(3), "def", "from 3" },
        { s.substring(-1), "abcdef", "from -1" },
        { s.substring(6), "", "from the length" },
        { s.withoutLastChars(2), "abcd", "without 2" },
        { s.withoutLastChars(0), "abcdef", "without 0" },
        { s.withoutLastChars(10), "", "without 10" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ(c.result, c.expected) << c.what;

    // A result equal to the whole shares the source's block.
    EXPECT_EQ(s.substring(0, 6).toCString(), s.toCString());
    // EXPECT_EQ on two const char* values compares addresses, so an equal text in a new block
    // would fail here. EXPECT_STREQ would not notice the difference.
    EXPECT_EQ(s.substring(0).toCString(), s.toCString());
    EXPECT_EQ(s.trim().toCString(), s.toCString());
}

TEST(StringSlice, AroundOccurrences)
{
    // The separators sit at 1 and 3, so cutting at the first or at the last one gives different
    // parts on either side.
    const String s("a=b=c");

    struct Case
    {
        String result;
        const char* expected;
        const char* what;
    };
    // The second argument keeps the found text in the result. The third has opposite meanings:
    // true makes the after methods case-sensitive but the before methods case-blind, so a flag
    // can't be carried over from one to the other. When nothing is found, afterFirstOccurrence
    // gives empty text, while the other three give the whole text. Null search text behaves like
    // absent text in the two rows that pass it.
    const Case cases[] = {
        { s.afterFirstOccurrence("=", false, false), "b=c", "after first" },
        { s.afterFirstOccurrence("=", true, false), "=b=c", "after first, including" },
        { s.afterFirstOccurrence("x", false, false), "", "after first, absent" },
        { s.afterFirstOccurrence("=c", false, true), "", "after first, at the end" },
        { s.afterFirstOccurrence("a=", true, true), "a=b=c", "after first, at the start" },
        { s.afterLastOccurrence("=", false, false), "c", "after last" },
        { s.afterLastOccurrence("=", true, false), "=c", "after last, including" },
        { s.afterLastOccurrence("x", false, false), "a=b=c", "after last, absent" },
        { s.beforeFirstOccurrence("=", false, false), "a", "before first" },
        { s.beforeFirstOccurrence("=", true, false), "a=", "before first, including" },
        { s.beforeFirstOccurrence("x", false, false), "a=b=c", "before first, absent" },
        { s.beforeLastOccurrence("=", false, false), "a=b", "before last" },
        { s.beforeLastOccurrence("=", true, false), "a=b=", "before last, including" },
        { s.beforeLastOccurrence("x", false, false), "a=b=c", "before last, absent" },
        { String("Name: x").afterFirstOccurrence("name: ", false, false), "x", "case-blind after" },
        { String("Name: x").afterFirstOccurrence("name: ", false, true), "", "case-sensitive after" },
        { String("aXb").beforeFirstOccurrence("x", false, false), "aXb", "case-sensitive before" },
        { String("aXb").beforeFirstOccurrence("x", false, true), "a", "case-blind before" },
        { String("x.WAV.wav").afterLastOccurrence(".WAV", false, false), "", "case-blind after last" },
        { String("x.WAV.wav").beforeLastOccurrence(".wav", false, true), "x.WAV", "case-blind before last" },
        { s.afterFirstOccurrence(none, false, true), "", "null sub" },
        { s.beforeFirstOccurrence(none, false, false), "a=b=c", "null sub before" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ(c.result, c.expected) << c.what;
}

TEST(StringTransform, Replacing)
{
    struct Case
    {
        String result;
        const char* expected;
        const char* what;
    };
    // The search resumes behind the inserted text, so "aaa" with a -> aa ends at six letters and
    // does not grow without end. Matches do not overlap: "aaaa" has "aa" at 0 and 2, which gives
    // "bb". replaceRange takes a start and a count, and clamps the start: -5 becomes 0 and one
    // character is replaced, while 10 becomes 6 and the text is appended. translateChars pairs the
    // two sets by position, and a character without a partner stays, so "abc" to "x" changes only
    // the a.
    const Case cases[] = {
        { String("aaa").replaceAll("a", "aa", true), "aaaaaa", "inserted text not searched again" },
        { String("one two one").replaceAll("one", "1", true), "1 two 1", "case-sensitive" },
        { String("One two ONE").replaceAll("one", "1", false), "1 two 1", "case-blind" },
        { String("One two").replaceAll("one", "1", true), "One two", "case-sensitive miss" },
        { String("a-b-c").replaceAll("-", none, true), "abc", "null with" },
        { String("abc").replaceAll("", "x", true), "abc", "empty find" },
        { String("abc").replaceAll(none, "x", true), "abc", "null find" },
        { String("aaaa").replaceAll("aa", "b", true), "bb", "no overlap" },
        { String("abcdef").replaceRange(1, 2, "XYZ"), "aXYZdef", "range" },
        { String("abcdef").replaceRange(-5, 1, "<"), "<bcdef", "range before start" },
        { String("abcdef").replaceRange(4, 100, none), "abcd", "range past end, null text" },
        { String("abcdef").replaceRange(10, 1, "!"), "abcdef!", "range after end" },
        { String("ab").replaceRange(0, 2, ""), "", "range of everything" },
        { String("a.b.c").replaceChar('.', '/'), "a/b/c", "replaceChar" },
        { String("a/b\\c").translateChars("/\\", "::"), "a:b:c", "translateChars" },
        { String("abc").translateChars("abc", "x"), "xbc", "translateChars short to" },
        { String("abc").translateChars("abc", none), "abc", "translateChars null to" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ(c.result, c.expected) << c.what;

    // With no match to replace, both methods must return the same block, so the addresses are
    // compared and not just the characters.
    const String unchanged("abc");
    EXPECT_EQ(unchanged.replaceChar('x', 'y').toCString(), unchanged.toCString());
    EXPECT_EQ(unchanged.replaceAll("x", "y", true).toCString(), unchanged.toCString());
}

TEST(StringTransform, CaseTrimQuotesAndFilters)
{
    struct Case
    {
        String result;
        const char* expected;
        const char* what;
    };
    // Case changes leave bytes such as \xe9 alone. withoutQuotes strips either kind of quote from
    // each end without asking for a matching pair, and withQuotes adds only the side that is
    // missing. A NUL as the quote gives empty text, because the text ends at its first NUL. A null
    // set acts as an empty one: keepChars and leadingRunOf then keep nothing, while removeChars
    // and leadingRunBefore keep everything.
    const Case cases[] = {
        { String("aBc\xe9-1").toUpperCase(), "ABC\xe9-1", "toUpperCase" },
        { String("AbC\xc9-1").toLowerCase(), "abc\xc9-1", "toLowerCase" },
        { String(" \t x \r\n").trim(), "x", "trim" },
        { String("   ").trim(), "", "trim blanks" },
        { String("").trim(), "", "trim empty" },
        { String("  x ").trimStart(), "x ", "trimStart" },
        { String("  x ").trimEnd(), "  x", "trimEnd" },
        { String("\"abc\"").withoutQuotes(), "abc", "withoutQuotes" },
        { String("'abc\"").withoutQuotes(), "abc", "withoutQuotes unmatched" },
        { String("\"").withoutQuotes(), "", "withoutQuotes single" },
        { String("abc").withoutQuotes(), "abc", "withoutQuotes none" },
        { String("abc").withQuotes('"'), "\"abc\"", "withQuotes" },
        { String("\"abc").withQuotes('"'), "\"abc\"", "withQuotes half" },
        { String().withQuotes('"'), "\"\"", "withQuotes empty" },
        { String("abc").withQuotes('\0'), "", "withQuotes 0" },
        { String("a1b2c3").keepChars("0123456789"), "123", "keepChars" },
        { String("abc").keepChars(none), "", "keepChars null" },
        { String("abc").keepChars("xyz"), "", "keepChars none kept" },
        { String("a1b2c3").removeChars("0123456789"), "abc", "removeChars" },
        { String("abc").removeChars(none), "abc", "removeChars null" },
        { String("123abc").leadingRunOf("0123456789"), "123", "leadingRunOf" },
        { String("123abc").leadingRunOf(none), "", "leadingRunOf null" },
        { String("key=value").leadingRunBefore("="), "key", "leadingRunBefore" },
        { String("key=value").leadingRunBefore(";"), "key=value", "leadingRunBefore absent" },
        { String("key=value").leadingRunBefore(none), "key=value", "leadingRunBefore null" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ(c.result, c.expected) << c.what;

    // Sources are never changed by a transformation.
    const String source(" Mixed Case ");
    // Must be taken before the calls below, as it records the block that source holds at this
    // point.
    const String copy(source);
    (void) source.toUpperCase();
    (void) source.trim();
    (void) source.replaceChar('M', 'm');
    EXPECT_STREQ(source, " Mixed Case ");
    // Equal addresses show that source still holds the block it began with; a write would have had
    // to move it to another, since copy shares this one.
    EXPECT_EQ(source.toCString(), copy.toCString());
}
