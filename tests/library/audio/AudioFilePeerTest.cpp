// Our WAV and AIFF files against two other readers and writers: libsndfile
// (linked into the tests when available) and the sox program.
#include "library/audio/AiffAudioFileFormat.h"
#include "library/audio/WavAudioFileFormat.h"
#include "library/core/File.h"
#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "tests/library/audio/AudioTestHelpers.h"
#include "tests/support/TempHome.h"
#include "tests/support/PeerTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#if BREVALUNE_HAVE_SNDFILE
#include <sndfile.h>
#endif

using namespace audiotests;
using VOKA::AudioFileFormat;
using VOKA::AudioFileReader;
using VOKA::AudioFileWriter;

namespace
{

// A tenth of a second at the 44100 Hz that writeOurs uses.
constexpr int numFrames = 4410;

// Repeatable noise: the same seed gives the same samples. The unsigned arithmetic wraps at 32 bits
// on purpose, and the values spread over the whole int range, so the low bits that a shallower
// file format must drop are filled too.
std::vector<int> noise(int n, unsigned seed)
{
    std::vector<int> v((size_t) n);
    unsigned x = seed;
    for (auto& s : v)
    {
        x = x * 1664525u + 1013904223u;
        s = (int) x;
    }
    return v;
}

// Scales the noise to within 0.9 of full scale either way, so no reader has cause to clip it, and
// stores the bits of each float in an int. That is the form in which our readers and writers pass
// float samples.
std::vector<int> floatNoise(int n, unsigned seed)
{
    std::vector<int> v = noise(n, seed);
    for (auto& s : v)
    {
        const float f = (float) ((double) s / 2147483648.0 * 0.9);
        std::memcpy(&s, &f, 4);
    }
    return v;
}

// Takes the bits back out of the int, undoing what floatNoise did; a plain cast would convert the
// number instead.
float asFloat(int word)
{
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

std::unique_ptr<AudioFileFormat> formatFor(bool aiff)
{
    if (aiff)
        return std::make_unique<VOKA::AiffAudioFileFormat>();
    return std::make_unique<VOKA::WavAudioFileFormat>();
}

// Writes 44100 Hz through our writer and returns false on refusal or on a failed write or flush.
// The right vector must be at least as long as the left even for mono, because its pointer is
// advanced and passed along either way.
bool writeOurs(const std::string& path, bool aiff, int channels, int bits, const std::vector<int>& left,
               const std::vector<int>& right)
{
    VOKA::File file(path.c_str());
    (void) file.deleteFile(); // a file left from an earlier run, if any
    auto format = formatFor(aiff);
    auto* stream = new VOKA::FileOutputStream(file, 0x8000);
    std::unique_ptr<AudioFileWriter> writer(format->createWriterFor(stream, 44100.0, channels, bits));
    if (writer == nullptr)
    {
        // Without a writer nobody else owns the stream.
        delete stream;
        return false;
    }

    // in uneven blocks, as a recording would
    bool ok = true;
    for (int done = 0; done < (int) left.size();)
    {
        // 4410 frames make 13 blocks of 333 and a last one of 81, so the writer has to continue
        // correctly across calls.
        const int n = std::min(333, (int) left.size() - done);
        const int* chans[] = { left.data() + done, right.data() + done };
        // After the first failure no further block is written; the loop just runs to its end.
        ok = ok && writer->write(chans, n);
        done += n;
    }
    // The writer is destroyed on return, so the file is finished before a caller hands the path to
    // another program.
    return ok && writer->flush();
}

// The format object is gone when this returns, so the reader must not depend on it. The result is
// null if the file is refused.
std::unique_ptr<AudioFileReader> readOurs(const std::string& path, bool aiff)
{
    auto format = formatFor(aiff);
    return std::unique_ptr<AudioFileReader>(
        format->createReaderFor(new VOKA::FileInputStream(VOKA::File(path.c_str()))));
}

/** The interleaved 32-bit words sox makes of a file, as integers or floats. */
bool soxRaw(const std::string& path, bool asFloat, const std::string& rawPath, std::vector<int>& words)
{
    // The -L option asks for little-endian words, matching the le32At calls below. A sox exit code
    // other than 0 returns false and leaves words untouched.
    if (runProgram({ "sox", "-V1", path, "-t", "raw", "-e", asFloat ? "floating-point" : "signed-integer", "-b", "32",
                     "-L", rawPath })
        != 0)
        return false;
    const Bytes raw = readWholeFile(rawPath);
    words.resize(raw.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (int) le32At(raw, i * 4);
    return true;
}

// One kind of file that our writers can make.
struct Layout
{
    const char* name;
    bool aiff;
    // For WAV, 32 means float samples; the AIFF rows stop at 24, the deepest that writer accepts.
    int bits;
    int channels;
};

const Layout ourLayouts[] = {
    { "wav 8 mono", false, 8, 1 },      { "wav 8 stereo", false, 8, 2 },      { "wav 16 mono", false, 16, 1 },
    { "wav 16 stereo", false, 16, 2 },  { "wav 24 mono", false, 24, 1 },      { "wav 24 stereo", false, 24, 2 },
    { "wav float mono", false, 32, 1 }, { "wav float stereo", false, 32, 2 }, { "aiff 8 mono", true, 8, 1 },
    { "aiff 8 stereo", true, 8, 2 },    { "aiff 16 mono", true, 16, 1 },      { "aiff 16 stereo", true, 16, 2 },
    { "aiff 24 mono", true, 24, 1 },    { "aiff 24 stereo", true, 24, 2 },
};

class AudioFilePeerTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;

    // Turns "wav 8 mono" into wav_8_mono.wav in the temporary home. Layout names must stay
    // distinct, or files would share a path.
    std::string pathFor(const Layout& l) const
    {
        std::string name = l.name;
        for (auto& c : name)
            if (c == ' ')
                c = '_';
        return home.file(name + (l.aiff ? ".aiff" : ".wav"));
    }
};

} // namespace

TEST_F(AudioFilePeerTest, SoxReadsOurFilesWithTheSameSamples)
{
    SKIP_UNLESS_PEER_TOOL(haveProgram("sox", "--version"), "sox is not installed");

    for (const auto& l : ourLayouts)
    {
        const bool isFloat = !l.aiff && l.bits == 32;
        // Left and right use different seeds, so swapped or doubled channels cannot pass.
        const auto left = isFloat ? floatNoise(numFrames, 1) : noise(numFrames, 1);
        const auto right = isFloat ? floatNoise(numFrames, 2) : noise(numFrames, 2);
        const std::string path = pathFor(l);
        ASSERT_TRUE(writeOurs(path, l.aiff, l.channels, l.bits, left, right)) << l.name;

        std::vector<int> words;
        // The same raw file is reused for each layout, which works because its words are loaded
        // before the next round.
        ASSERT_TRUE(soxRaw(path, isFloat, home.file("sox.raw"), words)) << l.name;
        // Comparing the count first catches a wrong length in our header and keeps the indexing
        // below in range.
        ASSERT_EQ(words.size(), (size_t) numFrames * (size_t) l.channels) << l.name;

        for (int i = 0; i < numFrames; ++i)
        {
            for (int c = 0; c < l.channels; ++c)
            {
                const int ours = (c == 0 ? left : right)[(size_t) i];
                // Words are interleaved: in stereo, the right sample of frame 10 is word 21.
                const int theirs = words[(size_t) (i * l.channels + c)];
                // Sox carries samples as 32-bit integers inside, so floats come back slightly
                // rounded and get a tolerance. Integer samples must match exactly once the bits
                // that the file cannot hold are cleared.
                if (isFloat)
                    ASSERT_NEAR(asFloat(theirs), asFloat(ours), 1e-7) << l.name << " frame " << i;
                else
                    ASSERT_EQ(theirs, keepTopBits(ours, l.bits)) << l.name << " frame " << i << " channel " << c;
            }
        }
    }
}

TEST_F(AudioFilePeerTest, WeReadWhatSoxWrites)
{
    SKIP_UNLESS_PEER_TOOL(haveProgram("sox", "--version"), "sox is not installed");

    // One file for sox to make, and what our reader should report about it. The options go before
    // the output path on the command line, so they describe the file written.
    struct Case
    {
        const char* file;
        std::vector<std::string> options;
        int channels;
        int bits;
        bool isFloat;
    };
    const Case cases[] = {
        { "u8.wav", { "-b", "8" }, 2, 8, false },
        { "s16.wav", { "-b", "16" }, 2, 16, false },
        { "s24.wav", { "-b", "24" }, 2, 24, false },
        { "s32.wav", { "-b", "32", "-e", "signed-integer" }, 1, 32, false },
        { "f32.wav", { "-b", "32", "-e", "floating-point" }, 2, 32, true },
        { "quad.wav", { "-b", "16" }, 4, 16, false },
        { "quad24.wav", { "-b", "24" }, 6, 24, false },
        { "s8.aiff", { "-b", "8" }, 2, 8, false },
        { "s16.aiff", { "-b", "16" }, 1, 16, false },
        { "s24.aiff", { "-b", "24" }, 2, 24, false },
        { "s32.aiff", { "-b", "32" }, 2, 32, false },
        { "s16.aifc", { "-b", "16" }, 2, 16, false },
    };

    for (const auto& c : cases)
    {
        const std::string path = home.file(c.file);
        // The -n input is empty; the synth effect makes the sound.
        std::vector<std::string> args = { "sox", "-V1", "-n", "-r", "48000", "-c", std::to_string(c.channels) };
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), { path, "synth", "0.05", "whitenoise", "vol", "0.8" });
        ASSERT_EQ(runProgram(args), 0) << c.file;

