// Decoding a GIF (ours against giflib) and drawing an ARGB image scaled with
// bilinear filtering and OVER compositing (ours against pixman), on the same
// inputs in one run; prints the ratios ours / peer.
#include "bench/RatioReporter.h"
#include "library/core/MemoryInputStream.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageFileFormat.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
using Bytes = std::vector<uint8>;

// Compares GIF decoding with giflib and scaled drawing with pixman, using pictures generated in
// memory. Giflib works through callbacks: this one appends what the encoder writes to a byte
// vector, and readFromMemory feeds those bytes back to the decoder. The inputs are statics built
// on first use, which happens while main prints how far the results agree, so their cost stays out
// of the timing. That agreement is only reported; the benchmarks run whatever it shows, and main
// then prints the CPU ratios by benchmark name.
int writeToMemory(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct Reader
{
    const Bytes* data;
    // Next byte to read; never passes the end, as readFromMemory limits every step.
    size_t position;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* reader = static_cast<Reader*>(gif->UserData);
    // Near the end fewer bytes than asked for are handed over, and 0 once all are read. The
    // returned count tells giflib about the short read.
    const size_t n = std::min((size_t) length, reader->data->size() - reader->position);
    std::memcpy(buffer, reader->data->data() + reader->position, n);
    reader->position += n;
    return (int) n;
}

/** A 640 x 480 picture in 256 colours: smooth areas, edges and some noise. */
const Bytes& theGif()
{
    static const Bytes bytes = [] {
        const int w = 640, h = 480;
        Bytes out;
        int error = 0;
        // The encoder keeps the address of out and writes through it until it is closed, so out
        // must outlive gif.
        GifFileType* gif = EGifOpen(&out, writeToMemory, &error);
        ColorMapObject* map = GifMakeMapObject(256, nullptr);
        // Green wraps round, so neighbouring entries differ clearly: entry 100 is red 100, green
        // 300 & 255 = 44, blue 155.
        for (int i = 0; i < 256; ++i)
            map->Colors[i] = { (GifByteType) i, (GifByteType) ((i * 3) & 255), (GifByteType) (255 - i) };

        EGifPutScreenDesc(gif, w, h, 8, 0, map);
        // No colour map of its own: the image uses the screen's map set in the line above, which
        // decodeGiflib has to fall back on.
        EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);

        std::vector<GifPixelType> line((size_t) w);
        // The fixed start value makes the noise, and so the file, the same on every run.
        unsigned state = 12345;
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                state = state * 1103515245u + 12345u;
                const double v = 128 + 100 * std::sin(x * 0.02) * std::cos(y * 0.03);
                // Three bits of the state must be zero, so about one pixel in eight gets noise,
                // from 0 to 15.
                const int noise = ((state >> 16) & 7) == 0 ? (int) ((state >> 20) & 15) : 0;
                // Rounding down to a multiple of 4 makes flat steps, for example 130 to 128. The
                // extra 60 to the right of column 400 makes a hard edge, and the mask wraps sums
                // above 255 back into the palette.
                line[(size_t) x] = (GifPixelType) (((int) v / 4 * 4 + noise + (x > 400 ? 60 : 0)) & 255);
            }
            EGifPutLine(gif, line.data(), w);
        }

        GifFreeMapObject(map);
        // Closing writes the end of the file through the callback, so it must come before out is
        // returned.
        EGifCloseFile(gif, &error);
        return out;
    }();
    return bytes;
}

// The caller owns the returned image; both callers hold it in a unique_ptr, and printAgreement
// takes null as a failed decode.
Image* decodeOurs()
{
    const Bytes& bytes = theGif();
    MemoryInputStream stream(bytes.data(), (int64) bytes.size(), false);
    GIFImageFormat format;
    return format.decodeImage(stream);
}

/** giflib's decode, mapped to the same 0xAARRGGBB pixels ours makes. */
bool decodeGiflib(std::vector<uint32>& pixels, int& w, int& h)
{
    // A new reader at position 0 for every call, so that each decode begins at the start of the
    // file.
    Reader reader { &theGif(), 0 };
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    if (gif == nullptr)
        return false;

    // The whole file is read, but only its first image is used, so there must be at least one.
    const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok)
    {
        const SavedImage& image = gif->SavedImages[0];
        // An image's own colour map takes precedence over the one shared by the screen.
        const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        // Has a slot for every possible byte, so no pixel can index outside it; slots beyond the
        // map stay 0. Entry 100 of the test palette becomes 0xff642c9b.
        uint32 lookup[256] = {};
        for (int i = 0; i < map->ColorCount; ++i)
            lookup[i] = 0xff000000u | (uint32) map->Colors[i].Red << 16 | (uint32) map->Colors[i].Green << 8
                        | map->Colors[i].Blue;

        // Size and pixels are copied out now, because closing the file frees the image. On failure
        // the outputs are left untouched.
        w = image.ImageDesc.Width;
        h = image.ImageDesc.Height;
        pixels.resize((size_t) w * (size_t) h);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = lookup[image.RasterBits[i]];
    }

    // Reached after a failed decode as well, since the file was opened either way.
    DGifCloseFile(gif, &error);
    return ok;
}

