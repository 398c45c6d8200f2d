#include "tests/ui/edit/TimeLineFixture.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "ui/edit/CursorComponent.h"
#include "ui/edit/MarkInOutComponent.h"
#include "ui/edit/OverallPosClock.h"
#include "ui/edit/UprightResizeComponent.h"

#include <cmath>

using namespace VOKA;
using timeline::TimeLineTest;

class StripPartsTest : public TimeLineTest
{
protected:
    void SetUp() override { makeTimeLine("<EDIT><TRACK/><TRACK/></EDIT>", 1280, 800, 60.0); }
};

TEST(CursorLineTest, AFractionOfAPixelSharesTheColourBetweenTwoColumns)
{
    const Colour red(0xffff0000u);
    CursorComponent line(&red);
    line.setLinePosition(100.25f, 10, 50);
    EXPECT_EQ(line.getBounds(), Rectangle(100, 10, 2, 50));

    Image image(2, 50, true);
    GraphicsContext g(image);
    line.paintEntireComponent(g);
    EXPECT_NEAR(image.getPixelAt(0, 20).getFloatAlpha(), 0.75f, 0.01f);
    EXPECT_NEAR(image.getPixelAt(1, 20).getFloatAlpha(), 0.25f, 0.01f);
    EXPECT_FALSE(line.hitTest(0, 0));
}

TEST_F(StripPartsTest, TheMarkLinesBandLiesOutsideTheMarkedRegion)
{
    edit->setMarkIn(10.0);
    edit->setMarkOut(5.0);
    settle();
    auto& in = *strip->getMarkInLine();
    auto& out = *strip->getMarkOutLine();
    const int x5 = (int) std::lround(timeBar().getX() + timeBar().timeToXExact(5.0));
    const int x10 = (int) std::lround(timeBar().getX() + timeBar().timeToXExact(10.0));

    EXPECT_TRUE(out.isRegionStart());
    EXPECT_EQ(out.getX(), x5 - 7);
    EXPECT_EQ(out.getTipText(), "mark in position$markinout");
    EXPECT_FALSE(in.isRegionStart());
    EXPECT_EQ(in.getX(), x10);
    EXPECT_EQ(in.getTipText(), "mark out position$markinout");
    EXPECT_EQ(in.getY(), timeBar().getY());
    EXPECT_EQ(in.getBottom(), holder().getBottom());
}

TEST_F(StripPartsTest, DraggingAMarkSnapsUnlessCommandIsHeldAndShowsItsTime)
{
    edit->setSnapToTimecode(true);
    edit->setMarkIn(10.0);
    edit->setMarkOut(40.0);
    settle();
    auto& in = *strip->getMarkInLine();
    const double pixel = timeBar().pixelsToDuration(1);

    for (const int mods : { 0, (int) ModifierKeys::commandModifier })
    {
        edit->setMarkIn(10.0);
        settle();
        input.setModifiers(mods);
        input.press(in, in.getWidth() - 1, 100);
        input.dragTo(in, in.getWidth() - 1 + 13, 100);
        const double raw = 10.0 + 13 * pixel;
        if (mods == 0)
            EXPECT_DOUBLE_EQ(edit->getMarkIn(), edit->snapTime(edit->getMarkIn()));
        else
            EXPECT_NEAR(edit->getMarkIn(), raw, pixel);
        EXPECT_EQ(window.getLastBubbleText(),
                  edit->getTimecodeFormat().getFullTimeText(edit->getMarkIn(), edit->getTempoSequence(), false));
        input.release(in, in.getWidth() - 1 + 13, 100);
        input.setModifiers(0);
    }
}

