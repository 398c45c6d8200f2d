// The preview player auditioning a wave clip's source through the pumped
// headless device, with the transport it suspends and restarts.

#include "playback/AudioPreviewPlayer.h"
#include "tests/playback/TransportTestSupport.h"
#include "tests/support/TestProjects.h"
#include "tests/support/WaveEditFixtures.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/TrackComponentHolder.h"
#include "wave/AudioFile.h"
#include "wave/WaveAudioClip.h"

#include <algorithm>
#include <cmath>

using namespace transporttest;

namespace
{
// The project and the edit text that refers to its items are both built with this id, so that the
// clips find their sources through the project.
constexpr int projectId = 0x3c2;
constexpr double rate = 44100.0;

// Fixture with a two-track edit on the pumped device. Track 0 holds a clip with a real 6 s file
// behind it, track 1 a clip whose file does not exist. strip and otherStrip show the same clip, so
// a test can pass from one previewed strip to another while the source and its timing stay the
// same.
class AudioPreviewPlayerTest : public TransportTest
{
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        // At 0 dB the gain is one, so the captured output can be compared with the file's samples
        // directly.
        setPreviewVolumeDb(0.0f, false);

        const std::string folder = home.file("preview");
        ASSERT_TRUE(VOKA::File(folder.c_str()).createDirectory());
        files = testsupport::writeQuietWavFiles(folder, 1, 6.0, rate);
        ASSERT_FALSE(files.paths[0].empty());
        source = testsupport::quietFileSamples(0, files.numFrames, rate);

        project = testsupport::makeTestProject(projectId, "preview");
        testsupport::addTestItem(*project, 1, "wave", "quiet 1", files.paths[0].c_str());
        testsupport::addTestItem(*project, 2, "wave", "gone", home.file("preview/missing.wav").c_str());

        // the first clip runs 8-12 s and starts 1.5 s into its file; the
        // second's file does not exist
        std::string text = testsupport::makeWaveEditText(2, 4.0, projectId, 1);
        const std::string at0 = "start=\"0\" length=\"4\" offset=\"0\"";
        // Only the first match is replaced, so the clip on track 0 moves and the other one stays
        // as generated. If the generated attributes ever change their spelling or order, find()
        // returns npos and replace() throws std::out_of_range here.
        text.replace(text.find(at0), at0.size(), "start=\"8\" length=\"4\" offset=\"1.5\"");
        // The edit has to be in place before the strips are made, because each strip is built on a
        // clip that this edit owns.
        replaceEdit(edittest::makeEdit(text.c_str()));
        ASSERT_EQ(edit->getNumTracks(), 2);
        loadWholeFile(AudioFile(VOKA::File(files.paths[0].c_str()), 0));

        strip = std::make_unique<StripComponent>(*edit->getTrack(0)->getClip(0));
        otherStrip = std::make_unique<StripComponent>(*edit->getTrack(0)->getClip(0));
        missingStrip = std::make_unique<StripComponent>(*edit->getTrack(1)->getClip(0));
    }

    void TearDown() override
    {
        // The order matters: the player lets go of its strip before the strips are destroyed, and
        // the strips go before the edit whose clips they refer to is replaced.
        preview().setPreviewStrip(nullptr);
        strip.reset();
        otherStrip.reset();
        missingStrip.reset();
        replaceEdit(edittest::makeEdit());
        project = nullptr;
        setPreviewVolumeDb(-3.0f, false);
        TransportTest::TearDown();
    }

    static AudioPreviewPlayer& preview() { return *AudioPreviewPlayer::getInstance(); }

    // The value expected from the device for one frame of the file. The samples are interleaved
    // stereo, so frame 154350 of channel 1 is source[308701], and dividing by 32768 brings 16-bit
    // values into the range -1 to 1. Frames outside the file count as silence.
    float sourceAt(int channel, int frame) const
    {
        if (frame < 0 || frame >= files.numFrames)
            return 0.0f;
        return (float) source[(size_t) frame * 2 + (size_t) channel] / 32768.0f;
    }

