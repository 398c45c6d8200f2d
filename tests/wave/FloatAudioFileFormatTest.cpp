// The raw-float format: header layout, byte orders, hostile headers, a full
// disk and files past 2 GiB.
#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "tests/library/audio/AudioTestHelpers.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"
#include "wave/FloatAudioFileFormat.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace VOKA;
using namespace audiotests;

namespace
{

// Checks the raw-float format at the level of bytes and of samples. Files come either from the
// format's own writer or from header() with sample words appended, and are then inspected byte by
// byte and read back through the format's reader. Samples travel in int buffers that hold the bit
// patterns of floats, so floatBits and bitsToFloat stand at both ends of each comparison. The
// writer puts the frame count into the header only when it is closed, and several tests depend on
// that moment.
int floatBits(float f)
{
    int i;
    // Copies the bits without converting the value or breaking the aliasing rules: 1.0f becomes
    // 0x3F800000, not 1.
    std::memcpy(&i, &f, 4);
    return i;
}

float bitsToFloat(int i)
{
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

/** A header as the format writes it, with any field changed. */
Bytes header(int headerSize = 512, int rate = 44100, int frames = 0, int channels = 2, int order = 1,
             const char* magic = "BVXF")
{
    Bytes b;
    appendText(b, magic);
    appendLe32(b, (unsigned) headerSize);
    appendLe32(b, (unsigned) rate);
    appendLe32(b, (unsigned) frames);
    appendLe16(b, (unsigned) channels);
    appendLe16(b, (unsigned) order);
    // The fields fill 20 bytes: magic at 0, header size at 4, rate at 8, frames at 12, channels at
    // 16, byte order at 18. The result is 512 bytes long whatever headerSize claims, so a claim of
    // 513 points past the end of a file without samples.
    b.resize(512, 0);
    return b;
}

struct FloatFormatTest : ::testing::Test
{
    testsupport::TempHome home;
    FloatAudioFileFormat format;

    // The answer is null when the format refuses the header, which is what the tests of bad
    // headers look for.
    std::unique_ptr<AudioFileReader> readerOf(const Bytes& b)
    {
        return std::unique_ptr<AudioFileReader>(format.createReaderFor(streamOf(b)));
    }

    /** Writes frames of left/right (right may be empty for mono) to a file. */
    std::string writeFile(const char* name, const std::vector<float>& left, const std::vector<float>& right,
                          double rate = 44100.0)
    {
        const std::string path = home.file(name);
        std::unique_ptr<AudioFileWriter> w(
            format.createWriterFor(new FileOutputStream(File(path.c_str()), 0x8000), rate, right.empty() ? 1 : 2, 32));
        EXPECT_NE(w, nullptr);
        std::vector<int> l, r;
        for (float f : left)
            l.push_back(floatBits(f));
        for (float f : right)
            r.push_back(floatBits(f));
        // A right channel must be as long as the left, because the frame count of the write comes
        // from left alone. The writer is destroyed on return, and the file is complete only then.
        const int* ch[] = { l.data(), right.empty() ? nullptr : r.data() };
        EXPECT_TRUE(w->write(ch, (int) left.size()));
        return path;
    }
};

} // namespace

TEST_F(FloatFormatTest, NamesAndExtensions)
{
    EXPECT_EQ(format.getFormatName(), String("Brevalune audio file"));
    EXPECT_EQ(format.getFileExtensions(), String(".bvxaudio"));
    EXPECT_TRUE(format.canHandleFile(File("/a/b.bvxaudio")));
    // Matching ignores case and also takes the freeze extension, which getFileExtensions does not
    // list.
    EXPECT_TRUE(format.canHandleFile(File("/a/b.FREEZE")));
    EXPECT_TRUE(format.canHandleFile(File("/a/b.BvxAudio")));
    EXPECT_FALSE(format.canHandleFile(File("/a/b.wav")));
    EXPECT_FALSE(format.isCompressed());
    EXPECT_EQ(format.getPossibleBitDepths().size(), 1);
}

TEST_F(FloatFormatTest, StereoFileHasTheDocumentedLayout)
{
    std::vector<float> l(1000), r(1000);
    for (int i = 0; i < 1000; ++i)
    {
        l[(size_t) i] = std::sin(i * 0.01f);
        r[(size_t) i] = -0.5f + i / 2000.0f;
    }
    const std::string path = writeFile("a.bvxaudio", l, r);
    const Bytes b = readWholeFile(path);

    // 1000 frames of two 4-byte floats make 8000 bytes after the header.
    ASSERT_EQ(b.size(), 512u + 8000u);
    EXPECT_EQ(std::memcmp(b.data(), "BVXF", 4), 0);
    EXPECT_EQ(le32At(b, 4), 512u);
    EXPECT_EQ(le32At(b, 8), 44100u);
    EXPECT_EQ(le32At(b, 12), 1000u);
    EXPECT_EQ(b[16] | (b[17] << 8), 2);
    // 1 marks big-endian samples; the header's own fields are little-endian either way.
    EXPECT_EQ(b[18] | (b[19] << 8), 1);
    for (size_t i = 20; i < 512; ++i)
        ASSERT_EQ(b[i], 0) << i;
    // big-endian float words, frame by frame
    EXPECT_EQ(be32At(b, 512), (unsigned) floatBits(l[0]));
    EXPECT_EQ(be32At(b, 516), (unsigned) floatBits(r[0]));
    // Frame 999 starts at 512 + 7992 = 8504, so its right word at 8508 is the last of the 8512
    // bytes.
    EXPECT_EQ(be32At(b, 512 + 8 * 999 + 4), (unsigned) floatBits(r[999]));

    auto reader = readerOf(b);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->usesFloatingPointData);
    EXPECT_EQ(reader->bitsPerSample, 32);
    EXPECT_EQ(reader->lengthInSamples, 1000);
    std::vector<int> right;
    // Starts three frames before the file and ends three after it, so file frame i lands at index
    // 3 + i. Indices 0 to 2 and 1003 to 1005 have no frame behind them and must be silent.
    auto left = readAll(*reader, -3, 1006, &right);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(right[2], 0);
    EXPECT_EQ(bitsToFloat(left[3 + 500]), l[500]);
    EXPECT_EQ(bitsToFloat(right[3 + 999]), r[999]);
    EXPECT_EQ(left[1005], 0);
}

