/*
 * Appends bytes to a block that grows ahead of need, with size marking the end of the written data
 * inside it. Both write and getData go through ensureRoom first, which on success leaves the block
 * larger than the byte count it was asked for. Growing can move the storage, so a pointer from
 * getData should not be kept across a write.
 */
#include "library/core/MemoryOutputStream.h"

#include <climits>
#include <cstring>

namespace VOKA
{

MemoryOutputStream::MemoryOutputStream(int initialSize, int blockSizeToIncreaseBy)
    : blockSize(blockSizeToIncreaseBy > 16 ? blockSizeToIncreaseBy : 16)
{
    if (initialSize > 0)
        data.setSize(initialSize, false);
}

bool MemoryOutputStream::ensureRoom(int64 bytesNeeded)
{
    const int64 current = data.getSize();
    if (bytesNeeded < current)
        return true;

    // Rounds to the next multiple strictly above bytesNeeded: with blocks of 256, both 256 and 300
    // give 512.
    int64 wanted = (bytesNeeded / blockSize) * blockSize + blockSize;
    // Growing by at least half keeps long documents from being copied over and over.
    const int64 geometric = current + current / 2;
    if (wanted < geometric)
        wanted = ((geometric + blockSize - 1) / blockSize) * blockSize;

    if (wanted > INT_MAX)
        wanted = INT_MAX;
    if (bytesNeeded >= wanted)
        return false;

    data.setSize((int) wanted, false);
    return true;
}

bool MemoryOutputStream::write(const void* source, int numBytes)
{
    if (numBytes <= 0)
        return numBytes == 0;

    // Room for the bytes and the terminator that getData adds.
    if (!ensureRoom((int64) size + numBytes + 1))
        return false;

    std::memcpy(static_cast<char*>(data.getData()) + size, source, (size_t) numBytes);
    size += numBytes;
    return true;
}

bool MemoryOutputStream::setPosition(int64 newPosition)
{
    if (newPosition < 0 || newPosition > size)
        return false;

    // Moving back drops what follows: the next write starts here.
    size = (int) newPosition;
    return true;
}

const char* MemoryOutputStream::getData()
{
    ensureRoom((int64) size + 1);
    char* bytes = static_cast<char*>(data.getData());
    bytes[size] = 0;
    return bytes;
}

} // namespace VOKA
