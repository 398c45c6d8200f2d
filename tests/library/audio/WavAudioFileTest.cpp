/*
 * Checks the WAV reader and writer entirely on in-memory streams. One group of tests sends sample
 * words through a writer, inspects the finished bytes and often reads them back; another assembles
 * files chunk by chunk, so headers can be odd, contradictory or cut short in ways the writer would
 * not produce. Sample words are left-justified 32-bit integers, while 32-bit files carry float bit
 * patterns in the same int buffers. A writer's output is complete only after a flush or its
 * destruction, so the helpers end the writer before they look at the bytes.
 */
#include "library/audio/WavAudioFileFormat.h"
#include "library/core/MemoryOutputStream.h"
#include "tests/library/audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace audiotests;
using VOKA::AudioFileReader;
using VOKA::AudioFileWriter;
using VOKA::WavAudioFileFormat;

namespace
{

/** A stream handed to a writer, with its bytes readable after the writer is gone. */
struct Target
{
    // Shared between the test and the stream, because the stream is destroyed together with its
    // writer and could not be asked for its bytes afterwards.
    std::shared_ptr<Bytes> bytes = std::make_shared<Bytes>();
};

// Copies its contents out when it is destroyed, which is the moment the writer lets go of it.
class SharedStream : public SeekableMemoryStream
{
public:
    explicit SharedStream(std::shared_ptr<Bytes> dest) : result(std::move(dest)) {}
    // The base class's bytes still exist here, since a derived destructor body runs before the
    // base part is torn down. The copy therefore includes anything the writer put right while it
    // was closing.
    ~SharedStream() override { *result = bytes; }

private:
    std::shared_ptr<Bytes> result;
};

/** Writes the frames with a fresh writer and answers the file's bytes. */
Bytes writeFile(double rate, int channels, int bits, const std::vector<int>& left, const std::vector<int>& right)
{
    WavAudioFileFormat format;
    Target target;
    // A raw pointer, because a writer that is created takes the stream over. If creation fails the
    // stream still belongs to the caller, hence the delete in the branch below.
    auto* stream = new SharedStream(target.bytes);
    std::unique_ptr<AudioFileWriter> writer(format.createWriterFor(stream, rate, channels, bits));
    if (writer == nullptr)
    {
        delete stream;
        ADD_FAILURE() << "no writer";
        return {};
    }
    // An empty right vector becomes a null channel pointer, which is how tests ask for a missing
    // right channel. For one channel a filled right vector is still passed and must be ignored.
    const int* chans[] = { left.data(), right.empty() ? nullptr : right.data() };
    EXPECT_TRUE(writer->write(chans, (int) left.size()));
    // Destroying the writer destroys the stream, and only that fills target.bytes. Reading the
    // bytes before this line would give an empty result.
    writer.reset();
    return *target.bytes;
}

// Gives null when the format refuses the bytes, which the header tests rely on. The reader
// outlives the local format object, so it must not depend on it.
std::unique_ptr<AudioFileReader> readerOf(const Bytes& b)
{
    WavAudioFileFormat format;
    return std::unique_ptr<AudioFileReader>(format.createReaderFor(streamOf(b)));
}

/** A RIFF WAVE file from its chunks. */
Bytes riffOf(const std::vector<Bytes>& chunks)
{
    Bytes body;
    appendText(body, "WAVE");
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    appendText(b, "RIFF");
    // The RIFF length covers "WAVE" and the chunks but not the eight bytes of tag and length
    // before them. With a 24-byte fmt chunk and a 24-byte data chunk it is 4 + 24 + 24 = 52, in a
    // file of 60 bytes.
    appendLe32(b, (unsigned) body.size());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Adds the id, the length and, after odd content, a pad byte that the length does not count. Five
// bytes of content give a chunk of 8 + 5 + 1 = 14 bytes whose length field says 5. The id has to
// be four characters long for the header to be eight bytes.
Bytes chunk(const char* id, const Bytes& content)
{
    Bytes b;
    appendText(b, id);
    appendLe32(b, (unsigned) content.size());
    b.insert(b.end(), content.begin(), content.end());
    if (content.size() & 1)
        b.push_back(0);
    return b;
}

// Builds the plain 16-byte format body, 24 bytes with its chunk header. Nothing is checked, so
// callers can pass a block align that contradicts the channels and bits. Only the byte rate is
// derived: 44100 with a block align of 4 gives 176400.
Bytes fmtChunk(int tag, int channels, unsigned rate, int blockAlign, int bits)
{
    Bytes f;
    appendLe16(f, (unsigned) tag);
    appendLe16(f, (unsigned) channels);
    appendLe32(f, rate);
    appendLe32(f, rate * (unsigned) blockAlign);
    appendLe16(f, (unsigned) blockAlign);
    appendLe16(f, (unsigned) bits);
    return chunk("fmt ", f);
}

// Builds the 40-byte extensible form, in which the real sample type sits in subFormat and not in
// the leading tag. Block align comes from the container size, so two channels of 24 bits give 6.
Bytes extensibleFmt(int channels, unsigned rate, int containerBits, int validBits, int subFormat)
{
    Bytes f;
    const int blockAlign = channels * containerBits / 8;
    appendLe16(f, 0xFFFE);
    appendLe16(f, (unsigned) channels);
    appendLe32(f, rate);
    appendLe32(f, rate * (unsigned) blockAlign);
    appendLe16(f, (unsigned) blockAlign);
    appendLe16(f, (unsigned) containerBits);
    // Counts the bytes that follow this field: 2 for the valid bits, 4 for the channel mask, 2 for
    // the sub-format and 14 for the tail.
    appendLe16(f, 22);
    appendLe16(f, (unsigned) validBits);
    // The channel mask: 3 marks front left and front right, 4 marks front centre alone.
    appendLe32(f, channels == 2 ? 3u : 4u);
    appendLe16(f, (unsigned) subFormat);
    // With the two sub-format bytes before it, this completes the 16-byte identifier that a reader
    // compares.
    const unsigned char tail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
    f.insert(f.end(), tail, tail + sizeof(tail));
    return chunk("fmt ", f);
}

} // namespace

TEST(WavAudioFileTest, FormatDescription)
{
    WavAudioFileFormat format;
    EXPECT_STREQ(format.getFormatName().toCString(), "WAV file");
    EXPECT_STREQ(format.getFileExtensions().toCString(), ".wav");
    // The upper-case extension shows that the match ignores case, and the blank in the name must
    // not matter either.
    EXPECT_TRUE(format.canHandleFile(VOKA::File("/tmp/Take 1.WAV")));
    EXPECT_FALSE(format.canHandleFile(VOKA::File("/tmp/take.aiff")));
    EXPECT_EQ(format.getPossibleBitDepths().size(), 4);
    EXPECT_TRUE(format.getPossibleSampleRates().contains(44100));
    EXPECT_FALSE(format.isCompressed());
}

// The header takes 44 bytes and 100 frames of two 16-bit samples take 400. The RIFF length is 444
// - 8 = 436. Fields are put together byte by byte from the low end, so the checks do not depend on
// the machine's byte order.
TEST(WavAudioFileTest, HundredStereoFramesMakeA444ByteFile)
{
    const Bytes b = writeFile(44100.0, 2, 16, ramp(100, 3), ramp(100, 5));
    ASSERT_EQ(b.size(), 444u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32At(b, 4), 436u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32At(b, 16), 16u);
    EXPECT_EQ(b[20] | (b[21] << 8), 1);
    EXPECT_EQ(b[22] | (b[23] << 8), 2);
    EXPECT_EQ(le32At(b, 24), 44100u);
    EXPECT_EQ(le32At(b, 28), 44100u * 4);
    EXPECT_EQ(b[32] | (b[33] << 8), 4);
    EXPECT_EQ(b[34] | (b[35] << 8), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32At(b, 40), 400u);
}

// Here write() is called with zero frames and must still answer true, as writeFile expects. The
// header has to be complete even though no sample ever followed it.
TEST(WavAudioFileTest, WriterWithoutFramesLeavesAnEmptyValidFile)
{
    const Bytes b = writeFile(48000.0, 1, 24, {}, {});
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(le32At(b, 40), 0u);
    auto r = readerOf(b);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 0);
    EXPECT_EQ(r->sampleRate, 48000.0);
}

