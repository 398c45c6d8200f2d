/*
 * Describes a text style as a copyable value, and measures or outlines text with it. The text
 * methods work from the face that getTypeface() supplies, combined with the height, scale and
 * kerning held here. Copying a font copies its cached values too, so a copy need not repeat the
 * lookup.
 */
#pragma once

#include "library/core/OwningArray.h"
#include "library/core/ReferencePtr.h"
#include "library/core/String.h"
#include "library/graphics/Typeface.h"

namespace VOKA
{

class Path;

/** How text is drawn: typeface name, height in pixels, style, horizontal
    scale and extra spacing. The typeface and its derived values are looked up
    lazily and cached; a change of name or style empties the caches. */
class Font
{
public:
    // Each style is one bit, so they combine with |: bold and italic together are 3.
    enum StyleFlags
    {
        plain = 0,
        bold = 1,
        italic = 2,
        underlined = 4
    };

    Font(float height, int styleFlags);
    explicit Font(const Typeface& typeface);
    Font(const Font& other);
    Font& operator=(const Font& other);
    ~Font();

    // Empties the caches even when the name is the same, unlike setStyleFlags(), which ignores an
    // unchanged value.
    void setTypefaceName(const String& name);
    const String& getTypefaceName() const noexcept { return typefaceName; }

    void setHeight(float newHeight) noexcept;
    float getHeight() const noexcept { return height; }

    // Stored as given, without a clamp. The caches do not depend on it and are kept.
    void setHorizontalScale(float scale) noexcept { horizontalScale = scale; }
    float getHorizontalScale() const noexcept { return horizontalScale; }

    // The parameter hides the field of the same name, so this-> is needed for the assignment to
    // reach the field.
    void setKerning(float extraKerning) noexcept { this->extraKerning = extraKerning; }
    float getExtraKerningFactor() const noexcept { return extraKerning; }

    void setStyleFlags(int newFlags) noexcept;
    int getStyleFlags() const noexcept { return styleFlags; }
    void setSizeAndStyle(float height, int styleFlags, float horizontalScale, float kerning) noexcept;

    void setBold(bool shouldBeBold) noexcept;
    void setItalic(bool shouldBeItalic) noexcept;
    void setUnderline(bool shouldBeUnderlined) noexcept;
    bool isBold() const noexcept { return (styleFlags & bold) != 0; }
    bool isItalic() const noexcept { return (styleFlags & italic) != 0; }
    bool isUnderlined() const noexcept { return (styleFlags & underlined) != 0; }

    int getTypefaceHashCode() const noexcept;
    int getHashCode() const noexcept;

    Typeface* getTypeface() const;
    float getAscent() const;

    int getStringWidth(const String& text) const;
    /** length + 1 positions in a malloc'd block that the caller frees. */
    float* getGlyphPositions(const String& text, float x) const;

    void addGlyphToPath(Path& dest, char character) const;
    void addTextToPath(Path& dest, const String& text) const;

    static void findFonts(OwningArray<Font>& results);

    static String getDefaultSansSerifFontName();
    static String getDefaultSerifFontName();
    static String getDefaultMonospacedFontName();
    static void setDefaultSansSerifFontName(const String& name);
    static void clearDefaultFontNames();

private:
    String typefaceName;
    float height;
    float horizontalScale;
    float extraKerning;
    // Ascent for a height of 1; 0 means not fetched yet.
    mutable float ascent;
    int32 styleFlags;
    mutable int32 typefaceHashCode;
    // Const methods write the mutable fields, so even const use of one Font from several threads
    // needs outside locking.
    mutable ReferencePtr<Typeface> typeface;

    void emptyCaches() noexcept;
};

//==============================================================================
/** Orders fonts by typeface name, ignoring case. */
class FontComparator : public ElementComparator<Font*>
{
public:
    // Style and height are not compared, so two fonts with the same name count as equal.
    int compare(Font* a, Font* b) override;
};

} // namespace VOKA
