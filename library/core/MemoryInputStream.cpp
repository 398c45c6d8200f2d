/*
 * Serves reads from a span of memory, either the caller's bytes or a private copy chosen at
 * construction, through a position kept between 0 and the data size.
 */
#include "library/core/MemoryInputStream.h"

#include <cstring>

namespace VOKA
{

MemoryInputStream::MemoryInputStream(const void* sourceData, int64 sourceDataSize, bool keepInternalCopyOfData)
    : data(static_cast<const char*>(sourceData)),
      dataSize(sourceData != nullptr && sourceDataSize > 0 ? sourceDataSize : 0)
{
    if (keepInternalCopyOfData && dataSize > 0)
    {
        internalCopy.append(sourceData, (int) dataSize);
        data = static_cast<const char*>(internalCopy.getData());
        dataSize = internalCopy.getSize();
    }
}

int MemoryInputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || position >= dataSize)
        return 0;

    const int64 available = dataSize - position;
    // The smaller of what is left and what is asked for fits an int: with 10 bytes at position 8,
    // a request for 5 copies 2.
    const int n = (int) (available < maxBytesToRead ? available : maxBytesToRead);
    std::memcpy(destBuffer, data + position, (size_t) n);
    position += n;
    return n;
}

bool MemoryInputStream::setPosition(int64 newPosition)
{
    position = jlimit<int64>(0, dataSize, newPosition);
    return true;
}

} // namespace VOKA