TEST(WavAudioFileTest, RoundTripsEveryDepthAndLayout)
{
    // The 32-bit case is the float format: the words are stored as bit patterns, and only there
    // does the reader report floating-point data. The smaller depths keep just the top bits of
    // each word, which is what the comparison allows for.
    for (int bits : { 8, 16, 24, 32 })
    {
        for (int channels : { 1, 2 })
        {
            const auto left = ramp(3000, 7);
            const auto right = ramp(3000, 11, 5);
            const Bytes b = writeFile(22050.0, channels, bits, left, right);
            auto r = readerOf(b);
            ASSERT_NE(r, nullptr) << bits << " bits";
            EXPECT_EQ(r->sampleRate, 22050.0);
            EXPECT_EQ(r->numChannels, channels);
            EXPECT_EQ(r->bitsPerSample, bits);
            EXPECT_EQ(r->usesFloatingPointData, bits == 32);
            ASSERT_EQ(r->lengthInSamples, 3000);

            // Passed in empty and indexed up to frame 2999 below, so readAll has to size it, even
            // for a mono file whose reader never writes to it.
            std::vector<int> readRight;
            const auto readLeft = readAll(*r, 0, 3000, &readRight);
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ(readLeft[i], keepTopBits(left[i], bits)) << bits << " bits, frame " << i;
                if (channels == 2)
                    ASSERT_EQ(readRight[i], keepTopBits(right[i], bits)) << bits << " bits, frame " << i;
                else
                    ASSERT_EQ(readRight[i], 12345) << "a mono file leaves the right buffer alone";
            }
        }
    }
}

