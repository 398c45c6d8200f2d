#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "tests/library/graphics/PaintedPixels.h"
#include "tests/support/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace VOKA;
using namespace paintedpixels;

namespace
{
/** Rows that hold any painted pixel, as runs: the number of text lines drawn. */
int countInkBands(const Image& im)
{
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < im.getHeight(); ++y)
    {
        bool any = false;
        for (int x = 0; x < im.getWidth() && !any; ++x)
            any = im.getPixelAt(x, y).getAlpha() != 0;
        if (any && !inBand)
            ++bands;
        inBand = any;
    }
    return bands;
}
} // namespace

//==============================================================================
TEST(GraphicsContextTextTest, GetNextLine)
{
    struct Case
    {
        const char* text;
        float charWidth;
        float maxWidth;
        int start;
        int consumed;
        const char* line;
    };
    const Case cases[] = {
        { "one two three", 10.0f, 55.0f, 0, 4, "one" }, // width ends inside the second word
        { "abcdef", 10.0f, 20.0f, 0, 3, "abc" },        // no break: cut after the first that does not fit
        { "ab\ncd", 10.0f, 100.0f, 0, 3, "ab" },        // a line feed ends the line and is consumed
        { "ab\ncd", 10.0f, 100.0f, 3, 2, "cd" },
        { "well-known", 10.0f, 70.0f, 0, 5, "well-" }, // a hyphen is a break point
        { "abc   ", 10.0f, 40.0f, 0, 5, "abc" },       // the blank at the break is consumed, not copied
        { "abc", 10.0f, 0.0f, 0, 1, "a" },             // always at least one character
        { "abc", 10.0f, 10.0f, 3, 0, "" },
    };

    for (const auto& c : cases)
    {
        const int len = (int) std::strlen(c.text);
        std::vector<float> positions((size_t) len + 1);
        for (int i = 0; i <= len; ++i)
            positions[(size_t) i] = (float) i * c.charWidth;

        std::vector<char> line((size_t) len + 1, 'X');
        line[0] = 0;
        EXPECT_EQ(GraphicsContext::getNextLine(c.text, positions.data(), c.start, line.data(), (int) c.maxWidth),
                  c.consumed)
            << c.text;
        EXPECT_STREQ(line.data(), c.line) << c.text;
    }
}

TEST(GraphicsContextTextTest, TabDrawsAsASpace)
{
    Image a(100, 30, true), b(100, 30, true);
    GraphicsContext ga(a), gb(b);
    ga.drawSingleLineText("ab\tc", 2, 20);
    gb.drawSingleLineText("ab c", 2, 20);
    EXPECT_TRUE(sameImages(a, b));
    EXPECT_GT(paintedBounds(a).getWidth(), 10);
}

TEST(GraphicsContextTextTest, SingleLineTextSitsOnItsBaseline)
{
    Image im(200, 60, true);
    GraphicsContext g(im);
    g.setFont(20.0f, Font::plain);
    g.drawSingleLineText("Hxy", 10, 40);

    const Rectangle b = paintedBounds(im);
    EXPECT_GE(b.getX(), 10);
    EXPECT_LE(b.getX(), 13);
    EXPECT_LT(b.getY(), 40 - 12); // the H rises well above the baseline
    EXPECT_GT(b.getBottom(), 42); // y descends below it

    // starting beyond the clip's right edge draws nothing
    Image none(50, 30, true);
    GraphicsContext gn(none, 0, 0, 0, 0, 20, 30);
    gn.drawSingleLineText("Hello", 20, 20);
    EXPECT_TRUE(paintedBounds(none).isEmpty());
}

TEST(GraphicsContextTextTest, DrawGlyphsSkipsOutsideTheClipAndFreesPositions)
{
    Image im(100, 40, true);
    GraphicsContext g(im, 0, 0, 20, 0, 30, 40);
    const Font f(16.0f, 0);

    // wholly outside: the array handed over must still be freed (the leak checker would see it)
    g.drawGlyphs(f, "Hello", 0, 200, f.getGlyphPositions("Hello", 0.0f));
    g.drawGlyphs(f, "Hello", 500, 20, f.getGlyphPositions("Hello", 0.0f));
    EXPECT_TRUE(paintedBounds(im).isEmpty());

    g.drawGlyphs(f, "HHHHHHHHHHHH", 0, 20, nullptr);
    const Rectangle b = paintedBounds(im);
    EXPECT_GE(b.getX(), 20);
    EXPECT_LE(b.getRight(), 50);
    EXPECT_GT(b.getWidth(), 20);
}

