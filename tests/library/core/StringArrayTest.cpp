/*
 * Checks the string list in two groups: handling entries by index or value, and turning text into
 * lists and back. Most tests build a list with listOf, change it, and compare the text that shown
 * makes of it, so a failure prints the whole list. The duplicate searches are also compared with
 * simple pairwise versions over random lists, since their results depend on the order in which
 * strings are renamed.
 */
#include "library/core/StringArray.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <strings.h>
#include <vector>
#include <utility>

using VOKA::String;
using VOKA::StringArray;

namespace
{

StringArray listOf(std::initializer_list<const char*> texts)
{
    StringArray list;
    for (const char* t : texts)
        list.add(t);
    return list;
}

// The list as one text, so that a failure shows the whole list.
std::string shown(const StringArray& list)
{
    std::string text = "[";
    // An empty list and a list holding one empty string both come out as "[]", so tests that must
    // tell them apart check the size as well.
    for (int i = 0; i < list.size(); ++i)
        text += (i > 0 ? "|" : "") + std::string(list[i]);
    return text + "]";
}

} // namespace

TEST(StringArrayList, AddInsertSetAndRemove)
{
    StringArray list = listOf({ "a", "b" });

    // An index outside the list, on either side, appends; only 0 to the size is taken as a place.
    // So "end" and "last" go to the back in call order.
    list.insert(100, "end");
    list.insert(-1, "last");
    list.insert(0, "first");
    EXPECT_EQ(shown(list), "[first|a|b|end|last]");

    // A negative index is ignored here, whereas one past the end appends.
    list.set(-1, "ignored");
    list.set(1, "A");
    list.set(50, "appended");
    EXPECT_EQ(shown(list), "[first|A|b|end|last|appended]");

    list.remove(-1);
    // The list has six entries at this point, so 6 is the first index past the end and removes
    // nothing.
    list.remove(6);
    list.remove(0);
    EXPECT_EQ(shown(list), "[A|b|end|last|appended]");

    // Reading outside the list gives an empty string, not a null pointer.
    EXPECT_STREQ(list[-1], "");
    EXPECT_STREQ(list[99], "");

    StringArray two = listOf({ "x", "y" });
    two.set(5, "z");
    EXPECT_EQ(shown(two), "[x|y|z]");

    list.clear();
    EXPECT_EQ(list.size(), 0);
}

TEST(StringArrayList, CopiesShareTextButNotTheList)
{
    const String text("shared");
    StringArray list;
    list.add(text);
    // Compares addresses, not characters: the list entry and the original share one text block.
    EXPECT_EQ(list[0].toCString(), text.toCString());

    StringArray copy(list);
    copy.add("more");
    // Replaces the entry in the copy and does not write into the text both lists share.
    copy.set(0, "changed");
    EXPECT_EQ(shown(list), "[shared]");
    EXPECT_EQ(shown(copy), "[changed|more]");
    EXPECT_TRUE(list != copy);

    list = copy;
    EXPECT_TRUE(list == copy);
    // Assigning a list to itself has to keep its strings, even if assignment first clears the
    // target.
    list = std::as_const(list);
    EXPECT_EQ(shown(list), "[changed|more]");

    StringArray moved(std::move(copy));
    EXPECT_EQ(shown(moved), "[changed|more]");
}

TEST(StringArrayList, SearchingAndRemovingByValue)
{
    StringArray list = listOf({ "A", "b", "a", "B", "a" });

    EXPECT_TRUE(list.contains("a"));
    EXPECT_FALSE(list.contains("c"));
    // The list holds neither c nor C, so both sides are false.
    EXPECT_TRUE(list.contains("c") == list.contains("C", true));
    EXPECT_EQ(list.indexOf("a"), 2);
    EXPECT_EQ(list.indexOf("a", true), 0);
    // The third argument is where the search starts. Index 2 lies before 3, so the match at 4 is
    // found; a negative start counts as 0.
    EXPECT_EQ(list.indexOf("a", false, 3), 4);
    EXPECT_EQ(list.indexOf("a", false, -5), 2);
    EXPECT_EQ(list.indexOf("z"), -1);

    list.addIfAbsent("b", false);
    list.addIfAbsent("C", true);
    // The "C" added just before matches without regard to case, so nothing is added.
    list.addIfAbsent("c", true);
    EXPECT_EQ(shown(list), "[A|b|a|B|a|C]");

    // Removing by one of the list's own strings.
    list.removeAll(list[2], true);
    // The argument was the text of an entry that the call itself removes, so it has to stay
    // readable until the last entry is compared. "A" and both "a" are gone.
    EXPECT_EQ(shown(list), "[b|B|C]");
}