// Stereo 24-bit frames are packed several at a time where the processor
// allows: every length must give each word's top three bytes, low byte
// first, and nothing past the last frame (a whole piece of the writer
// included).
TEST(WavAudioFileTest, StereoTwentyFourBitFramesHoldTheTopBytesOfEachWordAtAnyLength)
{
    // Several lengths fall on or beside a multiple of eight, so frames left over after a packed
    // group are checked as well as even runs.
    for (int frames : { 1, 7, 8, 9, 16, 17, 512, 10922, 10931 })
    {
        const auto left = ramp(frames, 7, 3);
        const auto right = ramp(frames, 11, 5);
        const Bytes b = writeFile(44100.0, 2, 24, left, right);
        ASSERT_EQ(b.size(), 44u + (size_t) frames * 6) << frames << " frames";

        // Worked out one byte at a time, independently of any packing. The word 0x12345678 gives
        // 0x56, 0x34, 0x12: shifts of 8, 16 and 24 drop the lowest byte and put the rest low byte
        // first. The unsigned cast keeps the sign out of the shift.
        Bytes expected;
        for (int i = 0; i < frames; ++i)
            for (int word : { left[(size_t) i], right[(size_t) i] })
                for (int shift : { 8, 16, 24 })
                    expected.push_back((unsigned char) ((unsigned) word >> shift));
        // Compared inside EXPECT_TRUE so that a failure prints the frame count and not tens of
        // thousands of bytes.
        EXPECT_TRUE(Bytes(b.begin() + 44, b.end()) == expected) << frames << " frames";
    }
}

// The empty right vector reaches the writer as a null pointer in a two-channel file, and the left
// samples must fill both channels.
TEST(WavAudioFileTest, NullRightChannelRepeatsTheLeft)
{
    const auto left = ramp(10, 3);
    const Bytes b = writeFile(44100.0, 2, 16, left, {});
    auto r = readerOf(b);
    ASSERT_NE(r, nullptr);
    std::vector<int> right;
    const auto l = readAll(*r, 0, 10, &right);
    EXPECT_EQ(l, right);
}

