/*
 * Plays mouse drags on the bar and handles that a selected clip's strip carries, and checks the
 * clip's start, length, offset, speed and track and the number of undo steps. The fixture builds a
 * three-track edit, and selectOnly() selects clips and settles, which is what brings the bars into
 * being. A drag then goes in by one of two routes: as synthetic press, move and release through
 * dragOn() and its wrappers, or straight into the bar through startDrag(), dragTo() and endDrag(),
 * in that order. The edit, window, input and timer pump are shared from the base fixture. Kinds 0
 * to 5 are the handles and 6 is the bar itself.
 */
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/ui/edit/TimeLineFixture.h"

#include "library/core/UndoManager.h"
#include "library/gui/ModifierKeys.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "model/TempoSequence.h"
#include "playback/AudioPreviewPlayer.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripComponentButtons.h"
#include "wave/WaveAudioClip.h"
#include "wave/WaveOverview.h"

#include <cmath>

using namespace VOKA;
using timeline::TimeLineTest;

namespace
{
/** A wave clip whose source is as long as the test says, without a file. */
class SourcedWaveClip final : public WaveAudioClip
{
public:
    using WaveAudioClip::WaveAudioClip;
    double sourceLength = 20.0;
    double getMaximumLength() override { return sourceLength; }
};

// Goes through XML because the clip takes its place from restoreFromXml(). The returned pointer
// owns nothing: the local ClipPtr ends with this function, so the result is good for as long as
// the track keeps the clip.
Clip* addSourcedClip(Track& track, double start, double length, double offset, double sourceLength)
{
    XmlElement e("CLIP");
    e.setAttribute("type", "wave");
    e.setAttribute("start", start);
    e.setAttribute("length", length);
    e.setAttribute("offset", offset);
    ClipPtr clip = new SourcedWaveClip(MediaId(&e, track.getMediaId().getProjectId()));
    // Set before the restore, so that anything asking getMaximumLength() from here on gets the
    // test's length and not the default of 20. The cast needs no check, as the object was made as
    // a SourcedWaveClip one line up.
    static_cast<SourcedWaveClip*>(clip.get())->sourceLength = sourceLength;
    clip->restoreFromXml(&e, &track);
    track.addClip(clip.get());
    return clip.get();
}
} // namespace

class ClipDragTest : public TimeLineTest
{
protected:
    // Virtual so that a derived fixture can bring its own tempo map. SetUp() makes the call, when
    // the object is fully built, so the override is the one found. Any override needs three
    // tracks, since SetUp() sets three heights.
    virtual const char* editText() const { return "<EDIT><TRACK/><TRACK/><TRACK/></EDIT>"; }

    void SetUp() override
    {
        makeTimeLine(editText());
        // With 60 pixels a track, a vertical drag of 60 goes exactly one track down, which the
        // tests below rely on.
        for (int i = 0; i < 3; ++i)
            edit->setTrackHeight(i, 60);
        settle();
    }

    void TearDown() override
    {
        // The player would otherwise go on pointing at a strip of the time line that is about to
        // be taken down. Asking for an existing instance avoids creating a player just to clear
        // it.
        if (auto* player = AudioPreviewPlayer::getInstanceIfExists())
            player->setPreviewStrip(nullptr);
        TimeLineTest::TearDown();
        // the wave strips' overview thread reads the test's clock: it goes before the clock does
        OverviewThread::deleteInstanceForTesting();
    }

    // The clip needs a strip by now, so call settle() between adding a clip and asking for it.
    StripComponent& stripOf(Clip* c) { return *StripManager::getInstance()->getStripFor(c); }
    // The clip must be selected and settle() must have run since, because the bar comes and goes
    // with the selection. Don't keep the reference over a deselection that is followed by
    // settle(): the bar is deleted then.
    StripComponentButtons& barOf(Clip* c)
    {
        auto* bar = stripOf(c).getButtons();
        EXPECT_NE(bar, nullptr);
        return *bar;
    }
    UndoManager& undo() { return edit->getUndoManager(); }

    // Replaces the selection with exactly these clips: everything is dropped first and each clip
    // is then added to the ones before it. The settle() at the end creates the bars, so barOf()
    // may be called right after.
    void selectOnly(std::initializer_list<Clip*> clips)
    {
        window.deselectAll();
        for (auto* c : clips)
            window.select(c, true);
        settle();
    }

    /** Time the holder's mapping gives to a distance in pixels from a point. */
    double timeFor(int fromRelX, int pixels)
    {
        // Subtracts two mapped points instead of scaling the pixel count, so the result matches
        // what the mapping gives at these very pixels. A negative pixel count gives a negative
        // time.
        return clipArea(0).xToTime(fromRelX + pixels) - clipArea(0).xToTime(fromRelX);
    }

    /** Presses on c (at (x, y) of c), moves by (dx, dy) in screen pixels in
        steps and releases, with the key modifiers held throughout. */
    void dragOn(Component& c, int x, int y, int dx, int dy, int mods = 0, int steps = 4)
    {
        // Worked out once, before the press: the component can move along with the clip it drags,
        // and asking again later would add that movement to the mouse's.
        const int sx = input.screenX(c, x), sy = input.screenY(c, y);
        input.setModifiers(mods);
        input.pressAtScreen(sx, sy);
        // Multiplying before dividing makes the last step land exactly on dx and dy. A dx of 100
        // in 4 steps gives 25, 50, 75, 100, while a dx of 1 gives 0, 0, 0, 1.
        for (int i = 1; i <= steps; ++i)
            input.moveToScreen(sx + dx * i / steps, sy + dy * i / steps);
        input.releaseAtScreen(sx + dx, sy + dy);
        // Cleared after the release and not before, because the release itself may act on the
        // modifiers, as the popup click does.
        input.setModifiers(0);
        settle();
    }

    /** A bar drag from a point of the bar clear of every handle. */
    void dragBar(Clip* c, int dx, int dy = 0, int mods = 0)
    {
        auto& bar = barOf(c);
        dragOn(bar, bar.getWidth() / 4, bar.getHeight() / 2, dx, dy, mods);
    }

    // Kinds run from 0 to 5 here. The bar itself, kind 6, has no handle and is dragged with
    // dragBar().
    void dragHandle(Clip* c, int kind, int dx, int mods = 0)
    {
        auto& handle = *barOf(c).getHandle(kind);
        // low on the handle: a wave strip's fade draggers cover its upper part
        dragOn(handle, handle.getWidth() / 2, handle.getHeight() - 1, dx, 0, mods);
    }

