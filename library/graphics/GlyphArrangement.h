#pragma once

#include "library/core/String.h"
#include "library/graphics/AffineTransform.h"
#include "library/graphics/Justification.h"

namespace VOKA
{

class Font;
class GraphicsContext;
class TypefaceGlyphInfo;

/** One placed glyph: pen position, baseline and the font metrics it was added with. */
struct PositionedGlyph
{
    float x;
    float y;
    float w;
    float fontHeight;
    float fontAscent;
    float fontHorizontalScale;
    int32 fontHashCode;
    int32 isUnderlined;
    TypefaceGlyphInfo* glyph;

    void draw(GraphicsContext& g) const;
    void drawWithTransform(GraphicsContext& g, const AffineTransform& transform) const;
};

/** Places the glyphs of one or more lines of text, and measures, justifies
    and draws them. The entry after the last glyph is an end marker holding
    the pen position after the text. */
class GlyphArrangement
{
public:
    GlyphArrangement() noexcept;
    GlyphArrangement(const GlyphArrangement& other);
    GlyphArrangement& operator=(const GlyphArrangement& other);
    ~GlyphArrangement();

    int getNumGlyphs() const noexcept { return numGlyphs; }
    /** Entries 0 .. getNumGlyphs() (the last is the end marker); no range check. */
    const PositionedGlyph& getGlyph(int index) const noexcept { return glyphs[index]; }

    void addLineOfText(const Font& font, const String& text, float x, float baselineY);
    void addCurtailedLineOfText(const Font& font, const String& text, float x, float baselineY, float maxWidth,
                                bool useEllipsis);
    void addGlyphArrangement(const GlyphArrangement& other);

    void moveRangeOfGlyphs(int start, int num, float dx, float dy) noexcept;
    void getBoundingBox(int start, int num, float& left, float& top, float& right, float& bottom) const noexcept;
    void justifyGlyphs(int start, int num, float x, float y, float width, float height,
                       const Justification& justification) noexcept;

    void draw(GraphicsContext& g) const;
    void draw(GraphicsContext& g, const AffineTransform& transform) const;

private:
    int32 numGlyphs = 0;
    PositionedGlyph* glyphs = nullptr;

    void ensureCapacity(int numEntries);
    int clipRange(int start, int& num) const noexcept;
    float underlineAdvance(int index) const noexcept;
};

} // namespace VOKA
