/*
 * Tests how text becomes glyphs and pixels, from the shared glyph cache through line layout to
 * drawing. The cache tests look at slot numbers and so depend on its history; they delete the
 * singleton first and let the next use build a fresh one. The layout tests read positions from the
 * arrangement, where an extra entry after the last glyph holds the final pen position. The last
 * tests feed the same letters as UTF-8 and as Latin-1 bytes and expect equal characters, widths
 * and pixels.
 */
#include "library/graphics/Font.h"
#include "library/graphics/GlyphArrangement.h"
#include "library/graphics/GlyphCache.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Typeface.h"
#include "tests/library/graphics/PaintedPixels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace VOKA;
using namespace paintedpixels;

namespace
{
// Deleting null does nothing, so this also works when no cache exists yet. All references to slots
// are invalid afterwards.
void resetGlyphCache() { delete GlyphCache::getInstanceWithoutCreating(); }

// The entry one past the last glyph is the end marker, and its x is where the pen stopped. As the
// line starts at 0, that equals the width.
float lineWidth(const Font& f, const String& text)
{
    GlyphArrangement ga;
    ga.addLineOfText(f, text, 0.0f, 0.0f);
    return ga.getGlyph(ga.getNumGlyphs()).x;
}
} // namespace

//==============================================================================
TEST(GlyphCacheTest, FirstGlyphGoesToTheLastSlotAndSmallGlyphsKeepTwoPhases)
{
    resetGlyphCache();

    Image im(60, 40, true);
    GraphicsContext g(im);
    g.setFont(12.0f, Font::plain);
    g.drawSingleLineText("A", 5, 20);

    GlyphCache& cache = GlyphCache::getInstance();
    // Slots are handed out from the highest number down, so the first glyph lands in 119 and the
    // next new one in 118. The numbers below hold only for a cache that has just been created.
    ASSERT_EQ(cache.getNumSlots(), 120);
    const CachedGlyph& small = cache.getSlot(119);
    EXPECT_EQ(small.character, 'A');
    EXPECT_EQ(small.fontHashCode, g.getFont().getHashCode());
    ASSERT_NE(small.bitmapHalfShifted, nullptr);
    EXPECT_NE(small.bitmapHalfShifted, small.bitmap);
    // A small glyph keeps a second bitmap for half-pixel positions, and its stride is twice the
    // width. The large glyph further down has no second bitmap, and its stride equals its width.
    EXPECT_EQ(small.lineStride, small.width * 2);
    EXPECT_GT(countPainted(im), 10);

    g.setFont(30.0f, Font::plain);
    g.drawSingleLineText("A", 5, 35);
    const CachedGlyph& big = cache.getSlot(118);
    EXPECT_EQ(big.character, 'A');
    EXPECT_EQ(big.bitmapHalfShifted, nullptr);
    EXPECT_EQ(big.lineStride, big.width);
    EXPECT_GT(big.height, 20);

    resetGlyphCache();
}

TEST(GlyphCacheTest, HalfPixelPositionsUseTheSecondPhase)
{
    Font f(12.0f, Font::plain);
    // Draws straight from the cache entry, so the fractional x reaches the glyph without any text
    // layout in between.
    auto drawAt = [&](float x) {
        auto* im = new Image(30, 30, true);
        GraphicsContext g(*im);
        GlyphCache::getInstance().findGlyph(f.getHashCode(), 12.0f, 1.0f, 'l', f.getTypeface()).draw(g, x, 20.0f);
        return std::unique_ptr<Image>(im);
    };

    auto whole = drawAt(10.0f);
    auto quarter = drawAt(10.25f);
    auto half = drawAt(10.5f);
    auto more = drawAt(10.75f);

    // The fraction picks one of two phases: below one half the plain bitmap, from one half on the
    // shifted one. 10.75 therefore looks like 10.5 and isn't rounded up to 11.
    EXPECT_TRUE(sameImages(*whole, *quarter));
    EXPECT_TRUE(sameImages(*half, *more));
    EXPECT_FALSE(sameImages(*whole, *half));
}

