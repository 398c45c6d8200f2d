/*
 * Inflates a source stream on demand. read loops over runStep, which makes one inflate call into
 * the caller's buffer, and refills the input buffer from the source whenever zlib has used it up.
 * The flags in InflateState tell read whether to go on, stop or fail. zlib only moves forward, so
 * setPosition either skips ahead or builds a new InflateState and rewinds the source to where it
 * stood at construction.
 */
#include "library/core/GZIPDecompressorInputStream.h"

#include <zlib.h>

namespace VOKA
{

struct GZIPDecompressorInputStream::InflateState
{
    std::unique_ptr<z_stream> stream;
    bool hasPendingInput = false;
    bool finished = false;
    bool needsDictionary = false;
    bool error = false;
    bool truncated = false;

    // A stream whose inflateInit2 failed has been reset to null by createState, so inflateEnd only
    // sees one that was set up.
    ~InflateState()
    {
        if (stream != nullptr)
            inflateEnd(stream.get());
    }
};

GZIPDecompressorInputStream::GZIPDecompressorInputStream(InputStream* sourceStream, bool deleteSource, bool raw)
    : source(sourceStream), deleteSourceWhenDestroyed(deleteSource), noWrap(raw),
      originalSourcePos(sourceStream->getPosition()), buffer(new unsigned char[bufferSize])
{
    createState();
}

GZIPDecompressorInputStream::~GZIPDecompressorInputStream()
{
    state.reset();
    if (deleteSourceWhenDestroyed)
        delete source;
}

// Replacing the whole state also clears the error, truncated and finished flags and sets total_out
// back to 0.
void GZIPDecompressorInputStream::createState()
{
    state.reset(new InflateState());
    state->stream.reset(new z_stream());

    // Negative window bits tell zlib to expect raw deflate data with no header or trailer.
    if (inflateInit2(state->stream.get(), noWrap ? -15 : 15) != Z_OK)
    {
        state->stream.reset();
        state->finished = true;
        state->error = true;
    }
}

bool GZIPDecompressorInputStream::hasError() const noexcept { return state->error; }
bool GZIPDecompressorInputStream::isTruncated() const noexcept { return state->truncated; }
bool GZIPDecompressorInputStream::needsDictionary() const noexcept { return state->needsDictionary; }

bool GZIPDecompressorInputStream::isExhausted() { return state->error || isEof; }

int64 GZIPDecompressorInputStream::getPosition()
{
    return state->stream != nullptr ? (int64) state->stream->total_out : 0;
}

// One inflate call from the pending input into dest; answers the bytes produced.
int GZIPDecompressorInputStream::runStep(unsigned char* dest, int space)
{
    z_stream* z = state->stream.get();
    if (z == nullptr || !state->hasPendingInput || state->finished)
        return 0;

    z->next_out = dest;
    z->avail_out = (uInt) space;

    const uInt inBefore = z->avail_in;
    const int result = inflate(z, Z_PARTIAL_FLUSH);
    const int produced = space - (int) z->avail_out;

    switch (result)
    {
        case Z_OK: break;
        case Z_STREAM_END: state->finished = true; break;
        case Z_NEED_DICT: state->needsDictionary = true; return 0;
        // Not a failure: zlib had no input or no room to go on with, and read supplies more input.
        case Z_BUF_ERROR: break;
        default: state->error = true; return 0;
    }

    // With input and room to spare zlib always moves; a call that does not is a fault
    // (and must not make the caller spin).
    if (!state->finished && produced == 0 && z->avail_in > 0 && z->avail_in == inBefore)
        state->error = true;

    return produced;
}

// Keeps going until the request is filled or the data ends. A corrupt stream answers 0 even when
// earlier passes of the same call produced bytes. isEof is set only when a read runs into the end,
// so a read that is filled exactly by the last bytes leaves isExhausted false until the next one.
int GZIPDecompressorInputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead < 1 || isEof || state->error)
        return 0;

    auto* dest = static_cast<unsigned char*>(destBuffer);
    int count = 0;

    for (;;)
    {
        // inflate runs before any refill, because zlib may still hold output that did not fit into
        // the previous caller's buffer.
        const int produced = runStep(dest + count, maxBytesToRead - count);

        if (produced > 0)
        {
            count += produced;
            if (count >= maxBytesToRead)
                return count;
            if (state->error)
                return 0;
            continue;
        }

        if (state->error)
            return 0;
        if (state->finished || state->needsDictionary)
            break;

        z_stream* z = state->stream.get();
        if (z == nullptr)
            break;

        if (z->avail_in == 0)
        {
            activeBufferSize = source->read(buffer.get(), bufferSize);
            if (activeBufferSize <= 0)
            {
                // The source ended before the compressed data did.
                state->truncated = true;
                break;
            }

            z->next_in = buffer.get();
            z->avail_in = (uInt) activeBufferSize;
            state->hasPendingInput = true;
        }
    }

    isEof = true;
    return count;
}

bool GZIPDecompressorInputStream::setPosition(int64 newPosition)
{
    const int64 current = getPosition();
    if (newPosition == current)
        return true;

    // After the end or an error there is nothing to skip forward through, so those cases restart
    // as well.
    if (newPosition > current && !isEof && !state->error)
    {
        skipNextBytes(newPosition - current);
        return true;
    }

    // zlib cannot go back: start over and read forward.
    createState();
    isEof = false;
    activeBufferSize = 0;
    source->setPosition(originalSourcePos);
    // Going from 100 back to 40 thus decompresses the first 40 bytes again and throws them away.
    skipNextBytes(newPosition);
    return true;
}

} // namespace VOKA
