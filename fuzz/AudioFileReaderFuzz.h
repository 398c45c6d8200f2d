// The shared body of the sample-file fuzz targets: the header walk and every
// read must stay inside the stream and finish, whatever the chunk sizes say.
#pragma once

#include "library/audio/AudioFileFormat.h"
#include "library/audio/AudioFileReader.h"
#include "library/core/MemoryInputStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

inline int fuzzAudioFileReader(VOKA::AudioFileFormat& format, const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    std::unique_ptr<VOKA::AudioFileReader> reader(
        format.createReaderFor(new VOKA::MemoryInputStream(data, (VOKA::int64) size, true)));
    if (reader == nullptr)
        return 0;

    if (reader->sampleRate <= 0.0 || reader->numChannels < 1 || reader->lengthInSamples < 0 || reader->bitsPerSample < 8
        || reader->bitsPerSample > 32)
        std::abort();

    const int length = reader->lengthInSamples;
    const int num = std::min(length, 3000) + 16;
    std::vector<int> left((size_t) num, 7), right((size_t) num, 7);
    int* dest[] = { left.data(), right.data() };

    // a short read is fine here: the missing frames must still come out as zeros
    (void) reader->read(dest, 0, num);

    // what lies past the end comes out as zeros
    if (length < num && (left[(size_t) length] != 0 || left[(size_t) num - 1] != 0))
        std::abort();

    (void) reader->read(dest, -5, num);
    (void) reader->read(dest, std::max(0, length - 8), num);
    (void) reader->read(dest, 2147483647 - 4, 4);

    float a, b, c, d;
    reader->readMaxLevels(length > 100 ? length - 100 : 0, 200, a, b, c, d);
    return 0;
}
