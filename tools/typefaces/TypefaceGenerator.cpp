// Writes the built-in typeface data: four compressed typeface blocks (plain,
// italic, bold, bold italic) for the characters 30 to 255, converted from the
// DejaVu Sans outlines with FreeType, as a C++ source file.
//
//   brevalune_typeface_generator <fontDir> <out.cpp>
//
// Serialised form (little-endian, then zlib-compressed at the default level):
//   name (0-terminated), bold (1 byte), italic (1 byte), ascent (float32),
//   defaultCharacter (int16), glyph count (int32), per glyph: character (int16),
//   width (float32), outline path bytes ('m','l','q','b','c' ... 'e');
//   pair count (int32), per pair: character (int16), next (int16), amount (float32).
// Coordinates are in units of the font height (ascender + descender), y grows
// downwards from the baseline.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int firstCharacter = 30;
constexpr int lastCharacter = 255;
constexpr int defaultCharacter = 31;

struct Writer
{
    std::vector<unsigned char> bytes;

    void byte(int b) { bytes.push_back((unsigned char) b); }
    void int16(int v)
    {
        byte(v & 0xff);
        byte((v >> 8) & 0xff);
    }
    void int32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            byte((int) (((uint32_t) v >> (8 * i)) & 0xff));
    }
    void float32(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        int32((int32_t) u);
    }
    void text(const std::string& s)
    {
        for (char c : s)
            byte((unsigned char) c);
        byte(0);
    }
};

struct OutlineSink
{
    Writer* out;
    float scale;
    bool open = false;

    float x(FT_Pos v) const { return (float) v * scale; }
    float y(FT_Pos v) const { return (float) -v * scale; }
};

int moveTo(const FT_Vector* to, void* user)
{
    auto& s = *static_cast<OutlineSink*>(user);
    if (s.open)
        s.out->byte('c');
    s.out->byte('m');
    s.out->float32(s.x(to->x));
    s.out->float32(s.y(to->y));
    s.open = true;
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    auto& s = *static_cast<OutlineSink*>(user);
    s.out->byte('l');
    s.out->float32(s.x(to->x));
    s.out->float32(s.y(to->y));
    return 0;
}

int conicTo(const FT_Vector* c, const FT_Vector* to, void* user)
{
    auto& s = *static_cast<OutlineSink*>(user);
    s.out->byte('q');
    s.out->float32(s.x(c->x));
    s.out->float32(s.y(c->y));
    s.out->float32(s.x(to->x));
    s.out->float32(s.y(to->y));
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto& s = *static_cast<OutlineSink*>(user);
    s.out->byte('b');
    s.out->float32(s.x(c1->x));
    s.out->float32(s.y(c1->y));
    s.out->float32(s.x(c2->x));
    s.out->float32(s.y(c2->y));
    s.out->float32(s.x(to->x));
    s.out->float32(s.y(to->y));
    return 0;
}

FT_UInt glyphIndexFor(FT_Face face, int character)
{
    // characters 30, 31 and the C1 controls have no glyph: they get the
    // font's missing-glyph box, which is also what the default character shows
    return FT_Get_Char_Index(face, (FT_ULong) character);
}

