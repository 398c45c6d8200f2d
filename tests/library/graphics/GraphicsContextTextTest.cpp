#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "tests/library/graphics/PaintedPixels.h"
#include "tests/support/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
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

namespace
{
/** Ink (pixels not white) of the band [top, bottom) of a sheet drawn on white. */
struct Ink
{
    int count = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};

Ink inkIn(const Image& im, int x0, int y0, int x1, int y1)
{
    Ink ink;
    for (int y = std::max(0, y0); y < std::min(im.getHeight(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(im.getWidth(), x1); ++x)
            if (im.getPixelAt(x, y).getBrightness() < 0.9f)
            {
                ++ink.count;
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

/** The line drawn alone in another style, at the same place on a white sheet
    of the same size, to compare the sheet's line with. */
std::unique_ptr<Image> lineAlone(const Image& like, const String& text, float size, int style, int x, int baseline)
{
    auto im = std::make_unique<Image>(like.getWidth(), like.getHeight(), true);
    GraphicsContext g(*im);
    g.fillAll(Colour(255, 255, 255));
    g.setColour(Colour(0, 0, 0));
    g.setFont(size, style);
    g.drawSingleLineText(text, x, baseline);
    return im;
}
} // namespace

// Also a sheet for a person to look at: each line must be written at its
// baseline in its size, bold heavier and italic slanted against the same line
// drawn plain, the underline under its text and fitted text inside its box.
TEST(GraphicsContextTextTest, WritesASheetOfTheFourStyles)
{
    const float sizes[] = { 9.0f, 11.0f, 12.0f, 14.0f, 18.0f, 24.0f, 36.0f };
    const int styles[] = { Font::plain, Font::italic, Font::bold, Font::bold | Font::italic };
    const char* names[] = { "Plain", "Italic", "Bold", "Bold Italic" };

    struct Line
    {
        String text;
        float size;
        int style, baseline;
    };
    std::vector<Line> lines;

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
            const String text = String(names[s]) + " " + String((int) size)
                                + "px: The quick brown fox jumps over the lazy dog. AV To \xe9\xe8\xfc\xdf 0123";
            g.drawSingleLineText(text, 10, y);
            lines.push_back({ text, size, styles[s], y });
        }
        y += 6;
    }

    g.setFont(16.0f, Font::underlined);
    g.drawSingleLineText("Underlined text", 10, y + 22);
    const int underlinedBaseline = y + 22;
    g.setColour(Colour(0, 0, 160));
    g.setFont(16.0f, 0);
    const Rectangle fitBox(10, y + 30, 150, 40);
    g.drawTextFitted("Fitted text squeezed into a narrow box", fitBox.getX(), fitBox.getY(), fitBox.getWidth(),
                     fitBox.getHeight(), Justification(Justification::centred), 2, 0.5f);
    g.drawRect(fitBox.getX(), fitBox.getY(), fitBox.getWidth(), fitBox.getHeight(), 1);

    const std::string file = testsupport::writeImageToPng(sheet, "text-styles");
    ASSERT_FALSE(file.empty());
    std::printf("text sheet: %s\n", file.c_str());

    int previousWidth = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const Line& line = lines[i];
        SCOPED_TRACE(line.text.toCString());
        // From under the line above's descenders to under this line's.
        const int top = i == 0 ? 0 : lines[i - 1].baseline + (int) (lines[i - 1].size * 0.25f) + 1;
        const int bottom = line.baseline + (int) (line.size * 0.25f) + 1;
        const Ink ink = inkIn(sheet, 0, top, sheet.getWidth(), bottom);
        ASSERT_GT(ink.count, 0);
        EXPECT_GE(ink.left, 10);
        EXPECT_LE(ink.left, 11 + (int) line.size / 8);
        // Capitals stand most of the size above the baseline, not far below it.
        EXPECT_LE(ink.top, line.baseline - (int) (line.size * 0.55f));
        EXPECT_GE(ink.bottom, line.baseline - 1);
        const int width = ink.right - ink.left;
        if (line.size != sizes[0])
        {
            EXPECT_GT(width, previousWidth) << "a larger size is no wider";
        }
        previousWidth = width;

        if (line.style == Font::plain)
            continue;
        auto plain = lineAlone(sheet, line.text, line.size, Font::plain, 10, line.baseline);
        const Ink plainInk = inkIn(*plain, 0, top, sheet.getWidth(), bottom);
        if ((line.style & Font::bold) != 0)
        {
            EXPECT_GT(ink.count, plainInk.count * 6 / 5) << "bold is no heavier than plain";
        }
        if ((line.style & Font::italic) != 0)
        {
            // Slanted letters cover other pixels than upright ones do.
            auto upright = lineAlone(sheet, line.text, line.size, line.style & ~Font::italic, 10, line.baseline);
            int differing = 0, uprightInk = 0;
            for (int row = top; row < bottom; ++row)
                for (int x = 0; x < sheet.getWidth(); ++x)
                {
                    const bool here = sheet.getPixelAt(x, row).getBrightness() < 0.5f;
                    const bool there = upright->getPixelAt(x, row).getBrightness() < 0.5f;
                    differing += here != there ? 1 : 0;
                    uprightInk += there ? 1 : 0;
                }
            EXPECT_GT(differing, uprightInk / 6) << "italic is drawn upright";
        }
    }

    // The underline is a run of ink under the text as wide as most of it.
    const Ink underlined = inkIn(sheet, 0, underlinedBaseline - 16, 400, underlinedBaseline - 3);
    ASSERT_GT(underlined.count, 0);
    int longestRun = 0;
    for (int row = underlinedBaseline; row <= underlinedBaseline + 4; ++row)
    {
        int run = 0;
        for (int x = 0; x < 400; ++x)
        {
            run = sheet.getPixelAt(x, row).getBrightness() < 0.6f ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
    }
    EXPECT_GE(longestRun, (underlined.right - underlined.left) * 9 / 10) << "no underline";

    // Fitted text: blue ink inside the box, none outside, on two lines at most.
    auto isText = [](Colour c) { return c.getBlue() > c.getRed() + 40; };
    int inside = 0, outside = 0;
    for (int row = fitBox.getY() - 20; row < fitBox.getBottom() + 20; ++row)
        for (int x = 0; x < 400; ++x)
        {
            const bool within =
                x > fitBox.getX() && x < fitBox.getRight() - 1 && row > fitBox.getY() && row < fitBox.getBottom() - 1;
            if (isText(sheet.getPixelAt(x, row)))
                (within ? inside : outside) += 1;
        }
    const int frame = 2 * (fitBox.getWidth() + fitBox.getHeight());
    EXPECT_GT(inside, 200) << "the fitted text is not written";
    EXPECT_LE(outside, frame) << "the fitted text runs out of its box";
}

TEST(GraphicsContextTextTest, FittedLinesBreakBetweenWholeCharacters)
{
    // a word with no break in it, cut into lines: UTF-8 letters draw as the
    // same letters in Latin-1 bytes, with no stray half of one at a line's end
    const auto fitted = [](const std::string& text) {
        auto im = std::make_unique<Image>(120, 200, true);
        GraphicsContext g(*im);
        g.setFont(20.0f, 0);
        g.drawTextFitted(text.c_str(), 10, 10, 40, 180, Justification(Justification::centred), 3, 0.9f);
        return im;
    };
    std::string utf8, latin1;
    for (int i = 0; i < 14; ++i)
    {
        utf8 += "\xc3\xbc";
        latin1 += "\xfc";
    }
    const auto a = fitted(utf8);
    const auto b = fitted(latin1);
    EXPECT_GT(countInkBands(*a), 2); // the dots and the letters of more than one line
    int differing = 0;
    for (int y = 0; y < a->getHeight(); ++y)
        for (int x = 0; x < a->getWidth(); ++x)
            differing += a->getPixelAt(x, y).getARGB() != b->getPixelAt(x, y).getARGB() ? 1 : 0;
    EXPECT_EQ(differing, 0);
}
