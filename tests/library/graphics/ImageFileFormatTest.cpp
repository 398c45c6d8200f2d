/*
 * Builds PNG and JPEG files in memory with libpng and libjpeg, loads them through ImageFileFormat
 * and compares the decoded pixels with values obtained another way. For PNG, writePNG and
 * expectedPixel both draw on sample(), so the encoder's input and the expected output stay in
 * step. JPEG is lossy, so there the reference is a second decode of the same bytes by libjpeg
 * itself. Other tests cut, patch or hand-assemble files to pin down which damage gives a null
 * image and which gives a partly filled one.
 */
#include "library/core/File.h"
#include "library/core/MemoryInputStream.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageFileFormat.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <png.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
using Bytes = std::vector<uint8>;

//==============================================================================
// PNG fixtures written with libpng from known samples

struct PNGSpec
{
    const char* name;
    int colourType;
    // Bits per sample, not per pixel: 16-bit RGBA takes 64 bits a pixel. Depths below 8 are
    // packed, several samples to a byte.
    int bitDepth;
    bool interlaced;
    bool transparency; // a tRNS chunk
};

/** Sample c of pixel (x, y), in the file's own bit depth. */
int sample(const PNGSpec& spec, int x, int y, int c)
{
    const int maxValue = (1 << spec.bitDepth) - 1;

    // A palette sample is an index, kept in 0 to 3 because the palette has four entries; it
    // therefore also fits a 2-bit file. Pixel (2, 1) gives (2 + 3) % 4 = 1.
    if (spec.colourType == PNG_COLOR_TYPE_PALETTE)
        return (x + y * 3) % 4;

    // Each axis and the channel have their own step, so swapped coordinates or channels show up as
    // wrong values: (1, 0) channel 0 is 37, (0, 1) channel 0 is 71 and (0, 0) channel 1 is 53.
    const int v8 = (x * 37 + y * 71 + c * 53) & 255;

    if (spec.bitDepth == 16)
        return v8 * 257; // stripping to 8 bits gives v8 back

    if (spec.bitDepth < 8)
        return (x + y + c) & maxValue;

    return v8;
}

const png_color palette[4] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 10, 20, 30 } };
// A tRNS chunk may be shorter than the palette; entries without a value are opaque. Here index 0
// is transparent, index 1 is half transparent, and 2 and 3 keep alpha 255. The length is repeated
// in writePNG and expectedPixel, so change all three together.
const png_byte paletteAlpha[2] = { 0, 128 };

int channelsOf(int colourType)
{
    switch (colourType)
    {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        // Palette files land here: one index per pixel, whatever the colour behind it.
        default: return 1;
    }
}