TEST(WavAudioFileTest, ReadsOutsideTheFileGiveZeros)
{
    // Shifted up by 16 because 16-bit samples come back in the top half of the word, so these are
    // the sample values 1 to 5.
    const std::vector<int> frames = { 1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16 };
    auto r = readerOf(writeFile(44100.0, 1, 16, frames, {}));
    ASSERT_NE(r, nullptr);

    // Starts ten frames before the file and asks for twenty: ten zeros, the five real frames, then
    // five zeros.
    const auto v = readAll(*r, -10, 20);
    std::vector<int> expected(10, 0);
    expected.insert(expected.end(), frames.begin(), frames.end());
    expected.insert(expected.end(), 5, 0);
    EXPECT_EQ(v, expected);

    EXPECT_EQ(readAll(*r, 3, 4), (std::vector<int> { 4 << 16, 5 << 16, 0, 0 }));
    // Starts near both ends of the int range, where careless sums of start, count and length would
    // overflow. The lowest int is spelled as a subtraction because 2147483648 does not fit an int
    // literal.
    EXPECT_EQ(readAll(*r, 2000000000, 3), (std::vector<int> { 0, 0, 0 }));
    EXPECT_EQ(readAll(*r, -2147483647 - 1, 3), (std::vector<int> { 0, 0, 0 }));

    // null buffers are skipped
    std::vector<int> left(5);
    int* onlyLeft[] = { left.data(), nullptr };
    EXPECT_TRUE(r->read(onlyLeft, 0, 5));
    EXPECT_EQ(left, frames);
}

TEST(WavAudioFileTest, WriterRefusesWhatItCannotWrite)
{
    WavAudioFileFormat format;
    struct Case
    {
        double rate;
        int channels;
        int bits;
    };
    // Besides the plainly bad values, two cases overflow header fields. 40000 channels of 16 bits
    // need a block align of 80000, more than 16 bits hold. A rate of 3.0e9 fits 32 unsigned bits,
    // but its byte rate of 12.0e9 does not.
    const Case cases[] = {
        { 44100.0, 2, 20 },  { 44100.0, 2, 0 },      { 44100.0, 0, 16 }, { 0.0, 2, 16 },
        { -44100.0, 1, 16 }, { 44100.0, 40000, 16 }, { 3.0e9, 2, 16 },
    };
    for (const auto& c : cases)
    {
        // Lives on the stack, so a refused call must leave ownership with the caller. It must also
        // stay empty: the arguments are judged before any header byte goes out.
        SeekableMemoryStream stream;
        EXPECT_EQ(format.createWriterFor(&stream, c.rate, c.channels, c.bits), nullptr)
            << c.rate << " Hz, " << c.channels << " channels, " << c.bits << " bits";
        EXPECT_TRUE(stream.bytes.empty());
    }
    EXPECT_EQ(format.createReaderFor(nullptr), nullptr);
}

TEST(WavAudioFileTest, HeadersThatAreNotWavFiles)
{
    // A sound data chunk is added to nearly every case below, so the refusal comes from the format
    // chunk and not from missing samples.
    const Bytes data = chunk("data", Bytes(16, 1));
    struct Case
    {
        const char* name;
        Bytes file;
    };
    // Some cases contradict themselves: two 16-bit channels need a block align of 4, not 3, and
    // two 24-bit channels need 6, not 4. Others agree with themselves but use an unsupported size
    // or type, such as 40-bit samples, 64-bit floats or ADPCM. The extensible case cut short has
    // the extensible tag on a 16-byte body, so there is no sub-format to read.
    const Case cases[] = {
        { "empty", {} },
        { "not RIFF", Bytes(64, 'x') },
        { "no fmt chunk", riffOf({ data }) },
        { "rate 0", riffOf({ fmtChunk(1, 2, 0, 4, 16), data }) },
        { "no channels", riffOf({ fmtChunk(1, 0, 44100, 4, 16), data }) },
        { "block align 0", riffOf({ fmtChunk(1, 2, 44100, 0, 16), data }) },
        { "block align against channels", riffOf({ fmtChunk(1, 2, 44100, 3, 16), data }) },
        { "bits against block align", riffOf({ fmtChunk(1, 2, 44100, 4, 24), data }) },
        { "five bytes a sample", riffOf({ fmtChunk(1, 1, 44100, 5, 40), data }) },
        { "64-bit float", riffOf({ fmtChunk(3, 1, 44100, 8, 64), data }) },
        { "ADPCM", riffOf({ fmtChunk(2, 1, 44100, 256, 4), data }) },
        { "extensible ADPCM", riffOf({ extensibleFmt(2, 44100, 16, 16, 2), data }) },
        { "extensible cut short", riffOf({ fmtChunk(0xFFFE, 2, 44100, 4, 16), data }) },
        { "short fmt chunk", riffOf({ chunk("fmt ", Bytes(10, 1)), data }) },
    };

    for (const auto& c : cases)
        EXPECT_EQ(readerOf(c.file), nullptr) << c.name;
}