        std::vector<int> words;
        // The test cannot know the noise that sox generated, so the reference is sox's own reading
        // of the finished file.
        ASSERT_TRUE(soxRaw(path, c.isFloat, home.file("ref.raw"), words)) << c.file;
        const int frames = (int) (words.size() / (size_t) c.channels);
        // 0.05 seconds at 48000 Hz are 2400 frames. An empty or short reference would otherwise
        // weaken the comparison.
        ASSERT_EQ(frames, 2400) << c.file;

        // Matches both .aiff and .aifc.
        const bool aiff = std::string(c.file).find(".aif") != std::string::npos;
        auto reader = readOurs(path, aiff);
        ASSERT_NE(reader, nullptr) << c.file;
        EXPECT_EQ(reader->sampleRate, 48000.0) << c.file;
        EXPECT_EQ(reader->numChannels, c.channels) << c.file;
        EXPECT_EQ(reader->bitsPerSample, c.bits) << c.file;
        EXPECT_EQ(reader->usesFloatingPointData, c.isFloat) << c.file;
        ASSERT_EQ(reader->lengthInSamples, frames) << c.file;

        std::vector<int> left((size_t) frames), right((size_t) frames);
        // Two buffers are enough for the files with four and six channels as well, since only the
        // first two channels are compared.
        int* dest[] = { left.data(), right.data() };
        ASSERT_TRUE(reader->read(dest, 0, frames)) << c.file;

