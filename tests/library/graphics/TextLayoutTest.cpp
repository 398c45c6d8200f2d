/*
 * Checks how text is split into tokens, placed on lines and drawn. The constructor and appendText
 * produce the tokens; layout or layoutBalanced then gives each one a line and a position, and must
 * run before line counts, positions or widths are read. Expected positions are worked out from the
 * font's own string widths, so the tests do not depend on the glyph sizes of one particular font
 * file.
 */
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/TextLayout.h"

#include <gtest/gtest.h>
#include <utility>

using namespace VOKA;

namespace
{
// Its height of 15 is the basis for the token heights and line positions expected below.
const Font font(15.0f, Font::plain);
}

TEST(TextLayoutTest, Tokens)
{
    struct Expected
    {
        const char* text;
        bool whitespace;
        bool newLine;
    };
    struct Case
    {
        const char* text;
        std::vector<Expected> tokens;
    };
    // Blanks and tabs in a row form one token, and "\r\n" is a single break. A break directly
    // after another break has newLine set but not whitespace.
    const Case cases[] = {
        { "one two", { { "one", false, false }, { " ", true, false }, { "two", false, false } } },
        { "a\r\nb", { { "a", false, false }, { "\r\n", true, true }, { "b", false, false } } },
        { "x\n\n", { { "x", false, false }, { "\n", true, true }, { "\n", false, true } } },
        { "a \t b  ",
          { { "a", false, false }, { " \t ", true, false }, { "b", false, false }, { "  ", true, false } } },
        { "\r\r", { { "\r", true, true }, { "\r", false, true } } },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        TextLayout layout(c.text, font);
        // Stops here on a wrong count, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(layout.getNumTokens(), (int) c.tokens.size()) << c.text;

        for (int i = 0; i < layout.getNumTokens(); ++i)
        {
            const auto& t = layout.getToken(i);
            EXPECT_EQ(t.text, String(c.tokens[(size_t) i].text)) << c.text << " " << i;
            EXPECT_EQ(t.isWhitespace != 0, c.tokens[(size_t) i].whitespace) << c.text << " " << i;
            EXPECT_EQ(t.isNewLine != 0, c.tokens[(size_t) i].newLine) << c.text << " " << i;
            EXPECT_EQ(t.height, 15);
        }
    }
}

TEST(TextLayoutTest, LineBreaksAndWrapping)
{
    TextLayout layout("a\r\nb", font);
    layout.layout(1000, Justification(Justification::left));
    EXPECT_EQ(layout.getNumLines(), 2);
    // Tokens are "a", the break and "b", so token 2 opens the second line, 15 down.
    EXPECT_EQ(layout.getToken(2).line, 1);
    EXPECT_EQ(layout.getToken(2).x, 0);
    EXPECT_EQ(layout.getToken(2).y, 15);
    EXPECT_EQ(layout.getHeight(), 30);

    // a text ending in a line feed: the break counts in its line's width
    TextLayout ending("ab\n", font);
    ending.layout(1000, Justification(Justification::left));
    EXPECT_EQ(ending.getLineWidth(0), ending.getToken(0).width + ending.getToken(1).width);

    TextLayout words("tiny enormousword tiny", font);
    const int wordWidth = font.getStringWidth("enormousword");
    // The limit is half the long word. The word is not split: it takes a line of its own and
    // sticks out, so the total width exceeds the limit. Token 2 is that word, as token 1 is the
    // blank.
    words.layout(wordWidth / 2, Justification(Justification::left));
    EXPECT_EQ(words.getNumLines(), 3);
    EXPECT_EQ(words.getToken(2).x, 0);
    EXPECT_EQ(words.getToken(2).line, 1);
    EXPECT_GT(words.getWidth(), wordWidth / 2);

    // trailing blanks never wrap and do not count
    TextLayout spaces("word          ", font);
    // Leaves a single pixel after the word, far less than ten blanks need.
    spaces.layout(font.getStringWidth("word") + 1, Justification(Justification::left));
    EXPECT_EQ(spaces.getNumLines(), 1);
    EXPECT_EQ(spaces.getLineWidth(0), font.getStringWidth("word"));
}

TEST(TextLayoutTest, CentringAndRightAlignmentUseTheWidestLine)
{
    TextLayout layout("a fairly long first line\nshort", font);
    layout.layout(1000, Justification(Justification::horizontallyCentred));
    const int w0 = layout.getLineWidth(0);
    const int w1 = font.getStringWidth("short");
    EXPECT_EQ(layout.getWidth(), w0);
    // Centring is within the widest line, w0, and not within the 1000 passed as the limit.
    EXPECT_EQ(layout.getToken(layout.getNumTokens() - 1).x, (w0 - w1) / 2);

    layout.layout(1000, Justification(Justification::right));
    EXPECT_EQ(layout.getToken(layout.getNumTokens() - 1).x, w0 - w1);
    // A line's width runs from 0 to the right edge of its last token: (w0 - w1) + w1 = w0.
    // Indentation from the alignment therefore counts.
    EXPECT_EQ(layout.getLineWidth(1), w0);
}

TEST(TextLayoutTest, BalancedLayout)
{
    TextLayout fits("short text", font);
    fits.layoutBalanced(200, Justification(Justification::left));
    EXPECT_EQ(fits.getNumLines(), 1);

    TextLayout para("The balanced layout narrows the width until the last line is nearly as long as the one before",
                    font);
    para.layout(300, Justification(Justification::left));
    const int plainLines = para.getNumLines();
    para.layoutBalanced(300, Justification(Justification::left));
    // Balancing may only narrow the width, so it can add lines but not save any.
    EXPECT_GE(para.getNumLines(), plainLines);
    EXPECT_LE(para.getWidth(), 300 + 1);

    TextLayout empty;
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);
    // Asking for a line that does not exist gives 0.
    EXPECT_EQ(empty.getLineWidth(0), 0);
    empty.layoutBalanced(100, Justification(Justification::left));
    EXPECT_EQ(empty.getNumLines(), 0);
}

TEST(TextLayoutTest, CopiesAndDrawing)
{
    TextLayout layout("Mixed ", font);
    Font big(30.0f, Font::bold);
    layout.appendText("fonts", big);
    layout.layout(1000, Justification(Justification::left));

    TextLayout copy(layout);
    EXPECT_EQ(copy.getNumTokens(), 3);
    EXPECT_EQ(copy.getToken(2).height, 30);
    // Token 0 is 15 high itself, but each token carries the height of the tallest one on its line.
    EXPECT_EQ(copy.getToken(0).lineHeight, 30);
    // Assigning an object to itself must not clear the tokens before they are copied.
    copy = std::as_const(copy);
    EXPECT_EQ(copy.getNumTokens(), 3);

    Image im(300, 100, true);
    GraphicsContext g(im);
    layout.drawWithin(g, 0, 0, 300, 100, Justification(Justification::centred));
    EXPECT_EQ(g.getFont().getHeight(), 15.0f); // left with the last token drawn (the first token)

    // If nothing is drawn, top stays at -1 and the check against 25 fails.
    int top = -1, bottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            if (im.getPixelAt(x, y).getAlpha() != 0)
            {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    EXPECT_GT(top, 25);
    EXPECT_LT(bottom, 75);
}
