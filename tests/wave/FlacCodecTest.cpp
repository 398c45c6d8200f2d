// FLAC through libFLAC: round trips, the flac program as a peer both ways,
// broken streams and the fatal-error path.
#include "tests/wave/WaveTestHelpers.h"

#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "tests/support/MessagePump.h"
#include "wave/FlacCodec.h"
#include "tests/support/PeerTools.h"

#include <stdexcept>

using namespace VOKA;
using namespace wavetests;
using audiotests::Bytes;

namespace
{

// Runs the FLAC encoder and decoder against audio files in a temporary folder. Most tests go one
// way round: a source file is written from known samples, encode() turns it into a byte vector,
// that vector is kept, damaged or patched, and decode() writes it to a new file whose samples are
// compared with the source. The flac command line program stands in for one of the two sides where
// it is installed. The last two tests drive an encoder that throws, and count alerts and quit
// requests through state shared at namespace scope, which each of them resets first.
bool haveFlac()
{
    // A function-local static, so the program is started once per process and later calls reuse
    // the answer.
    static const bool have = audiotests::runProgram({ "flac", "--version" }) == 0;
    return have;
}

// With no ok pointer a failed encoding fails the test on the spot; a caller that passes one judges
// the result itself.
struct FlacTest : WaveTest
{
    /** Encodes a file with our encoder into a byte vector. */
    Bytes encode(const File& source, bool* ok = nullptr)
    {
        AudioFile src(source, 0);
        MemoryOutputStream out;
        const bool result = FileFlacEncoder::encodeAudioFile(src, out);
        if (ok != nullptr)
            *ok = result;
        else
            EXPECT_TRUE(result);
        // The bytes are copied because the stream that owns them is destroyed on return.
        auto* p = reinterpret_cast<const unsigned char*>(out.getData());
        return Bytes(p, p + out.getDataSize());
    }

    /** Decodes bytes with ours into a new file; the answer of the decoder. */
    bool decode(const Bytes& stream, const File& dest)
    {
        MemoryInputStream in(stream.data(), (int64) stream.size(), false);
        AudioFile destination(dest, 0);
        const bool ok = FileFlacDecoder::decodeToAudioFile(in, destination);
        // Called whatever the decoder answered, so that the file is finished before a test opens
        // the same path through another AudioFile.
        destination.finishWriting();
        return ok;
    }
};

/** Throws from inside the encoding loop, as a broken codec might. */
struct ThrowingEncoder : FlacEncoder
{
    int calls = 0;
    ThrowingEncoder() : FlacEncoder(2, 44100, 16) {}
    int readSamples(int**, int) override { throw std::runtime_error("broken"); }
    // Answers false so that an early end cannot keep the encoding from reaching the throw in
    // readSamples.
    bool isFinished() override { return false; }
    int getWritePosition() override { return 0; }
    void seekOutput(int) override {}
    bool writeBytes(const void*, int) override { return true; }
};

// countQuit has no object to write to, so the count lives here and must be set to 0 by a test
// before it is used.
int quitRequests = 0;
void countQuit() { ++quitRequests; }

} // namespace

TEST_F(FlacTest, RoundTripsAreSampleExact)
{
    struct Case
    {
        int channels;
        int bits;
        const char* ext;
    };
    for (const Case& c :
         { Case { 2, 16, ".wav" }, Case { 1, 16, ".aiff" }, Case { 2, 24, ".aiff" }, Case { 1, 24, ".wav" } })
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        const Channels source = sine(c.channels, 10000, c.bits);
        const File src = file(std::string("src") + c.ext);
        ASSERT_TRUE(writeAudio(src, formats().findFormatForFile(src), c.bits, 44100.0, source));

        const File dest = file(std::string("dest") + c.ext);
        ASSERT_TRUE(decode(encode(src), dest));

        AudioFile back(dest, 0);
        EXPECT_EQ(back.getNumChannels(), c.channels);
        EXPECT_EQ(back.getBitsPerSample(), c.bits);
        EXPECT_EQ(back.getSampleRate(), 44100.0);
        // FLAC is lossless, so the samples must be equal, not merely close.
        EXPECT_EQ(readAudio(back), source);
    }
}