void BM_GifDecode_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Owned inside the loop, so freeing the image is timed along with decoding it.
        std::unique_ptr<Image> image(decodeOurs());
        benchmark::DoNotOptimize(image.get());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t) theGif().size());
}

void BM_GifDecode_Giflib(benchmark::State& state)
{
    // Kept across iterations: after the first decode the buffer already has its 307,200 pixels and
    // is not allocated again.
    std::vector<uint32> pixels;
    int w = 0, h = 0;
    for (auto _ : state)
    {
        decodeGiflib(pixels, w, h);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Counts the compressed bytes of the file, as our side does, so both rates have the same base.
    state.SetBytesProcessed(state.iterations() * (int64_t) theGif().size());
}

//==============================================================================
// Scaled drawing: a 512 x 512 ARGB source, enlarged to 733 x 611 and reduced to 301 x 203

constexpr int srcSize = 512;

const Image& theSource()
{
    static const std::unique_ptr<Image> image = [] {
        // Halving the coordinates fits 0 to 511 into 0 to 255. The last component changes in
        // diagonal bands: it is 160 where x + y is 63 and 255 where it is 64, so compositing meets
        // both opaque and translucent pixels.
        auto img = std::make_unique<Image>(srcSize, srcSize, true);
        for (int y = 0; y < srcSize; ++y)
            for (int x = 0; x < srcSize; ++x)
                img->setPixelAt(x, y,
                                Colour((uint8) (x / 2), (uint8) (y / 2), (uint8) ((x ^ y) & 255),
                                       (uint8) (((x + y) & 64) != 0 ? 255 : 160)));
        return img;
    }();
    return *image;
}

void drawOurs(Image& dest)
{
    // The whole source is stretched over the whole destination, so the destination's size alone
    // sets the scale.
    theSource().drawSectionInto(dest, 0, 0, dest.getWidth(), dest.getHeight(), 0, 0, srcSize, srcSize, 0, 0,
                                dest.getWidth(), dest.getHeight(), 255, false, nullptr, 0, 0, 0);
}

/** pixman works on premultiplied pixels: the source is converted once, outside the timing. */
pixman_image_t* pixmanSource()
{
    // Static because pixman does not copy the pixels: the image made below keeps pointing into
    // this vector.
    static std::vector<uint32> data = [] {
        std::vector<uint32> premultiplied((size_t) srcSize * srcSize);
        for (int y = 0; y < srcSize; ++y)
            for (int x = 0; x < srcSize; ++x)
            {
                const uint32 c = theSource().getPixelAt(x, y).getARGB();
                const uint32 a = c >> 24;
                // Multiplies by alpha and rounds to the nearest step: 200 at alpha 160 gives
                // (32000 + 127) / 255 = 125. At alpha 255 the value is unchanged.
                auto mul = [a](uint32 v) { return (v * a + 127) / 255; };
                premultiplied[(size_t) y * srcSize + (size_t) x] =
                    (a << 24) | mul((c >> 16) & 255) << 16 | mul((c >> 8) & 255) << 8 | mul(c & 255);
            }
        return premultiplied;
    }();
    static pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, srcSize, srcSize, data.data(), srcSize * 4);
    return image;
}

void drawPixman(pixman_image_t* dest, int w, int h)
{
    pixman_image_t* src = pixmanSource();
    pixman_transform_t transform;
    // Pixman's transform leads from destination to source, so the factor is source over
    // destination: 512 / 733 = 0.70 when enlarging, 512 / 301 = 1.70 when reducing.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed((double) srcSize / w),
                                pixman_double_to_fixed((double) srcSize / h));
    // The source image is shared by every draw and keeps its last transform, so it has to be set
    // again for each size.
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dest, 0, 0, 0, 0, 0, 0, w, h);
}

void BM_Scale_Ours(benchmark::State& state)
{
    const int w = (int) state.range(0), h = (int) state.range(1);
    Image dest(w, h, true);
    for (auto _ : state)
    {
        // OVER blends with what is already there, so without clearing, each pass would add to the
        // last picture. The other side clears inside its loop too.
        dest.clear(Colour());
        drawOurs(dest);
        benchmark::DoNotOptimize(dest.getPixelPointer(0, 0));
    }
    // Counts destination pixels, 733 * 611 = 447,863 per pass at the larger size.
    state.SetItemsProcessed(state.iterations() * (int64_t) w * h);
}

void BM_Scale_Pixman(benchmark::State& state)
{
    const int w = (int) state.range(0), h = (int) state.range(1);
    std::vector<uint32> pixels((size_t) w * (size_t) h);
    // Wraps the vector's memory without owning it, so the vector must outlive the image. The row
    // length is given in bytes, hence w * 4.
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    for (auto _ : state)
    {
        std::memset(pixels.data(), 0, pixels.size() * 4);
        drawPixman(dest, w, h);
        benchmark::DoNotOptimize(pixels.data());
    }
    pixman_image_unref(dest);
    state.SetItemsProcessed(state.iterations() * (int64_t) w * h);
}