void appendToVector(png_structp png, png_bytep data, png_size_t length)
{
    // The pointer is the one given to png_set_write_fn, so it must be a Bytes that outlives the
    // write struct. libpng calls this many times, each time with the next piece of the file.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Must be passed even though a vector needs no flushing: given a null flush function, libpng falls
// back to one that treats the io pointer as a FILE*.
void noFlush(png_structp) {}

Bytes writePNG(const PNGSpec& spec, int w, int h, int compression = 6, size_t chunkSize = 8192)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendToVector, noFlush);
    png_set_compression_level(png, compression);
    // This buffer bounds the data in one IDAT chunk, so a small value spreads the image over many
    // chunks. It has to be set before any row is compressed.
    png_set_compression_buffer_size(png, chunkSize);
    png_set_IHDR(png, info, (png_uint_32) w, (png_uint_32) h, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    if (spec.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        png_set_PLTE(png, info, palette, 4);
        if (spec.transparency)
            png_set_tRNS(png, info, paletteAlpha, 2, nullptr);
    }
    else if (spec.transparency)
    {
        // The key is compared with the raw samples, before any scaling to 8 bits, and
        // expectedPixel does the same.
        png_color_16 key {}; // sample value 0 in every channel is transparent
        png_set_tRNS(png, info, nullptr, 0, &key);
    }

    // Writes the signature and the chunks set so far. PLTE and tRNS belong before the image data,
    // so they must be set above this call.
    png_write_info(png, info);

    const int channels = channelsOf(spec.colourType);
    // Rounded up to whole bytes: 13 pixels of 2-bit grey need 26 bits, and (26 + 7) / 8 = 4 bytes.
    const size_t rowBytes = ((size_t) w * (size_t) channels * (size_t) spec.bitDepth + 7) / 8;
    std::vector<png_byte> row(rowBytes);
    // Gives 7 for Adam7 and 1 otherwise. Every pass is handed all the full-width rows, and libpng
    // picks out the pixels that belong to the pass.
    const int passes = png_set_interlace_handling(png);

    for (int pass = 0; pass < passes; ++pass)
    {
        for (int y = 0; y < h; ++y)
        {
            // Samples below 8 bits are ORed into place, so bits left from the previous row would
            // corrupt this one.
            std::fill(row.begin(), row.end(), 0);

            for (int x = 0; x < w; ++x)
            {
                for (int c = 0; c < channels; ++c)
                {
                    const int v = sample(spec, x, y, c);
                    const size_t bit = ((size_t) x * (size_t) channels + (size_t) c) * (size_t) spec.bitDepth;

                    if (spec.bitDepth == 16)
                    {
                        // PNG stores 16-bit samples with the high byte first.
                        row[bit / 8] = (png_byte) (v >> 8);
                        row[bit / 8 + 1] = (png_byte) v;
                    }
                    else if (spec.bitDepth == 8)
                    {
                        row[bit / 8] = (png_byte) v;
                    }
                    else
                    {
                        // The leftmost pixel sits in the highest bits. With 2 bits a sample, x = 1
                        // starts at bit 2 and is shifted left by 8 - 2 - 2 = 4.
                        row[bit / 8] |= (png_byte) (v << (8 - spec.bitDepth - (int) (bit % 8)));
                    }
                }
            }

            png_write_row(png, row.data());
        }
    }

    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

/** What a pixel of the fixture must decode to. */
uint32 expectedPixel(const PNGSpec& spec, int x, int y)
{
    auto to8 = [&](int v) {
        if (spec.bitDepth == 16)
            return v >> 8;
        // Stretches the range so that the largest sample becomes 255: a 2-bit 2 gives 2 * 255 / 3
        // = 170. The division is exact because 255 is a multiple of 1, 3 and 15.
        if (spec.bitDepth < 8)
            return v * 255 / ((1 << spec.bitDepth) - 1);
        return v;
    };

    int r, g, b, a = 255;

    switch (spec.colourType)
    {
        case PNG_COLOR_TYPE_PALETTE:
        {
            const int index = sample(spec, x, y, 0);
            r = palette[index].red;
            g = palette[index].green;
            b = palette[index].blue;
            if (spec.transparency && index < 2)
                a = paletteAlpha[index];
            break;
        }
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            r = g = b = to8(sample(spec, x, y, 0));
            if (spec.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
                a = to8(sample(spec, x, y, 1));
            else if (spec.transparency && sample(spec, x, y, 0) == 0)
                a = 0;
            break;
        default:
            r = to8(sample(spec, x, y, 0));
            g = to8(sample(spec, x, y, 1));
            b = to8(sample(spec, x, y, 2));
            // The key makes a pixel transparent only when all three samples equal it; a single
            // zero channel leaves the pixel opaque.
            if (spec.colourType == PNG_COLOR_TYPE_RGB_ALPHA)
                a = to8(sample(spec, x, y, 3));
            else if (spec.transparency && sample(spec, x, y, 0) == 0 && sample(spec, x, y, 1) == 0
                     && sample(spec, x, y, 2) == 0)
                a = 0;
            break;
    }

    return ((uint32) a << 24) | ((uint32) r << 16) | ((uint32) g << 8) | (uint32) b;
}

std::unique_ptr<Image> decode(const Bytes& bytes)
{
    // loadFrom returns a raw pointer that the caller must delete. Owning it at once also covers
    // the early return of a failed ASSERT.
    return std::unique_ptr<Image>(ImageFileFormat::loadFrom(bytes.data(), (int) bytes.size()));
}

//==============================================================================
// JPEG fixtures and the direct libjpeg decode they are checked against

Bytes writeJPEG(int w, int h, int components, bool progressive, bool jfif = true)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // The error manager must be in place before jpeg_create_compress, which can already report
    // errors through it.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and may replace it as the file grows.
    // Pointer and size are final only after jpeg_finish_compress, and the caller frees the buffer.
    jpeg_mem_dest(&cinfo, &buffer, &size);

    cinfo.image_width = (JDIMENSION) w;
    cinfo.image_height = (JDIMENSION) h;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. Quality, the JFIF flag and
    // progression change what this call fills in, so they must come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    cinfo.write_JFIF_header = jfif ? TRUE : FALSE;

    if (progressive)
        jpeg_simple_progression(&cinfo);

    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row((size_t) w * (size_t) components);

    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const int y = (int) cinfo.next_scanline;
        for (int i = 0; i < (int) row.size(); ++i)
            row[(size_t) i] = (JSAMPLE) ((i * 7 + y * 5 + (i % 3) * 60) & 255);
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&cinfo, rows, 1);
    }

    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);

    // Copied before the free, since the bytes still belong to libjpeg's malloc'ed buffer.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

