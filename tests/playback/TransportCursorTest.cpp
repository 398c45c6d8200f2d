// Cursor moves through the transport, and the rewind and fast-forward buttons
// held on the virtual clock.

#include "playback/RWFFButtonRepeater.h"
#include "tests/playback/TransportTestSupport.h"

using namespace transporttest;

namespace
{
// Releases both buttons before the base TearDown, since their held state is reached through static
// functions and not kept in the fixture. A test that fails in the middle of a press would
// otherwise leave a button down for the next one.
class TransportCursorTest : public TransportTest
{
protected:
    void TearDown() override
    {
        RWFFButtonRepeater::setRewindButtonDown(false);
        RWFFButtonRepeater::setFastForwardButtonDown(false);
        TransportTest::TearDown();
    }

    /** Clips at 2..5 s on the first track and 6..9 s on the second. */
    void addTwoClips()
    {
        // A failed ASSERT leaves only this helper, not the calling test, and the two clip pointers
        // then stay null.
        ASSERT_GE(edit->getNumTracks(), 2);
        // The numbers are start and length, so 2.0 and 3.0 give a clip that ends at 5.0.
        first = edittest::addClip(*edit->getTrack(0), 2.0, 3.0);
        second = edittest::addClip(*edit->getTrack(1), 6.0, 3.0);
        edit->updateLength();
    }

    Clip* first = nullptr;
    Clip* second = nullptr;
};
} // namespace

TEST_F(TransportCursorTest, SettingTheCursorToItsOwnTimeDoesNothing)
{
    addInput(false);
    edit->setCursorPosition(2.0, false);
    transport().record();
    ASSERT_TRUE(transport().isRecording());

    // The running recording is the probe: a real move would end it, as the second call shows.
    transport().setCursorPosition(edit->getCursorPosition(), false, false);
    EXPECT_TRUE(transport().isRecording());

    // any other time stops the recording and keeps it
    transport().setCursorPosition(edit->getCursorPosition() + 1.0, false, false);
    EXPECT_FALSE(transport().isRecording());
    EXPECT_EQ(calls.back(), "applyRecordingToEdit");
}

TEST_F(TransportCursorTest, TimesAreClampedIntoTheLoopWhileLoopingAndAboveZeroOtherwise)
{
    struct Case
    {
        bool loopPlaying;
        // expected is both the cursor and the unlooped position, while playHeadAt is the position
        // within the loop. With a loop of 4..8 s, a time of 10.0 clamps to 8.0, which the play
        // head reports as 4.0.
        double time, expected, playHeadAt; // the loop's end reads as its start
    };
    const Case cases[] = {
        { true, 10.0, 8.0, 4.0 },  { true, 1.0, 4.0, 4.0 },     { true, 5.5, 5.5, 5.5 },
        { false, -3.0, 0.0, 0.0 }, { false, 30.0, 30.0, 30.0 },
    };

    edit->setMarkIn(4.0);
    edit->setMarkOut(8.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        // Stopping and going back to 6.0 keeps one case from leaking into the next. No case asks
        // for 6.0, because a move to the cursor's own time does nothing.
        transport().stop(false, false);
        edit->setLoopPlayback(c.loopPlaying);
        edit->setCursorPosition(6.0, false);
        if (c.loopPlaying)
        {
            playAndStart();
            ASSERT_TRUE(playHead().isLooping());
        }

        transport().setCursorPosition(c.time, false, false);
        EXPECT_DOUBLE_EQ(edit->getCursorPosition(), c.expected);
        if (c.loopPlaying)
        {
            EXPECT_DOUBLE_EQ(playHead().getPosition(), c.playHeadAt);
            EXPECT_DOUBLE_EQ(playHead().getUnloopedPosition(), c.expected);
        }
    }
}

TEST_F(TransportCursorTest, SnappingAndScrollingFollowTheirFlags)
{
    edit->setViewRange(0.0, 20.0, false);
    edit->setCursorPosition(1.0, false);
    const double viewStart = edit->getViewStart();
    const double snapped = edit->snapTime(3.3);
    // If 3.3 were already on the grid, the snapped and unsnapped results could not be told apart.
    ASSERT_NE(snapped, 3.3);
    transport().setCursorPosition(3.3, true, true);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), snapped);
    // The view moves by the same distance as the cursor, which went from 1.0 to the snapped time.
    EXPECT_DOUBLE_EQ(edit->getViewStart(), viewStart + snapped - 1.0);

    transport().setCursorPosition(4.7, false, false);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 4.7);
    // With both flags off the time is taken as given and the view stays where the first move left
    // it.
    EXPECT_DOUBLE_EQ(edit->getViewStart(), viewStart + snapped - 1.0);
}

