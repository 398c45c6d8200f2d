#pragma once

#include "library/core/File.h"
#include "library/core/OutputStream.h"
#include "library/native/NativeFileSystem.h"

#include <memory>

namespace VOKA
{

/** Writes a file through a native file handle and a buffer. An existing file
    is opened at its end and kept; a missing one is created empty.

    A failed write is remembered: flush() and close() answer false once any
    byte could not be written, so a caller can tell a complete file from a
    partial one. */
class FileOutputStream : public OutputStream
{
public:
    FileOutputStream(const File& fileToWrite, int bufferSize);
    /** Flushes and closes. Callers that need to know the result call close() first. */
    ~FileOutputStream() override;

    /** True when the file could not be opened; writes are then dropped. */
    bool failedToOpen() const noexcept { return handle == nullptr; }

    [[nodiscard]] bool flush() override;
    bool setPosition(int64 newPosition) override;
    int64 getPosition() override { return position; }
    [[nodiscard]] bool write(const void* data, int numBytes) override;

    /** Flushes and closes the file; true only when it was open and every
        write, the flush and the close succeeded. Later writes are dropped. */
    bool close();

private:
    NativeFileHandle handle = nullptr;
    int64 position = 0;
    int bufferSize;
    int bytesInBuffer = 0;
    std::unique_ptr<char[]> buffer;
    bool writeFailed = false;

    bool writeBuffer();
};

} // namespace VOKA
