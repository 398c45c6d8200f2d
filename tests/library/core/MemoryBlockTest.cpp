/*
 * Tests a resizable byte buffer, its text forms and a variant whose data address is aligned. Small
 * helpers turn vectors into blocks and back, so expectations can be written as plain byte lists.
 * Many tests run tables of cases that pin down edge behaviour: odd sizes, malformed text, offsets
 * near the int limits. Recurring themes are that a refused call leaves the old bytes alone, that
 * growth with zero fill exposes no stale data, and that a block may be appended to itself.
 */
#include "library/core/MemoryBlock.h"
#include "library/core/String.h"
#include "library/core/SystemInfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <utility>

using namespace VOKA;

namespace
{

// An empty block has null data and size 0, which gives an empty range and so an empty vector.
std::vector<uint8> bytesOf(const MemoryBlockBase& block)
{
    auto* p = static_cast<const uint8*>(block.getData());
    return std::vector<uint8>(p, p + block.getSize());
}

MemoryBlock blockOf(const std::vector<uint8>& bytes) { return MemoryBlock(bytes.data(), (int) bytes.size()); }

std::string sixBit(const MemoryBlockBase& block)
{
    String s;
    block.toSixBitText(s);
    return std::string(s.toCString());
}

} // namespace

//==============================================================================
TEST(MemoryBlockTest, SixBitTextFormBothWays)
{
    struct Case
    {
        std::vector<uint8> bytes;
        const char* text;
    };
    // The text is the size, a dot, then characters of six bits each, lowest bits first, with '.'
    // as 0, 'A' as 1 and '+' as 63. For 0xff, 0x00 the first six bits give '+', the remaining two
    // ones give 3 or 'C', and the last four zeros give '.'.
    const Case cases[] = {
        { {}, "0.." },
        { { 0x01 }, "1.A." },
        { { 0xff, 0x00 }, "2.+C." },
        { { 'a', 'b', 'c' }, "3.gI1X." },
        { { 0x00, 0x00, 0x00, 0x00 }, "4......." },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(c.text, sixBit(blockOf(c.bytes)));

        // Starts at 17 bytes so that reading has to change the size as well as the contents.
        MemoryBlock read(17, true);
        EXPECT_TRUE(read.fromSixBitText(c.text)) << c.text;
        EXPECT_EQ(c.bytes, bytesOf(read)) << c.text;
    }

    std::mt19937 rng(7);
    for (int size = 0; size < 70; ++size)
    {
        std::vector<uint8> bytes((size_t) size);
        for (auto& b : bytes)
            b = (uint8) rng();

        const auto text = sixBit(blockOf(bytes));
        EXPECT_EQ(std::to_string(size) + ".", text.substr(0, text.find('.') + 1));
        // The division can yield one character more than the bits need: three bytes give 31 / 6 =
        // 5, though four characters hold all 24 bits, and an empty block still gets one.
        EXPECT_EQ((size_t) (8 * size + 7) / 6, text.size() - text.find('.') - 1);

        MemoryBlock back;
        ASSERT_TRUE(back.fromSixBitText(text.c_str()));
        ASSERT_EQ(bytes, bytesOf(back)) << text;
    }
}

TEST(MemoryBlockTest, SixBitReaderKeepsWhatTheTextDoesNotCarry)
{
    MemoryBlock block = blockOf({ 1, 2, 3 });
    // Without a dot after the size the text is refused, and the block keeps its bytes.
    EXPECT_FALSE(block.fromSixBitText("3gI1X"));
    EXPECT_FALSE(block.fromSixBitText(""));
    EXPECT_EQ((std::vector<uint8> { 1, 2, 3 }), bytesOf(block));

    // a character outside the alphabet writes nothing: zero after a resize...
    MemoryBlock fresh;
    EXPECT_TRUE(fresh.fromSixBitText("3.g!1X."));
    // ('I' carried bits 6 and 7 of the first byte and bits 0 to 3 of the second)
    EXPECT_EQ((std::vector<uint8> { 'a' & 0x3f, 'b' & 0xf0, 'c' }), bytesOf(fresh));

    // ...and the old bits when the size already matched
    MemoryBlock same = blockOf({ 0xff, 0xff, 0xff });
    EXPECT_TRUE(same.fromSixBitText("3.g!1X."));
    // Only the six bits belonging to the skipped character stay set: 'a' becomes 0xe1 and 'b'
    // becomes 0x6f.
    EXPECT_EQ((std::vector<uint8> { 'a' | 0xc0, 'b' | 0x0f, 'c' }), bytesOf(same));

    // surplus characters are ignored, missing ones leave zeros
    MemoryBlock surplus;
    EXPECT_TRUE(surplus.fromSixBitText("1.A.ZZZZZZ"));
    EXPECT_EQ((std::vector<uint8> { 1 }), bytesOf(surplus));

    MemoryBlock missing;
    EXPECT_TRUE(missing.fromSixBitText("4.+"));
    // '+' fills just the low six bits of the first byte, hence 0x3f.
    EXPECT_EQ((std::vector<uint8> { 0x3f, 0, 0, 0 }), bytesOf(missing));
}

