/*
 * Looks up typefaces for a font description and uses them to measure text or turn it into
 * outlines. Name and style select the typeface, which getTypeface() fetches from TypefaceCache on
 * first use; height, scale and kerning are applied afterwards to what the typeface returns.
 * Changing the name or style therefore goes through emptyCaches(), while changing the size does
 * not. The default font names are file-wide state shared by every Font.
 */
#include "library/graphics/Font.h"

#include "library/core/Utf8.h"
#include "library/graphics/FloatToInt.h"
#include "library/graphics/GlyphArrangement.h"
#include "library/graphics/TypefaceCache.h"

#include <cstdlib>

namespace VOKA
{

namespace
{
String defaultSansSerifName, defaultSerifName, defaultMonospacedName;

float clampHeight(float h) noexcept
{
    // NaN is the one value that differs from itself; it gets the lower limit here, before the
    // range clamp.
    if (!(h == h))
        return 0.1f;
    return jlimit(0.1f, 10000.0f, h);
}

void fillDefaultNamesIfNeeded()
{
    if (defaultSansSerifName.isEmpty())
        Typeface::getDefaultFontNames(defaultSansSerifName, defaultSerifName, defaultMonospacedName);
}
} // namespace

Font::Font(float fontHeight, int flags)
    : typefaceName(getDefaultSansSerifFontName()), height(clampHeight(fontHeight)), horizontalScale(1.0f),
      extraKerning(0.0f), ascent(0.0f), styleFlags(flags), typefaceHashCode(0)
{}

Font::Font(const Typeface& face)
    : typefaceName(face.getName()), height(11.0f), horizontalScale(1.0f), extraKerning(0.0f), ascent(0.0f),
      styleFlags(plain), typefaceHashCode(0)
{
    setBold(face.isBold());
    setItalic(face.isItalic());
    // Must come after setBold() and setItalic(): a style change empties the caches and would drop
    // this copy, leaving getTypeface() to search by name instead.
    typeface = new Typeface(face);
}

Font::Font(const Font& other) = default;

Font& Font::operator=(const Font& other)
{
    if (this != &other)
    {
        typefaceName = other.typefaceName;
        height = other.height;
        horizontalScale = other.horizontalScale;
        extraKerning = other.extraKerning;
        ascent = other.ascent;
        styleFlags = other.styleFlags;
        typefaceHashCode = other.typefaceHashCode;
        typeface = other.typeface;
    }

    return *this;
}

Font::~Font() = default;

void Font::emptyCaches() noexcept
{
    ascent = 0.0f;
    typefaceHashCode = 0;
    typeface = nullptr;
}

void Font::setTypefaceName(const String& name)
{
    typefaceName = name;
    emptyCaches();
}

// The caches stay valid because the cached ascent is for a height of 1 and the typeface hash does
// not include the height.
void Font::setHeight(float newHeight) noexcept { height = clampHeight(newHeight); }

void Font::setStyleFlags(int newFlags) noexcept
{
    if (newFlags != styleFlags)
    {
        styleFlags = newFlags;
        emptyCaches();
    }
}

void Font::setSizeAndStyle(float newHeight, int newFlags, float newScale, float newKerning) noexcept
{
    height = clampHeight(newHeight);
    horizontalScale = newScale;
    extraKerning = newKerning;
    // Goes through the setter so that the caches are emptied if, and only if, the flags differ.
    setStyleFlags(newFlags);
}

void Font::setBold(bool shouldBeBold) noexcept
{
    setStyleFlags(shouldBeBold ? (styleFlags | bold) : (styleFlags & ~bold));
}

void Font::setItalic(bool shouldBeItalic) noexcept
{
    setStyleFlags(shouldBeItalic ? (styleFlags | italic) : (styleFlags & ~italic));
}

void Font::setUnderline(bool shouldBeUnderlined) noexcept
{
    setStyleFlags(shouldBeUnderlined ? (styleFlags | underlined) : (styleFlags & ~underlined));
}

int Font::getTypefaceHashCode() const noexcept
{
    // Zero means not computed yet; a hash that really is zero is just worked out again on each
    // call. The mask keeps bold and italic, so bold italic gives 0x30000, while underlined
    // (0x40000) drops out and does not affect the hash.
    if (typefaceHashCode == 0)
        typefaceHashCode = typefaceName.hashCode() ^ ((styleFlags << 16) & 0x30000);

    return typefaceHashCode;
}

int Font::getHashCode() const noexcept
{
    const uint32 h = (uint32) getTypefaceHashCode();
    const uint32 s = (uint32) roundFloatToInt(horizontalScale * 9999.0f);
    // Doubling the height keeps half-pixel steps apart: 12 gives 24 and 12.5 gives 25, but 12.2
    // also gives 24. Equal hashes thus do not prove equal fonts.
    const uint32 t = (uint32) roundFloatToInt(height + height);
    const uint32 k = (uint32) roundFloatToInt(extraKerning * 1010.0f);

    return (int) (h ^ (s << 18) ^ (t + k));
}

// The cached reference belongs to this font, and a change of name or style drops it, so fetch the
// pointer again after such a change.
Typeface* Font::getTypeface() const
{
    if (typeface == nullptr)
        typeface = TypefaceCache::getTypefaceFor(*this);

    return typeface;
}

float Font::getAscent() const
{
    if (ascent == 0.0f)
        ascent = getTypeface()->getAscent();

    return height * ascent;
}

int Font::getStringWidth(const String& text) const
{
    GlyphArrangement glyphs;
    glyphs.addLineOfText(*this, text, 0.0f, 0.0f);

    float left, top, right, bottom;
    glyphs.getBoundingBox(0, -1, left, top, right, bottom);
    // Rounds to nearest, so the text can be up to half a pixel wider than the returned width.
    return roundFloatToInt(right - left);
}

float* Font::getGlyphPositions(const String& text, float x) const
{
    // Extra kerning is a fraction of the height: 0.1 at a height of 20 asks for 2 pixels.
    return getTypeface()->getGlyphPositions(text, x, height * horizontalScale, height * extraKerning);
}

void Font::addGlyphToPath(Path& dest, char character) const
{
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. The byte
    // itself is the glyph code; no UTF-8 decoding takes place. A null outline adds nothing.
    if (const Path* outline = getTypeface()->getOutlineForGlyph((unsigned char) character))
        dest.addPath(*outline, AffineTransform().scaled(height * horizontalScale, height));
}

void Font::addTextToPath(Path& dest, const String& text) const
{
    float* positions = getGlyphPositions(text, 0.0f);
    const int length = text.length();
    Typeface* face = getTypeface();

    const char* chars = text.toCString();
    uint32 character = 0;

    // Both i and the index into positions count bytes, not characters: after a two-byte character
    // at 0 the next glyph uses positions[2].
    for (int i = 0; i < length;)
    {
        const int size = utf8::decode(chars, length, i, character);
        // The positions were requested at the full height and scale, so the move is added after
        // the scaling and is not scaled again.
        if (const Path* outline = face->getOutlineForGlyph((int) character))
            dest.addPath(*outline,
                         AffineTransform().scaled(height * horizontalScale, height).translated(positions[i], 0.0f));
        i += size;
    }

    std::free(positions);
}

void Font::findFonts(OwningArray<Font>& results)
{
    const StringArray names = Typeface::findAllTypefaceNames();

    for (int i = 0; i < names.size(); ++i)
    {
        auto* f = new Font(12.0f, plain);
        f->setTypefaceName(names[i]);
        results.add(f);
    }

    // The sort covers the whole array, so fonts that were in results before the call are ordered
    // along with the new ones. The last argument is the index of the final element, hence the size
    // check.
    FontComparator comparator;
    if (results.size() > 1)
        sortElements<Font*>(comparator, results.getRawDataPointer(), 0, results.size() - 1);
}

String Font::getDefaultSansSerifFontName()
{
    fillDefaultNamesIfNeeded();
    return defaultSansSerifName;
}

String Font::getDefaultSerifFontName()
{
    fillDefaultNamesIfNeeded();
    return defaultSerifName;
}

String Font::getDefaultMonospacedFontName()
{
    fillDefaultNamesIfNeeded();
    return defaultMonospacedName;
}

void Font::setDefaultSansSerifFontName(const String& name) { defaultSansSerifName = name; }

// With the names empty again, the next getter call asks Typeface for the defaults anew.
void Font::clearDefaultFontNames()
{
    defaultSansSerifName = String();
    defaultSerifName = String();
    defaultMonospacedName = String();
}

int FontComparator::compare(Font* a, Font* b) { return a->getTypefaceName().compareIgnoreCase(b->getTypefaceName()); }

} // namespace VOKA
