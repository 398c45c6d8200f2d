// An edit file of wave clips played from the transport through the pumped
// headless device, checked sample for sample against a mix made here from
// the sources.

#include "filters/FilterManager.h"
#include "tests/playback/TransportTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestProjects.h"
#include "tests/support/WaveEditFixtures.h"
#include "wave/AudioFile.h"
#include "wave/WaveAudioClip.h"

#include <algorithm>
#include <cmath>

using namespace transporttest;

namespace
{
constexpr int projectId = 0x3c1;
constexpr double rate = 44100.0;

class TransportEndToEndTest : public TransportTest
{
protected:
    void TearDown() override
    {
        replaceEdit(edittest::makeEdit());
        project = nullptr;
        TransportTest::TearDown();
    }

    /** Writes the files, registers them as items, loads the edit (with the
        given attributes added to the second clip) and primes the cache; a
        cold start keeps no copy of the sources to compare with either. */
    void loadFixture(int numFiles, double seconds, const std::string& secondClipAttributes = {},
                     bool primeTheCache = true)
    {
        const std::string folder = home.file("mix");
        ASSERT_TRUE(VOKA::File(folder.c_str()).createDirectory());
        files = testsupport::writeQuietWavFiles(folder, numFiles, seconds, rate);
        project = testsupport::makeTestProject(projectId, "mix");

        for (int i = 0; i < numFiles; ++i)
        {
            ASSERT_FALSE(files.paths[(size_t) i].empty());
            testsupport::addTestItem(*project, 1 + i, "wave", VOKA::String("quiet ") + VOKA::String(i + 1),
                                     files.paths[(size_t) i].c_str());
            if (primeTheCache)
                sources.push_back(testsupport::quietFileSamples(i, files.numFrames, rate));
        }

        std::string text = testsupport::makeWaveEditText(numFiles, seconds, projectId, 1);
        if (!secondClipAttributes.empty())
        {
            const std::string clip2 = "name=\"quiet 2\"";
            text.replace(text.find(clip2), clip2.size(), clip2 + " " + secondClipAttributes);
        }
        replaceEdit(edittest::makeEdit(text.c_str()));
        ASSERT_EQ(edit->getNumTracks(), numFiles);

        if (primeTheCache)
            for (auto& path : files.paths)
                loadWholeFile(AudioFile(VOKA::File(path.c_str()), 0));
    }

    /** The master volume's gain on a channel. */
    float masterGainOf(int channel) const
    {
        float left = 0.0f, right = 0.0f;
        auto* master = edit->getMasterVolume();
        panVolumeToGains(master->getVolumeSliderPos(), left, right, master->getPan());
        return channel == 0 ? left : right;
    }

    /** The sum of the sources' samples at a frame, with a gain per track,
        through the master volume. */
    float mixAt(int channel, int frame, const std::vector<float>& gains = {}) const
    {
        const float masterGain = masterGainOf(channel);
        float sum = 0.0f;
        for (size_t t = 0; t < sources.size(); ++t)
        {
            if (frame < 0 || frame >= files.numFrames)
                continue;
            const float g = t < gains.size() ? gains[t] : 1.0f;
            sum += g * (float) sources[t][(size_t) frame * 2 + (size_t) channel] / 32768.0f;
        }
        return sum * masterGain;
    }

    /** Pumps blocks (serving the cache between them) until n frames more are captured. */
    void playFrames(int n)
    {
        const size_t target = headless.getCapturedOutput(deviceId, 0).size() + (size_t) n;
        for (int blocks = 0; headless.getCapturedOutput(deviceId, 0).size() < target; ++blocks)
        {
            ASSERT_LT(blocks, n) << "the capture stopped growing";
            pumpBlocks(1);
            while (cache().getNumQueuedClientsForTesting() > 0)
                cache().runOnePass();
        }
    }

    /** Where the played audio starts in the capture: the first sample that is not silent. */
    static size_t firstSound(const std::vector<float>& captured)
    {
        for (size_t i = 0; i < captured.size(); ++i)
            if (captured[i] != 0.0f)
                return i;
        return captured.size();
    }

