#pragma once

#include "library/core/InputStream.h"

#include <memory>

namespace VOKA
{

/** Reads another stream and delivers its decompressed bytes: the zlib format,
    or raw deflate when noWrap is set.

    Corrupt data puts the stream into an error state (hasError); a source that
    ends before the compressed data does is reported by isTruncated, after
    everything that could be decompressed has been delivered. */
class GZIPDecompressorInputStream : public InputStream
{
public:
    GZIPDecompressorInputStream(InputStream* sourceStream, bool deleteSourceWhenDestroyed, bool noWrap = false);
    ~GZIPDecompressorInputStream() override;

    int64 getTotalLength() override { return -1; }
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    /** The number of decompressed bytes delivered so far. */
    int64 getPosition() override;
    /** Moving backwards restarts decompression from the beginning. */
    bool setPosition(int64 newPosition) override;

    /** True once the compressed data was found corrupt (or zlib failed). */
    bool hasError() const noexcept;
    /** True when the source ended before the end of the compressed data. */
    bool isTruncated() const noexcept;
    /** True when the compressed data needs a preset dictionary, which is not supported. */
    bool needsDictionary() const noexcept;

private:
    struct InflateState;

    InputStream* source;
    bool deleteSourceWhenDestroyed;
    bool isEof = false;
    bool noWrap;
    static constexpr int bufferSize = 32768;
    int activeBufferSize = 0;
    int64 originalSourcePos;
    std::unique_ptr<unsigned char[]> buffer;
    std::unique_ptr<InflateState> state;

    void createState();
    int runStep(unsigned char* dest, int space);
};

} // namespace VOKA
