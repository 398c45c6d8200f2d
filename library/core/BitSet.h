#pragma once

#include "library/core/Types.h"

namespace VOKA
{

class String;

//==============================================================================
/** A growable array of bits indexed from 0 (channel, note and pin masks).

    Compares as an unsigned number with bit 0 the least significant, and has a
    text form of '0' and '1' characters, highest bit first.
*/
class BitSet
{
public:
    BitSet();
    /** Bits 0 to 31 taken from value. */
    explicit BitSet(uint32 value);
    BitSet(const BitSet& other);
    ~BitSet();

    BitSet& operator=(const BitSet& other);

    /** -1, 0 or 1, comparing both as unsigned numbers. */
    int compare(const BitSet& other) const noexcept;
    bool operator==(const BitSet& other) const noexcept { return compare(other) == 0; }
    bool operator!=(const BitSet& other) const noexcept { return compare(other) != 0; }

    /** The bit; false for a negative index or one past the end. */
    bool operator[](int bit) const noexcept;

    bool isEmpty() const noexcept;
    void clear();

    /** Sets the bit, growing as needed; a negative index is ignored. */
    void setBit(int bit);
    void setBit(int bit, bool value);
    void clearBit(int bit) noexcept;

    /** Moves the bits from bit upwards up by one and sets bit to value. */
    void insertBit(int bit, bool value);

    /** Moves the bits from startBit upwards left (up) by howManyBitsLeft, or down
        when it is negative; bits below startBit stay where they are. */
    void shiftBits(int howManyBitsLeft, int startBit);

    void andWith(const BitSet& other);
    void orWith(const BitSet& other);

    /** Sets the bits of the range from the process-wide random generator, highest first. */
    void setRandomBits(int startBit, int numBits);

    int countNumberOfSetBits() const noexcept;

    /** The highest set bit, or -1 when none is set. */
    int getHighestBit() const noexcept;

    /** '1' and '0' from the highest set bit down to bit 0; empty when no bit is set. */
    String toBinaryString() const;

    /** Clears, then reads the text from its last character (bit 0) to its first:
        '1' sets the next bit, '0' skips one, anything else is ignored. */
    void parseBinaryString(const String& text);

private:
    uint32* words = nullptr;
    int32 numWords = 0;
    int32 highestBit = -1;

    void setToEmpty();
    void ensureWord(int wordIndex);
    void trim() noexcept { highestBit = getHighestBit(); }
};

} // namespace VOKA
