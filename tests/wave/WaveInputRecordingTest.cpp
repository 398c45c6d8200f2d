// Takes recorded from the pumped headless device through the transport: the
// file, the clip it becomes, triggers, punch-in, record modes and the errors.

#include "model/Clip.h"
#include "platform/posix/FileCalls.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/WaitLimit.h"
#include "tests/playback/TransportTestSupport.h"
#include "tests/support/TestProjects.h"
#include "wave/AudioFile.h"
#include "wave/WaveInputDevice.h"
#include "wave/WaveInputRecordingThread.h"
#include "wave/WaveInputAudioNode.h"
#include "library/gui/AlertWindow.h"
#include "misc/UserSettings.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace transporttest;
namespace pa = platform::audio;
using namespace VOKA;

namespace
{
// One 441-frame block is exactly 10 ms at this rate, so the block counts below turn into round
// times: 100 blocks are one second.
constexpr double rate = 44100.0;

/** Every value is a whole 16-bit step, so a 16-bit file keeps it exactly. */
float rampSample(int64_t frame) { return (float) ((frame * 37) % 20001 - 10000) / 32768.0f; }

// Records from a scripted card with four stereo inputs whose blocks run only when a test pumps
// them, and checks the files and clips that result. Samples go from the device to a shared writer
// thread, which puts them on disk, and applying the recording then turns the file into a project
// item and a clip on the target track. Takes run either through the transport, as a user would
// start them, or through the device manager alone when the times must be exact. An input has to be
// connected to a track of the current edit, so it is fetched again through input() after the edit
// is replaced.
class WaveInputRecordingTest : public devicetest::DeviceTest
{
protected:
    // The order matters: the card is scripted before the manager is called on, and the project and
    // its edit item exist before the edit is built from them. Settings that would change how the
    // transport starts, stops or snaps are pinned so that results don't depend on stored
    // preferences.
    void SetUp() override
    {
        DeviceTest::SetUp();
        auto* settings = UserSettings::getInstance();
        settings->setValue("resetCursorOnStop", "0");
        settings->setValue("stopPlayWhenMinimised", "1");
        settings->setValue("countInMode", "0");
        settings->setSnapCursor(false);
        pa::DeviceScript s;
        s.name = "Card";
        s.inputStreams = { 2, 2, 2, 2 };
        s.outputStreams = { 2 };
        s.bufferSizeRanges = { { 441.0, 441.0 } };
        s.bufferSize = 441;
        s.sampleRate = rate;
        // Input and output latency add up to 882 frames, the 20 ms round trip that the clip
        // offsets are corrected by.
        s.inputLatency = 441;
        s.outputLatency = 441;
        deviceId = backend().addDevice(s);
        manager();
        window = std::make_unique<MainWindow>();
        transport().setEdit(nullptr);
        WaveInputRecordingThread::resetForTesting();
        project = testsupport::makeTestProject(0x5b2, "takes");
        editItem = testsupport::addTestItem(*project, 1, "edit", "Song");
        makeProjectEdit();
        folder = file("takes");
        ASSERT_TRUE(folder.createDirectory());
        window->clearErrorBubbleTexts();
    }

    // Test overrides are lifted first, because a write hook may capture a local of a test body
    // that has already ended. The transport is then stopped and the project's edit swapped for a
    // plain one before the project is let go, and both transport and window drop that last edit
    // before it is destroyed.
    void TearDown() override
    {
        platform::posix::clearFreeSpaceForTesting();
        WaveInputRecordingThread::setStopTimeoutForTesting(30000);
        WaveInputRecordingThread::setBeforeWriteHookForTesting(nullptr);
        transport().stop(false, false);
        replaceEdit(edittest::makeEdit());
        WaveInputRecordingThread::resetForTesting();
        project = nullptr;
        editItem = nullptr;
        transport().setEdit(nullptr);
        window->setCurrentEdit(nullptr);
        edit.reset();
        window.reset();
        DeviceTest::TearDown();
    }

    /** The project's edit with the tracks Bass and Keys. */
    void makeProjectEdit()
    {
        auto e = std::make_unique<Edit>(editItem);
        // The track names matter, since new clips are named after them, as in "Bass recording 1".
        auto xml = edittest::parse("<EDIT><TRACK name=\"Bass\"/><TRACK name=\"Keys\"/></EDIT>");
        e->restoreFromXml(*xml);
        replaceEdit(std::move(e));
    }

    static TransportControl& transport() { return *TransportControl::getInstance(); }
    // Slightly more than one timer period, so that the transport gets to react to what the test
    // has just done.
    void tick() { pump.advance(TransportControl::timerPeriodMs + 10); }
    VOKA::StringArray bubbles() const { return window->getErrorBubbleTexts(); }
    void replaceEdit(std::unique_ptr<Edit> newEdit)
    {
        // Transport and window let go of the old edit before the assignment below destroys it.
        transport().setEdit(nullptr);
        window->setCurrentEdit(nullptr);
        edit = std::move(newEdit);
        edit->updateLength();
        window->setCurrentEdit(edit.get());
        transport().setEdit(edit.get());
        // Gives the work that the new edit sets off time to finish before the test goes on.
        pump.advance(300);
    }

    File file(const std::string& name) const { return File(home.file(name).c_str()); }

