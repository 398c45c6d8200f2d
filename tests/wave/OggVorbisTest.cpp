// Ogg-Vorbis through libvorbis: our encoding against oggdec, oggenc's files
// against our reader and decoder, the reader's reservoir, the quality
// estimate and broken or unwritable streams.
#include "tests/wave/WaveTestHelpers.h"

#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "tests/support/FileSizeLimit.h"
#include "wave/OggAudioFileFormat.h"
#include "tests/support/PeerTools.h"

#include <climits>
#include <memory>

using namespace VOKA;
using namespace wavetests;
using audiotests::Bytes;

namespace
{

// Tests Ogg Vorbis encoding, decoding and random access. encodeFixture turns known samples into a
// WAV and then an Ogg file; from there a test either decodes the whole stream into a new audio
// file or opens a reader and asks for ranges. Because the codec is lossy, results are judged by
// exact length and by signal-to-noise ratio, and samples are compared directly only between two
// decodings of the same stream. oggenc and oggdec serve as independent peers where both are
// installed.
bool haveVorbisTools()
{
    static const bool have = audiotests::runProgram({ "oggenc", "--version" }) == 0
                             && audiotests::runProgram({ "oggdec", "--version" }) == 0;
    return have;
}

double snrDb(const std::vector<int>& reference, const std::vector<int>& test)
{
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < reference.size() && i < test.size(); ++i)
    {
        // Brings 32-bit words to the range -1 to 1. Only the length common to both vectors is
        // compared, so lengths need a check of their own.
        const double r = reference[i] / 2147483648.0, t = test[i] / 2147483648.0;
        signal += r * r;
        noise += (r - t) * (r - t);
    }
    // The ratio is of energies: 30 dB means the error has a thousandth of the signal's energy. The
    // floor keeps identical inputs from dividing by zero.
    return 10.0 * std::log10(signal / std::max(noise, 1e-30));
}

struct OggTest : WaveTest
{
    /** A 16-bit WAV of the channels, encoded by us into an Ogg file. */
    File encodeFixture(const char* name, const Channels& source, float quality = 0.5f, double rate = 44100.0)
    {
        const File wav = file(std::string(name) + ".wav");
        EXPECT_TRUE(writeAudio(wav, formats().getWavFormat(), 16, rate, source));
        const File ogg = file(std::string(name) + ".ogg");
        {
            // The inner scope closes the source and the output stream before the path is handed
            // back, so the caller finds the whole file on disk.
            AudioFile src(wav, 0);
            FileOutputStream out(ogg, 0x8000);
            EXPECT_TRUE(encodeToOggVorbis(src, out, quality));
        }
        return ogg;
    }

    std::unique_ptr<OggAudioFileReader> openReader(const File& ogg)
    {
        OggAudioFileFormat format;
        // The tests of the reservoir need calls of the concrete reader, hence the cast. A refused
        // file gives null and a failed expectation, and callers may still have to check the
        // pointer before using it.
        auto* r =
            dynamic_cast<OggAudioFileReader*>(format.createReaderFor(ogg.createInputStream().release()).release());
        EXPECT_NE(r, nullptr);
        return std::unique_ptr<OggAudioFileReader>(r);
    }

    bool decodeInto(const File& ogg, const File& dest)
    {
        // The stream and the destination are both gone on return, before a test opens dest again.
        FileInputStream in(ogg);
        AudioFile d(dest, 0);
        return decodeOggVorbis(in, d);
    }
};

} // namespace

