/*
 * Serves small reads from a block of memory filled from another stream. The stream keeps its own
 * position, and a seek only records it; ensureBuffered() later moves the source and fills the
 * buffer. The valid bytes run from bufferStart up to lastReadPosition, and read() and readString()
 * copy from that window, turning to the source only when it runs short.
 */
#include "library/core/BufferedInputStream.h"

#include <cstring>

namespace VOKA
{

// Larger than any real position, so the test position >= bufferStart fails until the first fill.
static constexpr int64 nothingBuffered = INT64_MAX;

// A size below 257 becomes 256, which keeps the buffer larger than the 128 bytes of bufferOverlap.
BufferedInputStream::BufferedInputStream(InputStream* sourceStream, int size, bool deleteSource)
    : source(sourceStream), deleteSourceWhenDestroyed(deleteSource), bufferSize(size < 257 ? 256 : size),
      bufferStart(nothingBuffered), buffer(new char[(size_t) (size < 257 ? 256 : size)])
{}

BufferedInputStream::~BufferedInputStream()
{
    if (deleteSourceWhenDestroyed)
        delete source;
}

bool BufferedInputStream::setPosition(int64 newPosition)
{
    position = newPosition > 0 ? newPosition : 0;
    return true;
}

bool BufferedInputStream::isExhausted()
{
    if (position < lastReadPosition)
        return false;

    // The source answers for its own position, which may not be ours.
    const int64 total = source->getTotalLength();
    if (total >= 0)
        return position >= total;
    if (source->getPosition() != position)
        source->setPosition(position);
    return source->isExhausted();
}

void BufferedInputStream::ensureBuffered()
{
    // Refilling starts 128 bytes before the buffer runs out. With bytes 0 to 255 buffered and
    // position 200, the 56 unread bytes move to the front, up to 200 more follow, and the window
    // becomes 200 to 455.
    const int64 bufferEndOverlap = lastReadPosition - bufferOverlap;

    if (position >= bufferStart && position < bufferEndOverlap)
        return;

    int bytesRead;
    int filled;

    if (position >= bufferStart && position < lastReadPosition)
    {
        // Near the end of what is buffered: keep the unread tail and top up.
        const int keep = (int) (lastReadPosition - position);
        // The two ranges can overlap, which memcpy does not allow.
        std::memmove(buffer.get(), buffer.get() + (position - bufferStart), (size_t) keep);
        bufferStart = position;
        if (source->getPosition() != lastReadPosition)
            source->setPosition(lastReadPosition);
        bytesRead = source->read(buffer.get() + keep, bufferSize - keep);
        if (bytesRead < 0)
            bytesRead = 0;
        lastReadPosition += bytesRead;
        filled = keep + bytesRead;
    }
    else
    {
        bufferStart = position;
        source->setPosition(bufferStart);
        bytesRead = source->read(buffer.get(), bufferSize);
        if (bytesRead < 0)
            bytesRead = 0;
        lastReadPosition = bufferStart + bytesRead;
        filled = bytesRead;
    }

    if (filled < bufferSize)
        std::memset(buffer.get() + filled, 0, (size_t) (bufferSize - filled));
}

int BufferedInputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    char* dest = static_cast<char*>(destBuffer);

    if (position >= bufferStart && position + maxBytesToRead < lastReadPosition)
    {
        std::memcpy(dest, buffer.get() + (position - bufferStart), (size_t) maxBytesToRead);
        position += maxBytesToRead;
        return maxBytesToRead;
    }

    int copied = 0;
    while (copied < maxBytesToRead)
    {
        ensureBuffered();

        // A source that has ended or fails adds no bytes; leaving here returns the count copied so
        // far instead of looping for ever.
        if (isExhausted() || position < bufferStart || position >= lastReadPosition)
            break;

        const int64 available = lastReadPosition - position;
        const int n = (int) (available < maxBytesToRead - copied ? available : maxBytesToRead - copied);
        std::memcpy(dest + copied, buffer.get() + (position - bufferStart), (size_t) n);
        position += n;
        copied += n;
    }

    return copied;
}

String BufferedInputStream::readString()
{
    if (position >= bufferStart && position < lastReadPosition)
    {
        const char* start = buffer.get() + (position - bufferStart);
        const int available = (int) (lastReadPosition - position);

        if (const void* end = std::memchr(start, 0, (size_t) available))
        {
            const int length = (int) (static_cast<const char*>(end) - start);
            // The extra 1 steps over the terminating zero, so "abc" moves position by 4. With no
            // zero in the buffer, position stays put and the base class starts from the same byte.
            position += length + 1;
            return String(start, length);
        }
    }

    return InputStream::readString();
}

} // namespace VOKA
