/*
 * Runs whole-file audio operations (trim, normalise, rate change, reverse, mono) on real files in
 * a scratch folder and checks the samples, the bytes and the folder's contents afterwards. Most
 * tests write a source, let perform() script the confirmation and any error alert, then read the
 * file back. Others drive the task directly, to stop it, starve it of disk space or kill it at a
 * chosen phase. The scripted buttons, the alerts shown and the task's hooks are static state, so
 * they are cleared around each test.
 */
#include "library/core/FileOutputStream.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "playback/TransportControl.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/WaitLimit.h"
#include "tests/wave/CacheTestHelpers.h"
#include "ui/MainWindow.h"
#include "wave/AudioFileOperationDialogue.h"
#include "wave/AudioOpTask.h"
#include "wave/OggAudioFileFormat.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

// Passed to posix_spawnp so that sox runs with this process's environment.
extern char** environ;

using namespace VOKA;
using namespace wavetests;

namespace
{
// Samples are held as 32-bit ints with the audio in the top bits: a 16-bit value v is v << 16,
// whatever depth the file is written at. The 32-bit float test stores float bit patterns instead.
class AudioFileOperationsTest : public CacheTest
{
protected:
    // Declared before the window, so it is built first and destroyed last.
    testsupport::MessagePump pump;
    std::unique_ptr<MainWindow> window;
    File folder;

    void SetUp() override
    {
        // A fatal failure in here makes GoogleTest skip the test body, but TearDown still runs.
        CacheTest::SetUp();
        window = std::make_unique<MainWindow>();
        folder = file("audio");
        ASSERT_TRUE(folder.createDirectory());
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }

    void TearDown() override
    {
        // The hooks may hold lambdas that refer to a test's local variables, which are gone by
        // now. Left in place, the next test's task would call into them.
        AudioOpTask::setPhaseHookForTesting(nullptr);
        AudioOpTask::setEncoderForTesting(nullptr);
        AlertWindow::clearScriptedKeys();
        window.reset();
        CacheTest::TearDown();
    }

    File in(const char* name) const { return folder.getChildFile(name); }

    File write(const char* name, int bits, double rate, const Channels& ch)
    {
        const File f = in(name);
        // A name ending in .ogg still gets WAV data here, because this helper writes only
        // uncompressed audio; writeOgg makes the real thing. A failed write is recorded, but the
        // file is returned all the same.
        EXPECT_TRUE(
            writeAudio(f, isOggName(name) ? formats().getWavFormat() : formats().findFormatForFile(f), bits, rate, ch));
        return f;
    }

    static bool isOggName(const char* name) { return String(name).endsWith(".ogg"); }

    /** An Ogg-Vorbis file of a sine, encoded from a WAV that is then removed. */
    File writeOgg(const char* name, int numChannels, int numFrames)
    {
        // The tests compare the folder's whole listing, so this source has to be gone again before
        // they look.
        const File wav = write("ogg-source.wav", 16, 44100.0, sine16(numChannels, numFrames, 440.0, 44100.0));
        const File ogg = in(name);
        {
            // The inner scope ends the reader and the stream before the WAV is deleted and the Ogg
            // file is used. The stream's close is checked as well, since buffered data may only
            // fail to reach the disk then.
            AudioFile source(wav, 0);
            FileOutputStream out(ogg, 32768);
            EXPECT_TRUE(encodeToOggVorbis(source, out, 0.5f));
            EXPECT_TRUE(out.close());
        }
        AudioFile::closeAllFiles();
        EXPECT_TRUE(wav.deleteFile());
        return ogg;
    }

