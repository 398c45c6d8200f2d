/*
 * Exercises typefaces from their compressed serialised form up to the fonts that share them
 * through a cache. Small helpers build byte streams by hand, so the reader can be fed exact glyph
 * and kerning records, including counts larger than the data. The font tests then check sizes,
 * hashes, text measuring and the listing of installed families through a replaceable backend. The
 * cache is a single shared object, so tests that depend on slot order delete it before they start
 * and again at the end. The font backend is shared as well and is put back after use.
 */
#include "library/core/GZIPCompressorOutputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "library/graphics/BuiltInTypefaceData.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Path.h"
#include "library/graphics/Typeface.h"
#include "library/graphics/TypefaceCache.h"
#include "platform/fonts/FontFamilies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>
#include <utility>

using namespace VOKA;

namespace
{
Typeface readBuiltIn(const unsigned char* data, int size)
{
    MemoryInputStream in(data, size, false);
    return Typeface(in);
}

// Sums over the glyphs because pairs are stored with the first character's glyph, not in one table
// of the typeface.
int totalKerningPairs(const Typeface& t)
{
    int n = 0;
    for (int i = 0; i < t.getNumGlyphs(); ++i)
        n += t.getGlyph(i)->getNumKerningPairs();
    return n;
}

/** Writes a raw (uncompressed) typeface body through the compressor. */
MemoryBlock compressed(const std::vector<unsigned char>& body)
{
    MemoryOutputStream out;
    {
        // The inner scope destroys the compressor before the bytes in out are read, so anything it
        // writes on destruction is included. It holds a pointer to out, which therefore has to
        // outlive it.
        GZIPCompressorOutputStream gz(&out, -1, false);
        EXPECT_TRUE(gz.write(body.data(), (int) body.size()));
        EXPECT_TRUE(gz.flush());
    }
    return MemoryBlock(out.getData(), out.getDataSize());
}

// Low byte goes first: 0x3f4ccccd becomes cd, cc, 4c, 3f. The cast to unsigned keeps the shift
// free of sign extension for negative values such as a count of -5.
void put32(std::vector<unsigned char>& b, int32 v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((unsigned char) ((uint32) v >> (8 * i)));
}

void put16(std::vector<unsigned char>& b, int v)
{
    b.push_back((unsigned char) v);
    b.push_back((unsigned char) (v >> 8));
}

// Builds the 14 bytes that come before the glyph records. The count is written as given and not
// checked against what follows, so callers can claim glyphs that are absent.
std::vector<unsigned char> header(int32 numGlyphs)
{
    std::vector<unsigned char> b { 'T', 0, 0, 0 };
    put32(b, 0x3f4ccccd); // ascent 0.8
    put16(b, 31);
    put32(b, numGlyphs);
    return b;
}

// fresh caches for the tests that look at replacement order
void resetTypefaceCache() { delete TypefaceCache::getInstanceWithoutCreating(); }
} // namespace

//==============================================================================
TEST(BuiltInTypefaceTest, EachStyleHoldsTheCharacters30To255)
{
    struct Block
    {
        const unsigned char* data;
        int size;
    };
    const Block blocks[] = { { BuiltInTypefaceData::plain, BuiltInTypefaceData::plainSize },
                             { BuiltInTypefaceData::italic, BuiltInTypefaceData::italicSize },
                             { BuiltInTypefaceData::bold, BuiltInTypefaceData::boldSize },
                             { BuiltInTypefaceData::boldItalic, BuiltInTypefaceData::boldItalicSize } };

    for (const auto& b : blocks)
    {
        // Asserted first because the next two checks read bytes 0 and 1.
        ASSERT_GE(b.size, 2);
        EXPECT_EQ(b.data[0], 0x78);
        EXPECT_EQ(b.data[1], 0x9C);

        Typeface t = readBuiltIn(b.data, b.size);
        EXPECT_TRUE(t.isFullyPopulated());
        // Holds for the bold and italic blocks too: the style lies in the outlines, and the data
        // does not set the flags.
        EXPECT_FALSE(t.isBold());
        EXPECT_FALSE(t.isItalic());
        EXPECT_TRUE(t.getName().startsWith("Verdana"));
        EXPECT_EQ(t.getDefaultCharacter(), 31);
        EXPECT_GT(t.getAscent(), 0.6f);
        EXPECT_LT(t.getAscent(), 0.95f);
        // 30 to 255 inclusive is 226 characters. A different count has to stop the test here,
        // since the loop below indexes all of them.
        ASSERT_EQ(t.getNumGlyphs(), 226);

        for (int i = 0; i < 226; ++i)
            EXPECT_EQ(t.getGlyph(i)->getCharacter(), 30 + i);

        // Glyphs lie in character order from 30, so the index is the code minus 30: 'A' is 65 - 30
        // = 35.
        EXPECT_TRUE(t.getGlyph(' ' - 30)->getPath().isEmpty());
        EXPECT_FALSE(t.getGlyph('A' - 30)->getPath().isEmpty());
        EXPECT_FALSE(t.getGlyph(0xE9 - 30)->getPath().isEmpty());
    }

    const Typeface plain = readBuiltIn(BuiltInTypefaceData::plain, BuiltInTypefaceData::plainSize);
    EXPECT_GT(totalKerningPairs(plain), 100);
    // "AV" is a kerned pair in any sans face
    EXPECT_LT(plain.getGlyph('A' - 30)->getHorizontalSpacing('V'), plain.getGlyph('A' - 30)->getWidth());
}

