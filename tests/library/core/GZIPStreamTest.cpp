/*
 * Checks a compressing output stream and the matching decompressing input stream against zlib's
 * own functions and, in the last test, a Python script. The helpers supply the material: someData
 * makes repeatable text, compress packs it, and zlibUncompress and decompressAll unpack it along
 * two independent paths. Despite the class names the packed data carries the zlib wrapper, or no
 * wrapper in the raw deflate test. The ownership flag is true where the inner stream comes from
 * new and false where it lives on the stack.
 */
#include "library/core/GZIPCompressorOutputStream.h"
#include "library/core/GZIPDecompressorInputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "tests/library/core/PeerProcess.h"
#include "tests/library/core/StreamTestHelpers.h"
#include "tests/support/TempHome.h"
#include "tests/support/PeerTools.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>

using namespace VOKA;

namespace
{
// The inner scope destroys the compressor before the buffer is copied, so bytes written by the
// destructor would be part of the result too.
std::string compress(const std::string& plain, int level = 9)
{
    MemoryOutputStream out;
    {
        GZIPCompressorOutputStream gz(&out, level, false);
        EXPECT_TRUE(gz.write(plain.data(), (int) plain.size()));
        EXPECT_TRUE(gz.flush());
        EXPECT_FALSE(gz.hasFailed());
    }
    return std::string(out.getData(), (size_t) out.getDataSize());
}

// Stops at the first count of zero or less, so the end of the data, a truncation and an error look
// alike here. Callers have to ask the stream's flags which one it was.
std::string decompressAll(GZIPDecompressorInputStream& in)
{
    std::string result;
    char chunk[1000];
    for (;;)
    {
        const int n = in.read(chunk, sizeof(chunk));
        if (n <= 0)
            break;
        result.append(chunk, (size_t) n);
    }
    return result;
}

std::string zlibUncompress(const std::string& compressed, size_t expectedSize)
{
    // The 16 spare bytes let a result that is slightly too long decompress and fail the caller's
    // comparison, instead of stopping with a full buffer.
    std::string out(expectedSize + 16, 0);
    uLongf outLen = (uLongf) out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen, reinterpret_cast<const Bytef*>(compressed.data()),
                   (uLong) compressed.size())
        != Z_OK)
        return "<zlib failed>";
    out.resize(outLen);
    return out;
}

std::string someData(size_t size)
{
    // The fixed seed makes calls with equal sizes return equal text, which the tests comparing
    // compressed bytes depend on. Ten different characters keep the text compressible but far from
    // trivial.
    std::mt19937 rng(99);
    std::string s(size, 0);
    for (auto& c : s)
        c = "abcdefgh \n"[rng() % 10];
    return s;
}
} // namespace

TEST(GZIPStreams, SmallDataRoundTripsThroughZlib)
{
    const std::string compressed = compress("abc");
    ASSERT_GE(compressed.size(), 2u);
    // 0x78 opens a zlib header for deflate with a 32 KB window; a gzip file would start with 0x1f.
    EXPECT_EQ((unsigned char) compressed[0], 0x78);
    EXPECT_EQ(zlibUncompress(compressed, 3), "abc");

    MemoryInputStream source(compressed.data(), (int64) compressed.size(), false);
    GZIPDecompressorInputStream in(&source, false);
    // The unpacked length is not known in advance, which is reported as -1.
    EXPECT_EQ(in.getTotalLength(), -1);
    EXPECT_EQ(decompressAll(in), "abc");
    EXPECT_TRUE(in.isExhausted());
    EXPECT_FALSE(in.isTruncated());
    EXPECT_FALSE(in.hasError());
}

TEST(GZIPStreams, LargeDataBothWaysAgainstZlib)
{
    const std::string plain = someData(300000);
    const std::string ours = compress(plain, 6);
    EXPECT_EQ(zlibUncompress(ours, plain.size()), plain);

    // zlib's own output read back through our decompressor, in odd-sized reads.
    std::string theirs(compressBound((uLong) plain.size()), 0);
    // On entry len holds the room available, and compress2 replaces it with the number of bytes
    // written.
    uLongf len = (uLongf) theirs.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(theirs.data()), &len, reinterpret_cast<const Bytef*>(plain.data()),
                        (uLong) plain.size(), 9),
              Z_OK);
    theirs.resize(len);

    GZIPDecompressorInputStream in(new MemoryInputStream(theirs.data(), (int64) theirs.size(), false), true);
    std::string result;
    char buf[777];
    // Ends on the flag rather than on a zero count, so isExhausted has to turn true once the data
    // has run out.
    while (!in.isExhausted())
    {
        const int n = in.read(buf, sizeof(buf));
        result.append(buf, (size_t) n);
    }
    EXPECT_EQ(result, plain);
    EXPECT_FALSE(in.isTruncated());
}

