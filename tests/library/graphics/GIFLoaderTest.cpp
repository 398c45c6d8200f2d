/*
 * Checks the GIF decoder against two references: giflib, which decodes the same bytes
 * independently, and pixel values worked out by hand. Input comes either from giflib's encoder,
 * filled with pseudo-random pixels, or from a small byte builder that can also produce malformed
 * files. Both give a byte vector, which load() decodes and expectSameAsGiflib() compares for size,
 * alpha flag and pixels. Palette colours are computed from the index, so a test can state an
 * expected pixel without keeping a table. Damaged files are checked directly, because there the
 * loader's own choice between a blank image and no image is what counts.
 */
#include "library/core/MemoryInputStream.h"
#include "library/graphics/GIFLoader.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageFileFormat.h"

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <vector>

using namespace VOKA;

namespace
{
using Bytes = std::vector<uint8>;

// The factors are odd, so within 0 to 255 each channel takes a different value for each index and
// a wrong index always shows as a wrong colour. Index 1 gives 0xff04070a. No index gives opaque
// black, so black can stand for "not decoded" in the tests below.
uint32 globalColour(int i)
{
    return 0xff000000u | (uint32) (((i * 3 + 1) & 255) << 16 | ((i * 5 + 2) & 255) << 8 | ((i * 7 + 3) & 255));
}
// Green is fixed at 0x11, which keeps these colours apart from the global ones: index 1 gives
// 0xffc71101 here. Mixing up the two tables therefore shows in the pixel value.
uint32 localColour(int i) { return 0xff000000u | (uint32) (((200 - i) & 255) << 16 | 0x1100u | (uint32) (i & 255)); }

/** Packs LZW codes as a decoder reads them: the width grows as entries are
        added, and resets at each clear code. */
Bytes packCodes(const std::vector<int>& codes, int minCodeSize, int subBlockSize = 255)
{
    // Codes below clear are palette indices, and the first free table entry is clear + 2. With a
    // minimum code size of 2, clear is 4, end is 5, entries start at 6 and codes start 3 bits
    // wide.
    const int clear = 1 << minCodeSize, end = clear + 1;
    int width = minCodeSize + 1, next = clear + 2;
    bool first = true;

    Bytes packed;
    uint32 accumulator = 0;
    int bits = 0;

    for (int code : codes)
    {
        // Codes are packed from the lowest bit upwards. At most 7 bits are left over from the
        // previous code and a code has at most 12, so 32 bits are enough.
        accumulator |= (uint32) code << bits;
        bits += width;

        while (bits >= 8)
        {
            packed.push_back((uint8) accumulator);
            accumulator >>= 8;
            bits -= 8;
        }

        if (code == clear)
        {
            width = minCodeSize + 1;
            next = clear + 2;
            first = true;
        }
        else if (code != end)
        {
            // The first code after a clear has no predecessor and so defines no entry; each later
            // one defines one. The width grows once the next free entry no longer fits: with 3-bit
            // codes, the third code after a clear moves next from 7 to 8 and the following code
            // takes 4 bits. At 12 bits the width stays put.
            if (first)
                first = false;
            else if (next < 4096 && ++next >= (1 << width) && width < 12)
                ++width;
        }
    }

    if (bits > 0)
        packed.push_back((uint8) accumulator);

    Bytes blocks;
    for (size_t i = 0; i < packed.size(); i += (size_t) subBlockSize)
    {
        // The length must fit in one byte, so subBlockSize has to lie between 1 and 255; zero
        // would keep this loop from advancing. The final zero-length block marks the end of the
        // data, even when there are no codes.
        const size_t n = std::min((size_t) subBlockSize, packed.size() - i);
        blocks.push_back((uint8) n);
        blocks.insert(blocks.end(), packed.begin() + (long) i, packed.begin() + (long) (i + n));
    }

    blocks.push_back(0);
    return blocks;
}

/** Literal codes for a run of palette indices, cleared often enough to
        keep the table small. */
std::vector<int> literalCodes(const std::vector<int>& indices, int minCodeSize, bool withEnd = true)
{
    const int clear = 1 << minCodeSize;
    std::vector<int> codes { clear };

    for (size_t i = 0; i < indices.size(); ++i)
    {
        // A run of 1000 literals adds 999 entries. Even with 8-bit indices that ends at 258 + 999
        // = 1257, well short of the 4096 limit. Index 0 is left out because the list already
        // starts with a clear.
        if (i > 0 && i % 1000 == 0)
            codes.push_back(clear);
        codes.push_back(indices[i]);
    }

    if (withEnd)
        codes.push_back(clear + 1);

    return codes;
}

// Appends GIF blocks to bytes in the order of the calls and checks nothing, so tests can leave out
// the trailer, put blocks in the wrong place or push raw bytes in between. The constructor writes
// the header and the global palette, 13 bytes plus 3 per colour.
struct GifBuilder
{
    Bytes bytes;

