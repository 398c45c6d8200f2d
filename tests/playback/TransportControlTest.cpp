/*
 * Drives the shared TransportControl through play, stop, loop and suspend requests on an edit made
 * afresh for each test, and checks its flags, the play head and the number of change callbacks.
 * The transport is reached through getInstance() and not owned by the fixture, so SetUp attaches
 * the edit and the counter and TearDown detaches both. Callbacks are counted only after pump() has
 * dispatched the pending messages.
 */
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
struct ChangeCounter : VOKA::ChangeListener
{
    int changes = 0;
    void changeCallback(void*) override { ++changes; }
};

struct TransportControlTest : ::testing::Test
{
    testsupport::MessagePump messages;
    std::unique_ptr<Edit> edit = edittest::makeEdit();
    TransportControl& transport = *TransportControl::getInstance();
    ChangeCounter counter;

    void SetUp() override
    {
        edit->updateLength();
        transport.setEdit(edit.get());
        transport.addListener(&counter);
    }

    void TearDown() override
    {
        // The counter and the edit are destroyed with the fixture, so the transport has to let go
        // of both pointers here.
        transport.removeListener(&counter);
        transport.setEdit(nullptr);
    }

    void pump() { messages.dispatchPending(); }
};
} // namespace

TEST_F(TransportControlTest, PlayThenStopBroadcastsEachChangeAndDrivesThePlayHead)
{
    edit->setCursorPosition(3.0, false);
    transport.play();
    pump();

    EXPECT_TRUE(transport.isPlaying());
    EXPECT_FALSE(transport.isRecording());
    EXPECT_DOUBLE_EQ(transport.getStartTime(), 3.0);
    EXPECT_TRUE(PlayHead::getInstance()->isPlaying());
    EXPECT_EQ(counter.changes, 1);

    transport.play(); // already playing: nothing new to tell
    pump();
    EXPECT_EQ(counter.changes, 1);

    transport.stop(false, false);
    pump();
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_TRUE(PlayHead::getInstance()->isStopped());
    EXPECT_EQ(counter.changes, 2);
}

TEST_F(TransportControlTest, LoopPlayNeedsHalfASecondBetweenTheMarks)
{
    edit->setLoopPlayback(true);
    // 10.0 to 10.4 is 0.4 s, under the half second a loop needs, so play() is refused.
    edit->setMarkIn(10.0);
    edit->setMarkOut(10.4);
    transport.play();
    EXPECT_FALSE(transport.isPlaying());

    edit->setMarkOut(20.0);
    edit->setCursorPosition(19.95, false); // within 0.1 s of the end: back to the mark-in
    transport.play();
    EXPECT_TRUE(transport.isPlaying());
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 10.0);
    transport.stop(false, false);
}

TEST_F(TransportControlTest, OnlyTheCurrentEditAsksForARebuildAndSuspensionBlocksPlay)
{
    transport.stop(false, false);
    EXPECT_FALSE(transport.isGraphRebuildPending());
    transport.rebuildPlaybackForEdit(nullptr); // not the current edit
    EXPECT_FALSE(transport.isGraphRebuildPending());
    transport.rebuildPlaybackForEdit(edit.get());
    EXPECT_TRUE(transport.isGraphRebuildPending());

    transport.suspendPlayback();
    transport.play();
    EXPECT_FALSE(transport.isPlaying());
    // One resume matches the one suspension, so the play() that was refused before is now
    // accepted.
    transport.resumePlayback();
    transport.play();
    EXPECT_TRUE(transport.isPlaying());
    transport.stop(false, false);
}
