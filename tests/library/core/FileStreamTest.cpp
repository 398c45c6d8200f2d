/*
 * Tests the file streams against real files: where an output stream starts, how buffered bytes
 * reach the disk, and how failures and out-of-range positions are reported. Most tests write
 * through one side and check through the other, or use the standard library helpers below so that
 * a stream does not vouch for itself. An output file is closed before its contents are read back,
 * because bytes may wait in the buffer until then. The failure cases use a file size limit,
 * /dev/full and a missing folder.
 */
#include "library/core/BufferedInputStream.h"
#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <random>
#include <sstream>

using namespace VOKA;

namespace
{
// Gives -1 when the file cannot be examined, so a missing file differs from an empty one.
int64 sizeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int64) st.st_size : -1;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

TEST(FileStreams, OutputAppendsToAnExistingFile)
{
    testsupport::TempHome home;
    const std::string path = home.file("ten");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened again.
    std::ofstream(path, std::ios::binary) << "0123456789";

    FileOutputStream out(File(path.c_str()), 100);
    ASSERT_FALSE(out.failedToOpen());
    // Opening keeps the ten bytes and starts behind them, so three more bytes lead to position 13.
    EXPECT_EQ(out.getPosition(), 10);
    EXPECT_TRUE(out.write("abc", 3));
    EXPECT_EQ(out.getPosition(), 13);
    EXPECT_TRUE(out.close());
    EXPECT_EQ(readFile(path), "0123456789abc");
    EXPECT_FALSE(out.write("x", 1));
}

TEST(FileStreams, BufferedWritesArriveWholeAndInPlace)
{
    testsupport::TempHome home;
    // The sizes cover no buffer, one smaller than each 100-byte write, and one that fills during
    // the 40000 bytes of small writes. The 70000-byte block is larger than all of them.
    for (int bufferSize : { 0, 64, 32768 })
    {
        const std::string path = home.file("out" + std::to_string(bufferSize));
        std::string expected;
        {
            FileOutputStream out(File(path.c_str()), bufferSize);
            const std::string hundred(100, 'h');
            for (int i = 0; i < 400; ++i)
            {
                EXPECT_TRUE(out.write(hundred.data(), 100));
                expected += hundred;
            }
            const std::string big(70000, 'B');
            EXPECT_TRUE(out.write(big.data(), (int) big.size()));
            expected += big;

            // Moving back flushes; writes then overwrite without truncating.
            EXPECT_TRUE(out.setPosition(out.getPosition()));
            EXPECT_TRUE(out.setPosition(1));
            EXPECT_TRUE(out.write("XY", 2));
            // Bytes 1 and 2 change and the remaining ones of the 110000 stay, so the expected text
            // keeps its length.
            expected.replace(1, 2, "XY");
            EXPECT_EQ(out.getPosition(), 3);
            EXPECT_TRUE(out.close());
        }
        EXPECT_EQ(readFile(path), expected) << bufferSize;
    }
}

TEST(FileStreams, WriteFailuresAreReported)
{
    testsupport::TempHome home;
    const std::string path = home.file("full");

    bool writesOk = true, closeOk;
    {
        testsupport::FileSizeLimit fullDisk(1000);
        ASSERT_TRUE(fullDisk.isActive());
        FileOutputStream out(File(path.c_str()), 256);
        const std::string block(100, 'b');
        // 20 writes of 100 bytes make 2000, twice the limit. The write stands left of && so that
        // it still runs after an earlier one has failed.
        for (int i = 0; i < 20; ++i)
            writesOk = out.write(block.data(), 100) && writesOk;
        // Closed while the limit still holds; once it is lifted, the bytes left in the buffer
        // could be written after all.
        closeOk = out.close();
    }
    EXPECT_FALSE(writesOk && closeOk);
    EXPECT_FALSE(closeOk);

    // /dev/full fails every write that reaches it.
    FileOutputStream devFull(File("/dev/full"), 0);
    // The device does not exist on every system, so the check depends on its opening.
    if (!devFull.failedToOpen())
    {
        (void) devFull.write("abc", 3); // the failure may show here or only at close
        EXPECT_FALSE(devFull.close());
    }

    FileOutputStream nowhere(File(home.file("no/such/folder/f").c_str()), 0);
    // Opening does not create missing folders, and a stream that failed to open refuses writes and
    // flushes.
    EXPECT_TRUE(nowhere.failedToOpen());
    EXPECT_FALSE(nowhere.write("a", 1));
    EXPECT_FALSE(nowhere.flush());
}