    GifBuilder(int screenW, int screenH, int globalBits, const char* signature = "GIF89a")
    {
        bytes.insert(bytes.end(), signature, signature + 6);
        put16(screenW);
        put16(screenH);
        // The low bits hold the palette size as an exponent: globalBits 2 gives 0x82 and 2 << 2 =
        // 8 colours. A negative value clears the flag, and no palette follows.
        bytes.push_back(globalBits >= 0 ? (uint8) (0x80 | globalBits) : 0);
        bytes.push_back(0);
        bytes.push_back(0);
        if (globalBits >= 0)
            putPalette(2 << globalBits, globalColour);
    }

    void put16(int v)
    {
        bytes.push_back((uint8) v);
        bytes.push_back((uint8) (v >> 8));
    }

    void putPalette(int n, uint32 (*colour)(int))
    {
        for (int i = 0; i < n; ++i)
        {
            const uint32 c = colour(i);
            bytes.push_back((uint8) (c >> 16));
            bytes.push_back((uint8) (c >> 8));
            bytes.push_back((uint8) c);
        }
    }

    // With the default length this is a regular control block, with the transparent index in its
    // fourth byte. A length of 2 keeps the flag but drops the index. A length of 0 writes two zero
    // bytes, the first already ending the block and the second left lying before the next one.
    void graphicControl(bool transparent, int index, int length = 4)
    {
        const uint8 block[4] = { (uint8) (transparent ? 1 : 0), 0, 0, (uint8) index };
        bytes.push_back('!');
        bytes.push_back(0xf9);
        bytes.push_back((uint8) length);
        bytes.insert(bytes.end(), block, block + std::min(length, 4));
        for (int i = 4; i < length; ++i)
            bytes.push_back(0);
        bytes.push_back(0);
    }

    void comment()
    {
        // Two sub-blocks of 3 and 2 bytes, so a reader has to follow the chain of lengths up to
        // the zero instead of skipping just one block.
        const uint8 block[] = { '!', 0xfe, 3, 'a', 'b', 'c', 2, 'd', 'e', 0 };
        bytes.insert(bytes.end(), block, block + sizeof(block));
    }

    // Writes a 10-byte descriptor, an optional local palette, the code size and the packed codes.
    // The palette size and minCodeSize are independent, so the codes may name indices that have no
    // colour.
    void image(int w, int h, bool interlaced, const std::vector<int>& codes, int minCodeSize, int localBits = -1,
               int subBlockSize = 255)
    {
        bytes.push_back(',');
        put16(0);
        put16(0);
        put16(w);
        put16(h);
        bytes.push_back((uint8) ((interlaced ? 0x40 : 0) | (localBits >= 0 ? 0x80 | localBits : 0)));
        if (localBits >= 0)
            putPalette(2 << localBits, localColour);
        bytes.push_back((uint8) minCodeSize);
        const Bytes data = packCodes(codes, minCodeSize, subBlockSize);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }

    void trailer() { bytes.push_back(';'); }
};

// Takes ownership of the decoder's result; null means that the file was refused or held no image.
// The returned image may be blank or partly filled when the data was damaged.
std::unique_ptr<Image> load(const Bytes& bytes)
{
    MemoryInputStream stream(bytes.data(), (int64) bytes.size(), false);
    GIFImageFormat format;
    return std::unique_ptr<Image>(format.decodeImage(stream));
}

// The i / 5 term shifts the sequence every five pixels, so that it doesn't simply repeat. With 4
// colours it starts 0, 3, 2, 1, 0, 0, 3, 2.
std::vector<int> indexPattern(int count, int colours)
{
    std::vector<int> v;
    for (int i = 0; i < count; ++i)
        v.push_back((i * 7 + i / 5) % colours);
    return v;
}

//==============================================================================
// giflib as the oracle

struct Reader
{
    const Bytes* data;
    size_t position;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* reader = static_cast<Reader*>(gif->UserData);
    // Clamping to what is left keeps position within the vector, so the subtraction can't wrap. At
    // the end of the data a short count goes back, which giflib takes as a read error.
    const size_t n = std::min((size_t) length, reader->data->size() - reader->position);
    std::memcpy(buffer, reader->data->data() + reader->position, n);
    reader->position += n;
    return (int) n;
}

int writeToMemory(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

/** The first image's pixels as 0xAARRGGBB, as giflib decodes them. */
bool giflibDecode(const Bytes& bytes, std::vector<uint32>& pixels, int& w, int& h, bool& transparent)
{
    Reader reader { &bytes, 0 };
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    if (gif == nullptr)
        return false;

    // DGifSlurp reads the whole file and puts interlaced rows into display order, so the raster
    // can be walked from top to bottom. A failure still has to reach DGifCloseFile below, which
    // frees the handle.
    const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;

    if (ok)
    {
        const SavedImage& image = gif->SavedImages[0];
        const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        GraphicsControlBlock gcb {};
        // Preset because the lookup below leaves the block alone when the image has no graphic
        // control extension. The constant is negative, so then no raster byte can match it.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, 0, &gcb);

        w = image.ImageDesc.Width;
        h = image.ImageDesc.Height;
        transparent = gcb.TransparentColor != NO_TRANSPARENT_COLOR;
        pixels.assign((size_t) w * (size_t) h, 0);

        for (size_t i = 0; i < pixels.size(); ++i)
        {
            const int index = image.RasterBits[i];
            // Such pixels stay 0, fully transparent. For an index without a colour the loader
            // gives opaque black or falls back to the global table instead, so the tests of those
            // cases compare against fixed colours and not against this function.
            if (index == gcb.TransparentColor || map == nullptr || index >= map->ColorCount)
                continue;
            const GifColorType& c = map->Colors[index];
            pixels[i] = 0xff000000u | (uint32) c.Red << 16 | (uint32) c.Green << 8 | c.Blue;
        }
    }

    DGifCloseFile(gif, &error);
    return ok;
}

/** A GIF written by giflib's encoder. */
Bytes giflibEncode(int w, int h, int colourBits, bool interlaced, int transparentIndex, unsigned seed)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToMemory, &error);
    const int colours = 1 << colourBits;
    ColorMapObject* map = GifMakeMapObject(colours, nullptr);
    for (int i = 0; i < colours; ++i)
        map->Colors[i] = { (GifByteType) (i * 13 + seed), (GifByteType) (i * 29), (GifByteType) (255 - i) };

    // The version goes out with the screen descriptor, so it has to be set first. True selects
    // GIF89a, the version that has graphic control extensions.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, colourBits, 0, map);