    // The x at which dragBar() presses, in the strip's parent's coordinates. It has to use the
    // same quarter of the width as dragBar(), or the times worked out from it belong to another
    // pixel.
    int pressX(Clip* c) { return stripOf(c).getX() + barOf(c).getWidth() / 4; }
};

//==============================================================================
TEST_F(ClipDragTest, TheBarComesWithTheSelectionAndItsHandlesFollowTheSpaceAndTheClipping)
{
    Clip* a = edittest::addClip(track(0), 10.0, 20.0, "midi");
    settle();
    // An unselected clip has a strip but no bar.
    EXPECT_EQ(stripOf(a).getButtons(), nullptr);
    selectOnly({ a });
    auto& bar = barOf(a);
    EXPECT_EQ(bar.getHeight(), 12);
    EXPECT_EQ(bar.getWidth(), stripOf(a).getWidth());

    // The sizes lie on either side of the limits. At 12 high, a width of 44 hides all six handles
    // and 46 shows them; at 300 wide, a height of 4 hides them and 5 shows them. Setting the
    // bounds directly gets these sizes without looking for a zoom that produces them.
    struct Case
    {
        int w, h;
        bool anyShown;
    } cases[] = { { 40, 12, false }, { 44, 12, false }, { 46, 12, true }, { 300, 4, false }, { 300, 5, true } };
    for (auto& c : cases)
    {
        bar.setBounds(0, 0, c.w, c.h);
        for (int kind = 0; kind < 6; ++kind)
            EXPECT_EQ(bar.getHandle(kind)->isVisible(), c.anyShown) << c.w << "x" << c.h << " kind " << kind;
    }

    // the start scrolled out: 0 and 1 go, 2 stays while the end shows, 3 always
    edit->setViewRange(15.0, 75.0, false);
    settle();
    // The clip runs from 10 to 30 s, so a view from 15 to 75 s cuts off its start and still shows
    // its end.
    const bool startOut[6] = { false, false, true, true, true, true };
    for (int kind = 0; kind < 6; ++kind)
        EXPECT_EQ(barOf(a).getHandle(kind)->isVisible(), startOut[kind]) << kind;
    // From 15 to 25 s both ends are outside the view, and the slip handle, kind 3, is the one
    // left.
    edit->setViewRange(15.0, 25.0, false);
    settle();
    const bool bothOut[6] = { false, false, false, true, false, false };
    for (int kind = 0; kind < 6; ++kind)
        EXPECT_EQ(barOf(a).getHandle(kind)->isVisible(), bothOut[kind]) << kind;

    window.deselectAll();
    settle();
    EXPECT_EQ(stripOf(a).getButtons(), nullptr);
}

TEST_F(ClipDragTest, ABarDragMovesEverySelectedClipByTheMouseInOneUndoStep)
{
    Clip* a = edittest::addClip(track(0), 10.0, 5.0, "wave");
    Clip* b = edittest::addClip(track(1), 20.0, 5.0, "midi");
    Clip* other = edittest::addClip(track(2), 30.0, 5.0, "wave");
    selectOnly({ a, b });
    const int steps = undo().getNumTransactions();
    // Taken before the drag, because pressX() follows the strip and would give another pixel once
    // the clip has moved.
    const double moved = timeFor(pressX(a), 100);

    dragBar(a, 100);
    EXPECT_NEAR(a->getStart(), 10.0 + moved, 1e-9);
    EXPECT_NEAR(b->getStart(), 20.0 + moved, 1e-9);
    EXPECT_DOUBLE_EQ(a->getLength(), 5.0);
    EXPECT_DOUBLE_EQ(other->getStart(), 30.0);
    EXPECT_EQ(a->getTrackIndex(), 0);
    // Two clips moved, yet one transaction was added, so the single undo() below has to bring both
    // back.
    EXPECT_EQ(undo().getNumTransactions(), steps + 1);

    ASSERT_TRUE(undo().undo());
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
    EXPECT_DOUBLE_EQ(b->getStart(), 20.0);
}

TEST_F(ClipDragTest, ADragLeftStopsTheEarliestClipAtZeroAndKeepsTheDistances)
{
    Clip* a = edittest::addClip(track(0), 2.0, 5.0, "wave");
    Clip* b = edittest::addClip(track(0), 12.0, 5.0, "wave");
    selectOnly({ a, b });
    // The limit comes from the earliest clip and not from the one under the mouse. a can go back
    // by 2 s at most, so b stops at 12 - 2 = 10 although the mouse asks for far more.
    dragBar(b, -400);
    EXPECT_NEAR(a->getStart(), 0.0, 1e-9);
    EXPECT_NEAR(b->getStart(), 10.0, 1e-9);
}

TEST_F(ClipDragTest, AVerticalDragChangesTracksWithinTheEditAndAFrozenTargetKeepsTheClip)
{
    Clip* a = edittest::addClip(track(1), 10.0, 5.0, "wave");
    selectOnly({ a });
    // 500 pixels are more than the three tracks of 60 together, so the target lies outside the
    // tracks and has to be clamped.
    dragBar(a, 0, 500);
    EXPECT_EQ(a->getTrackIndex(), 2) << "below the last track: the last";
    // x back where it started keeps the step from being ignored
    dragBar(a, 1, -500);
    EXPECT_EQ(a->getTrackIndex(), 0) << "above the first track: the first";

    // The clip is on track 0 now, and 60 pixels down would put it on track 1. A frozen track takes
    // no clip, so it has to stay where it is.
    track(1).setFrozen(true);
    settle();
    dragBar(a, 1, 60);
    EXPECT_EQ(a->getTrackIndex(), 0);
}