TEST(BuiltInTypefaceTest, OutlinesLieAroundTheBaselineInHeightUnits)
{
    Typeface t("Anything", false, false);
    float x, y, w, h;
    // Bounds are in fractions of the font height with y growing downwards, so y is the top of the
    // letter and y + h its bottom.
    t.getOutlineForGlyph('H')->getBounds(x, y, w, h);
    EXPECT_NEAR(y + h, 0.0f, 0.01f); // sits on the baseline
    EXPECT_LT(y, -0.5f);             // rises above it (y is negative upwards)
    EXPECT_GT(y, -t.getAscent() - 0.01f);
    t.getOutlineForGlyph('g')->getBounds(x, y, w, h);
    EXPECT_GT(y + h, 0.1f); // descender below the baseline
}

TEST(TypefaceTest, GlyphLookupFallsBack)
{
    Typeface t("Verdana", false, false);

    EXPECT_EQ(t.getGlyphInfo(9), t.getGlyphInfo(' ')); // tab draws as a space
    EXPECT_EQ(t.getGlyphInfo(10), t.getGlyphInfo(' '));
    EXPECT_EQ(t.getGlyphInfo(20), t.getGlyphInfo(31)); // outside the data: the default character
    EXPECT_EQ(t.getGlyphInfo(0x1234), t.getGlyphInfo(31));
    EXPECT_EQ(t.getGlyphInfo('A')->getCharacter(), 'A');
    EXPECT_EQ(t.getGlyphInfo(0xFC)->getCharacter(), 0xFC);

    Typeface empty;
    EXPECT_EQ(empty.getGlyphInfo('A'), nullptr);
    EXPECT_EQ(empty.getSpacingBetween('A', 'B'), 0.0f);
    // Character 0 as the first of a pair gives no spacing even in a filled typeface. As the second
    // it stands for the end of the text and leaves the plain width.
    EXPECT_EQ(t.getSpacingBetween(0, 'B'), 0.0f);
}

TEST(TypefaceTest, GlyphPositionsFollowSpacingScaleAndExtraSpace)
{
    Typeface t("Verdana", false, false);
    // The result holds one more entry than there are characters: p[2] is where the text ends. The
    // caller owns the array and releases it with std::free.
    float* p = t.getGlyphPositions("AB", 10.0f, 12.0f, 0.0f);
    EXPECT_FLOAT_EQ(p[0], 10.0f);
    EXPECT_FLOAT_EQ(p[1], 10.0f + 12.0f * t.getSpacingBetween('A', 'B'));
    EXPECT_FLOAT_EQ(p[2], p[1] + 12.0f * t.getSpacingBetween('B', 0));
    std::free(p);

    p = t.getGlyphPositions("AB", 0.0f, 10.0f, 2.0f);
    // The extra space is added before each glyph, the first included: p[0] = 0 + 2, and p[1] = 2 +
    // 2 plus the scaled spacing of the pair.
    EXPECT_FLOAT_EQ(p[0], 2.0f);
    EXPECT_FLOAT_EQ(p[1], 4.0f + 10.0f * t.getSpacingBetween('A', 'B'));
    std::free(p);

    p = t.getGlyphPositions("", 5.0f, 10.0f, 0.0f);
    EXPECT_FLOAT_EQ(p[0], 5.0f);
    std::free(p);
}

