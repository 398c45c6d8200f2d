/*
 * Checks a growable set of bits that also behaves as an unsigned number of any length: setting,
 * comparing, shifting, combining, binary text and random filling. Most tests build a set from a
 * list of bit indexes, apply one operation and read the result back as a sorted list, so expected
 * values can be written as plain indexes. Reading back relies on the highest set bit being
 * reported correctly, which is why many tests check that separately.
 */
#include "library/core/BitSet.h"
#include "library/core/RandomGenerator.h"
#include "library/core/String.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>
#include <utility>

using namespace VOKA;

namespace
{

BitSet bitsOf(const std::vector<int>& bits)
{
    BitSet b;
    for (int bit : bits)
        b.setBit(bit);
    return b;
}

std::vector<int> setBitsOf(const BitSet& b)
{
    std::vector<int> bits;
    // An empty set reports -1 as its highest bit, so the loop does not run and the list stays
    // empty.
    for (int i = 0; i <= b.getHighestBit(); ++i)
        if (b[i])
            bits.push_back(i);
    return bits;
}

std::string text(const BitSet& b) { return std::string(b.toBinaryString().toCString()); }

} // namespace

TEST(BitSetTest, NewSetIsEmpty)
{
    BitSet b;
    EXPECT_FALSE(b[0]);
    EXPECT_EQ(-1, b.getHighestBit());
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ("", text(b));
    EXPECT_EQ(0, b.countNumberOfSetBits());

    BitSet zero(0u);
    EXPECT_TRUE(zero.isEmpty());
    EXPECT_EQ(0, zero.compare(b));

    // Bit 31 is the sign bit of a 32-bit int, so this shows that the value is taken as unsigned.
    BitSet fromValue(0x80000005u);
    EXPECT_EQ((std::vector<int> { 0, 2, 31 }), setBitsOf(fromValue));
    EXPECT_EQ(31, fromValue.getHighestBit());
}

TEST(BitSetTest, SettingAndClearingBits)
{
    BitSet b;
    b.setBit(100);
    EXPECT_TRUE(b[100]);
    EXPECT_FALSE(b[99]);
    EXPECT_FALSE(b[101]);
    EXPECT_EQ(100, b.getHighestBit());

    b.clearBit(100);
    // Clearing the top bit must bring the highest bit down to the next one set, or to -1 when none
    // is left, rather than to 99.
    EXPECT_EQ(-1, b.getHighestBit());
    EXPECT_TRUE(b.isEmpty());

    // Negative indexes are ignored by every setter and read as clear.
    b.setBit(-1);
    b.clearBit(-5);
    b.setBit(-3, true);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_FALSE(b[-1]);

    // growing far keeps every earlier bit and leaves the gap clear
    BitSet big;
    for (int bit = 0; bit < 5000; bit += 7)
        big.setBit(bit);

    // The multiples of 7 below 5000 run from 0 to 4998, which is 4998 / 7 + 1 = 715 bits.
    EXPECT_EQ(715, big.countNumberOfSetBits());
    // Goes past the last bit set on purpose. 5005 is a multiple of 7 but was never set, so reading
    // beyond the end must give false.
    for (int bit = 0; bit < 5010; ++bit)
        ASSERT_EQ(bit % 7 == 0 && bit < 5000, big[bit]) << bit;

    big.setBit(14, false);
    EXPECT_FALSE(big[14]);
    EXPECT_EQ(714, big.countNumberOfSetBits());

    BitSet full;
    for (int bit = 0; bit < 96; ++bit)
        full.setBit(bit);
    EXPECT_EQ(96, full.countNumberOfSetBits());

    full.clear();
    EXPECT_TRUE(full.isEmpty());
    EXPECT_FALSE(full[5]);
}

