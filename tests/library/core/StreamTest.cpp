/*
 * Pins down the byte formats and the edge behaviour of the memory and buffered streams. Most tests
 * write through a MemoryOutputStream and compare its bytes with a literal table, or read such a
 * table back through a MemoryInputStream, so both directions are tied to one layout and not merely
 * to each other. The copy tests add a source without a known length and a sink that fills up. The
 * buffered stream is judged against an unbuffered one over the same data.
 */
#include "library/core/BufferedInputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "tests/library/core/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

using namespace VOKA;
using streamtests::bytesOf;

namespace
{
using Bytes = std::vector<unsigned char>;

MemoryInputStream streamOver(const Bytes& b) { return MemoryInputStream(b.data(), (int64) b.size(), false); }
} // namespace

TEST(StreamBytes, IntegersHaveTheirByteLayouts)
{
    MemoryOutputStream out(0, 0);
    out.writeShort(0x1234);
    out.writeShortBigEndian(0x1234);
    out.writeInt(0x01020304);
    out.writeIntBigEndian(0x01020304);
    out.writeInt64(0x0102030405060708LL);
    out.writeInt64BigEndian(0x0102030405060708LL);
    out.writeBool(true);
    out.writeFloat(1.0f);

    // The plain writers put the low byte first and the BigEndian ones the high byte first: 0x1234
    // is 34 12, then 12 34. The bool takes one byte, and 1.0f, whose bits are 0x3F800000, ends the
    // table as 00 00 80 3F.
    const Bytes expected = { 0x34, 0x12, 0x12, 0x34, 4, 3, 2, 1, 1, 2, 3, 4, 8,    7,    6,    5,   4,
                             3,    2,    1,    1,    2, 3, 4, 5, 6, 7, 8, 1, 0x00, 0x00, 0x80, 0x3f };
    ASSERT_EQ(bytesOf(out), expected);

    auto in = streamOver(expected);
    EXPECT_EQ(in.readShort(), 0x1234);
    EXPECT_EQ(in.readShortBigEndian(), 0x1234);
    EXPECT_EQ(in.readInt(), 0x01020304);
    EXPECT_EQ(in.readIntBigEndian(), 0x01020304);
    EXPECT_EQ(in.readInt64(), 0x0102030405060708LL);
    EXPECT_EQ(in.readInt64BigEndian(), 0x0102030405060708LL);
    EXPECT_TRUE(in.readBool());
    EXPECT_EQ(in.readFloat(), 1.0f);
    // Holds only if the readers together used up all 33 bytes.
    EXPECT_TRUE(in.isExhausted());
}

TEST(StreamBytes, DoublesAndNegativeValuesRoundTrip)
{
    MemoryOutputStream out;
    out.writeDouble(-1234.5678e100);
    out.writeInt64(INT64_MIN);
    out.writeShort(-2);
    MemoryInputStream in(out.getData(), out.getDataSize(), true);
    // Exact equality is right here, since all 64 bits of the double are stored and read back.
    EXPECT_EQ(in.readDouble(), -1234.5678e100);
    EXPECT_EQ(in.readInt64(), INT64_MIN);
    EXPECT_EQ(in.readShort(), -2);
}

TEST(StreamBytes, ShortReadsGiveZeroAndConsumeWhatWasThere)
{
    const Bytes three = { 1, 2, 3 };
    auto in = streamOver(three);
    EXPECT_EQ(in.readInt(), 0);
    // The failed read does not step back: the three bytes there are consumed although four were
    // needed.
    EXPECT_EQ(in.getPosition(), 3);

    const Bytes one = { 0x34 };
    auto in2 = streamOver(one);
    EXPECT_EQ(in2.readShort(), 0);
}

