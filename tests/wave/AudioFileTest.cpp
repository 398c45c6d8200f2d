// AudioFile on fixture files of every format: identity, reading, writing,
// sections, silence, short loads, handles and local copies.
#include "tests/wave/WaveTestHelpers.h"

#include "library/core/FileOutputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "playback/SampleBuffer.h"
#include "tests/support/FileSizeLimit.h"
#include "wave/OggAudioFileFormat.h"

#include <dirent.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace VOKA;
using namespace wavetests;
using audiotests::Bytes;

namespace
{

// Counts the entries in /proc/self/fd, so it needs Linux. The result includes ".", ".." and the
// descriptor opendir itself holds, and is 0 if the folder cannot be opened. Only the difference
// between two calls means something, because those extras cancel out.
int countOpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd"))
    {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

/** Silence (or a float floor) with a stretch of sound in [soundStart, soundEnd]. */
Channels withSoundBetween(int channels, int frames, int soundStart, int soundEnd, bool floats, float floor = 0.0f)
{
    // The vectors start zeroed, and soundEnd is inclusive: withSoundBetween(2, 100000, 40000,
    // 70000, ...) makes 30001 sounding frames in each channel.
    Channels ch((size_t) channels, std::vector<int>((size_t) frames));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const bool sound = i >= soundStart && i <= soundEnd;
            // The sign flips from frame to frame, so both polarities occur while the magnitude
            // stays constant at 0.5 or at floor.
            const float v = sound ? (i % 2 == 0 ? 0.5f : -0.5f) : ((i % 2 == 0) ? floor : -floor);
            // Float files carry the float's bit pattern in the int, integer files a value scaled
            // to 32 bits. 2147483647.0f rounds to 2^31, so 0.5 becomes 1073741824. A v of 1.0
            // would give 2^31, which no longer fits an int, so levels here must stay below full
            // scale.
            ch[(size_t) c][(size_t) i] = floats ? floatBits(v) : (int) (v * 2147483647.0f);
        }
    return ch;
}

struct AudioFileTest : WaveTest
{
    // Writes name.wav first and encodes that into name.ogg. Both files stay in the folder, so
    // tests that count files must take their baseline after this call. The checks are EXPECT
    // because gtest's ASSERT macros need a function returning void. The stream is destroyed on
    // return, before the caller opens the file.
    File ogg(const char* name, const Channels& source)
    {
        const File wav = file(std::string(name) + ".wav");
        EXPECT_TRUE(writeAudio(wav, formats().getWavFormat(), 16, 44100.0, source));
        const File f = file(std::string(name) + ".ogg");
        AudioFile src(wav, 0);
        FileOutputStream out(f, 0x8000);
        EXPECT_TRUE(encodeToOggVorbis(src, out, 0.5f));
        return f;
    }

    // Tests check this count after an operation to catch temporary or partial files left behind.
    int countFiles() { return File(home.path().c_str()).countChildFiles(false, "*"); }
};

} // namespace

TEST_F(AudioFileTest, PathsDifferingInCaseShareAHashAndTheDescriptionIsReadLazily)
{
    EXPECT_EQ(AudioFile(File("/Music/Take One.WAV"), 0).getHashCode(),
              AudioFile(File("/music/take one.wav"), 0).getHashCode());
    EXPECT_NE(AudioFile(File("/music/take two.wav"), 0).getHashCode(),
              AudioFile(File("/music/take one.wav"), 0).getHashCode());

    // made before its file exists: the description is read at first use
    const File f = file("later.aiff");
    // Nothing exists at this path yet. If the constructor read the description, the object would
    // remember a missing file and the length check below would fail.
    AudioFile a(f, 0);
    ASSERT_TRUE(writeAudio(f, formats().getAiffFormat(), 24, 48000.0, sine(2, 1234, 24)));
    EXPECT_EQ(a.getLengthInSamples(), 1234);
    EXPECT_EQ(a.getNumChannels(), 2);
    EXPECT_EQ(a.getBitsPerSample(), 24);
    EXPECT_EQ(a.getSampleRate(), 48000.0);
    EXPECT_TRUE(a.isValid());
    EXPECT_EQ(a.getFormat(), formats().getAiffFormat());
    EXPECT_FALSE(a.needsLocalCopy());

    AudioFile copy(a);
    EXPECT_EQ(copy.getLengthInSamples(), 1234);
    AudioFile none(file("none.wav"), 0);
    EXPECT_FALSE(none.isValid());
    // The isValid() call has already made this object look at its missing file, so assignment must
    // replace a description that was read, not just the path.
    none = a;
    EXPECT_EQ(none.getLength(), 1234 / 48000.0);
}