    /** Runs an operation with its options, confirming it; answers the error alerts shown. */
    StringArray perform(const File& f, const String& operation, const StringArray& options = StringArray())
    {
        // Each call makes a new dialogue, so rows not named in the options have their defaults
        // rather than the values of an earlier call.
        AudioFileOperationDialogue d(f);
        d.setPropertyValue("operation type", operation);
        // Options come as name and value in turn; a last name without a value is ignored.
        for (int i = 0; i + 1 < options.size(); i += 2)
            d.setPropertyValue(options[i], options[i + 1]);
        AlertWindow::clearScriptedAlertsShown();
        // The first "ok" answers the confirmation and the second an error alert, if one comes.
        // After a success the second is left over, which is why the keys are cleared below: a
        // later dialogue would otherwise take it.
        AlertWindow::queueScriptedButton("ok");
        AlertWindow::queueScriptedButton("ok");
        // True means the operation was confirmed and run, not that it succeeded: the tests that
        // expect an error pass through here too.
        EXPECT_TRUE(d.performOperation());
        AlertWindow::clearScriptedKeys();
        AudioFile::closeAllFiles();

        // Alert 0 is the confirmation, so errors are counted from 1. An empty result therefore
        // means success.
        StringArray errors;
        for (int i = 1; i < AlertWindow::getNumScriptedAlertsShown(); ++i)
            errors.add(AlertWindow::getScriptedAlertShown(i).message);
        return errors;
    }

    StringArray filesInFolder() const
    {
        // A directory iterator gives its entries in no particular order, hence the sort. It lists
        // every entry, hidden ones included, so a temporary file left behind shows up in the
        // comparison.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator((const char*) folder.fullPath))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        StringArray names;
        for (const auto& n : found)
            names.add(n.c_str());
        return names;
    }
};

/** Row names and texts from "name,text,name,text". */
StringArray options(const String& text)
{
    // A name or value can't contain a comma itself. "trim start,0,trim end,0" gives four strings,
    // which perform() reads as two rows.
    StringArray a;
    a.tokenise(text.toCString(), ",", "");
    return a;
}

Channels withPeak(int numChannels, int numFrames, int peak16)
{
    // Each channel's sine is shifted by c radians, so the channels differ and a mix-up between
    // them shows.
    Channels ch((size_t) numChannels, std::vector<int>((size_t) numFrames));
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
        {
            const int v = (int) std::lround(peak16 * std::sin(2.0 * M_PI * 300.0 * i / 44100.0 + c));
            // Shifted as unsigned, because shifting a negative int to the left is undefined before
            // C++20.
            ch[(size_t) c][(size_t) i] = (int) ((unsigned) v << 16);
        }
    // The rounded sine need not land on the peak exactly, so one sample is set to it. This needs
    // more than 100 frames.
    ch[0][100] = (int) ((unsigned) peak16 << 16);
    return ch;
}

//==============================================================================
TEST_F(AudioFileOperationsTest, TheOperationsAndChoicesFollowTheFile)
{
    const File mono = write("mono.wav", 16, 44100.0, pattern(1, 1000));
    AudioFileOperationDialogue d(mono);
    // "make mono" is absent for a single channel, and the lists below leave out the file's own
    // rate and depth: 44100 and 16 here.
    EXPECT_EQ(d.getOperationNames().join(","),
              String("trim silence,normalise,change sample rate,change bit depth,reverse"));
    EXPECT_EQ(d.getNewSampleRateNames().join(","), String("22050,48000,88200,96000"));
    EXPECT_EQ(d.getNewBitDepthNames().join(","), String("24"));
    // A row's value is the raw number followed by its display text in quotes. A name that is no
    // row comes back unchanged, as "anything" does below.
    EXPECT_EQ(d.getPropertyValue("threshold"), String("-90\"-90.0 dB\""));
    EXPECT_EQ(d.getPropertyValue("trim start"), String("1"));
    EXPECT_EQ(d.getPropertyValue("anything"), String("anything"));

    d.setPropertyValue("operation type", "Normalise"); // case matters
    // A name that matches no operation is ignored and the row keeps its choice.
    EXPECT_EQ(d.getPropertyValue("operation type"), String("trim silence"));
    d.setPropertyValue("operation type", "change bit depth");
    EXPECT_EQ(d.getPropertyValue("operation type"), String("change bit depth"));
    d.setPropertyValue("peak level", "-6.5");
    EXPECT_EQ(d.getPropertyValue("peak level"), String("-6.5\"-6.5 dB\""));

    const File stereo = write("stereo.wav", 24, 48000.0, pattern(2, 1000));
    AudioFileOperationDialogue s(stereo);
    EXPECT_EQ(s.getOperationNames()[2], String("make mono"));
    EXPECT_EQ(s.getNewSampleRateNames().join(","), String("22050,44100,88200,96000"));
    EXPECT_EQ(s.getNewBitDepthNames().join(","), String("16"));
    s.setPropertyValue("operation type", "make mono");
    s.setPropertyValue("method", "use right channel only");
    // The method is answered as a position in the list: right channel only is the third choice, so
    // 2.
    EXPECT_EQ(s.getMonoMethod(), 2);

    // An Ogg Vorbis file has no bit depth to change, but its channels can still be mixed.
    AudioFileOperationDialogue o(writeOgg("sound.ogg", 2, 20000));
    EXPECT_FALSE(o.getOperationNames().contains("change bit depth"));
    EXPECT_TRUE(o.getOperationNames().contains("make mono"));
}

TEST_F(AudioFileOperationsTest, NormalisingDoublesHalfScaleAndRefusesQuietFiles)
{
    // The integer path makes the peak 2147483646; a 24-bit file keeps its top 24 bits.
    const Channels half = withPeak(2, 20000, 16384);
    // The peak is 16384 << 16 = 2^30, and exactly twice that would overflow an int. The target of
    // 2147483646 keeps the gain just below 2.
    const File f = write("half.wav", 24, 44100.0, half);
    ASSERT_EQ(perform(f, "normalise", options("peak level,0")).size(), 0);
    const Channels doubled = readAudio(f);
    int peak = 0;
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < half[0].size(); ++i)
        {
            // Doubling is done in double to avoid the overflow. The 512 allowed is two steps of a
            // 24-bit sample, each being 256 here.
            ASSERT_NEAR((double) doubled[(size_t) c][i], 2.0 * half[(size_t) c][i], 512.0) << i;
            peak = std::max(peak, doubled[(size_t) c][i]);
        }
    // 2147483646 is 0x7ffffffe; without its low 8 bits it is 0x7fffff00, or 2147483392.
    EXPECT_EQ(peak, 2147483646 & ~0xff);

