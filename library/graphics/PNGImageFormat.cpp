/*
 * Recognises PNG data and decodes it through libpng straight into the rows of a new Image.
 * decodeImage owns the PNGReadState and lends it to readPNG, which sets the jump target, asks
 * libpng for 8-bit output in the image's byte order, then reads the rows. libpng pulls its bytes
 * through pngReadCallback, and an error jumps back into readPNG, which returns the partly filled
 * image or null.
 */
#include "library/graphics/ImageFileFormat.h"

#include "library/core/InputStream.h"
#include "library/core/Logger.h"
#include "library/graphics/Image.h"
#include "library/core/GuardedCall.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace VOKA
{

namespace
{
void pngReadCallback(png_structp png, png_bytep data, png_size_t length)
{
    auto* input = static_cast<InputStream*>(png_get_io_ptr(png));
    bool complete = false;

    // The length must fit the int that read takes. png_error leaves by longjmp, so it is called
    // after callGuarded has returned and does not jump across its frame.
    callGuarded([&] { complete = length <= 0x7fffffff && input->read(data, (int) length) == (int) length; });

    // a short read is an error: libpng must not decode bytes that never came
    if (!complete)
        png_error(png, "read past the end of the data");
}

void pngWarning(png_structp, png_const_charp) {}

// libpng requires that an error handler does not return, so this jumps to the setjmp in readPNG
// and drops the message.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool isLittleEndian() noexcept
{
    const uint16 probe = 1;
    return *reinterpret_cast<const uint8*>(&probe) == 1;
}

/** The state that must survive a longjmp out of libpng. */
struct PNGReadState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Set only while libpng fills the rows. The destructor does not delete it.
    Image* image = nullptr;
    std::vector<png_bytep> rows;

    ~PNGReadState()
    {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

Image* readPNG(InputStream& input, PNGReadState& state)
{
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);

    if (state.png == nullptr)
        return nullptr;

    state.info = png_create_info_struct(state.png);

    if (state.info == nullptr)
        return nullptr;

    // Errors in the libpng calls below come back here. The state is reached by reference because
    // locals changed after setjmp may hold indeterminate values after the jump.
    if (setjmp(png_jmpbuf(state.png)))
    {
        // the rows read so far stay; nothing else can be trusted
        Image* partial = state.image;
        state.image = nullptr;

        if (partial == nullptr)
            Logger::writeToLog("PNG: unreadable image");

        return partial;
    }

    png_set_read_fn(state.png, &input, pngReadCallback);
    png_read_info(state.png, state.info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlaceType = 0;
    png_get_IHDR(state.png, state.info, &width, &height, &bitDepth, &colourType, &interlaceType, nullptr, nullptr);

    // everything becomes 8-bit RGB or RGBA in the image's own byte order
    const bool hasTransparency = png_get_valid(state.png, state.info, PNG_INFO_tRNS) != 0;
    // A tRNS chunk counts as alpha because it is expanded into a real alpha channel below.
    const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;

    if (bitDepth == 16)
        png_set_strip_16(state.png);

    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(state.png);

    if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
    {
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(state.png);

        png_set_gray_to_rgb(state.png);
    }

    if (hasTransparency)
        png_set_tRNS_to_alpha(state.png);

    if (isLittleEndian())
        png_set_bgr(state.png); // B, G, R (, A): the image's memory order
    else if (hasAlpha)
        png_set_swap_alpha(state.png); // A, R, G, B on a big-endian host

    png_set_interlace_handling(state.png);
    // Must follow the png_set calls: it applies them to the info, so the channel count and row
    // size read next describe the converted output.
    png_read_update_info(state.png, state.info);

    const int channels = png_get_channels(state.png, state.info);
    const size_t rowBytes = png_get_rowbytes(state.png, state.info);

    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff
        || png_get_bit_depth(state.png, state.info) != 8 || channels != (hasAlpha ? 4 : 3))
    {
        Logger::writeToLog("PNG: unsupported image layout");
        return nullptr;
    }

    auto* image = new Image((int) width, (int) height, hasAlpha);

    // libpng writes rowBytes into each row without knowing the image's stride, so the stride must
    // be at least that long.
    if (!image->isValid() || rowBytes > (size_t) image->getLineStride())
    {
        delete image;
        Logger::writeToLog("PNG: image too large");
        return nullptr;
    }

    // From here on an error returns the image with whatever rows have arrived, even one raised by
    // png_read_end.
    state.image = image;

    // libpng writes straight into the image rows (all passes of an
    // interlaced image land in place)
    state.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        state.rows[y] = image->getPixelPointer(0, (int) y);

    png_read_image(state.png, state.rows.data());
    png_read_end(state.png, state.info);

    state.image = nullptr;
    return image;
}
} // namespace

//==============================================================================
String PNGImageFormat::getFormatName() { return "PNG"; }

// Consumes four bytes and does not rewind, while decoding expects the stream to stand at the start
// of the PNG signature.
bool PNGImageFormat::canUnderstand(InputStream& input)
{
    char header[4];
    return input.read(header, 4) == 4 && header[1] == 'P' && header[2] == 'N' && header[3] == 'G';
}

Image* PNGImageFormat::decodeImage(InputStream& input)
{
    // Lives in this frame, outside the function that calls setjmp, so its destructor frees the
    // libpng structs however readPNG ends.
    PNGReadState state;
    return readPNG(input, state);
}

} // namespace VOKA