TEST_F(OggTest, OurEncodingDecodesToTheSourceLengthAndKeepsASine)
{
    const Channels source = sine(2, 44100 * 2, 16, 0.5);
    const File ogg = encodeFixture("sine", source);

    const File ours = file("ours.wav");
    ASSERT_TRUE(decodeInto(ogg, ours));
    AudioFile back(ours, 0);
    // The codec works in blocks, so an exact length shows that the surplus at the end was trimmed.
    EXPECT_EQ(back.getLengthInSamples(), 44100 * 2);
    EXPECT_EQ(back.getBitsPerSample(), 16);
    const Channels decoded = readAudio(back);
    // A shift in time would count as noise as well, so this also checks that the decoded sine
    // lines up with the source.
    EXPECT_GT(snrDb(source[0], decoded[0]), 30.0);
    EXPECT_GT(snrDb(source[1], decoded[1]), 30.0);

    auto reader = openReader(ogg);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 44100 * 2);
    EXPECT_EQ(reader->numChannels, 2);
    EXPECT_EQ(reader->sampleRate, 44100.0);

    // Placed after our own checks, so that they run even where the tools are missing.
    SKIP_UNLESS_PEER_TOOL(haveVorbisTools(), "vorbis-tools are not installed");
    const File theirs = file("theirs.wav");
    ASSERT_EQ(
        audiotests::runProgram({ "oggdec", "-Q", "-o", (const char*) theirs.fullPath, (const char*) ogg.fullPath }), 0);
    EXPECT_EQ(AudioFile(theirs, 0).getLengthInSamples(), 44100 * 2);
    EXPECT_GT(snrDb(source[0], readAudio(theirs)[0]), 30.0);
}

TEST_F(OggTest, FilesOfOggencReadAtTheirFullLength)
{
    SKIP_UNLESS_PEER_TOOL(haveVorbisTools(), "vorbis-tools are not installed");

    for (int channels : { 1, 2 })
    {
        // 30001 is odd, so it cannot be a whole number of Vorbis blocks, whose sizes are powers of
        // two; the last one has to be cut to the true length.
        const Channels source = sine(channels, 30001, 16, 0.5, 48000.0);
        const File wav = file("peer.wav");
        ASSERT_TRUE(writeAudio(wav, formats().getWavFormat(), 16, 48000.0, source));
        const File ogg = file("peer.ogg");
        (void) ogg.deleteFile();
        ASSERT_EQ(audiotests::runProgram(
                      { "oggenc", "-Q", "-q", "4", "-o", (const char*) ogg.fullPath, (const char*) wav.fullPath }),
                  0);

        AudioFile viaFile(ogg, 0);
        EXPECT_EQ(viaFile.getLengthInSamples(), 30001);
        EXPECT_EQ(viaFile.getNumChannels(), channels);
        EXPECT_EQ(viaFile.getSampleRate(), 48000.0);
        const Channels read = readAudio(viaFile);
        EXPECT_GT(snrDb(source[0], read[0]), 30.0);

        const File dest = file("peer-decoded.aiff");
        ASSERT_TRUE(decodeInto(ogg, dest));
        const Channels decoded = readAudio(dest);
        ASSERT_EQ(decoded[0].size(), 30001u);
        // the reader and the decoder give the same 16-bit samples
        for (size_t i = 0; i < decoded[0].size(); i += 101)
            ASSERT_NEAR(decoded[0][i] >> 16, read[0][i] >> 16, 1) << i;
    }
}

TEST_F(OggTest, ReservoirRefillsWhereTheTableSays)
{
    const File ogg = encodeFixture("res", sine(2, 20000, 16));
    auto reader = openReader(ogg);
    ASSERT_NE(reader, nullptr);

    struct Step
    {
        int start, num;
        bool refills;
        int reservoirStart;
    };
    // The steps depend on their order, since each starts from the reservoir the last one left.
    // Frames 1000 to 2999 run past the first reservoir, so it is refilled from 1000 - 32 = 968.
    // Frame 990 then lies inside, while 900 lies before it and moves the start to 868.
    const Step steps[] = {
        { 10, 100, true, 0 },                                // first read: from 0, at least 2048 long
        { 500, 1000, false, 0 },                             // inside: nothing decoded
        { 0, 2048, false, 0 },    { 1000, 2000, true, 968 }, // 32 samples before the start
        { 990, 100, false, 968 }, { 900, 10, true, 868 },
    };
    // Room for more than the longest request in the table, 2000 frames.
    std::vector<int> l(3000), r(3000);
    int* dest[2] = { l.data(), r.data() };
    for (const Step& s : steps)
    {
        const int before = reader->getNumRefills();
        reader->read(dest, s.start, s.num);
        EXPECT_EQ(reader->getNumRefills() - before, s.refills ? 1 : 0) << s.start;
        EXPECT_EQ(reader->getReservoirStart(), s.reservoirStart) << s.start;
    }
}

