/*
 * Tests the view side of an Edit: which stretch of time and which tracks are shown, how times map
 * to pixels, what they snap to, and the timecode menu and grid built on that. The fixture's window
 * supplies the pixel sizes, so the expected numbers follow from its width, the visible range and
 * tracks 60 pixels high. Edits are restored from text with a VIEWSTATE element, then changed
 * through direct calls, with the pump delivering what is deferred. Menus are answered by a script,
 * and state shared between tests is put back or cleared where a later check depends on it.
 */
#include "external/ExternalControllerManager.h"
#include "library/gui/ModifierKeys.h"
#include "misc/StandardPopupMenu.h"
#include "model/TimeCodeGridIterator.h"
#include "playback/TransportControl.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"

#include <cmath>
#include <string>
#include <vector>

using namespace VOKA;
using namespace edittest;

namespace
{
struct CursorListener : public EditListener
{
    int cursorCalls = 0;
    void cursorPositionChanged(double) override { ++cursorCalls; }
};

/** Holds the mouse buttons down as the native layer would report them. */
struct HeldMouseButton
{
    // The modifiers are global state, so the destructor clears them all; keep the object's scope
    // as short as the call that needs the button.
    HeldMouseButton() { ModifierKeys::setCurrentModifiers(ModifierKeys::leftButtonModifier); }
    ~HeldMouseButton() { ModifierKeys::setCurrentModifiers(0); }
};

// Members are built in the order declared and destroyed in reverse, so the window goes before the
// pump and the temporary home. An edit local to a test goes before all three.
class EditViewTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;

    void SetUp() override
    {
        window.setBounds(0, 0, 1000, 600);
        window.setEditScreenShowing(true);
        // The track area is 1000 pixels wide and 200 high, so a 10 s view gives 100 pixels a
        // second and a little over three tracks fit.
        window.setEditAreaSizes(1000, 1000, 200);
    }

    /** An edit of `numTracks` tracks 60 pixels high, showing 0..10 s. */
    std::unique_ptr<Edit> makeViewEdit(const char* viewState = "<VIEWSTATE viewleft=\"0\" viewright=\"10\"/>",
                                       int numTracks = 8)
    {
        std::string text = std::string("<EDIT>") + viewState;
        for (int i = 0; i < numTracks; ++i)
            text += "<TRACK/>";
        text += "</EDIT>";

        auto edit = makeEdit(text.c_str());
        // Set after the restore, since the TRACK elements carry no height; several tests compute y
        // positions from these 60 pixels.
        for (int i = 0; i < numTracks; ++i)
            edit->setTrackHeight(i, 60.0);
        pump.advance(300); // the flags of the load settle
        return edit;
    }
};
} // namespace

//==============================================================================
TEST_F(EditViewTest, CursorIsNeverNegativeAndAnUnchangedCursorSendsNothing)
{
    auto edit = makeViewEdit();
    CursorListener listener;
    edit->addEditListener(&listener, false);

    edit->setCursorPosition(-3.0, false);
    EXPECT_EQ(edit->getCursorPosition(), 0.0);

    edit->setCursorPosition(4.0, false);
    pump.advance(20);
    // Records the count after delivery rather than expecting an exact number, because what matters
    // is that setting 4.0 again adds nothing to it.
    const int calls = listener.cursorCalls;
    EXPECT_GE(calls, 1);

    edit->setCursorPosition(4.0, false);
    pump.advance(20);
    EXPECT_EQ(listener.cursorCalls, calls);
    edit->removeEditListener(&listener);
}