TEST(BitSetTest, ComparesAsUnsignedNumbers)
{
    struct Case
    {
        std::vector<int> a, b;
        int expected;
    };
    // The highest differing bit decides, however many lower bits the other side has: 2^31 beats
    // 2^30 + 7. An empty set equals zero.
    const Case cases[] = {
        { { 0, 40 }, { 40 }, 1 },
        { { 3 }, { 3 }, 0 },
        { {}, { 0 }, -1 },
        { {}, {}, 0 },
        { { 31 }, { 0, 1, 2, 30 }, 1 },
        { { 64, 1 }, { 64, 2 }, -1 },
        { { 63, 31 }, { 63, 30, 29 }, 1 },
    };

    for (const auto& c : cases)
    {
        const BitSet a = bitsOf(c.a), b = bitsOf(c.b);
        EXPECT_EQ(c.expected, a.compare(b)) << text(a) << " vs " << text(b);
        // Swapping the sides must flip the sign, so each row is tested in both directions.
        EXPECT_EQ(-c.expected, b.compare(a));
        EXPECT_EQ(c.expected == 0, a == b);
        EXPECT_EQ(c.expected != 0, a != b);
    }

    // a cleared top bit does not count
    BitSet a = bitsOf({ 3, 200 });
    a.clearBit(200);
    EXPECT_EQ(0, a.compare(bitsOf({ 3 })));
}

TEST(BitSetTest, ShiftsAndInsertions)
{
    struct Case
    {
        std::vector<int> bits;
        int howMany;
        int start;
        std::vector<int> expected;
    };
    // A positive count moves the bits from start upwards and leaves zeros in the gap. A negative
    // one removes that many bits at start and pulls the higher ones down: with -2 from 3, bit 9
    // lands on 7. Bits below start stay put, and a negative start counts as 0.
    const std::vector<Case> cases = {
        { { 0, 1 }, 1, 0, { 1, 2 } },
        { { 0, 5, 31 }, 3, 2, { 0, 8, 34 } },
        { { 0, 1, 2, 3 }, 2, 2, { 0, 1, 4, 5 } },
        { { 1, 30 }, 40, 0, { 41, 70 } },
        { { 4, 33, 70 }, -4, 0, { 0, 29, 66 } },
        { { 0, 3, 4, 9 }, -2, 3, { 0, 7 } }, // bits 3 and 4 are overwritten
        { { 0, 2 }, -1, 5, { 0, 2 } },       // start past the end only trims
        { { 5, 6 }, -100, 0, {} },
        { { 1, 2 }, 0, 0, { 1, 2 } },
        { { 0, 1 }, 2, -3, { 2, 3 } },
    };

    for (const auto& c : cases)
    {
        BitSet b = bitsOf(c.bits);
        b.shiftBits(c.howMany, c.start);
        EXPECT_EQ(c.expected, setBitsOf(b)) << "shift " << c.howMany << " from " << c.start;
        EXPECT_EQ(c.expected.empty() ? -1 : c.expected.back(), b.getHighestBit());
    }

    BitSet b = bitsOf({ 0, 1 });
    // Inserting first shifts everything from that index up by one, so bits 0 and 1 become 1 and 2
    // before bit 0 is set.
    b.insertBit(0, true);
    EXPECT_EQ((std::vector<int> { 0, 1, 2 }), setBitsOf(b));

    b.insertBit(1, false);
    EXPECT_EQ((std::vector<int> { 0, 2, 3 }), setBitsOf(b));

    b.insertBit(-1, true);
    EXPECT_EQ((std::vector<int> { 0, 2, 3 }), setBitsOf(b));

    // shifting a long mask across word boundaries and back restores it
    BitSet wide;
    for (int bit = 0; bit < 300; bit += 3)
        wide.setBit(bit);

    BitSet copy(wide);
    // 37 is 32 + 5, so the shift combines a move by a whole 32-bit word with one inside a word.
    wide.shiftBits(37, 0);
    EXPECT_EQ(297 + 37, wide.getHighestBit());
    EXPECT_FALSE(wide[36]);
    wide.shiftBits(-37, 0);
    EXPECT_EQ(0, wide.compare(copy));

    // a bit that would move past the largest index is dropped, not wrapped
    BitSet edge = bitsOf({ 2 });
    edge.shiftBits(0x7fffffff, 1);
    EXPECT_TRUE(edge.isEmpty());
}