TEST(GraphicsContextTextTest, UnderlineRunsUnderTheWholeText)
{
    Image im(200, 40, true);
    GraphicsContext g(im);
    g.setColour(Colour(0, 0, 0)); // the underline is a path fill: it takes the colour
    Font f(20.0f, Font::underlined);
    g.setFont(f);
    g.drawSingleLineText("a   b", 10, 20);

    const float d = (f.getHeight() - f.getAscent()) * 0.3f;
    const int row = (int) (20.0f + 2.0f * d + d * 0.5f);
    const int gapX = 10 + f.getStringWidth("a ");
    EXPECT_GT(im.getPixelAt(gapX, row).getAlpha(), 0); // under the blanks too

    Image plain(200, 40, true);
    GraphicsContext gp(plain);
    gp.setColour(Colour(0, 0, 0));
    gp.drawSingleLineText("a   b", 10, 20);
    EXPECT_EQ(plain.getPixelAt(gapX, row).getAlpha(), 0);
}

TEST(GraphicsContextTextTest, MultiLineTextWraps)
{
    Image im(300, 200, true);
    GraphicsContext g(im);
    g.setFont(14.0f, 0);
    g.drawMultiLineText("", 0, 0, 100);
    EXPECT_TRUE(paintedBounds(im).isEmpty());

    g.drawMultiLineText("the quick brown fox jumps over the lazy dog", 5, 0, 70);
    // at least four lines: three line steps plus the glyphs of the last
    EXPECT_GE(paintedBounds(im).getHeight(), 14 * 3 + 8);
    // a word whose end passes the width by less than a character is kept
    EXPECT_LE(paintedBounds(im).getRight(), 5 + 70 + 14);
}

TEST(GraphicsContextTextTest, DrawTextJustifiesAndCurtails)
{
    Image im(200, 40, true);
    GraphicsContext g(im);
    g.setFont(16.0f, 0);
    g.drawText("Right", 0, 0, 190, 40, Justification(Justification::right | Justification::verticallyCentred), false);
    const Rectangle b = paintedBounds(im);
    EXPECT_GE(b.getRight(), 185);
    EXPECT_LE(b.getRight(), 190);

    Image cut(200, 40, true);
    GraphicsContext gc(cut);
    gc.setFont(16.0f, 0);
    gc.drawText("A rather long line of text", 0, 0, 80, 40, Justification(Justification::left), true);
    EXPECT_LE(paintedBounds(cut).getRight(), 81);

    Image clipped(200, 40, true);
    GraphicsContext gcl(clipped, 0, 0, 0, 0, 80, 40);
    gcl.setFont(16.0f, 0);
    gcl.drawText("A rather long line of text", 0, 0, 40, 40, Justification(Justification::left), false);
    EXPECT_EQ(paintedBounds(clipped).getRight(), 80); // only the clip box stops it
}

