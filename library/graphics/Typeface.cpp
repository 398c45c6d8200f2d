/*
 * Stores glyph outlines, advances and kerning pairs, and reads and writes them as one compressed
 * stream. The reading constructor and serialise share a fixed field order, so a change to one
 * needs the same change in the other. Styled typefaces are filled by copying one of four built-in
 * ones, which are decoded on first request and then kept. Character queries pass through
 * getGlyphInfo, which tries an exact match and then the fallbacks; spacing and text positions are
 * built on top of it. The lookup table holds indexes into the glyph list, so the two have to
 * change together.
 */
#include "library/graphics/Typeface.h"

#include "library/core/CharacterFunctions.h"
#include "library/core/GZIPCompressorOutputStream.h"
#include "library/core/GZIPDecompressorInputStream.h"
#include "library/core/Logger.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "library/core/Utf8.h"
#include "library/graphics/BuiltInTypefaceData.h"
#include "platform/fonts/FontFamilies.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace VOKA
{

//==============================================================================
TypefaceGlyphInfo::TypefaceGlyphInfo(int characterValue, const Path& outlineToCopy, float widthValue, Typeface* owner)
    : character(characterValue), outline(outlineToCopy), width(widthValue), typeface(owner)
{}

// The search runs from the newest pair back, so a later pair overrides an earlier one without
// replacing it. With width 0.5 and pairs of -0.05 and then -0.1 for the same next character, the
// result is 0.4.
float TypefaceGlyphInfo::getHorizontalSpacing(int nextCharacter) const noexcept
{
    // Zero stands for "nothing follows", as at the end of a text, and gets the plain width.
    if (nextCharacter != 0)
    {
        for (int i = getNumKerningPairs(); --i >= 0;)
        {
            const KerningPair pair = getKerningPair(i);
            if (pair.nextCharacter == nextCharacter)
                return width + pair.extraAmount;
        }
    }

    return width;
}

// Pairs are appended as raw bytes with no search for duplicates; getHorizontalSpacing settles
// those by its search order.
void TypefaceGlyphInfo::addKerningPair(int nextCharacter, float extraAmount)
{
    const KerningPair pair { (int32) nextCharacter, extraAmount };
    kerningPairs.append(&pair, (int) sizeof(pair));
}

// The count is derived from the block's size: a pair is an int32 and a float, 8 bytes, so 24 bytes
// make 3 pairs.
int TypefaceGlyphInfo::getNumKerningPairs() const noexcept
{
    return kerningPairs.getSize() / (int) sizeof(KerningPair);
}

// An index out of range gives a pair of zeros. The bytes are copied out with memcpy, so the block
// need not be aligned for KerningPair.
TypefaceGlyphInfo::KerningPair TypefaceGlyphInfo::getKerningPair(int index) const noexcept
{
    KerningPair pair { 0, 0.0f };

    if (index >= 0 && index < getNumKerningPairs())
        std::memcpy(&pair, static_cast<const char*>(kerningPairs.getData()) + index * (int) sizeof(KerningPair),
                    sizeof(pair));

    return pair;
}

//==============================================================================
namespace
{
// array elements are destroyed last to first at program end
ReferencePtr<Typeface> builtInTypefaces[4];

void logReadFailure(const char* what) { Logger::writeToLog(String("typeface data refused: ") + what); }
} // namespace

Typeface::Typeface() : glyphs(8), ascent(0), bold(0), italic(0), fullyPopulated(0), defaultCharacter(0)
{
    // Zero means "no entry" to lookUpGlyph, so the table has to be cleared before the first glyph
    // is added.
    std::memset(lookupTable, 0, sizeof(lookupTable));
}

Typeface::Typeface(const Typeface& other) : Typeface() { copyFrom(other); }

Typeface::Typeface(const String& typefaceName, bool isBoldStyle, bool isItalicStyle) : Typeface()
{
    loadStyleData(typefaceName, isBoldStyle, isItalicStyle, true);
}

// Reads name, style, ascent, default character, glyphs and then kerning pairs, in the order
// serialise writes them. Refused or truncated data throws nothing here: the reason is logged and
// the typeface keeps what was read up to that point.
Typeface::Typeface(InputStream& serialisedTypefaceStream) : Typeface()
{
    GZIPDecompressorInputStream in(&serialisedTypefaceStream, false);

    name = in.readString();
    bold = in.readBool() ? 1 : 0;
    italic = in.readBool() ? 1 : 0;
    ascent = in.readFloat();
    // The cast through uint16 undoes the sign of the 16-bit value: 65533 is stored as the short -3
    // and comes back as 65533.
    defaultCharacter = (uint16) in.readShort();
    // Marks the set as complete, so that lookUpGlyph does not call the system hook for characters
    // the data lacks.
    fullyPopulated = 1;

    const int numGlyphs = in.readInt();

    // the counts come from the data: a count out of range or data that ends
    // early stops the reading instead of looping or allocating on its say-so
    if (numGlyphs < 0 || numGlyphs > maximumGlyphs)
    {
        logReadFailure("glyph count out of range");
        return;
    }

    for (int i = 0; i < numGlyphs; ++i)
    {
        if (in.isExhausted())
        {
            logReadFailure("data ends inside the glyphs");
            return;
        }

        // Two bytes of character, low byte first, then four bytes of float width: 0x41 0x00 gives
        // character 65. The width is copied in the byte order of the machine.
        uint8 head[6];

        if (in.read(head, 6) != 6)
        {
            logReadFailure("data ends inside the glyphs");
            return;
        }

        const int character = head[0] | (head[1] << 8);
        float width;
        std::memcpy(&width, head + 2, 4);

        Path outline;
        // The outline has no length in front of it, so the next glyph starts wherever
        // loadFromStream stops reading.
        outline.loadFromStream(in);
        addGlyph(character, outline, width);
    }

    const int numPairs = in.readInt();

    if (numPairs < 0 || numPairs > maximumKerningPairs)
    {
        logReadFailure("kerning pair count out of range");
        return;
    }

    // Pairs are gathered first and handed to each glyph in one block: adding
    // them one by one looks every glyph up and regrows its block per pair,
    // which hostile data with many pairs turns into minutes of work.
    struct ReadPair
    {
        int character;
        TypefaceGlyphInfo::KerningPair pair;
    };
    std::vector<ReadPair> readPairs;
    // Truncation ends the loop but not the constructor, so the complete pairs read before it still
    // reach their glyphs.
    bool truncated = false;

    for (int i = 0; i < numPairs; ++i)
    {
        // The first character, the next character and the amount: 0x41 0x00 0x56 0x00 at the start
        // is a pair from 65 to 86.
        uint8 pair[8];

        if (in.isExhausted() || in.read(pair, 8) != 8)
        {
            logReadFailure("data ends inside the kerning pairs");
            truncated = true;
            break;
        }

        float amount;
        std::memcpy(&amount, pair + 4, 4);
        readPairs.push_back({ pair[0] | (pair[1] << 8), { (int32) (pair[2] | (pair[3] << 8)), amount } });
    }

    // The sort has to be stable: pairs of one character keep their stored order, and
    // getHorizontalSpacing lets the last of two equal pairs win.
    std::stable_sort(readPairs.begin(), readPairs.end(),
                     [](const ReadPair& a, const ReadPair& b) { return a.character < b.character; });

    // the glyphs by character (the first added wins), searched once per run
    // of pairs: cheaper than a table over every 16-bit character
    std::vector<TypefaceGlyphInfo*> byCharacter(glyphs.begin(), glyphs.end());
    // Stability puts the first added of several glyphs with the same character in front, which is
    // the one lower_bound lands on and the one findGlyph would return.
    std::stable_sort(
        byCharacter.begin(), byCharacter.end(),
        [](const TypefaceGlyphInfo* a, const TypefaceGlyphInfo* b) { return a->character < b->character; });

    const auto glyphFor = [&byCharacter](int character) -> TypefaceGlyphInfo* {
        const auto found = std::lower_bound(byCharacter.begin(), byCharacter.end(), character,
                                            [](const TypefaceGlyphInfo* g, int c) { return g->character < c; });
        return found != byCharacter.end() && (*found)->character == character ? *found : nullptr;
    };

    // Handles one run of equal characters at a time. Sorted characters 65, 65, 86 give the runs 0
    // to 2 and 2 to 3, with the end not included, so two glyph searches serve three pairs.
    for (size_t start = 0; start < readPairs.size();)
    {
        size_t end = start;
        while (end < readPairs.size() && readPairs[end].character == readPairs[start].character)
            ++end;

        // This is an exact match without the fallbacks of getGlyphInfo, so pairs for a character
        // that has no glyph are dropped.
        if (auto* g = glyphFor(readPairs[start].character))
        {
            std::vector<TypefaceGlyphInfo::KerningPair> block;
            block.reserve(end - start);
            for (size_t i = start; i < end; ++i)
                block.push_back(readPairs[i].pair);
            g->kerningPairs.append(block.data(), (int) (block.size() * sizeof(TypefaceGlyphInfo::KerningPair)));
        }

        start = end;
    }

    // The truncation has been logged already; returning here keeps it from being reported a second
    // time as corrupt data.
    if (truncated)
        return;

    if (in.hasError())
        logReadFailure("corrupt compressed data");
}

Typeface::~Typeface() { clear(); }

// Without the self-assignment test, clear would empty the glyphs that copyFrom is about to read.
Typeface& Typeface::operator=(const Typeface& other)
{
    if (this != &other)
    {
        clear();
        copyFrom(other);
    }

    return *this;
}

// Appends to the glyphs already present, so the typeface has to be empty first: the copy
// constructor starts with a new one and operator= calls clear. The lookup table is not copied but
// rebuilt by addGlyphCopy.
void Typeface::copyFrom(const Typeface& other)
{
    name = other.name;
    ascent = other.ascent;
    bold = other.bold;
    italic = other.italic;
    fullyPopulated = other.fullyPopulated;
    defaultCharacter = other.defaultCharacter;

    for (int i = 0; i < other.glyphs.size(); ++i)
        addGlyphCopy(other.glyphs[i]);
}

void Typeface::clear()
{
    glyphs.clear(true);
    // The table's entries are indexes into the glyph list and would point at nothing, or at the
    // wrong glyph, once the list is refilled.
    std::memset(lookupTable, 0, sizeof(lookupTable));
    name = String();
    bold = 0;
    italic = 0;
}

// A slot out of range is clamped, so 7 gives 3. The static array holds a reference, so the
// returned pointer stays valid without the caller taking one.
Typeface* Typeface::getBuiltInTypeface(int slot)
{
    slot = jlimit(0, 3, slot);

    if (builtInTypefaces[slot] == nullptr)
    {
        // Both arrays must follow the slot numbers that loadStyleData computes: 0 plain, 1 italic,
        // 2 bold, 3 both.
        static const unsigned char* const data[4] = { BuiltInTypefaceData::plain, BuiltInTypefaceData::italic,
                                                      BuiltInTypefaceData::bold, BuiltInTypefaceData::boldItalic };
        const int sizes[4] = { BuiltInTypefaceData::plainSize, BuiltInTypefaceData::italicSize,
                               BuiltInTypefaceData::boldSize, BuiltInTypefaceData::boldItalicSize };

        MemoryInputStream in(data[slot], sizes[slot], false);
        builtInTypefaces[slot] = new Typeface(in);
    }

    return builtInTypefaces[slot];
}

// The style alone picks the source; the name passed in is not used. Bold and italic together give
// slot 2 + 1 = 3. The assignment replaces everything held before, including the name, which
// becomes that of the source.
void Typeface::loadStyleData(const String&, bool isBoldStyle, bool isItalicStyle, bool)
{
    const int slot = (isBoldStyle ? 2 : 0) + (isItalicStyle ? 1 : 0);
    Typeface* source = getBuiltInTypeface(slot);

    if (source != this)
        *this = *source;
}

// Writes the layout that the stream constructor reads. Kerning pairs follow all the glyphs as one
// list, with the first character repeated in each pair to tie it to its glyph.
bool Typeface::serialise(OutputStream& output)
{
    GZIPCompressorOutputStream out(&output, -1, false);

    out.writeString(name);
    out.writeBool(bold != 0);
    out.writeBool(italic != 0);
    out.writeFloat(ascent);
    out.writeShort((short) defaultCharacter);
    out.writeInt(glyphs.size());

    // The reader needs the number of pairs before the first pair, so it is summed while the glyphs
    // are written.
    int numPairs = 0;
    bool written = true;

    for (auto* g : glyphs)
    {
        out.writeShort((short) g->character);
        out.writeFloat(g->width);

        // outlines are stored without the fill-rule byte
        MemoryOutputStream pathData;
        g->outline.writeToStream(pathData);
        // Skips the first byte of the path data. The write stands on the left of && so that it
        // still runs after an earlier failure, while written stays false once it has become false.
        written = out.write(pathData.getData() + 1, pathData.getDataSize() - 1) && written;

        numPairs += g->getNumKerningPairs();
    }

    out.writeInt(numPairs);

    // Pairs go out in the order they were added, which keeps the same winner among duplicates
    // after reading back.
    for (auto* g : glyphs)
    {
        for (int i = 0; i < g->getNumKerningPairs(); ++i)
        {
            const auto pair = g->getKerningPair(i);
            out.writeShort((short) g->character);
            out.writeShort((short) pair.nextCharacter);
            out.writeFloat(pair.extraAmount);
        }
    }

    // The compressor's failures stick, so its flush answers for the typed writes too.
    return out.flush() && written;
}

// The index is taken before the add: with 5 glyphs present the new one gets index 5. Characters
// outside 1 to 127 have no table entry and are found by the linear search.
void Typeface::addGlyph(int character, const Path& outline, float width)
{
    if (character >= 1 && character <= 127)
        lookupTable[character] = (int16) glyphs.size();

    glyphs.add(new TypefaceGlyphInfo(character, outline, width, this));
}

void Typeface::addGlyphCopy(const TypefaceGlyphInfo* glyph)
{
    if (glyph == nullptr)
        return;

    if (glyph->character >= 1 && glyph->character <= 127)
        lookupTable[glyph->character] = (int16) glyphs.size();

    // the copy answers to the typeface that owns it: the original may be
    // gone while the copy is still drawn (a font made from a typeface on the stack)
    auto* copy = new TypefaceGlyphInfo(glyph->character, glyph->outline, glyph->width, this);
    // Copies the packed pairs as one block, so their order and thus the choice among duplicates is
    // kept.
    copy->kerningPairs = glyph->kerningPairs;
    glyphs.add(copy);
}

void Typeface::addKerningPair(int character, int nextCharacter, float extraAmount)
{
    if (auto* g = getGlyphInfo(character))
        g->addKerningPair(nextCharacter, extraAmount);
}

// A linear search that returns the first glyph added for the character, or null.
TypefaceGlyphInfo* Typeface::findGlyph(int character) const noexcept
{
    for (auto* g : glyphs)
        if (g->character == character)
            return g;

    return nullptr;
}

// A table entry of 0 may mean "absent" or "the first glyph in the list", so both cases go on to
// findGlyph, which tells them apart.
TypefaceGlyphInfo* Typeface::lookUpGlyph(int character)
{
    if (character >= 1 && character <= 127 && lookupTable[character] > 0)
    {
        const int index = lookupTable[character];
        return index < glyphs.size() ? glyphs[index] : nullptr;
    }

    auto* g = findGlyph(character);

    // The hook returns nothing, so a glyph it adds has to be searched for again.
    if (g == nullptr && fullyPopulated == 0)
    {
        addSystemGlyph(character);
        g = findGlyph(character);
    }

    return g;
}

TypefaceGlyphInfo* Typeface::getGlyphInfo(int character)
{
    // A missing glyph falls back to the space (for white space), then to the
    // default character. The fallbacks are looked up directly: data whose
    // default character is itself missing white space must not send the
    // search round in a circle.
    if (auto* g = lookUpGlyph(character))
        return g;

    if (isWhitespaceWideChar((wchar_t) character) && character != ' ')
        if (auto* space = lookUpGlyph(' '))
            return space;

    // The default character was just looked up under its own number and not found, so a further
    // search for it would fail as well.
    if (character == defaultCharacter)
        return nullptr;

    if (auto* g = lookUpGlyph(defaultCharacter))
        return g;

    // Reached when the default character has no glyph either. If it is white space such as a tab,
    // the space is the last candidate.
    if (isWhitespaceWideChar((wchar_t) defaultCharacter) && defaultCharacter != ' ')
        return lookUpGlyph(' ');

    return nullptr;
}

// The pointer leads into the glyph itself, so it must not outlive the glyph or the typeface that
// owns it. Null means that no fallback was found either.
const Path* Typeface::getOutlineForGlyph(int character)
{
    auto* g = getGlyphInfo(character);
    return g != nullptr ? &g->outline : nullptr;
}

// Characters of zero or below, and characters for which even the fallbacks fail, take up no room.
float Typeface::getSpacingBetween(int character, int nextCharacter)
{
    if (character <= 0)
        return 0.0f;

    auto* g = getGlyphInfo(character);
    return g != nullptr ? g->getHorizontalSpacing(nextCharacter) : 0.0f;
}

// Adds up the advances unscaled and applies widthScale to the sum. For "AB" with x 10,
// extraSpacing 1, widthScale 2 and advances of 0.5 and 0.6, the positions are 11, 13 and 15.2: the
// first is 10 + 1, the second 10 + 2 * 1 + 2 * 0.5, the third 10 + 3 * 1 + 2 * 1.1.
float* Typeface::getGlyphPositions(const String& text, float x, float widthScale, float extraSpacing)
{
    const int length = text.length();
    auto* positions = static_cast<float*>(std::malloc(sizeof(float) * (size_t) (length + 1)));

    if (positions == nullptr)
        throw std::bad_alloc();

    // One position per byte: the bytes of a UTF-8 character all stand at
    // its start, and the byte after it holds the next character's start.
    const char* chars = text.toCString();
    float sum = 0.0f;
    positions[0] = x + extraSpacing;

    uint32 character = 0;
    int i = 0;
    int characters = 0;
    // For an empty text the loop is skipped and the block holds the starting position alone.
    int size = length > 0 ? utf8::decode(chars, length, 0, character) : 0;

    while (i < length)
    {
        const int end = i + size;
        uint32 next = 0;
        // Decoding one character ahead supplies the kerning partner. After the last character next
        // stays 0, so no pair is applied.
        const int nextSize = end < length ? utf8::decode(chars, length, end, next) : 0;
        sum += getSpacingBetween((int) character, (int) next);
        ++characters;

        // A two-byte character at byte 3 copies position 3 to byte 4, and byte 5 receives the
        // start of the next character.
        for (int b = i + 1; b < end; ++b)
            positions[b] = positions[i];
        positions[end] = x + (float) (characters + 1) * extraSpacing + widthScale * sum;

        i = end;
        character = next;
        size = nextSize;
    }

    return positions;
}

// Bold and italic flip separate groups of bits, so the four styles of one name get four different
// hashes.
int Typeface::hashCode() const noexcept
{
    int h = name.hashCode();

    if (bold != 0)
        h ^= 0xF0000;
    if (italic != 0)
        h ^= 0xF00000;
    if (fullyPopulated != 0)
        h ^= 0xFFFF;

    return h;
}

// If the backend cannot list the families, the result is an empty array and no error is raised.
StringArray Typeface::findAllTypefaceNames()
{
    StringArray result;
    std::vector<std::string> names;

    if (platform::fonts::getBackend().listFamilies(names))
        for (const auto& n : names)
            result.add(String(n.c_str()));

    return result;
}

// The names are fixed and are not checked against the families that findAllTypefaceNames reports.
void Typeface::getDefaultFontNames(String& sansSerif, String& serif, String& monospaced)
{
    sansSerif = "Verdana";
    serif = "Times";
    monospaced = "Courier";
}

void Typeface::addSystemGlyph(int) {}

} // namespace VOKA