    if (transparentIndex >= 0)
    {
        GraphicsControlBlock gcb {};
        gcb.TransparentColor = transparentIndex;
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        // Written before the image descriptor because a control block applies to the image that
        // follows it.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }

    EGifPutImageDesc(gif, 0, 0, w, h, interlaced, nullptr);

    std::vector<int> order;
    if (interlaced)
    {
        // giflib stores the lines in the order it is given them, interlaced or not, so the rows
        // must be passed in pass order here. For a height of 8 that is 0, 4, 2, 6, 1, 3, 5, 7.
        const int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < h; y += steps[pass])
                order.push_back(y);
    }
    else
    {
        for (int y = 0; y < h; ++y)
            order.push_back(y);
    }

    std::vector<GifPixelType> line((size_t) w);
    // Derived from the seed alone, so a failing case gives the same file on every run. The
    // unsigned arithmetic wraps by design.
    unsigned state = seed * 2654435761u + 1;
    for (int y : order)
    {
        for (int x = 0; x < w; ++x)
        {
            // runs and noise, so that the encoder builds long strings too
            if ((x + y) % 9 < 5)
                state = state * 1103515245u + 12345u;
            line[(size_t) x] = (GifPixelType) (((state >> 16) + (unsigned) (y & 1)) % (unsigned) colours);
        }
        EGifPutLine(gif, line.data(), w);
    }

    GifFreeMapObject(map);
    // Closing writes the trailer through the callback, so out is complete only after this call.
    EGifCloseFile(gif, &error);
    return out;
}

// The ASSERT macros return from this helper only; the calling test goes on after a failure. Sizes
// are asserted before the pixel loop because expected is indexed by giflib's width.
void expectSameAsGiflib(const Bytes& bytes, const char* what)
{
    std::vector<uint32> expected;
    int w = 0, h = 0;
    bool transparent = false;
    ASSERT_TRUE(giflibDecode(bytes, expected, w, h, transparent)) << what;

    const auto image = load(bytes);
    ASSERT_NE(image, nullptr) << what;
    ASSERT_EQ(image->getWidth(), w) << what;
    ASSERT_EQ(image->getHeight(), h) << what;
    EXPECT_EQ(image->hasAlphaChannel(), transparent) << what;

    // Counts only pixels that differ, since the increment sits behind the comparison. The first
    // three are reported, so a wholly wrong image doesn't flood the log.
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image->getPixelAt(x, y).getARGB() != expected[(size_t) (y * w + x)] && mismatches++ < 3)
                ADD_FAILURE() << what << " (" << x << ", " << y << ")";
}
} // namespace

//==============================================================================
TEST(GIFLoader, DecodesLikeGiflib)
{
    struct Case
    {
        int w, h, bits;
        bool interlaced;
        int transparent;
    };
    // Covers a single pixel, a width above 255 that needs its second byte, and interlacing with
    // and without a transparent index.
    const Case cases[] = {
        { 1, 1, 1, false, -1 }, { 37, 23, 2, false, -1 }, { 64, 64, 8, false, 5 },
        { 13, 8, 4, true, -1 }, { 200, 150, 8, true, 0 }, { 300, 40, 3, false, -1 },
    };

    unsigned seed = 1;
    for (const auto& c : cases)
    {
        const Bytes file = giflibEncode(c.w, c.h, c.bits, c.interlaced, c.transparent, seed++);
        expectSameAsGiflib(file, (std::to_string(c.w) + "x" + std::to_string(c.h)).c_str());
    }
}

TEST(GIFLoader, HandBuiltImagesDecodeLikeGiflib)
{
    GifBuilder tiny(5, 3, 2);
    tiny.comment();
    tiny.image(5, 3, false, literalCodes(indexPattern(15, 8), 3), 3);
    tiny.trailer();
    expectSameAsGiflib(tiny.bytes, "literal codes");

    // codes split over one-byte sub-blocks straddle several blocks each
    GifBuilder split(40, 30, 7);
    split.image(40, 30, false, literalCodes(indexPattern(1200, 256), 8), 8, -1, 1);
    split.trailer();
    expectSameAsGiflib(split.bytes, "one-byte sub-blocks");

    const auto image = load(split.bytes);
    ASSERT_NE(image, nullptr);
    // The last pixel is number 29 * 40 + 39 = 1199, whose index is (8393 + 239) % 256 = 184,
    // giving 0xff299a0b. It comes out right only if no code was lost at any block boundary or at
    // the clear after 1000 literals.
    EXPECT_EQ(image->getPixelAt(39, 29).getARGB(), globalColour(indexPattern(1200, 256)[1199]));
}