TEST_F(ClipDragTest, ShiftMovesOnlyTracksAndTheBubbleShowsTheSignedDelta)
{
    Clip* a = edittest::addClip(track(0), 10.0, 5.0, "wave");
    selectOnly({ a });
    // Both directions are dragged at once: shift drops the 100 pixels across, while the 60 down
    // still count as one track.
    dragBar(a, 100, 60, ModifierKeys::shiftModifier);
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
    EXPECT_EQ(a->getTrackIndex(), 1);

    auto& bar = barOf(a);
    const int sx = input.screenX(bar, bar.getWidth() / 4), sy = input.screenY(bar, 6);
    // Driven directly, because dragTo() returns the bubble's text, which the simulated mouse would
    // not hand back. Kind 6 is a move of the whole clip.
    bar.startDrag(sx, sy, 6, false);
    EXPECT_TRUE(bar.dragTo(sx - 50, sy, false).startsWith("-"));
    EXPECT_TRUE(bar.dragTo(sx + 50, sy, false).startsWith("+"));
    EXPECT_TRUE(bar.dragTo(sx + 50, sy + 30, false).isEmpty()) << "a move with the same x is no step";
    // Ends at the x it began with, so the moves in between must leave no trace in the clip's
    // start.
    bar.endDrag(sx, sy);
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
}

TEST_F(ClipDragTest, ACopyDragLeavesCopiesBehindInOneUndoStep)
{
    Clip* a = edittest::addClip(track(0), 10.0, 5.0, "wave", 1.0);
    Clip* b = edittest::addClip(track(1), 20.0, 4.0, "wave");
    selectOnly({ a, b });
    const int steps = undo().getNumTransactions();
    const double moved = timeFor(pressX(a), 80);

    dragBar(a, 80, 0, ModifierKeys::commandModifier);

    // These have to be fatal: the getClip() calls that follow need two clips on each track. Which
    // of the two comes first is not assumed, so the copy is found as the one that isn't the
    // original.
    ASSERT_EQ(track(0).getNumClips(), 2);
    ASSERT_EQ(track(1).getNumClips(), 2);
    // the copies took the moved clips' state, but sit at the old places
    Clip* copyA = track(0).getClip(0) == a ? track(0).getClip(1) : track(0).getClip(0);
    Clip* copyB = track(1).getClip(0) == b ? track(1).getClip(1) : track(1).getClip(0);
    EXPECT_DOUBLE_EQ(copyA->getStart(), 10.0);
    EXPECT_DOUBLE_EQ(copyA->getLength(), 5.0);
    EXPECT_DOUBLE_EQ(copyA->getOffset(), 1.0);
    EXPECT_DOUBLE_EQ(copyB->getStart(), 20.0);
    EXPECT_NEAR(a->getStart(), 10.0 + moved, 1e-9);
    EXPECT_NEAR(b->getStart(), 20.0 + moved, 1e-9);
    // The originals are what the mouse carries and what stays selected; the copies are left behind
    // unselected.
    EXPECT_TRUE(window.isSelected(a));
    EXPECT_TRUE(window.isSelected(b));
    EXPECT_FALSE(window.isSelected(copyA));
    EXPECT_EQ(undo().getNumTransactions(), steps + 1);

    // One undo has to take away both copies and also move the originals back.
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(track(0).getNumClips(), 1);
    EXPECT_EQ(track(1).getNumClips(), 1);
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
}

TEST_F(ClipDragTest, CtrlOnTheBarIsAPopupClickAndFreezesTheDrag)
{
    Clip* a = edittest::addClip(track(0), 10.0, 5.0, "wave");
    selectOnly({ a });
    // Has to be in place before the drag, because the release opens a menu and the script is what
    // answers it.
    testsupport::ScriptedPopupMenus menus;
    menus.dismiss();
    dragBar(a, 100, 0, ModifierKeys::ctrlModifier);
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
    // Still one clip: ctrl neither moves the clip nor leaves a copy, unlike the command key.
    EXPECT_EQ(track(0).getNumClips(), 1);
    EXPECT_EQ(menus.numShown(), 1) << "the release shows the selection's menu";
}

//==============================================================================
namespace
{
/** One trim or slip of a clip at 10 s, 5 s long (unless said) with offset 1
    over a source of 20 s. Expected values are v + k × (18 pixels of time). */
struct TrimCase
{
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    const char* what;
    double lengthPx18; // 0: a 5 s clip; else this many times 18 pixels of time
    // The handle that is dragged and how far in pixels. The 1000s are meant to overshoot, so that
    // a limit and not the mouse decides where the edge ends up.
    int kind, dx;
    // The K factors express limits that depend on the zoom. An offset has no such factor, so a
    // case whose offset would depend on the pixel scale uses NAN.
    double start, startK, length, lengthK, offset; // offset NAN: any
};

// Worked from a clip at 10 to 15 s with offset 1. Pulling its start left uses up that 1 s of
// source: start 9, length 6, offset 0. Pulling its end right reaches the source's end at a length
// of 20 - 1 = 19. Slipping left ends at an offset of 20 - 5 = 15. Pushing the start right leaves
// 18 pixels of time before the end, hence 15 with a factor of -1.
const TrimCase trimCases[] = {
    { "Kind0RightStopsAtMinimumLength", "kind 0 right stops at the minimum length", 0, 0, 1000, 15.0, -1, 0.0, 1, NAN },
    { "Kind0LeftStopsAtSourceStart", "kind 0 left stops at the source's start", 0, 0, -1000, 9.0, 0, 6.0, 0, 0.0 },
    { "Kind5RightStopsAtSourceEnd", "kind 5 right stops at the source's end", 0, 5, 1000, 10.0, 0, 19.0, 0, 1.0 },
    { "Kind5LeftStopsAtMinimumLength", "kind 5 left stops at the minimum length", 0, 5, -1000, 10.0, 0, 0.0, 1, 1.0 },
    { "ShortClipKeepsItsStart", "a short clip is not shortened from the start", 0.5, 0, 200, 10.0, 0, 0.0, 0.5, 1.0 },
    { "ShortClipKeepsItsEnd", "a short clip is not shortened from the end", 0.5, 5, -200, 10.0, 0, 0.0, 0.5, 1.0 },
    { "SlipRightStopsAtOffsetZero", "slipping right past the offset stops at 0", 0, 3, 1000, 10.0, 0, 5.0, 0, 0.0 },
    { "SlipLeftStopsAtMaximumOffset", "slipping left stops at the maximum offset", 0, 3, -1000, 10.0, 0, 5.0, 0, 15.0 },
    { "Kind2StaysWithinTheSource", "kind 2 stays within the source and keeps the length", 0, 2, -1000, 9.0, 0, 5.0, 0,
      0.0 },
};
} // namespace