TEST(TypefaceTest, KerningPairsTheLastAddedWins)
{
    Typeface t;
    Path box;
    box.addRectangle(0, -0.5f, 0.4f, 0.5f);
    t.addGlyph('A', box, 0.5f);
    t.addGlyph(31, box, 0.6f);
    t.addKerningPair('A', 'V', -0.1f);
    t.addKerningPair('A', 'V', -0.2f);
    t.addKerningPair('Z', 'A', 0.3f); // no Z and no default character's glyph: dropped

    // Width 0.5 with the later amount -0.2 gives 0.3; the earlier -0.1 would give 0.4.
    EXPECT_FLOAT_EQ(t.getSpacingBetween('A', 'V'), 0.3f);
    EXPECT_FLOAT_EQ(t.getSpacingBetween('A', 'W'), 0.5f);
    EXPECT_FLOAT_EQ(t.getSpacingBetween('A', 0), 0.5f);
    // The pair for the absent Z was not handed to glyph 31 instead.
    EXPECT_EQ(t.getGlyphInfo(31)->getNumKerningPairs(), 0);
    // A repeated pair does not replace the earlier one. Both stay stored, and the lookup picks the
    // later.
    EXPECT_EQ(t.getGlyphInfo('A')->getNumKerningPairs(), 2);
}

TEST(TypefaceTest, SerialisedFormRoundTrips)
{
    Typeface source("Verdana", false, false);
    MemoryOutputStream out;
    source.serialise(out);

    MemoryInputStream in(out.getData(), out.getDataSize(), false);
    Typeface copy(in);

    EXPECT_EQ(copy.getName(), source.getName());
    EXPECT_FLOAT_EQ(copy.getAscent(), source.getAscent());
    ASSERT_EQ(copy.getNumGlyphs(), source.getNumGlyphs());
    EXPECT_EQ(totalKerningPairs(copy), totalKerningPairs(source));
    // Index 35 is 'A'. Comparing the number of floats in its path shows that the outline was read
    // back in full length.
    EXPECT_EQ(copy.getGlyph(35)->getPath().getNumElementFloats(), source.getGlyph(35)->getPath().getNumElementFloats());
    EXPECT_FLOAT_EQ(copy.getSpacingBetween('A', 'V'), source.getSpacingBetween('A', 'V'));
}

TEST(TypefaceTest, ReaderRefusesCountsTheDataCannotHold)
{
    // a huge glyph count with no glyphs behind it, and a negative one
    for (int32 count : { 0x7fffffff, -5, 100 })
    {
        // The body ends right after the header, so none of the three counts has a glyph behind it
        // and the reader must end up with no glyphs.
        const MemoryBlock data = compressed(header(count));
        MemoryInputStream in(data.getData(), data.getSize(), false);
        Typeface t(in);
        EXPECT_EQ(t.getNumGlyphs(), 0) << count;
    }

    // one glyph, then a kerning pair count far beyond the data
    std::vector<unsigned char> body = header(1);
    put16(body, 'A');
    put32(body, 0x3f000000);
    body.push_back('e');
    // This claims 0x40000000 pairs, but only two bytes follow, while a full pair takes eight: two
    // characters of 16 bits and a 32-bit amount.
    put32(body, 0x40000000);
    put16(body, 'A');

    const MemoryBlock data = compressed(body);
    MemoryInputStream in(data.getData(), data.getSize(), false);
    Typeface t(in);
    EXPECT_EQ(t.getNumGlyphs(), 1);
    // Allows one pair, so the reader may either keep or drop the one that is cut short.
    EXPECT_LE(t.getGlyphInfo('A')->getNumKerningPairs(), 1);

    // not compressed at all
    const char junk[] = "not a typeface";
    MemoryInputStream junkIn(junk, (int) sizeof(junk), false);
    Typeface fromJunk(junkIn);
    EXPECT_EQ(fromJunk.getNumGlyphs(), 0);
}

