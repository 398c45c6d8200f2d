// Raw-float files from outside (frozen tracks, ".bvxaudio" files): the header
// checks and every read must stay inside the stream and finish.
#include "fuzz/AudioFileReaderFuzz.h"
#include "wave/FloatAudioFileFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FloatAudioFileFormat format;
    return fuzzAudioFileReader(format, data, size);
}
