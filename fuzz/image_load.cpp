// Images as the program loads them: the format is told from the bytes, then
// decoded; and the same bytes through the image cache, which must hand the
// same image to a second user and take both back.
#include "library/graphics/Image.h"
#include "library/graphics/ImageCache.h"
#include "library/graphics/ImageFileFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;

    // headers may announce any size: keep each run to a small picture's memory
    VOKA::Image::setMaximumBytes(2 * 1024 * 1024);

    std::unique_ptr<VOKA::Image> loaded(VOKA::ImageFileFormat::loadFrom(data, static_cast<int>(size)));
    if (loaded != nullptr && loaded->isValid())
    {
        VOKA::uint32 sum = 0;
        const int stepX = loaded->getWidth() / 64 + 1, stepY = loaded->getHeight() / 64 + 1;
        for (int y = 0; y < loaded->getHeight(); y += stepY)
            for (int x = 0; x < loaded->getWidth(); x += stepX)
                sum += loaded->getPixelAt(x, y).getARGB();
        (void) sum;
    }

    VOKA::Image* first = VOKA::ImageCache::getFromMemory(data, static_cast<int>(size));
    VOKA::Image* second = VOKA::ImageCache::getFromMemory(data, static_cast<int>(size));
    if ((first == nullptr) != (loaded == nullptr) || (first != nullptr && second != first))
        std::abort();
    if (first != nullptr && (first->getWidth() != loaded->getWidth() || first->getHeight() != loaded->getHeight()))
        std::abort();
    VOKA::ImageCache::release(second);
    VOKA::ImageCache::release(first);

    // the next input may lie at the same address: start from an empty cache
    delete VOKA::ImageCache::getInstanceWithoutCreating();
    return 0;
}
