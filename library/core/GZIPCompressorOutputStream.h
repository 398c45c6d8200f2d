#pragma once

#include "library/core/OutputStream.h"

#include <memory>

namespace VOKA
{

/** Compresses everything written to it into another stream, in the zlib
    format (deflate with the two-byte header and the Adler-32 trailer).

    The data is finished by flush() (or the destructor); later writes are
    ignored. A failure of zlib or of the destination is sticky: write and
    flush answer false from then on. */
class GZIPCompressorOutputStream : public OutputStream
{
public:
    /** A level from 1 to 9 is used as it is; anything else means zlib's default. */
    GZIPCompressorOutputStream(OutputStream* destStream, int compressionLevel, bool deleteDestStreamWhenDestroyed);
    ~GZIPCompressorOutputStream() override;

    [[nodiscard]] bool write(const void* data, int numBytes) override;
    /** Finishes the compressed data and flushes the destination. */
    [[nodiscard]] bool flush() override;
    int64 getPosition() override { return destination->getPosition(); }
    bool setPosition(int64) override { return false; }

    /** True once zlib or the destination has failed. */
    bool hasFailed() const noexcept;

private:
    struct DeflateState;

    OutputStream* destination;
    bool deleteDestWhenDestroyed;
    static constexpr int bufferSize = 32768;
    std::unique_ptr<unsigned char[]> buffer;
    std::unique_ptr<DeflateState> state;

    bool runStep();
};

} // namespace VOKA
