// Frozen tracks against the headless device manager: one freeze file per
// output of all its frozen tracks, files that follow the frozen set, a frozen
// edit that plays as it did before, and the start-up clean-up.

#include "model/ProjectManager.h"
#include "tests/model/RendererTestSupport.h"
#include "tests/playback/TransportTestSupport.h"
#include "wave/AudioFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
constexpr double rate = 44100.0;

/** Two stereo outputs ("output 1 + 2", "output 3 + 4") and an edit of quiet
    files, one track each, played by the transport. */
class FrozenTracksTest : public transporttest::TransportTest
{
protected:
    void SetUp() override
    {
        devicetest::DeviceTest::SetUp();
        setDefaultSettings();
        TempDirectory::resetInstanceForTesting();
        deviceId = addDevice("Card", { 4 });
        manager();
        window = std::make_unique<MainWindow>();
        edit = edittest::makeEdit();
        edit->updateLength();
        window->setCurrentEdit(edit.get());
        transport().setEdit(edit.get());
        pump.advance(300);
        window->clearErrorBubbleTexts();
    }

    void TearDown() override
    {
        project = nullptr;
        transporttest::TransportTest::TearDown();
        TempDirectory::resetInstanceForTesting();
    }

    void loadFixture(int numFiles, double seconds)
    {
        const std::string folder = home.file("mix");
        ASSERT_TRUE(File(folder.c_str()).createDirectory());
        files = testsupport::writeQuietWavFiles(folder, numFiles, seconds, rate);
        project = testsupport::makeTestProject(0x3c9, "freeze");
        for (int i = 0; i < numFiles; ++i)
        {
            testsupport::addTestItem(*project, 1 + i, "wave", String("quiet ") + String(i + 1),
                                     files.paths[(size_t) i].c_str());
            sources.push_back(testsupport::quietFileSamples(i, files.numFrames, rate));
        }
        std::string text = testsupport::makeWaveEditText(numFiles, seconds, 0x3c9, 1);
        text.replace(0, 6, "<EDIT mediaId=\"3c9/40\">");
        replaceEdit(edittest::makeEdit(text.c_str()));

        // every source in the cache, which this fixture's thread does not serve
        for (auto& path : files.paths)
            loadWholeFile(AudioFile(File(path.c_str()), 0));
    }

    int firstSoundFrame() const
    {
        int i = 0;
        while (i < files.numFrames && mixOf({ 0, 1, 2, 3 }, 0, i) == 0.0f)
            ++i;
        return i;
    }

    /** The edit's master volume gain on a channel: playback goes through it. */
    float masterGain(int channel) const
    {
        float left = 0.0f, right = 0.0f;
        auto* master = edit->getMasterVolume();
        panVolumeToGains(master->getVolumeSliderPos(), left, right, master->getPan());
        return channel == 0 ? left : right;
    }

    float mixOf(const std::vector<int>& tracks, int channel, int frame) const
    {
        float sum = 0.0f;
        if (frame < 0 || frame >= files.numFrames)
            return 0.0f;
        for (int t : tracks)
            sum += (float) sources[(size_t) t][(size_t) frame * 2 + (size_t) channel] / 32768.0f;
        return sum;
    }

    int freezeFileCount() const
    {
        OwningArray<File> found;
        edit->getFreezeFiles(found);
        const int n = found.size();
        found.clear(true);
        return n;
    }

    OutputDevice* output(int index) const { return DeviceManager::getInstance()->getWaveOutput(index); }

    File freezeFileOf(int outputIndex) const { return edit->getFreezeFile(output(outputIndex)->getDeviceId()); }

    /** The update the freeze button asks for, run. */
    void freeze(std::initializer_list<int> tracks, bool frozen)
    {
        for (int t : tracks)
            edit->getTrack(t)->setFrozen(frozen);
        pump.dispatchPending();
        ASSERT_FALSE(edit->isFrozenTrackUpdatePending());
    }

    /** Whether the file holds exactly the mix of those tracks. */
    void expectFileHolds(const File& f, const std::vector<int>& tracks)
    {
        const auto s = rendertest::readSamples(f);
        ASSERT_EQ(s.channels.size(), 2u) << f.getFileName();
        ASSERT_GE(s.numFrames(), files.numFrames);
        int mismatches = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < s.numFrames(); ++i)
                if (s.channels[(size_t) c][(size_t) i] != mixOf(tracks, c, i) && ++mismatches < 5)
                    ADD_FAILURE() << f.getFileName() << " channel " << c << " frame " << i;
        EXPECT_EQ(mismatches, 0);
    }

    /** Plays from the start and gives the captured left channel from its first sound. */
    std::vector<float> playCapture(int frames)
    {
        edit->setCursorPosition(0.0, false);
        headless.captureOutput(deviceId, frames * 2);
        tick(); // the graphs the last change asked for
        transport().play();
        tick();
        for (int blocks = 0; (int) headless.getCapturedOutput(deviceId, 0).size() < frames && blocks < frames; ++blocks)
        {
            pumpBlocks(1);
            while (cache().getNumQueuedClientsForTesting() > 0)
                cache().runOnePass();
        }
        transport().stop(false, false);
        tick();

        auto captured = headless.getCapturedOutput(deviceId, 0);
        size_t first = 0;
        while (first < captured.size() && captured[first] == 0.0f)
            ++first;
        return std::vector<float>(captured.begin() + (long) first, captured.end());
    }

    ProjectPtr project;
    testsupport::QuietWavFiles files;
    std::vector<std::vector<std::int16_t>> sources;
};
} // namespace

