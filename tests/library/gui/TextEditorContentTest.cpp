/*
 * Checks the text model behind the editor without any window: how text is cut into tokens, how
 * edits split and merge sections, and how lines are laid out. A section is a run of text in one
 * style, and its tokens are the units that line wrapping moves around. Character indices count a
 * CR and LF pair as one character, so lengths can be smaller than the inserted text. The layout
 * tests compare positions with measured widths and heights, or set the token widths themselves, so
 * that they do not depend on the installed font.
 */
#include "library/gui/TextEditorContent.h"

#include <gtest/gtest.h>

using namespace VOKA;

namespace
{
std::vector<std::string> tokenTexts(const TextEditorSection& s)
{
    std::vector<std::string> out;
    for (auto& t : s.tokens)
        out.push_back(t->text.toCString());
    return out;
}

} // namespace

TEST(TextEditorTokens, FourteenCharactersGiveThirteen)
{
    // Blanks stay with the word before them, and the pair 13, 10 is kept as a single "\r", so 14
    // characters become 4 + 5 + 1 + 3 = 13.
    const char text[] = { 'H', 'i', ' ', ' ', 't', 'h', 'e', 'r', 'e', 13, 10, 'y', 'o', 'u', 0 };
    TextEditorSection s(text, Font(12.0f, Font::plain), Colour(0xff000000));

    EXPECT_EQ(tokenTexts(s), (std::vector<std::string> { "Hi  ", "there", "\r", "you" }));
    EXPECT_EQ(s.getTotalLength(), 13);
}

TEST(TextEditorTokens, KindsOfToken)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    };
    // Blanks at the start of a line have no word to join and form their own token. Two different
    // line-end characters in a row make one break, while two equal ones make two.
    const Case cases[] = {
        { "  ab", { "  ", "ab" } },
        { "a\n\rb", { "a", "\n", "b" } },
        { "a\n\nb", { "a", "\n", "\n", "b" } },
        { "x\t y\n  z ", { "x\t ", "y", "\n", "  ", "z " } },
    };

    for (auto& c : cases)
        EXPECT_EQ(tokenTexts(TextEditorSection(c.text, Font(12.0f, Font::plain), Colour(0xff000000))), c.tokens)
            << c.text;
}

TEST(TextEditorTokens, LongWordCountsAndWidthsDoNotOverflow)
{
    // A word without blanks stays one token, so its length and width both pass 32767, the limit of
    // a signed 16-bit number.
    std::string word(40000, 'w');
    TextEditorContent content;
    content.insertText(word.c_str(), 0);

    ASSERT_EQ(content.getNumSections(), 1);
    auto& token = *content.getSection(0).tokens.front();
    EXPECT_EQ(token.numChars, 40000);
    EXPECT_GT(token.width, 32767);
    EXPECT_EQ(content.getTotalNumChars(), 40000);

    // positions far into the word are reachable without reading out of bounds
    float x, y, h;
    content.getCharPosition(39999, x, y, h);
    EXPECT_GT(x, 32767.0f);
    EXPECT_EQ(content.getIndexAtPosition(x + 1.0f, 1.0f), 39999);
}

TEST(TextEditorContent, InsertRemoveAndMerge)
{
    TextEditorContent c;
    c.insertText("a\r\nb", 0);
    EXPECT_EQ(c.getTotalNumChars(), 3);
    EXPECT_EQ(String(c.getAllText()), String("a\rb"));

    // An index past the end inserts nothing; it is not moved back to the end.
    c.insertText("zzz", 99);
    EXPECT_EQ(c.getTotalNumChars(), 3);

    c.clear();
    c.insertText("hello world", 0);
    EXPECT_EQ(c.getNumSections(), 1);
    // Inserting in the middle splits the section, but the style is the same, so the pieces must
    // join again.
    c.insertText("XY", 2);
    EXPECT_EQ(String(c.getAllText()), String("heXYllo world"));
    EXPECT_EQ(c.getNumSections(), 1);

    c.removeRange(2, 2);
    EXPECT_EQ(String(c.getAllText()), String("hello world"));
    EXPECT_EQ(c.getNumSections(), 1);
    // The tokens must be joined as well: a leftover cut between "he" and "llo " would allow a line
    // break inside the word.
    EXPECT_EQ(tokenTexts(c.getSection(0)), (std::vector<std::string> { "hello ", "world" }));

    c.removeRange(3, 5); // "lo wo"
    EXPECT_EQ(String(c.getAllText()), String("helrld"));
    EXPECT_EQ(tokenTexts(c.getSection(0)), (std::vector<std::string> { "helrld" }));
    EXPECT_EQ(c.getTotalNumChars(), 6);

    c.removeRange(0, 0);
    // The second argument is a count, and it is cut to the 6 characters that are left.
    c.removeRange(0, 100);
    EXPECT_EQ(c.getTotalNumChars(), 0);
}