        for (int i = 0; i < frames; ++i)
        {
            // The step is the file's full channel count: with six channels, frame 1 starts at word
            // 6.
            const int theirs = words[(size_t) (i * c.channels)];
            if (c.isFloat)
                ASSERT_NEAR(asFloat(left[(size_t) i]), asFloat(theirs), 1e-7) << c.file << " frame " << i;
            else
                ASSERT_EQ(left[(size_t) i], theirs) << c.file << " frame " << i;

            // A mono file has no second word in its frames, so the right buffer is not checked.
            if (c.channels > 1)
            {
                const int theirsRight = words[(size_t) (i * c.channels + 1)];
                if (c.isFloat)
                    ASSERT_NEAR(asFloat(right[(size_t) i]), asFloat(theirsRight), 1e-7) << c.file << " frame " << i;
                else
                    ASSERT_EQ(right[(size_t) i], theirsRight) << c.file << " frame " << i;
            }
        }
    }
}

#if BREVALUNE_HAVE_SNDFILE

TEST_F(AudioFilePeerTest, LibsndfileReadsOurFilesWithTheSameSamples)
{
    for (const auto& l : ourLayouts)
    {
        const bool isFloat = !l.aiff && l.bits == 32;
        const auto left = isFloat ? floatNoise(numFrames, 3) : noise(numFrames, 3);
        const auto right = isFloat ? floatNoise(numFrames, 4) : noise(numFrames, 4);
        const std::string path = pathFor(l);
        ASSERT_TRUE(writeOurs(path, l.aiff, l.channels, l.bits, left, right)) << l.name;

        // Libsndfile wants the info cleared before opening a file for reading, and fills it from
        // the header.
        SF_INFO info {};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << l.name << ": " << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 44100) << l.name;
        EXPECT_EQ(info.channels, l.channels) << l.name;
        ASSERT_EQ(info.frames, numFrames) << l.name;

        std::vector<int> words((size_t) numFrames * (size_t) l.channels);
        // Reading a float file as integers would convert the samples, so it is read as floats and
        // the bits are copied into words. One comparison then serves both kinds.
        if (isFloat)
        {
            std::vector<float> floats(words.size());
            // The readf calls count frames, not single samples, so the buffer needs frames times
            // channels entries.
            ASSERT_EQ(sf_readf_float(f, floats.data(), numFrames), numFrames);
            std::memcpy(words.data(), floats.data(), words.size() * 4);
        }
        else
        {
            ASSERT_EQ(sf_readf_int(f, words.data(), numFrames), numFrames);
        }
        sf_close(f);

        for (int i = 0; i < numFrames; ++i)
            for (int c = 0; c < l.channels; ++c)
                ASSERT_EQ(words[(size_t) (i * l.channels + c)],
                          keepTopBits((c == 0 ? left : right)[(size_t) i], l.bits))
                    << l.name << " frame " << i << " channel " << c;
    }
}