TEST(MemoryBlockTest, HostileSixBitTextsNeverOverflow)
{
    struct Case
    {
        const char* text;
        bool ok;
        int size;
    };
    // The size is read leniently: leading blanks and a plus sign pass, "2x" counts as 2, and
    // negative or missing numbers give 0. A size of 1000 with one character is accepted, while
    // 5000000 with eight is refused. Refused rows expect size 3 because that is the block's old
    // size.
    const Case cases[] = {
        { "-5.AAAA", true, 0 },
        { "abc.AAAA", true, 0 },
        { " +2.+C.", true, 2 },
        { "2x.+C.", true, 2 },
        { "..", true, 0 },
        { "0.+++++++", true, 0 },
        { "1000.A", true, 1000 },
        { "99999999999999999999999.A", false, 3 },
        { "2147483647.", false, 3 },
        { "2147483648.AAAA", false, 3 },
        { "5000000.AAAAAAAA", false, 3 },
        { "2.\xff\x80\x01", true, 2 },
    };

    for (const auto& c : cases)
    {
        MemoryBlock block = blockOf({ 7, 8, 9 });
        EXPECT_EQ(c.ok, block.fromSixBitText(c.text)) << c.text;
        EXPECT_EQ(c.size, block.getSize()) << c.text;

        if (!c.ok)
        {
            EXPECT_EQ((std::vector<uint8> { 7, 8, 9 }), bytesOf(block)) << c.text;
        }
    }

    MemoryBlock big;
    ASSERT_TRUE(big.fromSixBitText("1000.A"));
    // 'A' sets the lowest bit of the first byte; the 999 bytes the text says nothing about must be
    // zero.
    EXPECT_EQ(1, static_cast<const uint8*>(big.getData())[0]);
    for (int i = 1; i < 1000; ++i)
        ASSERT_EQ(0, static_cast<const uint8*>(big.getData())[i]);
}

TEST(MemoryBlockTest, LoadFromHex)
{
    struct Case
    {
        const char* text;
        std::vector<uint8> bytes;
    };
    // Digits are taken in pairs, high half first, separators are skipped even inside a pair, and a
    // lone last digit is dropped, so "abc" gives just 0xab. The last literal is split because a
    // hex escape would otherwise swallow the digits after it.
    const Case cases[] = {
        { "0a 1B-ff", { 0x0a, 0x1b, 0xff } },
        { "abc", { 0xab } },
        { "", {} },
        { "  --  ", {} },
        { "7", {} },
        { "00", { 0x00 } },
        { "F0\n43\r\n10:7f", { 0xf0, 0x43, 0x10, 0x7f } },
        // every letter is a digit: 10 plus its place in the alphabet, kept to a byte
        { "zz", { 0x33 } },                          // 35 << 4 | 35
        { "0g1", { 0x10 } },                         // 0, 16 -> 0x10; the 1 is a lone digit
        { "gG", { 0x10 } },                          // both cases alike
        { "xyzABCDEF", { 0x32, 0x3a, 0xbc, 0xde } }, // (33 << 4 | 34) & 0xff, then z and A
        { "\xff"
          "12\x80"
          "34",
          { 0x12, 0x34 } },
    };

    for (const auto& c : cases)
    {
        // Loading replaces the old contents and size, so a block of 100 bytes and an empty one
        // must end up the same.
        MemoryBlock block(100, true);
        block.loadFromHex(c.text);
        EXPECT_EQ(c.bytes, bytesOf(block)) << c.text;

        MemoryBlock empty;
        empty.loadFromHex(c.text);
        EXPECT_EQ(c.bytes, bytesOf(empty)) << c.text;
    }

    MemoryBlock cleared = blockOf({ 1, 2 });
    cleared.loadFromHex("--");
    EXPECT_EQ(0, cleared.getSize());
    EXPECT_EQ(nullptr, cleared.getData());
}

