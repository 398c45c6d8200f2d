#pragma once

#include "library/core/InputStream.h"

#include <memory>

namespace VOKA
{

/** Reads another stream through a buffer so that many small reads (bytes,
    strings, lines) stay cheap. Positions are those of the source. */
class BufferedInputStream : public InputStream
{
public:
    BufferedInputStream(InputStream* source, int bufferSize, bool deleteSourceWhenDestroyed);
    ~BufferedInputStream() override;

    int64 getTotalLength() override { return source->getTotalLength(); }
    int64 getPosition() override { return position; }
    bool setPosition(int64 newPosition) override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    String readString() override;

private:
    InputStream* source;
    bool deleteSourceWhenDestroyed;
    int64 position = 0;
    int64 lastReadPosition = 0;
    int bufferSize;
    int64 bufferStart;
    int bufferOverlap = 128;
    std::unique_ptr<char[]> buffer;

    void ensureBuffered();
};

} // namespace VOKA