TEST_F(EditViewTest, FollowingPlayback)
{
    // The first clip makes the edit 100 s long, so smooth scrolling has room.
    struct Case
    {
        const char* name;
        const char* viewState;
        bool mouseHeld, loop;
        double cursor, expectedStart, expectedEnd;
    };

    // In a 0..10 view the paging edge is 9.5, so 9.6 pages on by 9 s, while a held button moves
    // just the 0.1 s overshoot. The smooth cases fit a resting place at 3.5: a cursor at 5.0 is
    // 1.5 s past it and the view moves 0.45 s, whereas 3.7 is 0.2 s past it and is caught up in
    // one step.
    const Case cases[] = {
        { "pages by 90 % past 95 %", "<VIEWSTATE viewleft=\"0\" viewright=\"10\"/>", false, false, 9.6, 9.0, 19.0 },
        { "no page before 95 %", "<VIEWSTATE viewleft=\"0\" viewright=\"10\"/>", false, false, 9.4, 0.0, 10.0 },
        { "a held button keeps the cursor at the edge instead of paging",
          "<VIEWSTATE viewleft=\"0\" viewright=\"10\"/>", true, false, 9.6, 0.1, 10.1 },
        { "scrolling off stays put", "<VIEWSTATE viewleft=\"0\" viewright=\"10\" scrollWhenPlaying=\"0\"/>", false,
          false, 50.0, 0.0, 10.0 },
        { "glides a third of the way", "<VIEWSTATE viewleft=\"0\" viewright=\"10\" scrollSmoothly=\"1\"/>", false,
          false, 5.0, 0.45, 10.45 },
        { "glides the last half second at once", "<VIEWSTATE viewleft=\"0\" viewright=\"10\" scrollSmoothly=\"1\"/>",
          false, false, 3.7, 0.2, 10.2 },
        { "no glide while a loop inside the view plays",
          "<VIEWSTATE viewleft=\"0\" viewright=\"10\" scrollSmoothly=\"1\" markIn=\"2\" markOut=\"6\"/>", false, true,
          5.0, 0.0, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = std::string("<EDIT>") + c.viewState + "<TRACK/></EDIT>";
        auto edit = makeEdit(text.c_str());
        addClip(*edit->getTrack(0), 0.0, 100.0);
        // Brings the length up to 100 s immediately, so the limit on the right-hand side does not
        // interfere with the scrolling being measured.
        edit->updateLength();
        edit->setViewRange(0.0, 10.0, false);
        edit->setLoopPlayback(c.loop);

        {
            // The inner block releases the button before the checks; a null pointer means no
            // button is held for this case.
            std::unique_ptr<HeldMouseButton> held(c.mouseHeld ? new HeldMouseButton() : nullptr);
            edit->setCursorPosition(c.cursor, true);
        }

        EXPECT_NEAR(edit->getViewStart(), c.expectedStart, 1e-9);
        EXPECT_NEAR(edit->getViewEnd(), c.expectedEnd, 1e-9);
        EXPECT_EQ(edit->getCursorPosition(), c.cursor);
    }
}

TEST_F(EditViewTest, ZoomingAndScrolling)
{
    auto edit = makeViewEdit();
    // The factor scales the width: 10 s times 0.5 is 5 s, centred on 5.0 as 2.5..7.5.
    edit->zoomAround(5.0, false, 0.5);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 2.5);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 7.5);

    // keeping the cursor visible shifts the zoomed range onto it
    edit->setCursorPosition(7.0, false);
    edit->setViewRange(0.0, 10.0, false);
    // Zooming to 2 s around time 0 would leave the cursor at 7.0 out of sight, so the range is
    // shifted to end 2.5 % of its width past it, giving 5.05..7.05.
    edit->zoomAround(0.0, true, 0.2);
    EXPECT_NEAR(edit->getViewEnd(), 7.0 + 0.025 * 2.0, 1e-9);
    EXPECT_NEAR(edit->getViewEnd() - edit->getViewStart(), 2.0, 1e-9);

    edit->setViewRange(0.0, 10.0, false);
    edit->scrollViewBy(3.0);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 3.0);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 13.0);
}

TEST_F(EditViewTest, MakeTimeVisibleMovesOnlyWhenNeeded)
{
    auto edit = makeViewEdit();
    edit->makeTimeVisible(5.0);
    EXPECT_EQ(edit->getViewStart(), 0.0);

    // The view moves just far enough to leave 5 % of its width beyond the time: 12.0 + 0.5 = 12.5
    // on the right, and 1.0 - 0.5 = 0.5 on the left. The width stays 10 s.
    edit->makeTimeVisible(12.0);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 2.5);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 12.5);

    edit->makeTimeVisible(1.0);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 0.5);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 10.5);
}