TEST(GIFLoader, StringCodesAndTableGrowth)
{
    // clear, 1, 1, 6 (= "1 1", defined by the pair before), 8 (the entry being defined: KwKwK), 2
    GifBuilder gif(8, 1, 1);
    // The first four codes take 3 bits each. Code 6 brings the next free entry to 8, so the last
    // three take 4 bits, which makes 24 bits or the bytes 4c 8c 52. The strings have lengths 1, 1,
    // 2, 3 and 1, filling the 8 pixels exactly.
    gif.image(8, 1, false, { 4, 1, 1, 6, 8, 2, 5 }, 2);
    gif.trailer();
    expectSameAsGiflib(gif.bytes, "strings");

    const auto image = load(gif.bytes);
    ASSERT_NE(image, nullptr);
    // 1 | 1 | 1 1 | 1 1 1 | 2
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(image->getPixelAt(x, 0).getARGB(), globalColour(1)) << x;
    EXPECT_EQ(image->getPixelAt(7, 0).getARGB(), globalColour(2));
}

TEST(GIFLoader, InterlacedRowOrder)
{
    for (int height : { 8, 3 })
    {
        // file row k is filled with index k
        std::vector<int> indices;
        for (int k = 0; k < height; ++k)
            for (int x = 0; x < 4; ++x)
                indices.push_back(k);

        GifBuilder gif(4, height, 3);
        gif.image(4, height, true, literalCodes(indices, 3), 3);
        gif.trailer();

        const auto image = load(gif.bytes);
        ASSERT_NE(image, nullptr);

        // With 3 rows the second pass, which starts at row 4, is empty. A decoder must pass over
        // it and go on with row 2, then row 1.
        const std::vector<int> order =
            height == 8 ? std::vector<int> { 0, 4, 2, 6, 1, 3, 5, 7 } : std::vector<int> { 0, 2, 1 };
        for (int k = 0; k < height; ++k)
            EXPECT_EQ(image->getPixelAt(2, order[(size_t) k]).getARGB(), globalColour(k)) << height << " " << k;

        expectSameAsGiflib(gif.bytes, "interlaced");
    }
}

TEST(GIFLoader, TransparencyComesFromAPrecedingControlBlock)
{
    const std::vector<int> indices { 0, 1, 2, 1 };

    GifBuilder withAlpha(2, 2, 1);
    withAlpha.graphicControl(true, 1);
    withAlpha.image(2, 2, false, literalCodes(indices, 2), 2);
    withAlpha.trailer();

    auto image = load(withAlpha.bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->hasAlphaChannel());
    // The transparent pixel is 0 as a whole, not its palette colour with zero alpha.
    EXPECT_EQ(image->getPixelAt(1, 0).getARGB(), 0u);
    EXPECT_EQ(image->getPixelAt(0, 0).getARGB(), globalColour(0));
    EXPECT_EQ(image->getPixelAt(0, 1).getARGB(), globalColour(2));

    GifBuilder flagOff(2, 2, 1);
    flagOff.graphicControl(false, 1);
    flagOff.image(2, 2, false, literalCodes(indices, 2), 2);
    EXPECT_FALSE(load(flagOff.bytes)->hasAlphaChannel());

    // The block has the flag and a valid index but stands after the image, so it must have no
    // effect on it.
    GifBuilder after(2, 2, 1);
    after.image(2, 2, false, literalCodes(indices, 2), 2);
    after.graphicControl(true, 1);
    after.trailer();
    EXPECT_FALSE(load(after.bytes)->hasAlphaChannel());

    // a control block too short to hold the index does not make the image transparent
    GifBuilder shortBlock(2, 2, 1);
    shortBlock.graphicControl(true, 1, 2);
    shortBlock.image(2, 2, false, literalCodes(indices, 2), 2);
    image = load(shortBlock.bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->hasAlphaChannel());
    EXPECT_EQ(image->getPixelAt(1, 0).getARGB(), globalColour(1));

    // an empty control block is only the terminator: what follows is still read
    GifBuilder empty(2, 2, 1);
    empty.graphicControl(false, 0, 0);
    empty.image(2, 2, false, literalCodes(indices, 2), 2);
    ASSERT_NE(load(empty.bytes), nullptr);
}