//==============================================================================
TEST(MemoryBlockTest, SizesAndReservations)
{
    MemoryBlock block(20, true);
    EXPECT_EQ(20, block.getSize());
    EXPECT_EQ(20, block.getAllocatedSize());

    // Size 0 gives the memory back entirely instead of keeping a reservation.
    block.setSize(0, false);
    EXPECT_EQ(0, block.getSize());
    EXPECT_EQ(0, block.getAllocatedSize());
    EXPECT_EQ(nullptr, block.getData());

    MemoryBlock one(1, false);
    // A tiny block reserves 8 bytes, whereas the 20-byte one above reserves exactly its size.
    EXPECT_EQ(8, one.getAllocatedSize());

    MemoryBlock empty;
    EXPECT_EQ(0, empty.getSize());
    EXPECT_EQ(nullptr, empty.getData());

    block.ensureSize(10, true);
    EXPECT_EQ(10, block.getSize());
    // ensureSize only grows: asking for 4 leaves the 10 bytes in place.
    block.ensureSize(4, true);
    EXPECT_EQ(10, block.getSize());
    EXPECT_EQ(std::vector<uint8>(10, 0), bytesOf(block));

    // A negative size is treated as 0.
    block.setSize(-3, true);
    EXPECT_EQ(0, block.getSize());
    EXPECT_EQ(nullptr, block.getData());

    // A null source with a size yields that many zero bytes.
    MemoryBlock zeros(nullptr, 12);
    EXPECT_EQ(std::vector<uint8>(12, 0), bytesOf(zeros));
}

TEST(MemoryBlockTest, ZeroedGrowthNeverShowsOldBytes)
{
    // shrinking and growing inside one reservation must not bring stale bytes back
    MemoryBlock block(5, false);
    block.fill(0xaa);
    // Bytes 2 to 4 still hold 0xaa in the reservation after this. Growing to 8 fits the same
    // memory, so zeroing must start at the old size of 2, not at the end of the reservation.
    block.setSize(2, false);
    EXPECT_EQ(8, block.getAllocatedSize());

    block.setSize(8, true);
    EXPECT_EQ(8, block.getAllocatedSize());
    EXPECT_EQ((std::vector<uint8> { 0xaa, 0xaa, 0, 0, 0, 0, 0, 0 }), bytesOf(block));

    // a real reallocation zeroes the new part as well
    block.setSize(300, true);
    auto bytes = bytesOf(block);
    EXPECT_EQ(0xaa, bytes[1]);
    for (size_t i = 2; i < bytes.size(); ++i)
        ASSERT_EQ(0, bytes[i]);

    // without zero fill the kept bytes are simply kept
    block.setSize(3, false);
    block.setSize(4, false);
    EXPECT_EQ(0xaa, bytesOf(block)[0]);
}

TEST(MemoryBlockTest, CopyToFillsOutsideWithZeros)
{
    const MemoryBlock block = blockOf({ 'A', 'B', 'C', 'D', 'E' });

    struct Case
    {
        int offset;
        int count;
        const char* expected;
    };
    // Offset -2 with count 4 gives two zeros, then A and B. With INT_MAX - 1 and count 4, the sum
    // of offset and count does not fit an int, so the range has to be worked out without that
    // overflow.
    const Case cases[] = {
        { 0, 5, "ABCDE" }, { -2, 4, "..AB" },      { 3, 4, "DE.." },           { -1, 7, ".ABCDE." }, { 10, 3, "..." },
        { -10, 3, "..." }, { INT_MIN, 4, "...." }, { INT_MAX - 1, 4, "...." }, { 2, 1, "C" },
    };

    for (const auto& c : cases)
    {
        // The extra '#' at the end reveals a write beyond count.
        std::vector<char> out((size_t) c.count + 1, '#');
        block.copyTo(out.data(), c.offset, c.count);

        std::string got;
        for (int i = 0; i < c.count; ++i)
            got += out[(size_t) i] == 0 ? '.' : out[(size_t) i];

        EXPECT_EQ(c.expected, got) << c.offset << " " << c.count;
        EXPECT_EQ('#', out.back());
    }

    char untouched = '#';
    block.copyTo(&untouched, 0, 0);
    // A zero or negative count must not touch the destination.
    block.copyTo(&untouched, 0, -4);
    EXPECT_EQ('#', untouched);
}

