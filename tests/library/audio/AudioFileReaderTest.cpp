// The common reading of interleaved sample words: whatever the length, the
// start (before, inside or past the file), the byte order and the channel
// count, every value is the word the file holds there, taken byte by byte,
// and frames outside the file are zeros.

#include "library/audio/AudioFileReader.h"
#include "library/core/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
/** Reads 32-bit words laid out as the test says from memory. */
class WordReader : public VOKA::AudioFileReader
{
public:
    WordReader(const std::vector<uint8_t>& bytes, int channels, int frames, bool littleEndian)
        : AudioFileReader(new VOKA::MemoryInputStream(bytes.data(), (VOKA::int64) bytes.size(), true))
    {
        numChannels = channels;
        lengthInSamples = frames;
        bitsPerSample = 32;
        sampleRate = 44100.0;
        layout.dataStart = headerBytes;
        layout.bytesPerFrame = 4 * channels;
        layout.bytesPerSample = 4;
        layout.littleEndian = littleEndian;
    }

    bool read(int** dest, int start, int num) override { return readSamples(layout, dest, start, num); }

    static constexpr int headerBytes = 12;

private:
    SampleLayout layout;
};

/** A file of frames x channels distinct words after a short header. */
std::vector<uint8_t> makeFile(int channels, int frames)
{
    std::vector<uint8_t> bytes(WordReader::headerBytes, 0xEE);
    for (int i = 0; i < frames * channels * 4; ++i)
        bytes.push_back((uint8_t) (i * 37 + 11 + (i >> 8)));
    return bytes;
}

int32_t wordAt(const std::vector<uint8_t>& bytes, int channels, int frame, int channel, bool littleEndian)
{
    const uint8_t* p = bytes.data() + WordReader::headerBytes + (frame * channels + channel) * 4;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | p[littleEndian ? 3 - i : i];
    return (int32_t) v;
}
} // namespace

TEST(AudioFileReader, WordsMatchTheFileByteByByteAtAnyStartLengthOrderAndChannelCount)
{
    constexpr int frames = 45;
    for (int channels : { 1, 2, 3 })
        for (bool littleEndian : { true, false })
        {
            const auto bytes = makeFile(channels, frames);
            WordReader reader(bytes, channels, frames, littleEndian);
            for (int start : { -9, -1, 0, 1, 7, 16, 30, 44, 45, 50 })
                for (int length = 0; length <= 40; ++length)
                {
                    std::vector<int> left((size_t) length + 1, 0x5A5A5A5A), right((size_t) length + 1, 0x5A5A5A5A);
                    int* dest[2] = { left.data(), right.data() };
                    const bool inside = start >= 0 && start + length <= frames;
                    EXPECT_EQ(reader.read(dest, start, length), true)
                        << "a file that holds what it claims reads complete, inside or not (" << inside << ")";

                    for (int i = 0; i < length; ++i)
                    {
                        const int frame = start + i;
                        const bool inFile = frame >= 0 && frame < frames;
                        const int32_t l = inFile ? wordAt(bytes, channels, frame, 0, littleEndian) : 0;
                        ASSERT_EQ(left[(size_t) i], l) << channels << " channels, little-endian " << littleEndian
                                                       << ", start " << start << ", length " << length << ", at " << i;
                        if (channels > 1)
                        {
                            const int32_t r = inFile ? wordAt(bytes, channels, frame, 1, littleEndian) : 0;
                            ASSERT_EQ(right[(size_t) i], r) << channels << " channels, little-endian " << littleEndian
                                                            << ", start " << start << ", length " << length;
                        }
                        else
                        {
                            ASSERT_EQ(right[(size_t) i], 0x5A5A5A5A) << "a mono file leaves the right alone";
                        }
                    }
                    ASSERT_EQ(left[(size_t) length], 0x5A5A5A5A) << "wrote past the block";
                    ASSERT_EQ(right[(size_t) length], 0x5A5A5A5A) << "wrote past the block";
                }
        }
}

TEST(AudioFileReader, OnlyTheWantedChannelIsWrittenWhenTheOtherIsNull)
{
    const auto bytes = makeFile(2, 20);
    WordReader reader(bytes, 2, 20, false);
    std::vector<int> right(20, 0);
    int* rightOnly[2] = { nullptr, right.data() };
    ASSERT_TRUE(reader.read(rightOnly, 0, 20));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(right[(size_t) i], wordAt(bytes, 2, i, 1, false)) << i;
}

// One reader keeps the bytes of its last read between calls: reads that run
// on, step back, jump, cross that store's edges or outgrow it all give the
// file's words, and a file shorter than its header says gives zeros past its
// end and says so.
TEST(AudioFileReader, ReadsInAnyOrderAndSizeThroughOneReaderGiveTheFilesWords)
{
    constexpr int frames = 40000;
    const auto bytes = makeFile(2, frames);
    WordReader reader(bytes, 2, frames, false);

    struct Read
    {
        int start, length;
    };
    const Read reads[] = { { 0, 4096 },     { 4096, 4096 },  { 8192, 1000 },  { 9192, 9000 },  { 18192, 20000 },
                           { 100, 50 },     { 38192, 1808 }, { 39990, 20 },   { 12345, 6789 }, { 12345, 6789 },
                           { 19134, 8192 }, { 27326, 1 },    { 27327, 8191 }, { 35000, 5000 }, { 0, 40000 },
                           { 511, 3 },      { 510, 5 } };
    for (const auto& r : reads)
    {
        std::vector<int> left((size_t) r.length), right((size_t) r.length);
        int* dest[2] = { left.data(), right.data() };
        ASSERT_TRUE(reader.read(dest, r.start, r.length)) << r.start << " + " << r.length;
        for (int i = 0; i < r.length; ++i)
        {
            ASSERT_EQ(left[(size_t) i], wordAt(bytes, 2, r.start + i, 0, false)) << r.start << " + " << i;
            ASSERT_EQ(right[(size_t) i], wordAt(bytes, 2, r.start + i, 1, false)) << r.start << " + " << i;
        }
    }

    // the header claims more frames than the bytes hold
    const auto shortFile = makeFile(2, 3000);
    WordReader truncated(shortFile, 2, 5000, false);
    std::vector<int> left(3000), right(3000);
    int* dest[2] = { left.data(), right.data() };
    EXPECT_TRUE(truncated.read(dest, 0, 2000));
    EXPECT_FALSE(truncated.read(dest, 2000, 3000)) << "the stream could not deliver them all";
    for (int i = 0; i < 3000; ++i)
    {
        const int frame = 2000 + i;
        ASSERT_EQ(left[(size_t) i], frame < 3000 ? wordAt(shortFile, 2, frame, 0, false) : 0) << frame;
        ASSERT_EQ(right[(size_t) i], frame < 3000 ? wordAt(shortFile, 2, frame, 1, false) : 0) << frame;
    }
}
