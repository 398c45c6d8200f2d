// AIFF files from outside: the header walk and every read must stay
// inside the stream and finish, whatever the chunk sizes say.
#include "fuzz/AudioFileReaderFuzz.h"
#include "library/audio/AiffAudioFileFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VOKA::AiffAudioFileFormat format;
    return fuzzAudioFileReader(format, data, size);
}
