// The transport playing and recording an edit through the pumped headless
// device, its timer driven on the virtual clock.

#include "external/ExternalControllerManager.h"
#include "tests/playback/TransportTestSupport.h"

#include <cmath>

using namespace transporttest;
using VOKA::String;

namespace
{
// These are compared with the bubbles as whole strings, so they must match the transport's texts
// to the letter.
const char* const loopMarksTooClose = "Can't play in loop mode unless the in/out markers are further apart";
const char* const noInput = "recording is only possible when at least one active input device is assigned to a track";
const char* const loopTooShort = "To record in loop mode the length of loop must be greater than 2 seconds.";
const char* const loopAndPunch =
    "Recording can be done in either loop mode or punch in/out mode, but not both at the same time!";
const char* const loopOnlyMidi = "When in loop mode, only midi inputs can be recorded.";
const char* const abortNothing = "Can only abort a recording when something's actually recording.";

using AddInput = std::function<TestInputDevice&(bool midi)>;

// One row of the message table. setUp prepares the edit and its inputs, then the test calls
// record() or play() and compares the bubbles and the running state with the last two fields.
struct MessageCase
{
    const char* name;
    // The table is built outside the fixture, so a row is handed the fixture's addInput as a
    // function and can change the device it returns.
    std::function<void(Edit&, AddInput)> setUp;
    bool doRecord;
    const char* expected; // null: no message at all
    bool startsRunning;
};

// Called once for the number of rows when the suite is set up, and again inside each test to fetch
// its row, so the order must be the same on every call.
std::vector<MessageCase> messageCases()
{
    return {
        { "loop play, marks 0.4 s apart",
          [](Edit& e, AddInput) {
              e.setLoopPlayback(true);
              e.setMarkIn(10.0);
              e.setMarkOut(10.4);
          },
          false, loopMarksTooClose, false },
        { "loop play, marks 0.5 s apart",
          [](Edit& e, AddInput) {
              // Exactly 0.5 s is accepted while the 0.4 s of the row before is refused, so the
              // limit itself counts as far enough.
              e.setLoopPlayback(true);
              e.setMarkIn(10.0);
              e.setMarkOut(10.5);
          },
          false, nullptr, true },
        { "record, no input", [](Edit&, AddInput) {}, true, noInput, false },
        { "record, input disabled", [](Edit&, AddInput add) { add(true).setEnabled(false); }, true, noInput, false },
        { "record, input not connected", [](Edit&, AddInput add) { add(true).connected = false; }, true, noInput,
          false },
        { "record, input cannot record", [](Edit&, AddInput add) { add(true).able = false; }, true, noInput, false },
        { "record in loop, 1.9 s loop",
          [](Edit& e, AddInput add) {
              // The midi input rules out the message about missing inputs, which leaves the loop
              // length as the only obstacle: 5.9 - 4.0 = 1.9 s, under the two seconds needed.
              add(true);
              e.setLoopPlayback(true);
              e.setMarkIn(4.0);
              e.setMarkOut(5.9);
          },
          true, loopTooShort, false },
        { "record in loop with punch",
          [](Edit& e, AddInput add) {
              add(true);
              e.setLoopPlayback(true);
              // This flag is the only difference from the later midi row, which does record, so it
              // alone causes the refusal.
              e.setRecordPunchInOut(true);
              e.setMarkIn(4.0);
              e.setMarkOut(8.0);
          },
          true, loopAndPunch, false },
        { "record in loop with a wave input",
          [](Edit& e, AddInput add) {
              // A midi input is present as well, which shows that a single wave input is enough to
              // refuse the loop recording.
              add(true);
              add(false);
              e.setLoopPlayback(true);
              e.setMarkIn(4.0);
              e.setMarkOut(8.0);
          },
          true, loopOnlyMidi, false },
        { "record in loop with a midi input",
          [](Edit& e, AddInput add) {
              add(true);
              e.setLoopPlayback(true);
              e.setMarkIn(4.0);
              e.setMarkOut(8.0);
          },
          true, nullptr, true },
        { "record with a wave input", [](Edit&, AddInput add) { add(false); }, true, nullptr, true },
    };
}
} // namespace