TEST_F(AudioFilePeerTest, WeReadWhatLibsndfileWrites)
{
    struct Case
    {
        const char* file;
        int format;
        int channels;
        // Not compared with what the reader reports; it sets how many top bits of the source
        // samples should survive.
        int bits;
    };
    // Covers plain and extensible WAV headers, and AIFF in both byte orders.
    const Case cases[] = {
        { "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 8 },
        { "s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 16 },
        { "s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 24 },
        { "s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 32 },
        { "f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 32 },
        { "x24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 24 },
        { "xf32.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1, 32 },
        { "x16quad.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, 16 },
        { "s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 2, 8 },
        { "s16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 16 },
        { "s24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 24 },
        { "s32.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 2, 32 },
        { "le16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 2, 16 },
    };

    for (const auto& c : cases)
    {
        // The mask leaves just the sample encoding, so the container and byte order flags do not
        // disturb the comparison.
        const bool isFloat = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
        const std::string path = home.file(c.file);
        const int n = 3000;
        // Here the noise is already interleaved: 3000 frames of four channels take 12000 words.
        std::vector<int> words = isFloat ? floatNoise(n * c.channels, 9) : noise(n * c.channels, 9);

        SF_INFO info {};
        // For writing, libsndfile takes these three fields from the caller, so they must be set
        // before the open.
        info.samplerate = 32000;
        info.channels = c.channels;
        info.format = c.format;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << c.file << ": " << sf_strerror(nullptr);
        if (isFloat)
        {
            std::vector<float> floats(words.size());
            std::memcpy(floats.data(), words.data(), words.size() * 4);
            ASSERT_EQ(sf_writef_float(f, floats.data(), n), n);
        }
        else
        {
            ASSERT_EQ(sf_writef_int(f, words.data(), n), n);
        }
        // Closing completes the header and the data on disk, so it has to come before our reader
        // opens the file.
        sf_close(f);

        const bool aiff = std::string(c.file).find(".aif") != std::string::npos;
        auto reader = readOurs(path, aiff);
        ASSERT_NE(reader, nullptr) << c.file;
        EXPECT_EQ(reader->sampleRate, 32000.0) << c.file;
        EXPECT_EQ(reader->numChannels, c.channels) << c.file;
        EXPECT_EQ(reader->usesFloatingPointData, isFloat) << c.file;
        ASSERT_EQ(reader->lengthInSamples, n) << c.file;

        std::vector<int> left((size_t) n), right((size_t) n);
        int* dest[] = { left.data(), right.data() };
        ASSERT_TRUE(reader->read(dest, 0, n)) << c.file;
        for (int i = 0; i < n; ++i)
        {
            // The source is known here, unlike in the sox test, so our reading is checked against
            // the samples themselves. For 16-bit quad, frame 2 is compared with the top 16 bits of
            // word 8.
            ASSERT_EQ(left[(size_t) i], keepTopBits(words[(size_t) (i * c.channels)], c.bits))
                << c.file << " frame " << i;
            if (c.channels > 1)
            {
                ASSERT_EQ(right[(size_t) i], keepTopBits(words[(size_t) (i * c.channels + 1)], c.bits))
                    << c.file << " frame " << i;
            }
        }
    }
}

#else

// Takes the place of the two libsndfile tests in a build without the library, so that their
// absence shows up in the test results. The condition is fixed at false, which always selects the
// macro's path for an absent tool.
TEST_F(AudioFilePeerTest, LibsndfileChecks)
{
    SKIP_UNLESS_PEER_TOOL(false, "libsndfile is not linked into these tests (target brevalune_sndfile_peer)");
}

#endif