TEST(StreamBytes, CompressedIntegers)
{
    // The first byte holds the number of bytes that follow in its low bits and the sign in its top
    // bit. Then comes the magnitude, low byte first, without leading zero bytes: 300 is 0x012C, so
    // 02 2C 01, and -1 is 81 01. Zero still takes one magnitude byte.
    const struct
    {
        int value;
        Bytes bytes;
    } cases[] = {
        { 0, { 0x01, 0x00 } },
        { 5, { 0x01, 0x05 } },
        { 300, { 0x02, 0x2C, 0x01 } },
        { -1, { 0x81, 0x01 } },
        { 65536, { 0x03, 0x00, 0x00, 0x01 } },
        { INT_MAX, { 0x04, 0xFF, 0xFF, 0xFF, 0x7F } },
        { INT_MIN, { 0x84, 0x00, 0x00, 0x00, 0x80 } },
    };

    for (const auto& c : cases)
    {
        MemoryOutputStream out;
        out.writeCompressedInt(c.value);
        EXPECT_EQ(bytesOf(out), c.bytes) << c.value;

        auto in = streamOver(c.bytes);
        // INT_MIN is the case to watch when changing the decoder: its magnitude 0x80000000 does
        // not fit a positive int.
        EXPECT_EQ(in.readCompressedInt(), c.value);
        EXPECT_TRUE(in.isExhausted());
    }
}

TEST(StreamBytes, CompressedIntegerWithAnOversizedCountReadsAsZero)
{
    // An int has at most four magnitude bytes, so a count of 5 is rejected before the magnitude is
    // read and the position stays just after the count byte.
    const Bytes b = { 0x05, 1, 2, 3, 4, 5 };
    auto in = streamOver(b);
    EXPECT_EQ(in.readCompressedInt(), 0);
    EXPECT_EQ(in.getPosition(), 1);

    // Here the count promises three bytes and only one is left, which also reads as zero.
    const Bytes cut = { 0x03, 1 };
    auto in2 = streamOver(cut);
    EXPECT_EQ(in2.readCompressedInt(), 0);

    auto empty = streamOver({});
    EXPECT_EQ(empty.readCompressedInt(), 0);
}

TEST(StreamText, ReadNextLineHandlesEveryBreak)
{
    // CR LF and LF CR each count as one break, while the same character twice is two breaks with
    // an empty line between. A break at the very end opens no further line. A zero byte inside a
    // line is skipped, so x, 0, y reads as "xy"; that entry passes its length because the literal
    // would otherwise end at the zero.
    const struct
    {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        { "a\r\nb\n\rc", { "a", "b", "c" } },
        { "a\rb\nc\r\n", { "a", "b", "c" } },
        { "a\n\nb", { "a", "", "b" } },
        { "a\r\rb", { "a", "", "b" } },
        { std::string("x\0y\nz", 5), { "xy", "z" } },
    };

    for (const auto& c : cases)
    {
        MemoryInputStream in(c.bytes.data(), (int64) c.bytes.size(), false);
        std::vector<std::string> lines;
        while (!in.isExhausted())
            lines.push_back(in.readNextLine().toCString());
        EXPECT_EQ(lines, c.lines) << c.bytes;
    }
}

TEST(StreamText, ReadStringStopsAtZeroOrTheEnd)
{
    std::string longText(1000, 'q');
    // The zeros are added as one-character strings, because appending a literal that holds only a
    // zero would add nothing.
    std::string bytes = "ab" + std::string(1, '\0') + longText + std::string(1, '\0') + "tail";
    MemoryInputStream in(bytes.data(), (int64) bytes.size(), false);
    EXPECT_STREQ(in.readString().toCString(), "ab");
    EXPECT_EQ(std::string(in.readString().toCString()), longText);
    // No zero follows "tail", so the end of the data closes it. One more read then gives an empty
    // string.
    EXPECT_STREQ(in.readString().toCString(), "tail");
    EXPECT_TRUE(in.isExhausted());
    EXPECT_TRUE(in.readString().isEmpty());
}

