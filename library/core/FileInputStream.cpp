#include "library/core/FileInputStream.h"

namespace VOKA
{

FileInputStream::FileInputStream(const File& fileToRead)
    : file(fileToRead), handle(nativeFileOpen(fileToRead.fullPath, false))
{
    // A file that cannot be opened is empty to its readers, so that a loop
    // reading until the stream is exhausted ends.
    totalSize = handle != nullptr ? file.getSize() : 0;
}

FileInputStream::~FileInputStream() { nativeFileClose(handle); }

bool FileInputStream::setPosition(int64 newPosition)
{
    const int64 clamped = jlimit<int64>(0, totalSize, newPosition);
    if (clamped != position)
    {
        position = clamped;
        needToSeek = true;
    }
    return true;
}

int FileInputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || position >= totalSize)
        return 0;

    if (needToSeek)
    {
        if (nativeFileSetPosition(handle, position) != position)
            return 0;
        needToSeek = false;
    }

    const int64 left = totalSize - position;
    const int wanted = (int) (left < maxBytesToRead ? left : maxBytesToRead);
    const int got = nativeFileRead(handle, destBuffer, wanted);

    if (got <= 0)
    {
        // The file is shorter than it was: the stream ends here.
        totalSize = position;
        return 0;
    }

    position += got;
    return got;
}

} // namespace VOKA