TEST(GZIPStreams, DestroyedWithoutFlushStillCompletesTheData)
{
    MemoryOutputStream out;
    {
        // No flush is called, so the closing brace is what completes the stream; the buffer may
        // only be examined after it.
        GZIPCompressorOutputStream gz(&out, 0, false);
        EXPECT_TRUE(gz.write("hello hello hello", 17));
    }
    EXPECT_EQ(zlibUncompress(std::string(out.getData(), (size_t) out.getDataSize()), 17), "hello hello hello");
}

TEST(GZIPStreams, LevelsOutsideOneToNineMeanTheDefault)
{
    const std::string plain = someData(50000);
    const std::string reference = compress(plain, 6); // zlib's default level is 6
    // 0 and 10 lie just outside the accepted range. Equal input and equal level give equal bytes,
    // so comparing the packed data shows which level was used.
    EXPECT_EQ(compress(plain, 0), reference);
    EXPECT_EQ(compress(plain, 10), reference);
    // Proves that the level matters for this text; otherwise the two checks above would pass for
    // whatever level was chosen.
    EXPECT_NE(compress(plain, 1), reference);
}

TEST(GZIPStreams, WritingAfterFlushChangesNothing)
{
    MemoryOutputStream out;
    GZIPCompressorOutputStream gz(&out, 9, false);
    EXPECT_TRUE(gz.write("abc", 3));
    // Flush finishes the compressed stream for good. A later write is refused, while a second
    // flush still succeeds but adds no bytes.
    EXPECT_TRUE(gz.flush());
    const int size = out.getDataSize();
    EXPECT_FALSE(gz.write("more", 4));
    EXPECT_TRUE(gz.flush());
    EXPECT_EQ(out.getDataSize(), size);
}

TEST(GZIPStreams, DestinationFailuresArePropagated)
{
    const std::string plain = someData(200000);

    // The destination fills up while compressed data is being passed on.
    streamtests::FailingOutputStream small(1000);
    GZIPCompressorOutputStream gz(&small, 1, false);
    bool allAccepted = true;
    // The write stands before && so that it still runs after an earlier chunk was refused. The
    // text is exactly 20 chunks of 10000, so the last one ends at the end of the string.
    for (size_t i = 0; i < plain.size(); i += 10000)
        allAccepted = gz.write(plain.data() + i, 10000) && allAccepted;
    allAccepted = gz.flush() && allAccepted;
    EXPECT_FALSE(allAccepted);
    EXPECT_TRUE(gz.hasFailed());

    // Only the final bytes fail to fit: flush must say so.
    const std::string compressed = compress("tiny");
    // One byte less than the same text needs at the same level, since compress also uses 9 by
    // default.
    streamtests::FailingOutputStream almost((int) compressed.size() - 1);
    GZIPCompressorOutputStream gz2(&almost, 9, false);
    EXPECT_TRUE(gz2.write("tiny", 4));
    EXPECT_FALSE(gz2.flush());
}

TEST(GZIPStreams, TruncatedDataIsReportedAfterWhatCouldBeDelivered)
{
    const std::string plain = someData(100000);
    const std::string compressed = compress(plain);

    // Half the stream is intact as far as it goes, so this must count as truncated and not as an
    // error, and what was delivered must be a true prefix of the text.
    const std::string cut = compressed.substr(0, compressed.size() / 2);
    GZIPDecompressorInputStream in(new MemoryInputStream(cut.data(), (int64) cut.size(), false), true);
    const std::string result = decompressAll(in);
    EXPECT_TRUE(in.isExhausted());
    EXPECT_TRUE(in.isTruncated());
    EXPECT_FALSE(in.hasError());
    EXPECT_GT(result.size(), 0u);
    EXPECT_EQ(result, plain.substr(0, result.size()));

    // Missing only the checksum trailer is a truncation too.
    const std::string noTrailer = compressed.substr(0, compressed.size() - 2);
    GZIPDecompressorInputStream in2(new MemoryInputStream(noTrailer.data(), (int64) noTrailer.size(), false), true);
    decompressAll(in2);
    EXPECT_TRUE(in2.isTruncated());
}

