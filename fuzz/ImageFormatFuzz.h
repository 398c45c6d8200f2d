// The shared body of the image-file fuzz targets: decode, then read and
// rescale whatever came out.
#pragma once

#include "library/core/MemoryInputStream.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageFileFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>

inline int fuzzImageFormat(VOKA::ImageFileFormat& format, const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;

    // headers may announce any size: keep each run to a small picture's memory
    VOKA::Image::setMaximumBytes(2 * 1024 * 1024);

    VOKA::MemoryInputStream stream(data, (VOKA::int64) size, false);
    std::unique_ptr<VOKA::Image> image(format.decodeImage(stream));

    if (image == nullptr || !image->isValid())
        return 0;

    // every pixel must be readable, and drawing must cope with any size
    VOKA::uint32 sum = 0;
    const int stepX = image->getWidth() / 64 + 1, stepY = image->getHeight() / 64 + 1;
    for (int y = 0; y < image->getHeight(); y += stepY)
        for (int x = 0; x < image->getWidth(); x += stepX)
            sum += image->getPixelAt(x, y).getARGB();

    VOKA::Image target(16, 16, (sum & 1) != 0);
    image->drawSectionInto(target, 0, 0, 16, 16, 0, 0, image->getWidth(), image->getHeight(), 0, 0, 16, 16, 200, false,
                           nullptr, 0, 0, 0);
    return 0;
}