    /** Pumps n blocks, serving the cache between them, and answers what they played. */
    std::vector<float> play(int blocks, int channel = 0)
    {
        // The capture keeps growing over a test, so the length before pumping marks where the new
        // samples begin.
        const size_t before = headless.getCapturedOutput(deviceId, channel).size();
        for (int i = 0; i < blocks; ++i)
        {
            // One block at a time, with the cache's queue emptied after each, so that the data the
            // next block needs is there whatever the machine's speed. Pumping several blocks at
            // once could play gaps where the file has sound.
            pumpBlocks(1);
            while (cache().getNumQueuedClientsForTesting() > 0)
                cache().runOnePass();
        }
        const auto all = headless.getCapturedOutput(deviceId, channel);
        return std::vector<float>(all.begin() + (long) before, all.end());
    }

    // Compares with exact zero. An empty vector also counts as silent, so a check that something
    // is not silent also proves that samples were captured.
    static bool silent(const std::vector<float>& v)
    {
        return std::all_of(v.begin(), v.end(), [](float s) { return s == 0.0f; });
    }

    testsupport::QuietWavFiles files;
    std::vector<std::int16_t> source;
    ProjectPtr project;
    std::unique_ptr<StripComponent> strip, otherStrip, missingStrip;
};
} // namespace

TEST_F(AudioPreviewPlayerTest, APressPlaysTheSourceFromTheTimeUnderTheMouse)
{
    headless.captureOutput(deviceId, 44100);
    preview().setPreviewStrip(strip.get());
    ASSERT_TRUE(preview().isPlaying());
    EXPECT_TRUE(transport().isSuspended());

    // pressed at 10 s on a clip starting at 8 s, 1.5 s into its file: 3.5 s
    preview().previewAtTime(10.0);
    EXPECT_TRUE(playHead().isUserDragging());
    EXPECT_DOUBLE_EQ(playHead().getPosition(), 3.5);
    // The drag ends before a block is pumped, so the sound runs straight on from 3.5 s. While the
    // drag lasts, the play head would repeat a short stretch instead and the comparison below
    // would not hold.
    preview().endPreviewDrag();
    EXPECT_FALSE(playHead().isUserDragging());

    // 3.5 s at 44100 Hz is frame 154350, the file frame that the first captured sample corresponds
    // to.
    const int from = (int) std::lround(3.5 * rate);
    // The first samples, 64 or half a block if that is less, are left out of the comparison
    // because the start is ramped.
    const int ramp = std::min(64, DeviceManager::getInstance()->getBlockSize() / 2);
    for (int c = 0; c < 2; ++c)
    {
        // Blocks are pumped only on the first pass, since each one fills both channels. The second
        // pass reads what channel 1 captured meanwhile. Nothing was pumped before the press, so
        // index 0 means the same frame in both.
        const auto heard = c == 0 ? play(20, 0) : headless.getCapturedOutput(deviceId, 1);
        ASSERT_GT(heard.size(), (size_t) 8000);
        int mismatches = 0;
        // The right-hand side of && runs only on a mismatch, so each one is counted but only the
        // first four are printed.
        for (size_t i = (size_t) ramp; i < heard.size(); ++i)
            if (heard[i] != sourceAt(c, from + (int) i) && ++mismatches < 5)
                ADD_FAILURE() << "channel " << c << " at " << i << ": " << heard[i] << " vs "
                              << sourceAt(c, from + (int) i);
        EXPECT_EQ(mismatches, 0);
    }
}

// endPreviewDrag() is not called here, so the play head stays in its dragging state and keeps
// returning to 3.5 s, the source time of the press at 10 s.
TEST_F(AudioPreviewPlayerTest, HoldingThePressScrubsAroundThePressedPoint)
{
    headless.captureOutput(deviceId, 44100);
    preview().setPreviewStrip(strip.get());
    preview().previewAtTime(10.0);
    play(1); // the start, heard at full level as any start is

    // every block plays the 80 ms after the pressed point again, quietly:
    // nothing louder than a third of the file's peak, and never silent
    const auto heard = play(12);
    float peak = 0.0f;
    for (float s : heard)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.0f);
    // The factor is 0.35 rather than an exact third, and the small constant allows for float
    // rounding.
    EXPECT_LE(peak, 0.35f * (float) testsupport::quietPeakValue / 32768.0f + 1.0e-6f);
    EXPECT_GE(playHead().getPosition(), 3.5);
    EXPECT_LT(playHead().getPosition(), 3.5 + PlayHead::scrubPeriod);
}

