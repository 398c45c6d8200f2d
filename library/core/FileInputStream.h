#pragma once

#include "library/core/File.h"
#include "library/core/InputStream.h"
#include "library/native/NativeFileSystem.h"

namespace VOKA
{

/** Reads a file through a native file handle. The size is taken once at
    construction; a file that turns out shorter ends the stream where it ends. */
class FileInputStream : public InputStream
{
public:
    explicit FileInputStream(const File& fileToRead);
    ~FileInputStream() override;

    const File& getFile() const noexcept { return file; }
    /** True when the file could not be opened; the stream then reads nothing. */
    bool failedToOpen() const noexcept { return handle == nullptr; }

    int64 getTotalLength() override { return totalSize; }
    bool isExhausted() override { return position >= totalSize; }
    int read(void* destBuffer, int maxBytesToRead) override;
    int64 getPosition() override { return position; }
    /** Clamped to 0 .. the size; always true. */
    bool setPosition(int64 newPosition) override;

private:
    File file;
    NativeFileHandle handle = nullptr;
    int64 position = 0;
    int64 totalSize = 0;
    bool needToSeek = true;
};

} // namespace VOKA