TEST(MemoryBlockTest, AppendCopyCompareAndText)
{
    MemoryBlock block;
    block.append("abc", 3);
    // Neither a zero count nor a null source adds anything.
    block.append("def", 0);
    block.append(nullptr, 4);
    EXPECT_EQ((std::vector<uint8> { 'a', 'b', 'c' }), bytesOf(block));

    // appending the block to itself, through several reallocations
    for (int i = 0; i < 6; ++i)
        block.append(block.getData(), block.getSize());

    ASSERT_EQ(3 * 64, block.getSize());
    for (int i = 0; i < block.getSize(); ++i)
        ASSERT_EQ("abc"[i % 3], static_cast<const char*>(block.getData())[i]);

    MemoryBlock copy(block);
    EXPECT_TRUE(copy == block);
    copy.fill(0);
    EXPECT_TRUE(copy != block);

    copy = block;
    EXPECT_TRUE(copy == block);
    // Assigning a block to itself must leave its contents intact.
    copy = std::as_const(copy);
    EXPECT_TRUE(copy == block);

    MemoryBlock small(4, true);
    small = blockOf({ 1 });
    EXPECT_EQ((std::vector<uint8> { 1 }), bytesOf(small));
    // Both have size 1, so the difference must come from the byte values.
    EXPECT_FALSE(small == MemoryBlock(1, true));
    EXPECT_TRUE(MemoryBlock() == MemoryBlock(nullptr, 0));

    EXPECT_STREQ("ab", blockOf({ 'a', 'b', 0, 'c' }).toString().toCString());
    // The block holds no terminating zero, so toString has to end the text by the block's size.
    EXPECT_STREQ("xyz", blockOf({ 'x', 'y', 'z' }).toString().toCString());
    EXPECT_STREQ("", MemoryBlock().toString().toCString());
}

//==============================================================================
TEST(AlignedMemoryBlockTest, DataIsAlignedAndHoldsItsSize)
{
    const int page = SystemInfo::memoryPageSize();

    // 0 asks for the page size. 1, 3 and 1000 show that an alignment need not suit a system
    // allocator, and 3 and 1000 are not even powers of two.
    for (int alignment : { 0, 1, 3, 16, 64, 1000, 8192 })
    {
        const int expectedAlignment = alignment > 0 ? alignment : page;

        // The sizes fall below, on and just past a page boundary, since the reservation must be a
        // whole number of pages.
        for (int size : { 1, 100, page, page + 1, 3 * page + 17 })
        {
            AlignedMemoryBlock block(size, alignment, true);
            EXPECT_EQ(expectedAlignment, block.getAlignment());
            EXPECT_EQ(size, block.getSize());
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block.getData()) % (std::uintptr_t) expectedAlignment);
            EXPECT_EQ(0, block.getAllocatedSize() % page);
            EXPECT_EQ(std::vector<uint8>((size_t) size, 0), bytesOf(block));

            block.fill(0x5a);
            // Growing to three times the size may move the data. The new address must be aligned
            // again, the old bytes must survive and the rest must be zero.
            block.setSize(size * 3, true);
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block.getData()) % (std::uintptr_t) expectedAlignment);

            auto bytes = bytesOf(block);
            for (int i = 0; i < size * 3; ++i)
                ASSERT_EQ(i < size ? 0x5a : 0, bytes[(size_t) i]) << alignment << " " << size << " " << i;

            block.setSize(0, false);
            EXPECT_EQ(nullptr, block.getData());
            EXPECT_EQ(0, block.getAllocatedSize());
        }
    }
}

TEST(AlignedMemoryBlockTest, CopiesTakeTheOtherAlignment)
{
    AlignedMemoryBlock source(10, 4096, false);
    std::memcpy(source.getData(), "0123456789", 10);

    AlignedMemoryBlock target(10, 16, true);
    // Assignment takes over the source's alignment, 4096 instead of 16, along with its bytes, so
    // the target's data must satisfy the stricter value.
    target = source;
    EXPECT_EQ(4096, target.getAlignment());
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(target.getData()) % 4096u);
    EXPECT_TRUE(target == source);

    AlignedMemoryBlock copy(source);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(copy.getData()) % 4096u);
    EXPECT_TRUE(copy == source);

    // A single argument is the alignment, not the size, so the block starts empty. Both appends,
    // the second from the block's own data, must keep it aligned to 64.
    AlignedMemoryBlock grown(64);
    EXPECT_EQ(0, grown.getSize());
    grown.append("xy", 2);
    grown.append(grown.getData(), 2);
    EXPECT_EQ((std::vector<uint8> { 'x', 'y', 'x', 'y' }), bytesOf(grown));
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(grown.getData()) % 64u);
}