/** Both scalers must draw the same picture before their speeds mean anything:
        ours (straight alpha) is premultiplied like pixman's, then the mean
        difference per channel is printed. The filters differ in detail
        (pixman samples pixel centres with 7-bit weights; ours follows its own
        two-tap rule), so the figures are small but not zero. */
void printScaleAgreement(int w, int h)
{
    Image ours(w, h, true);
    ours.clear(Colour());
    drawOurs(ours);

    std::vector<uint32> theirs((size_t) w * (size_t) h, 0);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, theirs.data(), w * 4);
    drawPixman(dest, w, h);
    // Frees only the wrapper; the drawn pixels remain in the vector.
    pixman_image_unref(dest);

    double sum[4] = {};
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint32 c = ours.getPixelAt(x, y).getARGB();
            const uint32 a = c >> 24;
            // The same rounding as in pixmanSource, so that it adds no difference of its own. The
            // result is a signed int because the subtraction below can go under zero.
            auto mul = [a](uint32 v) { return (int) ((v * a + 127) / 255); };
            const int mine[4] = { (int) a, mul((c >> 16) & 255), mul((c >> 8) & 255), mul(c & 255) };
            const uint32 t = theirs[(size_t) y * (size_t) w + (size_t) x];
            const int peer[4] = { (int) (t >> 24), (int) ((t >> 16) & 255), (int) ((t >> 8) & 255), (int) (t & 255) };
            // Channels run in the order A, R, G, B, which the printed line relies on.
            for (int k = 0; k < 4; ++k)
            {
                const int d = std::abs(mine[k] - peer[k]);
                sum[k] += d;
                worst = std::max(worst, d);
            }
        }
    const double n = (double) w * h;
    std::printf("Scale agreement 512->%dx%d: mean difference from pixman per channel A %.2f R %.2f G %.2f B %.2f "
                "(premultiplied), largest %d\n",
                w, h, sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n, worst);
}

BENCHMARK(BM_GifDecode_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GifDecode_Giflib)->Unit(benchmark::kMicrosecond);
// Each pair of arguments becomes part of the name, as in "BM_Scale_Ours/733/611"; the table in
// main looks the results up by those names.
BENCHMARK(BM_Scale_Ours)->Args({ 733, 611 })->Args({ 301, 203 })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale_Pixman)->Args({ 733, 611 })->Args({ 301, 203 })->Unit(benchmark::kMicrosecond);

/** Both decoders must agree before their speeds mean anything. */
void printAgreement()
{
    std::unique_ptr<Image> ours(decodeOurs());
    std::vector<uint32> theirs;
    int w = 0, h = 0;

    // The order matters: the null test guards the calls on ours, and decodeGiflib must have set w
    // and h before they are compared.
    if (ours == nullptr || !decodeGiflib(theirs, w, h) || ours->getWidth() != w || ours->getHeight() != h)
    {
        std::printf("GIF agreement: FAILED (decode or size)\n");
        return;
    }

    // Pixels must match exactly, with no tolerance; each unequal pair adds one.
    long mismatches = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mismatches += ours->getPixelAt(x, y).getARGB() != theirs[(size_t) y * (size_t) w + (size_t) x];

    std::printf("GIF agreement: %ld of %d pixels differ from giflib (%zu-byte file)\n", mismatches, w * h,
                theGif().size());
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Comes before the benchmarks so that the GIF and both forms of the source image already exist
    // when timing starts.
    printAgreement();
    printScaleAgreement(733, 611);
    printScaleAgreement(301, 203);

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const struct
    {
        const char* label;
        const char* ours;
        const char* peer;
    } pairs[] = {
        { "GIF decode 640x480 (ours / giflib)", "BM_GifDecode_Ours", "BM_GifDecode_Giflib" },
        { "Scale 512->733x611 bilinear OVER (ours / pixman)", "BM_Scale_Ours/733/611", "BM_Scale_Pixman/733/611" },
        { "Scale 512->301x203 bilinear OVER (ours / pixman)", "BM_Scale_Ours/301/203", "BM_Scale_Pixman/301/203" },
    };

    // CPU time: on a shared machine it is steadier than the wall clock.
    for (const auto& p : pairs)
    {
        // Only a positive ratio is printed; the last argument selects CPU time.
        if (const double ratio = reporter.ratio(p.ours, p.peer, true); ratio > 0)
            std::printf("RATIO %s: %.3f (CPU time)\n", p.label, ratio);
        // The peer's label is picked from its benchmark name, so a peer without "Giflib" in its
        // name is listed as pixman.
        reporter.tableRow(p.label, p.ours, p.peer,
                          std::string(p.peer).find("Giflib") != std::string::npos ? "giflib" : "pixman",
                          bench::Check::none("agreement printed above, not enforced"), false);
    }

    benchmark::Shutdown();
    return 0;
}
