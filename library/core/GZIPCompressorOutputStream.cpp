/*
 * Feeds the caller's bytes through zlib's deflate and passes the output straight on to the
 * destination. write lends its data to the z_stream and calls runStep until the input is used up;
 * flush switches to finishing and calls runStep until zlib reports the end. Both work on one
 * DeflateState, whose failed and finished flags are never cleared, so flush has to come after the
 * last write.
 */
#include "library/core/GZIPCompressorOutputStream.h"

#include <zlib.h>

namespace VOKA
{

struct GZIPCompressorOutputStream::DeflateState
{
    std::unique_ptr<z_stream> stream;
    int level = Z_DEFAULT_COMPRESSION;
    bool shouldFinish = false;
    bool finished = false;
    bool failed = false;
};

GZIPCompressorOutputStream::GZIPCompressorOutputStream(OutputStream* destStream, int compressionLevel, bool deleteDest)
    : destination(destStream), deleteDestWhenDestroyed(deleteDest), buffer(new unsigned char[bufferSize]),
      state(new DeflateState())
{
    state->level = (compressionLevel >= 1 && compressionLevel <= 9) ? compressionLevel : Z_DEFAULT_COMPRESSION;
    state->stream.reset(new z_stream());

    if (deflateInit2(state->stream.get(), state->level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    {
        // Without a z_stream the destructor skips deflateEnd, which must not run on a stream that
        // was not set up.
        state->stream.reset();
        state->failed = true;
    }
}

GZIPCompressorOutputStream::~GZIPCompressorOutputStream()
{
    (void) flush(); // a destructor has no one to tell

    // The flush above still uses the z_stream and the destination, so both are released after it.
    if (state->stream != nullptr)
        deflateEnd(state->stream.get());

    if (deleteDestWhenDestroyed)
        delete destination;
}

bool GZIPCompressorOutputStream::hasFailed() const noexcept { return state->failed; }

// One deflate call over the pending input; what it produces goes straight to
// the destination. False when no progress can come (failure or finished).
bool GZIPCompressorOutputStream::runStep()
{
    z_stream* z = state->stream.get();
    if (z == nullptr || state->failed || state->finished)
        return false;

    z->next_out = buffer.get();
    z->avail_out = bufferSize;

    const uInt inBefore = z->avail_in;
    const int result = deflate(z, state->shouldFinish ? Z_FINISH : Z_NO_FLUSH);

    if (result == Z_STREAM_END)
        state->finished = true;
    else if (result != Z_OK && result != Z_BUF_ERROR)
        state->failed = true;

    // The room left tells how much was filled: avail_out of 32000 means 32768 - 32000 = 768 bytes
    // to pass on.
    const int produced = bufferSize - (int) z->avail_out;
    if (produced > 0 && !destination->write(buffer.get(), produced))
        state->failed = true;

    if (state->failed)
        return false;

    // Z_BUF_ERROR with nothing consumed or produced means no progress is possible.
    return produced > 0 || z->avail_in != inBefore || state->finished;
}

bool GZIPCompressorOutputStream::write(const void* data, int numBytes)
{
    if (state->finished || numBytes < 0)
        return false;
    if (state->failed || state->stream == nullptr)
        return false;
    if (numBytes == 0)
        return true;

    z_stream* z = state->stream.get();
    z->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z->avail_in = (uInt) numBytes;

    while (z->avail_in > 0)
        if (!runStep())
            break;

    // The data is the caller's and may be gone after this call, so the z_stream must not keep
    // pointing at it.
    z->next_in = nullptr;
    const bool allTaken = z->avail_in == 0;
    z->avail_in = 0;
    return allTaken && !state->failed;
}

bool GZIPCompressorOutputStream::flush()
{
    // Once the data is finished, a further flush only flushes the destination again.
    if (!state->finished && !state->failed && state->stream != nullptr)
    {
        state->shouldFinish = true;
        // The ending can need more than one buffer of output, so the step repeats until
        // Z_STREAM_END.
        while (!state->finished)
            if (!runStep())
                break;
    }

    const bool destinationFlushed = destination->flush();
    if (!destinationFlushed || !state->finished)
        state->failed = true;
    return !state->failed;
}

} // namespace VOKA