TEST(GIFLoader, TruncatedDataKeepsThePartialImage)
{
    GifBuilder gif(4, 4, 1);
    gif.image(4, 4, false, literalCodes(indexPattern(16, 4), 2), 2, -1, 3);
    const Bytes full = gif.bytes;

    // cut inside the code stream: no end code, no terminator, no trailer
    const Bytes cut(full.begin(), full.end() - 6);
    const auto image = load(cut);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixelAt(0, 0).getARGB(), globalColour(indexPattern(16, 4)[0]));
    EXPECT_EQ(image->getPixelAt(3, 3).getARGB(), 0xff000000u); // never decoded: black

    // the code size byte is missing: the image is still there, blank
    GifBuilder noData(3, 3, 1);
    noData.bytes.push_back(',');
    noData.put16(0);
    noData.put16(0);
    noData.put16(3);
    noData.put16(3);
    noData.bytes.push_back(0);
    const auto blank = load(noData.bytes);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->getPixelAt(1, 1).getARGB(), 0xff000000u);
}

TEST(GIFLoader, StreamStructure)
{
    const std::vector<int> indices = indexPattern(4, 4);

    struct Case
    {
        const char* name;
        // Builds the file only when the case runs. The lambdas refer to indices above, which
        // outlives the list.
        std::function<Bytes()> make;
        bool expectImage;
    };
    const std::vector<Case> cases = {
        { "zero width screen",
          [&] {
              // The 2 x 2 image is valid in itself; the empty screen alone must lead to the
              // refusal.
              GifBuilder g(0, 10, 1);
              g.image(2, 2, false, literalCodes(indices, 2), 2);
              return g.bytes;
          },
          false },
        { "trailer first",
          [&] {
              GifBuilder g(2, 2, 1);
              g.trailer();
              g.image(2, 2, false, literalCodes(indices, 2), 2);
              return g.bytes;
          },
          false },
        { "bad signature",
          [&] {
              GifBuilder g(2, 2, 1, "GIF90a");
              g.image(2, 2, false, literalCodes(indices, 2), 2);
              return g.bytes;
          },
          false },
        { "GIF87a",
          [&] {
              GifBuilder g(2, 2, 1, "GIF87a");
              g.image(2, 2, false, literalCodes(indices, 2), 2);
              return g.bytes;
          },
          true },
        { "junk between blocks",
          [&] {
              GifBuilder g(2, 2, 1);
              g.bytes.push_back('x');
              g.bytes.push_back(0);
              g.comment();
              g.image(2, 2, false, literalCodes(indices, 2), 2);
              return g.bytes;
          },
          true },
        { "ends in an extension",
          [&] {
              GifBuilder g(2, 2, 1);
              g.bytes.push_back('!');
              g.bytes.push_back(0xfe);
              // Announces 9 bytes but only one follows, so skipping the extension has to stop at
              // the end of the stream.
              g.bytes.push_back(9);
              g.bytes.push_back('a');
              return g.bytes;
          },
          false },
        { "no image",
          [&] {
              GifBuilder g(2, 2, 1);
              return g.bytes;
          },
          false },
    };

    for (const auto& c : cases)
    {
        const auto image = load(c.make());
        EXPECT_EQ(image != nullptr, c.expectImage) << c.name;
    }
}