TEST_F(AudioFileTest, MonoFileFillsBothChannelsOfAStereoBuffer)
{
    for (const char* name : { "mono.wav", "mono.aiff" })
    {
        const File f = file(name);
        const Channels source = sine(1, 1000, 16);
        ASSERT_TRUE(writeAudio(f, formats().findFormatForFile(f), 16, 44100.0, source));
        AudioFile a(f, 0);
        SampleBuffer buffer(2, 1000);
        // Cleared first, so that the right channel can match the left only if the read itself
        // filled it.
        buffer.clear();
        a.readIntoBuffer(0, 1000, buffer, 0, true, true);
        for (int i = 0; i < 1000; i += 37)
        {
            // Samples are held left-justified in 32 bits whatever the file's depth, so dividing by
            // 2^31 gives the float: 1 << 30 becomes 0.5.
            EXPECT_FLOAT_EQ(buffer.getReadPointer(0)[i], source[0][(size_t) i] / 2147483648.0f) << name;
            EXPECT_EQ(buffer.getReadPointer(1)[i], buffer.getReadPointer(0)[i]) << name;
        }
    }

    // the raw-float format too
    const File f = file("mono.freeze");
    ASSERT_TRUE(writeAudio(f, formats().getFloatFormat(), 32, 44100.0, sine(1, 100, 0)));
    AudioFile a(f, 0);
    EXPECT_TRUE(a.isFloatingPoint());
    SampleBuffer buffer(2, 100);
    a.readIntoBuffer(0, 100, buffer, 0, true, true);
    EXPECT_EQ(buffer.getReadPointer(1)[50], buffer.getReadPointer(0)[50]);
    // Without this, the comparison above would also pass on a buffer that was left silent.
    EXPECT_NE(buffer.getReadPointer(0)[50], 0.0f);
}

TEST_F(AudioFileTest, SectionsAreByteCopiesOrRewrittenInTheFilesFormat)
{
    const Channels source = sine(2, 50000, 16);
    const File src = file("src.wav");
    ASSERT_TRUE(writeAudio(src, formats().getWavFormat(), 16, 44100.0, source));
    AudioFile a(src, 0);

    // from 0 to within 2048 samples of the end: the file's own bytes
    File written;
    // The count is 47952 of 50000 samples, yet the result equals the whole file: a section this
    // close to complete is copied as bytes, last 2048 samples included. The name asked for ends in
    // .aiff, but the bytes are WAV, so the file written is whole.wav. Callers must use the
    // returned File, not the one they passed.
    ASSERT_TRUE(a.copySection(file("whole.aiff"), written, 0, 50000 - 2048));
    EXPECT_EQ(written, file("whole.wav"));
    EXPECT_EQ(bytesOf(written), bytesOf(src));

    // a middle section, rewritten as WAV
    ASSERT_TRUE(a.copySection(file("middle.wav"), written, 10000, 5000));
    EXPECT_NE(bytesOf(written), bytesOf(src));
    Channels middle = readAudio(written);
    ASSERT_EQ(middle[0].size(), 5000u);
    // The range is half-open: start 10000 and count 5000 give samples 10000 to 14999.
    EXPECT_EQ(middle[0], std::vector<int>(source[0].begin() + 10000, source[0].begin() + 15000));
    EXPECT_EQ(middle[1], std::vector<int>(source[1].begin() + 10000, source[1].begin() + 15000));

    // no count: to the end
    ASSERT_TRUE(a.copySection(file("tail.wav"), written, 40000, 0));
    EXPECT_EQ(readAudio(written)[1], std::vector<int>(source[1].begin() + 40000, source[1].end()));

    // in seconds
    ASSERT_TRUE(a.copySection(file("secs.wav"), written, 0.5, 0.25));
    EXPECT_EQ(AudioFile(written, 0).getLengthInSamples(), 11025);
}