// The parameter is an index into messageCases(), not a row itself.
class TransportMessageTest : public TransportTest, public ::testing::WithParamInterface<int>
{};

TEST_P(TransportMessageTest, EachMessageAppearsUnderExactlyItsCondition)
{
    // The row is copied because the vector it comes from is a temporary that is gone after this
    // statement.
    const MessageCase c = messageCases()[(size_t) GetParam()];
    SCOPED_TRACE(c.name);
    // The return type is spelled out so that the row gets the device itself. A deduced type would
    // drop the reference, and settings such as connected = false would not reach the fixture's
    // device.
    c.setUp(*edit, [this](bool midi) -> TestInputDevice& { return addInput(midi); });

    if (c.doRecord)
        transport().record();
    else
        transport().play();

    // Joining the bubbles makes an additional message fail the comparison as well as a wrong one.
    if (c.expected != nullptr)
        EXPECT_EQ(bubbles().join("|"), String(c.expected));
    else
        EXPECT_EQ(bubbles().size(), 0);

    EXPECT_EQ(transport().isPlaying(), c.startsRunning);
    // A play() that starts must not be reported as a recording, hence both conditions.
    EXPECT_EQ(transport().isRecording(), c.startsRunning && c.doRecord);
    EXPECT_EQ(playHead().isPlaying(), c.startsRunning);
    transport().stop(false, false);
}

// The end of the range is taken from the table, so a new row gets its own test without a change
// here.
INSTANTIATE_TEST_SUITE_P(Cases, TransportMessageTest, ::testing::Range(0, (int) messageCases().size()));

//==============================================================================
class TransportPlayTest : public TransportTest
{};

TEST_F(TransportPlayTest, AbortingWhileNotRecordingTellsSoAndStillStops)
{
    playAndStart();
    ASSERT_TRUE(transport().isPlaying());

    // A plain stop shows no bubble, so the one found after the second stop comes from the abort
    // flag.
    transport().stop(false, false);
    EXPECT_EQ(bubbles().size(), 0);

    playAndStart();
    transport().stop(true, false);
    EXPECT_EQ(bubbles().join("|"), String(abortNothing));
    EXPECT_FALSE(transport().isPlaying());
    EXPECT_TRUE(playHead().isStopped());
}

TEST_F(TransportPlayTest, LoopPlayFromJustBeforeTheMarkOutStartsAtTheMarkIn)
{
    edit->setLoopPlayback(true);
    edit->setMarkIn(4.0);
    edit->setMarkOut(8.0);
    // 7.95 is only 0.05 s before the mark-out, within the 0.1 s margin, so playing starts from 4.0
    // instead.
    edit->setCursorPosition(7.95, false);

    transport().play();
    EXPECT_TRUE(transport().isPlaying());
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 4.0);
    EXPECT_DOUBLE_EQ(transport().getStartTime(), 4.0);
    EXPECT_DOUBLE_EQ(transport().getEndTime(), 8.0);
    EXPECT_TRUE(playHead().isLooping());

    // 0.1 s before the end is still inside: the cursor stays
    transport().stop(false, false);
    // 7.85 leaves 0.15 s, which is more than the margin.
    edit->setCursorPosition(7.85, false);
    transport().play();
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 7.85);
}

