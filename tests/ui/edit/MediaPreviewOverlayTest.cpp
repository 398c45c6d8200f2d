// The overlay that plays an item from under the mouse: what the pumped device
// hears, the marked range, the play head's range, the transport it suspends
// and the pop-up overlay's ways of closing.

#include "library/gui/NativeWindowLayer.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/ui/PreviewTestSupport.h"
#include "ui/edit/MediaPreviewOverlayComponent.h"

#include <algorithm>
#include <memory>

using namespace previewtest;
namespace mod = platform::window::modifier;

namespace
{
constexpr int fileFrames = 4 * 44100; // 4 s
// The scale holds for the default end of 4.0 s: 4.0 / 400 = 0.01, so x = 150 means 1.5 s. An
// overlay made with another end has another scale.
constexpr int overlayWidth = 400;     // 0.01 s a pixel

// Gives each test a 4 s stereo wave item and at most one overlay at a time. A pop-up overlay can
// delete itself, so the pointer kept here may outlive its object and is checked before use.
class MediaPreviewOverlayTest : public PreviewTest
{
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        ASSERT_TRUE(writePatternWav(homeFile("pattern.wav"), 2, rate, fileFrames));
        // The wave takes item id 1, so tests that add items of their own start from 2.
        wave = testsupport::addTestItem(*project, 1, "wave", "pattern", home.file("pattern.wav").c_str());
        // the cache holds the file, so the first blocks are heard
        loadWholeFile(AudioFile(homeFile("pattern.wav"), 0));
    }

    void TearDown() override
    {
        // An overlay that closed itself is already freed while the pointer still holds its old
        // address. Only a live one is deleted, and this comes before the base class takes its
        // environment down.
        if (VOKA::Component::isValidComponent(overlay))
            delete overlay;
        overlay = nullptr;
        PreviewTest::TearDown();
    }

    // Creates the overlay on the desktop, where synthesised input can reach it, and remembers it
    // for TearDown. It overwrites the pointer without deleting the previous overlay, so a test
    // that calls it in a loop must delete that one first.
    MediaPreviewOverlayComponent& make(const MediaObjectPtr& item, bool popUp = false, bool selectable = true,
                                       double end = 4.0)
    {
        overlay = new MediaPreviewOverlayComponent(item, nullptr, 0.0, end, popUp, selectable, false,
                                                   VOKA::Colour(0xffff0000u), 1.0);
        overlay->setBounds(50, 50, overlayWidth, 60);
        overlay->setVisible(true);
        overlay->addToDesktop(0);
        pump.dispatchPending();
        return *overlay;
    }

    // Asks whether the component still exists instead of testing for null, because nothing resets
    // the pointer when an overlay closes itself.
    bool overlayAlive() const { return VOKA::Component::isValidComponent(overlay); }

    MediaObjectPtr wave;
    MediaPreviewOverlayComponent* overlay = nullptr;
    std::unique_ptr<testsupport::EventSynthesiser> input = std::make_unique<testsupport::EventSynthesiser>(pump);
};
} // namespace

TEST_F(MediaPreviewOverlayTest, APressAtTheLeftEdgePlaysTheFileFromItsStart)
{
    // Capturing starts before the click so that the lead-in and the first block heard are both
    // recorded.
    headless.captureOutput(deviceId, 44100);
    auto& o = make(wave);
    EXPECT_FALSE(o.isPlaybackPrepared());

    input->click(o, 0, 30);
    EXPECT_TRUE(o.isPlaybackPrepared());
    EXPECT_TRUE(playHead().isPlaying());
    // A click includes the release, so the drag is already over while playback goes on.
    EXPECT_FALSE(playHead().isUserDragging());

    // a start this near the beginning gets the play head's 0.2 s of lead-in
    const auto left = playBlocks(30, 0);
    const auto right = headless.getCapturedOutput(deviceId, 1);
    const auto first = std::find_if(left.begin(), left.end(), [](float v) { return v != 0.0f; });
    ASSERT_NE(first, left.end());
    const int lead = (int) (first - left.begin());
    // At 44100 frames a second, 0.2 s is 8820 frames. One device block either way is accepted.
    EXPECT_NEAR(lead, 0.2 * rate, DeviceManager::getInstance()->getBlockSize());

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        const auto& all = c == 0 ? left : right;
        // Both channels are cut at the lead found in the left one and at its length, so a right
        // channel that was shifted against the left would show as mismatches.
        const std::vector<float> heard(all.begin() + lead, all.begin() + (long) left.size());
        // Makes sure that enough sound is left after the lead-in for the comparison to mean
        // something.
        ASSERT_GT(heard.size(), (size_t) 8000);
        EXPECT_EQ(mismatchesFrom(heard, c, 0, fileFrames), 0);
    }
}