TEST_F(EditViewTest, ShowTimeRangeMovesOnlyWhenNeededTracksIncluded)
{
    auto edit = makeViewEdit();

    // in view already: nothing moves
    edit->showTimeRange(2.0, 4.0, 1, 2);
    EXPECT_EQ(edit->getViewStart(), 0.0);
    EXPECT_EQ(edit->getTrackAreaTop(), 0.0);

    // later and below: the range comes in from the right, the tracks from below
    edit->showTimeRange(20.0, 25.0, 6, 7);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 15.0);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 25.0);
    // Eight tracks of 60 pixels end at 480, and that bottom edge comes to rest at y 150 in the 200
    // pixel area. Track 6 then starts at 360 - 330 = 30.
    EXPECT_DOUBLE_EQ(edit->getTrackAreaTop(), 150.0 - 480.0);
    EXPECT_GE(edit->trackPositionToY(6), 0.0);
    // Position 8 is one past the last track, which makes it the bottom edge of track 7.
    EXPECT_LE(edit->trackPositionToY(8), 200.0);

    // a wider range is shown whole; a track above comes to the top
    edit->showTimeRange(40.0, 70.0, 0, 0);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 40.0);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 70.0);
    EXPECT_EQ(edit->getTrackAreaTop(), 0.0);

    // earlier: comes in from the left
    edit->showTimeRange(1.0, 2.0, -1, -1);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 1.0);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 31.0);

    // without a track area there is nothing to show it in
    window.setEditAreaSizes(1000, 1000, 10);
    edit->showTimeRange(200.0, 210.0, 7, 7);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 1.0);
}

TEST_F(EditViewTest, PixelConversionsAndSizes)
{
    auto edit = makeViewEdit("<VIEWSTATE viewleft=\"10\" viewright=\"20\"/>");
    // The view starts at 10 with 100 pixels a second, so x 250 is 10 + 2.5. Durations ignore the
    // view's start, and times left of it give negative x instead of being clamped.
    EXPECT_DOUBLE_EQ(edit->xToTime(250, 1000), 12.5);
    EXPECT_DOUBLE_EQ(edit->pixelsToDuration(100, 1000), 1.0);
    EXPECT_FLOAT_EQ(edit->timeToX(15.0, 1000), 500.0f);
    EXPECT_FLOAT_EQ(edit->durationToPixels(2.0, 1000), 200.0f);
    EXPECT_FLOAT_EQ(edit->timeToX(9.0, 1000), -100.0f);

    EXPECT_FALSE(edit->hasStateChanged());
    edit->setFilterAreaWidth(0.75f);
    EXPECT_FALSE(edit->hasStateChanged());
    edit->setFilterAreaWidth(0.5f);
    edit->setRackEditorHeight(0.3f);
    EXPECT_EQ(edit->getFilterAreaWidth(), 0.5f);
    EXPECT_EQ(edit->getRackEditorHeight(), 0.3f);
    // A new panel size counts as changed state but not as an unsaved change to the edit.
    EXPECT_TRUE(edit->hasStateChanged());
    EXPECT_FALSE(edit->hasChangedSinceSaved());
}

TEST_F(EditViewTest, FindClipsInRegion)
{
    auto edit = makeViewEdit();
    addClip(*edit->getTrack(0), 0.0, 20.0);
    auto* a = addClip(*edit->getTrack(1), 0.0, 4.0);
    auto* b = addClip(*edit->getTrack(1), 6.0, 2.0);
    auto* c = addClip(*edit->getTrack(1), 9.0, 3.0);
    auto* d = addClip(*edit->getTrack(2), 8.0, 22.0);
    (void) a;

    // tracks 1 (60..120) and 2 (120..180); track 0 ends at 60
    Array<Clip*> found;
    // Partial overlap is enough: c runs on to 12 and is found, while a ends at 4, before the
    // region. Results come from the lower track first and, within a track, the later clip first.
    edit->findClipsInRegion(found, 5.0, 10.0, 70.0, 130.0);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0], d);
    EXPECT_EQ(found[1], c);
    EXPECT_EQ(found[2], b);

    found.clear();
    // Clip d ends exactly at 30, where this region begins; touching edges do not count as overlap.
    edit->findClipsInRegion(found, 30.0, 40.0, 0.0, 600.0);
    EXPECT_EQ(found.size(), 0);
}