// The clip ends at 12 s. 12.005 is inside the 0.01 s tolerance and keeps playing, 12.02 is outside
// and stops the play head. The strip stays the previewed one throughout, which is why dragging
// back to 9 s is enough to start the sound again without setting it anew.
TEST_F(AudioPreviewPlayerTest, DraggingPastTheClipEndSilencesItAndDraggingBackResumes)
{
    headless.captureOutput(deviceId, 44100);
    preview().setPreviewStrip(strip.get());
    preview().previewAtTime(11.0);
    EXPECT_TRUE(preview().getArrow()->isVisible());
    EXPECT_FALSE(silent(play(4)));

    preview().previewAtTime(12.005); // within 0.01 s of the end: still heard
    EXPECT_TRUE(playHead().isPlaying());

    preview().previewAtTime(12.02);
    EXPECT_FALSE(playHead().isPlaying());
    EXPECT_FALSE(preview().getArrow()->isVisible());
    play(1); // the block under way when the drag left
    EXPECT_TRUE(silent(play(4)));

    preview().previewAtTime(9.0);
    EXPECT_TRUE(playHead().isPlaying());
    EXPECT_TRUE(preview().getArrow()->isVisible());
    EXPECT_FALSE(silent(play(4)));
    EXPECT_EQ(preview().getPreviewStrip(), strip.get());
}

TEST_F(AudioPreviewPlayerTest, StartingTheTransportEndsAPreviewFirst)
{
    struct Case
    {
        const char* name;
        bool record;
    };
    for (const Case& c : { Case { "play", false }, Case { "record", true } })
    {
        SCOPED_TRACE(c.name);
        if (c.record)
            addInput(true);

        preview().setPreviewStrip(strip.get());
        preview().previewAtTime(10.0);
        // Makes sure that the preview holds its suspension when the transport is started, so that
        // the checks below show the start itself lifting it.
        ASSERT_TRUE(transport().isSuspended());

        if (c.record)
            transport().record();
        else
            transport().play();

        EXPECT_EQ(preview().getPreviewStrip(), nullptr);
        EXPECT_FALSE(preview().isPlaying());
        EXPECT_FALSE(transport().isSuspended());
        EXPECT_TRUE(transport().isPlaying());
        EXPECT_EQ(transport().isRecording(), c.record);
        EXPECT_FALSE(playHead().isUserDragging());

        // The transport is stopped so that the record case begins from the same state as the play
        // case.
        transport().stop(false, false);
        tick();
    }
}

// Suspensions are counted, and a preview accounts for exactly one of them. With the foreign one
// the count is 2 during a preview. Changing strips gives one back and takes one, so it stays 2,
// and ending the preview leaves 1 for whoever took the first.
TEST_F(AudioPreviewPlayerTest, EachPreviewSuspendsTheTransportOnceAndItsEndResumesIt)
{
    transport().suspendPlayback(); // someone else's suspension stays
    preview().setPreviewStrip(strip.get());
    EXPECT_EQ(transport().getSuspendCount(), 2);
    preview().setPreviewStrip(otherStrip.get());
    EXPECT_EQ(transport().getSuspendCount(), 2);
    preview().stopPreview(strip.get()); // not the one previewed: nothing
    EXPECT_EQ(transport().getSuspendCount(), 2);
    preview().stopPreview(otherStrip.get());
    EXPECT_EQ(preview().getPreviewStrip(), nullptr);
    EXPECT_EQ(transport().getSuspendCount(), 1);
    // With no preview running, clearing the strip must not resume a second time, or it would use
    // up the foreign suspension.
    preview().setPreviewStrip(nullptr);
    EXPECT_EQ(transport().getSuspendCount(), 1);
    transport().resumePlayback();
    EXPECT_FALSE(transport().isSuspended());
}