TEST_F(FloatFormatTest, MonoFileFillsBothDestinations)
{
    const std::string path = writeFile("m.freeze", { 0.25f, -0.75f, 1.0f }, {}, 48000.0);
    auto reader = std::unique_ptr<AudioFileReader>(format.createReaderFor(new FileInputStream(File(path.c_str()))));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 1);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    std::vector<int> right;
    auto left = readAll(*reader, 0, 3, &right);
    EXPECT_EQ(left, right);
    EXPECT_EQ(bitsToFloat(right[1]), -0.75f);

    // the right destination alone also gets the samples
    std::vector<int> only(3, 9);
    int* dest[] = { nullptr, only.data() };
    EXPECT_TRUE(reader->read(dest, 0, 3));
    EXPECT_EQ(bitsToFloat(only[2]), 1.0f);
}

TEST_F(FloatFormatTest, UnclosedWriterLeavesAnEmptyFile)
{
    const std::string path = home.file("open.bvxaudio");
    std::unique_ptr<AudioFileWriter> w(
        format.createWriterFor(new FileOutputStream(File(path.c_str()), 0x8000), 44100.0, 2, 32));
    ASSERT_NE(w, nullptr);
    std::vector<int> l(100, floatBits(0.5f));
    const int* ch[] = { l.data(), l.data() };
    ASSERT_TRUE(w->write(ch, 100));
    // The writer is still open here. The samples reach the disk, but the frame count stays 0, so
    // the reader sees an empty file although 800 bytes of audio follow the header.
    ASSERT_TRUE(w->output->flush()); // the stream's bytes, not the writer's header

    const Bytes b = readWholeFile(path);
    EXPECT_EQ(b.size(), 512u + 800u);
    EXPECT_EQ(le32At(b, 12), 0u);
    auto reader = readerOf(b);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 0);
}