    const File g = write("half6.wav", 24, 44100.0, half);
    ASSERT_EQ(perform(g, "normalise", options("peak level,-6")).size(), 0);
    const Channels nearly = readAudio(g);
    // -6 dB is 0.5012 of full scale and the source peaks at 0.5, so the gain is about 1.0024. The
    // largest change is some 0.0012 of full scale, inside the 0.003 allowed.
    for (size_t i = 0; i < half[0].size(); i += 7)
        ASSERT_NEAR((double) nearly[0][i], (double) half[0][i], 0.003 * 2147483647.0) << i;

    // floating-point data peaks at 0.9999
    Channels floats(1, std::vector<int>(5000));
    for (size_t i = 0; i < 5000; ++i)
        floats[0][i] = floatBits(0.25f * (float) std::sin(0.01 * (double) i));
    // The largest sample is negative, so the peak has to be found by magnitude. The gain is 0.9999
    // / 0.5 = 1.9998 and the sign stays.
    floats[0][10] = floatBits(-0.5f);
    const File h = write("float.wav", 32, 44100.0, floats);
    ASSERT_EQ(perform(h, "normalise", options("peak level,0")).size(), 0);
    EXPECT_FLOAT_EQ(bitsToFloat(readAudio(h)[0][10]), -0.9999f);
    EXPECT_NEAR(bitsToFloat(readAudio(h)[0][300]), 0.9999f / 0.5f * 0.25f * (float) std::sin(3.0), 1e-5);