TEST_F(AudioPreviewPlayerTest, APreviewBegunWhilePlayingRestartsTheTransportWhenItEnds)
{
    edit->setCursorPosition(1.0, false);
    playAndStart();
    ASSERT_TRUE(transport().isPlaying());

    preview().setPreviewStrip(strip.get());
    EXPECT_FALSE(transport().isPlaying());
    EXPECT_EQ(transport().getSuspendCount(), 1);

    // another strip straight away: the transport restarts and is at once
    // suspended again for the new preview
    int changes = 0;
    // Counts into the test's own variable through a reference. The brief restart leaves no trace
    // in the play state or in the suspend count afterwards, so the change messages are what shows
    // that it took place.
    struct Counter : VOKA::ChangeListener
    {
        explicit Counter(int& n) : count(n) {}
        void changeCallback(void*) override { ++count; }
        int& count;
    } counter(changes);
    transport().addListener(&counter);
    preview().setPreviewStrip(otherStrip.get());
    pump.advance(10);
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(transport().isPlaying());
    EXPECT_EQ(transport().getSuspendCount(), 1);

    preview().stopPreview(otherStrip.get());
    // The counter lives on the stack, so it has to be off the transport's listener list before the
    // test returns.
    transport().removeListener(&counter);
    EXPECT_TRUE(transport().isPlaying());
    EXPECT_FALSE(transport().isSuspended());

    // the restarted transport builds its graphs and plays on
    tick();
    tick();
    EXPECT_TRUE(transport().isPlaying());
    EXPECT_TRUE(DeviceManager::getInstance()->isPlaying());
}

// A source that cannot be played does not refuse the preview: the strip is taken and the transport
// suspended as usual, and only the play head stays still. Ending it therefore has to resume the
// transport in the same way.
TEST_F(AudioPreviewPlayerTest, AClipWhoseSourceIsMissingIsPreviewedButPlaysNothing)
{
    headless.captureOutput(deviceId, 44100);
    preview().setPreviewStrip(missingStrip.get());
    EXPECT_EQ(preview().getPreviewStrip(), missingStrip.get());
    EXPECT_FALSE(preview().isPlaying());
    EXPECT_TRUE(transport().isSuspended());

    preview().previewAtTime(2.0);
    EXPECT_FALSE(playHead().isPlaying());
    tick();
    EXPECT_TRUE(silent(play(4)));

    preview().stopPreview(missingStrip.get());
    EXPECT_FALSE(transport().isSuspended());
}

TEST_F(AudioPreviewPlayerTest, EditChangesEndAPreviewThatPlaysOnAfterTheRelease)
{
    // while the mouse is held a mute change leaves it alone
    preview().setPreviewStrip(strip.get());
    preview().previewAtTime(10.0);
    // The mute changes on track 1, while the previewed clip is on track 0, so a change elsewhere
    // in the edit is enough. Advancing the pump gives the player time to hear of it.
    edit->getTrack(1)->setMute(true);
    pump.advance(50);
    EXPECT_EQ(preview().getPreviewStrip(), strip.get());

    // released: the next change ends it
    preview().endPreviewDrag();
    edit->getTrack(1)->setMute(false);
    pump.advance(50);
    EXPECT_EQ(preview().getPreviewStrip(), nullptr);
    EXPECT_FALSE(transport().isSuspended());

    // a cursor move ends it once the mouse is not down on the strip
    preview().setPreviewStrip(strip.get());
    preview().previewAtTime(10.0);
    // Unlike the first mute change above, this move ends the preview although endPreviewDrag() has
    // not been called.
    edit->setCursorPosition(4.0, false);
    pump.advance(50);
    EXPECT_EQ(preview().getPreviewStrip(), nullptr);
}