TEST(FileStreams, InputPositions)
{
    testsupport::TempHome home;
    const std::string path = home.file("in");
    std::ofstream(path, std::ios::binary) << "0123456789";

    FileInputStream in(File(path.c_str()));
    EXPECT_EQ(in.getTotalLength(), 10);
    // Positions outside the file are accepted and clamped: -5 becomes 0, and 100 becomes the
    // length, 10.
    EXPECT_TRUE(in.setPosition(-5));
    EXPECT_EQ(in.getPosition(), 0);
    EXPECT_TRUE(in.setPosition(100));
    EXPECT_EQ(in.getPosition(), 10);
    EXPECT_TRUE(in.isExhausted());

    EXPECT_TRUE(in.setPosition(4));
    EXPECT_TRUE(in.setPosition(4));
    EXPECT_EQ(in.readByte(), '4');
    EXPECT_TRUE(in.setPosition(2));
    EXPECT_EQ(in.readByte(), '2');
    char rest[20];
    // Reading '2' leaves position 3, so 7 of the 10 bytes remain. A short read gives that count,
    // and the next one gives 0.
    EXPECT_EQ(in.read(rest, 20), 7);
    EXPECT_EQ(in.read(rest, 20), 0);
}

TEST(FileStreams, MissingOrShrunkenFilesEndTheStream)
{
    testsupport::TempHome home;
    FileInputStream missing(File(home.file("missing").c_str()));
    EXPECT_TRUE(missing.failedToOpen());
    EXPECT_TRUE(missing.isExhausted());
    EXPECT_TRUE(missing.readNextLine().isEmpty());

    const std::string path = home.file("shrinks");
    std::ofstream(path, std::ios::binary) << std::string(1000, 'a');
    FileInputStream in(File(path.c_str()));
    // The stream was opened on 1000 bytes and the file now has 10, so a length noted at opening
    // would promise data that is gone.
    truncate(path.c_str(), 10);
    // A reader looping until the stream is exhausted must come to an end.
    int lines = 0;
    // The cap of five ends the test even if the stream were never exhausted; the check after the
    // loop tells the two apart.
    while (!in.isExhausted() && lines < 5)
    {
        in.readNextLine();
        ++lines;
    }
    EXPECT_TRUE(in.isExhausted());
}

TEST(FileStreams, BufferedReadsOfAFileMatchTheRawStream)
{
    testsupport::TempHome home;
    const std::string path = home.file("random");
    // A fixed seed repeats the same positions and lengths on each run.
    std::mt19937 rng(7);
    std::string data(20000, 0);
    for (auto& c : data)
        c = (char) (rng() % 256);
    std::ofstream(path, std::ios::binary) << data;

    FileInputStream raw(File(path.c_str()));
    BufferedInputStream buffered(new FileInputStream(File(path.c_str())), 1000, true);
    for (int i = 0; i < 500; ++i)
    {
        const int64 p = (int64) (rng() % 21000);
        raw.setPosition(p);
        buffered.setPosition(p);
        // Positions go up to 20999, past the 20000 bytes. Taking over the raw stream's clamped
        // position makes both reads start at the same byte. Lengths up to 2999 span several fills
        // of the 1000-byte buffer.
        buffered.setPosition(raw.getPosition());
        const int n = (int) (rng() % 3000);
        std::string a((size_t) n, 0), b((size_t) n, 0);
        ASSERT_EQ(raw.read(a.data(), n), buffered.read(b.data(), n));
        ASSERT_EQ(a, b);
        ASSERT_EQ(raw.isExhausted(), buffered.isExhausted());
    }
}

TEST(FileStreams, PositionsBeyondTwoGigabytes)
{
    testsupport::TempHome home;
    const std::string path = home.file("big");
    // Widened before the shift, as 3 << 30 = 3221225472 does not fit a 32-bit int.
    const int64 far = (int64) 3 << 30; // a sparse 3 GiB file costs no disk

    {
        FileOutputStream out(File(path.c_str()), 4096);
        ASSERT_FALSE(out.failedToOpen());
        if (!out.setPosition(far))
            GTEST_SKIP() << "this file system cannot hold a 3 GiB file";
        EXPECT_EQ(out.getPosition(), far);
        out.writeInt(0x12345678);
        EXPECT_EQ(out.getPosition(), far + 4);
        ASSERT_TRUE(out.close());
    }
    EXPECT_EQ(sizeOf(path), far + 4);

    FileInputStream in(File(path.c_str()));
    EXPECT_EQ(in.getTotalLength(), far + 4);
    EXPECT_TRUE(in.setPosition(far));
    EXPECT_EQ(in.readInt(), 0x12345678);
    EXPECT_TRUE(in.isExhausted());

    BufferedInputStream buffered(new FileInputStream(File(path.c_str())), 4096, true);
    // Starting two bytes early reads the end of the hole, which comes back as zeros, and then the
    // stored integer directly behind it.
    buffered.setPosition(far - 2);
    EXPECT_EQ(buffered.readShort(), 0);
    EXPECT_EQ(buffered.readInt(), 0x12345678);
    EXPECT_EQ(buffered.getPosition(), far + 4);

    std::remove(path.c_str());
}