TEST_F(MediaPreviewOverlayTest, APressPlaysFromTheTimeUnderTheMouseAndADragPastTheRightEdgeStops)
{
    auto& o = make(wave);
    // The button stays down, unlike in a click, so the play head counts as dragged until the
    // release below.
    input->press(o, 150, 30);
    EXPECT_TRUE(playHead().isUserDragging());
    EXPECT_NEAR(playHead().getPosition(), 1.5, 1.0e-9);
    EXPECT_TRUE(playHead().isPlaying());

    input->dragTo(o, 250, 30);
    EXPECT_NEAR(playHead().getPosition(), 2.5, 1.0e-9);

    // Twenty pixels past the right edge there is nothing to play, so playback stops although the
    // button is still held.
    input->dragTo(o, overlayWidth + 20, 30);
    EXPECT_FALSE(playHead().isPlaying());
    input->release(o, overlayWidth + 20, 30);
    EXPECT_FALSE(playHead().isUserDragging());
}

TEST_F(MediaPreviewOverlayTest, AShiftDragMarksARangeOnlyWhereRangesAreAllowed)
{
    for (bool selectable : { true, false })
    {
        SCOPED_TRACE(selectable);
        auto& o = make(wave, false, selectable);
        input->setModifiers(mod::shift);
        // From x = 100 to x = 40 is from 1.0 s back to 0.4 s.
        input->drag(o, 100, 30, 40, 30);
        input->setModifiers(0);

        if (selectable)
        {
            // dragged from 1.0 s back to 0.4 s: the start is the earlier time
            EXPECT_NEAR(o.getSelectionStart(), 0.4, 1.0e-9);
            EXPECT_NEAR(o.getSelectionEnd(), 1.0, 1.0e-9);
        }
        else
        {
            // Exactly 0.0 at both ends: where ranges are not allowed, none is marked at all.
            EXPECT_EQ(o.getSelectionStart(), 0.0);
            EXPECT_EQ(o.getSelectionEnd(), 0.0);
        }
        // shift-drags play either way
        EXPECT_TRUE(o.isPlaybackPrepared());
        // Playback follows the mouse to where the drag ended, at 0.4 s; the slack of 0.05 s is
        // worth 5 pixels.
        EXPECT_NEAR(playHead().getPosition(), 0.4, 0.05);

        delete overlay;
        overlay = nullptr;
    }
}

TEST_F(MediaPreviewOverlayTest, ThePlayRangeEndsAtAnHourWhereverThePreviewStarts)
{
    auto& o = make(wave);
    for (double t : { -2.0, 0.0, 1.25, 3.99, 10.0 })
    {
        SCOPED_TRACE(t);
        // Starts again without stopping in between, so each time must replace the range left by
        // the one before. The -2.0 is raised to 0.0, while 10.0 is kept although the file ends at
        // 4 s.
        o.startPlayingFrom(t);
        EXPECT_EQ(playHead().getPlayRangeEnd(), 3600.0);
        EXPECT_EQ(playHead().getPlayRangeStart(), std::max(t, 0.0));
        EXPECT_FALSE(playHead().isLooping());
        EXPECT_TRUE(playHead().isPlaying());
    }
}

namespace
{
/** With one MIDI port out, over the in-memory MIDI ports. */
class MediaPreviewOverlayMidiTest : public MediaPreviewOverlayTest
{
protected:
    void SetUp() override
    {
        midiPorts.addDestination("Synth");
        // The in-memory ports are in place before the base set-up and stay until its tear-down is
        // done, so the devices never run over the real backend.
        previousMidi = platform::midi::setBackend(&midiPorts);
        MediaPreviewOverlayTest::SetUp();
    }
    void TearDown() override
    {
        MediaPreviewOverlayTest::TearDown();
        // Puts the old backend back before midiPorts, which the fixture owns, is destroyed.
        platform::midi::setBackend(previousMidi);
    }

    platform::midi::VirtualBackend midiPorts;
    platform::midi::Backend* previousMidi = nullptr;
};
} // namespace

