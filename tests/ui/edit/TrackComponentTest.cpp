/*
 * Checks a single track row: the filter boxes and drop slots at its right, moving the track by
 * dragging the row, the popup menu, the ways to change its height, the mapping from y to notes and
 * controller values, and the warning sign. Tests change the edit or send mouse events to the row,
 * let pending work settle, and read the result from the components and the edit. The last one
 * compares the pixels the window really shows with a fresh painting of the row, to find parts that
 * were not redrawn.
 */
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/ui/edit/TimeLineFixture.h"

#include "misc/UserSettings.h"
#include "ui/edit/FrozenTrackCover.h"
#include "ui/edit/MuteSoloComponent.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using timeline::TimeLineTest;

namespace
{
class TrackRowTest : public TimeLineTest
{
protected:
    void SetUp() override { makeTimeLine("<EDIT><TRACK/><TRACK/><TRACK/></EDIT>"); }

    void setHeight(int index, double h)
    {
        edit->setTrackHeight(index, h);
        settle();
    }

    // Names the components in list order. Whatever is neither a slot nor the mute/solo box counts
    // as a "box", so a component of some new kind would be reported as one too.
    std::vector<std::string> kindsOfFilterArea(int index)
    {
        std::vector<std::string> kinds;
        for (auto* c : row(index).getFilterAreaComponents())
        {
            if (dynamic_cast<OutputConnectorComponent*>(c) != nullptr)
                kinds.push_back("slot");
            else if (dynamic_cast<MuteSoloComponent*>(c) != nullptr)
                kinds.push_back("mute/solo");
            else
                kinds.push_back("box");
        }
        return kinds;
    }