TEST(WavAudioFileTest, ChunksAreWalkedWithPadBytesAndNeverBackwards)
{
    Bytes samples;
    // Four mono samples, 1000 to 4000, which are eight bytes and so four frames in each file
    // below.
    for (int i = 0; i < 4; ++i)
        appendLe16(samples, (unsigned) (1000 * (i + 1)));

    // an odd-length LIST chunk before "data" is followed by its pad byte
    auto r = readerOf(riffOf({ fmtChunk(1, 1, 8000, 2, 16), chunk("LIST", Bytes(5, 'a')), chunk("data", samples) }));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->lengthInSamples, 4);
    EXPECT_EQ(readAll(*r, 0, 4), (std::vector<int> { 1000 << 16, 2000 << 16, 3000 << 16, 4000 << 16 }));

    // an unknown chunk before "fmt " and "data" is passed over
    r = readerOf(riffOf({ chunk("JUNK", Bytes(28, 0)), fmtChunk(1, 1, 8000, 2, 16), chunk("data", samples) }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 4);

    // a chunk length that would wrap round (negative as a signed number)
    // ends the walk instead of going back or round for ever
    Bytes huge;
    appendText(huge, "JUNK");
    // As a signed number this is -8, exactly the size of a chunk header. Adding it to the position
    // after the header would lead back to the same chunk again and again.
    appendLe32(huge, 0xFFFFFFF8u);
    // With the bad chunk first, the walk ends before the format is known and there is no reader.
    // Placed last, as in the next file, it does no harm because format and data have already been
    // found.
    EXPECT_EQ(readerOf(riffOf({ huge, fmtChunk(1, 1, 8000, 2, 16), chunk("data", samples) })), nullptr);
    r = readerOf(riffOf({ fmtChunk(1, 1, 8000, 2, 16), chunk("data", samples), huge }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 4);
}

TEST(WavAudioFileTest, DataChunkLongerThanTheFileIsCutToIt)
{
    Bytes data;
    appendText(data, "data");
    // Twelve bytes really follow, so the length is cut to 12 / 2 = 6 frames instead of being
    // believed or refused.
    appendLe32(data, 0xFFFFFFFFu); // as a streaming writer leaves it
    for (int i = 0; i < 6; ++i)
        appendLe16(data, 7);

    auto r = readerOf(riffOf({ fmtChunk(1, 1, 8000, 2, 16), data }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 6);
}

TEST(WavAudioFileTest, ExtensibleFilesWithPcmOrFloatAreRead)
{
    Bytes samples;
    // Pairs of left and right, including both ends of the 24-bit range. The loops below store the
    // low byte first, and the negative values keep their two's complement bytes.
    const int frames[][2] = { { 0x123456, -0x123456 }, { 0x7FFFFF, -0x800000 } };
    for (const auto& f : frames)
        for (int v : f)
            for (int k = 0; k < 3; ++k)
                samples.push_back((unsigned char) (v >> (8 * k)));

    auto r = readerOf(riffOf({ extensibleFmt(2, 96000, 24, 24, 1), chunk("data", samples) }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bitsPerSample, 24);
    EXPECT_EQ(r->lengthInSamples, 2);
    EXPECT_EQ(r->sampleRate, 96000.0);
    std::vector<int> right;
    EXPECT_EQ(readAll(*r, 0, 2, &right), (std::vector<int> { 0x123456 << 8, 0x7FFFFF << 8 }));
    // Multiplied by 256 because shifting a negative number left is undefined before C++20. The
    // second product is -2147483648, which just fits an int.
    EXPECT_EQ(right, (std::vector<int> { (int) (-0x123456 * 256), (int) (-0x800000 * 256) }));

    Bytes floats;
    const float values[] = { 0.25f, -0.5f };
    for (float v : values)
    {
        unsigned bitsOfValue;
        // Copies the bit pattern, as a conversion to unsigned would change the value. The reader
        // hands floats back the same way in int words, so memcpy undoes it below. Both values are
        // exact in binary and can be compared for equality.
        std::memcpy(&bitsOfValue, &v, 4);
        appendLe32(floats, bitsOfValue);
    }
    r = readerOf(riffOf({ extensibleFmt(1, 48000, 32, 32, 3), chunk("data", floats) }));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->usesFloatingPointData);
    const auto words = readAll(*r, 0, 2);
    float back[2];
    std::memcpy(back, words.data(), sizeof(back));
    EXPECT_EQ(back[0], 0.25f);
    EXPECT_EQ(back[1], -0.5f);
}

TEST(WavAudioFileTest, FilesOfMoreThanTwoChannelsGiveTheirFirstTwo)
{
    Bytes samples;
    // Each sample tells its frame and channel, for example 21 for frame 2, channel 1. A reader
    // that stepped by two channels instead of the block align of 8 would return visibly wrong
    // numbers.
    for (int frame = 0; frame < 3; ++frame)
        for (int channel = 0; channel < 4; ++channel)
            appendLe16(samples, (unsigned) (frame * 10 + channel));

    auto r = readerOf(riffOf({ fmtChunk(1, 4, 44100, 8, 16), chunk("data", samples) }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->numChannels, 4);
    EXPECT_EQ(r->lengthInSamples, 3);
    std::vector<int> right;
    EXPECT_EQ(readAll(*r, 0, 3, &right), (std::vector<int> { 0, 10 << 16, 20 << 16 }));
    EXPECT_EQ(right, (std::vector<int> { 1 << 16, 11 << 16, 21 << 16 }));

    // and a writer of four channels writes the two it is given and silence
    const Bytes b = writeFile(44100.0, 4, 8, { 0x10000000 }, { 0x20000000 });
    ASSERT_EQ(b.size(), 48u);
    // Eight-bit WAV samples are unsigned around 0x80. The top bytes 0x10 and 0x20 become 0x90 and
    // 0xA0, and the two channels without a source get 0x80, which is silence.
    EXPECT_EQ(Bytes(b.begin() + 44, b.end()), (Bytes { 0x90, 0xA0, 0x80, 0x80 }));
}

TEST(WavAudioFileTest, OddDataGetsItsPadByte)
{
    const Bytes b = writeFile(8000.0, 1, 8, { 0, 0x7F000000, -0x7F000000 }, {});
    // 44 bytes of header, three of data and one of padding. The RIFF length counts the pad byte
    // (48 - 8 = 40) but the data length stays 3, so the reader does not take the padding for a
    // fourth frame.
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(le32At(b, 4), 40u);
    EXPECT_EQ(le32At(b, 40), 3u);
    EXPECT_EQ(Bytes(b.begin() + 44, b.end()), (Bytes { 0x80, 0xFF, 0x01, 0x00 }));

    auto r = readerOf(b);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 3);
}

TEST(WavAudioFileTest, WriterReportsStreamFailures)
{
    WavAudioFileFormat format;
    const auto left = ramp(100, 1);
    const int* chans[] = { left.data(), nullptr };

    auto* refusing = new SeekableMemoryStream();
    // Leaves room for the 44-byte header but not for 400 bytes of samples, so the writer is
    // created and its first write fails.
    refusing->failWritesBeyond = 100;
    std::unique_ptr<AudioFileWriter> w(format.createWriterFor(refusing, 44100.0, 2, 16));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->write(chans, 100));
    // The failure sticks: after it, even one four-byte frame and the flush are reported as failed.
    EXPECT_FALSE(w->write(chans, 1));
    EXPECT_FALSE(w->flush());

    auto* unflushable = new SeekableMemoryStream();
    unflushable->failFlush = true;
    // Assigning the new writer destroys the previous one and its stream, so refusing must not be
    // used from here on.
    w = format.createWriterFor(unflushable, 44100.0, 2, 16);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->write(chans, 100));
    EXPECT_FALSE(w->flush());

    // a header that cannot be written gives no writer, and the caller keeps the stream
    SeekableMemoryStream full;
    // Less than a header, so creation itself fails. The stream is a local object, and a writer
    // that deleted it on failure would break the program.
    full.failWritesBeyond = 10;
    EXPECT_EQ(format.createWriterFor(&full, 44100.0, 2, 16), nullptr);

    // the library's memory stream shortens itself when moved back, so the
    // header cannot be brought up to date there: that is reported, not hidden
    auto* memory = new VOKA::MemoryOutputStream();
    w = format.createWriterFor(memory, 44100.0, 2, 16);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->write(chans, 100));
    EXPECT_FALSE(w->flush());
}