TEST_F(FrozenTracksTest, EachOutputGetsOneFileOfAllItsFrozenTracks)
{
    loadFixture(3, 1.0);
    edit->getTrack(2)->getOutput().setOutputByName("output 3 + 4", false);

    freeze({ 0 }, true);
    const File first(freezeFileOf(0));
    EXPECT_EQ(first.getFileName(), "freeze_" + edit->getMediaId().toString().replaceChar('/', '-') + "_"
                                       + output(0)->getDeviceId() + ".freeze");
    EXPECT_EQ(first.getParentDirectory(), TempDirectory::getInstance()->getDirectory());
    ASSERT_TRUE(first.existsAsFile());
    {
        AudioFile audio(first, 0);
        EXPECT_EQ(audio.getSampleRate(), 44100.0);
        EXPECT_TRUE(audio.isFloatingPoint());
        // the region runs 5 s past the material
        EXPECT_NEAR(audio.getLength(), 6.0, 0.01);
    }
    expectFileHolds(first, { 0 });
    EXPECT_EQ(freezeFileCount(), 1);

    // a second track on the same output: one file of both
    freeze({ 1 }, true);
    expectFileHolds(first, { 0, 1 });
    EXPECT_EQ(freezeFileCount(), 1);

    // a track on the other output: that output's own file
    freeze({ 2 }, true);
    EXPECT_EQ(freezeFileCount(), 2);
    expectFileHolds(freezeFileOf(1), { 2 });
    expectFileHolds(first, { 0, 1 });

    // unfreezing them all leaves no file
    freeze({ 0, 1 }, false);
    EXPECT_EQ(freezeFileCount(), 1);
    freeze({ 2 }, false);
    EXPECT_EQ(freezeFileCount(), 0);
}

TEST_F(FrozenTracksTest, TracksOfMonoFilesFreezeIntoAMonoFile)
{
    const File mono(home.file("mono.wav").c_str());
    wavetests::Channels one(1, std::vector<int>(22050));
    for (int i = 0; i < 22050; ++i)
        one[0][(size_t) i] = (int) ((unsigned) ((i % 200) - 100) << 16);
    ASSERT_TRUE(wavetests::writeAudio(mono, formats().getWavFormat(), 16, rate, one));
    project = testsupport::makeTestProject(0x3ca, "mono");
    testsupport::addTestItem(*project, 1, "wave", "mono", mono.fullPath);
    replaceEdit(edittest::makeEdit("<EDIT mediaId=\"3ca/40\"><TRACK><CLIP type=\"wave\" name=\"m\" start=\"0\" "
                                   "length=\"0.5\" offset=\"0\" source=\"3ca/1\"/></TRACK></EDIT>"));
    loadWholeFile(AudioFile(mono, 0));

    freeze({ 0 }, true);
    const auto s = rendertest::readSamples(freezeFileOf(0));
    ASSERT_EQ(s.channels.size(), 1u);
    EXPECT_EQ(s.channels[0][150], 50.0f / 32768.0f);
}

TEST_F(FrozenTracksTest, AFrozenEditPlaysTheSameSamplesAsBefore)
{
    loadFixture(4, 1.0);
    const int frames = 30000;

    const auto unfrozen = playCapture(frames);
    ASSERT_GE((int) unfrozen.size(), frames / 2);

    freeze({ 0, 1, 2, 3 }, true);
    ASSERT_TRUE(freezeFileOf(0).existsAsFile());
    loadWholeFile(AudioFile(freezeFileOf(0), 0));
    const auto frozen = playCapture(frames);
    ASSERT_GE((int) frozen.size(), frames / 2);

    const size_t n = std::min(unfrozen.size(), frozen.size());
    int mismatches = 0;
    for (size_t i = 0; i < n; ++i)
        if (unfrozen[i] != frozen[i] && ++mismatches < 5)
            ADD_FAILURE() << "frame " << i << ": " << frozen[i] << " frozen, " << unfrozen[i] << " before";
    EXPECT_EQ(mismatches, 0);
    // and both are the mix itself through the master volume
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(frozen[i], mixOf({ 0, 1, 2, 3 }, 0, (int) i + firstSoundFrame()) * masterGain(0)) << i;
}