/** RGB rows as libjpeg itself decodes them. */
std::vector<uint8> directJPEGDecode(const Bytes& bytes, int& w, int& h)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), (unsigned long) bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header picks a default output space and jpeg_start_decompress fixes it, so the
    // override has to sit between them. Grey files then come out as three equal channels, which
    // lets one comparison serve both kinds.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);

    // The output size is valid only once jpeg_start_decompress has run.
    w = (int) cinfo.output_width;
    h = (int) cinfo.output_height;
    std::vector<uint8> pixels((size_t) w * (size_t) h * 3);

    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row[1] = { pixels.data() + (size_t) cinfo.output_scanline * (size_t) w * 3 };
        jpeg_read_scanlines(&cinfo, row, 1);
    }

    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// A negative firstRows compares every row; otherwise only that many from the top, though the size
// must match in full either way. A failed ASSERT returns from this helper only, and the calling
// test carries on.
void expectMatchesDirectDecode(const Image& image, const Bytes& bytes, int firstRows = -1)
{
    int w = 0, h = 0;
    const std::vector<uint8> direct = directJPEGDecode(bytes, w, h);
    ASSERT_EQ(image.getWidth(), w);
    ASSERT_EQ(image.getHeight(), h);
    ASSERT_FALSE(image.hasAlphaChannel());

    const int rows = firstRows < 0 ? h : firstRows;
    // Keeps the largest difference of any channel, so a bad image yields one failure with its size
    // instead of one per pixel. A difference of 1 is accepted.
    int worst = 0;

    for (int y = 0; y < rows; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const Colour c = image.getPixelAt(x, y);
            const uint8* d = direct.data() + ((size_t) y * (size_t) w + (size_t) x) * 3;
            worst = std::max(
                { worst, std::abs(c.getRed() - d[0]), std::abs(c.getGreen() - d[1]), std::abs(c.getBlue() - d[2]) });
        }
    }

    EXPECT_LE(worst, 1);
}

/** Builds a marker segment. */
void appendSegment(Bytes& out, uint8 marker, const Bytes& payload)
{
    out.push_back(0xff);
    out.push_back(marker);
    // The length is big-endian and counts its own two bytes but not the marker: a 14-byte payload
    // is written as 0x00 0x10.
    out.push_back((uint8) ((payload.size() + 2) >> 8));
    out.push_back((uint8) (payload.size() + 2));
    out.insert(out.end(), payload.begin(), payload.end());
}
} // namespace

//==============================================================================
TEST(ImageFileFormat, RecognisesFormatsByTheirFirstBytes)
{
    struct Case
    {
        std::string bytes;
        const char* format;
    };
    // Pins where each signature is looked for: GIF at byte 0, PNG at byte 1, JFIF at byte 6,
    // whatever comes before. Three bytes of "GIF" are too few. The explicit length of 10 is needed
    // because the strings contain a zero byte, and the literals are split because the E of "Exif"
    // would otherwise be read as part of the \x10 escape.
    const Case cases[] = {
        { "GIF!", "GIF" },
        { "xPNG", "PNG" },
        { std::string("\xff\xd8\xff\xe0\x00\x10"
                      "JFIF",
                      10),
          "JPEG" },
        { std::string("abcdefJFIF", 10), "JPEG" },
        { std::string("\xff\xd8\xff\xe1\x00\x10"
                      "Exif",
                      10),
          nullptr },
        { "GIF", nullptr },
        { "PNG!", nullptr },
    };

    for (const auto& c : cases)
    {
        MemoryInputStream stream(c.bytes.data(), (int64) c.bytes.size(), false);
        stream.setPosition(0);
        ImageFileFormat* format = ImageFileFormat::findFormatForStream(stream);
        // Detection has to leave the stream where it was, found or not, so that a decoder can
        // start from the same byte.
        EXPECT_EQ(stream.getPosition(), 0) << c.bytes;

        if (c.format == nullptr)
        {
            EXPECT_EQ(format, nullptr) << c.bytes;
        }
        else
        {
            ASSERT_NE(format, nullptr) << c.bytes;
        }

        if (format != nullptr && c.format != nullptr)
        {
            EXPECT_EQ(format->getFormatName(), String(c.format));
        }
    }

    // a position that is not 0 is kept as well
    const std::string data = "..GIF9";
    MemoryInputStream stream(data.data(), (int64) data.size(), false);
    stream.setPosition(2);
    ASSERT_NE(ImageFileFormat::findFormatForStream(stream), nullptr);
    EXPECT_EQ(stream.getPosition(), 2);
}