TEST_F(StripPartsTest, TheOverallBarShowsAndScrollsThePartInView)
{
    auto& overall = *strip->getOverallPosClock();

    // an edit shorter than 10 s counts as 10 s
    edittest::addClip(track(0), 0.0, 4.0);
    edit->updateLength();
    edit->setViewRange(0.0, 5.0, false);
    settle();
    EXPECT_FLOAT_EQ(overall.getStartFraction(), 0.0f);
    EXPECT_FLOAT_EQ(overall.getEndFraction(), 0.5f);

    // all of it in view: nothing to drag
    edit->setViewRange(0.0, 10.0, false);
    settle();
    ASSERT_FALSE(overall.isPartHidden());
    input.drag(overall, 10, 10, 60, 10);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 0.0);

    // a 100 s edit with 20 s in view: dragging a tenth of the bar scrolls 10 s, and the cursor follows
    edittest::addClip(track(0), 90.0, 10.0);
    edit->updateLength();
    edit->setViewRange(0.0, 20.0, false);
    edit->setCursorPosition(5.0, false);
    edit->setScrollWhenPlaying(true);
    settle();
    const int tenth = overall.getWidth() / 10;
    input.drag(overall, 20, 10, 20 + tenth, 10);
    settle();
    const double moved = tenth * 100.0 / overall.getWidth();
    EXPECT_NEAR(edit->getViewStart(), moved, 0.01);
    EXPECT_NEAR(edit->getViewEnd() - edit->getViewStart(), 20.0, 1e-6);
    EXPECT_NEAR(edit->getCursorPosition(), 5.0 + moved, 0.01);
}

TEST_F(StripPartsTest, ADragAfterAZoomScrollsFromTheViewOfItsOwnPress)
{
    auto& overall = *strip->getOverallPosClock();
    edittest::addClip(track(0), 90.0, 10.0);
    edit->updateLength();
    edit->setScrollWhenPlaying(true);
    const int tenth = overall.getWidth() / 10;
    const double moved = tenth * 100.0 / overall.getWidth();

    // an earlier drag from 50 s
    edit->setViewRange(50.0, 70.0, false);
    edit->setCursorPosition(55.0, false);
    settle();
    input.drag(overall, 20, 10, 20 + tenth, 10);
    settle();
    ASSERT_NEAR(edit->getViewStart(), 50.0 + moved, 0.01);

    // pressed with all of it in view, zoomed in while held, then dragged
    edit->setViewRange(0.0, 100.0, false);
    edit->setCursorPosition(5.0, false);
    settle();
    ASSERT_FALSE(overall.isPartHidden());
    input.press(overall, 20, 10);
    edit->setViewRange(0.0, 20.0, false);
    settle();
    ASSERT_TRUE(overall.isPartHidden());
    input.dragTo(overall, 20 + tenth, 10);
    input.release(overall, 20 + tenth, 10);
    settle();
    EXPECT_NEAR(edit->getViewStart(), moved, 0.01);
    EXPECT_NEAR(edit->getViewEnd() - edit->getViewStart(), 20.0, 1e-6);
    EXPECT_NEAR(edit->getCursorPosition(), 5.0 + moved, 0.01);
}

TEST_F(StripPartsTest, TheDividerStaysWithinHalfAndNineTenths)
{
    auto& divider = *strip->getUprightResizer();
    input.drag(divider, 1, 100, -2000, 100);
    settle();
    EXPECT_FLOAT_EQ(holder().getClipAreaProportion(), 0.5f);
    EXPECT_FLOAT_EQ(edit->getFilterAreaWidth(), 0.0f);
    EXPECT_EQ(divider.getX(), holder().getX() + holder().getClipRight());
    EXPECT_EQ(timeBar().getWidth(), clipArea(0).getWidth());

    input.drag(divider, 1, 100, 3000, 100);
    settle();
    EXPECT_FLOAT_EQ(holder().getClipAreaProportion(), 0.9f);
    EXPECT_FLOAT_EQ(edit->getFilterAreaWidth(), 1.0f);

    // a double click from 0.8 goes to the narrowest, the next to the widest
    holder().setClipAreaProportion(0.8f);
    divider.mouseDoubleClick(event(divider, 1, 10));
    EXPECT_FLOAT_EQ(holder().getClipAreaProportion(), 0.5f);
    divider.mouseDoubleClick(event(divider, 1, 10));
    EXPECT_FLOAT_EQ(holder().getClipAreaProportion(), 0.9f);
}
