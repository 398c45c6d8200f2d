#include "library/graphics/ImageFileFormat.h"

#include "library/core/InputStream.h"
#include "library/core/Logger.h"
#include "library/core/MemoryBlock.h"
#include "library/graphics/Image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace VOKA
{

namespace
{
// Coefficient buffers of progressive files grow with the image: cap them.
constexpr long maxDecoderMemory = 128L * 1024 * 1024;

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

void outputMessage(j_common_ptr) {}

const JOCTET fakeEndOfImage[2] = { 0xff, JPEG_EOI };

struct SourceManager
{
    jpeg_source_mgr pub;
    bool ranOut;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

/** There is never more data: hand the library an end-of-image marker so
        that it finishes instead of waiting. */
boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<SourceManager*>(cinfo->src);
    source->ranOut = true;
    source->pub.next_input_byte = fakeEndOfImage;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long numBytes)
{
    if (numBytes <= 0)
        return;

    auto* source = cinfo->src;
    const size_t skip = (size_t) numBytes < source->bytes_in_buffer ? (size_t) numBytes : source->bytes_in_buffer;
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

/** What must survive a longjmp out of the library. */
struct JPEGReadState
{
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    bool created = false;
    Image* image = nullptr;

    ~JPEGReadState()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

Image* readJPEG(const MemoryBlock& data, JPEGReadState& state)
{
    jpeg_decompress_struct& cinfo = state.cinfo;
    cinfo.err = jpeg_std_error(&state.error.pub);
    state.error.pub.error_exit = errorExit;
    state.error.pub.output_message = outputMessage;

    if (setjmp(state.error.jump))
    {
        // rows decoded so far stay; the rest keep the image's initial content
        Image* partial = state.image;
        state.image = nullptr;

        if (partial == nullptr)
            Logger::writeToLog("JPEG: unreadable image");

        return partial;
    }

    jpeg_create_decompress(&cinfo);
    state.created = true;
    cinfo.mem->max_memory_to_use = maxDecoderMemory;

    auto* source = static_cast<SourceManager*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(SourceManager)));
    source->pub.next_input_byte = static_cast<const JOCTET*>(data.getData());
    source->pub.bytes_in_buffer = (size_t) data.getSize();
    source->pub.init_source = initSource;
    source->pub.fill_input_buffer = fillInputBuffer;
    source->pub.skip_input_data = skipInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = termSource;
    source->ranOut = false;
    cinfo.src = &source->pub;

    jpeg_read_header(&cinfo, TRUE);
    jpeg_calc_output_dimensions(&cinfo);
    cinfo.out_color_space = JCS_RGB;

    const int width = (int) cinfo.output_width;
    const int height = (int) cinfo.output_height;

    // the size check comes before the library allocates anything for the image
    if (width < 1 || height < 1 || (int64) width * height * 3 > Image::getMaximumBytes())
    {
        Logger::writeToLog("JPEG: image too large");
        return nullptr;
    }

    jpeg_start_decompress(&cinfo);

    if (cinfo.output_components != 3 || (int) cinfo.output_width != width || (int) cinfo.output_height != height)
        return nullptr;

    JSAMPARRAY line =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, (JDIMENSION) width * 3, 1);

    auto* image = new Image(width, height, false);

    if (!image->isValid())
    {
        delete image;
        Logger::writeToLog("JPEG: image too large");
        return nullptr;
    }

    state.image = image;
    const bool allDataBuffered = jpeg_has_multiple_scans(&cinfo) != 0;
    const int rowsPerBlockRow = cinfo.max_v_samp_factor * DCTSIZE;
    int stopAt = height;
    bool dataEnded = false;

    for (int y = 0; y < height; ++y)
    {
        // Once a single-scan file's data has ended (or its end marker came
        // early) the library only makes flat grey rows: finish the block
        // row in hand, then leave the rest as created. Lines never cost
        // more than the data can pay for.
        if (!dataEnded && !allDataBuffered && (source->ranOut || jpeg_input_complete(&cinfo)))
        {
            dataEnded = true;
            stopAt = y + rowsPerBlockRow;
        }

        if (y >= stopAt)
            break;

        if (jpeg_read_scanlines(&cinfo, line, 1) != 1)
            break;

        const uint8* s = line[0];
        uint8* d = image->getPixelPointer(0, y);

        for (int x = 0; x < width; ++x, s += 3, d += 3)
        {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }

    if (cinfo.output_scanline >= cinfo.output_height)
        jpeg_finish_decompress(&cinfo);

    state.image = nullptr;
    return image;
}
} // namespace

//==============================================================================
String JPEGImageFormat::getFormatName() { return "JPEG"; }

bool JPEGImageFormat::canUnderstand(InputStream& input)
{
    char header[10];
    return input.read(header, 10) == 10 && header[6] == 'J' && header[7] == 'F' && header[8] == 'I' && header[9] == 'F';
}

Image* JPEGImageFormat::decodeImage(InputStream& input)
{
    MemoryBlock data;
    input.readIntoMemoryBlock(data);

    if (data.getSize() <= 16)
        return nullptr;

    JPEGReadState state;
    return readJPEG(data, state);
}

} // namespace VOKA