TEST(ImageFileFormat, MemoryLoadsNeedData)
{
    EXPECT_EQ(ImageFileFormat::loadFrom(nullptr, 100), nullptr);
    // Four bytes are enough to be recognised, as "GIF!" shows above, but they hold no image, so
    // the load must still give null.
    EXPECT_EQ(ImageFileFormat::loadFrom("GIF8", 4), nullptr);
    EXPECT_EQ(ImageFileFormat::loadFrom("not an image at all", 19), nullptr);
}

//==============================================================================
TEST(PNGImageFormat, EveryLayoutDecodesToTheWrittenPixels)
{
    const PNGSpec specs[] = {
        { "rgb8", PNG_COLOR_TYPE_RGB, 8, false, false },
        { "rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false },
        { "palette", PNG_COLOR_TYPE_PALETTE, 8, false, false },
        { "palette2bit+tRNS", PNG_COLOR_TYPE_PALETTE, 2, false, true },
        { "grey8", PNG_COLOR_TYPE_GRAY, 8, false, false },
        { "grey1", PNG_COLOR_TYPE_GRAY, 1, false, false },
        { "grey4+tRNS", PNG_COLOR_TYPE_GRAY, 4, false, true },
        { "greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false },
        { "rgb16", PNG_COLOR_TYPE_RGB, 16, false, false },
        { "rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false },
        { "rgb8+tRNS", PNG_COLOR_TYPE_RGB, 8, false, true },
        { "rgb8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, false },
        { "rgba16 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false },
        { "grey2 interlaced", PNG_COLOR_TYPE_GRAY, 2, true, false },
    };

    for (const auto& spec : specs)
    {
        const int w = 13, h = 11; // odd sizes exercise every interlace pass
        const Bytes file = writePNG(spec, w, h);
        const auto image = decode(file);
        ASSERT_NE(image, nullptr) << spec.name;

        // A tRNS chunk alone calls for an alpha channel, even if no pixel turns out transparent.
        const bool alpha = spec.colourType == PNG_COLOR_TYPE_RGB_ALPHA || spec.colourType == PNG_COLOR_TYPE_GRAY_ALPHA
                           || spec.transparency;
        EXPECT_EQ(image->hasAlphaChannel(), alpha) << spec.name;
        ASSERT_EQ(image->getWidth(), w) << spec.name;
        ASSERT_EQ(image->getHeight(), h) << spec.name;

        // Wrong pixels are all counted, but only the first three are reported, so one broken
        // layout does not flood the log.
        int mismatches = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image->getPixelAt(x, y).getARGB() != expectedPixel(spec, x, y) && mismatches++ < 3)
                    ADD_FAILURE() << spec.name << " (" << x << ", " << y << "): " << std::hex
                                  << image->getPixelAt(x, y).getARGB() << " != " << expectedPixel(spec, x, y);
    }
}

TEST(PNGImageFormat, AgreesWithLibpngsOwnDecode)
{
    const PNGSpec specs[] = {
        { "rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false },
        { "palette+tRNS", PNG_COLOR_TYPE_PALETTE, 8, true, true },
    };

    for (const auto& spec : specs)
    {
        const Bytes file = writePNG(spec, 20, 9);
        // libpng requires this struct to be zeroed and its version set before the read begins.
        png_image direct {};
        direct.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&direct, file.data(), file.size()));
        // Set after the begin call, which fills in the file's own format; the finish call then
        // converts to the one asked for here. The row stride of 0 below means tightly packed rows,
        // as the indexing assumes.
        direct.format = PNG_FORMAT_BGRA;
        std::vector<uint8> pixels(PNG_IMAGE_SIZE(direct));
        ASSERT_TRUE(png_image_finish_read(&direct, nullptr, pixels.data(), 0, nullptr));

        const auto image = decode(file);
        ASSERT_NE(image, nullptr);

        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 20; ++x)
            {
                const uint8* d = pixels.data() + (y * 20 + x) * 4;
                // BGRA bytes are put together by shifts, so the comparison does not depend on the
                // machine's byte order.
                const uint32 word = ((uint32) d[3] << 24) | ((uint32) d[2] << 16) | ((uint32) d[1] << 8) | d[0];
                ASSERT_EQ(image->getPixelAt(x, y).getARGB(), word) << spec.name << " " << x << "," << y;
            }
    }
}

TEST(PNGImageFormat, TruncatedFileKeepsTheRowsRead)
{
    const PNGSpec spec { "rgb8", PNG_COLOR_TYPE_RGB, 8, false, false };
    // Each stored row takes 1 + 40 * 3 = 121 bytes, 4840 in all, so half the file ends near the
    // middle rows: row 2 is well inside it and row 39 far outside.
    const Bytes file = writePNG(spec, 40, 40, 0, 256); // stored, in small chunks: bytes map to rows
    const Bytes cut(file.begin(), file.begin() + (long) (file.size() / 2));

    const auto image = decode(cut);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixelAt(5, 2).getARGB(), expectedPixel(spec, 5, 2));
    EXPECT_EQ(image->getPixelAt(5, 39).getARGB(), 0xff000000u); // never decoded: black, not stale memory
}

TEST(PNGImageFormat, DamagedAndHugeFilesGiveNull)
{
    const PNGSpec spec { "rgb8", PNG_COLOR_TYPE_RGB, 8, false, false };
    Bytes file = writePNG(spec, 8, 8);

    // Ends inside IHDR: 8 signature bytes, 8 of length and type, then only the width.
    Bytes headerOnly(file.begin(), file.begin() + 20);
    EXPECT_EQ(decode(headerOnly), nullptr);

    Bytes badCrc = file;
    // The CRC starts at 8 + 4 + 4 + 13 = 29.
    badCrc[29] ^= 0xff; // inside IHDR's CRC
    EXPECT_EQ(decode(badCrc), nullptr);

    // a header announcing 100000 x 100000 pixels is refused before any pixel buffer
    Bytes huge = writePNG(spec, 1, 1);
    const png_uint_32 side = 100000;
    // IHDR holds the width at bytes 16 to 19 and the height at 20 to 23, high byte first.
    huge[16] = (uint8) (side >> 24);
    huge[17] = (uint8) (side >> 16);
    huge[18] = (uint8) (side >> 8);
    huge[19] = (uint8) side;
    huge[20] = huge[16];
    huge[21] = huge[17];
    huge[22] = huge[18];
    huge[23] = huge[19];
    // A PNG CRC covers the chunk type and data, here 4 + 13 = 17 bytes from offset 12. Without a
    // fresh one the file would fail like badCrc above and the size would not be what is tested.
    const png_uint_32 crc = (png_uint_32) crc32(crc32(0, nullptr, 0), huge.data() + 12, 17);
    huge[29] = (uint8) (crc >> 24);
    huge[30] = (uint8) (crc >> 16);
    huge[31] = (uint8) (crc >> 8);
    huge[32] = (uint8) crc;
    EXPECT_EQ(decode(huge), nullptr);
}

TEST(PNGImageFormat, LoadsFromAFile)
{
    testsupport::TempHome home;
    const PNGSpec spec { "rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false };
    const Bytes bytes = writePNG(spec, 300, 200); // bigger than the 8192-byte read buffer

    const File file(String(home.file("picture.png").c_str()));
    ASSERT_TRUE(file.replaceWithData(bytes.data(), (int64) bytes.size()));

    std::unique_ptr<Image> image(ImageFileFormat::loadFrom(file));
    ASSERT_NE(image, nullptr);
    // The last pixel is right only if reading went on past the first buffer to the end of the
    // file.
    EXPECT_EQ(image->getPixelAt(299, 199).getARGB(), expectedPixel(spec, 299, 199));

    EXPECT_EQ(ImageFileFormat::loadFrom(File(String(home.file("missing.png").c_str()))), nullptr);
}

//==============================================================================
TEST(JPEGImageFormat, MatchesLibjpegsOwnDecode)
{
    struct Case
    {
        int w, h, components;
        bool progressive;
    };
    // 33 x 17 and 40 x 23 each have a side that is not a multiple of 8, so blocks at the edge are
    // only partly used; 16 x 16 fills its blocks exactly.
    const Case cases[] = { { 33, 17, 3, false }, { 16, 16, 1, false }, { 40, 23, 3, true } };

    for (const auto& c : cases)
    {
        const Bytes file = writeJPEG(c.w, c.h, c.components, c.progressive);
        const auto image = decode(file);
        ASSERT_NE(image, nullptr);
        expectMatchesDirectDecode(*image, file);

        if (c.components == 1)
        {
            const Colour grey = image->getPixelAt(3, 3);
            EXPECT_EQ(grey.getRed(), grey.getGreen());
            EXPECT_EQ(grey.getGreen(), grey.getBlue());
        }
    }
}

TEST(JPEGImageFormat, ShortAndUnmarkedFiles)
{
    const Bytes file = writeJPEG(8, 8, 3, false);
    // Sixteen bytes include the JFIF marker at byte 6, so the format is recognised, but they stop
    // inside that first segment.
    EXPECT_EQ(decode(Bytes(file.begin(), file.begin() + 16)), nullptr);

    // without the JFIF marker the file is not recognised, though the format can read it
    const Bytes unmarked = writeJPEG(8, 8, 3, false, false);
    EXPECT_EQ(decode(unmarked), nullptr);

    // Calling the format directly skips the detection that turned the same bytes away above.
    MemoryInputStream stream(unmarked.data(), (int64) unmarked.size(), false);
    JPEGImageFormat format;
    std::unique_ptr<Image> image(format.decodeImage(stream));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 8);
}

TEST(JPEGImageFormat, TruncatedDataStopsWithoutWaiting)
{
    const Bytes file = writeJPEG(64, 64, 3, false);
    const Bytes cut(file.begin(), file.begin() + (long) (file.size() * 2 / 5));

    const auto image = decode(cut);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->getHeight(), 64);
    // The reference is the whole file, not the cut one, so these rows must be unaffected by the
    // missing data.
    expectMatchesDirectDecode(*image, file, 8);                  // the first block row is intact
    EXPECT_EQ(image->getPixelAt(10, 63).getARGB(), 0xff000000u); // rows never reached stay black

    // A progressive file stores the picture in several scans, so half of it can give coarse pixels
    // anywhere. Only the size is checked.
    const Bytes progressive = writeJPEG(64, 64, 3, true);
    const auto partial = decode(Bytes(progressive.begin(), progressive.begin() + (long) (progressive.size() / 2)));
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->getHeight(), 64);
}

