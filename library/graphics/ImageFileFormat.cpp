/*
 * Finds which decoder understands some encoded data and has it produce the image. The file and
 * memory overloads of loadFrom wrap their input in a stream and pass it to the stream overload,
 * which probes the formats and decodes. An unknown format, a failed open or a decoder that gives
 * nothing all end as a null pointer.
 */
#include "library/graphics/ImageFileFormat.h"

#include "library/core/BufferedInputStream.h"
#include "library/core/File.h"
#include "library/core/FileInputStream.h"
#include "library/core/GuardedCall.h"
#include "library/core/InputStream.h"
#include "library/core/Logger.h"
#include "library/core/MemoryInputStream.h"
#include "library/graphics/GIFLoader.h"
#include "library/graphics/Image.h"

#include <memory>

namespace VOKA
{

ImageFileFormat* ImageFileFormat::findFormatForStream(InputStream& input)
{
    // The formats are shared by all calls and live until the program ends, so callers must not
    // delete the returned pointer.
    static PNGImageFormat png;
    static JPEGImageFormat jpeg;
    static GIFImageFormat gif;

    ImageFileFormat* const formats[] = { &png, &jpeg, &gif };
    const int64 start = input.getPosition();

    for (ImageFileFormat* format : formats)
    {
        const bool understood = format->canUnderstand(input);
        // A probe consumes bytes (JPEG reads 10, GIF 4), so rewind before the next probe, and on a
        // match too, because the decoder must start at the signature.
        input.setPosition(start);

        if (understood)
            return format;
    }

    return nullptr;
}

std::unique_ptr<Image> ImageFileFormat::loadFrom(InputStream& input)
{
    std::unique_ptr<Image> image;

    const bool finished = callGuarded([&] {
        if (ImageFileFormat* format = findFormatForStream(input))
            image.reset(format->decodeImage(input));
    });

    if (!finished)
        Logger::writeToLog("image: decoding failed");

    return image;
}

std::unique_ptr<Image> ImageFileFormat::loadFrom(const File& file)
{
    std::unique_ptr<Image> image;

    // The stream overload has its own guard; this outer one also covers opening the file and
    // setting up the buffer.
    callGuarded([&] {
        if (auto fileStream = file.createInputStream())
        {
            BufferedInputStream buffered(fileStream.release(), 8192, true);
            image = loadFrom(buffered);
        }
    });

    return image;
}

std::unique_ptr<Image> ImageFileFormat::loadFrom(const void* rawData, int numBytes)
{
    if (rawData == nullptr || numBytes < 5)
        return nullptr;

    std::unique_ptr<Image> image;

    callGuarded([&] {
        MemoryInputStream stream(rawData, numBytes, false);
        image = loadFrom(stream);
    });

    return image;
}

//==============================================================================
String GIFImageFormat::getFormatName() { return "GIF"; }

bool GIFImageFormat::canUnderstand(InputStream& input)
{
    char header[4];
    // A stream shorter than four bytes is refused; the fourth byte must exist but its value is not
    // checked.
    return input.read(header, 4) == 4 && header[0] == 'G' && header[1] == 'I' && header[2] == 'F';
}

Image* GIFImageFormat::decodeImage(InputStream& input)
{
    // the loader holds its code tables inline: keep them off the stack
    auto loader = std::make_unique<GIFLoader>(input);
    return loader->getImage();
}

} // namespace VOKA