TEST_F(TransportPlayTest, TheFirstTickBuildsTheGraphsStartsTheDeviceAndTheCursorFollows)
{
    // Play-in-stop keeps the device running while the transport is stopped. With it off, the
    // device's start can be seen to come from the tick.
    transport().setPlayInStop(false);
    edit->setCursorPosition(3.0, false);
    transport().play();
    // play() only requests the graphs; the timer's next tick builds them and starts the device.
    EXPECT_TRUE(transport().isGraphRebuildPending());
    EXPECT_FALSE(DeviceManager::getInstance()->isPlaying());

    tick();
    EXPECT_FALSE(transport().isGraphRebuildPending());
    EXPECT_TRUE(DeviceManager::getInstance()->isPlaying());
    EXPECT_TRUE(transport().isPlaying());
    EXPECT_NEAR(playHead().getPosition(), 3.0, 1e-9);

    // a second of audio: the cursor follows at the next tick
    pumpBlocks(1);
    // The position is that of the start of the last block, so one block is played before it is
    // read. The 86 blocks that follow then move it by exactly 86 block lengths.
    const double before = playHead().getPosition();
    pumpBlocks(86);
    const double block = DeviceManager::getInstance()->getBlockSize() / 44100.0;
    EXPECT_NEAR(playHead().getPosition(), before + 86 * block, 1e-9);
    // Only audio has run since the last tick, so the cursor has not caught up yet.
    EXPECT_NE(edit->getCursorPosition(), playHead().getPosition());
    tick();
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), playHead().getPosition());
}

TEST_F(TransportPlayTest, TheCursorDoesNotFollowWithinTwoHundredMillisecondsOfAUserMove)
{
    playAndStart();
    pumpBlocks(10);
    transport().setCursorPosition(20.0, false, false);
    EXPECT_DOUBLE_EQ(playHead().getPosition(), 20.0); // the music jumps at once

    pumpBlocks(10);
    const double moved = playHead().getPosition();
    // The play head must be clearly past 20.0, or a cursor that follows could not be told from one
    // that stays.
    ASSERT_GT(moved, 20.1);

    pump.advance(160); // four ticks, 160 ms after the move
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 20.0);
    pump.advance(40); // 200 ms: still the user's
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 20.0);
    pump.advance(40); // the next tick follows
    // No block was pumped while the clock advanced, so the play head still stands at the position
    // read before.
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), moved);

    // while dragging the cursor is the user's
    transport().setUserDragging(true);
    pumpBlocks(10);
    // 400 ms is twice the hold after a user move, so only the drag can be keeping the cursor in
    // place.
    pump.advance(400);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), moved);
    transport().setUserDragging(false);
}

TEST_F(TransportPlayTest, APlayThatReachesItsEndIsReportedStopped)
{
    edit->setCursorPosition(1.0, false);
    playAndStart();
    // the play range cut short, as the end of the edit would be
    playHead().play(1.0, 1.1, false);
    // Twenty blocks run past the 0.1 s range and the play head stops by itself. The transport
    // still says it is playing, because it finds out only at its next tick.
    pumpBlocks(20);
    ASSERT_TRUE(playHead().isStopped());
    ASSERT_TRUE(transport().isPlaying());

    tick();
    EXPECT_FALSE(transport().isPlaying());
    // The tick that notices the stop also brings the play head and the cursor together.
    EXPECT_DOUBLE_EQ(playHead().getPosition(), edit->getCursorPosition());
}

TEST_F(TransportPlayTest, PlayInStopKeepsTheGraphsLiveWhileStopped)
{
    playAndStart();
    transport().stop(false, false);
    EXPECT_TRUE(DeviceManager::getInstance()->isPlaying());

    transport().setPlayInStop(false);
    // The switch is kept in the application's settings, not just in the transport.
    EXPECT_FALSE(getAppSettingBool("playInStop", true));
    playAndStart();
    EXPECT_TRUE(DeviceManager::getInstance()->isPlaying());
    transport().stop(false, false);
    EXPECT_FALSE(DeviceManager::getInstance()->isPlaying());

    // switched back on: the next tick has live graphs again
    transport().setPlayInStop(true);
    tick();
    EXPECT_TRUE(DeviceManager::getInstance()->isPlaying());
    EXPECT_FALSE(transport().isPlaying());
}