TEST_F(AudioPreviewPlayerTest, AfterTheReleaseTheArrowFollowsUntilItPassesTheStripsEnd)
{
    // the track area shows 0-16 s across its clip column; the strip covers its clip (8-12 s)
    window->setBounds(0, 0, 900, 600);
    edit->setViewRange(0.0, 16.0, false);
    TrackComponentHolder tracks(*edit);
    window->addVisibleChild(&tracks);
    tracks.setBounds(50, 40, 800, 300);
    tracks.addVisibleChild(strip.get());
    strip->setBounds(tracks.clipTimeToX(8.0), 0, tracks.clipTimeToX(12.0) - tracks.clipTimeToX(8.0), 60);
    // The arrow is a child of the window while clip positions are relative to the track area, so
    // the area's origin of (50, 40) is added to each coordinate.
    const float x10 = 50.0f + tracks.clipTimeToXExact(10.0);
    const int top = 40 + tracks.getTrackTop(0), bottom = 40 + tracks.getTrackTop(1);

    preview().setPreviewStrip(strip.get());
    preview().previewAtTime(10.0);
    ArrowComponent& arrow = *preview().getArrow();
    ASSERT_EQ(arrow.getParentComponent(), window.get());
    EXPECT_TRUE(arrow.isVisible());
    EXPECT_FALSE(arrow.hitTest(8, 5));
    // centred on x(10 s), reaching 12 pixels above and below the track
    EXPECT_FLOAT_EQ(arrow.lastX, x10);
    // 17 pixels wide, eight on either side of the centre one. Vertically the bounds are two pixels
    // shorter at each end than the reach of 12: a track from 40 to 100 gives a top of 30 and a
    // height of 80, ending at 110.
    EXPECT_EQ(arrow.getBounds(), VOKA::Rectangle((int) x10 - 8, top - 12 + 2, 17, bottom - top + 24 - 4));

    // held: nothing follows on a timer
    play(10);
    pump.advance(100);
    EXPECT_FLOAT_EQ(arrow.lastX, x10);

    preview().endPreviewDrag();
    EXPECT_EQ(preview().getTimerInterval(), AudioPreviewPlayer::followPeriodMs);
    float lastX = arrow.lastX;
    double heard = 0.0;
    int moves = 0;
    // The step limit keeps the loop finite if the preview does not end by itself.
    for (int step = 0; preview().getPreviewStrip() != nullptr && step < 200; ++step)
    {
        // some sound, then the arrow moves at the timer's next call
        heard = playHead().getPosition() + 6.5;
        play(4);
        // Waits for one follow period at most. The preview may end in this call instead of moving
        // the arrow, and then no move is counted.
        EXPECT_TRUE(pump.advanceUntil([&] { return preview().getPreviewStrip() == nullptr || arrow.lastX != lastX; },
                                      AudioPreviewPlayer::followPeriodMs));
        if (preview().getPreviewStrip() != nullptr)
        {
            EXPECT_GT(arrow.lastX, lastX);
            lastX = arrow.lastX;
            ++moves;
        }
    }

    // it ends once the sound heard passes the strip's end (12 s)
    const float x12 = 50.0f + tracks.clipTimeToXExact(12.0);
    EXPECT_EQ(preview().getPreviewStrip(), nullptr);
    EXPECT_GT(moves, 30);
    EXPECT_LE(lastX, x12);
    EXPECT_GT(lastX, x12 - 10.0f);
    EXPECT_NEAR(heard, 12.0, 0.1);
    EXPECT_EQ(arrow.getParentComponent(), nullptr);
    EXPECT_FALSE(transport().isSuspended());
    // The track area is a local, so the window must drop it before it goes out of scope.
    window->removeChildComponent(&tracks);
}

TEST_F(AudioPreviewPlayerTest, APreviewPlaysAtThePreviewVolumeAndTheTransportTakesBackItsOwn)
{
    setPreviewVolumeDb(-6.0f, false);
    preview().setPreviewStrip(strip.get());
    EXPECT_NEAR(DeviceManager::getInstance()->getOutputVolumeDb(), -6.0, 0.01);

    preview().setPreviewStrip(nullptr);
    // The volume is read only after this tick, because resuming alone does not yet bring the
    // transport's own level back to the device.
    tick(); // the resumed transport builds its graphs again
    EXPECT_NEAR(DeviceManager::getInstance()->getOutputVolumeDb(), 0.0, 0.01);
}
