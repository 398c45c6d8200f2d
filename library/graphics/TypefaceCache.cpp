/*
 * Maps a font's hash to a shared typeface through a small fixed table. A hit refreshes the entry's
 * use number; a miss replaces the entry with the lowest number by a newly loaded face. The static
 * entry point creates the single instance on demand, and its destructor resets the pointer so that
 * a later call can create another.
 */
#include "library/graphics/TypefaceCache.h"

#include "library/graphics/Font.h"

namespace VOKA
{

TypefaceCache* TypefaceCache::instance = nullptr;

// At least one entry is made, since the eviction in findTypefaceFor needs one to replace.
TypefaceCache::TypefaceCache(int numEntriesToUse)
    : numEntries(numEntriesToUse > 0 ? numEntriesToUse : 1), entries(new Entry[(size_t) numEntries])
{
    for (int i = 0; i < numEntries; ++i)
        entries[i].typeface = new Typeface();
}

TypefaceCache::~TypefaceCache()
{
    for (int i = numEntries; --i >= 0;)
        entries[i].typeface = nullptr;

    delete[] entries;

    if (instance == this)
        instance = nullptr;

    Font::clearDefaultFontNames();
}

ReferencePtr<Typeface> TypefaceCache::getTypefaceFor(const Font& font)
{
    if (instance == nullptr)
        instance = new TypefaceCache(10);

    // The caller gets a counted reference, so its face survives a later eviction.
    return ReferencePtr<Typeface>(instance->findTypefaceFor(font));
}

Typeface* TypefaceCache::findTypefaceFor(const Font& font)
{
    const int hash = font.getTypefaceHashCode();

    for (int i = numEntries; --i >= 0;)
    {
        // an entry never used holds an empty typeface: a font whose hash
        // happens to be 0 must not take it for a hit
        if (entries[i].fontHashCode == hash && entries[i].lastUse != 0)
        {
            entries[i].lastUse = ++counter;
            return entries[i].typeface;
        }
    }

    // Ties keep the higher index, so a new cache of ten fills entry 9 first, then 8.
    int oldest = numEntries - 1;

    for (int i = numEntries - 1; --i >= 0;)
        if (entries[i].lastUse < entries[oldest].lastUse)
            oldest = i;

    Entry& e = entries[oldest];
    e.fontHashCode = hash;
    e.lastUse = ++counter;

    // a fresh object: fonts still holding the evicted one keep their style
    auto* face = new Typeface();
    face->loadStyleData(font.getTypefaceName(), font.isBold(), font.isItalic(), false);
    e.typeface = face;
    return face;
}

int TypefaceCache::getEntryHashCode(int index) const noexcept
{
    return (index >= 0 && index < numEntries) ? entries[index].fontHashCode : 0;
}

Typeface* TypefaceCache::getEntryTypeface(int index) const noexcept
{
    return (index >= 0 && index < numEntries) ? entries[index].typeface.get() : nullptr;
}

} // namespace VOKA