TEST(GlyphCacheTest, LeastRecentlyUsedSlotIsReplaced)
{
    resetGlyphCache();

    Font f(12.0f, Font::plain);
    Typeface* face = f.getTypeface();
    GlyphCache& cache = GlyphCache::getInstance();
    const int hash = f.getHashCode();

    // 120 different characters fill every slot once: 33 goes to slot 119, 34 to 118 and 152 to
    // slot 0.
    for (int c = 33; c < 33 + 120; ++c)
        cache.findGlyph(hash, 12.0f, 1.0f, c, face);

    // each went one slot lower
    EXPECT_EQ(cache.getSlot(119).character, 33);
    EXPECT_EQ(cache.getSlot(0).character, 33 + 119);

    // a hit refreshes the first one, so the second is now the oldest
    CachedGlyph& hit = cache.findGlyph(hash, 12.0f, 1.0f, 33, face);
    EXPECT_EQ(&hit, &cache.getSlot(119));

    CachedGlyph& replaced = cache.findGlyph(hash, 12.0f, 1.0f, 200, face);
    // Slot 118 held character 34, the oldest entry once 33 had been used again. Without that
    // refresh the new glyph would have replaced 33 in slot 119.
    EXPECT_EQ(&replaced, &cache.getSlot(118));
    EXPECT_EQ(replaced.character, 200);

    // another size of the same character is a separate entry
    Font bigger(14.0f, Font::plain);
    CachedGlyph& other = cache.findGlyph(bigger.getHashCode(), 14.0f, 1.0f, 33, face);
    EXPECT_NE(&other, &cache.getSlot(119));

    resetGlyphCache();
}