TEST(StringArrayList, Ranges)
{
    const StringArray source = listOf({ "a", "b", "c", "d" });

    struct Case
    {
        int start;
        int count;
        const char* expected;
    };
    // A count of -1 runs to the end. A negative start becomes 0 without shortening the count, so
    // -3 with 1 still gives one entry. A count past the end is cut, and a start past it gives
    // nothing.
    const Case cases[] = {
        { 0, -1, "[a|b|c|d]" }, { 1, 2, "[b|c]" }, { -3, 1, "[a]" }, { 3, 10, "[d]" }, { 9, 1, "[]" },
    };

    for (const auto& c : cases)
    {
        StringArray list;
        list.addRange(source, c.start, c.count);
        EXPECT_EQ(shown(list), c.expected) << c.start << "," << c.count;
    }

    StringArray self = listOf({ "x", "y" });
    // The list grows while it is being read, so the number of entries to copy has to be settled
    // beforehand; otherwise the loop would chase its own additions.
    self.addRange(self);
    EXPECT_EQ(shown(self), "[x|y|x|y]");
}

TEST(StringArrayList, BlanksAndTrimming)
{
    StringArray list = listOf({ "", " a ", "  ", "\t", "b" });
    StringArray copy(list);

    // With false only the empty string goes. With true, strings of nothing but white space go too,
    // yet " a " keeps its spaces until trimAll.
    list.removeBlank(false);
    EXPECT_EQ(shown(list), "[ a |  |\t|b]");

    copy.removeBlank(true);
    EXPECT_EQ(shown(copy), "[ a |b]");

    copy.trimAll();
    EXPECT_EQ(shown(copy), "[a|b]");
}