TEST(BitSetTest, AndOrAndAssignment)
{
    BitSet a = bitsOf({ 0, 5, 40, 100 });
    BitSet b = bitsOf({ 5, 40, 41 });

    BitSet both(a);
    both.andWith(b);
    EXPECT_EQ((std::vector<int> { 5, 40 }), setBitsOf(both));
    // Bit 100 is gone, so the highest bit must be found again below it.
    EXPECT_EQ(40, both.getHighestBit());

    BitSet either(b);
    // The target is the shorter set here and has to grow before it can take bit 100.
    either.orWith(a);
    EXPECT_EQ((std::vector<int> { 0, 5, 40, 41, 100 }), setBitsOf(either));

    BitSet small = bitsOf({ 1 });
    small.orWith(bitsOf({ 1000 }));
    EXPECT_EQ((std::vector<int> { 1, 1000 }), setBitsOf(small));

    small.andWith(BitSet());
    EXPECT_TRUE(small.isEmpty());

    BitSet assigned = bitsOf({ 500 });
    // Bit 500 must not survive, although the source ends at bit 100.
    assigned = a;
    EXPECT_EQ(0, assigned.compare(a));
    assigned = std::as_const(assigned);
    EXPECT_EQ(0, assigned.compare(a));

    // the copy is trimmed: growing it again works from its own size
    BitSet trimmed = bitsOf({ 3, 900 });
    trimmed.clearBit(900);
    BitSet copy;
    copy = trimmed;
    EXPECT_EQ(3, copy.getHighestBit());
    copy.setBit(2000);
    EXPECT_EQ((std::vector<int> { 3, 2000 }), setBitsOf(copy));

    BitSet emptyCopy;
    emptyCopy = BitSet();
    emptyCopy.setBit(64);
    EXPECT_EQ((std::vector<int> { 64 }), setBitsOf(emptyCopy));
}

TEST(BitSetTest, BinaryTextBothWays)
{
    struct Case
    {
        const char* input;
        const char* normalised;
        std::vector<int> bits;
    };
    // The leftmost digit is the highest bit, characters other than 0 and 1 are skipped, and
    // leading zeros vanish when the text is written back. The literal with \xff is split because a
    // hex escape would otherwise take the following 0 as one of its digits.
    const Case cases[] = {
        { "1x01", "101", { 0, 2 } },
        { "", "", {} },
        { "0000", "", {} },
        { "00100", "100", { 2 } },
        { "1 0 1 1", "1011", { 0, 1, 3 } },
        { "xyz", "", {} },
        { "1\xff"
          "0",
          "10",
          { 1 } },
    };

    for (const auto& c : cases)
    {
        // Starts with bits already set, so parsing has to replace the old content instead of
        // adding to it.
        BitSet b = bitsOf({ 7, 300 });
        b.parseBinaryString(c.input);
        EXPECT_EQ(c.bits, setBitsOf(b)) << c.input;
        EXPECT_EQ(c.normalised, text(b)) << c.input;
    }

    std::string longText(1000, '0');
    // In a text of 1000 digits the first character is bit 999 and the last is bit 0.
    longText[0] = '1';
    longText[999] = '1';
    BitSet b;
    b.parseBinaryString(longText.c_str());
    EXPECT_EQ((std::vector<int> { 0, 999 }), setBitsOf(b));
    EXPECT_EQ(longText, text(b));
}

TEST(BitSetTest, RandomBitsStayInsideTheRange)
{
    RandomGenerator::getSystemRandom().setSeed(12345);

    BitSet b = bitsOf({ 0, 200 });
    // Fills bits 10 to 109 only; bits 0 and 200 lie outside and must keep their values.
    b.setRandomBits(10, 100);

    EXPECT_TRUE(b[0]);
    EXPECT_TRUE(b[200]);
    for (int bit = 1; bit < 10; ++bit)
        EXPECT_FALSE(b[bit]);
    for (int bit = 110; bit < 200; ++bit)
        EXPECT_FALSE(b[bit]);

    // Leaves out the two bits set beforehand. About 50 of 100 random bits are expected, so 20 and
    // 80 are wide limits.
    const int inRange = b.countNumberOfSetBits() - 2;
    EXPECT_GT(inRange, 20);
    EXPECT_LT(inRange, 80);

    // the same seed gives the same bits
    RandomGenerator::getSystemRandom().setSeed(12345);
    BitSet again = bitsOf({ 0, 200 });
    again.setRandomBits(10, 100);
    EXPECT_EQ(0, again.compare(b));

    BitSet none;
    none.setRandomBits(-50, 10);
    EXPECT_TRUE(none.isEmpty());
}