TEST_F(EditViewTest, SelectedTimeRange)
{
    auto edit = makeViewEdit();
    // Starting at -1 shows that an edit without clips still writes both values.
    double start = -1, end = -1;

    edit->getSelectedTimeRange(start, end);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, 0.0);

    auto* first = addClip(*edit->getTrack(0), 3.0, 2.0);
    auto* clip = addClip(*edit->getTrack(1), 6.0, 4.0);
    addClip(*edit->getTrack(2), 12.0, 8.0);
    edit->updateLength();

    // nothing selected: from the first clip to the end
    edit->getSelectedTimeRange(start, end);
    EXPECT_EQ(start, 3.0);
    EXPECT_EQ(end, 20.0);

    window.select(clip, false);
    edit->getSelectedTimeRange(start, end);
    EXPECT_EQ(start, 6.0);
    EXPECT_EQ(end, 10.0);

    // Passing true adds to the selection, so the range spans both clips, 3..10, including the gap
    // between them.
    window.select(first, true);
    edit->getSelectedTimeRange(start, end);
    EXPECT_EQ(start, 3.0);
    EXPECT_EQ(end, 10.0);

    // A selected track stands for the clips on it, here the single one at 12..20.
    window.select(edit->getTrack(2), false);
    edit->getSelectedTimeRange(start, end);
    EXPECT_EQ(start, 12.0);
    EXPECT_EQ(end, 20.0);

    // a selected empty track of this edit counts as nothing selected
    window.select(edit->getTrack(5), false);
    edit->getSelectedTimeRange(start, end);
    EXPECT_EQ(start, 3.0);
    EXPECT_EQ(end, 20.0);
    // The window belongs to the fixture and outlives this edit, so it must not keep tracks of the
    // edit selected.
    window.deselectAll();
}