    const File quiet = write("quiet.wav", 16, 44100.0, withPeak(1, 5000, 2));
    // Bytes are compared rather than samples, so a rewritten header would be noticed too.
    const auto before = bytesOf(quiet);
    const StringArray errors = perform(quiet, "normalise");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], String("Levels in this file are too low to normalise"));
    EXPECT_EQ(bytesOf(quiet), before);
    EXPECT_EQ(filesInFolder().join(","), String("float.wav,half.wav,half6.wav,quiet.wav"));
}

TEST_F(AudioFileOperationsTest, ReversingWritesTheLastBlockFirst)
{
    Channels ch(1, std::vector<int>(100000));
    // Since 7 shares no factor with 65536, a value returns only after 65536 frames, and a block
    // put in the wrong place shows up.
    for (int i = 0; i < 100000; ++i)
        ch[0][(size_t) i] = (int) ((unsigned) ((i * 7) % 65536 - 32768) << 16);
    const File f = write("rev.wav", 16, 44100.0, ch);
    ASSERT_EQ(perform(f, "reverse").size(), 0);
    const Channels r = readAudio(f);
    ASSERT_EQ(r[0].size(), (size_t) 100000);
    for (size_t k = 0; k < 100000; ++k)
        ASSERT_EQ(r[0][k], ch[0][99999 - k]) << k;
}

TEST_F(AudioFileOperationsTest, MakingMonoAveragesOrTakesOneChannel)
{
    const Channels ch = pattern(2, 70000);
    const char* methods[] = { "use average of all channels", "use left channel only", "use right channel only" };
    for (int m = 0; m < 3; ++m)
    {
        SCOPED_TRACE(methods[m]);
        // Each method gets a new file, because the operation replaces its source.
        const File f = write(("mono" + std::to_string(m) + ".wav").c_str(), 16, 44100.0, ch);
        ASSERT_EQ(perform(f, "make mono", options(String("method,") + methods[m])).size(), 0);
        AudioFile result(f, 0);
        ASSERT_EQ(result.getNumChannels(), 1);
        const Channels r = readAudio(result);
        for (size_t i = 0; i < 70000; i += 3)
        {
            const int l = ch[0][i], rr = ch[1][i];
            // Halving before adding keeps the sum inside an int, and the shifts then round down to
            // 16 bits. Left 3 << 16 and right 4 << 16 give 229376, which is 3.5 steps, so 3 << 16
            // is expected.
            const int expected = m == 0 ? (((l >> 1) + (rr >> 1)) >> 16) << 16 : (m == 1 ? l : rr);
            ASSERT_EQ(r[0][i], expected) << i;
        }
    }
}

TEST_F(AudioFileOperationsTest, TrimmingWithBothTogglesOffCopiesAndAnEmptyResultIsRefused)
{
    const File f = write("trim.wav", 16, 44100.0, withPeak(2, 30000, 3000));
    const Channels before = readAudio(f);
    ASSERT_EQ(perform(f, "trim silence", options("trim start,0,trim end,0")).size(), 0);
    EXPECT_EQ(readAudio(f), before);

    // Read again here, since the copy above has already rewritten the file.
    const auto bytes = bytesOf(f);
    // The peak is 3000 / 32768, about -20.8 dB, so at a threshold of -5 dB the entire file counts
    // as silence.
    const StringArray errors = perform(f, "trim silence", options("threshold,-5"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], String("Trimming at this threshold would produce an empty file"));
    EXPECT_EQ(bytesOf(f), bytes);
}

/** Zero crossings upwards per second of the first channel. */
double frequencyOf(const Channels& ch, double rate)
{
    // A sine crosses upwards once a cycle. With 96000 frames at 48000 Hz, 2000 crossings give 2000
    // * 48000 / 96000 = 1000 Hz, and one crossing more or less moves the answer by 0.5 Hz.
    int crossings = 0;
    for (size_t i = 1; i < ch[0].size(); ++i)
        if (ch[0][i - 1] < 0 && ch[0][i] >= 0)
            ++crossings;
    return crossings * rate / (double) ch[0].size();
}