TEST(TypefaceTest, ReaderHandsEachGlyphItsPairsInOrder)
{
    // glyphs out of character order, pairs interleaved between them
    std::vector<unsigned char> body = header(2);
    for (int c : { 'B', 'A' })
    {
        put16(body, c);
        put32(body, 0x3f000000); // width 0.5
        body.push_back('e');
    }

    // In memory a pair is made of ints, but the stream holds 16-bit characters, so the fields are
    // written one by one below. The casts are needed because bit patterns of negative floats do
    // not fit a signed 32-bit literal, and braces forbid the narrowing.
    struct Pair
    {
        int character, next;
        int32 amountBits;
    };
    const Pair pairs[] = { { 'A', 'V', (int32) 0xbdcccccd }, // -0.1
                           { 'B', 'X', 0x3e4ccccd },         // 0.2
                           { 'A', 'V', (int32) 0xbe99999a }, // -0.3, added last: it wins
                           { 'A', 'W', 0x3dcccccd } };       // 0.1
    put32(body, (int32) (sizeof(pairs) / sizeof(pairs[0])));
    for (const auto& p : pairs)
    {
        put16(body, p.character);
        put16(body, p.next);
        put32(body, p.amountBits);
    }

    const MemoryBlock data = compressed(body);
    MemoryInputStream in(data.getData(), data.getSize(), false);
    Typeface t(in);

    ASSERT_EQ(t.getNumGlyphs(), 2);
    ASSERT_EQ(t.getGlyphInfo('A')->getNumKerningPairs(), 3);
    ASSERT_EQ(t.getGlyphInfo('B')->getNumKerningPairs(), 1);
    // A's pairs keep their stream order once B's is taken out: V, V, W. That puts W at index 2.
    EXPECT_EQ(t.getGlyphInfo('A')->getKerningPair(0).nextCharacter, 'V');
    EXPECT_EQ(t.getGlyphInfo('A')->getKerningPair(2).nextCharacter, 'W');
    EXPECT_FLOAT_EQ(t.getSpacingBetween('A', 'V'), 0.5f - 0.3f);
    EXPECT_FLOAT_EQ(t.getSpacingBetween('A', 'W'), 0.5f + 0.1f);
    EXPECT_FLOAT_EQ(t.getSpacingBetween('B', 'X'), 0.5f + 0.2f);
    // B has no pair for V, so the plain width shows that none of A's pairs leaked into it.
    EXPECT_FLOAT_EQ(t.getSpacingBetween('B', 'V'), 0.5f);
}

TEST(TypefaceTest, CopiedGlyphsAnswerToTheirOwnTypeface)
{
    Typeface original("Verdana", true, false);
    Typeface copy(original);
    ASSERT_EQ(copy.getNumGlyphs(), original.getNumGlyphs());
    // A glyph points back to its typeface. If the copy kept the old pointer, it would refer to an
    // object that may be destroyed first.
    EXPECT_EQ(copy.getGlyphInfo('A')->getTypeface(), &copy);
    EXPECT_NE(copy.getGlyphInfo('A'), original.getGlyphInfo('A'));
    EXPECT_EQ(copy.getGlyphInfo('A')->getNumKerningPairs(), original.getGlyphInfo('A')->getNumKerningPairs());

    // a font made from a typeface that is then destroyed still draws
    // (the glyph cache asks the glyph's typeface for its outline)
    std::unique_ptr<Font> font;
    {
        Typeface temporary("Verdana", false, true);
        // The temporary dies at the closing brace, before the font is first used for drawing, so
        // the font must not depend on that object.
        font.reset(new Font(temporary));
    }
    font->setHeight(17.0f);
    Image im(80, 30, true);
    GraphicsContext g(im);
    g.setFont(*font);
    g.drawSingleLineText("Qz", 2, 20);
    int painted = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            painted += im.getPixelAt(x, y).getAlpha() != 0 ? 1 : 0;
    EXPECT_GT(painted, 10);

    // Self-assignment: an assignment that emptied its own glyphs before copying from the source
    // would leave nothing here.
    copy = std::as_const(copy);
    EXPECT_EQ(copy.getNumGlyphs(), 226);
    EXPECT_EQ(copy.hashCode(), original.hashCode());
}

