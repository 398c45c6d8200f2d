/*
 * Checks the component that stacks the track rows: that rows keep their objects while tracks come
 * and go, how a lasso changes the selection, and where a press moves the cursor and the paste
 * target. Lassos are driven by direct dragLasso calls, the first of which sets the starting
 * corner, and endLasso finishes them. Clips a and b share the span from 1 to 5 s on the first two
 * tracks, while c starts at 20 s on the third, so a lasso near 2 s can catch a and b but not c.
 */
#include "tests/ui/edit/TimeLineFixture.h"

#include <vector>

using namespace VOKA;
using timeline::TimeLineTest;

namespace
{
class TrackHolderTest : public TimeLineTest
{
protected:
    Clip *a = nullptr, *b = nullptr, *c = nullptr;

    void SetUp() override
    {
        makeTimeLine("<EDIT><TRACK/><TRACK/><TRACK/></EDIT>");
        a = edittest::addClip(track(0), 1.0, 4.0);
        b = edittest::addClip(track(1), 1.0, 4.0);
        c = edittest::addClip(track(2), 20.0, 4.0);
        settle();
    }

    // Copies the window's selection into a plain vector, so that it can be compared whole.
    std::vector<Selectable*> selection() const
    {
        std::vector<Selectable*> s;
        for (auto* item : window.getSelectedItems())
            s.push_back(item);
        return s;
    }

    bool selected(Clip* clip) const { return window.isSelected(clip); }
};
} // namespace

TEST_F(TrackHolderTest, RowsFollowTheTracksAndKeepTheirObjects)
{
    ASSERT_EQ(holder().getNumChildComponents(), 3);
    TrackComponent* first = &row(0);
    TrackComponent* middle = &row(1);
    TrackComponent* last = &row(2);

    edit->insertNewTrack(3, nullptr);
    settle();
    EXPECT_EQ(holder().getNumChildComponents(), 4);
    EXPECT_EQ(&row(0), first);
    EXPECT_EQ(&row(1), middle);
    EXPECT_EQ(&row(2), last);

    // The middle track goes, so the last row has to move up a place and still be the same object.
    edit->deleteTrack(&track(1), false);
    settle();
    ASSERT_EQ(holder().getNumChildComponents(), 3);
    EXPECT_EQ(&row(0), first);
    EXPECT_EQ(&row(1), last);
    // each row sits where the edit lays its track out
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(row(i).getY(), holder().getTrackTop(i) + 2) << i;
}

TEST_F(TrackHolderTest, ALassoAppliesFromFivePixelsEachWay)
{
    window.select(c, false);
    // from inside the first track down into the second
    const int x = holderX(2.0), y = holder().getTrackTop(1) - 20;

    holder().dragLasso(x, y, {});
    // 40 pixels high but 4 wide: the lasso counts as active, yet both directions must reach 5
    // pixels before the selection changes.
    holder().dragLasso(x + 4, y + 40, {});
    EXPECT_TRUE(holder().isLassoActive());
    EXPECT_EQ(selection(), std::vector<Selectable*> { c }) << "4 pixels wide changes nothing";

    // Five pixels cover a small part of each 4 s clip, so touching a clip is enough to select it.
    // With no modifier held, c is dropped.
    holder().dragLasso(x + 5, y + 40, {});
    EXPECT_TRUE(selected(a));
    EXPECT_TRUE(selected(b));
    EXPECT_FALSE(selected(c));

    // Fixes the paste point at a set place first, so that the check after endLasso shows the lasso
    // switching it back to following the selection.
    edit->setPasteLocation(3.0, 2);
    holder().endLasso();
    EXPECT_FALSE(holder().isLassoActive());
    EXPECT_TRUE(edit->isPasteAfterSelection());
}

TEST_F(TrackHolderTest, ShiftAddsToAndCommandTakesFromTheSelectionBefore)
{
    const int x = holderX(2.0), y = holder().getTrackTop(0) + 5, y2 = holder().getTrackTop(1) + 10;
    struct Case
    {
        const char* name;
        std::vector<Clip*> before;
        int mods;
        std::vector<Clip*> after;
    };
    // Each lasso covers a and b. Command and ctrl take away what was selected before and add
    // nothing: from b and c only c is left, and a stays unselected.
    const std::vector<Case> cases {
        { "plain", { c }, 0, { a, b } },
        { "shift", { c }, ModifierKeys::shiftModifier, { a, b, c } },
        { "command", { b, c }, ModifierKeys::commandModifier, { c } },
        { "ctrl", { a, c }, ModifierKeys::ctrlModifier, { c } },
    };
    for (const auto& k : cases)
    {
        window.deselectAll();
        for (auto* clip : k.before)
            window.select(clip, true);
        holder().dragLasso(x, y, ModifierKeys(k.mods));
        holder().dragLasso(x + 20, y2, ModifierKeys(k.mods));
        holder().endLasso();
        for (auto* clip : { a, b, c })
        {
            const bool expected = std::find(k.after.begin(), k.after.end(), clip) != k.after.end();
            EXPECT_EQ(selected(clip), expected) << k.name << " " << clip->getSelectableDescription();
        }
    }
}

TEST_F(TrackHolderTest, APressOverTheFilterColumnDoesNothing)
{
    edit->setCursorPosition(3.0, false);
    // On track 2, while the presses below are on track 0, so an unwanted change would show in the
    // track as well as in the time.
    edit->setPasteLocation(7.0, 2);
    const int x = holder().getClipRight() + 20, y = holder().getTrackTop(0) + 10;

    holder().mouseDown(event(holder(), x, y));
    holder().mouseDrag(event(holder(), x + 50, y));
    holder().mouseUp(event(holder(), x + 50, y));
    settle();

    // Starting values that differ from the expected ones, so the results must come from
    // getPasteTarget.
    int trackIndex = -1;
    double time = 0.0;
    edit->getPasteTarget(trackIndex, time, false);
    EXPECT_EQ(trackIndex, 2);
    EXPECT_DOUBLE_EQ(time, 7.0);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 3.0);

    // the same press left of it moves the cursor and aims the paste there
    const int cx = holderX(10.0);
    holder().mouseDown(event(holder(), cx, y));
    holder().mouseUp(event(holder(), cx, y));
    settle();
    edit->getPasteTarget(trackIndex, time, false);
    EXPECT_EQ(trackIndex, 0);
    EXPECT_NEAR(time, 10.0, 0.1);
    EXPECT_NEAR(edit->getCursorPosition(), 10.0, 0.1);
}