TEST_F(FlacTest, TheFlacProgramAcceptsOurStreams)
{
    SKIP_UNLESS_PEER_TOOL(haveFlac(), "flac is not installed");

    for (int bits : { 16, 24 })
    {
        const Channels source = sine(2, 30000, bits);
        const File src = file("src.wav");
        ASSERT_TRUE(writeAudio(src, formats().getWavFormat(), bits, 48000.0, source));
        const File encoded = file("ours.flac");
        audiotests::writeWholeFile((const char*) encoded.fullPath, encode(src));

        // -t makes flac decode and check the stream without writing anything; the decoding below
        // then proves the samples themselves.
        EXPECT_EQ(audiotests::runProgram({ "flac", "-t", "-s", (const char*) encoded.fullPath }), 0);
        // Both passes use the same names, so the old output goes first: a leftover from the 16-bit
        // pass must not be taken for the 24-bit result.
        const File decoded = file("theirs.wav");
        (void) decoded.deleteFile();
        ASSERT_EQ(audiotests::runProgram({ "flac", "-d", "-s", "-f", "-o", (const char*) decoded.fullPath,
                                           (const char*) encoded.fullPath }),
                  0);
        EXPECT_EQ(readAudio(decoded), source) << bits << " bits";
    }
}

TEST_F(FlacTest, StreamsOfTheFlacProgramDecodeToTheSameSamples)
{
    SKIP_UNLESS_PEER_TOOL(haveFlac(), "flac is not installed");

    struct Case
    {
        int bits;
        const char* blockSize;
        int channels;
    };
    // None of the block sizes divides 20000, so each stream ends in a short block: 4608 leaves
    // 1568 frames and 192 leaves 32.
    for (const Case& c :
         { Case { 16, "192", 2 }, Case { 16, "4608", 1 }, Case { 24, "1152", 2 }, Case { 24, "576", 1 } })
    {
        SCOPED_TRACE(std::string(c.blockSize) + " / " + std::to_string(c.bits));
        const Channels source = sine(c.channels, 20000, c.bits);
        const File src = file("peer-src.wav");
        ASSERT_TRUE(writeAudio(src, formats().getWavFormat(), c.bits, 44100.0, source));
        const File encoded = file("peer.flac");
        (void) encoded.deleteFile();
        ASSERT_EQ(audiotests::runProgram({ "flac", "-s", "-f", "-b", c.blockSize, "-o", (const char*) encoded.fullPath,
                                           (const char*) src.fullPath }),
                  0);

        const File dest = file("peer-dest.aiff");
        ASSERT_TRUE(decode(bytesOf(encoded), dest));
        EXPECT_EQ(readAudio(dest), source);
    }
}

TEST_F(FlacTest, EmptySourceGivesAStreamWithoutFrames)
{
    const File src = file("empty.wav");
    // Channels(2) is two channels of no frames, so the encoder still knows the layout but gets no
    // samples.
    ASSERT_TRUE(writeAudio(src, formats().getWavFormat(), 16, 44100.0, Channels(2)));
    bool ok = false;
    const Bytes stream = encode(src, &ok);
    EXPECT_TRUE(ok);
    // 42 is 4 bytes of marker, 4 of block header and 34 of stream information, the least a stream
    // can hold.
    ASSERT_GE(stream.size(), 42u); // "fLaC" and the stream information
    EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), "fLaC");

    const File dest = file("empty-dest.wav");
    EXPECT_TRUE(decode(stream, dest));
    EXPECT_EQ(AudioFile(dest, 0).getLengthInSamples(), 0);
}

