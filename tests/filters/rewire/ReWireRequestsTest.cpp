// Transport requests from a device, applied by its timer on the message
// thread: tempo, signature, loop, reposition, play and stop, the checks on
// their values, the idle drive, and the hand-over between threads.
#include "model/TempoSequence.h"
#include "playback/TransportControl.h"
#include "tests/filters/rewire/ReWireTestSupport.h"
#include "ui/MainWindow.h"

#include <atomic>
#include <thread>

using namespace VOKA;
using namespace rewiretest;

namespace
{
// Each test queues requests through controls, then renders a block so that the device collects
// them, then moves the pump on so that the device's timer applies them to the edit and the
// transport. The results are read only after that. The edit belongs to the base fixture's list, so
// the pointer here is borrowed.
class ReWireRequestsTest : public ReWireFixture
{
protected:
    std::unique_ptr<MainWindow> window;
    Edit* edit = nullptr;
    ReferencePtr<ReWireFilter> filter;
    SampleBuffer buf { 2, 64 };

    void SetUp() override
    {
        // The base comes first because it loads the library and fills the function pointers in
        // controls, which systemWithTestDevice calls.
        ReWireFixture::SetUp();
        window = std::make_unique<MainWindow>();
        edit = &makeEdit();
        window->setCurrentEdit(edit);
        window->setEditScreenShowing(true);
        TransportControl::getInstance()->setEdit(edit);
        systemWithTestDevice();
        filter = makeFilter(edit);
    }

    void TearDown() override
    {
        // The transport lets go of the edit before anything is destroyed. The base comes last
        // because it shuts the ReWire system down, which the filter uses until it is released.
        TransportControl::getInstance()->stop(false, true);
        TransportControl::getInstance()->setEdit(nullptr);
        filter = nullptr;
        window = nullptr;
        ReWireFixture::TearDown();
    }

    /** One audio block, so the device hands its queued requests back, then the device's timer. */
    void blockAndTimer()
    {
        newBlock(*edit);
        render(*filter, buf, nullptr);
        pump.advance(50);
    }

    // Looked up afresh on each call, so no test holds a reference across an undo or a change to
    // the sequence.
    TempoSetting& tempo() { return *edit->getTempoSequence().getTempo(0); }
};
} // namespace

TEST_F(ReWireRequestsTest, TempoAndSignatureChangeTheSingleTempoSettingInOneUndoStep)
{
    const double before = tempo().bpm;
    // Tempo requests are in thousandths of a bpm, so 95500 becomes 95.5.
    controls.request(brwEventTempo, 95500);
    blockAndTimer();
    EXPECT_DOUBLE_EQ(tempo().bpm, 95.5);
    ASSERT_TRUE(edit->getUndoManager().canUndo());
    // One undo has to bring the old tempo back, which fails if the request is split over several
    // undo steps.
    edit->getUndoManager().undo();
    EXPECT_DOUBLE_EQ(tempo().bpm, before);

    controls.request(brwEventSignature, 6, 8);
    blockAndTimer();
    EXPECT_EQ(tempo().getTimeSignatureText(), String("6/8"));
}

TEST_F(ReWireRequestsTest, WithTwoTempoSettingsRequestsAreDropped)
{
    edit->getTempoSequence().insertTempoAtTime(4.0, nullptr);
    ASSERT_EQ(edit->getTempoSequence().getNumTempos(), 2);
    controls.request(brwEventTempo, 90000);
    controls.request(brwEventSignature, 3, 4);
    blockAndTimer();
    EXPECT_DOUBLE_EQ(tempo().bpm, 120.0);
    EXPECT_EQ(tempo().getTimeSignatureText(), String("4/4"));

    // dropped, not kept for later
    edit->getTempoSequence().getTempo(1)->removeFromSequence();
    // With one setting left the requests would be applicable again, so a tempo still at 120 shows
    // that the 90 bpm request was not held back.
    pump.advance(50);
    EXPECT_DOUBLE_EQ(tempo().bpm, 120.0);
}

TEST_F(ReWireRequestsTest, LoopRepositionPlayAndStopReachTheEditAndTransport)
{
    // 120 bpm: a quarter note is 0.5 s
    controls.loopRequest(2 * 15360, 6 * 15360, true);
    // Positions count 15360 ticks to the quarter note. The loop from quarter 2 to quarter 6
    // therefore becomes 1.0 to 3.0 s, and the cursor at quarter 3 becomes 1.5 s.
    controls.request(brwEventReposition, 0, 0, 3 * 15360);
    blockAndTimer();
    EXPECT_TRUE(edit->isLoopPlayback());
    EXPECT_NEAR(edit->getMarkIn(), 1.0, 1e-9);
    EXPECT_NEAR(edit->getMarkOut(), 3.0, 1e-9);
    EXPECT_NEAR(edit->getCursorPosition(), 1.5, 1e-9);

    controls.request(brwEventPlay);
    blockAndTimer();
    EXPECT_TRUE(TransportControl::getInstance()->isPlaying());
    controls.request(brwEventStop);
    blockAndTimer();
    EXPECT_FALSE(TransportControl::getInstance()->isPlaying());
}