TEST_F(TransportPlayTest, ResetCursorOnStopReturnsTheCursorToWherePlayStarted)
{
    UserSettings::getInstance()->setBool("resetCursorOnStop", true);
    edit->setCursorPosition(3.0, false);
    playAndStart();
    pumpBlocks(50);
    // Blocks move the play head and ticks bring the cursor along. Advancing the clock plays no
    // audio, so both steps are needed, in this order.
    pump.advance(400);
    ASSERT_GT(edit->getCursorPosition(), 3.5);

    transport().stop(false, false);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 3.0);

    // after a recording, back to where the last play started
    addInput(true);
    edit->setCursorPosition(6.0, false);
    // Recording from 6.0 does not replace the remembered start of the last play, so the stop below
    // returns to 3.0.
    transport().record();
    ASSERT_TRUE(transport().isRecording());
    pumpBlocks(50);
    pump.advance(400);
    transport().stop(false, false);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 3.0);
}

TEST_F(TransportPlayTest, MinimisingStopsPlaybackWithinOneTickWhenAsked)
{
    playAndStart();
    window->setMinimised(true);
    tick();
    EXPECT_FALSE(transport().isPlaying());
    // A normal stop would leave the device running for play-in-stop; minimising shuts it down too.
    EXPECT_FALSE(DeviceManager::getInstance()->isPlaying());
    EXPECT_TRUE(playHead().isStopped());

    // nothing restarts while minimised; playing again works once restored
    tick();
    // Play-in-stop must not bring the graphs back at a later tick while the window is still
    // minimised.
    EXPECT_FALSE(DeviceManager::getInstance()->isPlaying());
    window->setMinimised(false);
    playAndStart();
    EXPECT_TRUE(transport().isPlaying());

    // With the setting off, the same minimising leaves both the transport and the device running.
    UserSettings::getInstance()->setBool("stopPlayWhenMinimised", false);
    window->setMinimised(true);
    pump.advance(200);
    EXPECT_TRUE(transport().isPlaying());
    EXPECT_TRUE(DeviceManager::getInstance()->isPlaying());
}

TEST_F(TransportPlayTest, ChangingTheEditDuringPlaybackRebuildsTheGraphsTwoHundredMillisecondsLater)
{
    playAndStart();
    ASSERT_FALSE(transport().isGraphRebuildPending());
    auto* controllers = ExternalControllerManager::getInstance();
    // Earlier notifications are dropped so that refreshes() counts only those caused by the change
    // below.
    controllers->clearReceivedNotifications();
    auto refreshes = [controllers] {
        int n = 0;
        for (auto& note : controllers->getReceivedNotifications())
            n += note.operation == "refreshAll" ? 1 : 0;
        return n;
    };

    edit->markAsChanged(false, true);
    pump.advance(10); // the edit's own change timer
    ASSERT_TRUE(transport().isGraphRebuildPending());
    // The change lengthens the timer's interval to 200 ms, and the rebuild puts the normal period
    // back.
    ASSERT_EQ(transport().getTimerInterval(), 200);
    EXPECT_EQ(refreshes(), 1); // the control surfaces show the changed edit

    // The change was noticed somewhere within the 10 ms step. 180 ms more is therefore at most 190
    // ms after it, and the further 30 ms make at least 210, which puts the 200 ms between the two
    // checks.
    pump.advance(180);
    EXPECT_TRUE(transport().isGraphRebuildPending());
    pump.advance(30);
    EXPECT_FALSE(transport().isGraphRebuildPending());
    EXPECT_TRUE(transport().isPlaying());
    EXPECT_TRUE(DeviceManager::getInstance()->isPlaying());
    EXPECT_EQ(transport().getTimerInterval(), TransportControl::timerPeriodMs);

    // another edit's change is not ours
    auto other = edittest::makeEdit();
    transport().rebuildPlaybackForEdit(other.get());
    EXPECT_FALSE(transport().isGraphRebuildPending());
    // The count is still one, so another edit's change does not refresh the control surfaces
    // either.
    EXPECT_EQ(refreshes(), 1);
}

