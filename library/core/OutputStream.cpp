/*
 * Turns typed values, text and whole input streams into calls of the virtual write, through which
 * all the bytes leave. Integers are split by shifts, so the byte order of the output does not
 * depend on the machine, and floating-point values travel as their bit patterns through the
 * integer writers. The writers that return bool pass on whether the bytes were accepted, while
 * printf and the stream operators drop that result.
 */
#include "library/core/OutputStream.h"

#include "library/core/InputStream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace VOKA
{

bool OutputStream::writeByte(char byte) { return write(&byte, 1); }

bool OutputStream::writeBool(bool value) { return writeByte(value ? 1 : 0); }

bool OutputStream::writeShort(short value)
{
    const uint16 v = (uint16) value;
    // Low byte first: 0x1234 goes out as 34 12.
    const uint8 b[2] = { (uint8) v, (uint8) (v >> 8) };
    return write(b, 2);
}

bool OutputStream::writeShortBigEndian(short value)
{
    const uint16 v = (uint16) value;
    const uint8 b[2] = { (uint8) (v >> 8), (uint8) v };
    return write(b, 2);
}

bool OutputStream::writeInt(int value)
{
    const uint32 v = (uint32) value;
    const uint8 b[4] = { (uint8) v, (uint8) (v >> 8), (uint8) (v >> 16), (uint8) (v >> 24) };
    return write(b, 4);
}

bool OutputStream::writeIntBigEndian(int value)
{
    const uint32 v = (uint32) value;
    const uint8 b[4] = { (uint8) (v >> 24), (uint8) (v >> 16), (uint8) (v >> 8), (uint8) v };
    return write(b, 4);
}

bool OutputStream::writeInt64(int64 value)
{
    const uint64 v = (uint64) value;
    const bool lowOk = writeInt((int) (uint32) v);
    // The call stands before lowOk so that && cannot skip it: the high half is attempted even when
    // the low half was refused.
    return writeInt((int) (uint32) (v >> 32)) && lowOk;
}

bool OutputStream::writeInt64BigEndian(int64 value)
{
    const uint64 v = (uint64) value;
    const bool highOk = writeIntBigEndian((int) (uint32) (v >> 32));
    return writeIntBigEndian((int) (uint32) v) && highOk;
}

bool OutputStream::writeFloat(float value)
{
    int bits;
    // Copying the bytes keeps the exact bit pattern; a cast to int would convert the number
    // instead.
    std::memcpy(&bits, &value, sizeof(bits));
    return writeInt(bits);
}

bool OutputStream::writeDouble(double value)
{
    int64 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return writeInt64(bits);
}

bool OutputStream::writeCompressedInt(int value)
{
    // Negating in unsigned arithmetic is defined even for the smallest int, whose magnitude
    // 0x80000000 does not fit an int.
    uint32 magnitude = value < 0 ? (0u - (uint32) value) : (uint32) value;

    uint8 data[5];
    int count = 0;
    // Stores the magnitude low byte first, without its leading zero bytes. The body runs at least
    // once, so 0 becomes 01 00; 300 becomes 02 2C 01, and -300 becomes 82 2C 01, with the sign in
    // the top bit of the count byte. Four magnitude bytes at most, plus the count, fill data
    // exactly.
    do
    {
        data[++count] = (uint8) magnitude;
        magnitude >>= 8;
    } while (magnitude != 0);

    data[0] = (uint8) count;
    if (value < 0)
        data[0] |= 0x80;

    return write(data, count + 1);
}

bool OutputStream::writeString(const String& text)
{
    // The terminator goes out with the characters.
    return write(text.toCString(), text.length() + 1);
}

bool OutputStream::writeText(const String& text, bool asUnicode, bool writeUnicodeHeaderBytes)
{
    const char* src = text.toCString();
    bool ok = true;

    if (asUnicode)
    {
        std::vector<uint8> units;
        if (writeUnicodeHeaderBytes)
        {
            units.push_back(0xff);
            units.push_back(0xfe);
        }

        char previous = 0;
        for (const char* p = src; *p != 0; ++p)
        {
            // Only a line feed without a carriage return before it gains one, so text that already
            // has CR LF is not doubled.
            if (*p == '\n' && previous != '\r')
            {
                units.push_back('\r');
                units.push_back(0);
            }
            // Each byte is a Latin-1 code point.
            units.push_back((uint8) *p);
            units.push_back(0);
            previous = *p;
        }

        // Empty text without header bytes makes no write and counts as success.
        if (!units.empty())
            ok = write(units.data(), (int) units.size());
        return ok;
    }

    // Unchanged characters go out in runs, broken only at a lone line feed: "a\nb" is written as
    // "a", CR LF and "b". A refused write does not end the loop, but the result stays false.
    const char* runStart = src;
    const char* p = src;
    for (; *p != 0; ++p)
    {
        if (*p == '\n' && (p == src || p[-1] != '\r'))
        {
            if (p > runStart)
                ok = write(runStart, (int) (p - runStart)) && ok;
            ok = write("\r\n", 2) && ok;
            runStart = p + 1;
        }
    }
    if (p > runStart)
        ok = write(runStart, (int) (p - runStart)) && ok;
    return ok;
}

void OutputStream::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);

    std::vector<char> buffer(256);
    for (;;)
    {
        // Each attempt consumes its own copy of the arguments.
        va_list attempt;
        va_copy(attempt, args);
        const int n = std::vsnprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);

        if (n < 0)
        {
            va_end(args);
            return;
        }

        // The returned length leaves out the terminator, so n equal to the buffer size means the
        // text was cut. A text of 256 characters therefore resizes the buffer to 257, and the next
        // pass fits.
        if ((size_t) n < buffer.size())
        {
            if (n > 0)
                (void) write(buffer.data(), n); // a refused write is reported when the stream closes
            break;
        }

        buffer.resize((size_t) n + 1);
    }

    va_end(args);
}

