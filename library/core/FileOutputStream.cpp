/*
 * Small writes gather in the buffer and reach the handle when a write would fill it, or on flush,
 * a move or close; larger blocks skip the buffer. The position counts buffered bytes too, so it
 * can run ahead of the handle's own. A failed write stays recorded, so later flush and close calls
 * answer false.
 */
#include "library/core/FileOutputStream.h"

#include <cstring>

namespace VOKA
{

// A size of 0 or less turns buffering off: the test in write is then met by each block.
FileOutputStream::FileOutputStream(const File& fileToWrite, int size)
    : handle(nativeFileOpen(fileToWrite.fullPath, true)), bufferSize(size > 0 ? size : 0),
      buffer(new char[(size_t) (size > 64 ? size : 64)])
{
    if (handle != nullptr)
    {
        position = nativeFileGetPosition(handle);
        if (position < 0)
        {
            nativeFileClose(handle);
            handle = nullptr;
            position = 0;
        }
    }
}

FileOutputStream::~FileOutputStream() { close(); }

bool FileOutputStream::writeBuffer()
{
    if (bytesInBuffer > 0)
    {
        if (nativeFileWrite(handle, buffer.get(), bytesInBuffer) != bytesInBuffer)
            writeFailed = true;
        // Emptied even after a failure, so the next write has room and close does not send these
        // bytes again.
        bytesInBuffer = 0;
    }
    return !writeFailed;
}

bool FileOutputStream::write(const void* data, int numBytes)
{
    if (handle == nullptr || numBytes < 0)
        return false;

    // With a bufferSize of 100 and 60 bytes waiting, 50 more send the 60 and are then buffered;
    // 100 more would go straight out after them.
    if (bytesInBuffer + numBytes >= bufferSize)
    {
        writeBuffer();

        if (numBytes >= bufferSize)
        {
            const int written = nativeFileWrite(handle, data, numBytes);
            if (written > 0)
                position += written;
            if (written != numBytes)
            {
                writeFailed = true;
                return false;
            }
            return !writeFailed;
        }
    }

    std::memcpy(buffer.get() + bytesInBuffer, data, (size_t) numBytes);
    bytesInBuffer += numBytes;
    position += numBytes;
    return !writeFailed;
}

bool FileOutputStream::flush()
{
    if (handle == nullptr)
        return false;

    writeBuffer();
    if (!nativeFileFlush(handle))
        writeFailed = true;
    return !writeFailed;
}

bool FileOutputStream::setPosition(int64 newPosition)
{
    if (newPosition == position)
        return true;

    // bytes still buffered for the old position must land before moving
    if (!flush())
        return false;

    position = nativeFileSetPosition(handle, newPosition);
    return position == newPosition;
}

bool FileOutputStream::close()
{
    if (handle == nullptr)
        return false;

    const bool flushed = flush();
    const bool closed = nativeFileClose(handle);
    handle = nullptr;
    return flushed && closed;
}

} // namespace VOKA
