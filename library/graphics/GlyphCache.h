#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Types.h"

namespace VOKA
{

class GraphicsContext;
class Typeface;

/** One rendered glyph: an 8-bit coverage bitmap, in two half-pixel phases for
    glyphs rendered at double horizontal resolution. */
struct CachedGlyph
{
    uint8* bitmap = nullptr;
    uint8* bitmapHalfShifted = nullptr;
    float xOffset = 0, yOffset = 0;
    int32 width = 0, height = 0;
    int32 lineStride = 0;
    int32 lastAccess = 0;
    int32 fontHashCode = 0;
    int32 character = 0;

    void generate(int fontHashCode, int character, float height, Typeface* typeface, float horizontalScale);
    /** False (nothing drawn) when the glyph lies wholly left of the clip. */
    bool draw(GraphicsContext& g, float x, float baselineY) const;
    void freeBitmap() noexcept;
};

/** The coverage bitmaps of the last glyph-and-size combinations drawn. */
class GlyphCache : public DeletedAtShutdown
{
public:
    ~GlyphCache() override;

    static GlyphCache& getInstance();
    static GlyphCache* getInstanceWithoutCreating() noexcept { return instance; }

    CachedGlyph& findGlyph(int fontHashCode, float height, float horizontalScale, int character, Typeface* typeface);
    void setCacheSize(int numGlyphs);

    int getNumSlots() const noexcept { return numGlyphs; }
    const CachedGlyph& getSlot(int index) const noexcept { return slots[index]; }

private:
    explicit GlyphCache(int numGlyphs);

    CachedGlyph* slots = nullptr;
    uint64* keys = nullptr; // character and font hash of each slot, packed for a fast scan
    int32 numGlyphs = 0;
    int32 accessCounter = 0;

    static GlyphCache* instance;
};

} // namespace VOKA
