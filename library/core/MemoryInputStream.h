#pragma once

#include "library/core/InputStream.h"
#include "library/core/MemoryBlock.h"

namespace VOKA
{

/** Reads a block of memory, either the caller's (which must outlive the
    stream) or a private copy made at construction. */
class MemoryInputStream : public InputStream
{
public:
    MemoryInputStream(const void* sourceData, int64 sourceDataSize, bool keepInternalCopyOfData);
    ~MemoryInputStream() override = default;

    int64 getTotalLength() override { return dataSize; }
    bool isExhausted() override { return position >= dataSize; }
    int read(void* destBuffer, int maxBytesToRead) override;
    int64 getPosition() override { return position; }
    bool setPosition(int64 newPosition) override;

private:
    const char* data;
    int64 dataSize;
    int64 position = 0;
    MemoryBlock internalCopy;
};

} // namespace VOKA