    /** The first wave input, connected to the track at index and writing
        into the test's folder under the given name pattern. */
    WaveInputDevice& input(int index = 0, int trackIndex = 0, const char* name = "take")
    {
        auto& in = *manager().getWaveInput(index);
        in.setPanelPosition(1.0);
        // The half puts the position in the middle of a track: 0.5 falls on the first and 1.5 on
        // the second.
        in.setTargetTrackPosition(edit.get(), trackIndex + 0.5);
        // The pattern carries no extension; the recording adds its format's own, giving take.aiff.
        in.setPropertyValue("filename", folder.fullPath + "/" + name);
        // the connection's change and the graphs it rebuilds settle
        pump.advance(300);
        return in;
    }

    /** A take run by the device manager alone, so that its times are exact:
        recording starts at startTime, runs numBlocks blocks, and is applied
        as ending at endTime (or where the blocks end). */
    /** Pumps blocks no faster than the writer can take them. The headless
        device runs many times faster than real time, so on a loaded machine
        pumping a long take in one go can outrun the writer and drop blocks,
        which a real device's pace never does. */
    void pumpAtDevicePace(int numBlocks)
    {
        constexpr int chunk = 25;
        for (int done = 0; done < numBlocks; done += chunk)
        {
            // The last chunk may be shorter: 60 blocks run as 25, 25 and 10.
            pumpBlocks(std::min(chunk, numBlocks - done));
            auto* writer = WaveInputRecordingThread::getInstance();
            // The deadline is renewed for each chunk and keeps a stuck writer from hanging the
            // test; when it passes, pumping simply goes on.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::waitLimitMs);
            while (writer != nullptr && writer->getNumQueued() > chunk && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
        }
    }

    // A negative endTime means the end of the pumped blocks: 400 blocks from 0.0 end at 4.0 s.
    // Passing an explicit end makes the applied length differ from what was pumped. With discard
    // set, the same path runs but the take is thrown away.
    void takeThroughManager(int numBlocks, double startTime = 0.0, double endTime = -1.0, bool discard = false)
    {
        auto& dm = manager();
        dm.startRecording(startTime);
        pumpAtDevicePace(numBlocks);
        // Recording has to stop before the takes are applied.
        dm.stopPlayingAndRecording();
        if (endTime < 0.0)
            endTime = startTime + numBlocks * 441 / rate;
        for (int i = dm.getNumWaveInputs(); --i >= 0;)
        {
            auto* in = dm.getWaveInput(i);
            // Each enabled and connected input gets its own take applied to its own track; the
            // others are passed over.
            if (in->isEnabled() && in->isConnectedToTrack())
                in->applyRecordingToEdit(in->getTargetTrack(edit.get()), startTime, endTime, false,
                                         edit->getMarkedRegionStart(), edit->getMarkedRegionEnd(), discard);
        }
    }

    /** Records for the given number of blocks through the transport, then
        stops (keeping the take). */
    void recordBlocks(int numBlocks)
    {
        transport().record();
        // Lets the transport's timer run once before any blocks arrive.
        tick();
        pumpAtDevicePace(numBlocks);
        transport().stop(false, false);
        tick();
    }

    Track& track(int index) { return *edit->getTrack(index); }

    // Reads the whole file into a two-channel buffer and returns one channel of it. A file without
    // samples, or one that can't be read as audio, gives an empty vector, so callers check the
    // size before they index. Channel numbers above 1 are clamped to the second channel.
    std::vector<float> readFile(const File& f, int channel = 0)
    {
        AudioFile af(f, 0);
        std::vector<float> out;
        const int n = af.getLengthInSamples();
        if (n <= 0)
            return out;
        SampleBuffer b(2, n);
        af.readIntoBuffer(0, n, b, 0, true, true);
        out.assign(b.getReadPointer(std::min(channel, b.getNumChannels() - 1)),
                   b.getReadPointer(std::min(channel, b.getNumChannels() - 1)) + n);
        return out;
    }

    pa::DeviceId deviceId {};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Edit> edit;
    ProjectPtr project;
    // The item the edit is built from; it ties the edit to the project that takes are added to.
    MediaObjectPtr editItem;
    File folder;
};
} // namespace

/** The index in the input where the file's samples begin (the first match of
    a run of 64), or -1. */
static long long findStart(const std::vector<float>& fileSamples, long long searchFrames)
{
    // The ramp steps by 37 modulo 20001, and as the two share no factor it repeats only after
    // 20001 frames. Within the 4410 frames searched here at most one offset can match. The file
    // must hold at least 64 samples, which callers check first.
    for (long long o = 0; o < searchFrames; ++o)
    {
        bool same = true;
        // Exact comparison works because ramp values are whole 16-bit steps and survive the file
        // unchanged.
        for (int i = 0; i < 64 && same; ++i)
            same = fileSamples[(size_t) i] == rampSample(o + i);
        if (same)
            return o;
    }
    return -1;
}

// The 20 ms round trip and the 10 ms adjustment add up to 30 ms. The clip keeps its start at 0.0,
// skips 0.03 s into the file and is 4.0 - 0.03 = 3.97 s long.
TEST_F(WaveInputRecordingTest, AFourSecondTakeBecomesAClipCorrectedForLatencyAndAdjustment)
{
    headless.setInputGenerator(deviceId, 0, rampSample);
    auto& in = input();
    in.setAdjustMs(10.0);
    ASSERT_DOUBLE_EQ(manager().getRoundTripLatencyMs(), 20.0);

    takeThroughManager(400); // 4 s of 441-sample blocks

    ASSERT_EQ(track(0).getNumClips(), 1) << bubbles().join("\n").toCString();
    Clip* clip = track(0).getClip(0);
    EXPECT_EQ(clip->getName(), "Bass recording 1");
    EXPECT_NEAR(clip->getStart(), 0.0, 1e-9);
    EXPECT_NEAR(clip->getLength(), 3.97, 1e-9);
    EXPECT_NEAR(clip->getOffset(), 0.03, 1e-9);

    const File taken = folder.getChildFile("take.aiff");
    ASSERT_TRUE(taken.existsAsFile());
    auto item = project->findItemForFile(taken);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getType(), "wave");
    EXPECT_EQ(item->getName(), "take.aiff");
    EXPECT_TRUE(item->getHistory().toString().startsWith("live: ")) << item->getHistory().toString().toCString();