TEST_F(OggTest, OtherChannelAfterAOneChannelRefillIsRight)
{
    const File ogg = encodeFixture("chan", sine(2, 20000, 16));
    auto full = openReader(ogg);
    std::vector<int> l(500), r(500);
    int* both[2] = { l.data(), r.data() };
    full->read(both, 5000, 500);

    auto reader = openReader(ogg);
    // The right buffer starts as 7s, so a read that left it alone could not match the reference.
    std::vector<int> left(500), right(500, 7);
    int* leftOnly[2] = { left.data(), nullptr };
    reader->read(leftOnly, 5000, 500);
    int* rightOnly[2] = { nullptr, right.data() };
    const int refills = reader->getNumRefills();
    reader->read(rightOnly, 5000, 500);
    // The second read asks for the same range, so it must be served from the reservoir: a refill
    // has to keep both channels even when only one was wanted.
    EXPECT_EQ(reader->getNumRefills(), refills);
    EXPECT_EQ(left, l);
    EXPECT_EQ(right, r);
    // Shows that the two channels differ; otherwise handing out the left one twice would go
    // unnoticed.
    EXPECT_NE(right, l);
}

TEST_F(OggTest, SamplesBecomeWordsWithClippedExtremes)
{
    // 1.0 would be 2147483648, one more than an int can hold, so it is clipped. -1.0 is exactly
    // INT_MIN and needs no clipping.
    EXPECT_EQ(OggAudioFileReader::floatToSample(1.0f), 2147483647);
    EXPECT_EQ(OggAudioFileReader::floatToSample(1.5f), 2147483647);
    EXPECT_EQ(OggAudioFileReader::floatToSample(-1.0f), INT_MIN);
    EXPECT_EQ(OggAudioFileReader::floatToSample(-3.0f), INT_MIN);
    EXPECT_EQ(OggAudioFileReader::floatToSample(0.5f), 1073741824);
    EXPECT_EQ(OggAudioFileReader::floatToSample(0.0f), 0);
}

TEST_F(OggTest, QualityEstimateThresholds)
{
    // 10 s of near silence encodes to a few kilobytes; padding the file
    // sets its samples per byte
    const Channels quiet(1, std::vector<int>(441000, 0));
    const File ogg = encodeFixture("quiet", quiet, 0.0f);
    const Bytes encoded = bytesOf(ogg);
    // The smallest padded size is 36650 words, or 146600 bytes. The encoding must be below that,
    // or the resize in the loop would cut the stream instead of padding it.
    ASSERT_LT(encoded.size(), 441000u * 4 / 13);

    struct Case
    {
        size_t words;
        float quality;
    };
    // The ratio is frames per 4-byte word of file size: 441000 / 36650 is 12.03 and gives 0,
    // 441000 / 36750 is exactly 12 and gives 0.5. Likewise 73400 words are just above 6 and 73500
    // exactly 6, so a ratio on a threshold takes the higher quality.
    const Case cases[] = {
        { 441000 / 12 - 100, 0.0f }, // ratio above 12
        { 441000 / 12, 0.5f },       // exactly 12
        { 441000 / 6 - 100, 0.5f },
        { 441000 / 6, 1.0f }, // exactly 6
        { 441000, 1.0f },
    };
    for (const Case& c : cases)
    {
        Bytes padded = encoded;
        padded.resize(c.words * 4, 0);
        const File f = file("padded.ogg");
        audiotests::writeWholeFile((const char*) f.fullPath, padded);
        EXPECT_EQ(estimateOggVorbisQuality(f), c.quality) << c.words;
    }

    // A missing file and one that is not Ogg both answer 0, the same value as a very low estimate.
    EXPECT_EQ(estimateOggVorbisQuality(file("missing.ogg")), 0.0f);
    const File notOgg = file("not.ogg");
    audiotests::writeWholeFile((const char*) notOgg.fullPath, Bytes(5000, 1));
    EXPECT_EQ(estimateOggVorbisQuality(notOgg), 0.0f);
}