    static size_t firstSoundOfMix(const TransportEndToEndTest& t)
    {
        int i = 0;
        while (t.mixAt(0, i) == 0.0f)
            ++i;
        return (size_t) i;
    }

    ProjectPtr project;
    testsupport::QuietWavFiles files;
    std::vector<std::vector<std::int16_t>> sources;
};
} // namespace

TEST_F(TransportEndToEndTest, FourTracksPlaySampleForSampleFromTheTransport)
{
    loadFixture(4, 1.0);
    headless.captureOutput(deviceId, 44100);
    transport().play();
    playFrames(30000);
    tick();
    playFrames(8192);

    for (int c = 0; c < 2; ++c)
    {
        const auto captured = headless.getCapturedOutput(deviceId, c);
        const size_t start = firstSound(headless.getCapturedOutput(deviceId, 0)) - firstSoundOfMix(*this);
        ASSERT_LT(start, captured.size());
        int mismatches = 0;
        for (size_t i = start; i < captured.size() && (int) (i - start) < files.numFrames; ++i)
            if (captured[i] != mixAt(c, (int) (i - start)) && ++mismatches < 5)
                ADD_FAILURE() << "channel " << c << " frame " << (i - start) << ": " << captured[i] << " vs "
                              << mixAt(c, (int) (i - start));
        EXPECT_EQ(mismatches, 0);
    }
}