TEST(GraphicsContextTextTest, FittedTextSqueezesShrinksOrPlaces)
{
    {
        // a short word never wraps: squeezed into the box on one line
        Image im(200, 100, true);
        GraphicsContext g(im);
        g.setFont(20.0f, 0);
        g.drawTextFitted("OK", 10, 10, 12, 80, Justification(Justification::centred), 3, 0.7f);
        const Rectangle b = paintedBounds(im);
        EXPECT_EQ(countInkBands(im), 1);
        EXPECT_GE(b.getX(), 9);
        EXPECT_LE(b.getRight(), 24);
    }
    {
        // fits: placed by the justification at full size
        Image im(200, 100, true);
        GraphicsContext g(im);
        g.setFont(20.0f, 0);
        g.drawTextFitted("Fits", 0, 0, 200, 100, Justification(Justification::right | Justification::bottom), 1, 1.0f);
        const Rectangle b = paintedBounds(im);
        EXPECT_GE(b.getRight(), 195);
        EXPECT_GE(b.getBottom(), 90);
    }
    {
        // a long sentence in a tall narrow box: several lines, none wider than the box
        Image im(200, 300, true);
        GraphicsContext g(im);
        g.setFont(20.0f, 0);
        g.drawTextFitted("This sentence is much too long to fit on one line", 20, 10, 90, 280,
                         Justification(Justification::centred), 4, 0.7f);
        const Rectangle b = paintedBounds(im);
        EXPECT_GE(countInkBands(im), 2);
        EXPECT_LE(countInkBands(im), 4);
        EXPECT_GE(b.getX(), 19);
        EXPECT_LE(b.getRight(), 112);
        EXPECT_GE(b.getY(), 10);
    }
    {
        Image im(100, 100, true);
        GraphicsContext g(im);
        g.drawTextFitted("", 0, 0, 100, 100, Justification(Justification::centred), 2, 0.7f);
        g.drawTextFitted("xx", 0, 0, -1, 100, Justification(Justification::centred), 2, 0.7f);
        g.drawTextFitted("word word", 0, 0, 0, 100, Justification(Justification::centred), 2, 0.7f);
        EXPECT_LE(paintedBounds(im).getWidth(), 2);
    }
}

TEST(GraphicsContextTextTest, MaximumLinesIsNeverExceeded)
{
    Image im(200, 300, true);
    GraphicsContext g(im);
    g.setFont(12.0f, 0);
    g.drawTextFitted("one two three four five six seven eight nine ten eleven twelve", 0, 0, 60, 300,
                     Justification(Justification::centredLeft), 2, 0.9f);
    EXPECT_LE(countInkBands(im), 2);
}

TEST(GraphicsContextTextTest, TextAsPath)
{
    Image im(200, 60, true);
    GraphicsContext g(im);
    g.setFont(20.0f, 0);
    g.setColour(Colour(0, 0, 0));
    g.drawTextAsPath("Path", AffineTransform().translated(10.0f, 40.0f));
    g.drawTextAsPath("", AffineTransform());
    const Rectangle b = paintedBounds(im);
    EXPECT_GE(b.getX(), 10);
    EXPECT_LE(b.getBottom(), 41);
    EXPECT_GT(b.getWidth(), 30);
}

TEST(GraphicsContextTextTest, WritesASheetOfTheFourStyles)
{
    const float sizes[] = { 9.0f, 11.0f, 12.0f, 14.0f, 18.0f, 24.0f, 36.0f };
    const int styles[] = { Font::plain, Font::italic, Font::bold, Font::bold | Font::italic };
    const char* names[] = { "Plain", "Italic", "Bold", "Bold Italic" };

    Image sheet(1300, 1000, true);
    GraphicsContext g(sheet);
    g.fillAll(Colour(255, 255, 255));
    g.setColour(Colour(0, 0, 0));

    int y = 10;
    for (int s = 0; s < 4; ++s)
    {
        for (float size : sizes)
        {
            g.setFont(size, styles[s]);
            y += (int) size + 4;
            g.drawSingleLineText(String(names[s]) + " " + String((int) size)
                                     + "px: The quick brown fox jumps over the lazy dog. AV To \xe9\xe8\xfc\xdf 0123",
                                 10, y);
        }
        y += 6;
    }

    g.setFont(16.0f, Font::underlined);
    g.drawSingleLineText("Underlined text", 10, y + 22);
    g.setColour(Colour(0, 0, 160));
    g.setFont(16.0f, 0);
    g.drawTextFitted("Fitted text squeezed into a narrow box", 10, y + 30, 150, 40,
                     Justification(Justification::centred), 2, 0.5f);
    g.drawRect(10, y + 30, 150, 40, 1);

    const std::string file = testsupport::writeImageToPng(sheet, "text-styles");
    ASSERT_FALSE(file.empty());
    std::printf("text sheet: %s\n", file.c_str());
}