    const auto samples = readFile(taken, 0);
    // The correction moves only the clip's offset; the file still holds all 176400 frames.
    ASSERT_EQ(samples.size(), (size_t) 400 * 441);
    // The device may have run blocks before the take began, so the first recorded frame is looked
    // up within ten blocks instead of being taken as 0.
    const long long start = findStart(samples, 4410);
    ASSERT_GE(start, 0);
    int mismatches = 0;
    // Counts every mismatch but reports only the first three, so a shifted file doesn't flood the
    // log.
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != rampSample(start + (long long) i) && ++mismatches < 4)
            ADD_FAILURE() << "frame " << i;
    EXPECT_EQ(mismatches, 0);
}

TEST_F(WaveInputRecordingTest, ATakeThroughTheTransportBecomesAClipOnTheTargetTrack)
{
    headless.setInputGenerator(deviceId, 0, rampSample);
    input(0, 1);
    recordBlocks(200);
    EXPECT_EQ(track(0).getNumClips(), 0);
    ASSERT_EQ(track(1).getNumClips(), 1) << bubbles().join("\n").toCString();
    EXPECT_EQ(track(1).getClip(0)->getName(), "Keys recording 1");
    // The transport sets the start and end here, so only a loose bound is checked against the 2 s
    // pumped.
    EXPECT_GT(track(1).getClip(0)->getLength(), 1.0);
}

// When the name is taken, a pattern ending in an underscore gets a bare 2, while the others get it
// in brackets, so that take1 doesn't turn into take12.
TEST_F(WaveInputRecordingTest, FileNamesTakeTheFormatsExtensionAndANumberWhenTaken)
{
    struct Case
    {
        const char* pattern;
        const char* existing;
        const char* expected;
    };
    const Case cases[] = {
        { "take1", nullptr, "take1.aiff" },
        { "take1", "take1.aiff", "take1(2).aiff" },
        { "take", "take.aiff", "take(2).aiff" },
        { "take_", "take_.aiff", "take_2.aiff" },
    };

    for (const auto& c : cases)
    {
        auto& in = input(0, 0, c.pattern);
        if (c.existing != nullptr)
        {
            ASSERT_TRUE(folder.getChildFile(c.existing).replaceWithText("x"));
        }

        // An empty string means success. Preparing already picks the free name and creates the
        // file, so no audio is needed to check it.
        ASSERT_EQ(in.prepareToRecord(0.0, rate, 441), "");
        EXPECT_EQ(in.getRecordingFile().getFileName(), c.expected) << c.pattern;
        in.discardRecording();
        EXPECT_FALSE(folder.getChildFile(c.expected).existsAsFile());
        // The blocking file goes too, so that it can't affect the names in the next case.
        if (c.existing != nullptr)
            (void) folder.getChildFile(c.existing).deleteFile();
    }
}

