// JPEG files through libjpeg.
#include "fuzz/ImageFormatFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VOKA::JPEGImageFormat format;
    return fuzzImageFormat(format, data, size);
}