TEST_F(AudioFileOperationsTest, ChangingTheRateKeepsTheSoundAsSoxDoes)
{
    const int frames = 88200;
    const File f = write("rate.wav", 16, 44100.0, sine16(1, frames, 1000.0, 44100.0));
    const File soxOut = file("sox-rate.wav");
    pid_t pid = 0;
    // sox has to read the source and finish before perform() below replaces that file.
    std::vector<std::string> args { "sox", (const char*) f.fullPath, (const char*) soxOut.fullPath, "rate", "48000" };
    // The pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool soxRan = posix_spawnp(&pid, "sox", nullptr, nullptr, argv.data(), environ) == 0;
    int status = 0;
    if (soxRan)
        waitpid(pid, &status, 0);

    ASSERT_EQ(perform(f, "change sample rate", options("new sample rate,48000")).size(), 0);
    AudioFile result(f, 0);
    EXPECT_EQ(result.getSampleRate(), 48000.0);
    // 88200 * 48000 / 44100 = 96000 frames; a resampler may differ by a few at the ends.
    const int expectedLength = (int) std::lround(frames * 48000.0 / 44100.0);
    EXPECT_NEAR(result.getLengthInSamples(), expectedLength, 8);
    EXPECT_NEAR(frequencyOf(readAudio(result), 48000.0), 1000.0, 2.0);

    // A missing sox can show up either as a failed spawn or as a child that exits with an error,
    // so both are checked.
    if (soxRan && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    {
        AudioFile peer(soxOut, 0);
        EXPECT_NEAR(result.getLengthInSamples(), peer.getLengthInSamples(), 8);
        EXPECT_NEAR(frequencyOf(readAudio(result), 48000.0), frequencyOf(readAudio(peer), 48000.0), 1.0);
    }
    else
    {
        std::printf("sox not run: the comparison with it is skipped\n");
    }
}

TEST_F(AudioFileOperationsTest, ACancelledConfirmationLeavesFileAndDialogue)
{
    const File f = write("keep.wav", 16, 44100.0, pattern(2, 5000));
    const auto before = bytesOf(f);
    AudioFileOperationDialogue d(f);
    d.setPropertyValue("operation type", "reverse");
    AlertWindow::queueScriptedButton("cancel");
    // False leaves the dialogue unfinished, so it can still be used after a cancel.
    EXPECT_FALSE(d.performOperation());
    EXPECT_FALSE(d.hasFinished());
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("reverse"));
    EXPECT_EQ(bytesOf(f), before);
}

TEST_F(AudioFileOperationsTest, AStoppedTaskLeavesNoTemporaryFileAndATakenNameIsNumbered)
{
    const File f = write("stop.aiff", 16, 44100.0, pattern(2, 200000));
    // Takes the first temporary name, so the task has to move on to temp2.aiff and must leave this
    // file alone.
    ASSERT_TRUE(in("temp.aiff").replaceWithText("not audio"));
    const auto before = bytesOf(f);

    AudioFileOperationDialogue d(f);
    d.setPropertyValue("operation type", "reverse");
    // Declared before the thread, so the thread is destroyed first and can't outlive the task it
    // was given.
    AudioOpTask task(d);
    TaskThread thread;
    File temporary;
    int blocks = 0;
    AudioOpTask::setPhaseHookForTesting([&](AudioOpTask& t, const char* phase) {
        // Stops at the second block, when the task is part-way through. The source must be long
        // enough for two blocks, or the temporary name stays empty and the check on it fails.
        if (String(phase) == "block" && ++blocks == 2)
        {
            temporary = t.getTemporaryFile();
            thread.removeTask(&t);
        }
    });
    thread.addTask(&task, false);
    // The hook writes the local variables while the task runs; they are read only after this wait.
    ASSERT_TRUE(thread.waitForTask(&task, testsupport::waitLimitMs));
    EXPECT_EQ(task.getErrorMessage(), String("aborted"));
    EXPECT_EQ(temporary.getFileName(), String("temp2.aiff"));
    EXPECT_FALSE(temporary.exists());
    EXPECT_EQ(bytesOf(f), before);
    EXPECT_EQ(filesInFolder().join(","), String("stop.aiff,temp.aiff"));
}

