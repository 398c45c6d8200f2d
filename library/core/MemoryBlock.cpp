/*
 * Implements growable byte blocks and their hex and six-bit text forms. The base class does all
 * the work on contents through three shared fields, data, size and allocatedSize, and leaves
 * storage to allocate, reallocate and freeData, which each of the two block classes supplies.
 * MemoryBlock uses plain malloc and realloc; AlignedMemoryBlock places data at an aligned address
 * inside a larger allocation and remembers the gap. allocate does not release earlier storage, so
 * freeData must run before it on a block that holds any.
 */
#include "library/core/MemoryBlock.h"

#include "library/core/String.h"
#include "library/core/SystemInfo.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace VOKA
{

namespace
{

// A character's place is its six-bit value, so the order is part of the text format; sixBitIndex
// computes the reverse and must change with it.
const char sixBitAlphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// 'c' gives 27 + 2 = 29. A character outside the alphabet gives -1.
int sixBitIndex(char c) noexcept
{
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1 + (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + (c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + (c - '0');
    if (c == '+')
        return 63;
    return -1;
}

// Accepts both cases; -1 lets loadFromHex pass over separators.
int hexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return 10 + (c - 'a');
    if (c >= 'A' && c <= 'Z')
        return 10 + (c - 'A');
    return -1;
}

/** atoi's reading (blanks, sign, leading digits), but clamped to the int range. */
int64 parseLeadingInteger(const char* text, const char* end) noexcept
{
    while (text < end && (*text == ' ' || (*text >= '\t' && *text <= '\r')))
        ++text;

    bool negative = false;

    if (text < end && (*text == '-' || *text == '+'))
        negative = (*text++ == '-');

    int64 value = 0;

    while (text < end && *text >= '0' && *text <= '9')
    {
        value = value * 10 + (*text++ - '0');

        // Holding the value one above INT_MAX keeps a long row of digits from overflowing int64,
        // and still lets the caller see that the number was too big.
        if (value > (int64) INT_MAX)
            value = (int64) INT_MAX + 1;
    }

    return negative ? -value : value;
}

// Sizes are added up in 64 bits and pass through here, so a sum beyond INT_MAX throws instead of
// wrapping to a negative int.
int checkedSize(int64 n)
{
    if (n > (int64) INT_MAX)
        throw std::bad_alloc();

    return (int) n;
}

// A damaged six-bit text may announce any count; beyond this, a count must be
// backed by the characters that carry it.
constexpr int64 sixBitUnbackedLimit = 1 << 20;

} // namespace

//==============================================================================
bool MemoryBlockBase::operator==(const MemoryBlockBase& other) const noexcept
{
    // An empty block may have null data, so memcmp is reached only when there are bytes. Spare
    // reservation does not count.
    return size == other.size && (size == 0 || std::memcmp(data, other.data, (size_t) size) == 0);
}

bool MemoryBlockBase::operator!=(const MemoryBlockBase& other) const noexcept { return !operator==(other); }

void MemoryBlockBase::setSize(int newSize, bool zeroNewSpace)
{
    if (newSize == size)
        return;

    if (newSize <= 0)
    {
        // allocate(0) resets only the two sizes, so the storage has to be freed first.
        freeData();
        allocate(0, false);
    }
    else
    {
        reallocate(newSize, zeroNewSpace);
    }
}

void MemoryBlockBase::ensureSize(int minSize, bool zeroNewSpace)
{
    if (size < minSize)
        setSize(minSize, zeroNewSpace);
}

void MemoryBlockBase::fill(int byteValue) noexcept
{
    if (size > 0)
        std::memset(data, byteValue, (size_t) size);
}

// The source may lie in this very block, whose storage reallocate can move. It is therefore kept
// as an offset and turned back into a pointer afterwards: appending 2 bytes from data + 1 to
// "abcd" gives "abcdbc".
void MemoryBlockBase::append(const void* sourceData, int numBytes)
{
    if (numBytes <= 0 || sourceData == nullptr)
        return;

    auto* source = static_cast<const uint8*>(sourceData);
    const bool inside = data != nullptr && source >= data && source < data + allocatedSize;
    const std::ptrdiff_t offset = inside ? source - data : 0;
    const int oldSize = size;

    reallocate(checkedSize((int64) size + numBytes), false);

    if (inside)
        source = data + offset;

    // memmove, because a source inside the block may overlap the space being written.
    std::memmove(data + oldSize, source, (size_t) numBytes);
}

// Always fills all numBytes of dest, with zeros where the range lies outside the block. With size
// 4, offset -2 and 8 bytes, copyStart is 0 and copyEnd 4: two zeros, the four bytes, two zeros.
void MemoryBlockBase::copyTo(void* dest, int sourceOffset, int numBytes) const noexcept
{
    if (numBytes <= 0 || dest == nullptr)
        return;

    auto* d = static_cast<uint8*>(dest);
    // In 64 bits the sum of offset and length cannot overflow.
    const int64 start = sourceOffset;
    const int64 end = start + numBytes;

    // the part of [start, end) that lies inside the block
    const int64 copyStart = start < 0 ? 0 : start;
    const int64 copyEnd = end < (int64) size ? end : (int64) size;

    if (copyStart >= copyEnd)
    {
        std::memset(d, 0, (size_t) numBytes);
        return;
    }

    const int64 leading = copyStart - start;
    const int64 trailing = end - copyEnd;

    if (leading > 0)
        std::memset(d, 0, (size_t) leading);

    std::memcpy(d + leading, data + copyStart, (size_t) (copyEnd - copyStart));

    if (trailing > 0)
        std::memset(d + leading + (copyEnd - copyStart), 0, (size_t) trailing);
}

String MemoryBlockBase::toString() const
{
    if (size <= 0 || data == nullptr)
        return String();

    return String(reinterpret_cast<const char*>(data), size);
}

// Replaces the contents with the bytes spelled by pairs of hex digits, skipping other characters
// even inside a pair. "4f 6B" gives the bytes 4f and 6B; a single digit left at the end is
// dropped.
void MemoryBlockBase::loadFromHex(const String& hex)
{
    const char* text = hex.toCString();
    const int length = hex.length();

    // Two characters per byte is the most the text can yield; separators make it less, and the
    // block is cut to the real count at the end.
    ensureSize(length / 2, false);

    int numBytes = 0;
    int firstDigit = -1;

    for (int i = 0; i < length; ++i)
    {
        const int digit = hexDigitValue(text[i]);

        if (digit < 0)
            continue;

        if (firstDigit < 0)
        {
            firstDigit = digit;
        }
        else
        {
            if (numBytes < size)
                data[numBytes++] = (uint8) ((unsigned int) (firstDigit << 4) | (unsigned int) digit);

            firstDigit = -1;
        }
    }

    if (numBytes == size)
        return;

    if (numBytes > 0)
    {
        reallocate(numBytes, false);
    }
    else
    {
        freeData();
        allocate(0, false);
    }
}

// Writes the size in decimal, a dot, then the bits in groups of six, lowest bit of each byte
// first. The single byte 0x41 has bits 0 and 6 set; the groups are bits 0 to 5 (value 1) and bits
// 6 to 7 (value 1), so the text is "1.AA".
void MemoryBlockBase::toSixBitText(String& dest) const
{
    // Three bytes give 31 / 6 = 5 characters; the fifth lies wholly past the 24 bits and comes out
    // as '.'.
    const int64 numChars = (8 * (int64) size + 7) / 6;
    const int64 numBits = 8 * (int64) size;

    std::string text = std::to_string(size);
    text.reserve(text.size() + 1 + (size_t) numChars);
    text += '.';

    for (int64 i = 0; i < numChars; ++i)
    {
        const int64 firstBit = 6 * i;
        unsigned int value = 0;

        for (int b = 0; b < 6; ++b)
        {
            const int64 bit = firstBit + b;

            if (bit < numBits && ((data[bit >> 3] >> (bit & 7)) & 1) != 0)
                value |= 1u << b;
        }

        text += sixBitAlphabet[value];
    }

    dest = String(text.c_str(), (int) text.size());
}

// Reverses toSixBitText: "1.AA" sets the size to 1, then bits 0 and 6, giving 0x41. On false the
// block has not been touched.
bool MemoryBlockBase::fromSixBitText(const String& text)
{
    const char* chars = text.toCString();
    const int length = text.length();
    const int dot = text.indexOfChar('.');

    if (dot < 0)
        return false;

    int64 declared = parseLeadingInteger(chars, chars + dot);
    const int64 numChars = length - dot - 1;

    // "2000000.A" is refused before memory is reserved, since one character carries no whole byte
    // and the count exceeds the limit. "100.A" passes and gives 100 bytes.
    if (declared > 0 && declared > (numChars * 6) / 8 && declared > sixBitUnbackedLimit)
        return false;

    if (declared > (int64) INT_MAX)
        declared = INT_MAX;

    setSize((int) (declared < 0 ? 0 : declared), true);

    const int64 numBits = 8 * (int64) size;

    for (int64 i = 0; i < numChars && 6 * i < numBits; ++i)
    {
        const int value = sixBitIndex(chars[dot + 1 + i]);

        // An unknown character still takes up its six bit positions, so those after it keep their
        // places.
        if (value < 0)
            continue;

        for (int b = 0; b < 6; ++b)
        {
            const int64 bit = 6 * i + b;

            // The last character can reach past the end: for one byte, the second covers bits 6 to
            // 11 and only 6 and 7 exist.
            if (bit >= numBits)
                break;

            const uint8 mask = (uint8) (1u << (bit & 7));

            // Zeros are written too, because setSize keeps the bytes the block already had.
            if ((value >> b) & 1)
                data[bit >> 3] |= mask;
            else
                data[bit >> 3] &= (uint8) ~mask;
        }
    }

    return true;
}

//==============================================================================
MemoryBlock::MemoryBlock() { allocate(0, false); }

MemoryBlock::MemoryBlock(int initialSize, bool zeroFill) { allocate(initialSize, zeroFill); }

MemoryBlock::MemoryBlock(const MemoryBlock& other) : MemoryBlockBase()
{
    allocate(other.size, false);

    if (size > 0)
        std::memcpy(data, other.data, (size_t) size);
}

// Takes over the storage and leaves other empty with null data, so its destructor frees nothing
// and it can be filled again.
MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
{
    size = other.size;
    allocatedSize = other.allocatedSize;
    data = other.data;
    other.size = 0;
    other.allocatedSize = 0;
    other.data = nullptr;
}

MemoryBlock::MemoryBlock(const void* dataToCopy, int sizeToCopy)
{
    // bytes that are not copied are zeroed rather than left as the allocator gave them
    allocate(sizeToCopy, dataToCopy == nullptr);

    if (dataToCopy != nullptr && size > 0)
        std::memcpy(data, dataToCopy, (size_t) size);
}

MemoryBlock::~MemoryBlock() { freeData(); }

MemoryBlock& MemoryBlock::operator=(const MemoryBlock& other)
{
    if (this != &other)
    {
        setSize(other.size, false);

        if (size > 0)
            std::memcpy(data, other.data, (size_t) size);
    }

    return *this;
}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept
{
    // Moving a block onto itself would otherwise free the storage it is about to take over.
    if (this != &other)
    {
        std::free(data);
        size = other.size;
        allocatedSize = other.allocatedSize;
        data = other.data;
        other.size = 0;
        other.allocatedSize = 0;
        other.data = nullptr;
    }

    return *this;
}

void MemoryBlock::allocate(int newSize, bool zeroFill)
{
    if (newSize <= 0)
    {
        size = 0;
        allocatedSize = 0;
        return;
    }

    // At least 8 bytes are reserved, so small blocks can grow up to that size in place.
    const int reservation = newSize > 8 ? newSize : 8;
    void* storage = zeroFill ? std::calloc((size_t) reservation, 1) : std::malloc((size_t) reservation);

    if (storage == nullptr)
        throw std::bad_alloc();

    data = static_cast<uint8*>(storage);
    size = newSize;
    allocatedSize = reservation;
}

// Keeps the contents up to the smaller of both sizes. Growing from 5 to 7 stays within the 8
// reserved bytes and only clears bytes 5 and 6 if asked; growing to 12 calls realloc.
void MemoryBlock::reallocate(int newSize, bool zeroFill)
{
    const int oldSize = size;
    const int reservation = newSize > 8 ? newSize : 8;
    int zeroEnd = newSize;

    if (reservation != allocatedSize)
    {
        void* storage = std::realloc(data, (size_t) reservation);

        // A failed realloc leaves the old storage valid, and no field has changed yet, so the
        // block is still intact when this throws.
        if (storage == nullptr)
            throw std::bad_alloc();

        data = static_cast<uint8*>(storage);
        allocatedSize = reservation;
        zeroEnd = reservation;
    }

    // new space reads as zero also when it was already reserved
    if (zeroFill && zeroEnd > oldSize)
        std::memset(data + oldSize, 0, (size_t) (zeroEnd - oldSize));

    size = newSize;
}

void MemoryBlock::freeData()
{
    if (data != nullptr)
    {
        std::free(data);
        allocatedSize = 0;
        data = nullptr;
    }

    size = 0;
}

//==============================================================================
AlignedMemoryBlock::AlignedMemoryBlock(int alignmentToUse)
    : alignment(alignmentToUse > 0 ? alignmentToUse : SystemInfo::memoryPageSize())
{}

// The delegated constructor sets the alignment first, which allocate needs to work out the
// reservation.
AlignedMemoryBlock::AlignedMemoryBlock(int initialSize, int alignmentToUse, bool zeroFill)
    : AlignedMemoryBlock(alignmentToUse)
{
    allocate(initialSize, zeroFill);
}

AlignedMemoryBlock::AlignedMemoryBlock(const AlignedMemoryBlock& other) : MemoryBlockBase(), alignment(other.alignment)
{
    allocate(other.size, false);

    if (size > 0)
        std::memcpy(data, other.data, (size_t) size);
}

AlignedMemoryBlock::~AlignedMemoryBlock() { freeData(); }

AlignedMemoryBlock& AlignedMemoryBlock::operator=(const AlignedMemoryBlock& other)
{
    if (this != &other)
    {
        // a block kept at the same reservation would keep the old alignment
        if (alignment != other.alignment)
        {
            // Also sets the size to 0, so setSize below sees a change and allocates with the new
            // alignment.
            freeData();
            alignment = other.alignment;
        }

        setSize(other.size, false);

        if (size > 0)
            std::memcpy(data, other.data, (size_t) size);
    }

    return *this;
}

int AlignedMemoryBlock::reservationFor(int newSize) const
{
    // the C allocator does not promise page-aligned blocks, so room for the
    // alignment gap is always added
    const int64 page = SystemInfo::memoryPageSize();
    // With pages of 4096 and alignment 16, 100 bytes want 116 and reserve 4096; with alignment
    // 4096 they want 4196 and reserve 8192.
    const int64 wanted = (int64) newSize + alignment;
    return checkedSize(((wanted + page - 1) / page) * page);
}

uint8* AlignedMemoryBlock::allocateAligned(int reservation, int32& offset) const
{
    auto* raw = static_cast<uint8*>(std::malloc((size_t) reservation));

    if (raw == nullptr)
        throw std::bad_alloc();

    // A remainder of 16 for alignment 64 gives an offset of 48. The offset stays below the
    // alignment, so the room added by reservationFor covers it.
    const auto misalignment = (int32) (reinterpret_cast<std::uintptr_t>(raw) % (std::uintptr_t) alignment);
    offset = misalignment == 0 ? 0 : alignment - misalignment;
    return raw;
}

void AlignedMemoryBlock::allocate(int newSize, bool zeroFill)
{
    if (newSize <= 0)
    {
        size = 0;
        allocatedSize = 0;
        return;
    }

    const int reservation = reservationFor(newSize);
    int32 offset = 0;
    uint8* raw = allocateAligned(reservation, offset);

    if (zeroFill)
        std::memset(raw, 0, (size_t) reservation);

    // Needed later to get from data back to the address malloc returned, the only one free
    // accepts.
    alignmentOffset = offset;
    data = raw + offset;
    size = newSize;
    allocatedSize = reservation;
}

// Moves by allocating and copying rather than by realloc, since the new storage can need a
// different gap and the contents would then sit at the wrong offset. Growing from 100 to 200 with
// alignment 16 and pages of 4096 keeps the same reservation and stays in place.
void AlignedMemoryBlock::reallocate(int newSize, bool zeroFill)
{
    const int oldSize = size;
    const int reservation = reservationFor(newSize);

    if (reservation != allocatedSize || data == nullptr)
    {
        int32 offset = 0;
        uint8* raw = allocateAligned(reservation, offset);
        uint8* newData = raw + offset;

        if (zeroFill)
            std::memset(raw, 0, (size_t) offset);

        const int numToCopy = oldSize < newSize ? oldSize : newSize;

        if (numToCopy > 0)
            std::memcpy(newData, data, (size_t) numToCopy);

        const int64 usable = (int64) reservation - offset;

        if (zeroFill && usable > oldSize)
            std::memset(newData + oldSize, 0, (size_t) (usable - oldSize));

        // Must run after the copy and before alignmentOffset is overwritten, because it needs the
        // old gap.
        if (data != nullptr)
            std::free(data - alignmentOffset);

        data = newData;
        alignmentOffset = offset;
        allocatedSize = reservation;
    }
    else if (zeroFill && newSize > oldSize)
    {
        std::memset(data + oldSize, 0, (size_t) (newSize - oldSize));
    }

    size = newSize;
}

void AlignedMemoryBlock::freeData()
{
    if (data != nullptr)
    {
        std::free(data - alignmentOffset);
        size = 0;
        allocatedSize = 0;
        data = nullptr;
        alignmentOffset = 0;
    }

    size = 0;
}

} // namespace VOKA