TEST_F(MediaPreviewOverlayMidiTest, AMidiFileThatEndsAtOnceIsPreparedButPlaysNothing)
{
    // A port must exist, or the silent cases could be silent for want of an output.
    ASSERT_NE(DeviceManager::getInstance()->getDefaultMidiOutput(), nullptr);
    // The single note lasts half a millisecond, so the file ends almost as soon as it starts.
    ASSERT_TRUE(writeMidiNotes(homeFile("blip.mid"), { { 60, 0.0, 0.0005 } }));
    ASSERT_TRUE(writeMidiNotes(homeFile("tune.mid"), { { 60, 0.0, 1.0 } }));
    struct Case
    {
        const char* file;
        bool plays;
    };
    int id = 2;
    for (const Case& c : { Case { "blip.mid", false }, Case { "pattern.wav", false }, Case { "tune.mid", true } })
    {
        SCOPED_TRACE(c.file);
        // a wave file read as MIDI does not read at all
        auto midi = testsupport::addTestItem(*project, id++, "midi", c.file, home.file(c.file).c_str());
        auto& o = make(midi);
        o.startPlayingFrom(0.0);
        EXPECT_TRUE(o.isPlaybackPrepared());
        // Asks the device, because being prepared is true in all three cases and does not tell
        // whether anything plays.
        EXPECT_EQ(DeviceManager::getInstance()->isPlaying(), c.plays);
        delete overlay;
        overlay = nullptr;
        // Deleting the overlay stops the device, so the next case starts from silence.
        EXPECT_FALSE(DeviceManager::getInstance()->isPlaying());
    }
}

TEST_F(MediaPreviewOverlayTest, LeavingTheFrontStopsThePlayHeadWithinATick)
{
    auto& o = make(wave);
    input->click(o, 100, 30);
    ASSERT_TRUE(playHead().isPlaying());

    input->windows().setForegroundProcess(false);
    // Nothing tells the overlay directly; it has to notice the change at its next tick.
    pump.advance(MediaPreviewOverlayComponent::tickMs);
    EXPECT_FALSE(playHead().isPlaying());
    // Restores the foreground state for whatever runs next.
    input->windows().setForegroundProcess(true);
}

TEST_F(MediaPreviewOverlayTest, ThePositionLineFollowsThePlayHeadAndGoesWhenItStops)
{
    auto& o = make(wave);
    input->click(o, 100, 30);
    pump.advance(50);
    EXPECT_NEAR(o.getPositionTime(), playHead().getPosition(), 1.0e-9);
    // The click at x = 100 started at 1.0 s, so the line cannot lie before that.
    EXPECT_GE(o.getPositionTime(), 1.0);

    o.stopPlaying();
    pump.advance(50);
    // A position of -1.0 means that there is no line, as 0.0 is a valid time.
    EXPECT_EQ(o.getPositionTime(), -1.0);
}

TEST_F(MediaPreviewOverlayTest, TheTransportIsSuspendedWhileAnOverlayLivesAndResumedOnceAfter)
{
    // Counts are compared with the value before, so the test does not depend on how many
    // suspensions are already in force.
    const int before = transport().getSuspendCount();
    auto& o = make(wave);
    EXPECT_EQ(transport().getSuspendCount(), before + 1);
    input->click(o, 100, 30);
    // The suspension belongs to the overlay's life and not to playing, so starting playback must
    // not add a second one.
    EXPECT_EQ(transport().getSuspendCount(), before + 1);

    delete overlay;
    overlay = nullptr;
    EXPECT_EQ(transport().getSuspendCount(), before);
    EXPECT_FALSE(playHead().isPlaying());
    EXPECT_FALSE(DeviceManager::getInstance()->isPlaying());
}