TEST(TextEditorContent, StylesMakeSectionsAndEqualStylesMerge)
{
    TextEditorContent c;
    c.insertText("abc", 0);
    // The colour applies to text inserted from now on. "XYZ" therefore splits "abc" into three
    // sections, and removing it lets "a" and "bc" merge into one section with one token.
    c.setCurrentColour(Colour(0xffff0000));
    c.insertText("XYZ", 1);
    ASSERT_EQ(c.getNumSections(), 3);
    EXPECT_EQ(String(c.getSection(1).getText()), String("XYZ"));

    c.removeRange(1, 3);
    EXPECT_EQ(c.getNumSections(), 1);
    EXPECT_EQ(String(c.getAllText()), String("abc"));
    EXPECT_EQ(c.getSection(0).tokens.size(), 1u);
}

TEST(TextEditorLayout, WrapAtWidthReached)
{
    struct Case
    {
        float wrap;
        std::vector<int> lines;
    };
    const Case cases[] = {
        { 100.0f, { 6, 2 } }, // 80 + 20 reaches 100: the third token wraps
        { 101.0f, { 8 } },
        { 30.0f, { 3, 3, 2 } }, // every line takes at least its first token
    };

    for (auto& cs : cases)
    {
        std::vector<int> got;
        std::vector<std::unique_ptr<TextEditorSection>> one;
        one.push_back(std::make_unique<TextEditorSection>("aa bb cc", Font(12.0f, Font::plain), Colour(0xff000000)));
        // Fixed widths for "aa ", "bb " and "cc" make the break depend on the wrap width alone. At
        // 101 the sum of 100 stays below the limit, so all 8 characters fit on one line.
        one[0]->tokens[0]->width = 40;
        one[0]->tokens[1]->width = 40;
        one[0]->tokens[2]->width = 20;
        TextEditorLineIterator line(one);
        while (line.next(cs.wrap))
            got.push_back(line.numCharsOnLine);
        EXPECT_EQ(got, cs.lines) << cs.wrap;
    }
}

TEST(TextEditorLayout, CaretPositionsAndHeight)
{
    TextEditorContent c;
    c.insertText("abc", 0);
    const float h = c.getCurrentFont().getHeight();
    float x, y, lh;

    c.getCharPosition(3, x, y, lh);
    EXPECT_GT(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_FLOAT_EQ(c.getTotalTextHeight(), h);

    // A line break at the end opens an empty line that counts towards the height and can hold the
    // caret. Content with no text at all has height 0.
    c.insertText("\r", 3);
    c.getCharPosition(4, x, y, lh);
    EXPECT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, h);
    EXPECT_FLOAT_EQ(c.getTotalTextHeight(), 2 * h);

    TextEditorContent empty;
    EXPECT_EQ(empty.getTotalTextHeight(), 0.0f);
}

TEST(TextEditorLayout, ClickRightOfWrappedLine)
{
    TextEditorContent c;
    c.insertText("one two three", 0);
    const int w1 = c.getSection(0).tokens[0]->width;
    // The lines are "one ", "two " and "three", starting at 0, 4 and 8. Index 4 already belongs to
    // the second line, so a click to the right of the first must stop at 3. A click left of the
    // second line gives its start, 4.
    c.setWordWrapWidth(w1 + 2); // one token per line
    const float h = c.getCurrentFont().getHeight();

    EXPECT_EQ(c.getIndexAtPosition(5000.0f, 1.0f), 3);          // before the trailing blank of "one "
    EXPECT_EQ(c.getIndexAtPosition(5000.0f, 2 * h + 1.0f), 13); // last line: end of text
    EXPECT_EQ(c.getIndexAtPosition(0.0f, 100 * h), 13);         // below everything
    EXPECT_EQ(c.getIndexAtPosition(-5.0f, h + 1.0f), 4);
}