TEST(JPEGImageFormat, HugeDimensionsAreRefused)
{
    Bytes file = writeJPEG(8, 8, 3, false);

    // patch the frame header's height and width to 60000 x 60000
    for (size_t i = 2; i + 9 < file.size(); ++i)
    {
        // After the two marker bytes come two of length and one of precision, which puts the
        // height at i + 5 and the width at i + 7. 60000 is 0xea60, high byte first. The loop bound
        // keeps i + 8 inside the file.
        if (file[i] == 0xff && file[i + 1] == 0xc0)
        {
            file[i + 5] = 0xea;
            file[i + 6] = 0x60;
            file[i + 7] = 0xea;
            file[i + 8] = 0x60;
            break;
        }
    }

    EXPECT_EQ(decode(file), nullptr);
}

TEST(JPEGImageFormat, GarbageAfterTheHeaderGivesNull)
{
    Bytes file { 0xff, 0xd8 };
    appendSegment(file, 0xe0, { 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 });
    // A well-formed frame header for 8 x 8 pixels and three components, the first sampled 2 x 2.
    appendSegment(file, 0xc0, { 8, 0, 8, 0, 8, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1 }); // tables missing
    // The filler contains no 0xff, so no further marker, and hence no scan, can be found.
    file.insert(file.end(), 40, 0x55);

    EXPECT_EQ(decode(file), nullptr);
}
