/*
 * Holds bits in 32-bit words, bit b at position b % 32 of word b / 32, and grows the storage when
 * a higher bit is set. highestBit is an upper bound: clearing a bit leaves it where it is,
 * getHighestBit() scans down from it to the true top, and trim() stores that result. No bit above
 * highestBit is ever set, which compare(), orWith() and the copies rely on when they skip the
 * words beyond it.
 */
#include "library/core/BitSet.h"

#include "library/core/RandomGenerator.h"
#include "library/core/String.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace VOKA
{

namespace
{

// calloc supplies the zero bits that the invariant needs. Callers ask for one word more than they
// record in numWords.
uint32* allocateWords(int numWordsWithSpare)
{
    auto* w = static_cast<uint32*>(std::calloc((size_t) numWordsWithSpare, sizeof(uint32)));

    if (w == nullptr)
        throw std::bad_alloc();

    return w;
}

// Zero is handled apart because __builtin_clz is undefined for it.
int highestBitOfWord(uint32 w) noexcept { return w == 0 ? -1 : 31 - __builtin_clz(w); }

} // namespace

//==============================================================================
BitSet::BitSet() { setToEmpty(); }

BitSet::BitSet(uint32 value)
{
    setToEmpty();
    words[0] = value;
    highestBit = highestBitOfWord(value);
}

BitSet::BitSet(const BitSet& other)
{
    const int h = other.getHighestBit();
    // An empty source has h = -1, and -1 / 32 is 0, so n is still 1 and there is always a word 0.
    const int n = h / 32 + 1;

    words = allocateWords(n + 1);
    std::memcpy(words, other.words, (size_t) n * sizeof(uint32));
    numWords = n;
    highestBit = h;
}

BitSet::~BitSet() { std::free(words); }

BitSet& BitSet::operator=(const BitSet& other)
{
    if (this != &other)
    {
        const int h = other.getHighestBit();
        const int n = h / 32 + 1;

        // Allocating before the old words are freed leaves this object unchanged if the allocation
        // throws.
        uint32* newWords = allocateWords(n + 1);
        std::memcpy(newWords, other.words, (size_t) n * sizeof(uint32));

        std::free(words);
        words = newWords;
        numWords = n;
        highestBit = h;
    }

    return *this;
}

void BitSet::setToEmpty()
{
    uint32* newWords = allocateWords(4 + 1);
    std::free(words);
    words = newWords;
    numWords = 4;
    highestBit = -1;
}

void BitSet::ensureWord(int wordIndex)
{
    if (wordIndex + 2 < numWords)
        return;

    // Grows to about one and a half times the need: word 4 gives (12 + 6) / 2 = 9 words. The
    // result always exceeds numWords here, so the memset below never gets a negative length.
    const int64 newNumWords = ((int64) wordIndex * 3 + 6) / 2;
    auto* newWords = static_cast<uint32*>(std::realloc(words, (size_t) (newNumWords + 1) * sizeof(uint32)));

    if (newWords == nullptr)
        throw std::bad_alloc();

    std::memset(newWords + numWords, 0, (size_t) (newNumWords - numWords) * sizeof(uint32));
    words = newWords;
    numWords = (int32) newNumWords;
}

//==============================================================================
int BitSet::compare(const BitSet& other) const noexcept
{
    const int h1 = getHighestBit();
    const int h2 = other.getHighestBit();

    if (h1 != h2)
        return h1 > h2 ? 1 : -1;

    // With equal top bits the highest differing word decides. Two empty sets give -1 >> 5 = -1 and
    // skip the loop.
    for (int w = h1 >> 5; w >= 0; --w)
        if (words[w] != other.words[w])
            return words[w] > other.words[w] ? 1 : -1;

    return 0;
}

bool BitSet::operator[](int bit) const noexcept
{
    if (bit < 0 || bit > highestBit)
        return false;

    return ((words[bit >> 5] >> (bit & 31)) & 1) != 0;
}

bool BitSet::isEmpty() const noexcept { return getHighestBit() < 0; }

void BitSet::clear() { setToEmpty(); }

void BitSet::setBit(int bit)
{
    if (bit < 0)
        return;

    // Storage already covers everything up to highestBit, so growth is needed only above it.
    if (bit > highestBit)
    {
        ensureWord(bit >> 5);
        highestBit = bit;
    }

    words[bit >> 5] |= (uint32) 1 << (bit & 31);
}

void BitSet::setBit(int bit, bool value)
{
    if (value)
        setBit(bit);
    else
        clearBit(bit);
}

void BitSet::clearBit(int bit) noexcept
{
    if (bit >= 0 && bit <= highestBit)
        words[bit >> 5] &= ~((uint32) 1 << (bit & 31));
}

void BitSet::insertBit(int bit, bool value)
{
    if (bit >= 0)
    {
        shiftBits(1, bit);
        setBit(bit, value);
    }
}

void BitSet::shiftBits(int howManyBitsLeft, int startBit)
{
    if (howManyBitsLeft == 0)
        return;

    // below bit 0 there is nothing to move, so a negative start acts as 0
    const int64 start = startBit < 0 ? 0 : startBit;

    if (howManyBitsLeft > 0)
    {
        const int64 n = howManyBitsLeft;

        // Runs from the top down so that each bit is read before a lower one is written over it.
        // Shifting 1010 by 2 from bit 1 gives 101000.
        for (int64 i = highestBit; i >= start; --i)
        {
            const int64 target = i + n;

            // a bit moved past the largest index cannot be held and is lost
            if (target <= INT_MAX)
                setBit((int) target, operator[]((int) i));
        }

        // The positions the moved bits left, start to start + n - 1, still hold old values and
        // must be cleared.
        const int64 clearEnd = start + n - 1 < highestBit ? start + n - 1 : highestBit;

        for (int64 i = start; i <= clearEnd; ++i)
            clearBit((int) i);
    }
    else
    {
        // Widened before negating, since -INT_MIN does not fit in an int.
        const int64 n = -(int64) howManyBitsLeft;

        if (start <= highestBit)
        {
            // Runs upwards so that each source is read before it is overwritten; sources past the
            // top count as 0. Shifting 101100 by -2 from bit 1 gives 1010, with old bits 1 and 2
            // dropped.
            for (int64 i = start; i <= highestBit; ++i)
            {
                const int64 source = i + n;
                setBit((int) i, source <= highestBit && operator[]((int) source));
            }
        }
    }

    trim();
}

void BitSet::andWith(const BitSet& other)
{
    // Words that other does not have count as zero.
    for (int w = 0; w < numWords; ++w)
        words[w] &= w < other.numWords ? other.words[w] : 0;

    if (other.highestBit < highestBit)
        highestBit = other.highestBit;

    trim();
}

void BitSet::orWith(const BitSet& other)
{
    const int otherHighest = other.getHighestBit();

    if (otherHighest >= 0)
    {
        // Must come before the loop, as it may move the storage; other.words is read afterwards,
        // so passing this same object works.
        ensureWord(otherHighest >> 5);

        for (int w = 0; w <= (otherHighest >> 5); ++w)
            words[w] |= other.words[w];

        if (otherHighest > highestBit)
            highestBit = otherHighest;
    }

    trim();
}

void BitSet::setRandomBits(int startBit, int numBits)
{
    auto& random = RandomGenerator::getSystemRandom();

    for (int64 i = (int64) startBit + numBits - 1; i >= startBit; --i)
    {
        // Drawn even for an index that cannot be stored, so the generator advances by numBits
        // whatever the range.
        const bool value = random.nextBool();

        if (i >= 0 && i <= INT_MAX)
            setBit((int) i, value);
    }
}

int BitSet::countNumberOfSetBits() const noexcept
{
    if (highestBit < 0)
        return 0;

    int total = 0;

    for (int w = 0; w <= (highestBit >> 5); ++w)
        total += words[w] == 0xffffffffu ? 32 : __builtin_popcount(words[w]);

    return total;
}

int BitSet::getHighestBit() const noexcept
{
    if (highestBit < 0)
        return -1;

    int w = highestBit >> 5;
    const int topBits = highestBit & 31;
    uint32 word = words[w];

    // Masks off positions above the bound: for highestBit 37, word 1 keeps its low 6 bits.
    // Position 31 needs no mask, and a shift by 32 would be undefined.
    if (topBits < 31)
        word &= ((uint32) 1 << (topBits + 1)) - 1;

    for (;;)
    {
        if (word != 0)
            return w * 32 + highestBitOfWord(word);

        if (--w < 0)
            return -1;

        word = words[w];
    }
}

String BitSet::toBinaryString() const
{
    const int h = getHighestBit();

    if (h < 0)
        return String();

    std::string text((size_t) h + 1, '0');

    for (int bit = h; bit >= 0; --bit)
        if (operator[](bit))
            text[(size_t) (h - bit)] = '1';

    return String(text.c_str(), (int) text.size());
}

void BitSet::parseBinaryString(const String& text)
{
    clear();

    const char* chars = text.toCString();
    int bit = 0;

    // Only '0' and '1' advance bit, so "1 01" sets bits 0 and 2.
    for (int i = text.length(); --i >= 0;)
    {
        if (chars[i] == '1')
            setBit(bit++);
        else if (chars[i] == '0')
            ++bit;
    }
}

} // namespace VOKA