TEST_F(TransportPlayTest, NestedSuspensionsKeepTheTimerIdleUntilBothAreMatched)
{
    playAndStart();
    transport().suspendPlayback();
    EXPECT_FALSE(transport().isPlaying());
    EXPECT_FALSE(DeviceManager::getInstance()->isPlaying());
    transport().suspendPlayback();

    transport().play(); // refused while suspended
    EXPECT_FALSE(transport().isPlaying());

    // Two suspensions were made, so one is still in force after this. The rebuild stays pending
    // although 200 ms go by, far longer than a tick.
    transport().resumePlayback();
    pump.advance(200);
    EXPECT_TRUE(transport().isGraphRebuildPending());
    EXPECT_FALSE(DeviceManager::getInstance()->isPlaying());

    transport().resumePlayback();
    // With the last suspension matched, a single tick carries out the rebuild that was waiting.
    tick();
    EXPECT_FALSE(transport().isGraphRebuildPending());
    EXPECT_TRUE(DeviceManager::getInstance()->isPlaying()); // play-in-stop

    transport().play();
    EXPECT_TRUE(transport().isPlaying());
}

//==============================================================================
class TransportRecordTest : public TransportTest
{};

TEST_F(TransportRecordTest, PunchRecordingWithoutCountInFromAfterTheMarkOutStartsASecondBeforeTheMarkIn)
{
    auto& in = addInput(false);
    edit->setRecordPunchInOut(true);
    edit->setMarkIn(4.0);
    edit->setMarkOut(8.0);
    edit->setCursorPosition(11.0, false);

    transport().record();
    ASSERT_TRUE(transport().isRecording());
    // The cursor at 11.0 is past the mark-out at 8.0, so recording starts at 4.0 - 1.0 = 3.0, and
    // the input is prepared for that same time.
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 3.0);
    EXPECT_DOUBLE_EQ(transport().getStartTime(), 3.0);
    EXPECT_DOUBLE_EQ(in.preparedAt, 3.0);
    transport().stop(true, false);
}

TEST_F(TransportRecordTest, ACountInStartsTheDevicesOnAWholeBlockBeforeTheCursor)
{
    // The latency is given in milliseconds: 512 frames at 44.1 kHz are about 11.6 ms. The block
    // size is checked once the clock has moved on, because the expected times below depend on it.
    audio().setLatencyMs(512.0 / 44.1);
    pump.advance(100);
    ASSERT_EQ(DeviceManager::getInstance()->getBlockSize(), 512);
    auto& in = addInput(false);
    UserSettings::getInstance()->setValue("countInMode", "1"); // one bar: four beats in 4/4
    ASSERT_EQ(edit->getNumCountInBeats(), 4);
    edit->setCursorPosition(10.0, false);

    transport().record();
    ASSERT_TRUE(transport().isRecording());

    const double block = 512.0 / 44100.0;
    // The devices should start at 7.75 s rounded down to a whole block. 7.75 / block is about
    // 667.5, so 667 blocks give about 7.744 s, and the three checks below pin that from both
    // sides.
    const double expected = block * std::floor(7.75 / block);
    EXPECT_NEAR(in.preparedAt, expected, 1e-9);
    EXPECT_LE(in.preparedAt, 7.75);
    EXPECT_GT(in.preparedAt + block, 7.75);
    EXPECT_NEAR(edit->getCursorPosition(), expected, 1e-9);
    // The start time stays at 10.0, where the recording was asked for, although the cursor and the
    // devices begin earlier.
    EXPECT_DOUBLE_EQ(transport().getStartTime(), 10.0);

    // the play head's edit time is the device's stream time (read at the
    // start of the last block)
    pumpBlocks(4);
    // Of the four blocks pumped, the start of the last one counts, which is three blocks after the
    // beginning.
    EXPECT_NEAR(playHead().getPosition(), expected + 3 * block, 1e-9);
    transport().stop(true, false);
}

TEST_F(TransportRecordTest, StoppingReadsTheEndStopsTheDevicesAndOnlyThenAppliesTheTakes)
{
    auto& in = addInput(false);
    edit->setCursorPosition(2.0, false);
    transport().record();
    ASSERT_TRUE(transport().isRecording());
    pumpBlocks(20);
    // Read before stop() so that it can be compared with the end time handed to the take.
    const double end = playHead().getUnloopedPosition();

    transport().stop(false, false);
    const std::vector<std::string> expected = { "prepareToRecord", "startRecording", "stopRecording",
                                                "applyRecordingToEdit" };
    // The order matters as much as the names: the input is stopped before its take is applied.
    EXPECT_EQ(calls, expected);
    EXPECT_DOUBLE_EQ(in.appliedStart, 2.0);
    EXPECT_DOUBLE_EQ(in.appliedEnd, end);
    EXPECT_FALSE(in.appliedDiscard);
    EXPECT_FALSE(transport().isRecording());
    // Keeping a take also saves the edit, exactly once.
    EXPECT_EQ(window->getNumEditSaves(), 1);
}

