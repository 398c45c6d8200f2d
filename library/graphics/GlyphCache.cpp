/*
 * Renders glyph outlines into 8-bit coverage bitmaps and keeps them in a fixed number of slots. A
 * lookup scans the packed keys; on a miss the least recently used slot is rendered again for the
 * new glyph. The caller then draws the returned slot, which picks a bitmap phase and hands it to
 * the graphics context. Slots and keys are parallel arrays and have to be resized together. A
 * returned reference holds until its slot is reused or the cache is resized.
 */
#include "library/graphics/GlyphCache.h"

#include "library/graphics/EdgeTable.h"
#include "library/graphics/FloatToInt.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/graphics/PixelBlending.h"
#include "library/graphics/Typeface.h"

#include <cmath>
#include <cstring>

namespace VOKA
{

namespace
{
// a glyph bigger than this (a huge scale) is not rendered at all
constexpr int64 maximumBitmapBytes = (int64) 64 << 20;
} // namespace

void CachedGlyph::freeBitmap() noexcept
{
    // The half-shifted pointer is null, equal to bitmap or inside the same block, so one delete
    // covers both.
    delete[] bitmap;
    bitmap = nullptr;
    bitmapHalfShifted = nullptr;
}

void CachedGlyph::generate(int hash, int characterToRender, float fontHeight, Typeface* typeface, float horizontalScale)
{
    fontHashCode = hash;
    character = characterToRender;

    const Path* outline = typeface != nullptr ? typeface->getOutlineForGlyph(characterToRender) : nullptr;

    freeBitmap();
    width = 0;
    height = 0;

    const float sw = fontHeight * horizontalScale;

    // Width and height are already 0 here. The small block gives the slot a non-null bitmap, and
    // the glyph counts as cached instead of being tried again on each lookup.
    const auto makeEmpty = [this] {
        xOffset = 0;
        yOffset = 0;
        lineStride = 0;
        bitmap = new uint8[8]();
        bitmapHalfShifted = bitmap;
    };

    if (outline == nullptr || outline->isEmpty())
    {
        makeEmpty();
        return;
    }

    // Narrow glyphs get two mask columns per pixel, from which two half-pixel phases are built: sw
    // 12 is rendered at 24.
    const bool halfResolution = sw < 24.0f;
    const float xs = halfResolution ? sw * 2.0f : sw;

    float bx, by, bw, bh;
    outline->getBounds(bx, by, bw, bh);

    const int left = (int) std::floor(bx * xs);
    const int top = (int) std::floor(by * fontHeight);
    // The spare columns make up for rounding and for the floored left edge. A shape from 1.6 with
    // width 5.2 gives left 1 and W 7, and lies at 0.6 to 5.8 in the mask.
    const int W = roundFloatToInt(bw * xs) + 2;
    const int H = roundFloatToInt(bh * fontHeight) + 2;

    // Multiplied in 64 bits, since a huge scale could overflow an int.
    if (W < 1 || H < 1 || (int64) W * H * 2 > maximumBitmapBytes)
    {
        makeEmpty();
        return;
    }

    uint8* mask = new uint8[(size_t) W * (size_t) H]();

    {
        EdgeTable table(0, H, 4, 10);
        table.addPath(*outline,
                      AffineTransform().scaled(xs, fontHeight).translated((float) -left, 0.25f - (float) top));

        AlphaMaskWriter writer { mask, W };
        table.iterate(writer, 0, 0, W, H, 0);
    }

    height = H;
    yOffset = (float) top;

    if (!halfResolution)
    {
        // The mask itself becomes the bitmap, so freeBitmap deletes it later.
        bitmap = mask;
        bitmapHalfShifted = nullptr;
        width = W;
        lineStride = W;
        xOffset = (float) left;
        return;
    }

    // Each row of the block holds the unshifted phase in its first hw bytes and the shifted one in
    // the next hw. The offset is halved because left counts half pixels.
    const int hw = W / 2 + 1;
    width = hw;
    lineStride = hw * 2;
    xOffset = (float) left * 0.5f;

    uint8* block = new uint8[(size_t) lineStride * (size_t) H]();
    const int lastPair = (W - 1) / 2;

    for (int row = 0; row < H; ++row)
    {
        const uint8* m = mask + (size_t) row * (size_t) W;
        uint8* A = block + (size_t) row * (size_t) lineStride;
        uint8* B = A + hw;

        // The unshifted phase averages columns 0 and 1, 2 and 3, and so on. The shifted phase
        // starts half a pixel later and pairs 1 with 2, so column 0 is averaged with nothing.
        // Columns of 100 and 200 give A[0] 150 and B[0] 50.
        A[0] = (uint8) ((m[0] + (W > 1 ? m[1] : 0)) >> 1);
        B[0] = (uint8) (m[0] >> 1);

        for (int k = 1; k <= lastPair; ++k)
        {
            const int second = 2 * k + 1 < W ? m[2 * k + 1] : 0;
            A[k] = (uint8) ((m[2 * k] + second) >> 1);
            B[k] = (uint8) ((m[2 * k - 1] + m[2 * k]) >> 1);
        }

        // Applies to an even W, whose last column has no partner in the shifted phase. For W 6, hw
        // is 4 and column 5 goes alone into B[3]; for W 7 the loop has already filled all 4.
        const int j = 2 * lastPair + 2;

        if (j < 2 * hw)
        {
            A[j / 2] = 0;
            B[j / 2] = (uint8) (m[j - 1] >> 1);
        }
    }

    delete[] mask;
    bitmap = block;
    bitmapHalfShifted = block + hw;
}

bool CachedGlyph::draw(GraphicsContext& g, float x, float baselineY) const
{
    const float px = x + xOffset;
    const int ix = (int) std::floor(px);

    if (ix + width <= g.getClipLeft())
        return false;

    // With x 10.25 and xOffset 1.5 the glyph starts at 11.75: pixel 11, and the remaining 0.75
    // selects the shifted phase.
    const uint8* source = (bitmapHalfShifted != nullptr && bitmapHalfShifted != bitmap && px - (float) ix >= 0.5f)
                              ? bitmapHalfShifted
                              : bitmap;

    g.fillAlphaMap(source, lineStride, 1, ix, (int) std::floor(baselineY + yOffset), width, height);
    return true;
}

//==============================================================================
GlyphCache* GlyphCache::instance = nullptr;

GlyphCache::GlyphCache(int numSlots) { setCacheSize(numSlots); }

GlyphCache::~GlyphCache()
{
    // CachedGlyph has no destructor, so the bitmaps must be freed before the array goes.
    for (int i = 0; i < numGlyphs; ++i)
        slots[i].freeBitmap();

    delete[] slots;
    delete[] keys;

    if (instance == this)
        instance = nullptr;
}

GlyphCache& GlyphCache::getInstance()
{
    if (instance == nullptr)
        instance = new GlyphCache(120);

    return *instance;
}

// A real change of size empties the cache. The minimum of one slot means findGlyph can count on
// having one to reuse.
void GlyphCache::setCacheSize(int newNumGlyphs)
{
    newNumGlyphs = newNumGlyphs > 1 ? newNumGlyphs : 1;

    if (newNumGlyphs == numGlyphs)
        return;

    for (int i = 0; i < numGlyphs; ++i)
        slots[i].freeBitmap();

    delete[] slots;
    delete[] keys;
    slots = new CachedGlyph[(size_t) newNumGlyphs];
    keys = new uint64[(size_t) newNumGlyphs];
    numGlyphs = newNumGlyphs;

    // no character is negative, so an empty slot never matches
    for (int i = 0; i < numGlyphs; ++i)
        keys[i] = ~(uint64) 0;
}

CachedGlyph& GlyphCache::findGlyph(int fontHashCode, float height, float horizontalScale, int character,
                                   Typeface* typeface)
{
    ++accessCounter;

    // Character 65 with hash 0x1234 packs to 0x0000004100001234. The uint32 cast keeps a negative
    // hash from spilling into the character half. Height, scale and typeface are not compared, so
    // the hash has to tell them apart.
    const uint64 key = ((uint64) (uint32) character << 32) | (uint32) fontHashCode;

    for (int i = numGlyphs; --i >= 0;)
    {
        if (keys[i] == key)
        {
            slots[i].lastAccess = accessCounter;
            return slots[i];
        }
    }

    // the least recently used slot; among equals the highest index
    int oldest = numGlyphs - 1;

    // New slots have lastAccess 0 and are therefore used up first: three slots fill in the order
    // 2, 1, 0.
    for (int i = numGlyphs - 1; --i >= 0;)
        if (slots[i].lastAccess < slots[oldest].lastAccess)
            oldest = i;

    CachedGlyph& slot = slots[oldest];
    slot.lastAccess = accessCounter;
    slot.generate(fontHashCode, character, height, typeface, horizontalScale);
    keys[oldest] = key;
    return slot;
}

} // namespace VOKA
