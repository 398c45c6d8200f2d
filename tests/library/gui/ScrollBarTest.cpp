/*
 * Tests a scroll bar by setting its limits, visible range and size and then reading back where the
 * range starts or how the thumb lies. Mouse tests go mainly through the fixture's input object,
 * with wait() moving the time on for auto-repeat, while wheel and key tests call the bar's
 * handlers directly. setTrackLength() fixes the track in pixels, so that thumb sizes and positions
 * can be worked out by hand. Change callbacks are counted after the pump has run.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/gui/KeyPress.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/ScrollBar.h"

using namespace VOKA;
using guitest::GuiTest;

namespace
{

struct ChangeCounter : public ChangeListener
{
    int count = 0;
    void changeCallback(void*) override { ++count; }
};

class ScrollBarTest : public GuiTest
{
protected:
    Component window;
    ScrollBar* bar = new ScrollBar(true);

    void SetUp() override
    {
        window.addVisibleChild(bar);
        putOnDesktop(window, 50, 50, 100, 300);
    }

    void TearDown() override { window.deleteAllChildren(); }

    /** Sizes the vertical bar so that its track is exactly this long. */
    void setTrackLength(int track)
    {
        bar->setBounds(0, 0, 16, track + 40);
        // The first height is a guess; the second corrects it by however much the measured track
        // missed. If 140 gave a track of 108, the bar would become 132 high for a track of 100.
        bar->setBounds(0, 0, 16, track + 40 + (track - bar->getThumbAreaSize()));
        ASSERT_EQ(track, bar->getThumbAreaSize());
        pump.dispatchPending();
    }

    void wheel(float increment) { bar->mouseWheelMove(MouseEvent(0, 0, ModifierKeys(), bar), increment); }
};

} // namespace