// ClipDragTest already is a GoogleTest fixture, so just the parameter interface is added;
// TestWithParam would bring in a second ::testing::Test base.
class TrimTest : public ClipDragTest, public ::testing::WithParamInterface<TrimCase>
{};

// Runs one row of the table: builds the clip, drags the handle, compares against v + k times the
// pixel time, then undoes the drag if it left a transaction.
TEST_P(TrimTest, StaysWithinTheSourceAndTheMinimumLengthInOneUndoStep)
{
    const TrimCase& c = GetParam();
    // Read from the current zoom, so the expected values hold whatever scale the time line has.
    const double px18 = clipArea(0).pixelsToDuration(18);
    const double length = c.lengthPx18 > 0 ? c.lengthPx18 * px18 : 5.0;
    Clip* clip = addSourcedClip(track(0), 10.0, length, 1.0, 20.0);
    selectOnly({ clip });
    const int steps = undo().getNumTransactions();
    if (c.lengthPx18 > 0)
    {
        // too narrow to show handles: the drag a handle would start
        auto& bar = barOf(clip);
        const int sx = input.screenX(bar, 0), sy = input.screenY(bar, 6);
        bar.startDrag(sx, sy, c.kind, false);
        // Goes halfway first, so the drag has one step in the middle before endDrag() gives the
        // final position.
        bar.dragTo(sx + c.dx / 2, sy, false);
        bar.endDrag(sx + c.dx, sy);
    }
    else
    {
        dragHandle(clip, c.kind, c.dx);
    }
    EXPECT_NEAR(clip->getStart(), c.start + c.startK * px18, 1e-6);
    EXPECT_NEAR(clip->getLength(), c.length + c.lengthK * px18, 1e-6);
    // Comparing with NAN would fail for any value, so such a row has to skip the check.
    if (!std::isnan(c.offset))
    {
        EXPECT_NEAR(clip->getOffset(), c.offset, 1e-6);
    }
    // At most one step, not exactly one: the short clips may come out unchanged, and then there
    // need be nothing to undo. For the same reason undo() is called just when the count has grown,
    // as it would otherwise take back something older than the drag.
    EXPECT_LE(undo().getNumTransactions(), steps + 1);
    if (undo().getNumTransactions() > steps)
    {
        ASSERT_TRUE(undo().undo());
        EXPECT_DOUBLE_EQ(clip->getStart(), 10.0);
        EXPECT_DOUBLE_EQ(clip->getLength(), length);
        EXPECT_DOUBLE_EQ(clip->getOffset(), 1.0);
    }
}

