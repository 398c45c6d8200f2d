#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/ReferencePtr.h"
#include "library/graphics/Typeface.h"

namespace VOKA
{

class Font;

/** Keeps the typefaces of the fonts in use, ten name-and-style pairs at a
    time, least recently used replaced first. */
class TypefaceCache : public DeletedAtShutdown
{
public:
    explicit TypefaceCache(int numEntries);
    ~TypefaceCache() override;

    /** The typeface for the font's name and style, making the cache on first use. */
    static ReferencePtr<Typeface> getTypefaceFor(const Font& font);

    Typeface* findTypefaceFor(const Font& font);

    static TypefaceCache* getInstanceWithoutCreating() noexcept { return instance; }

    int getNumEntries() const noexcept { return numEntries; }
    int getEntryHashCode(int index) const noexcept;
    Typeface* getEntryTypeface(int index) const noexcept;

private:
    struct Entry
    {
        int32 fontHashCode = 0;
        int32 lastUse = 0;
        ReferencePtr<Typeface> typeface;
    };

    int32 numEntries;
    int32 counter = 1;
    Entry* entries;

    static TypefaceCache* instance;
};

} // namespace VOKA