// The text after the dot in "Gtr. 2" could be taken for an extension, which would cut the name
// short or replace its end. Only a real audio extension such as .wav may be dropped from the
// pattern; .v1 stays part of the name.
TEST_F(WaveInputRecordingTest, ADotInATrackNameIsKeptAndTheExtensionFollowsTheWholeName)
{
    track(0).setName("Gtr. 2");
    auto& in = input();
    const File projectFolder = project->getProjectDirectory();

    const auto today = [] {
        const Time now = Time::getCurrentTime();
        return String(now.getDayOfMonth()) + now.getMonthName(true) + String(now.getYear());
    };

    // the take's name before the number and the format's extension; an
    // audio file's extension that ends the pattern itself gives way
    struct Case
    {
        String pattern;
        String stem;
    };
    const Case cases[] = {
        { WaveInputDevice::getDefaultFilenamePattern(), "audio_Song_Gtr. 2_%date%" },
        { "%projectdir%/take_%track%.wav", "take_Gtr. 2" },
        { "%projectdir%/take_%track%", "take_Gtr. 2" },
        { "%projectdir%/take_%track%.v1", "take_Gtr. 2.v1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pattern.toCString());
        in.setPropertyValue("filename", c.pattern);
        ASSERT_EQ(in.getPropertyValue("filename"), c.pattern);
        // The date is read before the take and again when the name is compared, so a run that
        // passes midnight still matches one of the two.
        const String dayBefore = today();
        const String expanded = in.expandFilenamePattern(c.pattern, 0);

        // the second take is numbered after the name, in brackets after its last digit
        std::vector<File> takes;
        // The first take is not discarded before the second is prepared, so its file is still
        // there and forces the "(2)".
        for (const char* number : { "", "(2)" })
        {
            ASSERT_EQ(in.prepareToRecord(0.0, rate, 441), "");
            const File take = in.getRecordingFile();
            takes.push_back(take);
            EXPECT_EQ(take.getParentDirectory(), projectFolder);
            const String name = take.getFileName();
            EXPECT_TRUE(name == c.stem.replaceAll("%date%", dayBefore, true) + number + ".aiff"
                        || name == c.stem.replaceAll("%date%", today(), true) + number + ".aiff")
                << name.toCString();
            // The expanded .wav pattern still ends in .wav, which the file name has lost, so the
            // prefix check holds only for the other patterns.
            if (!c.pattern.endsWith(".wav"))
            {
                EXPECT_EQ(take.fullPath.substring(0, expanded.length()), expanded) << take.fullPath.toCString();
            }
            EXPECT_TRUE(take.existsAsFile()) << take.fullPath.toCString();
        }
        in.discardRecording();
        // Both files are removed by hand, whether or not discarding has already deleted one.
        for (const auto& take : takes)
            (void) take.deleteFile();
    }
}

TEST_F(WaveInputRecordingTest, ATakeIsRecordedInAProjectFolderNamedWithLettersBeyondAscii)
{
    // "Canção": the last byte of ã is the byte a Latin-1 pound sign has
    const File cancao = file("Can\xc3\xa7\xc3\xa3o");
    ASSERT_TRUE(cancao.createDirectory());
    ProjectPtr inCancao(new Project(cancao.getChildFile("Song.brevalune")));
    inCancao->setProjectId(0x5b3);
    inCancao->setName("Song");
    // The fixture's item and project are replaced before makeProjectEdit, which builds the edit
    // from editItem.
    editItem = testsupport::addTestItem(*inCancao, 1, "edit", "Song");
    project = inCancao;
    makeProjectEdit();

    headless.setInputGenerator(deviceId, 0, rampSample);
    auto& in = input();
    in.setPropertyValue("filename", WaveInputDevice::getDefaultFilenamePattern());
    takeThroughManager(100);

    ASSERT_EQ(track(0).getNumClips(), 1) << bubbles().join("\n").toCString();
    OwningArray<File> written;
    cancao.findChildFiles(written, false, false, "*.aiff");
    const int numWritten = written.size();
    // The path is copied out before the array that owns the entry is cleared.
    const File take = numWritten > 0 ? *written[0] : File();
    written.clear(true);
    ASSERT_EQ(numWritten, 1);
    EXPECT_TRUE(take.getFileName().startsWith("audio_Song_Bass_")) << take.fullPath.toCString();
    EXPECT_NE(project->findItemForFile(take), nullptr);
    EXPECT_EQ(readFile(take).size(), (size_t) 100 * 441);
}

// Numbers 1 and 2 are taken, the second only if case is ignored, so the new clip becomes 3. It
// starts at 0.0, ahead of the clips at 20 and 30 s, and is therefore clip 0.
TEST_F(WaveInputRecordingTest, NewClipsAreNumberedPastExistingNamesIgnoringCase)
{
    edittest::addClip(track(0), 20.0, 1.0)->setName("Bass recording 1");
    edittest::addClip(track(0), 30.0, 1.0)->setName("bass RECORDING 2");
    headless.setInputGenerator(deviceId, 0, rampSample);
    input();
    takeThroughManager(100);
    ASSERT_EQ(track(0).getNumClips(), 3);
    EXPECT_EQ(track(0).getClip(0)->getName(), "Bass recording 3");
}

TEST_F(WaveInputRecordingTest, RecordModeTwoMakesNoFileButStillMetersAndMonitors)
{
    headless.setInputGenerator(deviceId, 0, [](int64_t) { return 0.5f; });
    auto& in = input();
    in.setPropertyValue("record mode", "don't make recordings from this device");
    in.setPropertyValue("enable end-to-end", "1");
    std::unique_ptr<AudioNode> node(in.createLiveInputNode());
    ASSERT_NE(node, nullptr);
    node->prepareToPlay(0.0, rate, 441);

    // The level is read further down, so a client is registered before any blocks run and removed
    // again at the end.
    in.getLevelMeasurer().addClient();
    auto& dm = manager();
    // Preparing still succeeds in this mode; it just leaves no recording file behind.
    EXPECT_EQ(in.prepareToRecord(0.0, rate, 441), "");
    EXPECT_EQ(in.getRecordingFile(), File::nonexistent);
    in.discardRecording();

    // connected inputs that cannot record do not count, so start the take by hand
    dm.startPlaying(0.0);
    in.startRecording();
    pumpBlocks(10);
    EXPECT_GT(in.getLevelMeasurer().getLevel(0), 0.0f);
    // The samples reached the monitoring node even though nothing was being written.
    EXPECT_GT(static_cast<WaveInputAudioNode*>(node.get())->getNumSamplesReady(), 0);
    dm.stopPlayingAndRecording();
    // Applying is harmless without a file: no clip is added and the folder stays empty.
    in.applyRecordingToEdit(&track(0), 0.0, 1.0, false, 0.0, 0.0, false);
    EXPECT_EQ(track(0).getNumClips(), 0);

    OwningArray<File> found;
    folder.findChildFiles(found, false, false, "*");
    EXPECT_EQ(found.size(), 0);
    node->releaseResources();
    in.getLevelMeasurer().removeClient();
}

// The take covers roughly the first 2 s, so the clip at 0.5 to 1.0 s goes while the one at 30 s
// stays. Two clips remain: the new one and "later".
TEST_F(WaveInputRecordingTest, ReplaceModeRemovesTheClipsTheTakeCovers)
{
    edittest::addClip(track(0), 0.5, 0.5)->setName("old");
    edittest::addClip(track(0), 30.0, 1.0)->setName("later");
    headless.setInputGenerator(deviceId, 0, rampSample);
    auto& in = input();
    in.setPropertyValue("record mode", "replace old clips in edit with new ones");
    takeThroughManager(200);

    ASSERT_EQ(track(0).getNumClips(), 2);
    EXPECT_EQ(track(0).getClip(0)->getName(), "Bass recording 1");
    EXPECT_EQ(track(0).getClip(1)->getName(), "later");
}

TEST_F(WaveInputRecordingTest, ATriggerStartsTheFileWithTheToneAndTheClipAtTheRecordStart)
{
    // Counted in device frames: the tone begins 3 s in, at frame 132300.
    constexpr long long toneStart = 3 * 44100;
    headless.setInputGenerator(deviceId, 0, [](int64_t f) {
        // A square wave at plus and minus 0.5, about -6 dB, which is well above the -20 dB
        // trigger; everything before it is pure silence.
        return f < toneStart ? 0.0f : (float) ((f % 100) < 50 ? 16384 : -16384) / 32768.0f;
    });
    auto& in = input();
    in.setPropertyValue("trigger level", "-20");
    // 5 s are pumped but the take is applied as running from 2.0 to 4.0 s. The clip has to start
    // at 2.0 even though the file begins only where the trigger fired.
    takeThroughManager(500, 2.0, 2.0 + 2.0);

    ASSERT_EQ(track(0).getNumClips(), 1) << bubbles().join("\n").toCString();
    EXPECT_NEAR(track(0).getClip(0)->getStart(), 2.0, 1e-9);

    const auto samples = readFile(folder.getChildFile("take.aiff"));
    ASSERT_FALSE(samples.empty());
    // the first block written is the one where the tone begins
    const int firstBlock = (int) (toneStart / 441);
    const int intoBlock = (int) (toneStart - firstBlock * 441);
    for (int i = 0; i < intoBlock; ++i)
        ASSERT_EQ(samples[(size_t) i], 0.0f);
    EXPECT_EQ(samples[(size_t) intoBlock], 0.5f);
    // The 300 silent blocks are not written, which leaves 200 blocks, or 88200 frames.
    EXPECT_EQ(samples.size(), (size_t) (500 - firstBlock) * 441);
}

// The file is wider than the marked region, with half a second before it and 0.8 s after it, while
// the clip is cut to exactly 10 to 20 s.
TEST_F(WaveInputRecordingTest, PunchInWritesOnlyAroundTheMarkedRegionAndTrimsTheClip)
{
    headless.setInputGenerator(deviceId, 0, rampSample);
    edit->setMarkIn(10.0);
    edit->setMarkOut(20.0);
    edit->setRecordPunchInOut(true);
    input();

    const int blocks = (int) std::ceil(17.0 * rate / 441); // 5 s .. 22 s
    takeThroughManager(blocks, 5.0);

    const auto samples = readFile(folder.getChildFile("take.aiff"));
    // written: the blocks whose start lies in 9.5 .. 20.8
    const int firstBlock = (int) std::ceil((9.5 - 5.0) * rate / 441);
    const int lastBlock = (int) std::floor((20.8 - 5.0) * rate / 441);
    EXPECT_EQ(samples.size(), (size_t) (lastBlock - firstBlock + 1) * 441);

    ASSERT_EQ(track(0).getNumClips(), 1) << bubbles().join("\n").toCString();
    EXPECT_NEAR(track(0).getClip(0)->getStart(), 10.0, 1e-9);
    EXPECT_NEAR(track(0).getClip(0)->getEnd(), 20.0, 1e-9);
}

TEST_F(WaveInputRecordingTest, ShortAndUntriggeredTakesShowTheirMessageAndKeepNoClip)
{
    headless.setInputGenerator(deviceId, 0, [](int64_t) { return 0.0f; });
    auto& in = input();
    // A single block applied as 5 ms long, which is less than the 20 ms latency correction alone.
    takeThroughManager(1, 0.0, 0.005);
    EXPECT_EQ(track(0).getNumClips(), 0);
    EXPECT_EQ(window->getLastErrorBubbleText(),
              "The device \"" + in.getName() + "\"\nrecorded a zero-length file which won't be added to the edit");
    EXPECT_FALSE(folder.getChildFile("take.aiff").existsAsFile());

    auto& again = input();
    // The generator is still silent, so the -30 dB threshold can't be reached in the whole second
    // pumped. The message quotes the threshold with two decimals.
    again.setPropertyValue("trigger level", "-30");
    takeThroughManager(100);
    EXPECT_EQ(track(0).getNumClips(), 0);
    EXPECT_EQ(window->getLastErrorBubbleText(), "The device \"" + again.getName()
                                                    + "\"\nnever reached the trigger threshold set for recording "
                                                      "(-30.00 dB).");
}

TEST_F(WaveInputRecordingTest, PrepareErrorsAreShownAndEveryTakeIsDiscarded)
{
    auto& in = input();
    window->setEditScreenShowing(true);

    // a read-only project (its file is a folder)
    {
        ProjectPtr ro(new Project(folder));
        ro->setProjectId(0x5b3);
        auto item = testsupport::addTestItem(*ro, 1, "edit", "ro");
        auto e = std::make_unique<Edit>(item);
        auto xml = edittest::parse("<EDIT><TRACK name=\"Bass\"/></EDIT>");
        e->restoreFromXml(*xml);
        replaceEdit(std::move(e));
        ASSERT_TRUE(ro->isReadOnly());
        // The edit was just replaced, so the input is connected anew to a track of the read-only
        // project's edit.
        auto& roInput = input();
        EXPECT_EQ(roInput.prepareToRecord(0.0, rate, 441),
                  "The current project is read-only, so new clips can't be recorded into it!");
        roInput.discardRecording();
        // Lets go of the read-only project's edit before the block that made the project ends.
        replaceEdit(edittest::makeEdit());
    }

    makeProjectEdit();
    auto& in2 = input();
    struct Case
    {
        String pattern;
        String expected;
    };
    ASSERT_TRUE(folder.getChildFile("dir.aiff").createDirectory());
    ASSERT_TRUE(folder.getChildFile("dir.aiff/inside").replaceWithText("x"));
    const Case cases[] = {
        { folder.fullPath + "/missing/take",
          "The directory\n" + folder.fullPath + "/missing\ndoesn't exist or doesn't have write-access" },
    };
    for (const auto& c : cases)
    {
        in2.setPropertyValue("filename", c.pattern);
        EXPECT_EQ(in2.prepareToRecord(0.0, rate, 441), c.expected);
        in2.discardRecording();
    }
    (void) in;

    // through the manager: the alert shows the text, nothing plays, no file stays
    in2.setPropertyValue("filename", folder.fullPath + "/missing/take");
    AlertWindow::clearScriptedAlertsShown();
    // The key is queued before recording starts, so the alert is answered without a user.
    AlertWindow::queueScriptedKey(13);
    manager().startRecording(0.0);
    // One input that fails to prepare is enough to keep the manager from starting at all.
    EXPECT_FALSE(manager().isPlaying());
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Record Error");
    EXPECT_TRUE(AlertWindow::getScriptedAlertShown(0).message.startsWith("The directory\n"));
    AlertWindow::clearScriptedKeys();
}

// Passing no track stands for one deleted during the take. The audio must not be lost: the file
// stays, is added to the project, and a message tells the user.
TEST_F(WaveInputRecordingTest, ATakeWhoseTrackHasGoneIsKeptAsAProjectItem)
{
    headless.setInputGenerator(deviceId, 0, rampSample);
    auto& in = input();
    auto& dm = manager();
    dm.startRecording(0.0);
    pumpBlocks(50);
    dm.stopPlayingAndRecording();
    in.applyRecordingToEdit(nullptr, 0.0, 0.5, false, 0.0, 0.0, false);

    const File taken = folder.getChildFile("take.aiff");
    EXPECT_TRUE(taken.existsAsFile());
    EXPECT_NE(project->findItemForFile(taken), nullptr);
    EXPECT_TRUE(window->getLastErrorBubbleText().contains("had no track to record onto"));
}

TEST_F(WaveInputRecordingTest, RepeatedTakesReuseTheWritersPoolInsteadOfGrowingIt)
{
    headless.setInputGenerator(deviceId, 0, rampSample);
    auto& in = input();
    takeThroughManager(20);
    auto* writer = WaveInputRecordingThread::getInstance();
    ASSERT_NE(writer, nullptr);
    // The first take may allocate buffers; the size after it is the mark that later takes must not
    // exceed.
    const int afterFirstTake = writer->getPoolSize();
    ASSERT_GT(afterFirstTake, 0);

    // kept, discarded through the manager, and prepared then discarded alone
    takeThroughManager(20);
    takeThroughManager(20, 0.0, -1.0, true);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(in.prepareToRecord(0.0, rate, 441), "");
        in.discardRecording();
    }
    EXPECT_EQ(writer->getPoolSize(), afterFirstTake);
    // Only the two kept takes leave clips. Both cover the same time, and without the replace mode
    // neither removes the other.
    EXPECT_EQ(track(0).getNumClips(), 2);
}