// The lambda names each test after its row, as in Kind0LeftStopsAtSourceStart, instead of by its
// index.
INSTANTIATE_TEST_SUITE_P(Handles, TrimTest, ::testing::ValuesIn(trimCases),
                         [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST_F(ClipDragTest, SlippingLeftShortensAClipWhoseSourceEndsEarly)
{
    // The clip asks for more than there is: offset 12 plus length 5 is 17 s, from a source of 16
    // s.
    Clip* clip = addSourcedClip(track(0), 10.0, 5.0, 12.0, 16.0);
    selectOnly({ clip });
    dragHandle(clip, 3, 200);
    // right: contents move right, the offset falls
    EXPECT_LT(clip->getOffset(), 12.0);
    EXPECT_DOUBLE_EQ(clip->getStart(), 10.0);
    // The undo has to bring back the length of 5 as well as the offset, even though the two
    // together reach past the source's end.
    ASSERT_TRUE(undo().undo());
    EXPECT_DOUBLE_EQ(clip->getOffset(), 12.0);
    EXPECT_DOUBLE_EQ(clip->getLength(), 5.0);
    EXPECT_LE(clip->getOffset() + clip->getLength(), 17.0);
}

TEST_F(ClipDragTest, KindZeroOnOneOfSeveralClipsMovesThoseStartingAtOrBeforeIt)
{
    Clip* early = edittest::addClip(track(1), 5.0, 3.0, "midi");
    Clip* ref = edittest::addClip(track(0), 10.0, 5.0, "midi", 2.0);
    Clip* later = edittest::addClip(track(1), 20.0, 3.0, "midi");
    selectOnly({ early, ref, later });
    // Measured before the drag, from the strip's left edge where the handle sits. The 20 pixels go
    // left, so the time is negative and is added to the starts below.
    const double moved = timeFor(stripOf(ref).getX(), -20);
    dragHandle(ref, 0, -20);
    EXPECT_NEAR(ref->getStart(), 10.0 + moved, 1e-6);
    // The dragged clip's end stays at 15 while its start goes earlier: this is a trim and not a
    // move.
    EXPECT_NEAR(ref->getEnd(), 15.0, 1e-6);
    EXPECT_NEAR(early->getStart(), 5.0 + moved, 1e-6);
    // It starts at 20 s, after the dragged clip's 10 s, and so is left out, although it is
    // selected.
    EXPECT_DOUBLE_EQ(later->getStart(), 20.0);
}

//==============================================================================
TEST_F(ClipDragTest, AltOnTheEndHandlesStretchesInOneUndoStep)
{
    Clip* a = edittest::addClip(track(0), 10.0, 10.0, "midi");
    selectOnly({ a });
    const int steps = undo().getNumTransactions();
    dragHandle(a, 5, 100, ModifierKeys::altModifier);
    // Pulling the end to the right makes the same content last longer, so the speed falls below 1
    // as the length grows.
    EXPECT_LT(a->getSpeed(), 1.0);
    EXPECT_GT(a->getLength(), 10.0);
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
    EXPECT_EQ(undo().getNumTransactions(), steps + 1);
    ASSERT_TRUE(undo().undo());
    EXPECT_DOUBLE_EQ(a->getSpeed(), 1.0);
    EXPECT_DOUBLE_EQ(a->getLength(), 10.0);

    // alt means nothing on the slip handle
    settle();
    dragHandle(a, 3, 50, ModifierKeys::altModifier);
    EXPECT_DOUBLE_EQ(a->getSpeed(), 1.0);
}

TEST_F(ClipDragTest, AStretchNeverLeavesTheFactorRangeAndLeavesAClipOfNoLengthAlone)
{
    Clip* a = edittest::addClip(track(0), 10.0, 10.0, "midi");
    Clip* empty = edittest::addClip(track(1), 30.0, 5.0, "midi");
    // Puts the end on the start at 30 s, which leaves a selected clip of length 0. The check after
    // it is fatal because the rest of the test is about that length.
    empty->setEnd(30.0, true, false);
    ASSERT_DOUBLE_EQ(empty->getLength(), 0.0);
    selectOnly({ a, empty });
    auto& bar = barOf(a);
    const int sx = input.screenX(bar, bar.getWidth() - 2), sy = input.screenY(bar, 6);
    // The last argument starts a stretch, as holding alt on the handle does.
    bar.startDrag(sx, sy, 5, true);
    bar.dragTo(sx + 5000, sy, false);
    // Ten times the length means a tenth of the speed. 5000 pixels ask for more than that and have
    // to stop there.
    EXPECT_NEAR(a->getSpeed(), 1.0 / 10.0, 1e-9) << "the factor stops at 10";
    bar.endDrag(sx + 5000, sy);
    // The empty clip is stretched along with a, and a division by its length would show up here as
    // infinity or NaN.
    EXPECT_TRUE(std::isfinite(empty->getSpeed()));
    ASSERT_TRUE(undo().undo());

    // the empty clip as the reference: its factor would divide by 0
    selectOnly({ empty, a });
    auto& emptyBar = barOf(empty);
    // Plain screen points that need not lie on the bar, since no mouse press is involved.
    emptyBar.startDrag(100, 100, 5, true);
    emptyBar.dragTo(300, 100, false);
    emptyBar.endDrag(300, 100);
    EXPECT_DOUBLE_EQ(empty->getSpeed(), 1.0);
    // With no usable factor from the reference clip, the other selected clip must stay as it was
    // too.
    EXPECT_DOUBLE_EQ(a->getSpeed(), 1.0);
}

//==============================================================================
TEST_F(ClipDragTest, ABarWhoseClipWasDeselectedChangesNothing)
{
    Clip* a = edittest::addClip(track(0), 10.0, 5.0, "wave");
    selectOnly({ a });
    auto& bar = barOf(a);
    window.deselectAll(); // without a notice, so the bar stays for the moment
    const int steps = undo().getNumTransactions();
    // The bar still exists but the selection behind it is empty, so the drag has nothing to act
    // on: no bubble text, no move and no undo step.
    bar.startDrag(200, 100, 6, false);
    EXPECT_TRUE(bar.dragTo(300, 100, false).isEmpty());
    bar.endDrag(300, 100);
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
    EXPECT_EQ(undo().getNumTransactions(), steps);
    EXPECT_FALSE(undo().undoLastTransactionOnly());
}

TEST_F(ClipDragTest, DraggingAgainAfterTheOldTrackWasDeletedIsSafe)
{
    Clip* a = edittest::addClip(track(0), 10.0, 5.0, "wave");
    selectOnly({ a });
    dragBar(a, 20, 60); // the first drag finds and used to keep track 0's holder
    ASSERT_EQ(a->getTrackIndex(), 1);
    // The clip now sits on the second track, which moves up from index 1 to 0 when the first is
    // deleted. The second drag therefore has to look up the track's holder anew.
    edit->deleteTrack(&track(0), true);
    settle();
    ASSERT_EQ(edit->getNumTracks(), 2);
    ASSERT_EQ(a->getTrackIndex(), 0);
    // Selected again so that the next drag runs on a current selection and bar.
    selectOnly({ a });
    const double before = a->getStart();
    dragBar(a, 40);
    EXPECT_GT(a->getStart(), before);
}

TEST_F(ClipDragTest, PictureOfABarWithAHoveredHandleAndTheBubble)
{
    Clip* a = edittest::addClip(track(0), 10.0, 20.0, "wave");
    edittest::addClip(track(1), 12.0, 6.0, "midi");
    selectOnly({ a });
    auto& bar = barOf(a);
    auto& handle = *bar.getHandle(5);
    input.moveTo(handle, handle.getWidth() / 2, handle.getHeight() / 2);
    const int sx = input.screenX(bar, bar.getWidth() / 4), sy = input.screenY(bar, 6);
    // The button stays down until after the pictures are taken, because the bubble belongs to a
    // running drag.
    input.pressAtScreen(sx, sy);
    input.moveToScreen(sx + 30, sy);
    input.moveToScreen(sx + 60, sy);
    settle();
    const std::string path = testsupport::writeComponentToPng(*strip, "clip_drag_bar_and_bubble");
    EXPECT_FALSE(path.empty());

    // The dragged clip's bar is filled in the selection colour, with its
    // handles drawn on it where they are.
    auto image = testsupport::paintComponent(*strip);
    ASSERT_NE(image, nullptr);
    const auto barArea = testsupport::boundsWithin(bar, *strip);
    ASSERT_GT(barArea.getWidth() * barArea.getHeight(), 0);
    // More than half the bar's pixels must be within 8 of the selection colour. The rest is left
    // to the handles drawn over it, and doubling the count avoids a division.
    EXPECT_GT(testsupport::countPixelsNear(*image, barArea, SchemeColours::selectedStripOutline, 8) * 2,
              barArea.getWidth() * barArea.getHeight())
        << testsupport::describeRegion(*image, barArea);
    for (int kind = 0; kind < 6; ++kind)
    {
        auto& h = *bar.getHandle(kind);
        // A hidden or empty handle has no pixels to look for.
        if (!h.isVisible() || h.getWidth() == 0)
            continue;
        const auto r = testsupport::boundsWithin(h, *strip);
        // light on the bar's red: the handle's pink, or white while the mouse is on it
        EXPECT_GT(
            testsupport::countPixelsWhere(*image, r, [](Colour c) { return c.getRed() > 200 && c.getGreen() > 150; }),
            3)
            << kind << ": " << testsupport::describeRegion(*image, r);
    }
    input.releaseAtScreen(sx + 60, sy);
    settle();
}

//==============================================================================
/** 120 bpm for the first 8 s (16 beats), then 60 bpm. */
class TempoDragTest : public ClipDragTest
{
protected:
    // Keeps the three tracks that SetUp() expects. The second tempo starts at beat 16, which at
    // half a second a beat is 8 s.
    const char* editText() const override
    {
        return "<EDIT><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" denominator=\"4\"/>"
               "<TEMPO startBeat=\"16\" bpm=\"60\" numerator=\"4\" denominator=\"4\"/></TEMPOSEQUENCE>"
               "<TRACK/><TRACK/><TRACK/></EDIT>";
    }

    /** Moves a clip at 2 s (2 s long, offset 1 s) to 12 s through its bar. */
    Clip* moveAcrossTheChange(const char* type)
    {
        Clip* c = edittest::addClip(track(0), 2.0, 2.0, type, 1.0);
        selectOnly({ c });
        auto& bar = barOf(c);
        const int sx = input.screenX(bar, bar.getWidth() / 4), sy = input.screenY(bar, 6);
        // The distance is taken from whole pixel positions, so the clip may land up to a pixel
        // away from 12 s. The check after the drag allows for that much.
        const int dx = clipArea(0).timeToX(12.0) - clipArea(0).timeToX(2.0);
        bar.startDrag(sx, sy, 6, false);
        bar.dragTo(sx + dx, sy, false);
        bar.endDrag(sx + dx, sy);
        EXPECT_NEAR(c->getStart(), 12.0, clipArea(0).pixelsToDuration(1));
        // The clip is still selected and on track 0; the caller has to remove it before moving
        // another.
        return c;
    }
};

TEST_F(TempoDragTest, BarsAndBeatsKeepMidiInBeatsAndWaveOffsetsInSeconds)
{
    // At 120 bpm the clip's 2 s are 4 beats and its 1 s of offset is 2 beats. After the move to 60
    // bpm these last 4 s and 2 s, which a MIDI clip follows with both values. A wave clip's length
    // follows the beats too, but its offset is a place in the recording and stays at 1 s. In a
    // format counted in seconds nothing changes.
    struct Case
    {
        const char *format, *type;
        double length, offset; // after the move: at 60 bpm a beat lasts 1 s
    } cases[] = {
        { "Bars/Beats", "midi", 4.0, 2.0 },
        { "Bars/Beats", "wave", 4.0, 1.0 },
        { "Minutes/Seconds/Milliseconds", "midi", 2.0, 1.0 },
        { "Minutes/Seconds/Milliseconds", "wave", 2.0, 1.0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.format) + " " + c.type);
        edit->setTimecodeFormat(c.format);
        Clip* clip = moveAcrossTheChange(c.type);
        EXPECT_NEAR(clip->getLength(), c.length, 1e-3);
        EXPECT_NEAR(clip->getOffset(), c.offset, 1e-3);
        // Deselected before it is removed, so that the selection doesn't hold a clip that has left
        // the track. The next case then starts on an empty one.
        window.deselectAll();
        track(0).removeClip(clip, false);
        settle();
    }
}

//==============================================================================
TEST_F(ClipDragTest, AnEndButtsAgainstAnUnselectedNeighbourOnlyWhenSnappingToNeighbours)
{
    struct Case
    {
        const char* what;
        bool setting, neighbourSelected;
        int mods;
        bool butts;
    } cases[] = {
        { "setting on", true, false, 0, true },
        { "setting off", false, false, 0, false },
        { "a selected neighbour", true, true, 0, false },
        { "shift turns it off", true, false, ModifierKeys::shiftModifier, false },
    };
    edit->setSnapToTimecode(true);
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        UserSettings::getInstance()->setSnapToNeighbouringClips(c.setting);
        // off the grid, so only the neighbour can put the end there
        Clip* a = edittest::addClip(track(0), 10.0, 5.0, "midi");
        // The drag takes a's end from 15 to about 20.1 s, which leaves it 0.2 s short of this
        // clip. Snapping to the neighbour has to close that gap.
        Clip* b = edittest::addClip(track(0), 20.3, 5.0, "midi");
        Clip* other = edittest::addClip(track(1), 30.0, 2.0, "midi");
        if (c.neighbourSelected)
            selectOnly({ a, other, b });
        else
            selectOnly({ a, other });
        // kind 5 moves later selected clips too: the neighbour then stays ahead
        const int dx = clipArea(0).timeToX(20.1) - clipArea(0).timeToX(15.0);
        dragHandle(a, 5, dx, c.mods);
        // Butting means meeting the neighbour's start to within rounding error; a grid snap close
        // by does not count.
        EXPECT_EQ(std::abs(a->getEnd() - 20.3) < 1e-9, c.butts) << a->getEnd();
        window.deselectAll();
        // Asks each clip for its track, because the three are spread over two.
        for (auto* clip : { a, b, other })
            clip->getTrack()->removeClip(clip, false);
        settle();
    }
    // The settings are one shared instance that outlasts this test, so the snap is turned off
    // again for the tests after it.
    UserSettings::getInstance()->setSnapToNeighbouringClips(false);
}