TEST(StreamText, WriteTextWithLineEndsAndUtf16)
{
    MemoryOutputStream out;
    out.writeText("a\nb\r\nc\rd", false, false);
    // Only the lone LF is widened to CR LF. The existing CR LF is not doubled and the lone CR
    // stays as it is.
    EXPECT_STREQ(out.getData(), "a\r\nb\r\nc\rd");

    MemoryOutputStream wide;
    wide.writeText("a\nb", true, true);
    // The mark FF FE comes first, then 16-bit units with the low byte first. The line end is
    // widened here too, giving 0D 00 0A 00.
    EXPECT_EQ(bytesOf(wide), (Bytes { 0xFF, 0xFE, 0x61, 0, 0x0D, 0, 0x0A, 0, 0x62, 0 }));

    MemoryOutputStream latin;
    // 0xE9 on its own is not valid UTF-8. It is written as the unit 00E9, and with the last
    // argument false no byte order mark precedes it.
    latin.writeText("\xE9", true, false);
    EXPECT_EQ(bytesOf(latin), (Bytes { 0xE9, 0 }));
}

TEST(StreamText, PrintfWritesLongTextsWhole)
{
    MemoryOutputStream out;
    // The formatted text comes to 1 + 700 + 4 + 700 + 1 = 1406 characters, so a cut at a smaller
    // buffer size would show.
    const std::string longArg(700, 'x');
    out.printf("<%s|%d|%s>", longArg.c_str(), 42, longArg.c_str());
    EXPECT_EQ(std::string(out.getData()), "<" + longArg + "|42|" + longArg + ">");

    MemoryOutputStream empty;
    empty.printf("%s", "");
    EXPECT_EQ(empty.getDataSize(), 0);
}

TEST(StreamText, StringAndNumberOperators)
{
    MemoryOutputStream out;
    out << "n=" << 42 << ' ' << 0.1 << ' ' << 1e10 << ' ' << String("s") << L"w";
    EXPECT_STREQ(out.getData(), "n=42 0.1 1e+10 sw");

    MemoryOutputStream strings;
    strings.writeString("ab");
    strings.writeString("");
    // writeString stores the closing zero as data, so the empty string still adds one byte. The <<
    // operators above add none.
    EXPECT_EQ(bytesOf(strings), (Bytes { 'a', 'b', 0, 0 }));
}

TEST(StreamCopy, ReadIntoMemoryBlock)
{
    const std::string data(100000, 'z');
    MemoryInputStream in(data.data(), (int64) data.size(), false);
    MemoryBlock block;
    // A limit of 0 reads nothing, and leaving the limit out reads to the end. Successive reads
    // append: 10 bytes, then the remaining 99990.
    EXPECT_EQ(in.readIntoMemoryBlock(block, 0), 0);
    EXPECT_EQ(block.getSize(), 0);
    EXPECT_EQ(in.readIntoMemoryBlock(block, 10), 10);
    EXPECT_EQ(in.readIntoMemoryBlock(block), 99990);
    EXPECT_EQ(block.getSize(), 100000);

    // A stream that cannot tell its length is read to its end in steps.
    streamtests::UnknownLengthStream unknown(data);
    MemoryBlock all;
    all.append("xy", 2);
    EXPECT_EQ(unknown.readIntoMemoryBlock(all), 100000);
    // The two bytes already in the block stay in front, so the data starts at offset 2.
    ASSERT_EQ(all.getSize(), 100002);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(all.getData()) + 2, data.data(), data.size()), 0);

    // ...and still stops at the caller's limit.
    streamtests::UnknownLengthStream limited(data);
    MemoryBlock part;
    // The source still has 60000 bytes to give, so only the limit can end this read.
    EXPECT_EQ(limited.readIntoMemoryBlock(part, 40000), 40000);
    EXPECT_EQ(part.getSize(), 40000);
}

TEST(StreamCopy, ReadAllAsStringSeesByteOrderMarks)
{
    const Bytes utf16 = { 0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00 };
    auto in = streamOver(utf16);
    // The mark selects UTF-16 with the low byte first and does not become part of the text.
    EXPECT_STREQ(in.readAllAsString().toCString(), "AB");
}