TEST_F(WaveInputRecordingTest, DiscardingDeletesTheFile)
{
    headless.setInputGenerator(deviceId, 0, rampSample);
    input();
    // The -1.0 only keeps the default end time so that discard can be given.
    takeThroughManager(50, 0.0, -1.0, true);
    EXPECT_EQ(track(0).getNumClips(), 0);
    EXPECT_FALSE(folder.getChildFile("take.aiff").existsAsFile());
}

// The take must stop with 2 MB free and with none, but go on with 100 MB. A failed query counts as
// unknown, not as full, and must not stop a take either.
TEST_F(WaveInputRecordingTest, TheDiskWatchStopsATakeWhenTheDiskIsAlmostFull)
{
    struct Case
    {
        long long freeBytes; // negative: the query fails
        bool stops;
    };
    const Case cases[] = { { 2 * 1048576, true }, { 0, true }, { -1, false }, { 100 * 1048576, false } };

    for (const auto& c : cases)
    {
        headless.setInputGenerator(deviceId, 0, rampSample);
        auto& in = input();
        ASSERT_FALSE(in.isEndToEnd());
        transport().record();
        tick();
        ASSERT_TRUE(transport().isRecording());
        // Cleared for each case, so that a message left by an earlier one can't satisfy the check
        // below.
        window->clearErrorBubbleTexts();

        // Set only once recording is under way, so that the running watch is tested and not the
        // start.
        platform::posix::setFreeSpaceForTesting(c.freeBytes);
        pumpBlocks(2);
        pump.advance(31); // one 30 ms period
        EXPECT_EQ(transport().isRecording(), !c.stops) << c.freeBytes;
        EXPECT_EQ(bubbles().contains("Recording error - disk space is getting dangerously low!"), c.stops)
            << c.freeBytes;
        // The real free space is back before stopping, so finishing the take is not affected by
        // the faked figure.
        platform::posix::clearFreeSpaceForTesting();
        transport().stop(false, false);
        tick();
        // clear the takes away for the next case
        for (int i = track(0).getNumClips(); --i >= 0;)
            track(0).removeClip(track(0).getClip(i), false);
        OwningArray<File> found;
        folder.findChildFiles(found, false, false, "*");
        for (auto* f : found)
            (void) f->deleteFile();
        found.clear(true);
    }
}

