/*
 * Decodes the first image of a GIF stream into a new Image, starting from the constructor.
 * decode() checks the signature and gathers the palette and transparent index; readImage() then
 * pulls palette indexes from readLZWByte(), which gets its codes from getCode(), which refills its
 * bit buffer through readDataBlock(). These layers share the stream position, code tables and
 * stack as member state, so readLZWByte() must first be called with initialise set. A negative
 * result from it ends the raster and keeps the pixels written so far.
 */
#include "library/graphics/GIFLoader.h"

#include "library/core/InputStream.h"
#include "library/core/Logger.h"
#include "library/graphics/Image.h"
#include "library/graphics/PixelBlending.h"
#include "library/core/GuardedCall.h"

#include <cstring>

namespace VOKA
{

GIFLoader::GIFLoader(InputStream& in) : input(&in)
{
    // a failing stream ends the raster like any other damage: the
    // pixels decoded so far stay
    callGuarded([this] { decode(); });
}

// A short read counts as failure, so callers never go on with a partly filled buffer.
bool GIFLoader::readBytes(void* dest, int numBytes) { return input->read(dest, numBytes) == numBytes; }

void GIFLoader::decode()
{
    int width = 0, height = 0;

    if (!readHeader(width, height) || width < 1 || height < 1)
        return;

    uint8 screen[3];

    if (!readBytes(screen, 3))
        return;

    // colours that no table of the file sets are black
    uint8 palette[256 * 4] = {};

    // The low three bits give the table size: 0 means 2 colours and 7 means 256, which is what the
    // palette array holds.
    if ((screen[0] & 0x80) != 0)
        readPalette(2 << (screen[0] & 7), palette);

    int transparentIndex = -1;

    // Skips to the first image descriptor, collecting the transparent index on the way. Unknown
    // bytes between blocks are ignored, and a trailer before any image ends the decoding without
    // one.
    for (;;)
    {
        uint8 byte;

        if (!readBytes(&byte, 1) || byte == ';')
            return;

        if (byte == '!')
        {
            uint8 label;

            if (!readBytes(&label, 1) || processExtension(label, transparentIndex) < 0)
                return;
        }
        else if (byte == ',')
        {
            break;
        }
    }

    uint8 descriptor[9];

    if (!readBytes(descriptor, 9))
        return;

    // The image's own size replaces the one from the header. Values are little-endian: bytes 0x2c,
    // 0x01 give 300.
    width = descriptor[4] | (descriptor[5] << 8);
    height = descriptor[6] | (descriptor[7] << 8);

    // A local table is written over the start of the same palette, so entries beyond its length
    // keep the global colours.
    if ((descriptor[8] & 0x80) != 0)
        readPalette(2 << (descriptor[8] & 7), palette);

    image = new Image(width, height, transparentIndex >= 0);

    if (!image->isValid())
    {
        delete image;
        image = nullptr;
        Logger::writeToLog("GIF: image too large");
        return;
    }

    readImage(palette, image->getWidth(), image->getHeight(), (descriptor[8] & 0x40) != 0, transparentIndex);
}

bool GIFLoader::readHeader(int& width, int& height)
{
    uint8 header[10];

    if (!readBytes(header, 6))
        return false;

    if (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0)
        return false;

    if (!readBytes(header, 4))
        return false;

    width = header[0] | (header[1] << 8);
    height = header[2] | (header[3] << 8);
    return true;
}

bool GIFLoader::readPalette(int numColours, uint8* palette)
{
    for (int i = 0; i < numColours && i < 256; ++i)
    {
        uint8 rgb[3] = {};

        if (!readBytes(rgb, 3))
            break; // the next read of the stream fails as well

        palette[i * 4] = rgb[0];
        palette[i * 4 + 1] = rgb[1];
        palette[i * 4 + 2] = rgb[2];
        palette[i * 4 + 3] = 255;
    }

    return true;
}

int GIFLoader::readDataBlock(uint8* dest)
{
    uint8 count;

    if (!readBytes(&count, 1))
        return -1;

    // Remembers whether the last sub-block was the terminator, so that readLZWByte() knows if
    // there is still data to skip at the end code.
    zeroDataBlock = count == 0 ? 1 : 0;

    if (count == 0)
        return 0;

    // The count is one byte, so dest needs room for up to 255 bytes.
    return readBytes(dest, count) ? (int) count : -1;
}

int GIFLoader::processExtension(int label, int& transparentIndex)
{
    uint8 block[256];

    if (label == 0xf9)
    {
        const int n = readDataBlock(block);

        if (n < 0)
            return 1;

        if (n == 0)
            return 0; // already at the terminator

        // a block too short to hold the index leaves the transparency alone
        if (n >= 4 && (block[0] & 1) != 0)
            transparentIndex = block[3];
    }

    // Reads on to the terminator, which leaves the stream at the next block. The result is 0
    // there, or -1 if the stream fails, which makes decode() stop.
    int n;
    while ((n = readDataBlock(block)) > 0)
    {}

    return n;
}

//==============================================================================
int GIFLoader::getCode(int size, bool initialise)
{
    if (initialise)
    {
        curBit = 0;
        lastBit = 0;
        lastByte = 0;
        done = 0;
        return 0;
    }

    while (curBit + size > lastBit)
    {
        if (done != 0)
            return -1;

        // keep the unread bytes (at most 2: fewer than 12 bits are left), then
        // append the next sub-block; short sub-blocks simply loop again
        const int firstUnread = curBit >> 3;
        const int keep = lastByte - firstUnread;
        std::memmove(buffer, buffer + firstUnread, (size_t) keep);

        const int n = readDataBlock(buffer + keep);

        if (n <= 0)
        {
            done = 1;
            return -1;
        }

        // The unread bytes now start at the front of the buffer, so only the bit offset within the
        // first byte remains. With curBit 21 and 3 bytes held, one byte is kept and curBit becomes
        // 5; a 254-byte block then makes lastByte 255.
        curBit &= 7;
        lastByte = keep + n;
        lastBit = lastByte * 8;
    }

    const int index = curBit >> 3;
    // Codes are packed from the lowest bit up. A 12-bit code that starts at bit 7 of a byte ends
    // at bit 18, so three bytes are needed.
    const uint32 bits = (uint32) buffer[index] | ((uint32) buffer[index + 1] << 8) | ((uint32) buffer[index + 2] << 16);
    const int code = (int) ((bits >> (curBit & 7)) & ((1u << size) - 1));
    curBit += size;
    return code;
}

// Codes below clearCode stand for themselves. For a code size of 8, clearCode is 256, codes are 9
// bits wide, the first free entry (maxCode) is 258 and the width grows at 512.
void GIFLoader::resetTables() noexcept
{
    for (int i = 0; i < clearCode; ++i)
    {
        prefix[i] = 0;
        suffix[i] = i;
    }

    for (int i = clearCode; i < tableSize; ++i)
        prefix[i] = suffix[i] = 0;

    codeSize = setCodeSize + 1;
    maxCodeSize = 2 * clearCode;
    maxCode = clearCode + 2;
    stackPointer = stack;
}

// Skips repeated clear codes and reads the one code that adds no table entry, since no earlier
// string exists to extend. It seeds oldCode and firstCode for the next call.
int GIFLoader::readFirstCodeAfterClear()
{
    int code;

    do
    {
        code = getCode(codeSize, false);
    } while (code == clearCode);

    if (code < 0)
        return code;

    // the end code, or an entry that cannot exist yet: the data ends here
    if (code >= clearCode)
        return -2;

    firstCode = oldCode = code;
    return code;
}

int GIFLoader::readLZWByte(bool initialise, int inputCodeSize)
{
    if (initialise)
    {
        // clearCode has to be set before resetTables(), which derives the table limits from it.
        setCodeSize = inputCodeSize;
        clearCode = 1 << setCodeSize;
        endCode = clearCode + 1;
        resetTables();
        getCode(0, true);
        fresh = 1;
        return 0;
    }

    // The first code after initialising is handled like one after a clear, even if the data does
    // not begin with a clear code.
    if (fresh != 0)
    {
        fresh = 0;
        return readFirstCodeAfterClear();
    }

    // Strings are pushed last index first, so popping returns them in picture order. New codes are
    // read only once the stack is empty.
    if (stackPointer > stack)
        return *--stackPointer;

    int* const stackEnd = stack + stackSize;

    for (;;)
    {
        int code = getCode(codeSize, false);

        if (code < 0)
            return code;

        if (code == clearCode)
        {
            resetTables();
            return readFirstCodeAfterClear();
        }

        if (code == endCode)
        {
            // Reads the remaining sub-blocks up to the terminator, unless the terminator has been
            // read already; reading again would then eat into the next block.
            if (zeroDataBlock == 0)
            {
                uint8 block[256];
                while (readDataBlock(block) > 0)
                {}
            }

            return -2;
        }

        // only the entry being defined may be used before it exists
        if (code > maxCode)
            return -2;

        // The loop below overwrites code while following the prefixes, but oldCode needs the code
        // as it was read.
        const int inCode = code;

        // The entry now being defined is the previous string plus that string's first index. If
        // the previous code was 5 and code 258 arrives with maxCode 258, firstCode 5 is pushed,
        // then the string of code 5, giving 5, 5.
        if (code == maxCode)
        {
            *stackPointer++ = firstCode;
            code = oldCode;
        }

        while (code >= clearCode)
        {
            // Ends the walk on damaged data, where a chain could refer to itself or outgrow the
            // stack.
            if (stackPointer >= stackEnd || code == prefix[code])
                return -2;

            *stackPointer++ = suffix[code];
            code = prefix[code];
        }

        if (stackPointer >= stackEnd)
            return -2;

        // The walk has reached a plain index, which is the first of the string. It also completes
        // the new entry below: previous string plus this index.
        firstCode = suffix[code];
        *stackPointer++ = firstCode;

        if (maxCode < tableSize)
        {
            prefix[maxCode] = oldCode;
            suffix[maxCode] = firstCode;
            ++maxCode;

            // From a code size of 8, reaching entry 512 widens codes from 9 to 10 bits and moves
            // the limit to 1024. Once the table is full, entries and width stay fixed until a
            // clear code.
            if (maxCode >= maxCodeSize && maxCodeSize < tableSize)
            {
                maxCodeSize *= 2;
                ++codeSize;
            }
        }

        oldCode = inCode;

        if (stackPointer > stack)
            return *--stackPointer;
    }
}

//==============================================================================
bool GIFLoader::readImage(uint8* palette, int width, int height, bool interlaced, int transparentIndex)
{
    uint8 minimumCodeSize;

    if (!readBytes(&minimumCodeSize, 1))
        return false;

    // larger sizes would index past the palette and the code tables
    if (minimumCodeSize < 2 || minimumCodeSize > 8)
    {
        delete image;
        image = nullptr;
        Logger::writeToLog("GIF: bad LZW code size");
        return false;
    }

    readLZWByte(true, minimumCodeSize);

    // Done after both colour tables are read, since either would overwrite the entry. Pixels with
    // this index are then written with all four channels zero.
    if (transparentIndex >= 0 && transparentIndex < 256)
        std::memset(palette + transparentIndex * 4, 0, 4);

    const bool argb = image->hasAlphaChannel();
    const int bytesPerPixel = argb ? 4 : 3;
    int x = 0, y = 0, pass = 0;
    uint8* row = image->getPixelPointer(0, 0);

    // writes one index and moves on; false once the raster is complete
    auto emit = [&](int v) {
        // An index past the palette writes no pixel but still takes up its place in the row.
        if (v < 256)
        {
            const uint8* c = palette + v * 4;
            uint8* p = row + x * bytesPerPixel;

            PixelBlending::writePixel(p, argb, c[3], c[0], c[1], c[2]);
        }

        if (++x < width)
            return true;

        x = 0;

        if (!interlaced)
        {
            ++y;
        }
        else
        {
            // Interlaced rows come in four passes, starting at 0, 4, 2 and 1 with steps of 8, 8, 4
            // and 2. A height of 10 gives rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
            y += pass < 2 ? 8 : (pass == 2 ? 4 : 2);

            // A loop, not a single test, because a low image can have no rows in some passes: with
            // height 2, y goes from 8 to 4, 2 and then 1.
            while (y >= height && pass < 3)
            {
                ++pass;
                y = pass == 1 ? 4 : (pass == 2 ? 2 : 1);
            }
        }

        if (y >= height)
            return false;

        row = image->getPixelPointer(0, y);
        return true;
    };

    for (;;)
    {
        const int v = readLZWByte(false, minimumCodeSize);

        if (v < 0 || !emit(v))
            break;

        // the rest of a decoded string waits on the stack: take it from there directly
        bool more = true;
        while (more && stackPointer > stack)
            more = emit(*--stackPointer);

        if (!more)
            break;
    }

    return true;
}

} // namespace VOKA
