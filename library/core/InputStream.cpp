/*
 * Builds the typed readers on the few operations a concrete stream supplies: read, isExhausted,
 * getPosition, setPosition and getTotalLength. Numbers are fetched as bytes and assembled in a
 * fixed order, so the result does not depend on the machine's byte order. The number readers
 * report no failure: a value cut off by the end of the stream reads as 0, so a caller who must
 * tell the difference checks isExhausted first. The text and block readers collect bytes until a
 * terminator, a limit or the end.
 */
#include "library/core/InputStream.h"

#include "library/core/ByteOrder.h"
#include "library/core/MemoryBlock.h"

#include <climits>
#include <cstring>
#include <vector>

namespace VOKA
{

char InputStream::readByte()
{
    // The preset 0 is what the caller gets when read delivers nothing; readString relies on it to
    // stop at the end.
    char c = 0;
    read(&c, 1);
    return c;
}

bool InputStream::readBool() { return readByte() != 0; }

short InputStream::readShort()
{
    // The bytes 34 12 (hex) give 0x1234 here and 0x3412 in the big-endian version.
    uint8 b[2];
    if (read(b, 2) == 2)
        return (short) (uint16) ByteOrder::littleEndian16(b);
    return 0;
}

short InputStream::readShortBigEndian()
{
    uint8 b[2];
    if (read(b, 2) == 2)
        return (short) (uint16) ByteOrder::bigEndian16(b);
    return 0;
}

int InputStream::readInt()
{
    uint8 b[4];
    if (read(b, 4) == 4)
        return (int) ByteOrder::littleEndian32(b);
    return 0;
}

int InputStream::readIntBigEndian()
{
    uint8 b[4];
    if (read(b, 4) == 4)
        return (int) ByteOrder::bigEndian32(b);
    return 0;
}

int64 InputStream::readInt64()
{
    // The low half comes first in the stream. Going through uint32 keeps a negative low half from
    // spreading its sign into the high one.
    const uint32 low = (uint32) readInt();
    const uint32 high = (uint32) readInt();
    return (int64) (((uint64) high << 32) | low);
}

int64 InputStream::readInt64BigEndian()
{
    const uint32 high = (uint32) readIntBigEndian();
    const uint32 low = (uint32) readIntBigEndian();
    return (int64) (((uint64) high << 32) | low);
}

float InputStream::readFloat()
{
    const int bits = readInt();
    float f;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

double InputStream::readDouble()
{
    const int64 bits = readInt64();
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    return d;
}

// The first byte holds the number of magnitude bytes in its low seven bits and the sign in its top
// bit. The bytes 82 2C 01 (hex) mean two bytes, magnitude 0x012C = 300, negative: -300. A count
// above 4 cannot fit an int and gives 0.
int InputStream::readCompressedInt()
{
    if (isExhausted())
        return 0;

    const uint8 sizeByte = (uint8) readByte();
    const int count = sizeByte & 0x7f;
    if (count > 4)
        return 0;

    uint8 bytes[4] = { 0, 0, 0, 0 };
    if (read(bytes, count) != count)
        return 0;

    const uint32 magnitude = ByteOrder::littleEndian32(bytes);
    // Negating in unsigned arithmetic keeps the most negative value intact.
    return (int) ((sizeByte & 0x80) != 0 ? (0u - magnitude) : magnitude);
}

// Ends a line at \n, \r or either pair of the two, and leaves the break out of the result. Zero
// bytes are dropped.
String InputStream::readNextLine()
{
    std::vector<char> line;

    while (!isExhausted())
    {
        const char c = readByte();

        if (c == '\n' || c == '\r')
        {
            const int64 afterBreak = getPosition();
            // Looks one byte ahead for the other half of a pair. In "a\n\nb" the second \n is no
            // partner, so the position goes back and the next call returns an empty line.
            const char next = readByte();
            if (!((c == '\n' && next == '\r') || (c == '\r' && next == '\n')))
                setPosition(afterBreak);
            break;
        }

        // A String holds at most INT_MAX characters.
        if (c != 0 && line.size() < (size_t) INT_MAX)
            line.push_back(c);
    }

    return String(line.data(), (int) line.size());
}

String InputStream::readString()
{
    std::vector<char> text;
    text.reserve(256);

    for (;;)
    {
        const char c = readByte();
        if (c == 0)
            break; // a terminator, or the end of the stream
        if (text.size() < (size_t) INT_MAX)
            text.push_back(c);
    }

    return String(text.data(), (int) text.size());
}

String InputStream::readAllAsString()
{
    MemoryBlock block;
    readIntoMemoryBlock(block);
    return String::fromRawBytes(block.getData(), (int) block.getSize());
}

// A known remaining length is reserved at once; otherwise the block grows step by step. Both ways
// end by trimming dest to what was really read, so its old contents plus totalRead bytes remain.
int64 InputStream::readIntoMemoryBlock(MemoryBlock& dest, int64 maxNumBytesToRead)
{
    if (maxNumBytesToRead == 0)
        return 0;

    const int64 oldSize = dest.getSize();
    // A memory block holds at most INT_MAX bytes.
    const int64 room = (int64) INT_MAX - oldSize;
    if (room <= 0)
        return 0;

    const int64 total = getTotalLength();
    const int64 remaining = total >= 0 ? total - getPosition() : -1;

    // Stays -1 for an unknown length, which leads to the stepwise branch below even when the
    // caller gave a limit.
    int64 amount = remaining;
    if (maxNumBytesToRead > 0 && amount > maxNumBytesToRead)
        amount = maxNumBytesToRead;

    int64 totalRead = 0;

    if (amount > 0)
    {
        if (amount > room)
            amount = room;

        dest.setSize((int) (oldSize + amount), false);
        auto* base = static_cast<char*>(dest.getData()) + oldSize;

        while (totalRead < amount)
        {
            const int64 want = amount - totalRead;
            const int got = read(base + totalRead, (int) (want > INT_MAX ? INT_MAX : want));
            if (got <= 0)
                break;
            totalRead += got;
        }
    }
    else
    {
        // Length unknown: read in steps, never past the caller's limit.
        const int64 limit = maxNumBytesToRead > 0 && maxNumBytesToRead < room ? maxNumBytesToRead : room;
        const int step = 32768;
        for (;;)
        {
            const int64 chunk = limit - totalRead < step ? limit - totalRead : step;
            if (chunk <= 0)
                break;

            // Growing can move the storage, so the address is fetched again on each pass. 40000
            // bytes arriving in full chunks take reads of 32768 and 7232, then one of 0 that ends
            // the loop.
            dest.setSize((int) (oldSize + totalRead + chunk), false);
            const int got = read(static_cast<char*>(dest.getData()) + oldSize + totalRead, (int) chunk);
            if (got <= 0)
                break;
            totalRead += got;
        }
    }

    dest.setSize((int) (oldSize + totalRead), false);
    return totalRead;
}

void InputStream::skipNextBytes(int64 numBytesToSkip)
{
    if (numBytesToSkip <= 0)
        return;

    // The scratch buffer is no larger than the skip needs: 100 bytes take a buffer of 100, while
    // 40000 take passes of 16384, 16384 and 7232.
    const int blockSize = (int) (numBytesToSkip < 16384 ? numBytesToSkip : 16384);
    std::vector<char> scratch((size_t) blockSize);

    while (numBytesToSkip > 0 && !isExhausted())
    {
        const int want = (int) (numBytesToSkip < blockSize ? numBytesToSkip : blockSize);
        const int got = read(scratch.data(), want);
        if (got <= 0)
            break;
        numBytesToSkip -= got;
    }
}

} // namespace VOKA