TEST(StreamCopy, SkipNextBytes)
{
    std::string data(40000, 0);
    // A period of 251 does not line up with power-of-two buffer sizes, so a skip that is off by a
    // whole block lands on a different value.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (char) (i % 251);
    streamtests::UnknownLengthStream in(data);
    in.skipNextBytes(0);
    // Zero and negative counts leave the position alone.
    in.skipNextBytes(-4);
    EXPECT_EQ(in.getPosition(), 0);
    in.skipNextBytes(33333);
    EXPECT_EQ(in.getPosition(), 33333);
    // 33333 % 251 is 201, which is negative in a signed char, hence the cast.
    EXPECT_EQ((unsigned char) in.readByte(), 33333 % 251);
    // Skipping far past the end has to stop once the source delivers nothing more.
    in.skipNextBytes(1 << 30);
    EXPECT_TRUE(in.isExhausted());
}

TEST(StreamCopy, WriteFromInputStreamCountsOnlyWhatArrived)
{
    const std::string data(20000, 'k');
    MemoryInputStream in(data.data(), (int64) data.size(), false);
    MemoryOutputStream out;
    EXPECT_EQ(out.writeFromInputStream(in, 15000), 15000);
    // A count of -1 copies whatever is left, here 20000 - 15000 bytes.
    EXPECT_EQ(out.writeFromInputStream(in, -1), 5000);

    // A destination that fills up stops the copy, and the count says so.
    MemoryInputStream again(data.data(), (int64) data.size(), false);
    streamtests::FailingOutputStream full(10000);
    // The copy goes in pieces of 8192 bytes. The first leaves 1808 bytes of room, so the second is
    // refused whole and is not counted.
    EXPECT_EQ(full.writeFromInputStream(again, -1), 8192);
    EXPECT_TRUE(full.failed);
}

TEST(MemoryStreams, OutputGrowthAndTerminator)
{
    MemoryOutputStream out(0, 0);
    EXPECT_TRUE(out.write("hello", 5));
    EXPECT_EQ(out.getAllocatedSize(), 16);
    // A zero follows the data so that getData can be used as a C string, but it is not part of the
    // data size.
    EXPECT_EQ(out.getData()[5], 0);
    EXPECT_EQ(out.getDataSize(), 5);

    MemoryOutputStream ten;
    EXPECT_TRUE(ten.write("0123456789", 10));
    // Positions past the end or below zero are refused and change nothing. A position inside the
    // data cuts it there: after setPosition(3) the size is 3, and the next write gives "012x".
    EXPECT_FALSE(ten.setPosition(11));
    EXPECT_EQ(ten.getDataSize(), 10);
    EXPECT_TRUE(ten.setPosition(3));
    EXPECT_EQ(ten.getDataSize(), 3);
    EXPECT_TRUE(ten.write("x", 1));
    EXPECT_STREQ(ten.getData(), "012x");
    EXPECT_FALSE(ten.setPosition(-1));
}

TEST(MemoryStreams, InputPositionsAreClamped)
{
    const Bytes b = { 1, 2, 3, 4 };
    MemoryInputStream in(b.data(), 4, true);
    // Unlike the output stream, the input stream accepts any position and moves it into 0 to 4, so
    // the call still returns true.
    EXPECT_TRUE(in.setPosition(-5));
    EXPECT_EQ(in.getPosition(), 0);
    EXPECT_TRUE(in.setPosition(100));
    EXPECT_EQ(in.getPosition(), 4);
    EXPECT_TRUE(in.isExhausted());
    char c;
    EXPECT_EQ(in.read(&c, 1), 0);
    EXPECT_EQ(in.getTotalLength(), 4);

    // A null pointer counts as no data, whatever size is given with it.
    MemoryInputStream nothing(nullptr, 10, false);
    EXPECT_EQ(nothing.getTotalLength(), 0);
    EXPECT_TRUE(nothing.isExhausted());
}