TEST_F(EditViewTest, ClipSnapTimes)
{
    auto edit = makeViewEdit();
    addClip(*edit->getTrack(0), 2.0, 3.0);
    addClip(*edit->getTrack(1), 4.0, 6.0);
    edit->updateLength();

    struct Case
    {
        double time, next, previous;
    };
    // The stops are 0 and the clip edges 2, 4, 5 and 10. Both searches skip a stop equal to the
    // time: from 2.0 the next is 4.0 and the previous 0.0. With no later stop the end of the edit
    // is returned, even for 50.0, which lies past it.
    const Case cases[] = {
        { -1.0, 0.0, 0.0 }, { 0.0, 2.0, 0.0 },   { 2.0, 4.0, 0.0 },    { 4.5, 5.0, 4.0 },
        { 7.0, 10.0, 5.0 }, { 10.0, 10.0, 5.0 }, { 50.0, 10.0, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(edit->getNextClipSnapTime(c.time), c.next);
        EXPECT_EQ(edit->getPreviousClipSnapTime(c.time), c.previous);
    }
}

//==============================================================================
TEST_F(EditViewTest, SnappingOffReturnsTheArgument)
{
    auto edit = makeViewEdit();
    edit->setSnapToTimecode(false);

    for (double t : { 0.3, 1.234, 77.77 })
    {
        // Exact comparison is intended: with snapping off, no rounding at all may touch the value.
        EXPECT_EQ(edit->snapTime(t), t);
        EXPECT_EQ(edit->snapTimeDown(t), t);
        EXPECT_EQ(edit->snapTimeUp(t), t);
    }

    edit->setSnapToTimecode(true);
    const auto& grid = edit->getSnapType();
    EXPECT_EQ(edit->snapTime(1.234), grid.roundTimeNearest(1.234, edit->getTempoSequence()));
    EXPECT_EQ(edit->snapTimeDown(1.234), grid.roundTimeDown(1.234, edit->getTempoSequence()));
    EXPECT_EQ(edit->snapTimeUp(1.234), grid.roundTimeUp(1.234, edit->getTempoSequence()));
}

TEST_F(EditViewTest, SnapLevelFollowsTheZoom)
{
    auto edit = makeViewEdit();
    // 1000 pixels for 10 s: 100 pixels a second picks the quarter beat
    edit->setViewRange(0.0, 10.0 + 1e-9, false);
    // The view already is 0..10, so it is first set a hair wider; this second call is then a real
    // change that has the level chosen again.
    edit->setViewRange(0.0, 10.0, false);
    EXPECT_EQ(edit->getSnapType(), TimeCodeSnapType(TimeCodeFormat::barsBeats, 7));
    EXPECT_EQ(edit->getSnapTypeDescription(), edit->getSnapType().getDescription(*edit->getTempoAtCursor()));
    // A beat lasts 0.5 s here and a quarter of it 0.125 s; 0.3 is nearest to the second such step,
    // 0.25.
    EXPECT_DOUBLE_EQ(edit->snapTime(0.3), 0.25);

    // a wider track area of the current edit chooses a finer grid at once
    window.setCurrentEdit(edit.get());
    window.setEditAreaSizes(8000, 8000, 200);
    EXPECT_EQ(edit->getSnapType(), TimeCodeSnapType(TimeCodeFormat::barsBeats, 4));
    // The edit is a local and is destroyed before the window, which must not go on holding it as
    // current.
    window.setCurrentEdit(nullptr);
}

TEST_F(EditViewTest, ClipEdgeWithinFiftyPixelsWinsOverTheGrid)
{
    // 1000 pixels of main window for 100 s: 10 pixels a second
    auto edit = makeViewEdit("<VIEWSTATE viewleft=\"0\" viewright=\"100\" snapToTimecode=\"0\"/>");
    addClip(*edit->getTrack(0), 10.0, 1.0);

    EXPECT_EQ(edit->snapToClipsOrGrid(6.0), 10.0); // 40 pixels
    EXPECT_EQ(edit->snapToClipsOrGrid(4.0), 4.0);  // 60 pixels
    // Both ends of a clip attract: 14.5 is 35 pixels from the end at 11.0 and 45 from the start at
    // 10.0, so the nearer end wins.
    EXPECT_EQ(edit->snapToClipsOrGrid(14.5), 11.0);

    edit->setSnapToTimecode(true);
    EXPECT_EQ(edit->snapToClipsOrGrid(6.0), 10.0);
    EXPECT_EQ(edit->snapToClipsOrGrid(4.0), edit->snapTime(4.0));
}

namespace
{
struct SelectionBroadcasts : public ChangeListener
{
    int count = 0;
    void changeCallback(void*) override { ++count; }
};

// Lives outside the test because the command stays in the shared accelerator table after the test
// has returned.
int zoomCommandRuns = 0;
} // namespace

TEST_F(EditViewTest, TimecodeMenuChoosesFormats)
{
    auto edit = makeViewEdit();
    SelectionBroadcasts broadcasts;
    // Listens on the window's SelectionManager base; the count reveals whether a menu choice sent
    // a selection broadcast.
    static_cast<SelectionManager&>(window).addListener(&broadcasts);
    pump.dispatchPending();

    testsupport::ScriptedPopupMenus menus;
    // Bars/Beats is already in use, so choosing it must neither mark the edit as changed nor
    // broadcast.
    menus.chooseText("use Bars/Beats");
    edit->showTimecodeMenu(false);
    pump.dispatchPending();
    EXPECT_EQ(edit->getTimecodeFormat().getName(), "Bars/Beats");
    EXPECT_FALSE(edit->hasChangedSinceSaved());
    EXPECT_EQ(broadcasts.count, 0);

    menus.chooseText("use Minutes/Seconds/Frames (25 fps)");
    edit->showTimecodeMenu(false);
    pump.dispatchPending();
    EXPECT_EQ(edit->getTimecodeFormat().type, TimeCodeFormat::fps25);
    EXPECT_EQ(edit->getSnapType().type, TimeCodeFormat::fps25);
    EXPECT_TRUE(edit->hasChangedSinceSaved());
    EXPECT_EQ(broadcasts.count, 1);

    static_cast<SelectionManager&>(window).removeListener(&broadcasts);
}

TEST_F(EditViewTest, TimecodeMenuItems)
{
    auto edit = makeViewEdit();
    auto* table = AcceleratorTable::getInstance();
    table->addCommand(
        "zoom in to show the marked region", [](const String&) { ++zoomCommandRuns; }, 0);
    // Gives the snapping command a key, so that its menu item carries shortcut text after an
    // "<end>" mark.
    table->addKeyMapping(0, 'q', "turn snapping on/off", false);

    testsupport::ScriptedPopupMenus menus;
    edit->showTimecodeMenu(false);
    edit->showTimecodeMenu(true);
    ASSERT_EQ(menus.numShown(), 2);

    const std::vector<std::string> withoutZoom {
        "use Minutes/Seconds/Milliseconds",
        "use Bars/Beats",
        "use Minutes/Seconds/Frames (24 fps)",
        "use Minutes/Seconds/Frames (25 fps)",
        "use Minutes/Seconds/Frames (30 fps)",
        getMenuItemTextWithShortcut("snap to nearest beat or subdivision", "turn snapping on/off").toCString(),
        getMenuItemTextWithShortcut("insert tempo change at cursor",
                                    "insert a tempo change at the current cursor position")
            .toCString(),
        "remap clip positions when tempo is changed",
    };
    EXPECT_EQ(menus.shown(0).texts(), withoutZoom);
    EXPECT_NE(withoutZoom[5].find("<end>"), std::string::npos);

    auto withZoom = withoutZoom;
    withZoom.push_back("zoom to show the entire length of the edit on-screen<end>[F5]");
    withZoom.push_back("zoom to show a few seconds around the cursor<end>[F6]");
    withZoom.push_back("zoom to show the marked region<end>[F7]");
    withZoom.push_back("zoom to show the currently selected clips<end>[F4]");
    EXPECT_EQ(menus.shown(1).texts(), withZoom);

    const auto& menu = menus.shown(1);
    for (int id : { 1, 3, 4, 5, 35, 31 })
        EXPECT_FALSE(menu.findId(id)->ticked) << id;
    // The edit starts in Bars/Beats with snapping on, so items 2 and 30 carry the ticks. Item 36
    // follows the application-wide remap switch, whatever it holds at the time.
    EXPECT_TRUE(menu.findId(2)->ticked);
    EXPECT_TRUE(menu.findId(30)->ticked);
    EXPECT_EQ(menu.findId(36)->ticked, TempoSequence::isRemapOnTempo());

    // 30 toggles snapping, 36 the remap switch, 33 runs its command
    const bool remap = TempoSequence::isRemapOnTempo();
    menus.chooseId(30);
    edit->showTimecodeMenu(true);
    EXPECT_FALSE(edit->isSnapToTimecode());
    menus.chooseId(36);
    edit->showTimecodeMenu(true);
    EXPECT_EQ(TempoSequence::isRemapOnTempo(), !remap);
    TempoSequence::setRemapOnTempo(remap);
    menus.chooseId(33);
    edit->showTimecodeMenu(true);
    EXPECT_EQ(zoomCommandRuns, 1);

    // with snapping off, the format's own snap text stays
    menus.chooseId(1);
    // The first menu takes the choice of format 1 and the second is built afterwards, so its snap
    // item describes the new format. Snapping is still off from item 30 above.
    edit->showTimecodeMenu(false);
    edit->showTimecodeMenu(false);
    EXPECT_EQ(menus.last().findId(30)->text.rfind("snap to nearest round number", 0), 0u);
    EXPECT_FALSE(menus.last().findId(30)->ticked);
    table->addKeyMapping(0, 'q', String(), false);
}

// A loop change stopping a recording is tested with the transport, which
// records only through a device (tests/playback).

TEST_F(EditViewTest, ControllersHearLoopAndSnapSwitchesOnlyWhenTheyChange)
{
    auto edit = makeViewEdit();
    auto* controllers = ExternalControllerManager::getInstance();
    // The manager is a single shared instance and may still hold notifications caused before this
    // point, including by building the edit.
    controllers->clearReceivedNotifications();

    edit->setLoopPlayback(true);
    edit->setLoopPlayback(true);
    edit->setSnapToTimecode(!edit->isSnapToTimecode());
    edit->setSnapToTimecode(edit->isSnapToTimecode());
    edit->setLoopPlayback(false);

    const auto heard = controllers->getReceivedNotifications();
    // Five calls give three notifications: the repeated loop and snap calls set values that were
    // already in place.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].operation, String("loopChanged"));
    EXPECT_TRUE(heard[0].value);
    EXPECT_EQ(heard[1].operation, String("snapChanged"));
    EXPECT_EQ(heard[1].value, edit->isSnapToTimecode());
    EXPECT_EQ(heard[2].operation, String("loopChanged"));
    EXPECT_FALSE(heard[2].value);
}

//==============================================================================
TEST_F(EditViewTest, GridIteratorOverEightBarsOfBeats)
{
    // before the edit window has a size the grid is the beat
    window.setEditAreaSizes(0, 0, 200);
    auto edit = makeViewEdit();
    ASSERT_EQ(edit->getSnapType(), TimeCodeSnapType::getDefault());

    TimeCodeGridIterator grid(*edit, 0.0);
    std::vector<double> times;
    std::vector<std::string> labels;
    std::vector<bool> major;

    // next() returns the first line after the start time, so 0.0 itself is skipped. The label and
    // major flag describe the line it returned last.
    for (double t = grid.next(); t < 16.0; t = grid.next())
    {
        times.push_back(t);
        labels.push_back(grid.getLabel().toCString());
        major.push_back(grid.isMajorLine());
    }

    // from the first beat after 0 up to the last before bar 9
    ASSERT_EQ(times.size(), 31u);
    // Beats are 0.5 s apart with four to a bar, and 16.0 is where bar 9 starts, leaving 0.5 to
    // 15.5. For i = 3 the time is 2.0, a bar line labelled "bar 2"; for i = 4 it is 2.5, labelled
    // "2|2".
    for (size_t i = 0; i < times.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(times[i], 0.5 * (double) (i + 1), 1e-9);
        const int beat = (int) (i + 1) % 4, bar = (int) (i + 1) / 4 + 1;
        EXPECT_EQ(major[i], beat == 0);
        EXPECT_EQ(labels[i],
                  beat == 0 ? "bar " + std::to_string(bar) : std::to_string(bar) + "|" + std::to_string(beat + 1));
    }
}

TEST_F(EditViewTest, GridIteratorWithFrames)
{
    auto edit = makeViewEdit("<VIEWSTATE viewleft=\"0\" viewright=\"10\"/>");
    // 1000 pixels for a second: a frame spans 40 pixels, so the grid is frames
    edit->setTimecodeFormat("Minutes/Seconds/Frames (25 fps)");
    // The format has to be set before the range is narrowed to one second, as the expected level
    // combines the two.
    edit->setViewRange(0.0, 1.0, false);
    ASSERT_EQ(edit->getSnapType(), TimeCodeSnapType(TimeCodeFormat::fps25, 1));

    // At 25 frames a second, 0.89 falls between the frames at 0.88 and 0.92, so the first line is
    // 0.92 and five steps reach 1.08.
    TimeCodeGridIterator grid(*edit, 0.89);
    std::vector<double> times;
    std::vector<bool> major;
    for (int i = 0; i < 5; ++i)
    {
        times.push_back(grid.next());
        major.push_back(grid.isMajorLine());
    }

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(times[(size_t) i], 0.88 + 0.04 * (i + 1), 1e-9);
        // Whole seconds are the major lines, which among these five is just 1.0; the tolerance
        // absorbs rounding in the frame times.
        EXPECT_EQ(major[(size_t) i], std::abs(times[(size_t) i] - 1.0) < 1e-9);
    }
}