//==============================================================================
TEST(FontTest, HeightIsClampedAndDefaultsFilled)
{
    EXPECT_FLOAT_EQ(Font(0.01f, Font::plain).getHeight(), 0.1f);
    Font f(12.0f, Font::plain);
    f.setHeight(20000.0f);
    EXPECT_FLOAT_EQ(f.getHeight(), 10000.0f);
    // Ordered comparisons with NaN are false, so the order of tests in a clamp decides the
    // outcome. NaN must end at the lower limit, 0.1.
    f.setHeight(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(f.getHeight(), 0.1f);

    EXPECT_EQ(Font::getDefaultSansSerifFontName(), String("Verdana"));
    EXPECT_EQ(Font::getDefaultSerifFontName(), String("Times"));
    EXPECT_EQ(Font::getDefaultMonospacedFontName(), String("Courier"));
    EXPECT_EQ(f.getTypefaceName(), String("Verdana"));
}

TEST(FontTest, StyleChangesEmptyTheCachesOnlyWhenTheyChange)
{
    Font f(12.0f, Font::bold);
    Typeface* face = f.getTypeface();
    ASSERT_NE(face, nullptr);

    // Setting a style the font already has must keep the same typeface object. Height is applied
    // by scaling, so changing it does not call for another typeface either.
    f.setBold(true);
    EXPECT_EQ(f.getTypeface(), face);
    f.setHeight(30.0f);
    EXPECT_EQ(f.getTypeface(), face);

    f.setBold(false);
    EXPECT_FALSE(f.isBold());
    EXPECT_NE(f.getTypeface(), face);
}

TEST(FontTest, HashCodes)
{
    Font a(12.0f, Font::bold);
    Font b(12.0f, Font::bold | Font::underlined);
    // Underlining plays no part in choosing outlines, so it stays out of the typeface hash. Bold
    // does, and flips 0x10000 in the name's hash.
    EXPECT_EQ(a.getTypefaceHashCode(), b.getTypefaceHashCode());
    EXPECT_EQ(a.getTypefaceHashCode(), String("Verdana").hashCode() ^ 0x10000);

    Font c(12.0f, 0), d(12.5f, 0), e(12.2f, 0);
    EXPECT_NE(c.getHashCode(), d.getHashCode());
    // Heights 12.0 and 12.2 share a hash while 12.5 differs, so equal hashes do not prove equal
    // heights.
    EXPECT_EQ(c.getHashCode(), e.getHashCode());

    Font squeezed(12.0f, 0);
    squeezed.setHorizontalScale(0.5f);
    EXPECT_NE(c.getHashCode(), squeezed.getHashCode());
}

TEST(FontTest, ShareOneTypefacePerNameAndStyle)
{
    Font a(12.0f, Font::italic);
    Font b(20.0f, Font::italic);
    EXPECT_EQ(a.getTypeface(), b.getTypeface());

    Font other(12.0f, Font::italic);
    other.setTypefaceName("Some Family That Is Not Installed");
    // any family gets the built-in outlines of its style
    EXPECT_NE(other.getTypeface(), a.getTypeface());
    EXPECT_EQ(other.getTypeface()->getNumGlyphs(), 226);
    EXPECT_EQ(other.getTypeface()->getGlyphInfo('A')->getWidth(), a.getTypeface()->getGlyphInfo('A')->getWidth());
}

TEST(FontTest, StringWidthAndAscent)
{
    Font f(20.0f, Font::plain);
    EXPECT_EQ(f.getStringWidth(""), 0);
    const int w = f.getStringWidth("Hello");
    EXPECT_GT(w, 30);
    EXPECT_LT(w, 70);
    EXPECT_GT(f.getStringWidth("Hello world"), w);

    Font wide(f);
    wide.setHorizontalScale(2.0f);
    // Widths are whole numbers. A fraction lost in w is doubled by the factor 2, hence the
    // tolerance.
    EXPECT_NEAR(wide.getStringWidth("Hello"), 2 * w, 2);

    EXPECT_NEAR(f.getAscent(), 20.0f * f.getTypeface()->getAscent(), 1e-4f);
}

TEST(FontTest, FromTypeface)
{
    Typeface t("Verdana", true, true);
    Font f(t);
    EXPECT_EQ(f.getTypefaceName(), t.getName());
    EXPECT_FLOAT_EQ(f.getHeight(), 11.0f);
    EXPECT_FALSE(f.isBold()); // the built-in data carries no style flags
    ASSERT_NE(f.getTypeface(), nullptr);
    // The font works with its own typeface object, not the one passed in.
    EXPECT_NE(f.getTypeface(), &t);
    EXPECT_EQ(f.getTypeface()->getNumGlyphs(), 226);
}

TEST(FontTest, TextToPath)
{
    Font f(10.0f, Font::plain);
    Path p;
    f.addTextToPath(p, "Il");
    float x, y, w, h;
    p.getBounds(x, y, w, h);
    EXPECT_GT(w, 2.0f);
    EXPECT_LT(y, -6.0f);

    Path space;
    f.addGlyphToPath(space, ' ');
    EXPECT_TRUE(space.isEmpty());
}

TEST(FontTest, FindFontsSortsTheInstalledFamiliesIgnoringCase)
{
    platform::fonts::HeadlessBackend headless;
    auto* previous = platform::fonts::setBackend(&headless);

    OwningArray<Font> fonts;
    Font::findFonts(fonts);
    // Restored before the assertions, because a failing ASSERT returns at once and would leave the
    // shared pointer aimed at a dead local backend.
    platform::fonts::setBackend(previous);

    ASSERT_EQ(fonts.size(), (int) platform::fonts::HeadlessBackend::fixedFamilies().size());
    // Compares neighbours with "not greater", so names that differ only in case may stand in
    // either order.
    for (int i = 1; i < fonts.size(); ++i)
        EXPECT_LE(fonts[i - 1]->getTypefaceName().compareIgnoreCase(fonts[i]->getTypefaceName()), 0);
    for (auto* f : fonts)
        EXPECT_FLOAT_EQ(f->getHeight(), 12.0f);

    fonts.clear(true);
}

TEST(FontTest, FamiliesComeBackEmptyWhenTheServiceFails)
{
    struct Failing : platform::fonts::Backend
    {
        bool listFamilies(std::vector<std::string>&) override { return false; }
    } failing;

    auto* previous = platform::fonts::setBackend(&failing);
    EXPECT_EQ(Typeface::findAllTypefaceNames().size(), 0);
    platform::fonts::setBackend(previous);
}

//==============================================================================
TEST(TypefaceCacheTest, ReplacesTheLeastRecentlyUsedStartingAtTheLastEntry)
{
    resetTypefaceCache();

    Font first(12.0f, Font::plain);
    first.setTypefaceName("Family 0");
    first.getTypeface();

    TypefaceCache* cache = TypefaceCache::getInstanceWithoutCreating();
    ASSERT_NE(cache, nullptr);
    // The cache is created by the getTypeface call above. The first entry goes to slot 9, the last
    // of ten, and later ones fill downwards: family i lands in slot 9 - i.
    EXPECT_EQ(cache->getEntryHashCode(9), first.getTypefaceHashCode());

    for (int i = 1; i < 10; ++i)
    {
        Font f(12.0f, Font::plain);
        f.setTypefaceName(String("Family ") + String(i));
        f.getTypeface();
        EXPECT_EQ(cache->getEntryHashCode(9 - i), f.getTypefaceHashCode());
    }

    // touch the first again, so the second is now the oldest
    Font again(12.0f, Font::plain);
    again.setTypefaceName("Family 0");
    EXPECT_EQ(again.getTypeface(), cache->getEntryTypeface(9));

    Font eleventh(12.0f, Font::plain);
    eleventh.setTypefaceName("Family 10");
    eleventh.getTypeface();
    // Family 1, in slot 8, is now the least recently used and gives way. Replacement by age of
    // creation would have taken slot 9.
    EXPECT_EQ(cache->getEntryHashCode(8), eleventh.getTypefaceHashCode());

    resetTypefaceCache();
}

TEST(TypefaceCacheTest, EvictionDoesNotChangeTheStyleOfFontsStillHoldingTheOldTypeface)
{
    resetTypefaceCache();

    Font boldFont(12.0f, Font::bold);
    boldFont.setTypefaceName("Family B");
    // This plain pointer stays valid only while boldFont keeps its typeface, which is what the
    // test relies on after the eviction.
    Typeface* held = boldFont.getTypeface();
    const float boldWidth = held->getGlyphInfo('m')->getWidth();

    // eleven other italic name-and-style pairs push the bold one out
    for (int i = 0; i < 11; ++i)
    {
        Font f(12.0f, Font::italic);
        f.setTypefaceName(String("Other ") + String(i));
        f.getTypeface();
    }

    EXPECT_EQ(boldFont.getTypeface(), held);
    EXPECT_FLOAT_EQ(held->getGlyphInfo('m')->getWidth(), boldWidth);

    Font italicPlain(12.0f, Font::italic);
    // Shows that the width check above can tell the styles apart: with equal widths it would pass
    // even if the held typeface had been refilled with italic outlines.
    EXPECT_NE(italicPlain.getTypeface()->getGlyphInfo('m')->getWidth(), boldWidth);

    resetTypefaceCache();
}

TEST(TypefaceCacheTest, AFontWhoseHashIsZeroStillGetsGlyphs)
{
    resetTypefaceCache();

    Font unnamed(12.0f, Font::plain);
    unnamed.setTypefaceName("");
    // Asserts the precondition. With another hash, the checks below would only repeat the ordinary
    // case.
    ASSERT_EQ(unnamed.getTypefaceHashCode(), 0);
    EXPECT_EQ(unnamed.getTypeface()->getNumGlyphs(), 226);
    EXPECT_GT(unnamed.getStringWidth("text"), 0);

    resetTypefaceCache();
}