TEST_F(AudioFileTest, SectionOfAnOggFileComesOutAsAiffAndAFailedCopyLeavesNothing)
{
    const File f = ogg("song", sine(2, 44100, 16));
    AudioFile a(f, 0);
    ASSERT_EQ(a.getLengthInSamples(), 44100);

    File written;
    // The Ogg format makes no writer, so the section is decoded and written as AIFF, and the
    // extension changes with it.
    ASSERT_TRUE(a.copySection(file("part.ogg"), written, 1000, 20000));
    EXPECT_EQ(written, file("part.aiff"));
    AudioFile part(written, 0);
    EXPECT_EQ(part.getFormat(), formats().getAiffFormat());
    EXPECT_EQ(part.getLengthInSamples(), 20000);
    EXPECT_EQ(part.getBitsPerSample(), 16);

    // a full disk: false, and no partial section stays
    const File src = file("big.wav");
    ASSERT_TRUE(writeAudio(src, formats().getWavFormat(), 16, 44100.0, sine(2, 200000, 16)));
    AudioFile big(src, 0);
    // The description is read lazily, so asking for the length here gets that done before the size
    // limit applies.
    big.getLengthInSamples();
    {
        // The section holds 150000 frames * 2 channels * 2 bytes = 600000 bytes of samples, far
        // past the limit, so writing must fail partway. The inner scope ends the limit before the
        // checks that follow.
        testsupport::FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.isActive());
        EXPECT_FALSE(big.copySection(file("cut.wav"), written, 5000, 150000));
    }
    // Before the failed call, this named part.aiff, which was written successfully. The check
    // therefore also needs the call to have replaced that value, not only to have removed its
    // partial output.
    EXPECT_FALSE(written.exists());
}

TEST_F(AudioFileTest, ShortFilesLoadIntoABufferAndLongOrEmptyOnesDoNot)
{
    const File shortFile = file("short.wav");
    const Channels source = sine(2, 44100, 16);
    ASSERT_TRUE(writeAudio(shortFile, formats().getWavFormat(), 16, 44100.0, source));
    // The buffer is handed over to the caller, hence the unique_ptr. A null result is the one sign
    // that nothing was loaded.
    std::unique_ptr<SampleBuffer> b(AudioFile(shortFile, 0).loadIntoNewBuffer());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getNumChannels(), 2);
    EXPECT_EQ(b->getNumSamples(), 44100);
    EXPECT_FLOAT_EQ(b->getReadPointer(1)[999], source[1][999] / 2147483648.0f);

    const File longFile = file("long.wav");
    // 80001 frames at 8000 Hz is one frame more than ten seconds. The low rate, 8 bits and single
    // channel keep such a long file small.
    ASSERT_TRUE(writeAudio(longFile, formats().getWavFormat(), 8, 8000.0, Channels(1, std::vector<int>(80001))));
    EXPECT_EQ(AudioFile(longFile, 0).loadIntoNewBuffer(), nullptr);

    const File empty = file("empty.wav");
    // Channels(2) is two channels of zero frames: the file exists and has a header, but holds no
    // samples.
    ASSERT_TRUE(writeAudio(empty, formats().getWavFormat(), 16, 44100.0, Channels(2)));
    EXPECT_EQ(AudioFile(empty, 0).loadIntoNewBuffer(), nullptr);
    EXPECT_EQ(AudioFile(file("missing.wav"), 0).loadIntoNewBuffer(), nullptr);

    // a WAV image in memory
    const Bytes image = bytesOf(shortFile);
    std::unique_ptr<SampleBuffer> m(AudioFile::loadWavFromMemory(image.data(), (int) image.size()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getNumSamples(), 44100);
    EXPECT_EQ(m->getReadPointer(0)[123], b->getReadPointer(0)[123]);
    // The RIFF header takes 12 bytes and a chunk header 8, so 20 bytes leave no room for the body
    // of a fmt chunk. The loader must give up with null.
    EXPECT_EQ(AudioFile::loadWavFromMemory(image.data(), 20), nullptr);
}