TEST(StringArrayText, Join)
{
    const StringArray list = listOf({ "a", "b", "c" });

    struct Case
    {
        const char* separator;
        int start;
        int count;
        const char* expected;
    };
    // The range follows the same rules as addRange, and the separator stands only between entries,
    // so a single entry has none.
    const Case cases[] = {
        { ", ", 0, -1, "a, b, c" }, { ", ", 1, 1, "b" },    { ", ", 3, -1, "" }, { "", 0, -1, "abc" },
        { "-", -2, 2, "a-b" },      { "-", 1, 100, "b-c" }, { "-", 0, 0, "" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ(list.join(c.separator, c.start, c.count), c.expected) << c.separator << c.start;

    // One string comes back as a copy sharing its block.
    EXPECT_EQ(list.join(", ", 2, 1).toCString(), list[2].toCString());
}

TEST(StringArrayText, Tokenise)
{
    struct Case
    {
        const char* text;
        const char* breaks;
        const char* quotes;
        int count;
        const char* expected;
    };
    // Runs of break characters give no empty tokens: "x;;y," yields two. Quotes stay in the token,
    // and breaks inside them do not split it. Only the character that opened a quote closes it, so
    // the double quote in 'b "c' is plain text. Without break characters the whole text is one
    // token.
    const Case cases[] = {
        { "  a  \"b c\" d", " \n\r\t", "\"", 3, "[a|\"b c\"|d]" },
        { "  a  \"b c\" d", " \n\r\t", "", 4, "[a|\"b|c\"|d]" },
        { "x;;y,", ";,", nullptr, 2, "[x|y]" },
        { "", " ", "", 0, "[]" },
        { nullptr, " ", "", 0, "[]" },
        { "   ", " ", "", 0, "[]" },
        { "a 'b \"c' d\" e", " ", "'\"", 3, "[a|'b \"c'|d\" e]" }, // an open quote runs to the end
        { "abc", nullptr, nullptr, 1, "[abc]" },
    };

    for (const auto& c : cases)
    {
        StringArray list;
        EXPECT_EQ(list.tokenise(c.text, c.breaks, c.quotes), c.count) << c.expected;
        EXPECT_EQ(shown(list), c.expected);
    }

    StringArray quoted;
    // The flag form splits at white space, and true makes the double quote a quoting character.
    EXPECT_EQ(quoted.tokenise("  a  \"b c\" d", true), 3);
    EXPECT_EQ(shown(quoted), "[a|\"b c\"|d]");

    StringArray plain;
    EXPECT_EQ(plain.tokenise("a\tb\r\nc", false), 3);
    EXPECT_EQ(shown(plain), "[a|b|c]");
}

TEST(StringArrayText, Lines)
{
    struct Case
    {
        const char* text;
        int count;
        const char* expected;
    };
    // CR LF is one break, but LF CR is two, with an empty line between. A break at the end closes
    // its line without starting another, so "a\n" gives one line.
    const Case cases[] = {
        { "a\r\nb\rc\n", 3, "[a|b|c]" },
        { "a\nb", 2, "[a|b]" },
        { "a\n", 1, "[a]" },
        { "\n", 1, "[]" }, // one empty line
        { "a\n\nb", 3, "[a||b]" },
        { "a\n\rb", 3, "[a||b]" },
        { "", 0, "[]" },
        { nullptr, 0, "[]" },
    };

    for (const auto& c : cases)
    {
        StringArray list;
        EXPECT_EQ(list.addLinesOf(c.text), c.count) << c.expected;
        // Needed beside the text comparison: "\n" gives one empty line and "" gives none, but both
        // show as "[]".
        EXPECT_EQ(list.size(), c.count);
        EXPECT_EQ(shown(list), c.expected);
    }
}

TEST(StringArrayText, Duplicates)
{
    StringArray list = listOf({ "A", "a", "b", "A" });
    list.removeDuplicates(true);
    // The first of several equal strings stays, with its own spelling and place.
    EXPECT_EQ(shown(list), "[A|b]");

    StringArray exact = listOf({ "A", "a", "b", "A", "b", "b" });
    exact.removeDuplicates(false);
    EXPECT_EQ(shown(exact), "[A|a|b]");

    StringArray numbered = listOf({ "x", "X", "y" });
    // The first flag ignores case and the second also numbers the first occurrence. Each string
    // keeps its own spelling in front of the number.
    numbered.numberDuplicates(true, true, " (", ")");
    EXPECT_EQ(shown(numbered), "[x (1)|X (2)|y]");

    StringArray devices = listOf({ "USB MIDI", "Other", "USB MIDI", "usb midi" });
    devices.numberDuplicates(true, false, " (", ")");
    EXPECT_EQ(shown(devices), "[USB MIDI|Other|USB MIDI (2)|usb midi (3)]");

    StringArray caseSensitive = listOf({ "a", "A", "a" });
    // An unnumbered first occurrence still counts as one, so numbering goes on at 2. A null suffix
    // adds nothing.
    caseSensitive.numberDuplicates(false, false, "#", nullptr);
    EXPECT_EQ(shown(caseSensitive), "[a|A|a#2]");
}

namespace
{

// The pairwise walks that the duplicate searches must match on long lists.
bool sameText(const std::string& a, const std::string& b, bool ignoreCase)
{
    return ignoreCase ? strcasecmp(a.c_str(), b.c_str()) == 0 : a == b;
}

// After an erase j stays put, because the next string has moved into its place. Writing i + 1 <
// size keeps an empty vector from wrapping the unsigned size.
std::vector<std::string> removedByPairs(std::vector<std::string> v, bool ignoreCase)
{
    for (size_t i = 0; i + 1 < v.size(); ++i)
        for (size_t j = i + 1; j < v.size();)
            if (sameText(v[i], v[j], ignoreCase))
                v.erase(v.begin() + (long) j);
            else
                ++j;
    return v;
}

// Renamed strings take part in later passes under their new names. From "a", "a", "a (2)" the
// first pass turns the second entry into "a (2)", which then matches the third and makes it "a (2)
// (2)".
std::vector<std::string> numberedByPairs(std::vector<std::string> v, bool ignoreCase, bool numberFirst)
{
    for (size_t i = 0; i + 1 < v.size(); ++i)
    {
        // A copy, since v[i] may gain " (1)" while the rest of the pass still compares with the
        // old text.
        const std::string s = v[i];
        int number = 2;
        bool found = false;
        for (size_t j = i + 1; j < v.size(); ++j)
            if (sameText(v[j], s, ignoreCase))
            {
                if (!found && numberFirst)
                    v[i] = s + " (1)";
                found = true;
                v[j] += " (" + std::to_string(number++) + ")";
            }
    }
    return v;
}

std::string shown(const std::vector<std::string>& v)
{
    std::string text = "[";
    for (size_t i = 0; i < v.size(); ++i)
        text += (i > 0 ? "|" : "") + v[i];
    return text + "]";
}

} // namespace

TEST(StringArrayText, DuplicatesOfLongListsKeepTheirResultsAndOrder)
{
    // Few words, and words that a numbering produces, so that renamed strings
    // meet again further on.
    const char* const words[] = { "a", "A", "a (2)", "A (2)", "a (1)", "a (2) (2)", "b", "B", "", "b (3)" };
    std::mt19937 random(44);

    for (int round = 0; round < 60; ++round)
    {
        const int length = 20 + (int) (random() % 180);
        std::vector<std::string> texts;
        StringArray list;
        for (int i = 0; i < length; ++i)
        {
            texts.push_back(words[random() % std::size(words)]);
            list.add(texts.back().c_str());
        }
        // The two low bits of the round go through all four flag combinations, 15 rounds each.
        const bool ignoreCase = (round & 1) != 0, numberFirst = (round & 2) != 0;

        StringArray removed(list);
        removed.removeDuplicates(ignoreCase);
        ASSERT_EQ(shown(removed), shown(removedByPairs(texts, ignoreCase))) << "round " << round;

        StringArray numbered(list);
        numbered.numberDuplicates(ignoreCase, numberFirst, " (", ")");
        ASSERT_EQ(shown(numbered), shown(numberedByPairs(texts, ignoreCase, numberFirst))) << "round " << round;
    }
}

TEST(StringArrayText, DuplicatesOfManyDistinctStrings)
{
    // 30000 distinct words and one repeat of each tenth: compared pairwise this
    // takes half a billion comparisons.
    StringArray list;
    for (int i = 0; i < 30000; ++i)
        list.add(String("Word") + String(i));
    for (int i = 0; i < 30000; i += 10)
        list.add(String("word") + String(i));

    StringArray removed(list);
    removed.removeDuplicates(true);
    // Without regard to case the 3000 lower-case repeats all match an earlier word, which leaves
    // the 30000 originals.
    ASSERT_EQ(removed.size(), 30000);
    EXPECT_EQ(String(removed[29999]), String("Word29999"));

    StringArray numbered(list);
    numbered.numberDuplicates(true, false, " (", ")");
    ASSERT_EQ(numbered.size(), 33000);
    // The repeats start at index 30000. "word0" is the second of its kind after "Word0", so it
    // gets 2 and the original stays unnumbered.
    EXPECT_EQ(String(numbered[30000]), String("word0 (2)"));
    EXPECT_EQ(String(numbered[32999]), String("word29990 (2)"));
}

TEST(StringArrayText, SortRunsFromTheGreatestToTheLeast)
{
    StringArray list = listOf({ "b", "a", "c" });
    list.sort(false);
    EXPECT_EQ(shown(list), "[c|b|a]");

    StringArray mixed = listOf({ "b", "C", "a", "B10", "c" });
    mixed.sort(false);
    // With case counted, characters compare by code, and lower-case letters have higher codes than
    // capitals, so they come first in descending order.
    EXPECT_EQ(shown(mixed), "[c|b|a|C|B10]");

    StringArray blind = listOf({ "b", "C", "a", "D" });
    blind.sort(true);
    EXPECT_EQ(shown(blind), "[D|C|b|a]");

    // Large enough for the partitioning step.
    StringArray many;
    // 37 and 200 have no common factor, so the 200 values are 0 to 199, each once, in mixed order.
    // Padding to three digits makes text order agree with number order.
    for (int i = 0; i < 200; ++i)
        many.add(String::format("%03d", (i * 37) % 200));
    many.sort(false);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(many[i], String::format("%03d", 199 - i));
}

TEST(StringArrayList, ShrinkToFitKeepsTheStrings)
{
    StringArray list;
    for (int i = 0; i < 100; ++i)
        list.add(String(i));
    // Removing from the back keeps the lower indices valid and leaves the entries "0" to "9" in
    // storage that had grown for 100.
    for (int i = 99; i >= 10; --i)
        list.remove(i);

    list.shrinkToFit();
    EXPECT_EQ(list.size(), 10);
    EXPECT_STREQ(list[9], "9");
}