TEST(BufferedStream, MatchesTheRawStreamUnderRandomSeeksAndReads)
{
    // A fixed seed repeats the same steps on each run, so a reported step number can be
    // reproduced.
    std::mt19937 rng(1234);
    std::string data(5000, 0);
    for (auto& ch : data)
        ch = (char) (rng() & 0xff);

    // Single reads ask for up to 699 bytes, so the sizes 10 and 300 are often smaller than one
    // request, while 4096 can serve many from one filling.
    for (int bufferSize : { 10, 300, 4096 })
    {
        MemoryInputStream raw(data.data(), (int64) data.size(), false);
        BufferedInputStream buffered(new MemoryInputStream(data.data(), (int64) data.size(), false), bufferSize, true);

        for (int step = 0; step < 2000; ++step)
        {
            const unsigned r = rng() % 10;
            if (r == 0)
            {
                // Gives -100 to 5099, so some seeks fall before the start and some past the 5000
                // bytes.
                const int64 p = (int64) (rng() % 5200) - 100;
                raw.setPosition(p);
                buffered.setPosition(p);
                // The raw stream clamps; the buffered one follows the source.
                buffered.setPosition(raw.getPosition());
            }
            else if (r < 4)
            {
                ASSERT_EQ(raw.readByte(), buffered.readByte());
            }
            else if (r < 6)
            {
                ASSERT_EQ(raw.readInt(), buffered.readInt());
            }
            else if (r < 8)
            {
                ASSERT_STREQ(raw.readString().toCString(), buffered.readString().toCString());
            }
            else
            {
                const int n = (int) (rng() % 700);
                std::string a((size_t) n, 0), b((size_t) n, 0);
                const int ga = raw.read(a.data(), n);
                const int gb = buffered.read(b.data(), n);
                ASSERT_EQ(ga, gb);
                // Near the end both reads may fall short. The part not read keeps its zeros in
                // both strings, so comparing them whole is valid.
                ASSERT_EQ(a, b);
            }
            // Checked after each step, because a position that has drifted could otherwise surface
            // only several reads later.
            ASSERT_EQ(raw.getPosition(), buffered.getPosition()) << "step " << step;
            ASSERT_EQ(raw.isExhausted(), buffered.isExhausted()) << "step " << step;
        }
    }
}

TEST(BufferedStream, ByteByByteAndLinesAndLongStrings)
{
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data += (char) ('a' + i % 26);
    // The zero ends the first string: reading starts at 10, gives 590 characters and leaves the
    // position at 601, just past the zero.
    data[600] = 0;

    BufferedInputStream in(new MemoryInputStream(data.data(), (int64) data.size(), false), 10, true);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(in.readByte(), data[(size_t) i]);

    // A text running past the buffered bytes reads as the unbuffered stream gives it.
    EXPECT_EQ(std::string(in.readString().toCString()), data.substr(10, 590));
    EXPECT_EQ(in.getPosition(), 601);
    EXPECT_EQ(std::string(in.readString().toCString()), data.substr(601));
    EXPECT_TRUE(in.isExhausted());

    const std::string lines = "one\r\ntwo\nthree";
    BufferedInputStream lineReader(new MemoryInputStream(lines.data(), (int64) lines.size(), false), 256, true);
    EXPECT_STREQ(lineReader.readNextLine().toCString(), "one");
    EXPECT_STREQ(lineReader.readNextLine().toCString(), "two");
    EXPECT_STREQ(lineReader.readNextLine().toCString(), "three");
}

TEST(BufferedStream, SourceWithoutLength)
{
    std::string data(70000, 'w');
    // A distinct last byte shows that the end of the data really arrived in its place, beyond the
    // size being right.
    data[69999] = 'e';
    BufferedInputStream in(new streamtests::UnknownLengthStream(data), 512, true);
    MemoryBlock block;
    EXPECT_EQ(in.readIntoMemoryBlock(block), 70000);
    EXPECT_EQ(static_cast<const char*>(block.getData())[69999], 'e');
    EXPECT_TRUE(in.isExhausted());
}