TEST(GIFLoader, FirstOfTwoImagesAndLocalColours)
{
    GifBuilder gif(2, 1, 2);                                 // global: 8 colours
    gif.image(2, 1, false, literalCodes({ 1, 5 }, 3), 3, 0); // local: 2 colours
    gif.image(2, 1, false, literalCodes({ 2, 2 }, 3), 3);
    gif.trailer();

    const auto image = load(gif.bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixelAt(0, 0).getARGB(), localColour(1));
    EXPECT_EQ(image->getPixelAt(1, 0).getARGB(), globalColour(5)); // beyond the local table
}

TEST(GIFLoader, MissingColourTablesGiveBlack)
{
    GifBuilder none(2, 1, -1);
    none.image(2, 1, false, literalCodes({ 1, 3 }, 2), 2);
    auto image = load(none.bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixelAt(0, 0).getARGB(), 0xff000000u);

    GifBuilder small(2, 1, 0); // two colours, index 3 has none
    small.image(2, 1, false, literalCodes({ 1, 3 }, 2), 2);
    image = load(small.bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixelAt(0, 0).getARGB(), globalColour(1));
    EXPECT_EQ(image->getPixelAt(1, 0).getARGB(), 0xff000000u);
}

TEST(GIFLoader, HostileCodeStreams)
{
    // code sizes past 8 would index beyond the palette and (past 11) the tables
    for (int codeSize : { 0, 1, 9, 11, 12, 15 })
    {
        GifBuilder gif(4, 4, 1);
        gif.image(4, 4, false, literalCodes(indexPattern(16, 4), 2), 2);
        const size_t codeSizeByte = 13 + 12 + 10; // header, 4 colours, descriptor
        // Makes sure that the offset, 13 + 12 + 10 = 35, really hits the code size. If the
        // builder's layout changed, the loop would otherwise corrupt some other byte.
        ASSERT_EQ(gif.bytes[codeSizeByte], 2);
        gif.bytes[codeSizeByte] = (uint8) codeSize;
        EXPECT_EQ(load(gif.bytes), nullptr) << codeSize;
    }

    struct Case
    {
        const char* name;
        // Each code must fit the width packCodes has reached by then. 7 is the largest that fits
        // in 3 bits; 14 works because the three literals before it have widened the codes to 4
        // bits, while the next free entry is only 8.
        std::vector<int> codes;
        int pixelsDecoded;
    };
    const Case cases[] = {
        { "first code is the end code", { 4, 5, 1, 1 }, 0 },
        { "first code is beyond the table", { 4, 7, 1, 1 }, 0 },
        { "repeated clears are skipped", { 4, 4, 4, 2, 3, 5 }, 2 },
        { "a code past the next free entry", { 4, 1, 2, 2, 14, 1, 1 }, 3 },
        { "first code after a clear in the stream", { 4, 1, 4, 6, 1 }, 1 },
    };

    for (const auto& c : cases)
    {
        GifBuilder gif(8, 1, 1);
        gif.image(8, 1, false, c.codes, 2);
        gif.trailer();
        const auto image = load(gif.bytes);
        ASSERT_NE(image, nullptr) << c.name;

        int decoded = 0;
        // Counts the leading pixels that aren't black. This works because no palette colour is
        // black, and it shows that decoding stops at the bad code but keeps what came before.
        while (decoded < 8 && image->getPixelAt(decoded, 0).getARGB() != 0xff000000u)
            ++decoded;
        EXPECT_EQ(decoded, c.pixelsDecoded) << c.name;
    }
}

TEST(GIFLoader, HugeImagesAreRefused)
{
    GifBuilder gif(10, 10, 1);
    // 65535 is the largest size the format can state and makes about 4.29 billion pixels, more
    // than a signed 32-bit count holds. The screen is only 10 x 10, so the image's own size has to
    // be checked.
    gif.image(65535, 65535, false, literalCodes({ 1, 2, 3 }, 2), 2);
    EXPECT_EQ(load(gif.bytes), nullptr);
}