TEST_F(TransportCursorTest, GoToStartGoesToTheSelectionThenToZero)
{
    addTwoClips();
    // Both clips end up selected, so the selection runs from 2.0 to 9.0. The first goToStart()
    // goes from 5.0 to 2.0, and the second, already at the selection's start, goes on to zero.
    window->select(first, false);
    window->select(second, true);
    edit->setCursorPosition(5.0, false);

    transport().goToStart();
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 2.0);
    transport().goToStart();
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 0.0);

    transport().goToEnd();
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 9.0);
}

TEST_F(TransportCursorTest, GoToEndWithoutASelectionGoesToTheEditsEnd)
{
    addTwoClips();
    window->deselectAll();
    edit->setCursorPosition(1.0, false);
    transport().goToEnd();
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), edit->getLength());
    EXPECT_DOUBLE_EQ(edit->getLength(), 9.0);
}

TEST_F(TransportCursorTest, CutPointsAndMarksAtTheCursor)
{
    addTwoClips();
    edit->setCursorPosition(5.5, false);
    // The clip edges are 2, 5, 6 and 9. Going forward from 5.5 reaches 6.0 and then 9.0, and going
    // back from there reaches 6.0 and then 5.0.
    const double cases[][2] = { { 6.0, 9.0 }, { 9.0, 9.0 } };
    for (const auto& c : cases)
    {
        transport().goToNextCutPoint();
        EXPECT_DOUBLE_EQ(edit->getCursorPosition(), c[0]);
    }
    transport().goToPreviousCutPoint();
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 6.0);
    transport().goToPreviousCutPoint();
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 5.0);

    // The cursor still stands at 5.0 from the last step back, so that becomes the mark-out.
    transport().setMarkOutAtCursor();
    transport().setCursorPosition(2.0, false, false);
    transport().setMarkInAtCursor();
    EXPECT_DOUBLE_EQ(edit->getMarkIn(), 2.0);
    EXPECT_DOUBLE_EQ(edit->getMarkOut(), 5.0);
}

TEST_F(TransportCursorTest, NudgingMovesByFiftiethsOfTheView)
{
    edit->setSnapToTimecode(false);
    // A view of 50 s makes one fiftieth equal to 1 s, so a nudge of 2.0 moves 10.0 to 12.0 and one
    // of -1.5 moves that to 10.5.
    edit->setViewRange(0.0, 50.0, false);
    edit->setCursorPosition(10.0, false);
    transport().nudgeCursor(2.0, false);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 12.0);
    transport().nudgeCursor(-1.5, false);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 10.5);

    edit->setSnapToTimecode(true);
    transport().nudgeCursor(0.1, false);
    // The nudge is added first, 10.5 + 0.1 = 10.6, and the sum is then snapped upwards.
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), edit->snapTimeUp(10.6));
}

//==============================================================================
TEST_F(TransportCursorTest, AShortFastForwardPressWithSnappingJumpsOnceToTheNextGridPoint)
{
    ASSERT_TRUE(edit->isSnapToTimecode());
    edit->setCursorPosition(1.01, false);
    // The tiny offset makes the search start just after the cursor, so that a cursor already on a
    // grid point would still get the following one.
    const double next = edit->snapTimeUp(1.01 + 0.00001);
    ASSERT_GT(next, 1.01);

    RWFFButtonRepeater::setFastForwardButtonDown(true);
    pump.advance(200);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), next);
    pump.advance(200); // still under half a second: nothing more
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), next);
    RWFFButtonRepeater::setFastForwardButtonDown(false);

    // rewind jumps back to the grid point before
    const double previous = edit->snapTimeDown(next - 0.00001);
    // 100 ms is again a short press, so it gives a single jump.
    RWFFButtonRepeater::setRewindButtonDown(true);
    pump.advance(100);
    RWFFButtonRepeater::setRewindButtonDown(false);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), previous);
}

