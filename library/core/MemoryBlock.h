#pragma once

#include "library/core/Types.h"

namespace VOKA
{

class String;

//==============================================================================
/** A resizable run of bytes owned by one object: the bookkeeping and every byte
    operation, with the storage itself left to the subclass.

    Also reads and writes the two text forms of binary data: hexadecimal, and
    the stored six-bit form ("<byte count>.<six bits per character>").
*/
class MemoryBlockBase
{
public:
    virtual ~MemoryBlockBase() = default;

    void* getData() noexcept { return data; }
    const void* getData() const noexcept { return data; }
    int getSize() const noexcept { return size; }
    int getAllocatedSize() const noexcept { return allocatedSize; }

    /** Same size and the same bytes; the reservations do not matter. */
    bool operator==(const MemoryBlockBase& other) const noexcept;
    bool operator!=(const MemoryBlockBase& other) const noexcept;

    /** Resizes the block, keeping the bytes that fit; 0 or less frees it.
        With zeroNewSpace every byte past the old size reads as 0. */
    void setSize(int newSize, bool zeroNewSpace);

    /** Grows to minSize when smaller; never shrinks. */
    void ensureSize(int minSize, bool zeroNewSpace);

    /** Sets every byte of the block to byteValue. */
    void fill(int byteValue) noexcept;

    /** Appends numBytes bytes (which may lie inside this block). */
    void append(const void* sourceData, int numBytes);

    /** Writes numBytes bytes starting at block byte sourceOffset to dest; bytes
        outside the block are written as 0. */
    void copyTo(void* dest, int sourceOffset, int numBytes) const noexcept;

    /** The bytes up to the first 0 byte (or the end) as text. */
    String toString() const;

    /** Reads pairs of digits into bytes, skipping every other character; the block
        ends up holding exactly the bytes read. */
    void loadFromHex(const String& hex);

    /** The six-bit text form of the block. */
    void toSixBitText(String& dest) const;

    /** Loads the six-bit text form; false (block unchanged) when the text has no '.'
        or announces far more bytes than it carries. */
    bool fromSixBitText(const String& text);

protected:
    MemoryBlockBase() noexcept = default;
    MemoryBlockBase(const MemoryBlockBase&) = delete;
    MemoryBlockBase& operator=(const MemoryBlockBase&) = delete;

    /** Reserves storage for a block that holds none. */
    virtual void allocate(int newSize, bool zeroFill) = 0;
    /** Changes the size of a block; newSize is at least 1. */
    virtual void reallocate(int newSize, bool zeroFill) = 0;
    /** Releases the storage; the size becomes 0. */
    virtual void freeData() = 0;

    int32 size = 0;
    int32 allocatedSize = 0;
    uint8* data = nullptr;
};

//==============================================================================
/** The library's general byte buffer; it reserves at least 8 bytes whenever it
    reserves anything. */
class MemoryBlock : public MemoryBlockBase
{
public:
    MemoryBlock();
    MemoryBlock(int initialSize, bool zeroFill);
    MemoryBlock(const MemoryBlock& other);
    MemoryBlock(MemoryBlock&& other) noexcept;
    /** A copy of size bytes at dataToCopy; with null data the bytes are 0. */
    MemoryBlock(const void* dataToCopy, int size);
    ~MemoryBlock() override;

    MemoryBlock& operator=(const MemoryBlock& other);
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;

protected:
    void allocate(int newSize, bool zeroFill) override;
    void reallocate(int newSize, bool zeroFill) override;
    void freeData() override;
};

//==============================================================================
/** A byte buffer whose data starts on a chosen alignment (0 means the page size);
    reservations are whole pages. */
class AlignedMemoryBlock : public MemoryBlockBase
{
public:
    explicit AlignedMemoryBlock(int alignment);
    AlignedMemoryBlock(int initialSize, int alignment, bool zeroFill);
    AlignedMemoryBlock(const AlignedMemoryBlock& other);
    ~AlignedMemoryBlock() override;

    AlignedMemoryBlock& operator=(const AlignedMemoryBlock& other);

    int getAlignment() const noexcept { return alignment; }

protected:
    void allocate(int newSize, bool zeroFill) override;
    void reallocate(int newSize, bool zeroFill) override;
    void freeData() override;

private:
    int32 alignment;
    int32 alignmentOffset = 0;

    int reservationFor(int newSize) const;
    /** A new raw buffer of the reservation; returns the aligned start and sets offset. */
    uint8* allocateAligned(int reservation, int32& offset) const;
};

} // namespace VOKA