TEST_F(WaveInputRecordingTest, ATakeAcrossAnOverloadedBlockStaysWhole)
{
    headless.setInputGenerator(deviceId, 0, rampSample);
    input();
    auto& dm = manager();
    dm.startRecording(0.0);
    pumpBlocks(50);
    // Makes the device report nearly full load for the block that follows, in the middle of the
    // take.
    dm.getAudioDevice()->setCpuLoadForTesting(0.99);
    pumpBlocks(1);
    pumpBlocks(49);
    dm.stopPlayingAndRecording();

    const File taken = folder.getChildFile("take.aiff");
    dm.getWaveInput(0)->applyRecordingToEdit(&track(0), 0.0, 100 * 441 / rate, false, 0.0, 0.0, false);
    const auto samples = readFile(taken);
    // All 100 blocks must be there, and the loop below checks that they follow on without a gap or
    // a repeat.
    ASSERT_EQ(samples.size(), (size_t) 100 * 441);
    const long long start = findStart(samples, 4410);
    ASSERT_GE(start, 0);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], rampSample(start + (long long) i)) << i;
}

TEST_F(WaveInputRecordingTest, AFailingDiskStopsTheTransportAndTheClipCoversOnlyWhatWasWritten)
{
    headless.setInputGenerator(deviceId, 0, rampSample);
    input();
    transport().record();
    tick();
    ASSERT_TRUE(transport().isRecording());

    {
        // The limit lasts only for this block, so the checks afterwards run without it.
        testsupport::FileSizeLimit limit(200000);
        ASSERT_TRUE(limit.isActive());
        pumpBlocks(200); // 352800 bytes of 16-bit stereo: past the limit
        for (int i = 0; i < 50 && transport().isRecording(); ++i)
        {
            // Draining the queue makes the writer meet the limit now instead of at some later
            // time. The thread is then restarted and the transport gets a tick to notice the
            // error; up to 50 rounds are allowed for this.
            WaveInputRecordingThread::getInstance()->stopAndWriteQueue();
            WaveInputRecordingThread::getInstance()->restartThread();
            tick();
        }
    }

    EXPECT_FALSE(transport().isRecording());
    EXPECT_TRUE(bubbles().join("\n").contains("Recording error - couldn't write to the file"))
        << bubbles().join("\n").toCString();
    ASSERT_EQ(track(0).getNumClips(), 1) << bubbles().join("\n").toCString();

    const File taken = folder.getChildFile("take.aiff");
    AudioFile af(taken, 0);
    EXPECT_GT(af.getLengthInSamples(), 0);
    // A 16-bit stereo frame takes 4 bytes, so at most 50000 frames fit under the limit.
    EXPECT_LE(af.getLengthInSamples() * 4, 200000);
    // The clip must end within the audio that reached the disk, not at the length that was pumped;
    // the small margin allows for rounding.
    EXPECT_LE(track(0).getClip(0)->getLength() + track(0).getClip(0)->getOffset(), af.getLength() + 1e-9);
}