TEST(GlyphCacheTest, SpacesNeverTouchTheCache)
{
    resetGlyphCache();

    Image im(40, 20, true);
    GraphicsContext g(im);
    g.drawSingleLineText("  \t ", 2, 15);
    // Still null after drawing, so blanks are skipped before the cache is asked for at all. The
    // reset above is needed because an earlier test may have left a cache behind.
    EXPECT_EQ(GlyphCache::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ(countPainted(im), 0);
}

//==============================================================================
TEST(GlyphArrangementTest, EmptyTextAddsNothing)
{
    GlyphArrangement ga;
    ga.addLineOfText(Font(12.0f, 0), "", 0.0f, 0.0f);
    EXPECT_EQ(ga.getNumGlyphs(), 0);

    float l, t, r, b;
    // A count of -1 takes all glyphs. The four values start uninitialised, so the call has to set
    // them even when there is nothing to measure.
    ga.getBoundingBox(0, -1, l, t, r, b);
    EXPECT_EQ(l + t + r + b, 0.0f);

    GlyphArrangement copy(ga);
    EXPECT_EQ(copy.getNumGlyphs(), 0);
}

TEST(GlyphArrangementTest, LinePositionsAndEndMarker)
{
    Font f(20.0f, 0);
    GlyphArrangement ga;
    ga.addLineOfText(f, "AVA", 10.0f, 30.0f);
    ASSERT_EQ(ga.getNumGlyphs(), 3);

    // Three characters give four positions, the last being the pen after the final one, which must
    // match the end marker. The caller owns the array and releases it with free.
    float* p = f.getGlyphPositions("AVA", 10.0f);
    for (int i = 0; i <= 3; ++i)
        EXPECT_NEAR(ga.getGlyph(i).x, p[i], 1e-3f) << i;
    std::free(p);

    EXPECT_EQ(ga.getGlyph(3).glyph, nullptr);
    EXPECT_EQ(ga.getGlyph(3).w, 0.0f);
    EXPECT_EQ(ga.getGlyph(1).y, 30.0f);

    GlyphArrangement more;
    more.addLineOfText(f, "B", 0.0f, 60.0f);
    more.addGlyphArrangement(ga);
    // One glyph plus three: the end marker of the first line isn't kept in the middle, and a
    // single marker stands at index 4. The appended glyphs keep their own baseline of 30.
    EXPECT_EQ(more.getNumGlyphs(), 4);
    EXPECT_EQ(more.getGlyph(4).glyph, nullptr);
    EXPECT_EQ(more.getGlyph(3).y, 30.0f);
}

TEST(GlyphArrangementTest, CurtailedLinesEndInDots)
{
    Font f(20.0f, 0);
    const float full = lineWidth(f, "abcd");

    GlyphArrangement dotted;
    // The limit is half a pixel less than the text needs, so only the last character overflows.
    // Glyphs are then given up to make room for three dots, and the pen has to end within the
    // limit.
    dotted.addCurtailedLineOfText(f, "abcd", 0.0f, 0.0f, full - 0.5f, true);
    ASSERT_GE(dotted.getNumGlyphs(), 3);
    const int n = dotted.getNumGlyphs();
    for (int i = n - 3; i < n; ++i)
        EXPECT_EQ(dotted.getGlyph(i).glyph->getCharacter(), '.');
    EXPECT_LE(dotted.getGlyph(n).x, full - 0.5f);
    EXPECT_EQ(dotted.getGlyph(0).glyph->getCharacter(), 'a');

    GlyphArrangement cut;
    // Without dots the overflowing 'd' is simply left out, but the end marker still counts its
    // width. After a cut, its x may therefore lie beyond the limit.
    cut.addCurtailedLineOfText(f, "abcd", 0.0f, 0.0f, full - 0.5f, false);
    ASSERT_EQ(cut.getNumGlyphs(), 3);
    EXPECT_EQ(cut.getGlyph(2).glyph->getCharacter(), 'c');
    EXPECT_NEAR(cut.getGlyph(3).x, full, 1e-3f); // the pen after the overflowing character

    GlyphArrangement shortText;
    // Three characters are too few to be replaced by three dots, so the text gets none although
    // dots are asked for and 5 pixels are too narrow.
    shortText.addCurtailedLineOfText(f, "abc", 0.0f, 0.0f, 5.0f, true);
    for (int i = 0; i < shortText.getNumGlyphs(); ++i)
        EXPECT_NE(shortText.getGlyph(i).glyph->getCharacter(), '.');

    // much too narrow: the dots stand in for up to three glyphs and the block never overflows
    GlyphArrangement narrow;
    narrow.addCurtailedLineOfText(f, "abcdefghijkl", 0.0f, 0.0f, 40.0f, true);
    EXPECT_LE(narrow.getNumGlyphs(), 12);
    EXPECT_EQ(narrow.getGlyph(narrow.getNumGlyphs() - 1).glyph->getCharacter(), '.');
}

TEST(GlyphArrangementTest, BoundingBoxAndJustification)
{
    Font f(12.0f, 0);
    GlyphArrangement ga;
    ga.addLineOfText(f, "W", 10.0f, 20.0f);

    float l, t, r, b;
    ga.getBoundingBox(0, -1, l, t, r, b);
    EXPECT_FLOAT_EQ(l, 10.0f);
    // A glyph's y is its baseline, so the top of the box lies one ascent above it, and the box is
    // as tall as the font, here 12.
    EXPECT_FLOAT_EQ(t, 20.0f - f.getAscent());
    EXPECT_FLOAT_EQ(b, t + 12.0f);
    EXPECT_GT(r, l);

    GlyphArrangement centred(ga);
    centred.justifyGlyphs(0, -1, 0.0f, 0.0f, 100.0f, 50.0f, Justification(Justification::centred));
    float cl, ct, cr, cb;
    centred.getBoundingBox(0, -1, cl, ct, cr, cb);
    // Equal gaps on both sides: the left edge is as far from 0 as the right edge is from 100. The
    // next line checks the same for the height of 50.
    EXPECT_NEAR(cl, 100.0f - cr, 1e-3f);
    EXPECT_NEAR(ct, 50.0f - cb, 1e-3f);

    GlyphArrangement still(ga);
    // With no flags set, the horizontal position stays as it was.
    still.justifyGlyphs(0, -1, 0.0f, 0.0f, 100.0f, 50.0f, Justification(0));
    EXPECT_FLOAT_EQ(still.getGlyph(0).x, 10.0f);

    GlyphArrangement rightBottom(ga);
    rightBottom.justifyGlyphs(0, -1, 0.0f, 0.0f, 100.0f, 50.0f,
                              Justification(Justification::right | Justification::bottom));
    rightBottom.getBoundingBox(0, -1, cl, ct, cr, cb);
    EXPECT_NEAR(cr, 100.0f, 1e-3f);
    EXPECT_NEAR(cb, 50.0f, 1e-3f);

    ga.moveRangeOfGlyphs(0, 5, 1.0f, 2.0f); // a count past the end is cut
    EXPECT_FLOAT_EQ(ga.getGlyph(0).x, 11.0f);
    EXPECT_FLOAT_EQ(ga.getGlyph(0).y, 22.0f);
}

TEST(GlyphArrangementTest, DrawingWithATransformFillsOutlines)
{
    Image a(80, 40, true), b(80, 40, true);
    Font f(20.0f, 0);
    GlyphArrangement ga;
    ga.addLineOfText(f, "Hi", 0.0f, 0.0f);

    GraphicsContext ga1(a);
    ga1.setColour(Colour(0, 0, 0));
    ga.draw(ga1, AffineTransform().translated(5.0f, 25.0f));
    EXPECT_GT(countPainted(a), 20);

    GraphicsContext gb(b);
    gb.setColour(Colour(0, 0, 0));
    ga.draw(gb, AffineTransform().scaled(2.0f, 1.0f).translated(5.0f, 25.0f));
    // The second drawing is stretched to twice the width, so its outlines must cover more pixels.
    // A transform that only moved the glyphs would fail here.
    EXPECT_GT(countPainted(b), countPainted(a));
}

//==============================================================================
// Typed text is UTF-8; bytes of older files that are not UTF-8 read as Latin-1.
TEST(GlyphArrangementTest, Utf8CharactersAreOneGlyphEachAndOtherBytesLatin1)
{
    const Font f(20.0f, 0);
    struct Case
    {
        const char* name;
        const char* text;
        // One expected code per glyph, the same whichever encoding the text uses. The UTF-8 bytes
        // c3 bc, for instance, give (3 << 6) | 0x3c = 0xfc, the value of the single Latin-1 byte.
        std::vector<int> characters;
    };
    // The split literal keeps 'a' from being read as another hex digit of the escape before it.
    // The overlong pair c0 af would decode to '/', so it is refused as UTF-8 and read as two
    // Latin-1 characters.
    const Case cases[] = {
        { "UTF-8 letters", "Gr\xc3\xbc\xc3\x9f\xc3\xa9", { 'G', 'r', 0xfc, 0xdf, 0xe9 } },
        { "Latin-1 bytes", "Gr\xfc\xdf\xe9", { 'G', 'r', 0xfc, 0xdf, 0xe9 } },
        { "a cut sequence and a stray continuation",
          "\xc3"
          "a\xbc",
          { 0xc3, 'a', 0xbc } },
        { "overlong form", "\xc0\xaf", { 0xc0, 0xaf } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GlyphArrangement ga;
        ga.addLineOfText(f, c.text, 0.0f, 0.0f);
        ASSERT_EQ(ga.getNumGlyphs(), (int) c.characters.size());
        for (int i = 0; i < ga.getNumGlyphs(); ++i)
        {
            ASSERT_NE(ga.getGlyph(i).glyph, nullptr);
            EXPECT_EQ(ga.getGlyph(i).glyph->getCharacter(), c.characters[(size_t) i]) << i;
        }
    }

    // the built-in typeface has these letters: each has a width of its own
    EXPECT_NEAR(lineWidth(f, "Gr\xc3\xbc\xc3\x9f\xc3\xa9"), lineWidth(f, "Gr\xfc\xdf\xe9"), 1e-3f);
    // Guards against letters that are present but have no width: the three together must be wider
    // than three times 'i'.
    EXPECT_GT(lineWidth(f, "Gr\xc3\xbc\xc3\x9f\xc3\xa9"), lineWidth(f, "Gr") + 3.0f * lineWidth(f, "i"));

    // positions are per byte: the bytes of a character stand at its start
    float* p = f.getGlyphPositions("a\xc3\xbc"
                                   "b",
                                   0.0f);
    EXPECT_GT(p[1], p[0]);
    EXPECT_EQ(p[2], p[1]);
    EXPECT_NEAR(p[3] - p[1], lineWidth(f, "\xfc"), 1e-3f);
    EXPECT_GT(p[4], p[3]);
    std::free(p);
}

TEST(GlyphArrangementTest, Utf8TextDrawsTheSameLettersAsLatin1)
{
    const auto draw = [](const char* text) {
        auto im = std::make_unique<Image>(120, 40, true);
        GraphicsContext g(*im);
        g.setFont(20.0f, Font::plain);
        g.drawSingleLineText(text, 5, 28);
        return im;
    };
    const auto utf8 = draw("Gr\xc3\xbc\xc3\x9f\xc3\xa9");
    const auto latin1 = draw("Gr\xfc\xdf\xe9");
    const auto ascii = draw("Grusse");

    // The comparison with plain ASCII letters shows that the accented ones are really drawn.
    // Without it, two blank or equally wrong images would pass as the same.
    int differing = 0, againstAscii = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
        {
            differing += utf8->getPixelAt(x, y).getARGB() != latin1->getPixelAt(x, y).getARGB() ? 1 : 0;
            againstAscii += utf8->getPixelAt(x, y).getARGB() != ascii->getPixelAt(x, y).getARGB() ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(againstAscii, 20);

    // drawn glyph by glyph from positions as well
    const auto drawGlyphs = [](const char* text) {
        auto im = std::make_unique<Image>(120, 40, true);
        GraphicsContext g(*im);
        g.drawGlyphs(Font(20.0f, Font::plain), text, 5, 28, nullptr);
        return im;
    };
    const auto utf8Glyphs = drawGlyphs("Gr\xc3\xbc\xc3\x9f\xc3\xa9");
    const auto latin1Glyphs = drawGlyphs("Gr\xfc\xdf\xe9");
    int glyphsDiffer = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            glyphsDiffer += utf8Glyphs->getPixelAt(x, y).getARGB() != latin1Glyphs->getPixelAt(x, y).getARGB() ? 1 : 0;
    EXPECT_EQ(glyphsDiffer, 0);
    // Two empty images would also be equal, so something must have been painted.
    EXPECT_FALSE(paintedBounds(*utf8Glyphs).isEmpty());
}
