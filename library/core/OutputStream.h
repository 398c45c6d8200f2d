#pragma once

#include "library/core/String.h"
#include "library/core/Types.h"

namespace VOKA
{

class InputStream;

/** The abstract byte sink of the library. A concrete stream supplies flush,
    positioning and write; every typed writer is built on them here. */
class OutputStream
{
public:
    virtual ~OutputStream() = default;

    /** Pushes buffered bytes to the destination; answers whether they all arrived. */
    [[nodiscard]] virtual bool flush() = 0;
    virtual bool setPosition(int64 newPosition) = 0;
    virtual int64 getPosition() = 0;
    /** Answers whether all the bytes were accepted. */
    [[nodiscard]] virtual bool write(const void* data, int numBytes) = 0;

    virtual bool writeByte(char byte);
    virtual bool writeBool(bool value);
    virtual bool writeShort(short value);
    virtual bool writeShortBigEndian(short value);
    virtual bool writeInt(int value);
    virtual bool writeIntBigEndian(int value);
    virtual bool writeInt64(int64 value);
    virtual bool writeInt64BigEndian(int64 value);
    virtual bool writeFloat(float value);
    virtual bool writeDouble(double value);
    virtual bool writeCompressedInt(int value);
    /** The characters followed by one 0 byte. */
    virtual bool writeString(const String& text);
    /** Text with lone line feeds written as CR LF; as UTF-16 little-endian when asUnicode. */
    virtual bool writeText(const String& text, bool asUnicode, bool writeUnicodeHeaderBytes);
    virtual void printf(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    /** Copies up to maxNumBytesToWrite bytes (all when negative) from source;
        answers the number of bytes written; a failed write ends the copy. */
    virtual int64 writeFromInputStream(InputStream& source, int64 maxNumBytesToWrite);

    OutputStream& operator<<(int number);
    OutputStream& operator<<(double number);
    OutputStream& operator<<(char character);
    OutputStream& operator<<(const char* text);
    OutputStream& operator<<(const wchar_t* text);
    OutputStream& operator<<(const String& text);

protected:
    OutputStream() = default;

private:
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
};

} // namespace VOKA