int64 OutputStream::writeFromInputStream(InputStream& source, int64 maxNumBytesToWrite)
{
    if (maxNumBytesToWrite < 0)
        maxNumBytesToWrite = INT64_MAX;

    std::vector<char> buffer(8192);
    int64 total = 0;

    while (maxNumBytesToWrite > 0 && !source.isExhausted())
    {
        // The limit is compared as 64 bits before the cast, so a huge maximum cannot be truncated
        // to a wrong int.
        const int want = (int) (maxNumBytesToWrite < 8192 ? maxNumBytesToWrite : 8192);
        const int got = source.read(buffer.data(), want);
        if (got <= 0)
            break;

        // A failed write ends the copy: the count says what really arrived.
        if (!write(buffer.data(), got))
            break;
        total += got;
        maxNumBytesToWrite -= got;
    }

    return total;
}

OutputStream& OutputStream::operator<<(int number)
{
    char text[16];
    const int n = std::snprintf(text, sizeof(text), "%d", number);
    (void) write(text, n); // the stream operators chain; a failure shows when the stream closes
    return *this;
}

OutputStream& OutputStream::operator<<(double number)
{
    char text[48];
    const int n = std::snprintf(text, sizeof(text), "%.9g", number);
    if (n > 0)
        (void) write(text, n < (int) sizeof(text) ? n : (int) sizeof(text) - 1);
    return *this;
}

OutputStream& OutputStream::operator<<(char character)
{
    writeByte(character);
    return *this;
}

OutputStream& OutputStream::operator<<(const char* text)
{
    if (text != nullptr && *text != 0)
        (void) write(text, (int) std::strlen(text));
    return *this;
}

OutputStream& OutputStream::operator<<(const wchar_t* text) { return *this << String(text); }

OutputStream& OutputStream::operator<<(const String& text)
{
    // Unlike writeString, this sends no terminating 0 byte.
    const int len = text.length();
    if (len > 0)
        (void) write(text.toCString(), len);
    return *this;
}

} // namespace VOKA
