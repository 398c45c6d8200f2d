#pragma once

#include "library/core/MemoryBlock.h"
#include "library/core/OwningArray.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "library/graphics/Path.h"

namespace VOKA
{

class InputStream;
class OutputStream;
class Typeface;

//==============================================================================
/** One glyph of a typeface: its outline and advance in units of the font
    height, and the kerning pairs that start with it. */
class TypefaceGlyphInfo
{
public:
    struct KerningPair
    {
        int32 nextCharacter;
        float extraAmount;
    };

    TypefaceGlyphInfo(int character, const Path& outline, float width, Typeface* typeface);

    /** The advance before nextCharacter: the width plus the last-added matching pair. */
    float getHorizontalSpacing(int nextCharacter) const noexcept;

    void addKerningPair(int nextCharacter, float extraAmount);
    int getNumKerningPairs() const noexcept;
    KerningPair getKerningPair(int index) const noexcept;

    int getCharacter() const noexcept { return character; }
    const Path& getPath() const noexcept { return outline; }
    float getWidth() const noexcept { return width; }
    /** The typeface that owns the glyph; the glyph cache asks it for the outline. */
    Typeface* getTypeface() const noexcept { return typeface; }

private:
    friend class Typeface;

    int32 character;
    Path outline;
    float width;
    MemoryBlock kerningPairs;
    Typeface* typeface;
};

//==============================================================================
/** A set of glyph outlines with advances, kerning pairs and an ascent, all in
    units of the font height. Every font's typeface is a copy of one of the
    four built-in typefaces, chosen by style. */
class Typeface : public ReferenceCountedObject
{
public:
    Typeface();
    Typeface(const Typeface& other);
    Typeface(const String& name, bool bold, bool italic);
    /** Reads the compressed serialised form. */
    explicit Typeface(InputStream& serialisedTypefaceStream);
    ~Typeface() override;

    Typeface& operator=(const Typeface& other);

    void clear();
    void loadStyleData(const String& name, bool bold, bool italic, bool addAllGlyphs);

    /** Writes the compressed serialised form; answers whether all of it
        reached the stream. */
    bool serialise(OutputStream& output);

    void addGlyph(int character, const Path& outline, float width);
    void addGlyphCopy(const TypefaceGlyphInfo* glyph);
    void addKerningPair(int character, int nextCharacter, float extraAmount);

    TypefaceGlyphInfo* getGlyphInfo(int character);
    const Path* getOutlineForGlyph(int character);
    float getSpacingBetween(int character, int nextCharacter);

    /** length + 1 positions in a block from malloc, which the caller frees. */
    float* getGlyphPositions(const String& text, float x, float widthScale, float extraSpacing);

    const String& getName() const noexcept { return name; }
    float getAscent() const noexcept { return ascent; }
    bool isBold() const noexcept { return bold != 0; }
    bool isItalic() const noexcept { return italic != 0; }
    bool isFullyPopulated() const noexcept { return fullyPopulated != 0; }
    int getDefaultCharacter() const noexcept { return defaultCharacter; }
    int getNumGlyphs() const noexcept { return glyphs.size(); }
    TypefaceGlyphInfo* getGlyph(int index) const noexcept { return glyphs[index]; }

    int hashCode() const noexcept;

    static StringArray findAllTypefaceNames();
    static void getDefaultFontNames(String& sansSerif, String& serif, String& monospaced);

    /** Platform hook for a missing glyph; there is no system outline source here. */
    void addSystemGlyph(int character);

    /** Serialised data with counts beyond these is refused. */
    static constexpr int maximumGlyphs = 65536;
    static constexpr int maximumKerningPairs = 1 << 20;

private:
    OwningArray<TypefaceGlyphInfo> glyphs;
    int16 lookupTable[128];
    String name;
    float ascent;
    int32 bold, italic;
    int32 fullyPopulated;
    int32 defaultCharacter;

    /** The built-in typeface of a style slot (0 plain, 1 italic, 2 bold, 3 bold
        italic), read on first use. */
    static Typeface* getBuiltInTypeface(int slot);

    TypefaceGlyphInfo* findGlyph(int character) const noexcept;
    TypefaceGlyphInfo* lookUpGlyph(int character);
    void copyFrom(const Typeface& other);
};

} // namespace VOKA