TEST_F(TransportRecordTest, AnAbortedRecordingIsDiscardedAndTheCursorGoesBack)
{
    auto& in = addInput(false);
    edit->setCursorPosition(2.0, false);
    transport().record();
    pumpBlocks(20);
    pump.advance(400);
    // The cursor must have left 2.0 first, or its return after the abort would prove nothing.
    ASSERT_GT(edit->getCursorPosition(), 2.0);

    transport().stop(true, false);
    EXPECT_TRUE(in.appliedDiscard);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 2.0);
    // Something was being recorded this time, so the abort has nothing to complain about.
    EXPECT_EQ(bubbles().size(), 0);
}

TEST_F(TransportRecordTest, ARecordingIsStoppedAndKeptWhenTheEditChanges)
{
    auto& in = addInput(true);
    transport().record();
    pumpBlocks(5);
    // Called directly for the current edit, so no waiting for the edit's own change timer is
    // needed.
    transport().rebuildPlaybackForEdit(edit.get());
    EXPECT_FALSE(transport().isRecording());
    EXPECT_FALSE(in.appliedDiscard);
    EXPECT_TRUE(transport().isGraphRebuildPending());
}

TEST_F(TransportRecordTest, LoopChangesStopARecordingButSetNoChangeFlag)
{
    addInput(false);
    transport().record();
    ASSERT_TRUE(transport().isRecording());
    // The flags are cleared once the recording runs, so that whatever sets them afterwards shows
    // up in the last two checks.
    edit->resetChangesAfterLoading();

    edit->setLoopPlayback(false); // unchanged: the recording goes on
    EXPECT_TRUE(transport().isRecording());

    edit->setLoopPlayback(true);
    EXPECT_FALSE(transport().isRecording());
    EXPECT_TRUE(edit->isLoopPlayback());
    EXPECT_FALSE(edit->hasChangedSinceSaved());
    EXPECT_FALSE(edit->hasStateChanged());
}

TEST_F(TransportRecordTest, ACountInsClicksPlayBeforeTheRecordingStart)
{
    audio().setLatencyMs(512.0 / 44.1);
    pump.advance(100);
    auto& in = addInput(false);
    UserSettings::getInstance()->setValue("countInMode", "1");
    edit->setCursorPosition(10.0, false);
    // Three seconds leave room for the whole lead-in, which is a little over two and a quarter.
    headless.captureOutput(deviceId, 44100 * 3);

    transport().record();
    ASSERT_TRUE(transport().isRecording());
    const int leadInFrames = (int) std::lround((10.0 - in.preparedAt) * 44100.0);
    ASSERT_GT(leadInFrames, 44100);
    // The division rounds down, so the capture ends before the recording start: 99496 lead-in
    // frames give 194 blocks, or 99328 frames. Whatever is heard in it belongs to the count-in.
    pumpBlocks(leadInFrames / 512);

    const auto captured = headless.getCapturedOutput(deviceId, 0);
    ASSERT_LE(captured.size(), (size_t) leadInFrames);
    // Samples up to 0.01 count as silence, so a faint residue cannot pass for a click.
    const auto loud = std::count_if(captured.begin(), captured.end(), [](float v) { return std::abs(v) > 0.01f; });
    EXPECT_GT(loud, 0) << "no click in the count-in";

    const std::vector<std::string> expected = { "prepareToRecord", "startRecording" };
    // The take has been started but neither stopped nor applied, so the clicks were captured while
    // the recording was still under way.
    EXPECT_EQ(calls, expected);
    transport().stop(true, false);
}