TEST(GZIPStreams, CorruptDataPutsTheStreamIntoItsErrorState)
{
    std::string compressed = compress(someData(100000));
    // Inverts 40 bytes well behind the two-byte header, so decoding starts normally and fails
    // later.
    for (size_t i = 100; i < 140; ++i)
        compressed[i] = (char) ~compressed[i];

    GZIPDecompressorInputStream in(new MemoryInputStream(compressed.data(), (int64) compressed.size(), false), true);
    std::string out(200000, 0);
    // The buffer is twice the size of the text, so this one call runs into the damage. It reports
    // 0, not a partial count, and the error state then persists for later reads.
    EXPECT_EQ(in.read(out.data(), (int) out.size()), 0);
    EXPECT_TRUE(in.hasError());
    EXPECT_TRUE(in.isExhausted());
    EXPECT_EQ(in.read(out.data(), 10), 0);

    // The first two bytes, 0x74 and 0x68, make 29800, which is not a multiple of 31 as a zlib
    // header must be.
    const std::string garbage = "this is not zlib data at all";
    GZIPDecompressorInputStream bad(new MemoryInputStream(garbage.data(), (int64) garbage.size(), false), true);
    char c;
    EXPECT_EQ(bad.read(&c, 1), 0);
    EXPECT_TRUE(bad.hasError());
}

TEST(GZIPStreams, PositionsAndRestarts)
{
    std::string plain(1000, 0);
    // Values run from 1 to 200 and repeat, so positions 3, 10 and 500 hold 4, 11 and 101, and
    // landing slightly off is noticed.
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = (char) (i % 200 + 1);
    const std::string compressed = compress(plain);

    MemoryInputStream source(compressed.data(), (int64) compressed.size(), false);
    source.setPosition(0);
    GZIPDecompressorInputStream in(&source, false);
    char buf[100];
    ASSERT_EQ(in.read(buf, 100), 100);
    EXPECT_EQ(in.getPosition(), 100);

    // Position 10 lies behind the 100 bytes already read. Deflate data cannot be decoded
    // backwards, so this depends on a source that can be rewound.
    EXPECT_TRUE(in.setPosition(10));
    EXPECT_EQ(in.getPosition(), 10);
    EXPECT_EQ(in.readByte(), plain[10]);

    // A forward move from 11, where readByte left the stream, to 500.
    EXPECT_TRUE(in.setPosition(500));
    EXPECT_EQ(in.readByte(), plain[500]);

    // Reading to the end and then going back works too.
    decompressAll(in);
    EXPECT_TRUE(in.isExhausted());
    EXPECT_TRUE(in.setPosition(3));
    // Moving back must clear the exhausted state, or the following read would be refused.
    EXPECT_FALSE(in.isExhausted());
    EXPECT_EQ(in.readByte(), plain[3]);
}

TEST(GZIPStreams, RawDeflate)
{
    const std::string plain = someData(5000);
    std::string raw(plain.size() + 1000, 0);
    z_stream z {};
    // Negative window bits make zlib write bare deflate data with no header and no checksum. The
    // zeroed z_stream selects zlib's default allocators.
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = (uInt) plain.size();
    z.next_out = reinterpret_cast<Bytef*>(raw.data());
    z.avail_out = (uInt) raw.size();
    // A single call with Z_FINISH is enough because the output has 1000 bytes more room than the
    // text itself takes.
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    raw.resize(z.total_out);
    deflateEnd(&z);

    // The third argument tells the decompressor to expect bare deflate data.
    GZIPDecompressorInputStream in(new MemoryInputStream(raw.data(), (int64) raw.size(), false), true, true);
    EXPECT_EQ(decompressAll(in), plain);
    EXPECT_FALSE(in.isTruncated());
}

TEST(GZIPStreams, PythonZlibReadsOurOutput)
{
    testsupport::TempHome home;
    const std::string plain = someData(123457) + "\x01\x02\xff";
    const std::string compressed = compress(plain, 7);

    // Both file streams are temporaries, closed at the end of their statements, so the data is on
    // disk before the script starts.
    std::ofstream(home.file("data.z"), std::ios::binary) << compressed;
    std::ofstream(home.file("data.plain"), std::ios::binary) << plain;

    const int status = streamtests::runProgram({ "python3", streamtests::testSourceFolder() + "/gzip_peer_check.py",
                                                 home.file("data.z"), home.file("data.plain") });
    // A status of -1 stands for a program that could not be run and skips the test; another
    // nonzero status is a real mismatch.
    SKIP_UNLESS_PEER_TOOL(status != -1, "python3 is not available");
    EXPECT_EQ(status, 0);
}
