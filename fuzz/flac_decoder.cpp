// FLAC streams from outside (project archives): decoding into a file must
// finish and stay inside its buffers, whatever the stream says. Files may
// not grow past a few megabytes here, so expanding streams end as a full
// disk would end them.
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "library/core/MemoryInputStream.h"
#include "wave/AudioFile.h"
#include "wave/FlacCodec.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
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
        setFlacFatalErrorQuitHandler([] { std::abort(); });

        return VOKA::File(fuzzsupport::makeScratchFolder("/tmp/brevalune-fuzz-flac-XXXXXX").c_str());
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    const VOKA::File dest = fuzzFolder().getChildFile("decoded.wav");
    {
        VOKA::MemoryInputStream in(data, (VOKA::int64) size, false);
        AudioFile destination(dest, 0);
        FileFlacDecoder::decodeToAudioFile(in, destination);
        destination.finishWriting();

        // whatever was written reads back
        AudioFile back(dest, 0);
        int left[64], right[64];
        int* channels[2] = { left, right };
        back.readSamples(back.getLengthInSamples() - 32, 64, channels);
    }
    (void) dest.deleteFile();
    return 0;
}
