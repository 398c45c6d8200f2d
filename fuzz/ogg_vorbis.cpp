// Ogg-Vorbis files from outside (imports, archives, local copies): the
// reader, the decoder and the quality estimate must finish and stay inside
// their buffers. Files may not grow past a few megabytes here.
#include "fuzz/FuzzHome.h"
#include "fuzz/AudioFileReaderFuzz.h"
#include "library/core/File.h"
#include "library/core/MemoryInputStream.h"
#include "wave/AudioFile.h"
#include "wave/OggAudioFileFormat.h"

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <unistd.h>

namespace
{

VOKA::File fuzzFolder()
{
    static const VOKA::File folder = [] {
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4u << 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);

        return VOKA::File(fuzzsupport::makeScratchFolder("/tmp/brevalune-fuzz-ogg-XXXXXX").c_str());
    }();
    return folder;
}

} // namespace

// libvorbisfile (1.3.7) loses its list of stream serial numbers when opening a
// seekable stream fails part-way; the leak is the library's, a few bytes per
// broken file, and nothing of ours can free it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    OggAudioFileFormat format;
    fuzzAudioFileReader(format, data, size);

    const VOKA::File folder = fuzzFolder();
    const VOKA::File decoded = folder.getChildFile("decoded.wav");
    {
        VOKA::MemoryInputStream in(data, (VOKA::int64) size, false);
        AudioFile dest(decoded, 0);
        decodeOggVorbis(in, dest);
    }
    (void) decoded.deleteFile();

    const VOKA::File source = folder.getChildFile("source.ogg");
    (void) source.deleteFile();
    if (!source.appendData(data, (VOKA::int64) size))
        return 0;
    estimateOggVorbisQuality(source);
    (void) source.deleteFile();
    return 0;
}