TEST_F(FlacTest, BrokenStreamsAnswerFalse)
{
    const File src = file("src.wav");
    ASSERT_TRUE(writeAudio(src, formats().getWavFormat(), 16, 44100.0, sine(2, 20000, 16)));
    const Bytes stream = encode(src);

    Bytes truncated(stream.begin(), stream.begin() + (long) (stream.size() * 2 / 3));
    EXPECT_FALSE(decode(truncated, file("truncated.wav")));

    Bytes corrupt = stream;
    // The mask is not zero, so each of the 64 bytes really changes. The middle of the stream lies
    // well past the headers, so it is audio frames that are damaged.
    for (size_t i = stream.size() / 2; i < stream.size() / 2 + 64; ++i)
        corrupt[i] ^= 0x5A;
    EXPECT_FALSE(decode(corrupt, file("corrupt.wav")));

    EXPECT_FALSE(decode(Bytes(), file("nothing.wav")));
    EXPECT_FALSE(decode(Bytes(4096, 0x33), file("noise.wav")));
}

TEST_F(FlacTest, DestinationThatCannotBeWrittenFails)
{
    const File src = file("src.wav");
    ASSERT_TRUE(writeAudio(src, formats().getWavFormat(), 16, 44100.0, sine(1, 5000, 16)));
    const Bytes stream = encode(src);

    EXPECT_FALSE(decode(stream, file("dest.unknown"))); // no format for the name
    EXPECT_FALSE(decode(stream, file("no/such/folder/and/file.wav").getChildFile("x.wav")));
}

TEST_F(FlacTest, EachFrameIsScaledByItsOwnDepth)
{
    // a stream whose information block claims 24 bits while its frames
    // carry 16: the frames say how to scale their samples
    const Channels source = sine(2, 8000, 16);
    const File src = file("src.wav");
    ASSERT_TRUE(writeAudio(src, formats().getWavFormat(), 16, 44100.0, source));
    Bytes stream = encode(src);

    // the stream information's bits-per-sample field: 5 bits across bytes 20 and 21 of the block data
    const size_t info = 8; // "fLaC", then a 4-byte block header
    // The field stores the depth less one: 23 is 10111 in binary. Its top bit, 1, goes into the
    // lowest bit of stream byte 20 and the other four, 0111, into the upper half of byte 21. The
    // masks keep the neighbours: rate and channel bits in the first byte, the start of the frame
    // count in the second.
    const int bits = 24 - 1;
    stream[info + 12] = (unsigned char) ((stream[info + 12] & 0xFE) | (bits >> 4));
    stream[info + 13] = (unsigned char) ((stream[info + 13] & 0x0F) | ((bits & 0x0F) << 4));

    const File dest = file("dest.wav");
    ASSERT_TRUE(decode(stream, dest));
    AudioFile back(dest, 0);
    // The file takes its depth from the patched block, yet the samples match the 16-bit source.
    // Scaled by the claimed 24 bits they would come out 256 times too small.
    EXPECT_EQ(back.getBitsPerSample(), 24);
    EXPECT_EQ(readAudio(back), source);
}

TEST_F(FlacTest, CodecExceptionShowsTheFatalAlertAndAsksToQuit)
{
    testsupport::MessagePump pump;
    quitRequests = 0;
    setFlacFatalErrorQuitHandler(countQuit);
    // Queued before encoding because the alert is answered while encode() is still running. The
    // key being used up is the proof that the alert appeared.
    AlertWindow::queueScriptedKey(KeyPress::returnKey);

    ThrowingEncoder encoder;
    EXPECT_FALSE(encoder.encode());
    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0) << "the alert was not shown";
    EXPECT_EQ(quitRequests, 1);

    // The script and the handler outlive the test object, so both are cleared here to keep them
    // from acting on later tests.
    AlertWindow::clearScriptedKeys();
    setFlacFatalErrorQuitHandler(nullptr);
}

TEST_F(FlacTest, WithinAFailOnlyScopeACodecExceptionFailsOnlyThatStream)
{
    quitRequests = 0;
    setFlacFatalErrorQuitHandler(countQuit);
    {
        // Must live until encode() has returned, since it changes how an exception is handled only
        // while it is in scope.
        ScopedFlacErrorsFailOnly failOnly;
        ThrowingEncoder encoder;
        EXPECT_FALSE(encoder.encode());
    }
    EXPECT_EQ(quitRequests, 0);
    EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);
    setFlacFatalErrorQuitHandler(nullptr);
}