bool serialiseFace(FT_Library library, const std::string& path, const std::string& name,
                   std::vector<unsigned char>& compressed, int& numPairsOut)
{
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
    {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return false;
    }

    const int ascender = face->ascender;
    const int descender = -face->descender;
    const float scale = 1.0f / (float) (ascender + descender);

    Writer w;
    w.text(name);
    w.byte(0); // the style lives in which block this is, not in the flags
    w.byte(0);
    w.float32((float) ascender * scale);
    w.int16(defaultCharacter);
    w.int32(lastCharacter - firstCharacter + 1);

    FT_Outline_Funcs funcs {};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;

    for (int c = firstCharacter; c <= lastCharacter; ++c)
    {
        const FT_UInt index = glyphIndexFor(face, c);

        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        {
            std::fprintf(stderr, "cannot load glyph %d of %s\n", c, path.c_str());
            FT_Done_Face(face);
            return false;
        }

        w.int16(c);
        w.float32((float) face->glyph->metrics.horiAdvance * scale);

        OutlineSink sink { &w, scale };
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0)
        {
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
            if (sink.open)
                w.byte('c');
        }
        w.byte('e');
    }

    struct Pair
    {
        int first, second;
        float amount;
    };
    std::vector<Pair> pairs;

    if (FT_HAS_KERNING(face))
    {
        for (int a = firstCharacter; a <= lastCharacter; ++a)
        {
            const FT_UInt ia = FT_Get_Char_Index(face, (FT_ULong) a);
            if (ia == 0)
                continue;

            for (int b = firstCharacter; b <= lastCharacter; ++b)
            {
                const FT_UInt ib = FT_Get_Char_Index(face, (FT_ULong) b);
                FT_Vector k;
                if (ib != 0 && FT_Get_Kerning(face, ia, ib, FT_KERNING_UNSCALED, &k) == 0 && k.x != 0)
                    pairs.push_back({ a, b, (float) k.x * scale });
            }
        }
    }

    w.int32((int32_t) pairs.size());
    for (const auto& p : pairs)
    {
        w.int16(p.first);
        w.int16(p.second);
        w.float32(p.amount);
    }

    numPairsOut = (int) pairs.size();
    FT_Done_Face(face);

    uLongf size = compressBound((uLong) w.bytes.size());
    compressed.resize(size);
    if (compress2(compressed.data(), &size, w.bytes.data(), (uLong) w.bytes.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;

    compressed.resize(size);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <DejaVu font folder> <output .cpp>\n", argv[0]);
        return 2;
    }

    const std::string dir = argv[1];

    struct Style
    {
        const char* file;
        const char* name;
        const char* symbol;
    };
    const Style styles[] = {
        { "DejaVuSans.ttf", "Verdana", "plain" },
        { "DejaVuSans-Oblique.ttf", "Verdana Italic", "italic" },
        { "DejaVuSans-Bold.ttf", "Verdana Bold", "bold" },
        { "DejaVuSans-BoldOblique.ttf", "Verdana Bold Italic", "boldItalic" },
    };

    FT_Library library;
    if (FT_Init_FreeType(&library) != 0)
        return 1;

    std::string source = "// Generated by tools/typefaces/TypefaceGenerator.cpp from the DejaVu Sans fonts\n"
                         "// (Bitstream Vera derived, free licence). Do not edit: run the generator again.\n\n"
                         "#include \"library/graphics/BuiltInTypefaceData.h\"\n\n"
                         "namespace VOKA::BuiltInTypefaceData\n{\n";

    for (const auto& style : styles)
    {
        std::vector<unsigned char> data;
        int numPairs = 0;
        if (!serialiseFace(library, dir + "/" + style.file, style.name, data, numPairs))
        {
            FT_Done_FreeType(library);
            return 1;
        }

        std::fprintf(stderr, "%s: %d bytes, %d kerning pairs\n", style.name, (int) data.size(), numPairs);

        source += "\nconst unsigned char ";
        source += style.symbol;
        source += "[] = {";
        for (size_t i = 0; i < data.size(); ++i)
        {
            if (i % 20 == 0)
                source += "\n    ";
            source += std::to_string((int) data[i]);
            source += ",";
        }
        source += "\n};\nconst int ";
        source += style.symbol;
        source += "Size = (int) sizeof (";
        source += style.symbol;
        source += ");\n";
    }

    source += "\n} // namespace VOKA::BuiltInTypefaceData\n";
    FT_Done_FreeType(library);

    FILE* f = std::fopen(argv[2], "wb");
    if (f == nullptr)
        return 1;
    const bool ok = std::fwrite(source.data(), 1, source.size(), f) == source.size();
    return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