    int visibleFilterAreaComponents(int index)
    {
        int n = 0;
        for (auto* c : row(index).getFilterAreaComponents())
            n += c->isVisible() ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F(TrackRowTest, TheFilterAreaShowsTheTracksFiltersBetweenDropSlots)
{
    // Emptied first, so that the expected list does not depend on the filters a new track comes
    // with.
    track(0).getFilterList().clear();
    row(0).rebuildFilterComponents();
    EXPECT_EQ(kindsOfFilterArea(0), (std::vector<std::string> { "slot", "mute/solo" }));

    auto* original = row(0).getFilterAreaComponents()[0];
    row(0).rebuildFilterComponents(); // nothing changed: nothing is made again
    EXPECT_EQ(row(0).getFilterAreaComponents()[0], original);

    track(0).getFilterList().insertFilter(new filtertest::TestFilter(), 0);
    row(0).update(true);
    // Slots stand before, between and after the filters, so one filter gives two slots, and with
    // the mute/solo box four components in all.
    EXPECT_EQ(kindsOfFilterArea(0), (std::vector<std::string> { "slot", "box", "slot", "mute/solo" }));

    // the boxes run left to right with the mute/solo box at the end, each slot over the boxes' joint
    setHeight(0, 60);
    const auto& c = row(0).getFilterAreaComponents();
    EXPECT_LT(c[1]->getX(), c[3]->getX());
    EXPECT_EQ(c[3]->getRight(), row(0).getWidth());
    EXPECT_LE(c[3]->getWidth(), 40);
    // Even with its width limited, the box must start at least 3 pixels to the right of the clips.
    EXPECT_GE(c[3]->getX(), holder().getClipRight() + 3);
    EXPECT_EQ(visibleFilterAreaComponents(0), 4);

    // rows of 18 pixels or less, and frozen tracks, show none of it
    struct Case
    {
        double height;
        bool frozen;
        int visible;
    };
    // 18 and 19 pixels stand on either side of the limit. The frozen case has a row tall enough to
    // show everything, so only the freezing can hide it.
    for (const Case k : { Case { 18, false, 0 }, Case { 19, false, 4 }, Case { 60, true, 0 } })
    {
        track(0).setFrozen(k.frozen);
        setHeight(0, k.height);
        row(0).resized();
        EXPECT_EQ(visibleFilterAreaComponents(0), k.visible) << k.height << " " << k.frozen;
        EXPECT_EQ(row(0).getFrozenCover()->isVisible(), k.frozen);
        track(0).setFrozen(false);
    }
}

TEST_F(TrackRowTest, DraggingARowMovesItsTrackOnlyInsideTheSlotItWouldTake)
{
    setHeight(0, 40);
    setHeight(1, 200);
    setHeight(2, 40);
    Track* moved = &track(0);
    auto& first = row(0);
    auto& um = edit->getUndoManager();
    um.clearUndoHistory();

    // the row's y for a y of the track area, wherever the row is laid out now
    auto dragTo = [&](int holderY) {
        // Mouse positions are relative to the row, and the row itself moves during the drag. Once
        // it lies at 202, aiming at 20 means sending -182; with fixed values the same number would
        // point to different places.
        first.mouseDrag(event(first, 10, holderY - first.getY()));
        settle();
    };

    first.mouseDown(event(first, 10, 10));
    // over the top part of the tall neighbour: the place it would take there starts at 200
    dragTo(60);
    EXPECT_EQ(moved->getIndex(), 0);
    // The neighbour is 200 high, so after a swap the 40-pixel track would lie from 200 to 240, and
    // 205 is inside that. At 60 the mouse is over the neighbour but outside that place; swapping
    // there would leave the mouse off the moved row.
    dragTo(205);
    EXPECT_EQ(moved->getIndex(), 1);
    EXPECT_EQ(first.getY(), 202);
    // and back over its old place
    dragTo(20);
    EXPECT_EQ(moved->getIndex(), 0);
    first.mouseUp(event(first, 10, 10));
    settle();
    // Going there and back within one drag may leave one undo step at most, however many times the
    // track changed places.
    EXPECT_LE(um.getNumTransactions(), 1);

    // far below the last track (where the position runs past the list) it lands last
    auto& again = *holder().getTrackComponent(moved);
    again.mouseDown(event(again, 10, 10));
    // Index 3 is one past the last track, so this is 500 pixels below the bottom of the list.
    again.mouseDrag(event(again, 10, holder().getTrackTop(3) + 500));
    again.mouseUp(event(again, 10, 10));
    settle();
    EXPECT_EQ(moved->getIndex(), 2);
    // A single undo brings the track back over both places, so the whole drag is one step.
    EXPECT_TRUE(um.undo());
    EXPECT_EQ(moved->getIndex(), 0);
}

TEST_F(TrackRowTest, ThePopupMenuKeepsSelectedClipsAndActsOnTheTrack)
{
    auto* clip = edittest::addClip(track(1), 1.0, 4.0);
    edittest::addClip(track(1), 6.0, 4.0);
    settle();
    window.select(clip, false);

    testsupport::ScriptedPopupMenus menus;
    // The answer is set before the press that opens the menu, as in the other presses of this
    // test.
    menus.dismiss();
    row(1).mouseDown(event(row(1), 5, 10, ModifierKeys::rightButtonModifier));
    row(1).mouseUp(event(row(1), 5, 10, ModifierKeys::rightButtonModifier));
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_TRUE(window.isSelected(clip));
    EXPECT_FALSE(window.isSelected(&track(1)));
    // Entries 0, 1, 2, 7 and 9 are compared with themselves, so their wording is left open. What
    // is fixed is the length of ten, the four entries from "create a new track" on, and "shrink
    // track".
    EXPECT_EQ(menus.last().texts(),
              (std::vector<std::string> { menus.last().texts()[0], menus.last().texts()[1], menus.last().texts()[2],
                                          "create a new track", "select all tracks", "select all clips in this track",
                                          "deselect all clips in this track", menus.last().texts()[7], "shrink track",
                                          menus.last().texts()[9] }));
    EXPECT_TRUE(menus.last().findId(6)->enabled);

    // with no clip selected the track is selected and "deselect" is disabled
    window.deselectAll();
    menus.dismiss();
    row(1).mouseDown(event(row(1), 5, 10, ModifierKeys::rightButtonModifier));
    row(1).mouseUp(event(row(1), 5, 10, ModifierKeys::rightButtonModifier));
    EXPECT_TRUE(window.isSelected(&track(1)));
    EXPECT_FALSE(menus.last().findId(6)->enabled);

    struct Case
    {
        const char* item;
        std::function<bool()> check;
    };
    // The order matters, as each choice works on what the earlier ones left. "select all tracks"
    // counts three before a fourth is created, and "expand track" needs the height of 50 that
    // "shrink track" has just set.
    const std::vector<Case> cases {
        { "select all clips in this track", [&] { return window.getNumSelected() == 2 && window.isSelected(clip); } },
        { "deselect all clips in this track", [&] { return !window.isSelected(clip); } },
        { "select all tracks", [&] { return window.getNumSelected() == 3; } },
        { "create a new track", [&] { return edit->getNumTracks() == 4; } },
        { "shrink track", [&] { return edit->getTrackHeight(1) == 50.0; } },
        { "expand track", [&] { return edit->getTrackHeight(1) > 50.0; } },
    };
    for (const auto& k : cases)
    {
        // Every pass starts with this one clip selected, so that "deselect" has something to take
        // away and "select all" something to add.
        window.select(clip, false);
        menus.chooseText(k.item);
        row(1).mouseDown(event(row(1), 5, 10, ModifierKeys::rightButtonModifier));
        row(1).mouseUp(event(row(1), 5, 10, ModifierKeys::rightButtonModifier));
        settle();
        EXPECT_TRUE(k.check()) << k.item;
    }
}

TEST_F(TrackRowTest, ADoubleClickTogglesTheHeightByTheExpansionMode)
{
    for (const char* mode : { "0", "1" })
    {
        UserSettings::getInstance()->setValue("trackExpansionMode", mode);
        // Set again in each pass, because the first one leaves the track at 50.
        setHeight(0, 200);
        row(0).mouseDoubleClick(event(row(0), 5, 10));
        settle();
        // Compared as a String, since two char pointers would be compared by address.
        if (String(mode) == "0")
            EXPECT_EQ(edit->getTrackHeight(0), 50.0);
        else
            EXPECT_GT(edit->getTrackHeight(0), 200.0);
    }
}

TEST_F(TrackRowTest, TheResizerSetsTheHeightOrRescalesTheTracksAbove)
{
    setHeight(1, 50);
    auto& r = *row(1).getResizer();
    input.press(r, 5, 1);
    // 600 pixels down from a height of 50 would make 650, so the 500 expected below is the upper
    // limit.
    input.dragTo(r, 5, 601);
    input.release(r, 5, 601);
    settle();
    EXPECT_EQ(edit->getTrackHeight(1), 500.0);

    setHeight(0, 50);
    setHeight(1, 50);
    auto& r2 = *row(1).getResizer();
    const double aboveBefore = edit->getTrackHeight(0);
    input.setModifiers(ModifierKeys::ctrlModifier);
    input.press(r2, 5, 1);
    // The next track started at 100 and the mouse goes down by 50, so it has to start at 150. Both
    // tracks grow by 150 / 100, from 50 to 75 each.
    input.dragTo(r2, 5, 51);
    input.release(r2, 5, 51);
    input.setModifiers(0);
    settle();
    // the tracks above (and this one) grow so that the next track starts under the mouse
    EXPECT_NEAR(edit->getTrackHeight(0), aboveBefore * 1.5, 0.5);
    EXPECT_NEAR(edit->trackPositionToY(2), 150.0, 2.0);
}

TEST_F(TrackRowTest, NotesAndControllerValuesMapToYWithoutDividingByZero)
{
    setHeight(0, 100);
    auto& r = row(0);
    // The controller lane runs from y 15, its highest value, down to 3 pixels above the row's
    // bottom, its lowest. Positions outside it are held at the nearer end, as the calls with 0 and
    // with 50 below the row show.
    EXPECT_EQ(r.yToControllerValue(15), 16383);
    EXPECT_EQ(r.yToControllerValue(0), 16383);
    EXPECT_EQ(r.yToControllerValue(r.getHeight() - 3), 0);
    EXPECT_EQ(r.yToControllerValue(r.getHeight() + 50), 0);
    // noteToY gives the lower edge of a note, so the pixel just above it must lead back to the
    // same note.
    EXPECT_EQ(r.yToNote(r.noteToY(60) - 1), 60);
    EXPECT_EQ(r.yToNote(r.noteToY(0) - 1), 0);

    // a 16-pixel row has no room for the notes, an 18-pixel one none for the controller lane
    setHeight(0, 16);
    ASSERT_EQ(row(0).getHeight(), 16);
    EXPECT_EQ(row(0).yToNote(5), 0);
    EXPECT_EQ(row(0).getNoteHeight(), 0);
    setHeight(0, 18);
    ASSERT_EQ(row(0).getHeight(), 18);
    // Here the lane's top, 15, and its bottom, 18 - 3 = 15, fall together. A lane without height
    // gives 0 for any position tried, where a tall row would give the highest value near its top.
    EXPECT_EQ(row(0).yToControllerValue(5), 0);
    EXPECT_EQ(row(0).yToControllerValue(17), 0);
}

TEST_F(TrackRowTest, TheWarningSignExplainsAndSelectsTheTrack)
{
    auto& r = row(0);
    EXPECT_FALSE(r.getWarning()->isVisible());

    edittest::addClip(track(0), 1.0, 2.0, "midi");
    // An output by this name and a midi clip together bring up the sign; the clip is added first
    // and update then looks at both.
    track(0).getOutput().setOutputByName("nowhere", false);
    r.update(true);
    ASSERT_TRUE(r.getWarning()->isVisible());
    EXPECT_NE(r.getWarning()->getText().indexOf("midi clips"), -1);

    // The pointer is put elsewhere first, so that the next move enters the sign and brings up its
    // bubble.
    input.moveTo(*strip, 2, 2);
    input.moveTo(*r.getWarning(), 5, 5);
    pump.dispatchPending();
    EXPECT_EQ(window.getLastBubbleText(), r.getWarning()->getText());
    input.click(*r.getWarning(), 5, 5);
    EXPECT_TRUE(window.isSelected(&track(0)));
    EXPECT_EQ(window.getNumSelected(), 1);
}

TEST_F(TrackRowTest, TheHeaderIsRedrawnWholeWhenTheWarningShowsAndKeepsTheNameLeftOfIt)
{
    track(0).setName("track 1");
    // Without a midi clip this output gives no warning yet, so adding the clip later is the single
    // change between the two pictures.
    track(0).getOutput().setOutputByName("nowhere", false);
    // the lines drawn over the rows (the cursor, time zero, the marks) away from the header
    TransportControl::getInstance()->setCursorPosition(30.0, false, false);
    // Puts time zero a sixth of the way into the clips and the cursor two thirds of the way, both
    // clear of the header at the left.
    edit->setViewRange(-10.0, 50.0, false);
    settle();
    auto& r = row(0);
    ASSERT_FALSE(r.getWarning()->isVisible());

    // the row as the window shows it, stale pixels and all
    const auto win = windowOf(*strip);
    const Rectangle rowArea = testsupport::boundsWithin(r, *strip);
    // Reads the pixels from the window, not from a new painting, so whatever an incomplete redraw
    // left behind is still in the picture. Row positions are shifted by the row's place within the
    // strip, since the window belongs to the strip.
    const auto shownRow = [&] {
        auto image = std::make_unique<Image>(rowArea.getWidth(), rowArea.getHeight(), true);
        for (int y = 0; y < rowArea.getHeight(); ++y)
            for (int x = 0; x < rowArea.getWidth(); ++x)
                image->setPixelAt(x, y, Colour(windows().getPixel(win, rowArea.getX() + x, rowArea.getY() + y)));
        return image;
    };
    const Rectangle header(0, 0, r.getWarning()->getRight(), r.getHeight() - 3);
    const Font font(std::min(16.0f, 0.8f * (float) r.getHeight()), Font::plain);
    // Tells how well the picture matches the name drawn right-aligned in a box of the given width.
    // The width decides where the name ends, so the same picture can be tested for the name at two
    // places.
    const auto nameMatch = [&](const Image& picture, int width) {
        return testsupport::fittedTextMatch(picture, "track 1", font, Colour(0xff000000u),
                                            Rectangle(0, 0, width, r.getHeight()), Justification::centredRight, 3,
                                            0.7f);
    };

    auto before = shownRow();
    testsupport::writeImageToPng(*testsupport::copyOfRegion(*before, header), "track_header_before_midi_clip");
    // Zero differences first, so that a mismatch after the clip is added comes from that change
    // and not from the way the pictures are taken.
    EXPECT_EQ(testsupport::countDifferingPixels(*before, *testsupport::paintComponent(r), header), 0);

    edittest::addClip(track(0), 1.0, 2.0, "midi");
    // Nothing asks the row to update or repaint here: the change of the edit alone has to bring
    // the redraw about.
    settle();
    ASSERT_TRUE(r.getWarning()->isVisible());
    auto after = shownRow();
    testsupport::writeImageToPng(*testsupport::copyOfRegion(*after, header), "track_header_after_midi_clip");
    EXPECT_EQ(testsupport::countDifferingPixels(*after, *testsupport::paintComponent(r), header), 0);

    // the whole name, its number too, left of the sign; nothing of it where it stood before, under the sign
    const int beside = (int) std::lround(0.95 * r.getWarning()->getX());
    const int alone = (int) std::lround(0.95 * r.getClipHolder()->getX());
    EXPECT_GT(nameMatch(*before, alone), 0.9);
    EXPECT_GT(nameMatch(*after, beside), 0.9);
    // A low match at the old place shows that the name moved and was not drawn a second time.
    EXPECT_LT(nameMatch(*after, alone), 0.5);
}