TEST_F(ClipDragTest, HoldingABarDragNearTheLeftEdgeKeepsScrolling)
{
    edit->setViewRange(30.0, 90.0, false);
    Clip* a = edittest::addClip(track(0), 40.0, 10.0, "midi");
    selectOnly({ a });
    auto& bar = barOf(a);
    const int sx = input.screenX(bar, bar.getWidth() / 4), sy = input.screenY(bar, 6);
    input.pressAtScreen(sx, sy);
    input.moveToScreen(sx - 5, sy);
    // 6 pixels inside the left edge of the clip area is near enough to start scrolling.
    input.moveToScreen(input.screenX(clipArea(0), 6), sy);
    const double first = edit->getViewStart();
    // Time passes here without a mouse event, so any further scrolling comes from the repeat
    // alone.
    pump.advance(40);
    const double second = edit->getViewStart();
    pump.advance(40);
    const double third = edit->getViewStart();
    EXPECT_LT(second, first);
    EXPECT_LT(third, second);
    const double slowStep = second - third;

    // further left scrolls faster
    input.moveToScreen(input.screenX(clipArea(0), 0), sy);
    // Read after the move, because the move itself may scroll and would otherwise be counted as
    // part of the timed step.
    const double before = edit->getViewStart();
    pump.advance(40);
    EXPECT_GT(before - edit->getViewStart(), slowStep);

    input.releaseAtScreen(input.screenX(clipArea(0), 0), sy);
    settle();
    // The clip goes along with the scrolling view and ends up earlier than it began.
    EXPECT_LT(a->getStart(), 40.0);
}