// Starting to play counts as a jump for each track's play-head node, which
// fades its first min(64, block / 2) samples in from silence; from there on
// the loop is exact, wraps included (no wrap is faded).
TEST_F(TransportEndToEndTest, LoopPlaybackWrapsAtTheLoopEndExactly)
{
    loadFixture(4, 1.0);
    const int markIn = 8820, markOut = 35280; // 0.2 s and 0.8 s
    const int loopLength = markOut - markIn;
    edit->setMarkIn(markIn / rate);
    edit->setMarkOut(markOut / rate);
    edit->setLoopPlayback(true);
    edit->setCursorPosition(markIn / rate, false);

    headless.captureOutput(deviceId, 120000);
    transport().play();
    ASSERT_TRUE(transport().isPlaying());
    playFrames(4 * loopLength);

    const int ramp = std::min(64, DeviceManager::getInstance()->getBlockSize() / 2);
    ASSERT_GT(ramp, 0);

    for (int c = 0; c < 2; ++c)
    {
        // the first block played starts at the mark-in
        const auto captured = headless.getCapturedOutput(deviceId, c);
        ASSERT_GE(captured.size(), (size_t) (3 * loopLength + ramp));

        int mismatches = 0;
        double a = 0.0;
        for (int i = 0; i < 3 * loopLength + ramp; ++i)
        {
            const int frame = markIn + i % loopLength;
            float expected = mixAt(c, frame);
            if (i < ramp)
            {
                // each track fades on its own before the mix adds them
                expected = 0.0f;
                for (size_t t = 0; t < sources.size(); ++t)
                    expected += (float) ((float) sources[t][(size_t) frame * 2 + (size_t) c] / 32768.0f * a);
                expected *= masterGainOf(c);
                a += 1.0 / ramp;
            }
            if (captured[(size_t) i] != expected && ++mismatches < 5)
                ADD_FAILURE() << "channel " << c << " at " << i << " (frame " << frame << "): " << captured[(size_t) i]
                              << " vs " << expected;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(TransportEndToEndTest, MutingATrackSilencesItFromTheNextBlock)
{
    loadFixture(4, 1.0);
    headless.captureOutput(deviceId, 44100);
    transport().play();
    playFrames(10000);

    const auto before = headless.getCapturedOutput(deviceId, 0);
    const size_t start = firstSound(before) - firstSoundOfMix(*this);
    const size_t mutedFrom = before.size();
    edit->getTrack(2)->setMute(true);
    playFrames(10000);

    const auto captured = headless.getCapturedOutput(deviceId, 0);
    const std::vector<float> withoutThird = { 1.0f, 1.0f, 0.0f, 1.0f };
    int mismatches = 0;
    for (size_t i = start; i < captured.size(); ++i)
    {
        const int frame = (int) (i - start);
        const float expected = i < mutedFrom ? mixAt(0, frame) : mixAt(0, frame, withoutThird);
        if (captured[i] != expected && ++mismatches < 5)
            ADD_FAILURE() << "at " << frame << (i < mutedFrom ? " before" : " after") << " muting: " << captured[i]
                          << " vs " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(TransportEndToEndTest, ThirtyTwoFilesPlayWithoutAllocatingOnTheAudioThread)
{
    audio().setLatencyMs(256.0 / 44.1);
    pump.advance(100);
    ASSERT_EQ(DeviceManager::getInstance()->getBlockSize(), 256);
    loadFixture(32, 5.0);
    transport().play();
    for (int i = 0; i < 50; ++i) // warm-up
    {
        pumpBlocks(1);
        while (cache().getNumQueuedClientsForTesting() > 0)
            cache().runOnePass();
    }

    testsupport::AllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
        pumpBlocks(1);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_TRUE(transport().isPlaying());
}

TEST_F(TransportEndToEndTest, DeletingAClipOrUndoingItsInsertionWhilePlayingReadsNothingFreed)
{
    // Blocks run between each edit and the rebuild of the graph that follows
    // it: the graph of the moment still holds the freed clip's node.
    loadFixture(4, 2.0);
    headless.captureOutput(deviceId, 4 * 44100);
    transport().play();
    playFrames(8192);
    tick();
    playFrames(8192);

    auto* track = edit->getTrack(1);
    ASSERT_EQ(track->getNumClips(), 1);
    auto* clip = dynamic_cast<WaveAudioClip*>(track->getClip(0));
    ASSERT_NE(clip, nullptr);
    clip->setGainDb(-6.0f, false);
    playFrames(4096);

    // deleted, and freed once no undo step keeps it
    track->removeClip(clip, true);
    EXPECT_EQ(track->getNumClips(), 0);
    edit->getUndoManager().clearUndoHistory();
    playFrames(4096); // before the rebuild
    tick();
    playFrames(4096); // after it

    // inserted, played, and the insertion undone
    Clip* inserted =
        edit->getTrack(2)->insertNewClip("again", "wave", 0.5, 1.0, 0.0, MediaId(1, projectId), false, false, nullptr);
    ASSERT_NE(dynamic_cast<WaveAudioClip*>(inserted), nullptr);
    dynamic_cast<WaveAudioClip*>(inserted)->setPan(0.5f, false);
    tick();
    playFrames(4096);
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(edit->getTrack(2)->getNumClips(), 1);
    playFrames(4096); // before the rebuild
    tick();
    playFrames(4096);

    const auto captured = headless.getCapturedOutput(deviceId, 0);
    EXPECT_TRUE(std::all_of(captured.begin(), captured.end(), [](float s) { return std::isfinite(s); }));
    EXPECT_GT(captured.size(), 40000u);
}

TEST_F(TransportEndToEndTest, DeletingATrackAndUndoingItWhilePlayingReadsNothingFreed)
{
    loadFixture(4, 2.0);
    headless.captureOutput(deviceId, 4 * 44100);
    transport().play();
    playFrames(8192);
    tick();
    playFrames(8192);

    ASSERT_FALSE(edit->deleteTrack(edit->getTrack(1), true)); // through the undo manager
    ASSERT_EQ(edit->getNumTracks(), 3);
    playFrames(4096); // before the rebuild
    tick();
    playFrames(4096); // after it

    ASSERT_TRUE(edit->getUndoManager().undo());
    ASSERT_EQ(edit->getNumTracks(), 4);
    playFrames(4096);
    tick();
    playFrames(4096);

    ASSERT_TRUE(edit->deleteTrack(edit->getTrack(2), false));
    playFrames(4096);
    tick();
    playFrames(4096);

    const auto captured = headless.getCapturedOutput(deviceId, 0);
    EXPECT_TRUE(std::all_of(captured.begin(), captured.end(), [](float s) { return std::isfinite(s); }));
}

TEST_F(TransportEndToEndTest, RemovingAFilterFromATrackWhilePlayingReadsNothingFreed)
{
    // The graph's filter node holds its filter until the rebuild swaps it out.
    loadFixture(4, 2.0);
    headless.captureOutput(deviceId, 4 * 44100);
    auto& filters = edit->getTrack(1)->getFilterList();
    const int before = filters.size();
    filters.insertFilter(FilterManager::createNewFilter("volume"), 0, true);
    ASSERT_EQ(filters.size(), before + 1);
    transport().play();
    playFrames(8192);
    tick();
    playFrames(8192);

    filters.removeFilter(0, true);
    edit->getUndoManager().clearUndoHistory();
    ASSERT_EQ(filters.size(), before);
    playFrames(4096); // before the rebuild
    tick();
    playFrames(4096); // after it

    const auto captured = headless.getCapturedOutput(deviceId, 0);
    EXPECT_TRUE(std::all_of(captured.begin(), captured.end(), [](float s) { return std::isfinite(s); }));
}
//==============================================================================
// Looped tracks at the default cache size, each file longer than its share of
// the pool, played from a cold cache. The cache is served as its thread serves
// it, two passes (each at most a block per stream) per 5.8 ms block, but in
// step with the device: a real thread's pace on a test machine running many
// tests at once is not something a test can count on.
namespace
{
class LoopedTracksTest : public TransportEndToEndTest, public ::testing::WithParamInterface<int>
{};
} // namespace

TEST_P(LoopedTracksTest, PlayWithoutASilentBlockOrAMissAtTheDefaultCacheSize)
{
    const int numTracks = GetParam();
    cache().setCacheSize(64);
    ASSERT_EQ(cache().getNumBlocks(), 512);
    audio().setLatencyMs(256.0 / 44.1);
    pump.advance(100);
    const int blockSize = DeviceManager::getInstance()->getBlockSize();
    ASSERT_EQ(blockSize, 256);

    // 3 s files looped over their first 1.5 s: 64 of them need more blocks than the pool has
    loadFixture(numTracks, 3.0, {}, false);
    edit->setMarkIn(0.0);
    edit->setMarkOut(1.5);
    edit->setLoopPlayback(true);

    const int numBlocks = (int) (2.0 * rate / blockSize); // past the wrap
    headless.captureOutput(deviceId, (numBlocks + 1) * blockSize);
    transport().play();
    ASSERT_TRUE(transport().isPlaying());

    std::vector<bool> missed;
    for (int b = 0; b < numBlocks; ++b)
    {
        pumpBlocks(1);
        missed.push_back(cache().getAndClearMissedFlag(true));
        for (int pass = 0; pass < 2; ++pass)
            cache().runOnePass();
    }
    EXPECT_TRUE(transport().isPlaying());

    const auto left = headless.getCapturedOutput(deviceId, 0);
    const auto right = headless.getCapturedOutput(deviceId, 1);
    ASSERT_EQ(left.size(), (size_t) numBlocks * (size_t) blockSize);
    const size_t firstBlock = firstSound(left) / (size_t) blockSize;
    ASSERT_LT(firstBlock, 10u) << "playing started late";

    // after the first half second
    int silentBlocks = 0, missedBlocks = 0;
    for (size_t b = firstBlock + (size_t) (0.5 * rate / blockSize); b < (size_t) numBlocks; ++b)
    {
        bool silent = true;
        for (size_t i = b * (size_t) blockSize; i < (b + 1) * (size_t) blockSize && silent; ++i)
            silent = left[i] == 0.0f && right[i] == 0.0f;
        silentBlocks += silent ? 1 : 0;
        missedBlocks += missed[b] ? 1 : 0;
    }
    EXPECT_EQ(silentBlocks, 0);
    EXPECT_EQ(missedBlocks, 0);
}

INSTANTIATE_TEST_SUITE_P(ThirtyTwoAndSixtyFour, LoopedTracksTest, ::testing::Values(32, 64));
