#pragma once

#include "library/core/Types.h"

namespace VOKA
{

class Image;
class InputStream;

//==============================================================================
/** Reads the first image of a GIF87a or GIF89a stream.

    All the work happens in the constructor; getImage() then holds the result
    (ARGB when a graphic control extension before the image names a
    transparent colour, RGB otherwise) or null. A damaged raster still gives
    the pixels decoded before the damage.
*/
class GIFLoader
{
public:
    explicit GIFLoader(InputStream& input);
    ~GIFLoader() = default;

    GIFLoader(const GIFLoader&) = delete;
    GIFLoader& operator=(const GIFLoader&) = delete;

    /** The decoded image or null; the caller takes ownership. */
    Image* getImage() const noexcept { return image; }

private:
    static constexpr int tableSize = 4096;
    static constexpr int stackSize = 8192;

    Image* image = nullptr;
    InputStream* input;
    // bytes 0..2 carry the unread bytes of the previous sub-block
    uint8 buffer[300] = {};
    int32 zeroDataBlock = 0;
    int32 fresh = 0;
    int32 done = 0;
    int32 curBit = 0;
    int32 lastBit = 0;
    int32 lastByte = 0;
    int32 codeSize = 0;
    int32 setCodeSize = 0;
    int32 maxCode = 0;
    int32 maxCodeSize = 0;
    int32 firstCode = 0;
    int32 oldCode = 0;
    int32 clearCode = 0;
    int32 endCode = 0;
    int32 prefix[tableSize];
    int32 suffix[tableSize];
    int32 stack[stackSize];
    int32* stackPointer = stack;

    void decode();
    bool readBytes(void* dest, int numBytes);
    bool readHeader(int& width, int& height);
    bool readPalette(int numColours, uint8* palette);
    int readDataBlock(uint8* dest);
    int processExtension(int label, int& transparentIndex);
    int getCode(int codeSize, bool initialise);
    void resetTables() noexcept;
    int readFirstCodeAfterClear();
    int readLZWByte(bool initialise, int inputCodeSize);
    bool readImage(uint8* palette, int width, int height, bool interlaced, int transparentIndex);
};

} // namespace VOKA
