// PNG files through libpng.
#include "fuzz/ImageFormatFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VOKA::PNGImageFormat format;
    return fuzzImageFormat(format, data, size);
}