TEST(WavAudioFileTest, FlushKeepsTheFileCompleteWhileWriting)
{
    WavAudioFileFormat format;
    auto* stream = new SeekableMemoryStream();
    std::unique_ptr<AudioFileWriter> w(format.createWriterFor(stream, 44100.0, 1, 8));
    const auto left = ramp(5, 3);
    const int* chans[] = { left.data(), nullptr };

    ASSERT_TRUE(w->write(chans, 5));
    ASSERT_TRUE(w->flush());
    // 44 + 5 + 1: the flush adds a pad byte after the odd data and brings the lengths up to date,
    // while the stream stays open for more.
    EXPECT_EQ(stream->bytes.size(), 50u);
    EXPECT_EQ(le32At(stream->bytes, 40), 5u);
    auto r = readerOf(stream->bytes);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 5);

    ASSERT_TRUE(w->write(chans, 5));
    ASSERT_TRUE(w->flush());
    // Five more bytes make 54, not 55, because the second write has to go over the earlier pad
    // byte. Reading frames 5 to 9 below would show a pad left in the middle.
    EXPECT_EQ(stream->bytes.size(), 54u);
    EXPECT_EQ(le32At(stream->bytes, 40), 10u);
    r = readerOf(stream->bytes);
    ASSERT_NE(r, nullptr);
    const auto back = readAll(*r, 5, 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(back[i], keepTopBits(left[i], 8));
}