TEST_F(ReWireRequestsTest, OutOfRangeRequestsChangeNothing)
{
    edit->setMarkIn(0.5);
    edit->setMarkOut(1.5);
    TransportControl::getInstance()->setCursorPosition(2.0, false, false);
    // Counted after the marks and cursor are set, so only the requests below could change the
    // number.
    const int undoSteps = edit->getUndoManager().getNumTransactions();

    // All six are queued for a single pass, so each must be refused by itself: 0 and 9000 bpm,
    // signatures with a zero in them, a negative position and a negative loop start.
    controls.request(brwEventTempo, 0);
    controls.request(brwEventTempo, 9000000);
    controls.request(brwEventSignature, 0, 0);
    controls.request(brwEventSignature, 4, 0);
    controls.request(brwEventReposition, 0, 0, -15360);
    controls.loopRequest(-1, 15360, true);
    blockAndTimer();

    EXPECT_DOUBLE_EQ(tempo().bpm, 120.0);
    EXPECT_EQ(tempo().getTimeSignatureText(), String("4/4"));
    EXPECT_NEAR(edit->getCursorPosition(), 2.0, 1e-9);
    EXPECT_NEAR(edit->getMarkIn(), 0.5, 1e-9);
    EXPECT_FALSE(edit->isLoopPlayback());
    EXPECT_EQ(edit->getUndoManager().getNumTransactions(), undoSteps);
}

TEST_F(ReWireRequestsTest, WithoutAudioTheIdleDriveStillStartsTheTransport)
{
    // Gives the idle time a block to be measured from. The 50 ms inside this call count too: 50 +
    // 350 reaches 400, and the next 150 goes past it.
    blockAndTimer();
    const int drives = controls.counters().drives;
    controls.request(brwEventPlay);

    pump.advance(350); // within 400 ms of the last block: no idle drive
    EXPECT_EQ(controls.counters().drives, drives);
    pump.advance(150);
    EXPECT_GT(controls.counters().drives, drives);
    EXPECT_EQ(controls.counters().lastPlayMode, 0);
    // The idle drive takes the place of the block that would have handed the play request back.
    // The timer then needs its own turn to apply it.
    pump.advance(50);
    EXPECT_TRUE(TransportControl::getInstance()->isPlaying());
}

TEST_F(ReWireRequestsTest, RequestsHandedOverFromARenderingThreadAreApplied)
{
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // the engine's own copy of the tempo: the edit's changes under the timer
    auto& engineTempo = makeEdit();
    // Uses the filter and the locals by reference, so it must be joined before the test returns.
    std::thread renderer([&] {
        SampleBuffer b(2, 64);
        TempoSequencePosition pos(engineTempo.getTempoSequence());
        while (running.load())
        {
            ReWireSystem::updateTempo(pos);
            filter->applyToBuffer(&b, 0, 64, nullptr, 0.0, 0.0);
            ++blocks;
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        controls.request(brwEventTempo, 100000 + i * 1000);
        controls.request(brwEventSignature, 1 + i % 7, 4);
        controls.loopRequest(15360 * i, 15360 * (i + 1), i % 2 == 0);
        // One block may already be under way when the requests are queued, so only the second one
        // counted from here is sure to have begun after them.
        const int target = blocks.load() + 2;
        while (blocks.load() < target)
            std::this_thread::yield();
        pump.advance(50);
    }
    // Rendering ends before the last advance, which applies whatever was handed back late. The
    // last round has i = 39: tempo 139000, numerator 1 + 39 % 7 = 5, and a loop starting at
    // quarter 39.
    running = false;
    renderer.join();
    pump.advance(50);

    EXPECT_DOUBLE_EQ(tempo().bpm, 139.0);
    EXPECT_EQ(tempo().getTimeSignatureText(), String("5/4"));
    // The mark is kept in seconds, which depend on the tempo: quarter 39 at 139 bpm is about 16.83
    // s. Converting back through the edit's own sequence lets the test compare quarters.
    TempoSequencePosition markIn(edit->getTempoSequence());
    markIn.setTime(edit->getMarkIn());
    EXPECT_NEAR(markIn.getPPQPosition(), 39.0, 1e-6);
}
