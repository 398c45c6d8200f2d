/*
 * Checks the AIFF reader and writer on byte vectors in memory. Written files are compared with
 * exact header bytes and read back, while the reader also gets files put together by hand from
 * chunk helpers, so it can be shown layouts that the writer refuses to make. Samples pass through
 * as 32-bit integers with the value in the top bits, whatever the depth in the file. A null reader
 * or writer is how the format reports refusal.
 */
#include "library/audio/AiffAudioFileFormat.h"
#include "tests/library/audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace audiotests;
using VOKA::AiffAudioFileFormat;
using VOKA::AiffAudioFileWriter;
using VOKA::AudioFileReader;
using VOKA::AudioFileWriter;

namespace
{

// Writes one file and returns its bytes. An empty right vector passes null as the second channel.
Bytes writeFile(double rate, int channels, int bits, const std::vector<int>& left, const std::vector<int>& right)
{
    AiffAudioFileFormat format;
    auto* stream = new SeekableMemoryStream();
    std::unique_ptr<AudioFileWriter> writer(format.createWriterFor(stream, rate, channels, bits));
    if (writer == nullptr)
    {
        // A refused stream still belongs to the caller; once a writer exists, the stream is the
        // writer's.
        delete stream;
        ADD_FAILURE() << "no writer";
        return {};
    }
    const int* chans[] = { left.data(), right.empty() ? nullptr : right.data() };
    EXPECT_TRUE(writer->write(chans, (int) left.size()));
    EXPECT_TRUE(writer->flush());
    // The bytes are copied into the return value before the writer is destroyed, so the stream
    // pointer is still good here. The flush above has to come first.
    return stream->bytes;
}

std::unique_ptr<AudioFileReader> readerOf(const Bytes& b)
{
    AiffAudioFileFormat format;
    return std::unique_ptr<AudioFileReader>(format.createReaderFor(streamOf(b)));
}

// The length field counts the content alone, without the eight header bytes or the pad. Three
// bytes of content give a length of 3 and a chunk of 12 bytes.
Bytes chunk(const char* id, const Bytes& content)
{
    Bytes b;
    appendText(b, id);
    appendBe32(b, (unsigned) content.size());
    b.insert(b.end(), content.begin(), content.end());
    if (content.size() & 1)
        b.push_back(0);
    return b;
}

// The FORM length covers the four type bytes and the chunks, but not its own eight header bytes.
Bytes formOf(const char* type, const std::vector<Bytes>& chunks)
{
    Bytes body;
    appendText(body, type);
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    appendText(b, "FORM");
    appendBe32(b, (unsigned) body.size());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes rateBytes(double rate)
{
    Bytes r(10);
    AiffAudioFileWriter::writeExtendedRate(r.data(), rate);
    return r;
}

// Builds the 18 content bytes of a plain AIFF COMM chunk: 2 for channels, 4 for frames, 2 for bits
// and 10 for the rate. A compression type adds four more and an empty name, as AIFC has it. No
// argument is checked, so tests can pass impossible values.
Bytes comm(int channels, unsigned frames, int bits, double rate, const char* compression = nullptr)
{
    Bytes c;
    appendBe16(c, (unsigned) channels);
    appendBe32(c, frames);
    appendBe16(c, (unsigned) bits);
    const Bytes r = rateBytes(rate);
    c.insert(c.end(), r.begin(), r.end());
    if (compression != nullptr)
    {
        appendText(c, compression);
        c.push_back(0); // empty name
        c.push_back(0);
    }
    return chunk("COMM", c);
}

// The sound data starts with two 32-bit fields, offset and block size. The offset many filler
// bytes of 0xEE come before the samples, so a reader that ignores the offset returns filler.
Bytes ssnd(const Bytes& samples, unsigned offset = 0)
{
    Bytes s;
    appendBe32(s, offset);
    appendBe32(s, 0);
    s.insert(s.end(), offset, 0xEE);
    s.insert(s.end(), samples.begin(), samples.end());
    return chunk("SSND", s);
}

} // namespace

TEST(AiffAudioFileTest, FormatDescription)
{
    AiffAudioFileFormat format;
    EXPECT_STREQ(format.getFormatName().toCString(), "AIFF file");
    EXPECT_STREQ(format.getFileExtensions().toCString(), ".aiff");
    // Both .aif and .aiff are accepted, in either case, though the extension list names .aiff
    // alone.
    EXPECT_TRUE(format.canHandleFile(VOKA::File("/tmp/loop.AIF")));
    EXPECT_TRUE(format.canHandleFile(VOKA::File("/tmp/loop.aiff")));
    EXPECT_FALSE(format.canHandleFile(VOKA::File("/tmp/loop.wav")));
    EXPECT_FALSE(format.canHandleFile(VOKA::File("/tmp/loop")));
    EXPECT_EQ(format.getPossibleBitDepths().size(), 3);
    EXPECT_FALSE(format.getPossibleBitDepths().contains(32));
}

TEST(AiffAudioFileTest, TenMonoFramesMakeA74ByteFile)
{
    // 74 bytes are 12 for the FORM header and type, 26 for COMM, 16 for the SSND header and its
    // two fields, and 10 frames of 2 bytes.
    const Bytes b = writeFile(48000.0, 1, 16, ramp(10, 3), {});
    ASSERT_EQ(b.size(), 74u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FORM");
    // 74 less the eight bytes of the FORM header.
    EXPECT_EQ(be32At(b, 4), 66u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "AIFFCOMM");
    EXPECT_EQ(be32At(b, 16), 18u);
    EXPECT_EQ((b[20] << 8) | b[21], 1);
    EXPECT_EQ(be32At(b, 22), 10u);
    EXPECT_EQ((b[26] << 8) | b[27], 16);
    EXPECT_EQ(Bytes(b.begin() + 28, b.begin() + 38), (Bytes { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "SSND");
    // The two four-byte fields and 20 bytes of samples.
    EXPECT_EQ(be32At(b, 42), 28u);
    EXPECT_EQ(be32At(b, 46), 0u);
    EXPECT_EQ(be32At(b, 50), 0u);
}

TEST(AiffAudioFileTest, ExtendedRates)
{
    struct Case
    {
        double rate;
        Bytes bytes;
    };
    // The first two bytes are the exponent plus 16383, the rest the mantissa with its top bit set.
    // 44100 is 0xAC44 and lies between 2^15 and 2^16, giving 0x400E; 22050 has the same mantissa
    // and an exponent one lower. Fractions are dropped: 8000.5 gives 0xFA00, which is 8000 shifted
    // left by three. A rate of 0.5 is written as 1.
    const Case cases[] = {
        { 44100.0, { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 } },
        { 48000.0, { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 } },
        { 22050.0, { 0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 } },
        { 96000.0, { 0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 } },
        { 8000.5, { 0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0 } },
        { 1.0, { 0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 } },
        { 0.5, { 0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rateBytes(c.rate), c.bytes) << c.rate;
}

TEST(AiffAudioFileTest, RoundTripsEveryDepthAndLayout)
{
    for (int bits : { 8, 16, 24 })
    {
        for (int channels : { 1, 2 })
        {
            // The odd frame count makes the 8-bit mono data odd in length, so the pad byte must
            // not be counted as a frame.
            const auto left = ramp(2001, 7);
            const auto right = ramp(2001, 11, 5);
            auto r = readerOf(writeFile(22050.0, channels, bits, left, right));
            ASSERT_NE(r, nullptr) << bits << " bits";
            EXPECT_EQ(r->sampleRate, 22050.0);
            EXPECT_EQ(r->numChannels, channels);
            EXPECT_EQ(r->bitsPerSample, bits);
            EXPECT_FALSE(r->usesFloatingPointData);
            ASSERT_EQ(r->lengthInSamples, 2001);

            std::vector<int> readRight;
            const auto readLeft = readAll(*r, 0, 2001, &readRight);
            for (size_t i = 0; i < left.size(); ++i)
            {
                // A depth of 8 or 16 bits loses the low part of each sample, so the expected value
                // is the source with those bits cleared.
                ASSERT_EQ(readLeft[i], keepTopBits(left[i], bits)) << bits << " bits, frame " << i;
                if (channels == 2)
                {
                    ASSERT_EQ(readRight[i], keepTopBits(right[i], bits)) << bits << " bits, frame " << i;
                }
            }
        }
    }

    // 8-bit mono with an odd frame count gets a pad byte after its sound data
    const Bytes odd = writeFile(8000.0, 1, 8, { 0x7F000000, 0x01000000, -0x7F000000 }, {});
    // 54 bytes come before the samples, then three samples and one pad. The FORM length of 50
    // includes the pad; the SSND length of 11 is 8 + 3 and does not.
    ASSERT_EQ(odd.size(), 58u);
    EXPECT_EQ(be32At(odd, 4), 50u);
    EXPECT_EQ(be32At(odd, 42), 11u);
    // 8-bit AIFF samples are signed, so -0x7F000000 is stored as 0x81.
    EXPECT_EQ(Bytes(odd.begin() + 54, odd.end()), (Bytes { 0x7F, 0x01, 0x81, 0x00 }));
}

TEST(AiffAudioFileTest, WriterRefusesWhatItCannotWrite)
{
    AiffAudioFileFormat format;
    struct Case
    {
        double rate;
        int channels;
        int bits;
    };
    const Case cases[] = {
        { 44100.0, 2, 32 }, { 44100.0, 2, 12 }, { 44100.0, 0, 16 }, { 0.0, 2, 16 }, { 2.0e9, 2, 16 }
    };
    for (const auto& c : cases)
    {
        // The stream lives on the stack, so a refusal that deleted it would crash here.
        SeekableMemoryStream stream;
        EXPECT_EQ(format.createWriterFor(&stream, c.rate, c.channels, c.bits), nullptr) << c.bits;
    }
}

TEST(AiffAudioFileTest, SowtAifcIsReadLeastSignificantByteFirst)
{
    Bytes samples;
    // Low byte first: 0x1234 becomes 34 12 and -2 becomes FE FF.
    for (int v : { 0x1234, -2 })
    {
        samples.push_back((unsigned char) v);
        samples.push_back((unsigned char) (v >> 8));
    }

    auto r = readerOf(
        formOf("AIFC", { chunk("FVER", { 0xA2, 0x80, 0x51, 0x40 }), comm(1, 2, 16, 44100.0, "sowt"), ssnd(samples) }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(readAll(*r, 0, 2), (std::vector<int> { 0x1234 << 16, (int) 0xFFFE0000u }));

    // The same two samples with the high byte first, so both of these types must give the result
    // expected above.
    Bytes bigEndian = { 0x12, 0x34, 0xFF, 0xFE };
    for (const char* type : { "NONE", "twos" })
    {
        r = readerOf(formOf("AIFC", { comm(1, 2, 16, 44100.0, type), ssnd(bigEndian) }));
        ASSERT_NE(r, nullptr) << type;
        EXPECT_EQ(readAll(*r, 0, 2), (std::vector<int> { 0x1234 << 16, (int) 0xFFFE0000u })) << type;
    }
}

TEST(AiffAudioFileTest, FilesThatAreRefused)
{
    // Eight bytes hold the four 16-bit or two 32-bit frames that several of the COMM chunks
    // announce, so a lack of sound data is not why those files are refused.
    const Bytes sound = ssnd(Bytes(8, 1));
    struct Case
    {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        { "empty", {} },
        { "not FORM", Bytes(64, 'x') },
        { "not AIFF", formOf("WAVE", { comm(1, 4, 16, 44100.0), sound }) },
        { "compressed AIFC", formOf("AIFC", { comm(1, 4, 16, 44100.0, "ima4"), sound }) },
        { "float AIFC", formOf("AIFC", { comm(1, 2, 32, 44100.0, "fl32"), sound }) },
        { "no COMM", formOf("AIFF", { sound }) },
        { "frames but no SSND", formOf("AIFF", { comm(1, 4, 16, 44100.0) }) },
        { "no channels", formOf("AIFF", { comm(0, 4, 16, 44100.0), sound }) },
        { "no bits", formOf("AIFF", { comm(1, 4, 0, 44100.0), sound }) },
        { "bits beyond 32", formOf("AIFF", { comm(1, 4, 40, 44100.0), sound }) },
        { "short COMM", formOf("AIFF", { chunk("COMM", Bytes(10, 0)), sound }) },
        { "bad version first", formOf("AIFC", { chunk("FVER", { 0, 0, 0, 7 }), comm(1, 4, 16, 44100.0), sound }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readerOf(c.file), nullptr) << c.name;

    // an exponent out of range
    Bytes badRate = comm(1, 4, 16, 44100.0);
    // Index 16 is the first byte of the rate: 8 for the chunk header, then 2 for channels, 4 for
    // frames and 2 for bits. It holds the sign bit and the top seven exponent bits.
    badRate[16] = 0x7F;
    EXPECT_EQ(readerOf(formOf("AIFF", { badRate, sound })), nullptr);
    badRate[16] = 0xC0; // negative
    EXPECT_EQ(readerOf(formOf("AIFF", { badRate, sound })), nullptr);

    // no frames and no sound data is an empty file, not an error
    auto r = readerOf(formOf("AIFF", { comm(2, 0, 16, 44100.0) }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 0);
    // Frames past the end read as silence.
    EXPECT_EQ(readAll(*r, 0, 3), (std::vector<int> { 0, 0, 0 }));
}

TEST(AiffAudioFileTest, FrameCountsAndSoundOffsets)
{
    // SSND holds 8 frames, COMM says 3
    Bytes samples;
    for (int i = 0; i < 8; ++i)
        appendBe16(samples, (unsigned) (i + 1));
    // When the two counts differ, the smaller one gives the length.
    auto r = readerOf(formOf("AIFF", { comm(1, 3, 16, 44100.0), ssnd(samples) }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 3);

    // COMM says 100, SSND holds 8
    r = readerOf(formOf("AIFF", { comm(1, 100, 16, 44100.0), ssnd(samples) }));
    ASSERT_NE(r, nullptr);
    // 16 bytes of 16-bit mono samples are 8 frames.
    EXPECT_EQ(r->lengthInSamples, 8);

    // the SSND offset skips bytes before the first frame
    r = readerOf(formOf("AIFF", { comm(1, 8, 16, 44100.0), ssnd(samples, 6) }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 8);
    // The first value is 1 and not filler, so the six offset bytes were skipped.
    EXPECT_EQ(readAll(*r, 0, 3), (std::vector<int> { 1 << 16, 2 << 16, 3 << 16 }));

    // an odd-length chunk before SSND is followed by its pad byte
    r = readerOf(formOf("AIFF", { comm(1, 8, 16, 44100.0), chunk("NAME", Bytes(3, 'a')), ssnd(samples) }));
    ASSERT_NE(r, nullptr);
    // Frames 6 and 7 are the last two, and frame 8 lies past the end. A reader that missed the pad
    // byte after the three-byte NAME chunk would look for SSND one byte early.
    EXPECT_EQ(readAll(*r, 6, 3), (std::vector<int> { 7 << 16, 8 << 16, 0 }));

    // a chunk length that runs past the end stops the walk, never loops
    Bytes huge;
    appendText(huge, "ANNO");
    // Taken as a signed number this length is -16, which would move the walk backwards.
    appendBe32(huge, 0xFFFFFFF0u);
    r = readerOf(formOf("AIFF", { comm(1, 8, 16, 44100.0), huge, ssnd(samples) }));
    // The walk ends at the bad chunk, so the SSND after it is not found, and frames without sound
    // data are refused.
    EXPECT_EQ(r, nullptr);
}

TEST(AiffAudioFileTest, BitDepthsThatAreNotWholeBytes)
{
    // 12-bit samples live left-justified in two bytes
    Bytes samples = { 0x12, 0x30, 0xFF, 0xF0, 0x80, 0x00 };
    auto r = readerOf(formOf("AIFF", { comm(1, 3, 12, 44100.0), ssnd(samples) }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 3);
    // The reader reports the stored width of two bytes, not the 12 bits that COMM gives.
    EXPECT_EQ(r->bitsPerSample, 16);
    EXPECT_EQ(readAll(*r, 0, 3), (std::vector<int> { 0x12300000, (int) 0xFFF00000u, (int) 0x80000000u }));

    // 20-bit stereo: three bytes a sample, six a frame
    Bytes twenty = { 0x12, 0x34, 0x50, 0xAB, 0xCD, 0xE0, 0x01, 0x02, 0x00, 0x03, 0x04, 0x00 };
    r = readerOf(formOf("AIFF", { comm(2, 2, 20, 44100.0), ssnd(twenty) }));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 2);
    std::vector<int> right;
    // The left sample is the first three bytes of each six-byte frame: 12 34 50 becomes
    // 0x12345000.
    EXPECT_EQ(readAll(*r, 0, 2, &right), (std::vector<int> { 0x12345000, 0x01020000 }));
    EXPECT_EQ(right, (std::vector<int> { (int) 0xABCDE000u, 0x03040000 }));
}

TEST(AiffAudioFileTest, FilesOfMoreThanTwoChannelsGiveTheirFirstTwo)
{
    Bytes samples;
    // Each byte names its place: frame 2, channel 1 is 21. A wrong frame stride would therefore
    // show up as a wrong number.
    for (int frame = 0; frame < 3; ++frame)
        for (int channel = 0; channel < 6; ++channel)
            samples.push_back((unsigned char) (frame * 10 + channel));

    auto r = readerOf(formOf("AIFF", { comm(6, 3, 8, 44100.0), ssnd(samples) }));
    ASSERT_NE(r, nullptr);
    std::vector<int> right;
    EXPECT_EQ(readAll(*r, 0, 3, &right), (std::vector<int> { 0, 10 << 24, 20 << 24 }));
    EXPECT_EQ(right, (std::vector<int> { 1 << 24, 11 << 24, 21 << 24 }));
}

TEST(AiffAudioFileTest, WriterReportsFailuresAndStopsAtTheLimit)
{
    AiffAudioFileFormat format;
    const auto left = ramp(100, 1);
    const int* chans[] = { left.data(), nullptr };

    auto* refusing = new SeekableMemoryStream();
    // 100 frames of 24-bit stereo need 600 bytes, so the write runs into this limit.
    refusing->failWritesBeyond = 100;
    std::unique_ptr<AudioFileWriter> w(format.createWriterFor(refusing, 44100.0, 2, 24));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->write(chans, 100));
    // The failure is remembered: flush reports it too.
    EXPECT_FALSE(w->flush());

    auto* stream = new SeekableMemoryStream();
    w = format.createWriterFor(stream, 44100.0, 2, 24);
    EXPECT_TRUE(w->write(chans, 100));
    // 800000000 frames of 6 bytes exceed what a 32-bit length can hold. The refusal has to come
    // before any sample is read, since the buffer holds only 100.
    EXPECT_FALSE(w->write(chans, 800000000)); // 4.8 GB
    EXPECT_TRUE(w->flush());
    // The refused block leaves no trace: the header still counts 100 frames, and the file is 54
    // bytes plus 100 frames of 6 bytes.
    EXPECT_EQ(be32At(stream->bytes, 22), 100u);
    EXPECT_EQ(stream->bytes.size(), 54u + 600u);
}