TEST_F(AudioFileTest, SilentFileHasNoSoundAndTrimmingLeavesItAlone)
{
    const File f = file("silence.aiff");
    ASSERT_TRUE(writeAudio(f, formats().getAiffFormat(), 16, 44100.0, Channels(2, std::vector<int>(70000))));
    const Bytes before = bytesOf(f);
    AudioFile a(f, 0);
    // -1 means no sound was found. It cannot be confused with 0, which is a valid position for
    // sound starting on the first sample.
    EXPECT_EQ(a.findStartOfSound(-60.0), -1);
    EXPECT_EQ(a.findEndOfSound(-60.0), -1);
    EXPECT_FALSE(a.trimSilence(-60.0));
    EXPECT_FALSE(a.copyWithoutSilence(file("x.aiff"), -60.0));
    EXPECT_EQ(bytesOf(f), before);
    // The one file is the original, so neither x.aiff nor a temporary file was left by the two
    // refused calls.
    EXPECT_EQ(countFiles(), 1);
}

TEST_F(AudioFileTest, TrimmingCutsAtTheRightSamples)
{
    // float readers: a floor of 0.001 is silence at -40 dB, though its bits
    // read as large integers
    struct Case
    {
        const char* name;
        AudioFileFormat* format;
        int bits;
        bool floats;
    };
    // -40 dB is an amplitude of 0.01: the floor of 0.001 lies under it at -60 dB, the sound of 0.5
    // well above. The bits of 0.001f are 0x3A83126F, which read as an integer sample would be
    // about 0.46 of full scale and pass for sound from frame 0.
    const Case cases[] = {
        { "floats.freeze", formats().getFloatFormat(), 32, true },
        { "floats.wav", formats().getWavFormat(), 32, true },
        { "ints.aiff", formats().getAiffFormat(), 24, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const File f = file(c.name);
        const Channels source = withSoundBetween(2, 100000, 40000, 70000, c.floats, c.floats ? 0.001f : 0.0f);
        ASSERT_TRUE(writeAudio(f, c.format, c.bits, 44100.0, source));
        AudioFile a(f, 0);
        EXPECT_EQ(a.findStartOfSound(-40.0), 40000);
        EXPECT_EQ(a.findEndOfSound(-40.0), 70000);
        // Trimming rewrites the file in place and keeps its format. The range kept is [40000,
        // 70000), which gives 30000 frames, the last of them source frame 69999.
        ASSERT_TRUE(a.trimSilence(-40.0));

        // A new object is used so that the description comes from the rewritten file, not from
        // what a had read before trimming.
        AudioFile trimmed(f, 0);
        EXPECT_EQ(trimmed.getFormat(), c.format);
        ASSERT_EQ(trimmed.getLengthInSamples(), 30000);
        const Channels back = readAudio(trimmed);
        // Only the top 24 bits are compared, since that is all the 24-bit AIFF case can store.
        EXPECT_EQ(back[0].front() >> 8, source[0][40000] >> 8);
        EXPECT_EQ(back[1].back() >> 8, source[1][69999] >> 8);
        EXPECT_EQ(countFiles(), 1);
        (void) f.deleteFile();
    }
}

TEST_F(AudioFileTest, SoundIsFoundInWhicheverChannelHasItFirstOrLast)
{
    // left sounds from 1000 to 5000, right from 3000 to 9000
    Channels source(2, std::vector<int>(20000));
    for (int i = 1000; i <= 5000; ++i)
        source[0][(size_t) i] = 1 << 30;
    for (int i = 3000; i <= 9000; ++i)
        source[1][(size_t) i] = 1 << 30;
    const File f = file("channels.wav");
    ASSERT_TRUE(writeAudio(f, formats().getWavFormat(), 16, 44100.0, source));
    AudioFile a(f, 0);
    // The start comes from the left channel and the end from the right. A search of the left alone
    // would end at 5000, and one of the right alone would start at 3000.
    EXPECT_EQ(a.findStartOfSound(-40.0), 1000);
    EXPECT_EQ(a.findEndOfSound(-40.0), 9000);
}

TEST_F(AudioFileTest, TrimmingAnOggFileAnswersFalseAndLeavesNoFile)
{
    const File f = ogg("trim", withSoundBetween(2, 44100, 10000, 30000, false));
    // Already 2 at this point: the Ogg file and the WAV it was encoded from.
    const int filesBefore = countFiles();
    const Bytes before = bytesOf(f);
    AudioFile a(f, 0);
    // Vorbis is lossy and can smear sound to just before its onset at 10000, so the check allows
    // 1000 samples of slack and uses a higher threshold than the PCM tests.
    EXPECT_GE(a.findStartOfSound(-30.0), 9000);
    EXPECT_FALSE(a.trimSilence(-30.0));
    EXPECT_EQ(countFiles(), filesBefore);
    EXPECT_EQ(bytesOf(f), before);
}

TEST_F(AudioFileTest, CloseAllFilesClosesEveryReader)
{
    std::vector<std::unique_ptr<AudioFile>> files;
    for (const char* name : { "a.wav", "b.aiff", "c.freeze" })
    {
        const File f = file(name);
        ASSERT_TRUE(writeAudio(f, formats().findFormatForFile(f), f.hasFileExtension(".freeze") ? 32 : 16, 44100.0,
                               sine(2, 1000, f.hasFileExtension(".freeze") ? 0 : 16)));
        files.push_back(std::make_unique<AudioFile>(f, 0));
    }

    // Taken after the objects are made but before their first use, as constructing an AudioFile
    // does not open its file.
    const int before = countOpenDescriptors();
    // isValid() has to read the description, which opens a reader, and that reader stays open
    // afterwards: one descriptor per file.
    for (auto& f : files)
        ASSERT_TRUE(f->isValid());
    EXPECT_EQ(countOpenDescriptors(), before + 3);

    AudioFile::closeAllFiles();
    EXPECT_EQ(countOpenDescriptors(), before);

    // and they open again on the next read
    int left[10], right[10];
    int* dest[2] = { left, right };
    files[0]->readSamples(0, 10, dest);
    // Only the file that was read is reopened; the other two stay closed until they are needed.
    EXPECT_EQ(countOpenDescriptors(), before + 1);
}

TEST_F(AudioFileTest, NonLocalFilePlaysFromAnUpToDateLocalCopyOnly)
{
    const File slow = file("network");
    ASSERT_TRUE(slow.createDirectory());
    // Makes files in this folder count as non-local, so that an ordinary WAV needs a local copy
    // without a real network drive.
    AudioFile::setFolderTreatedAsNonLocal(slow);

    const File f = slow.getChildFile("take.wav");
    const Channels first = sine(2, 5000, 16, 0.5);
    ASSERT_TRUE(writeAudio(f, formats().getWavFormat(), 16, 44100.0, first));

    AudioFile a(f, 0);
    ASSERT_TRUE(a.needsLocalCopy());
    const File copy = a.getLocalCopyFile();
    // The name is built from the path's hash, so paths differing only in case map to the same
    // copy.
    EXPECT_EQ(copy.getFileName(), String("cache_") + String::toHex(a.getHashCode()) + ".wav");
    // A copy that does not exist yet counts as out of date.
    EXPECT_TRUE(a.isLocalCopyOutOfDate());
    EXPECT_EQ(readAudio(a), first); // the file itself until a copy exists

    a.updateLocalCopy();
    ASSERT_TRUE(copy.existsAsFile());
    EXPECT_FALSE(a.isLocalCopyOutOfDate());
    EXPECT_EQ(bytesOf(copy), bytesOf(f));
    EXPECT_EQ(readAudio(a), first);

    // it really is the copy that plays: a copy changed behind our back (its
    // time kept) is what comes out
    const Channels marked = sine(2, 5000, 16, 0.25);
    {
        AudioFile c(copy, 0);
        ASSERT_TRUE(writeAudio(copy, formats().getWavFormat(), 16, 44100.0, marked));
        // Rewriting the copy gave it a new time. Putting the source's time back makes it count as
        // up to date, so the marked samples are played instead of being passed over.
        ASSERT_TRUE(copy.setLastModificationTime(f.getLastModificationTime()));
    }
    // A reader opened earlier would still hold the old contents; closing it forces the next read
    // to open the file again.
    a.closeStreams();
    EXPECT_EQ(readAudio(a), marked);

    // the source changes: its new samples play at once, and after the copy is refreshed
    const Channels second = sine(2, 6000, 16, 0.9);
    ASSERT_TRUE(writeAudio(f, formats().getWavFormat(), 16, 44100.0, second));
    // Whether a copy is current is judged by file times. Two quick writes could land on nearly the
    // same time, so the source is set a clear five seconds past its copy.
    ASSERT_TRUE(f.setLastModificationTime(Time(copy.getLastModificationTime().toMilliseconds() + 5000)));
    AudioFile::closeAllFiles();
    EXPECT_TRUE(a.isLocalCopyOutOfDate());
    // The stale copy still exists with the marked samples, so getting the second take proves that
    // it is bypassed.
    EXPECT_EQ(readAudio(a), second);
    a.updateLocalCopy();
    EXPECT_FALSE(a.isLocalCopyOutOfDate());
    EXPECT_EQ(readAudio(a), second);
    EXPECT_EQ(bytesOf(copy), bytesOf(f));
}

TEST_F(AudioFileTest, OggFilePlaysFromADecodedAiffCopy)
{
    const File f = ogg("local", sine(2, 30000, 16));
    AudioFile a(f, 0);
    ASSERT_TRUE(a.needsLocalCopy());
    const File copy = a.getLocalCopyFile();
    EXPECT_EQ(copy.getFileName(), String("cache_") + String::toHex(a.getHashCode()) + ".aiff");
    // Read before a copy exists, so these samples come straight from the Ogg decoder and serve as
    // the reference.
    const Channels direct = readAudio(a);

    a.updateLocalCopy();
    ASSERT_TRUE(copy.existsAsFile());
    EXPECT_FALSE(a.isLocalCopyOutOfDate());
    AudioFile decoded(copy, 0);
    EXPECT_EQ(decoded.getFormat(), formats().getAiffFormat());
    EXPECT_EQ(decoded.getLengthInSamples(), 30000);

    const Channels fromCopy = readAudio(a);
    ASSERT_EQ(fromCopy[0].size(), direct[0].size());
    // The two paths may round differently, so every 97th sample is compared by its top 16 bits
    // with a tolerance of one step.
    for (size_t i = 0; i < direct[0].size(); i += 97)
        ASSERT_NEAR(fromCopy[0][i] >> 16, direct[0][i] >> 16, 1) << i;
}

TEST_F(AudioFileTest, WritingCountsFramesAndRefusesWhatItCannotDo)
{
    AudioFile a(file("w.aiff"), 0);
    EXPECT_FALSE(a.openForWriting(nullptr, 2, 44100.0, 16));
    EXPECT_FALSE(a.openForWriting(formats().getAiffFormat(), 2, 44100.0, 13)); // no such depth
    // Both refused opens must leave no writer behind, so there is nothing to finish.
    EXPECT_FALSE(a.finishWriting());

    ASSERT_TRUE(a.openForWriting(formats().getAiffFormat(), 2, 44100.0, 16));
    SampleBuffer buffer(2, 512);
    buffer.clear();
    EXPECT_TRUE(a.appendFromBuffer(buffer, 1000)); // clamped to the buffer
    // The length counts frames as they are appended, before the file is finished: 1000 were asked
    // for, 512 were in the buffer.
    EXPECT_EQ(a.getLengthInSamples(), 512);
    EXPECT_TRUE(a.finishWriting());
    EXPECT_EQ(AudioFile(file("w.aiff"), 0).getLengthInSamples(), 512);
}

TEST_F(AudioFileTest, ThreadsFirstUsingOneFileTogetherAllReadItsWholeDescription)
{
    const File f = file("shared.wav");
    ASSERT_TRUE(writeAudio(f, formats().getWavFormat(), 16, 44100.0, sine(2, 5000, 16)));

    constexpr int threads = 4;
    for (int round = 0; round < 100; ++round)
    {
        // A new object each round, since the description is read only at first use and the race
        // can happen just once per object.
        AudioFile a(f, 0);
        std::atomic<int> ready { 0 };
        std::atomic<int> wrong { 0 };
        std::vector<std::thread> readers;
        for (int t = 0; t < threads; ++t)
            readers.emplace_back([&] {
                ready.fetch_add(1);
                // Each thread spins until all four have arrived, so that their first calls overlap
                // as closely as possible.
                while (ready.load() < threads)
                {}
                // Length in seconds needs both the sample count and the rate, so a thread that
                // sees a half-filled description is caught. Exact comparison works because both
                // sides are the same division of doubles.
                if (a.getLengthInSamples() != 5000 || a.getLength() != 5000 / 44100.0)
                    wrong.fetch_add(1);
            });
        // The threads capture a, ready and wrong by reference, so they must be joined before these
        // go out of scope and before wrong is read.
        for (auto& r : readers)
            r.join();
        ASSERT_EQ(wrong.load(), 0) << "round " << round;
    }
}

// The recording writer appends straight from its float blocks; every format
// and depth must come out byte for byte as through a buffer, past full scale
// and NaN included, in pieces longer than the converter's.
TEST_F(AudioFileTest, AppendingFloatsWritesTheSameBytesAsAppendingABuffer)
{
    struct Case
    {
        const char* extension;
        VOKA::AudioFileFormat* format;
        int bits, fileChannels, sourceChannels, frames;
    };
    // The cases include mono spread to two file channels, stereo written to a one-channel file,
    // and frame counts such as 517 and 1031 that are unlikely to end on a block boundary.
    const Case cases[] = {
        { ".wav", formats().getWavFormat(), 24, 2, 2, 2500 },
        { ".wav", formats().getWavFormat(), 24, 2, 1, 517 },
        { ".wav", formats().getWavFormat(), 16, 1, 2, 1031 },
        { ".wav", formats().getWavFormat(), 32, 2, 2, 700 },
        { ".wav", formats().getWavFormat(), 8, 2, 2, 9 },
        { ".aiff", formats().getAiffFormat(), 24, 2, 2, 1500 },
        { ".bvxaudio", formats().getFloatFormat(), 32, 2, 1, 300 },
    };

    for (const auto& c : cases)
    {
        SampleBuffer source(c.sourceChannels, c.frames);
        for (int ch = 0; ch < c.sourceChannels; ++ch)
            for (int i = 0; i < c.frames; ++i)
                source.getWritePointer(ch)[i] = (float) std::sin(i * 0.013 + ch) * 1.3f;
        // Exact full scale on both sides and NaN sit within the first nine frames, so even the
        // shortest case includes them.
        source.getWritePointer(0)[3] = -1.0f;
        source.getWritePointer(0)[4] = std::numeric_limits<float>::quiet_NaN();
        source.getWritePointer(0)[5] = 1.0f;

        const File viaFloats = file(std::string("floats") + c.extension);
        const File viaBuffer = file(std::string("buffer") + c.extension);
        // With a mono source, sourceChannels - 1 is 0 and both pointers name the same channel, so
        // the array never holds a null or stray pointer.
        const float* channels[2] = { source.getReadPointer(0), source.getReadPointer(c.sourceChannels - 1) };

        AudioFile a(viaFloats, 0);
        ASSERT_TRUE(a.openForWriting(c.format, c.fileChannels, 44100.0, c.bits)) << c.extension << " " << c.bits;
        ASSERT_TRUE(a.appendFloats(channels, c.sourceChannels, c.frames));
        EXPECT_EQ(a.getLengthInSamples(), c.frames);
        ASSERT_TRUE(a.finishWriting());
        // The last frame is checked because it is past the special values: at least 8, while the
        // NaN at 4 would not even equal itself.
        const int last = c.frames - 1;
        for (int ch = 0; ch < c.sourceChannels; ++ch)
            EXPECT_EQ(source.getReadPointer(ch)[last], (float) std::sin(last * 0.013 + ch) * 1.3f)
                << "the source is left as it was";

        SampleBuffer copy(source);
        AudioFile b(viaBuffer, 0);
        ASSERT_TRUE(b.openForWriting(c.format, c.fileChannels, 44100.0, c.bits));
        ASSERT_TRUE(b.appendFromBuffer(copy, c.frames));
        ASSERT_TRUE(b.finishWriting());

        const Bytes expected = bytesOf(viaBuffer);
        // Keeps two empty files from passing as equal.
        ASSERT_GT(expected.size(), (size_t) c.frames);
        // Compared with == inside EXPECT_TRUE, so that a mismatch prints the short message and not
        // the full contents of both files.
        EXPECT_TRUE(bytesOf(viaFloats) == expected) << c.extension << " " << c.bits << " bits, " << c.fileChannels
                                                    << " from " << c.sourceChannels << " channels";
    }
}