TEST_F(WaveInputRecordingTest, FourInputsRecordingAndMonitoringAllocateNothingOnTheAudioThread)
{
    // enable all four stereo inputs (each change restarts the audio device)
    for (int i = 1; i < 4; ++i)
        manager().getWaveInput(i)->setEnabled(true);
    pump.advance(300);
    ASSERT_EQ(manager().getNumWaveInputs(), 4);

    for (int i = 0; i < 4; ++i)
    {
        headless.setInputGenerator(deviceId, 2 * i, rampSample);
        // Inputs 0 and 2 go to Bass, 1 and 3 to Keys, each with its own file name from take0_ to
        // take3_.
        auto& in = input(i, i % 2, (std::string("take") + std::to_string(i) + "_").c_str());
        in.setPropertyValue("enable end-to-end", "1");
        pump.advance(300);
    }

    transport().record();
    tick();
    ASSERT_TRUE(transport().isRecording());
    // Some blocks run before counting, so that first-time work is not measured.
    pumpBlocks(20);
    int monitored = 0;
    for (int i = 0; i < 4; ++i)
        monitored += manager().getWaveInput(i)->getNumLiveNodes();
    EXPECT_EQ(monitored, 4);

    // The writer holds every disk write until the audio side is done: the
    // audio thread never waits for it.
    std::atomic<bool> open { false };
    // The hook refers to the local flag, so the flag has to outlive every write made while the
    // hook is set.
    WaveInputRecordingThread::setBeforeWriteHookForTesting([&open] {
        while (!open.load())
            std::this_thread::yield();
    });

    {
        testsupport::AllocationCounter counter;
        // Pumped directly, because pumpAtDevicePace would wait for the writer that is being held
        // here.
        pumpBlocks(2000);
        // A non-fatal check, so a failure still reaches the line that frees the writer.
        EXPECT_EQ(counter.allocations(), 0u);
    }

    // Must come before the stop, since finishing the takes needs the writer to run again.
    open = true;
    transport().stop(false, false);
    tick();
    EXPECT_EQ(track(0).getNumClips() + track(1).getNumClips(), 4) << bubbles().join("\n").toCString();
}