TEST_F(FloatFormatTest, LittleEndianSamplesAreByteSwapped)
{
    // Order 0 marks little-endian samples. The four words are interleaved: left and right of frame
    // 0, then of frame 1.
    Bytes b = header(512, 44100, 2, 2, 0);
    for (float f : { 0.5f, -0.25f, 0.125f, 1.0f })
        appendLe32(b, (unsigned) floatBits(f));

    auto reader = readerOf(b);
    ASSERT_NE(reader, nullptr);
    std::vector<int> right;
    auto left = readAll(*reader, 0, 2, &right);
    EXPECT_EQ(bitsToFloat(left[0]), 0.5f);
    EXPECT_EQ(bitsToFloat(right[0]), -0.25f);
    EXPECT_EQ(bitsToFloat(left[1]), 0.125f);
    EXPECT_EQ(bitsToFloat(right[1]), 1.0f);
}

TEST_F(FloatFormatTest, LowRatesAndManyChannelsReadBack)
{
    // 22050 Hz is offered for writing, so it reads back
    const std::string path = writeFile("low.bvxaudio", { 0.1f, 0.2f }, { 0.3f, 0.4f }, 22050.0);
    auto low = readerOf(readWholeFile(path));
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->sampleRate, 22050.0);
    EXPECT_EQ(bitsToFloat(readAll(*low, 1, 1)[0]), 0.2f);
    // 8000 is the lowest rate accepted; the neighbours just outside the range, 7999 and 192001,
    // are refused.
    EXPECT_NE(readerOf(header(512, 8000)), nullptr);
    EXPECT_EQ(readerOf(header(512, 7999)), nullptr);
    EXPECT_EQ(readerOf(header(512, 192001)), nullptr);

    // four channels: the first two, at the file's own frame stride
    Bytes b = header(512, 44100, 3, 4);
    // Each value names its place: frame 2, channel 1 holds 21. A reader that stepped by two
    // channels instead of four would find 2, not 10, as the left sample of frame 1.
    for (int frame = 0; frame < 3; ++frame)
        for (int c = 0; c < 4; ++c)
            appendBe32(b, (unsigned) floatBits((float) (frame * 10 + c)));
    auto four = readerOf(b);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->numChannels, 4);
    std::vector<int> right;
    auto left = readAll(*four, 0, 3, &right);
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(bitsToFloat(left[(size_t) frame]), frame * 10.0f);
        EXPECT_EQ(bitsToFloat(right[(size_t) frame]), frame * 10.0f + 1.0f);
    }
}

TEST_F(FloatFormatTest, HostileHeadersAreRefused)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // Claims 10 frames but has no sample bytes. It is cut short for one of the cases and used
    // whole at the end.
    Bytes big = header(512, 44100, 10, 2);
    const Case cases[] = {
        { "wrong magic", header(512, 44100, 0, 2, 1, "RIFF") },
        { "header size below the fields", header(19) },
        { "negative header size", header(-4) },
        { "header beyond the file", header(513) },
        { "no channels", header(512, 44100, 0, 0) },
        { "17 channels", header(512, 44100, 0, 17) },
        { "rate 0", header(512, 0) },
        { "negative frames", header(512, 44100, -1) },
        { "truncated header", Bytes(big.begin(), big.begin() + 12) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readerOf(c.bytes), nullptr) << c.what;

    // a header size of 20 is the smallest that can be right
    Bytes small = header(20, 44100, 1, 1);
    // header() pads to 512 bytes, so the padding is cut off to let the sample follow the fields
    // directly.
    small.resize(20);
    appendBe32(small, (unsigned) floatBits(0.5f));
    auto reader = readerOf(small);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(bitsToFloat(readAll(*reader, 0, 1)[0]), 0.5f);

    // frames that the header claims but the file lacks are not trusted
    auto claimed = readerOf(big);
    ASSERT_NE(claimed, nullptr);
    // The length is limited to the frames the file really holds, here none.
    EXPECT_EQ(claimed->lengthInSamples, 0);
}