TEST_F(ClipDragTest, AudibleTrimPreviewsWaveClipsWhileTheDragLasts)
{
    Clip* wave = edittest::addClip(track(0), 10.0, 10.0, "wave");
    Clip* midi = edittest::addClip(track(1), 10.0, 10.0, "midi");
    struct Case
    {
        const char* what;
        Clip* clip;
        int kind;
        int mods;
        bool audibleTrim, previews;
    } cases[] = {
        { "the bar of a wave clip", wave, 6, 0, true, true },
        { "the start of a wave clip", wave, 0, 0, true, true },
        { "a stretch", wave, 5, ModifierKeys::altModifier, true, false },
        { "a MIDI clip", midi, 6, 0, true, false },
        { "the setting off", wave, 6, 0, false, false },
    };
    // Creates the player if there is none yet, so that its preview strip can be compared from the
    // first case on.
    auto* player = AudioPreviewPlayer::getInstance();
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        UserSettings::getInstance()->setBool("audibleTrim", c.audibleTrim);
        selectOnly({ c.clip });
        auto& bar = barOf(c.clip);
        // The casts give both branches one type; a conditional can't otherwise yield a reference
        // to either a bar or a handle.
        Component& target = c.kind == 6 ? (Component&) bar : (Component&) *bar.getHandle(c.kind);
        const int sx = input.screenX(target, c.kind == 6 ? bar.getWidth() / 4 : target.getWidth() / 2);
        const int sy = input.screenY(target, target.getHeight() - 1);
        input.setModifiers(c.mods);
        input.pressAtScreen(sx, sy);
        input.moveToScreen(sx + 10, sy);
        input.moveToScreen(sx + 20, sy);
        // Checked with the button still down, because the preview lasts no longer than the drag.
        EXPECT_EQ(player->getPreviewStrip() == &stripOf(c.clip), c.previews);
        input.releaseAtScreen(sx + 20, sy);
        input.setModifiers(0);
        settle();
        EXPECT_EQ(player->getPreviewStrip(), nullptr) << "the release ends the preview";
    }
    // The last case left the setting off, and the part below needs the preview.
    UserSettings::getInstance()->setBool("audibleTrim", true);

    // deleting the bar mid-drag ends the preview too
    selectOnly({ wave });
    auto& bar = barOf(wave);
    // Starting the drag is enough to begin the preview. There is no endDrag() in this part, so it
    // is the deletion of the bar that has to end it.
    bar.startDrag(input.screenX(bar, 20), input.screenY(bar, 6), 0, false);
    ASSERT_EQ(player->getPreviewStrip(), &stripOf(wave));
    window.deselectAll();
    settle();
    EXPECT_EQ(player->getPreviewStrip(), nullptr);
}

TEST_F(ClipDragTest, PressingCommandAgainDuringACopyDragTogglesSnapping)
{
    Clip* a = edittest::addClip(track(0), 10.0, 5.0, "midi");
    selectOnly({ a });
    const TempoSequence plain;
    // A time is on the grid when rounding it to the nearest grid point leaves it where it is. The
    // default tempo sequence takes the place of the edit's own.
    auto onGrid = [&](double t) { return std::abs(edit->getSnapType().roundTimeNearest(t, plain) - t) < 1e-9; };

    for (bool pressedAgain : { false, true })
    {
        SCOPED_TRACE(pressedAgain ? "pressed again" : "held from the press");
        auto& bar = barOf(a);
        const int sx = input.screenX(bar, bar.getWidth() / 4), sy = input.screenY(bar, 6);
        input.setModifiers(ModifierKeys::commandModifier);
        input.pressAtScreen(sx, sy);
        // Gets the drag going as a copy drag before the key is let go.
        input.moveToScreen(sx + 3, sy);
        if (pressedAgain)
        {
            input.setModifiers(0);
            // A move while the key is up lets the drag notice the change. Without it, the key
            // would seem to have been held all along.
            input.moveToScreen(sx + 5, sy);
            input.setModifiers(ModifierKeys::commandModifier);
        }
        input.moveToScreen(sx + 7, sy);
        input.releaseAtScreen(sx + 7, sy);
        input.setModifiers(0);
        settle();
        const double start = a->getStart();
        // Holding the key from the press makes a copy and leaves the start off the grid; letting
        // go and pressing again turns snapping on.
        EXPECT_EQ(onGrid(start), pressedAgain) << start;
        ASSERT_TRUE(edit->getUndoManager().undo());
        // Fatal, because the second pass has to start from the same 10 s as the first.
        ASSERT_DOUBLE_EQ(a->getStart(), 10.0);
        selectOnly({ a });
    }
}

TEST_F(ClipDragTest, AudibleTrimHearsTheEdgeThatMovesOrElseTheCursor)
{
    // An offset of 4 and a length of 8 in a source of 30 leave 4 s before the clip and 18 s after
    // it, so there is room to trim or slip either way.
    Clip* a = addSourcedClip(track(0), 10.0, 8.0, 4.0, 30.0);
    UserSettings::getInstance()->setBool("audibleTrim", true);
    auto* player = AudioPreviewPlayer::getInstance();
    enum What
    {
        start,
        end,
        cursor
    };
    // Kinds 0 and 2 move the clip's start and kind 5 its end, so that edge is heard. For the
    // others the edit's cursor is heard instead.
    const struct
    {
        int kind, dx;
        What heard;
    } cases[] = {
        { 0, 20, start },  { 5, -20, end },    { 2, 20, start },  { 1, 20, cursor },
        { 3, 20, cursor }, { 4, -20, cursor }, { 6, 20, cursor },
    };
    double cursorTime = 1.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE("handle kind " + std::to_string(c.kind));
        // a cursor of its own per case, so an earlier case's time cannot pass for this one
        cursorTime += 0.25;
        edit->setCursorPosition(cursorTime, false);
        selectOnly({ a });
        auto& bar = barOf(a);
        Component& target = c.kind == 6 ? (Component&) bar : (Component&) *bar.getHandle(c.kind);
        ASSERT_TRUE(target.isVisible());
        const int sx = input.screenX(target, c.kind == 6 ? bar.getWidth() / 4 : target.getWidth() / 2);
        const int sy = input.screenY(target, target.getHeight() - 1);
        input.pressAtScreen(sx, sy);
        input.moveToScreen(sx + c.dx / 2, sy);
        input.moveToScreen(sx + c.dx, sy);
        // Read while the button is down, so the edge is where the drag has taken it so far and
        // must equal the requested time exactly.
        const double expected = c.heard == start ? a->getStart() : c.heard == end ? a->getEnd() : cursorTime;
        EXPECT_DOUBLE_EQ(player->getLastRequestedTime(), expected);
        input.releaseAtScreen(sx + c.dx, sy);
        settle();
        // Each case has to begin with the same clip, so the drag is undone and the result checked
        // with fatal asserts.
        ASSERT_TRUE(undo().undo());
        ASSERT_DOUBLE_EQ(a->getStart(), 10.0);
        ASSERT_DOUBLE_EQ(a->getLength(), 8.0);
    }
}

