/*
 * Lays out text as an array of placed glyphs, then measures, shifts and draws them. Adding text
 * stores a pen position and the font's metrics for each glyph and closes the array with an end
 * marker, which the next addition writes over. Justifying measures a range and then moves it, so
 * it belongs after the text has been added and before drawing. Plain drawing goes through the
 * shared glyph cache, while drawing with a transform fills the glyph outlines themselves. Each
 * arrangement owns its block alone, and copying duplicates it.
 */
#include "library/graphics/GlyphArrangement.h"

#include "library/core/CharacterFunctions.h"
#include "library/core/Utf8.h"
#include "library/graphics/Font.h"
#include "library/graphics/GlyphCache.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/graphics/Typeface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace VOKA
{

void PositionedGlyph::draw(GraphicsContext& g) const
{
    // Whitespace has no ink, so it returns before it can take up a cache slot.
    if (glyph == nullptr || isWhitespaceWideChar((wchar_t) glyph->getCharacter()))
        return;

    GlyphCache::getInstance()
        .findGlyph(fontHashCode, fontHeight, fontHorizontalScale, glyph->getCharacter(), glyph->getTypeface())
        .draw(g, x, y);
}

void PositionedGlyph::drawWithTransform(GraphicsContext& g, const AffineTransform& transform) const
{
    if (glyph == nullptr)
        return;

    // The outline is scaled to the font size first, then moved to the pen, and the caller's
    // transform comes last. With height 20, horizontal scale 1 and the pen at (100, 50), outline
    // point (0.5, -1) lands on (110, 30) before that transform.
    g.fillPath(
        glyph->getPath(),
        AffineTransform().scaled(fontHeight * fontHorizontalScale, fontHeight).translated(x, y).followedBy(transform));
}

//==============================================================================
GlyphArrangement::GlyphArrangement() noexcept = default;

// Relies on the member initialisers: operator= frees a null pointer and starts from zero glyphs.
GlyphArrangement::GlyphArrangement(const GlyphArrangement& other) { operator=(other); }

GlyphArrangement& GlyphArrangement::operator=(const GlyphArrangement& other)
{
    if (this != &other)
    {
        // The members are reset before allocating, so a bad_alloc from ensureCapacity leaves a
        // valid empty arrangement.
        std::free(glyphs);
        glyphs = nullptr;
        numGlyphs = 0;

        if (other.glyphs != nullptr && other.numGlyphs > 0)
        {
            // One entry more than the glyph count brings the end marker along.
            ensureCapacity(other.numGlyphs + 1);
            std::memcpy(glyphs, other.glyphs, sizeof(PositionedGlyph) * (size_t) (other.numGlyphs + 1));
            numGlyphs = other.numGlyphs;
        }
    }

    return *this;
}

GlyphArrangement::~GlyphArrangement() { std::free(glyphs); }

// Resizes the block to numEntries, which has to include the end marker. Moving entries as raw
// bytes works because PositionedGlyph holds plain values and has no destructor.
void GlyphArrangement::ensureCapacity(int numEntries)
{
    // The result is checked in a local first: a failed realloc keeps the old block alive, and
    // glyphs must still point to it.
    auto* grown = static_cast<PositionedGlyph*>(std::realloc(glyphs, sizeof(PositionedGlyph) * (size_t) numEntries));

    if (grown == nullptr)
        throw std::bad_alloc();

    glyphs = grown;
}

void GlyphArrangement::addLineOfText(const Font& font, const String& text, float x, float baselineY)
{
    addCurtailedLineOfText(font, text, x, baselineY, 1.0e10f, false);
}

// Appends glyphs until the pen has moved more than maxWidth from x, then stops, with three dots in
// place of the tail if asked. Empty text leaves the arrangement untouched.
void GlyphArrangement::addCurtailedLineOfText(const Font& font, const String& text, float x, float y, float maxWidth,
                                              bool useEllipsis)
{
    const int length = text.length();

    if (length == 0)
        return;

    // two spare entries beyond the text and its end marker, so that three dots
    // always fit even when they stand in for fewer than three glyphs
    const int capacity = numGlyphs + length + 3;
    // The length is in bytes and a character takes at least one, so this bounds the glyph count
    // without decoding the text beforehand.
    ensureCapacity(capacity);

    Typeface* typeface = font.getTypeface();
    const float height = font.getHeight();
    const float ascent = font.getAscent();
    const float scale = font.getHorizontalScale();
    const int hash = font.getHashCode();
    const int underlined = font.isUnderlined() ? 1 : 0;
    const float s = height * scale;
    const char* chars = text.toCString();

    float p = x;

    const auto entry = [&](float px, float w, TypefaceGlyphInfo* g) {
        return PositionedGlyph { px, y, w, height, ascent, scale, hash, underlined, g };
    };

    for (int i = 0; i < length;)
    {
        // UTF-8 characters, and a byte that is not UTF-8 as its Latin-1 code point
        uint32 character = 0, next = 0;
        const int end = i + utf8::decode(chars, length, i, character);
        // After the last character next stays 0, so the advance there equals the width stored in
        // the entry.
        if (end < length)
            utf8::decode(chars, length, end, next);
        i = end;

        TypefaceGlyphInfo* g = typeface->getGlyphInfo((int) character);

        // A character without a glyph is dropped and the pen stays where it is.
        if (g == nullptr)
            continue;

        // Written before the width test but not yet counted, so on overflow its x is still there
        // for the ellipsis step. The stored width ignores the following character, whereas the pen
        // advance takes it into account.
        glyphs[numGlyphs] = entry(p, s * g->getHorizontalSpacing(0), g);
        p += s * g->getHorizontalSpacing((int) next);

        if (p - x <= maxWidth)
        {
            ++numGlyphs;
            continue;
        }

        TypefaceGlyphInfo* dot = typeface->getGlyphInfo('.');

        // The last test turns down a glyph that the typeface returned for some character other
        // than the dot.
        if (useEllipsis && length > 3 && numGlyphs >= 3 && dot != nullptr && dot->getCharacter() == '.')
        {
            const float d = s * dot->getHorizontalSpacing('.');
            // With x 0, maxWidth 50, glyphs 10 wide and dots 4 wide, the sixth glyph overflows at
            // index 5. Its x of 50 plus 12 is too far, so is 40 plus 12, but 30 plus 12 fits: the
            // dots start at index 3 and the pen ends at 42.
            int index = numGlyphs;

            // the dots replace up to three glyphs before the one that overflowed
            for (int dropped = 0; dropped < 3 && index > 0 && glyphs[index].x + 3.0f * d - x > maxWidth; ++dropped)
                --index;

            numGlyphs = index;
            float dotX = glyphs[index].x;
            p = dotX;

            // The bound keeps the last allocated entry free for the end marker.
            for (int k = 0; k < 3 && numGlyphs < capacity - 1; ++k)
            {
                glyphs[numGlyphs++] = entry(dotX, s * dot->getHorizontalSpacing(0), dot);
                dotX += d;
                p = dotX;
            }
        }

        break;
    }

    glyphs[numGlyphs] = entry(p, 0.0f, nullptr);
}

void GlyphArrangement::addGlyphArrangement(const GlyphArrangement& other)
{
    if (other.numGlyphs <= 0 || other.glyphs == nullptr)
        return;

    ensureCapacity(numGlyphs + other.numGlyphs + 1);
    // The copy starts on this arrangement's end marker and brings the other one's marker with it.
    // Positions are taken over unchanged.
    std::memcpy(glyphs + numGlyphs, other.glyphs, sizeof(PositionedGlyph) * (size_t) (other.numGlyphs + 1));
    numGlyphs += other.numGlyphs;
}

// Fits a range to the existing glyphs and returns the new start; a negative num means up to the
// last glyph. With 10 glyphs, start 4 and num -1 give 6 glyphs, while start 12 gives none. The end
// marker is outside every such range.
int GlyphArrangement::clipRange(int start, int& num) const noexcept
{
    start = std::max(0, start);

    if (num < 0 || num > numGlyphs - start)
        num = numGlyphs - start;

    if (num < 0)
        num = 0;

    return start;
}

void GlyphArrangement::moveRangeOfGlyphs(int start, int num, float dx, float dy) noexcept
{
    start = clipRange(start, num);

    for (int i = start; i < start + num; ++i)
    {
        glyphs[i].x += dx;
        glyphs[i].y += dy;
    }
}

// Measures by font metrics, not by ink: a baseline at 100 with ascent 15 and height 20 spans 85 to
// 105. An empty range gives four zeros.
void GlyphArrangement::getBoundingBox(int start, int num, float& left, float& top, float& right,
                                      float& bottom) const noexcept
{
    start = clipRange(start, num);
    left = top = right = bottom = 0.0f;

    for (int i = start; i < start + num; ++i)
    {
        const PositionedGlyph& pg = glyphs[i];
        const float gl = pg.x;
        const float gt = pg.y - pg.fontAscent;
        const float gr = pg.x + pg.w;
        const float gb = gt + pg.fontHeight;

        // The first glyph replaces the zeros, which would otherwise stretch the box to the origin.
        if (i == start)
        {
            left = gl;
            top = gt;
            right = gr;
            bottom = gb;
        }
        else
        {
            left = std::min(left, gl);
            top = std::min(top, gt);
            right = std::max(right, gr);
            bottom = std::max(bottom, gb);
        }
    }
}

void GlyphArrangement::justifyGlyphs(int start, int num, float x, float y, float width, float height,
                                     const Justification& justification) noexcept
{
    if (numGlyphs <= 0)
        return;

    float left, top, right, bottom;
    getBoundingBox(start, num, left, top, right, bottom);

    const int flags = justification.getFlags();
    float dx = 0.0f, dy = 0.0f;

    // If several flags are set, left wins over centred and centred over right; with none set the
    // axis does not move. Text spanning 0 to 40, centred in x 10 and width 100, gets dx 40 and
    // ends up at 40 to 80.
    if ((flags & Justification::left) != 0)
        dx = x - left;
    else if ((flags & Justification::horizontallyCentred) != 0)
        dx = x + (width - (right - left)) / 2.0f - left;
    else if ((flags & Justification::right) != 0)
        dx = x + width - right;

    if ((flags & Justification::top) != 0)
        dy = y - top;
    else if ((flags & Justification::verticallyCentred) != 0)
        dy = y + (height - (bottom - top)) / 2.0f - top;
    else if ((flags & Justification::bottom) != 0)
        dy = y + height - bottom;

    moveRangeOfGlyphs(start, num, dx, dy);
}

// Repeats the advance used during layout, so that the underline reaches the next pen position
// without a gap. A following glyph counts only if it is on the same baseline. The entry at index
// must have a glyph, which both draw methods check.
float GlyphArrangement::underlineAdvance(int index) const noexcept
{
    const PositionedGlyph& pg = glyphs[index];
    int next = 0;

    if (index + 1 < numGlyphs && glyphs[index + 1].y == pg.y && glyphs[index + 1].glyph != nullptr)
        next = glyphs[index + 1].glyph->getCharacter();

    return pg.fontHeight * pg.fontHorizontalScale * pg.glyph->getHorizontalSpacing(next);
}

void GlyphArrangement::draw(GraphicsContext& g) const
{
    for (int i = 0; i < numGlyphs; ++i)
    {
        const PositionedGlyph& pg = glyphs[i];
        pg.draw(g);

        // Tested apart from the glyph drawing, so spaces are underlined too.
        if (pg.isUnderlined != 0 && pg.glyph != nullptr)
        {
            // The thickness is a share of the space below the baseline: height 20 and ascent 15
            // give 1.5.
            const float t = (pg.fontHeight - pg.fontAscent) * 0.3f;
            g.fillRect(pg.x, pg.y + t * 2.0f, underlineAdvance(i), t);
        }
    }
}

void GlyphArrangement::draw(GraphicsContext& g, const AffineTransform& transform) const
{
    for (int i = 0; i < numGlyphs; ++i)
    {
        const PositionedGlyph& pg = glyphs[i];
        pg.drawWithTransform(g, transform);

        if (pg.isUnderlined != 0 && pg.glyph != nullptr)
        {
            const float t = (pg.fontHeight - pg.fontAscent) * 0.3f;
            // Half a thickness lower than the rectangle's top edge in the plain version, because a
            // line segment is given by its centre.
            const float ly = pg.y + t * 2.5f;

            Path line;
            line.addLineSegment(pg.x, ly, pg.x + underlineAdvance(i), ly, t);
            g.fillPath(line, transform);
        }
    }
}

} // namespace VOKA
