#pragma once

#include "library/core/String.h"
#include "library/core/Types.h"

namespace VOKA
{

class MemoryBlock;

/** The abstract byte source of the library. A concrete stream supplies the
    primitive operations; every typed reader is built on them here.
    Integers are little-endian unless the name says big-endian. Lengths and
    positions are 64-bit so that files of 2 GiB and more work. */
class InputStream
{
public:
    virtual ~InputStream() = default;

    /** The length in bytes, or -1 when the stream cannot tell. */
    virtual int64 getTotalLength() = 0;
    virtual bool isExhausted() = 0;
    /** Reads up to maxBytesToRead bytes; answers the number read, 0 at the end. */
    virtual int read(void* destBuffer, int maxBytesToRead) = 0;

    virtual char readByte();
    virtual bool readBool();
    virtual short readShort();
    virtual short readShortBigEndian();
    virtual int readInt();
    virtual int readIntBigEndian();
    virtual int64 readInt64();
    virtual int64 readInt64BigEndian();
    virtual float readFloat();
    virtual double readDouble();
    virtual int readCompressedInt();
    virtual String readNextLine();
    virtual String readString();
    virtual String readAllAsString();
    /** Appends the remaining bytes (at most maxNumBytesToRead when that is
        above 0) to dest; answers the number of bytes appended. */
    virtual int64 readIntoMemoryBlock(MemoryBlock& dest, int64 maxNumBytesToRead = -1);

    virtual int64 getPosition() = 0;
    virtual bool setPosition(int64 newPosition) = 0;
    virtual void skipNextBytes(int64 numBytesToSkip);

protected:
    InputStream() = default;

private:
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
};

} // namespace VOKA