TEST_F(ClipDragTest, AHandleHeldStillAtTheEdgeDoesNotScrollUntilTheMouseMoves)
{
    edit->setViewRange(30.0, 90.0, false);
    Clip* a = addSourcedClip(track(0), 40.0, 10.0, 5.0, 30.0);
    selectOnly({ a });
    auto& handle = *barOf(a).getHandle(3);
    const int sx = input.screenX(handle, handle.getWidth() / 2), sy = input.screenY(handle, handle.getHeight() - 1);
    input.pressAtScreen(sx, sy);
    input.moveToScreen(sx - 5, sy);
    input.moveToScreen(input.screenX(clipArea(0), 4), sy);
    // The move to the edge has scrolled once already. This is the position that must hold while
    // the mouse rests.
    const double afterMove = edit->getViewStart();
    EXPECT_LT(afterMove, 30.0);
    pump.advance(40);
    pump.advance(40);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), afterMove) << "a handle has no repeat while the mouse rests";
    // One more pixel is enough: for a handle each scroll is tied to a mouse event, where the bar
    // repeats by timer.
    input.moveToScreen(input.screenX(clipArea(0), 3), sy);
    EXPECT_LT(edit->getViewStart(), afterMove);
    input.releaseAtScreen(input.screenX(clipArea(0), 3), sy);
    settle();
}

TEST_F(ClipDragTest, DraggingToTheTopOfTheTracksBringsTheTrackAboveIntoView)
{
    for (int i = 0; i < 3; ++i)
        edit->setTrackHeight(i, 400);
    settle();
    Clip* a = edittest::addClip(track(1), 10.0, 10.0, "midi");
    Clip* b = edittest::addClip(track(0), 30.0, 10.0, "midi");
    const int areaTop = holder().getScreenY();

    // the first track shown at the top: nothing above it to scroll to
    selectOnly({ b });
    auto& firstBar = barOf(b);
    int sx = input.screenX(firstBar, firstBar.getWidth() / 4), sy = input.screenY(firstBar, 6);
    input.pressAtScreen(sx, sy);
    input.moveToScreen(sx + 5, sy);
    // 2 pixels below the top of the track area, close enough to ask for the track above.
    input.moveToScreen(sx + 10, areaTop + 2);
    // yToTrackPosition() counts in tracks from the first: 0 means its top edge is at the top of
    // the view, and 1 the second track's.
    EXPECT_NEAR(edit->yToTrackPosition(0), 0.0, 0.01);
    input.releaseAtScreen(sx + 10, areaTop + 2);
    settle();

    // the second track at the top: the first comes back into view
    edit->setTrackViewTop(1, 0.0, false);
    settle();
    // Makes sure the first track is out of view, or the check after the drag would prove nothing.
    ASSERT_GE(edit->yToTrackPosition(0), 1.0);
    selectOnly({ a });
    auto& bar = barOf(a);
    sx = input.screenX(bar, bar.getWidth() / 4);
    sy = input.screenY(bar, 6);
    input.pressAtScreen(sx, sy);
    input.moveToScreen(sx + 5, sy);
    input.moveToScreen(sx + 10, areaTop + 2);
    // Below 0.5 the view begins in the upper half of the first track.
    EXPECT_LT(edit->yToTrackPosition(0), 0.5) << "the first track shows again";
    input.releaseAtScreen(sx + 10, areaTop + 2);
    settle();
}

TEST_F(ClipDragTest, WithSnappingOneClipLandsOnTheGridAndSeveralMoveByAnAmountOnIt)
{
    edit->setSnapToTimecode(true);
    Clip* a = edittest::addClip(track(0), 10.3, 2.0, "midi");
    Clip* b = edittest::addClip(track(1), 13.1, 2.0, "midi");
    const TempoSequence plain;
    auto onGrid = [&](double t) { return std::abs(edit->getSnapType().roundTimeNearest(t, plain) - t) < 1e-9; };

    selectOnly({ a });
    dragBar(a, 37);
    // A single clip is snapped by its own start, which began off the grid at 10.3 s.
    EXPECT_TRUE(onGrid(a->getStart())) << a->getStart();
    EXPECT_NE(a->getStart(), 10.3);
    // Back to 10.3 s, which the amount worked out below is measured from.
    ASSERT_TRUE(undo().undo());

    selectOnly({ a, b });
    dragBar(a, 37);
    // With several clips the amount is rounded and then added to each start. The starts of 10.3
    // and 13.1 therefore stay 2.8 s apart, and a stays off the grid.
    const double moved = a->getStart() - 10.3;
    EXPECT_GT(moved, 0.0);
    EXPECT_TRUE(onGrid(moved)) << moved;
    EXPECT_NEAR(b->getStart() - a->getStart(), 13.1 - 10.3, 1e-9) << "the distance is kept";
    EXPECT_FALSE(onGrid(a->getStart())) << "the amount is snapped, not the clips";
}

TEST_F(ClipDragTest, APlainClickOnTheBarSelectsItsClipAlone)
{
    Clip* a = edittest::addClip(track(0), 10.0, 5.0, "midi");
    Clip* b = edittest::addClip(track(1), 10.0, 5.0, "midi");
    selectOnly({ a, b });
    const int steps = undo().getNumTransactions();
    auto& bar = barOf(a);
    // Press and release on one spot: the selection shrinks to this clip, but with no movement
    // there must be neither a shift nor an undo step.
    input.click(bar, bar.getWidth() / 4, 6);
    settle();
    EXPECT_TRUE(window.isSelected(a));
    EXPECT_FALSE(window.isSelected(b));
    EXPECT_DOUBLE_EQ(a->getStart(), 10.0);
    EXPECT_EQ(undo().getNumTransactions(), steps);
}