TEST(WavAudioFileTest, WriterStopsCleanlyAtTheFourGigabyteLimit)
{
    WavAudioFileFormat format;
    auto* stream = new SeekableMemoryStream();
    std::unique_ptr<AudioFileWriter> w(format.createWriterFor(stream, 44100.0, 2, 32));
    const auto left = ramp(10, 3);
    const int* chans[] = { left.data(), nullptr };

    ASSERT_TRUE(w->write(chans, 10));
    // 600 million stereo float frames would need 4.8 GB: refused before any byte
    EXPECT_FALSE(w->write(chans, 600000000));
    EXPECT_EQ(stream->bytes.size(), 44u + 80u);
    // Unlike a stream failure, a refused size does not stop the writer. Two writes of ten frames
    // at eight bytes each leave 160 bytes of data.
    EXPECT_TRUE(w->write(chans, 10));
    EXPECT_TRUE(w->flush());
    EXPECT_EQ(le32At(stream->bytes, 40), 160u);
}

namespace
{

/** A WAV file of about 6 GB whose sample bytes are made up from their
    position, so reads far past 2 GB can be checked without the disk. */
class HugeWavStream : public VOKA::InputStream
{
public:
    // 4294967040 bytes, which still fits the 32-bit length field and divides evenly into four-byte
    // frames.
    static constexpr VOKA::int64 dataBytes = 0xFFFFFF00LL;

    HugeWavStream()
    {
        // riffOf knows only the format chunk, so its RIFF length is overwritten below. The data
        // chunk gets just its id and length here; its contents come from byteAt. The whole header
        // is 12 + 24 + 8 = 44 bytes.
        header = riffOf({ fmtChunk(1, 2, 44100, 4, 16) });
        appendText(header, "data");
        appendLe32(header, (unsigned) dataBytes);
        const unsigned riffLength = 0xFFFFFFF0u;
        std::memcpy(header.data() + 4, &riffLength, 4);
    }

    // Depends on the offset alone, so a test can work out what a read should return: offset 8
    // gives 1048 >> 3 = 131.
    static unsigned char byteAt(VOKA::int64 offsetInData) { return (unsigned char) ((offsetInData * 131) >> 3); }

    VOKA::int64 getTotalLength() override { return (VOKA::int64) header.size() + dataBytes; }
    bool isExhausted() override { return position >= getTotalLength(); }
    VOKA::int64 getPosition() override { return position; }
    // Moves to the nearest valid position when asked to go outside the file, and then answers
    // false.
    bool setPosition(VOKA::int64 p) override
    {
        position = std::max<VOKA::int64>(0, std::min(p, getTotalLength()));
        return position == p;
    }