TEST_F(ScrollBarTest, HidesItselfWhileNothingNeedsScrolling)
{
    EXPECT_FALSE(ScrollBar(false).isVisible());
    bar->setCurrentRange(0, 100);
    EXPECT_FALSE(bar->isVisible());
    bar->setCurrentRange(0, 10);
    EXPECT_TRUE(bar->isVisible());
    bar->setCurrentRange(0, 100);
    EXPECT_FALSE(bar->isVisible());
    // A visible size of 1 hides the bar too, although it is smaller than the whole range.
    bar->setCurrentRange(0, 1);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(ScrollBarTest, SettersClampTheRange)
{
    bar->setCurrentRange(95, 10);
    EXPECT_EQ(90, bar->getCurrentRangeStart());
    // A start below the minimum is cut off rather than shifted: -5 to 5 becomes 0 to 5, so the
    // size drops to 5.
    bar->setCurrentRange(-5, 10);
    EXPECT_EQ(0, bar->getCurrentRangeStart());
    EXPECT_EQ(5, bar->getCurrentRangeSize());
    bar->setCurrentRange(20, 500); // larger than the range: cut to it
    EXPECT_EQ(0, bar->getCurrentRangeStart());
    EXPECT_EQ(100, bar->getCurrentRangeSize());

    bar->setCurrentRange(0, 10);
    bar->setCurrentRangeStart(-3);
    EXPECT_EQ(0, bar->getCurrentRangeStart());
    bar->setCurrentRangeStart(1000);
    EXPECT_EQ(90, bar->getCurrentRangeStart());
    // A start of 90 no longer fits the new limits, and 50 less the size of 10 gives 40.
    bar->setRangeLimits(0, 50);
    EXPECT_EQ(40, bar->getCurrentRangeStart());
}

TEST_F(ScrollBarTest, ThumbNeverGetsSmallerThanTheMinimum)
{
    setTrackLength(100);
    bar->setRangeLimits(0, 1000);
    bar->setCurrentRange(0, 10);
    // In proportion the thumb would be 100 * 10 / 1000 = 1 pixel, so the minimum of 18 applies.
    EXPECT_EQ(18, bar->getThumbSize());
    EXPECT_EQ(bar->getThumbAreaStart(), bar->getThumbStart());

    bar->setCurrentRange(0, 500);
    EXPECT_EQ(50, bar->getThumbSize());
    bar->setCurrentRangeStart(500);
    EXPECT_EQ(bar->getThumbAreaStart() + 50, bar->getThumbStart());
}

TEST_F(ScrollBarTest, ShortBarHasNoTrackAndPagesFromTheMiddle)
{
    bar->setCurrentRange(40, 10);
    bar->setBounds(0, 0, 16, 40); // below the minimum thumb size + 32
    EXPECT_EQ(0, bar->getThumbAreaSize());
    EXPECT_EQ(20, bar->getThumbAreaStart());
    pump.dispatchPending();

    // Only the gap between the buttons reaches the bar; nothing drags.
    input.press(*bar, 8, 19);
    EXPECT_EQ(30, bar->getCurrentRangeStart());
    input.dragTo(*bar, 8, 10);
    EXPECT_EQ(30, bar->getCurrentRangeStart());
    input.release(*bar, 8, 10);

    // Past the middle at 20 the bar pages forward, from 30 to 40, just as 19 paged it back from
    // 40.
    const MouseEvent belowMiddle(8, 21, ModifierKeys(), bar);
    bar->mouseDown(belowMiddle);
    bar->mouseUp(belowMiddle);
    EXPECT_EQ(40, bar->getCurrentRangeStart());
}

TEST_F(ScrollBarTest, DraggingTheThumbToTheEndReachesTheMaximumExactly)
{
    setTrackLength(200);
    bar->setRangeLimits(0, 1000);
    bar->setCurrentRange(0, 100);
    const int grab = bar->getThumbStart() + 5;
    input.drag(*bar, 8, grab, 8, grab + 400);
    EXPECT_EQ(900, bar->getCurrentRangeStart());

    const int back = bar->getThumbStart() + 5;
    // The thumb is 20 of 200 pixels, so 180 pixels of travel cover 900 units, 5 for each pixel.
    // Moving back 90 pixels lands near 450, well inside the limits checked.
    input.drag(*bar, 8, back, 8, back - bar->getThumbAreaSize() / 2 + 10);
    EXPECT_GT(bar->getCurrentRangeStart(), 300);
    EXPECT_LT(bar->getCurrentRangeStart(), 600);
}

TEST_F(ScrollBarTest, HoldingInTheTrackPagesThenRepeatsUntilTheThumbReachesTheMouse)
{
    setTrackLength(200);
    bar->setRangeLimits(0, 1000);
    bar->setCurrentRange(0, 100);
    const int mouse = bar->getThumbAreaStart() + 150; // about range start 750
    input.press(*bar, 8, mouse);
    EXPECT_EQ(100, bar->getCurrentRangeStart());
    // The first page came at once; the next follows after about 500 ms, and the one after that 50
    // ms later.
    input.wait(490);
    EXPECT_EQ(100, bar->getCurrentRangeStart());
    input.wait(20);
    EXPECT_EQ(200, bar->getCurrentRangeStart());
    input.wait(50);
    EXPECT_EQ(300, bar->getCurrentRangeStart());
    // Paging stops once the thumb covers the mouse: at start 700 it spans about 140 to 160 of the
    // track, and the mouse is at 150.
    input.wait(1000);
    const int stopped = bar->getCurrentRangeStart();
    EXPECT_LE(bar->getThumbStart(), mouse);
    EXPECT_GE(bar->getThumbStart() + bar->getThumbSize(), mouse);
    input.release(*bar, 8, mouse);
    input.wait(500);
    EXPECT_EQ(stopped, bar->getCurrentRangeStart());
    EXPECT_FALSE(bar->isTimerRunning());
}

TEST_F(ScrollBarTest, ArrowButtonsStepAndAutoRepeat)
{
    setTrackLength(100);
    bar->setCurrentRange(50, 10);
    bar->setSingleStepSize(3);
    ScrollbarButton& down = *bar->getDownButton();
    EXPECT_EQ(2, down.direction);
    EXPECT_EQ(0, bar->getUpButton()->direction);

    input.press(down, 4, 4);
    EXPECT_EQ(53, bar->getCurrentRangeStart());
    input.wait(190);
    EXPECT_EQ(53, bar->getCurrentRangeStart());
    input.wait(20);
    EXPECT_EQ(56, bar->getCurrentRangeStart());
    input.wait(50);
    EXPECT_EQ(59, bar->getCurrentRangeStart());
    input.release(down, 4, 4);
    input.wait(500);
    EXPECT_EQ(59, bar->getCurrentRangeStart());

    input.click(*bar->getUpButton(), 4, 4);
    EXPECT_EQ(56, bar->getCurrentRangeStart());

    // The buttons are turned, not replaced, so the down reference still holds.
    bar->setOrientation(false);
    EXPECT_EQ(3, bar->getUpButton()->direction);
    EXPECT_EQ(1, down.direction);
}

TEST_F(ScrollBarTest, WheelMovesAtLeastOneStepAndRoundsToEven)
{
    bar->setRangeLimits(0, 1000);
    bar->setCurrentRange(500, 10);

    struct Case
    {
        float increment;
        int step;
        int expectedMove;
    };
    // With a step of 1 the move is ten times the increment, with the sign reversed. A non-zero
    // increment moves at least one step: 0.05 gives 0.5, which would round to 0, but still moves
    // by 1.
    const Case cases[] = {
        { 0.05f, 1, -1 }, // at least one step, not rounded away
        { 0.25f, 1, -2 }, // 2.5 rounds to even
        { 0.35f, 1, -4 }, // 3.5 rounds to even
        { -0.05f, 1, 1 }, { -0.25f, 1, 2 }, { 0.1f, 7, -7 }, { 0.0f, 5, 0 },
    };

    for (const Case& c : cases)
    {
        bar->setCurrentRangeStart(500);
        bar->setSingleStepSize(c.step);
        wheel(c.increment);
        EXPECT_EQ(500 + c.expectedMove, bar->getCurrentRangeStart()) << "increment " << c.increment;
    }
}

TEST_F(ScrollBarTest, KeysMoveTheRangeOnlyWhileVisible)
{
    bar->setRangeLimits(0, 1000);
    bar->setCurrentRange(500, 100);
    bar->setSingleStepSize(4);

    struct Case
    {
        int key;
        int expected;
    };
    const Case cases[] = {
        { KeyPress::upKey, 496 },    { KeyPress::leftKey, 496 },   { KeyPress::downKey, 504 },
        { KeyPress::rightKey, 504 }, { KeyPress::pageUpKey, 400 }, { KeyPress::pageDownKey, 600 },
        { KeyPress::homeKey, 0 },    { KeyPress::endKey, 900 },    { 'a', 500 },
    };

    for (const Case& c : cases)
    {
        bar->setCurrentRangeStart(500);
        // Shift is held throughout and must make no difference; arrows move by the step of 4, page
        // keys by the visible size of 100, and 'a' is ignored.
        bar->keyPressed(KeyPress(c.key, ModifierKeys(ModifierKeys::shiftModifier)), bar);
        EXPECT_EQ(c.expected, bar->getCurrentRangeStart()) << "key " << c.key;
    }

    bar->setCurrentRangeStart(500);
    bar->setVisible(false);
    bar->keyPressed(KeyPress(KeyPress::homeKey, ModifierKeys()), bar);
    EXPECT_EQ(500, bar->getCurrentRangeStart());
}

TEST_F(ScrollBarTest, BroadcastsOnlyRealChanges)
{
    ChangeCounter counter;
    bar->addListener(&counter);
    bar->setCurrentRange(10, 20);
    pump.dispatchPending();
    EXPECT_EQ(1, counter.count);

    bar->setCurrentRangeStart(10);
    bar->setCurrentRange(10, 20);
    pump.dispatchPending();
    EXPECT_EQ(1, counter.count);

    bar->setCurrentRangeStart(11);
    pump.dispatchPending();
    EXPECT_EQ(2, counter.count);
    // counter lives on the stack and the bar lives on until TearDown(), so it has to be taken off
    // the list here.
    bar->removeListener(&counter);
}