TEST_F(WaveInputRecordingTest, AMonitoredInputAppearsInTheSameCallbacksOutputExactly)
{
    headless.setInputGenerator(deviceId, 0, rampSample);
    auto& in = input();
    in.setPropertyValue("enable end-to-end", "1");
    // Keeps the input from recording, so that the test deals with monitoring alone.
    in.setPropertyValue("record mode", "don't make recordings from this device");
    pump.advance(300);
    headless.captureOutput(deviceId, 44100);
    transport().play();
    tick();
    pumpBlocks(50);

    const auto out = headless.getCapturedOutput(deviceId, 0);
    ASSERT_GE(out.size(), (size_t) 441 * 10);
    // the device frame of each captured output frame is the input frame of the same callback
    const size_t captured = out.size();
    // The capture ends with the last block run, so its first frame is found by counting back: 60
    // blocks run and 22050 frames captured would give 26460 - 22050 = 4410.
    const long long firstFrame = headless.getBlocksRun(deviceId) * 441 - (long long) captured;
    // through the master volume, as everything the edit plays
    float masterLeft = 0.0f, masterRight = 0.0f;
    auto* master = edit->getMasterVolume();
    panVolumeToGains(master->getVolumeSliderPos(), masterLeft, masterRight, master->getPan());
    int mismatches = 0;
    // Only the last ten blocks are compared, which leaves out the time in which playback started
    // up.
    for (size_t i = captured - 441 * 10; i < captured; ++i)
        if (out[i] != rampSample(firstFrame + (long long) i) * masterLeft && ++mismatches < 4)
            ADD_FAILURE() << i << ": " << out[i] << " vs " << rampSample(firstFrame + (long long) i) * masterLeft;
    EXPECT_EQ(mismatches, 0);
}

TEST_F(WaveInputRecordingTest, TreatingAPairAsTwoInputsRebuildsTheDevicesThroughTheManager)
{
    auto& dm = manager();
    const int before = dm.getNumWaveInputs();
    ASSERT_TRUE(dm.getWaveInput(0)->isStereo());
    // The device is selected on purpose: the rebuild replaces it, and the selection must not keep
    // the old one.
    window->select(dm.getWaveInput(0), false);

    dm.getWaveInput(0)->setPropertyValue("treat as stereo channel pair", "0");
    pump.advance(300);

    // One stereo pair gives way to two mono inputs on channels 0 and 1, so the count rises by one.
    // Devices are fetched from the manager again each time, as the earlier ones are gone after a
    // rebuild.
    EXPECT_EQ(dm.getNumWaveInputs(), before + 1);
    EXPECT_FALSE(dm.getWaveInput(0)->isStereo());
    EXPECT_FALSE(dm.getWaveInput(1)->isStereo());
    EXPECT_EQ(dm.getWaveInput(0)->getLeftChannel(), 0);
    EXPECT_EQ(dm.getWaveInput(1)->getLeftChannel(), 1);
    EXPECT_EQ(window->getNumSelected(), 0);

    // Set on the second half of the pair, which shows that either half can join the two again.
    dm.getWaveInput(1)->setPropertyValue("treat as stereo channel pair", "1");
    pump.advance(300);
    EXPECT_EQ(dm.getNumWaveInputs(), before);
    EXPECT_TRUE(dm.getWaveInput(0)->isStereo());
}