TEST_F(FloatFormatTest, FullDiskStopsTheWriterAndTheHeaderNeverOverclaims)
{
    const std::string path = home.file("full.freeze");
    int framesWritten = 0;
    bool failed = false;
    {
        std::unique_ptr<AudioFileWriter> w(
            format.createWriterFor(new FileOutputStream(File(path.c_str()), 0x8000), 44100.0, 2, 32));
        ASSERT_NE(w, nullptr);
        std::vector<int> l(4096), r(4096);
        for (int i = 0; i < 4096; ++i)
        {
            // Each block repeats the same ramp, so frame i of the file holds i % 4096 on the left
            // and its negative on the right.
            l[(size_t) i] = floatBits((float) i);
            r[(size_t) i] = floatBits((float) -i);
        }
        const int* ch[] = { l.data(), r.data() };

        // Declared after the writer, so leaving the scope would lift the limit first. The explicit
        // reset below is what closes the writer under the limit.
        testsupport::FileSizeLimit limit(200000);
        ASSERT_TRUE(limit.isActive());
        // A block is 4096 * 8 = 32768 bytes. Six blocks and the header take 197120 bytes, so the
        // seventh cannot fit under 200000, and 20 blocks leave ample room for the failure to
        // surface.
        for (int block = 0; block < 20 && !failed; ++block)
        {
            if (w->write(ch, 4096))
                framesWritten += 4096;
            else
                failed = true;
        }
        w.reset(); // rewrites the header while the limit holds: the header lies inside it
    }
    EXPECT_TRUE(failed);

    const Bytes b = readWholeFile(path);
    const unsigned claimed = le32At(b, 12);
    // The claim is held to two bounds: the frames the writer accepted, and the 8-byte frames that
    // are really in the file.
    EXPECT_LE(claimed, (unsigned) framesWritten);
    EXPECT_LE(512u + claimed * 8u, b.size());

    // whatever the header does claim reads back as written
    auto reader = readerOf(b);
    ASSERT_NE(reader, nullptr);
    // The step does not divide 4096, so the probes fall at different places in successive blocks.
    for (int i = 0; i < reader->lengthInSamples; i += 997)
    {
        std::vector<int> right;
        auto left = readAll(*reader, i, 1, &right);
        ASSERT_EQ(bitsToFloat(left[0]), (float) (i % 4096));
        ASSERT_EQ(bitsToFloat(right[0]), (float) -(i % 4096));
    }
}

TEST_F(FloatFormatTest, SparseFilePastTwoGigabytesReadsItsLastFrames)
{
    const std::string path = home.file("long.freeze");
    // The frame count fits an int, but the byte offsets pass 2147483647 and need 64 bits.
    const int frames = 300000000; // stereo: 2.4 GB of samples
    {
        Bytes h = header(512, 44100, frames, 2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, h.data(), h.size()), (ssize_t) h.size());
        Bytes tail;
        for (int i = 0; i < 4; ++i)
        {
            appendBe32(tail, (unsigned) floatBits(i + 0.5f));
            appendBe32(tail, (unsigned) floatBits(-i - 0.5f));
        }
        // The cast comes before the multiplication, which would overflow an int. The tail goes to
        // byte 2400000480, and the gap before it is never written, so a file system with sparse
        // files stores next to nothing.
        const off_t at = 512 + (off_t) (frames - 4) * 8;
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), at), (ssize_t) tail.size());
        ::close(fd);
    }

    auto reader = std::unique_ptr<AudioFileReader>(format.createReaderFor(new FileInputStream(File(path.c_str()))));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, frames);
    std::vector<int> right;
    // Six frames from four before the end: the last two lie past it and must read as zero.
    auto left = readAll(*reader, frames - 4, 6, &right);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(bitsToFloat(left[(size_t) i]), i + 0.5f);
        EXPECT_EQ(bitsToFloat(right[(size_t) i]), -i - 0.5f);
    }
    EXPECT_EQ(left[4], 0);
    EXPECT_EQ(right[5], 0);
}
