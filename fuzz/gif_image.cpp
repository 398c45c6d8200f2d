// GIF files through our own LZW decoder.
#include "fuzz/ImageFormatFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VOKA::GIFImageFormat format;
    return fuzzImageFormat(format, data, size);
}