TEST_F(TransportCursorTest, AHeldButtonMovesFasterAndFaster)
{
    edit->setSnapToTimecode(false);
    edit->setViewRange(0.0, 50.0, false);
    edit->setCursorPosition(1.0, false);

    RWFFButtonRepeater::setFastForwardButtonDown(true);
    std::vector<double> positions;
    // Ten samples 200 ms apart cover two seconds of holding.
    for (int i = 0; i < 10; ++i)
    {
        pump.advance(200);
        positions.push_back(edit->getCursorPosition());
    }

    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GT(positions[i], positions[i - 1]);
    // The first step runs from 200 to 400 ms into the press and the last from 1800 to 2000 ms, so
    // their ratio shows the speeding up.
    const double firstStep = positions[1] - positions[0];
    const double lastStep = positions[9] - positions[8];
    EXPECT_GT(lastStep, 2.0 * firstStep);
    EXPECT_DOUBLE_EQ(RWFFButtonRepeater::getNumButtonsHeld(), 1);

    RWFFButtonRepeater::setFastForwardButtonDown(false);
    const double released = edit->getCursorPosition();
    pump.advance(200);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), released);
}

TEST_F(TransportCursorTest, TheSpeedGrowsToSixTimesAndStartsAgainAtEachPress)
{
    edit->setSnapToTimecode(false);
    // Starting at 100.0 leaves plenty of room to rewind before zero is reached.
    edit->setCursorPosition(100.0, false);
    auto* rewind = RWFFButtonRepeater::getInstance(true);
    RWFFButtonRepeater::setRewindButtonDown(true);
    pump.advance(2000);
    EXPECT_DOUBLE_EQ(rewind->getSpeed(), RWFFButtonRepeater::maxSpeed);
    EXPECT_LT(edit->getCursorPosition(), 100.0);

    RWFFButtonRepeater::setRewindButtonDown(false);
    RWFFButtonRepeater::setRewindButtonDown(true);
    // The clock has not moved since the new press, so this is the speed it starts with.
    EXPECT_DOUBLE_EQ(rewind->getSpeed(), 1.0);
    RWFFButtonRepeater::setRewindButtonDown(false);
}

TEST_F(TransportCursorTest, BothButtonsHeldMoveNothing)
{
    edit->setSnapToTimecode(false);
    edit->setCursorPosition(10.0, false);
    RWFFButtonRepeater::setRewindButtonDown(true);
    RWFFButtonRepeater::setFastForwardButtonDown(true);
    EXPECT_EQ(RWFFButtonRepeater::getNumButtonsHeld(), 2);
    // 1.5 s is well past the half second of a short press, so it is the second button that keeps
    // the cursor still.
    pump.advance(1500);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 10.0);

    RWFFButtonRepeater::setRewindButtonDown(false);
    // Fast-forward was never released, so it takes effect again without a new press.
    pump.advance(600);
    EXPECT_GT(edit->getCursorPosition(), 10.0);
}

TEST_F(TransportCursorTest, WhileAButtonIsHeldThePlayHeadScrubs)
{
    playAndStart();
    EXPECT_FALSE(playHead().isUserDragging());
    RWFFButtonRepeater::setFastForwardButtonDown(true);
    EXPECT_TRUE(transport().isUserDragging());
    EXPECT_TRUE(playHead().isUserDragging());
    // Rewind goes down before fast-forward comes up, so one button is held throughout. Scrubbing
    // has to last until the final release.
    RWFFButtonRepeater::setRewindButtonDown(true);
    RWFFButtonRepeater::setFastForwardButtonDown(false);
    EXPECT_TRUE(playHead().isUserDragging());
    RWFFButtonRepeater::setRewindButtonDown(false);
    EXPECT_FALSE(transport().isUserDragging());
    EXPECT_FALSE(playHead().isUserDragging());

    // a drag ending during playback puts the play head at the cursor
    transport().setUserDragging(true);
    // The cursor is moved on the edit itself, and ending the drag is what carries the 12.0 over to
    // the play head.
    edit->setCursorPosition(12.0, false);
    transport().setUserDragging(false);
    EXPECT_DOUBLE_EQ(playHead().getPosition(), 12.0);
}

TEST_F(TransportCursorTest, ATrackVolumeFromAControlSurfaceIsAUserChange)
{
    ASSERT_GE(edit->getNumTracks(), 1);
    auto* filter = edit->getTrack(0)->getVolumeAndPanFilter();
    ASSERT_NE(filter, nullptr);
    // Each pair is the value sent and the slider position expected, so 1.5 is limited to 1.0 and
    // -1.0 to 0.0.
    const float cases[][2] = { { 0.5f, 0.5f }, { 1.5f, 1.0f }, { -1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        transport().setTrackVolume(0, c[0]);
        EXPECT_NEAR(filter->getVolumeSliderPos(), c[1], 1e-5);
    }
    // Nothing is left to compare here; the call only has to return.
    transport().setTrackVolume(99, 0.5f); // no such track
}