TEST_F(AudioFileOperationsTest, AnOggVorbisSourceComesBackAsOggVorbisAtItsQuality)
{
    const File f = writeOgg("back.ogg", 2, 44100);
    // Estimated before the operation, because the file is replaced by a new encode.
    const float quality = estimateOggVorbisQuality(f);
    ASSERT_EQ(perform(f, "reverse").size(), 0);
    EXPECT_TRUE(isOggFile(f));
    const auto bytes = bytesOf(f);
    ASSERT_GT(bytes.size(), (size_t) 4);
    // Checks the data itself, as a WAV under an .ogg name would pass a check of the name.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OggS");
    EXPECT_EQ(estimateOggVorbisQuality(f), quality);
    AudioFile result(f, 0);
    EXPECT_NEAR(result.getLengthInSamples(), 44100, 2048);
    EXPECT_EQ(filesInFolder().join(","), String("back.ogg"));
}

//==============================================================================
// Never both lost: whatever fails, the source is either as it was or the
// complete result, and a reported failure leaves no temporary file.
TEST_F(AudioFileOperationsTest, AFailingDestinationOrEncoderKeepsTheSource)
{
    for (const char* name : { "big.wav", "big.ogg" })
    {
        SCOPED_TRACE(name);
        const File f = isOggName(name) ? writeOgg(name, 2, 44100 * 3) : write(name, 16, 44100.0, pattern(2, 44100 * 3));
        const auto before = bytesOf(f);
        StringArray errors;
        {
            // The source is written before the limit is set, and the limit ends with this scope.
            // The reversed WAV needs 132300 * 4 = 529200 bytes of samples, far more than the 65536
            // allowed.
            testsupport::FileSizeLimit limit(64 * 1024);
            ASSERT_TRUE(limit.isActive());
            errors = perform(f, "reverse");
        }
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0], String("Can't write to destination file"));
        EXPECT_EQ(bytesOf(f), before);
        EXPECT_EQ(filesInFolder().join(","), String(name));
        // The listing is compared with a single name, so this file must go before the next one.
        ASSERT_TRUE(f.deleteFile());
    }

    const File ogg = writeOgg("enc.ogg", 2, 44100);
    const auto before = bytesOf(ogg);
    // Writes a plausible start and then reports failure, so only the returned value tells that the
    // encode is bad.
    AudioOpTask::setEncoderForTesting([](AudioFile&, OutputStream& out, float) {
        (void) out.write("OggS half an encode", 19);
        return false;
    });
    const StringArray errors = perform(ogg, "reverse");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], String("Couldn't overwrite this file - check that it isn't write-protected or in use by "
                                "another application."));
    EXPECT_EQ(bytesOf(ogg), before);
    EXPECT_EQ(filesInFolder().join(","), String("enc.ogg"));
}

