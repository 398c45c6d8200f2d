#pragma once

#include "library/core/MemoryBlock.h"
#include "library/core/OutputStream.h"

namespace VOKA
{

/** Collects the bytes written to it in a growing memory block. */
class MemoryOutputStream : public OutputStream
{
public:
    MemoryOutputStream(int initialSize = 256, int blockSizeToIncreaseBy = 256);
    ~MemoryOutputStream() override = default;

    [[nodiscard]] bool flush() override { return true; }
    bool setPosition(int64 newPosition) override;
    int64 getPosition() override { return size; }
    /** False only when the data would outgrow a memory block. */
    [[nodiscard]] bool write(const void* data, int numBytes) override;

    /** The bytes written, followed by a 0 byte so they can serve as a C text. */
    const char* getData();
    int getDataSize() const noexcept { return size; }

    /** The number of bytes the block holds (never less than getDataSize() + 1 once written to). */
    int getAllocatedSize() const noexcept { return data.getSize(); }

private:
    MemoryBlock data;
    int size = 0;
    int blockSize;

    bool ensureRoom(int64 bytesNeeded);
};

} // namespace VOKA