TEST_F(MediaPreviewOverlayTest, APopUpOverlayClosesOnFocusLossAKeyOrAnEditNotification)
{
    struct Case
    {
        const char* name;
        std::function<void(MediaPreviewOverlayComponent&)> act;
        bool closes;
    };
    const Case cases[] = {
        { "focus lost", [](MediaPreviewOverlayComponent& o) { o.focusLost(); }, true },
        { "key", [this](MediaPreviewOverlayComponent&) { input->keyPress('a'); }, true },
        { "edit changed", [](MediaPreviewOverlayComponent& o) { o.editChanged(); }, true },
        { "tracks changed", [](MediaPreviewOverlayComponent& o) { o.trackLayoutChanged(); }, true },
        { "cursor moved", [](MediaPreviewOverlayComponent& o) { o.cursorPositionChanged(1.0); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& o = make(wave, true);
        // The key case reaches the overlay only if it has the keyboard focus.
        o.takeKeyboardFocus();
        pump.dispatchPending();
        c.act(o);
        // The overlay may close by way of a posted message, so pending messages are run before it
        // is looked for.
        pump.dispatchPending();
        EXPECT_EQ(overlayAlive(), !c.closes);
        // Clears up after a case that failed to close, so it cannot disturb the next.
        if (overlayAlive())
            delete overlay;
        overlay = nullptr;
    }

    // a non-pop-up overlay stays
    auto& kept = make(wave, false);
    kept.focusLost();
    kept.editChanged();
    pump.dispatchPending();
    EXPECT_TRUE(overlayAlive());
}

TEST_F(MediaPreviewOverlayTest, ACursorMoveDuringItsOwnDragLeavesAPopUpOpen)
{
    auto& o = make(wave, true);
    input->press(o, 100, 30);
    // A press moves the cursor itself, so a notification while the button is down must not count
    // as someone else's edit.
    o.cursorPositionChanged(2.0);
    pump.dispatchPending();
    EXPECT_TRUE(overlayAlive());
    input->release(o, 100, 30);

    // The same call closes the overlay once the drag is over, which shows that the drag alone
    // protected it.
    o.cursorPositionChanged(2.0);
    pump.dispatchPending();
    EXPECT_FALSE(overlayAlive());
}

TEST_F(MediaPreviewOverlayTest, APopUpOverlayClosesItselfWhenPlaybackPassesItsEnd)
{
    // shows only the first half second of the file
    auto& o = make(wave, true, true, 0.5);
    o.startPlayingFrom(0.4);
    // Taken while the overlay lives, so its own suspension is included and closing must lower the
    // count by one.
    const int before = transport().getSuspendCount();
    playBlocks(16);
    // Guards the test: from 0.4 s, the blocks must carry the play head over the overlay's end at
    // 0.5 s. The file itself goes on to 4 s.
    ASSERT_GT(playHead().getPosition(), 0.5);
    // The close is noticed on a tick. From here the reference o may be dangling, so only
    // overlayAlive() is used.
    pump.advance(2 * MediaPreviewOverlayComponent::tickMs);
    EXPECT_FALSE(overlayAlive());
    EXPECT_EQ(transport().getSuspendCount(), before - 1);
}

TEST_F(MediaPreviewOverlayTest, WithoutAMidiPortAMidiItemPlaysNothingRatherThanOnTheWaveOutput)
{
    // This fixture adds no MIDI destination; with a default output the item could play and the
    // test would lose its point.
    ASSERT_EQ(DeviceManager::getInstance()->getDefaultMidiOutput(), nullptr);
    ASSERT_TRUE(writeMidiNotes(homeFile("tune.mid"), { { 60, 0.0, 1.0 } }));
    auto midi = testsupport::addTestItem(*project, 2, "midi", "tune", home.file("tune.mid").c_str());
    auto& o = make(midi);
    o.startPlayingFrom(0.5);
    EXPECT_TRUE(o.isPlaybackPrepared());
    // Preparation succeeds all the same, but the device must stay still.
    EXPECT_FALSE(DeviceManager::getInstance()->isPlaying());
}

// A pop-up overlay listens to the edit that was current while it played; when
// another edit has become current since, it must still leave the first one.
TEST_F(MediaPreviewOverlayTest, AnOverlayLeavesTheEditItListenedToEvenWhenAnotherIsCurrent)
{
    window->setEditScreenShowing(true);
    ASSERT_TRUE(window->isEditScreenShowing());
    auto& o = make(wave, true);
    o.startPlayingFrom(0.5);
    playBlocks(8);
    pump.advance(2 * MediaPreviewOverlayComponent::tickMs); // the tick that starts listening
    ASSERT_TRUE(overlayAlive());

    auto other = edittest::makeEdit();
    // Makes another edit current while the overlay is still registered with the first, so on
    // deletion it cannot rely on the current edit to find where it listens.
    window->setCurrentEdit(other.get());
    if (overlayAlive())
        delete overlay;
    overlay = nullptr;

    // the first edit notifies its listeners: none may be the freed overlay
    edit->setMarkIn(1.0);
    // The window goes back to the fixture's edit before the local one is destroyed at the end of
    // the test.
    window->setCurrentEdit(edit.get());
    EXPECT_DOUBLE_EQ(edit->getMarkIn(), 1.0);
}