TEST_F(AudioFileOperationsTest, AProcessKilledPartWayLeavesTheOriginalOrTheWholeResult)
{
    struct Case
    {
        const char* file;
        const char* killAt;
    };
    // Phase names at which the child dies. "block" means the second block, and "encoded" is raised
    // by the encoder wrapper once the data is written but before the task learns of it.
    const Case cases[] = { { "k1.wav", "block" },
                           { "k2.wav", "replacing" },
                           { "k3.ogg", "block" },
                           { "k4.ogg", "encoding" },
                           { "k5.ogg", "encoded" } };

    // the whole result of a WAV, made once without interruption
    const Channels original = pattern(2, 44100 * 3);
    // A killed child can't show what a finished result looks like, so its bytes are made here from
    // the same samples.
    const File reference = write("reference.wav", 16, 44100.0, original);
    ASSERT_EQ(perform(reference, "reverse").size(), 0);
    const auto wholeResult = bytesOf(reference);
    ASSERT_TRUE(reference.deleteFile());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " killed at " + c.killAt);
        const File f = isOggName(c.file) ? writeOgg(c.file, 2, 44100 * 3) : write(c.file, 16, 44100.0, original);
        const auto before = bytesOf(f);
        // A forked child shares open descriptors and their file positions with its parent, so
        // files are closed first.
        AudioFile::closeAllFiles();

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            const std::string killAt = c.killAt;
            int blocks = 0;
            AudioOpTask::setPhaseHookForTesting([&](AudioOpTask&, const char* phase) {
                // Only the "block" case counts; the others kill at the first phase that matches.
                // SIGKILL can't be caught, so no destructor or clean-up runs in the child.
                if (killAt == phase && (killAt != "block" || ++blocks == 2))
                    raise(SIGKILL);
            });
            AudioOpTask::setEncoderForTesting([&](AudioFile& s, OutputStream& out, float q) {
                const bool ok = encodeToOggVorbis(s, out, q);
                if (killAt == "encoded")
                    raise(SIGKILL);
                return ok;
            });
            AudioFileOperationDialogue d(f);
            d.setPropertyValue("operation type", "reverse");
            AudioOpTask task(d);
            // Run directly on the child's only thread, as fork copies no other.
            task.run();
            // Reached only if nothing killed the child. _exit keeps it from going on with the
            // remaining tests, and the parent then fails on WIFSIGNALED.
            _exit(0);
        }

        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const auto after = bytesOf(f);
        // A WAV may be caught on either side of its replacement. An Ogg file is killed at the
        // latest before its encoder returns, so it must be untouched. The folder isn't checked,
        // since a killed process can't remove its temporary file.
        if (isOggName(c.file))
            EXPECT_EQ(after, before);
        else
            EXPECT_TRUE(after == before || after == wholeResult);
    }
}
} // namespace

namespace
{
TEST_F(AudioFileOperationsTest, ShowingRunsTheBoxOrReportsAnUnreadableFile)
{
    const File junk = in("junk.wav");
    ASSERT_TRUE(junk.replaceWithText("not audio at all"));
    AlertWindow::queueScriptedButton("ok");
    (new AudioFileOperationDialogue(junk))->show();
    // Exactly one alert: the error, with no confirmation before it.
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Error"));
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, String("Couldn't parse this file correctly"));

    // the box's rows chosen, "do it!" pressed and confirmed: the file is reversed
    Channels ch(1, std::vector<int>(3000));
    // A ramp from -1500 to 1499 has no repeated value, so comparing the two ends is enough to tell
    // a reversed file from an unchanged one.
    for (int i = 0; i < 3000; ++i)
        ch[0][(size_t) i] = (int) ((unsigned) (i - 1500) << 16);
    const File f = write("shown.wav", 16, 44100.0, ch);
    // The rows are set as the button is pressed; the "ok" queued next answers the confirmation
    // that follows.
    StandardDialogueBox::queueScriptedButton("do it!", options("operation type,reverse"));
    AlertWindow::queueScriptedButton("ok");
    (new AudioFileOperationDialogue(f))->show();
    AudioFile::closeAllFiles();
    const Channels r = readAudio(f);
    ASSERT_EQ(r[0].size(), (size_t) 3000);
    EXPECT_EQ(r[0][0], ch[0][2999]);
    EXPECT_EQ(r[0][2999], ch[0][0]);
    // TearDown clears the script of the alert windows; the dialogue boxes have their own, cleared
    // here.
    StandardDialogueBox::clearScriptedKeys();
}
} // namespace