TEST_F(OggTest, EmptyInputDecodesToNothing)
{
    MemoryInputStream empty(nullptr, 0, false);
    AudioFile dest(file("nothing.wav"), 0);
    // No bytes at all count as success, and the destination file is not even created.
    EXPECT_TRUE(decodeOggVorbis(empty, dest));
    EXPECT_FALSE(dest.getFile().exists());

    // more than a buffer of bytes that never form a page is not Ogg
    Bytes noise(10000, 0x41);
    MemoryInputStream notOgg(noise.data(), (int64) noise.size(), false);
    EXPECT_FALSE(decodeOggVorbis(notOgg, dest));
}

TEST_F(OggTest, TruncatedStreamAndFailingDestinationAnswerFalse)
{
    const File ogg = encodeFixture("trunc", sine(2, 44100 * 8, 16));
    const Bytes all = bytesOf(ogg);

    // cut in the middle: what was decoded stays, complete and readable
    {
        Bytes half(all.begin(), all.begin() + (long) all.size() / 2);
        MemoryInputStream in(half.data(), (int64) half.size(), false);
        AudioFile dest(file("half.wav"), 0);
        EXPECT_FALSE(decodeOggVorbis(in, dest));
        // dest is still alive here, so this second AudioFile finds a readable file only if the
        // decoder completed it before answering false.
        const int length = AudioFile(file("half.wav"), 0).getLengthInSamples();
        EXPECT_GT(length, 0);
        EXPECT_LT(length, 44100 * 8);
    }

    // cut inside the headers
    {
        // 200 bytes cover the short identification header but not the large setup header, so no
        // audio can be decoded.
        Bytes head(all.begin(), all.begin() + 200);
        MemoryInputStream in(head.data(), (int64) head.size(), false);
        AudioFile dest(file("head.wav"), 0);
        EXPECT_FALSE(decodeOggVorbis(in, dest));
    }

    // no format for the destination's name
    {
        MemoryInputStream in(all.data(), (int64) all.size(), false);
        AudioFile dest(file("dest.unknown"), 0);
        EXPECT_FALSE(decodeOggVorbis(in, dest));
    }

    // a full disk while appending
    {
        MemoryInputStream in(all.data(), (int64) all.size(), false);
        AudioFile dest(file("full.wav"), 0);
        // Set only after the fixture has been written. The decoded audio needs 44100 * 8 * 4 =
        // 1411200 bytes, so appending must fail long before the end.
        testsupport::FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.isActive());
        EXPECT_FALSE(decodeOggVorbis(in, dest));
    }
}

TEST_F(OggTest, ReencodingAnOggSourceThatWouldNotShrinkCopiesItsBytes)
{
    // a sine at 0.5 is far smaller than the estimate: copied unchanged
    const File small = encodeFixture("small", sine(2, 44100 * 2, 16), 0.5f);
    {
        AudioFile src(small, 0);
        MemoryOutputStream out;
        ASSERT_TRUE(encodeToOggVorbis(src, out, 0.5f));
        const Bytes original = bytesOf(small);
        ASSERT_EQ(out.getDataSize(), original.size());
        EXPECT_EQ(std::memcmp(out.getData(), original.data(), original.size()), 0);
    }

    // noise at the highest quality is large: encoded again, smaller
    Channels noise(2, std::vector<int>(44100 * 2));
    unsigned x = 1;
    for (auto& ch : noise)
        for (int& v : ch)
        {
            // A generator with a fixed start, relying on unsigned wrap-around, so each run encodes
            // the same noise.
            x = x * 1664525u + 1013904223u;
            // The top 16 bits are kept, and the cast applies before the division, so the halving
            // is signed: 0x80000000 becomes -1073741824, half of full scale.
            v = (int) (x & 0xFFFF0000u) / 2;
        }
    const File big = encodeFixture("big", noise, 1.0f);
    AudioFile src(big, 0);
    MemoryOutputStream out;
    ASSERT_TRUE(encodeToOggVorbis(src, out, 0.0f));
    EXPECT_LT((VOKA::int64) out.getDataSize(), big.getSize());
    MemoryInputStream in(out.getData(), (int64) out.getDataSize(), false);
    AudioFile dest(file("big-again.wav"), 0);
    EXPECT_TRUE(decodeOggVorbis(in, dest));
    // Encoding again changes the samples but must not change the length.
    EXPECT_EQ(AudioFile(file("big-again.wav"), 0).getLengthInSamples(), 44100 * 2);
}