TEST_F(FrozenTracksTest, LoadedEditsKeepTheirFrozenTracksOnlyWithTheirFiles)
{
    loadFixture(2, 1.0);
    freeze({ 0 }, true);
    std::unique_ptr<XmlElement> saved(edit->createXml());
    const String text(edittest::toText(*saved));

    // the files are there: the track stays frozen
    replaceEdit(edittest::makeEdit(text.toCString()));
    EXPECT_TRUE(edit->getTrack(0)->isFrozen());
    EXPECT_EQ(freezeFileCount(), 1);

    // the output device is gone: the file names a device nobody has
    const File moved(TempDirectory::getInstance()->getChildFile("freeze_3c9-40_abc123.freeze"));
    ASSERT_TRUE(freezeFileOf(0).moveFileTo(moved));
    replaceEdit(edittest::makeEdit(text.toCString()));
    EXPECT_FALSE(edit->getTrack(0)->isFrozen());
    EXPECT_EQ(freezeFileCount(), 0);

    // no files at all
    replaceEdit(edittest::makeEdit(text.toCString()));
    EXPECT_FALSE(edit->getTrack(0)->isFrozen());
}

TEST_F(FrozenTracksTest, APastedFrozenTrackComesInUnfrozenAndIsHeard)
{
    loadFixture(2, 1.0);
    freeze({ 0 }, true);
    const auto before = playCapture(20000);
    ASSERT_GE((int) before.size(), 2000);

    // the frozen track copied and pasted below the others
    XmlElement trackSet("TRACKSET");
    trackSet.appendChild(edit->getTrack(0)->createXml());
    ASSERT_TRUE(trackSet.getFirstChild()->getAttributeBool("frozen", false));
    const int count = edit->getNumTracks();
    edit->insertTracksFromXml(trackSet, count);
    ASSERT_EQ(edit->getNumTracks(), count + 1);
    EXPECT_FALSE(edit->getTrack(count)->isFrozen());
    EXPECT_TRUE(edit->getTrack(0)->isFrozen()) << "the original keeps its freeze file";
    // and the paste renders nothing again (that would stop the transport)
    EXPECT_FALSE(edit->isFrozenTrackUpdatePending());
    pump.dispatchPending();

    // the copy plays its clips: track 0 is heard twice, through its file and through the copy
    const auto after = playCapture(20000);
    ASSERT_GE((int) after.size(), 2000);
    int first = 0;
    while (first < files.numFrames && mixOf({ 0, 0, 1 }, 0, first) == 0.0f)
        ++first;
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(after[i], mixOf({ 0, 0, 1 }, 0, (int) i + first) * masterGain(0)) << i;
}

TEST_F(FrozenTracksTest, StartUpDeletesTheWaveFreezeFilesOfEditsNoLongerLoaded)
{
    project = testsupport::makeTestProject(0x3cb, "alive");
    testsupport::addTestItem(*project, 0x21, "edit", "alive");
    auto* temp = TempDirectory::getInstance();

    struct Case
    {
        const char* name;
        bool kept;
    };
    const Case cases[] = {
        { "freeze_3cc-21_1a2b.wav", false },                                         // its project is gone
        { "freeze_3cb-21_1a2b.wav", true },                                          // a loaded edit's
        { "freeze_3cc-21_1a2b.freeze", true }, { "freeze_nonsense_1a2b.wav", true }, // no id in it
        { "freeze_3cc-0_1a2b.wav", true },                                           // no valid id
    };
    for (const auto& c : cases)
        ASSERT_TRUE(temp->getChildFile(c.name).replaceWithText("x")) << c.name;

    Edit::deleteStaleFreezeFiles();
    for (const auto& c : cases)
        EXPECT_EQ(temp->getChildFile(c.name).exists(), c.kept) << c.name;
}

TEST_F(FrozenTracksTest, DeletingAFrozenTrackOrAClipOfOneWhilePlayingReadsNothingFreed)
{
    // Blocks run between each edit and the rebuild that follows it, while the
    // graph of the moment plays the freeze file behind the tracks' nodes.
    loadFixture(4, 2.0);
    freeze({ 0, 1, 2, 3 }, true);
    ASSERT_TRUE(freezeFileOf(0).existsAsFile());
    loadWholeFile(AudioFile(freezeFileOf(0), 0));

    headless.captureOutput(deviceId, 4 * 44100);
    tick();
    transport().play();
    tick();
    auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            pumpBlocks(1);
            while (cache().getNumQueuedClientsForTesting() > 0)
                cache().runOnePass();
        }
    };
    play(20);

    // a clip of a frozen track, freed once no undo step keeps it
    auto* track = edit->getTrack(0);
    track->removeClip(track->getClip(0), true);
    edit->getUndoManager().clearUndoHistory();
    play(10);
    tick();
    play(10);

    // a frozen track, freed the same way (the last one: the freeze file's
    // player is built behind it)
    ASSERT_TRUE(edit->deleteTrack(edit->getTrack(edit->getNumTracks() - 1), false));
    edit->getUndoManager().clearUndoHistory();
    play(10);
    tick();
    play(10);

    transport().stop(false, false);
    tick();
    const auto captured = headless.getCapturedOutput(deviceId, 0);
    EXPECT_GT(captured.size(), 0u);
    EXPECT_TRUE(std::all_of(captured.begin(), captured.end(), [](float s) { return std::isfinite(s); }));
}