    // Chooses the source for each byte, so one read may cross from the header into the made-up
    // data: position 44 is byteAt(0). Near the end it returns fewer bytes than asked, and 0 at the
    // end.
    int read(void* dest, int n) override
    {
        auto* d = static_cast<unsigned char*>(dest);
        int count = 0;
        for (; count < n && position < getTotalLength(); ++count, ++position)
            d[count] = position < (VOKA::int64) header.size() ? header[(size_t) position]
                                                              : byteAt(position - (VOKA::int64) header.size());
        return count;
    }

private:
    Bytes header;
    VOKA::int64 position = 0;
};

} // namespace

TEST(WavAudioFileTest, ReadsFarPastTwoGigabytes)
{
    WavAudioFileFormat format;
    std::unique_ptr<AudioFileReader> r(format.createReaderFor(new HugeWavStream()));
    ASSERT_NE(r, nullptr);
    // 1073741760 frames, which fit an int although the byte count does not.
    ASSERT_EQ(r->lengthInSamples, (int) (HugeWavStream::dataBytes / 4));

    // Eight real frames remain from here, so the last two of the ten requested must be zero.
    const int start = r->lengthInSamples - 8;
    std::vector<int> right;
    const auto left = readAll(*r, start, 10, &right);
    for (int i = 0; i < 8; ++i)
    {
        // Widened before the multiplication, since the byte offset is over four thousand million
        // and would overflow an int.
        const VOKA::int64 offset = (VOKA::int64)(start + i) * 4;
        const int expectedLeft =
            (int) ((unsigned) (HugeWavStream::byteAt(offset) | (HugeWavStream::byteAt(offset + 1) << 8)) << 16);
        const int expectedRight =
            (int) ((unsigned) (HugeWavStream::byteAt(offset + 2) | (HugeWavStream::byteAt(offset + 3) << 8)) << 16);
        EXPECT_EQ(left[(size_t) i], expectedLeft) << i;
        EXPECT_EQ(right[(size_t) i], expectedRight) << i;
    }
    EXPECT_EQ(left[8], 0);
    EXPECT_EQ(left[9], 0);
}

TEST(WavAudioFileTest, MaxLevels)
{
    std::vector<int> frames(3000, 0);
    // Full scale is 1 << 31, so this is 0.5 and the negative value below is -0.25. Both survive
    // the cut to 16 bits exactly. The file is mono, so the right levels must repeat the left ones.
    frames[2000] = 1 << 30;
    frames[100] = -(1 << 29);
    auto r = readerOf(writeFile(44100.0, 1, 16, frames, {}));
    ASSERT_NE(r, nullptr);

    float lowL, highL, lowR, highR;
    r->readMaxLevels(0, 3000, lowL, highL, lowR, highR);
    EXPECT_EQ(highL, 0.5f);
    EXPECT_EQ(lowL, -0.25f);
    EXPECT_EQ(highR, highL);
    EXPECT_EQ(lowR, lowL);

    // The variables still hold the levels from the call above, so the zeros show that an empty
    // range sets all four results.
    r->readMaxLevels(0, 0, lowL, highL, lowR, highR);
    EXPECT_EQ(lowL, 0.0f);
    EXPECT_EQ(highL, 0.0f);
    EXPECT_EQ(lowR, 0.0f);
    EXPECT_EQ(highR, 0.0f);

    // float data: left and right scanned apart
    std::vector<int> left(2000), right(2000);
    for (int i = 0; i < 2000; ++i)
    {
        // Left only rises from 0 and right only falls from 0, so a mix-up of the channels would
        // show in the signs. The floats go into the int buffers as bit patterns, as the 32-bit
        // writer expects.
        float l = (float) i / 4000.0f, rr = -(float) i / 8000.0f;
        std::memcpy(&left[(size_t) i], &l, 4);
        std::memcpy(&right[(size_t) i], &rr, 4);
    }
    auto f = readerOf(writeFile(44100.0, 2, 32, left, right));
    ASSERT_NE(f, nullptr);
    f->readMaxLevels(0, 2000, lowL, highL, lowR, highR);
    EXPECT_EQ(lowL, 0.0f);
    EXPECT_FLOAT_EQ(highL, 1999.0f / 4000.0f);
    EXPECT_FLOAT_EQ(lowR, -1999.0f / 8000.0f);
    EXPECT_EQ(highR, 0.0f);
}
