/*
 * Checks the limits, defaults and change flags of an Edit by calling it directly and reading the
 * result back. Edits come from makeEdit, which restores them from EDIT text, except where a test
 * needs one that has been constructed but never restored. Deferred work is driven by hand:
 * advancing a MessagePump delivers callbacks and lets flags settle, and flushPendingUpdates brings
 * the length up to date after clips are added. Where a pump is used it is declared before the
 * edit, so it outlives it.
 */
#include "misc/AppSettings.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <stdexcept>

using namespace VOKA;
using namespace edittest;

TEST(EditTest, WithoutTracksReportsOneTrackButNoneExists)
{
    // Without restoreFromXml the edit stays in its loading state, where the reported track count
    // cannot be relied on to index real tracks.
    Edit edit { MediaObjectPtr() };
    EXPECT_EQ(edit.getNumTracks(), 1);
    EXPECT_EQ(edit.getTrack(0), nullptr);
    EXPECT_TRUE(edit.isLoading());
}

TEST(EditTest, NewEditHasEightNamedTracks)
{
    auto edit = makeEdit();
    ASSERT_EQ(edit->getNumTracks(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(edit->getTrack(i)->getName(), "track " + String(i + 1));
        EXPECT_EQ(edit->getTrack(i)->getFilterList().size(), 2);
    }
    EXPECT_FALSE(edit->isLoading());
    EXPECT_FALSE(edit->hasChangedSinceSaved());
}

TEST(EditTest, InsertingBeyond256TracksIsRefused)
{
    auto edit = makeEdit();
    edit->ensureNumberOfTracks(256, false);
    ASSERT_EQ(edit->getNumTracks(), 256);
    // Remembering the last track shows that a refused insert does not push a track off the end to
    // make room.
    auto* last = edit->getTrack(255);
    EXPECT_EQ(edit->insertNewTrack(3, nullptr), nullptr);
    EXPECT_EQ(edit->getNumTracks(), 256);
    EXPECT_EQ(edit->getTrack(255), last);
}

TEST(EditTest, MovingTracks)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/><TRACK name=\"b\"/><TRACK name=\"c\"/></EDIT>");
    auto* a = edit->getTrack(0);
    // Target indexes are clamped to the existing tracks: with three tracks 10 becomes 2, and -4
    // becomes 0.
    edit->moveTrack(0, 10);
    EXPECT_EQ(edit->getTrack(2), a);
    edit->moveTrack(2, -4);
    EXPECT_EQ(edit->getTrack(0), a);
    edit->moveTrack(0, 0);
    EXPECT_EQ(edit->getTrack(0), a);
}

TEST(EditTest, AllSoloedClearsEverySolo)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"a\" solo=\"1\"/><TRACK name=\"b\" solo=\"1\" /><TRACK name=\"c\" "
                         "solo=\"1\" mute=\"1\"/></EDIT>");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(edit->getTrack(i)->isSolo());
    // With no solo left, audibility depends on mute alone, so the two unmuted tracks are heard.
    EXPECT_TRUE(edit->isTrackAudible(0));
    EXPECT_TRUE(edit->isTrackAudible(1));
}

namespace
{
struct CountingListener : public EditListener
{
    int cursor = 0, view = 0, layout = 0, mutes = 0;
    bool throws = false;
    void cursorPositionChanged(double) override
    {
        ++cursor;
        if (throws)
            throw std::runtime_error("listener");
    }
    void viewRangeChanged() override
    {
        ++view;
        if (throws)
            throw std::runtime_error("listener");
    }
    void trackLayoutChanged() override { ++layout; }
    void muteOrSoloChanged() override
    {
        ++mutes;
        if (throws)
            throw std::runtime_error("listener");
    }
};
} // namespace

TEST(EditTest, ChangesInOneTurnAreCoalescedAndThrowingListenersAreContained)
{
    testsupport::MessagePump pump;
    auto edit = makeEdit();
    // Runs whatever the restore left pending before listeners are attached, so the counts below
    // start clean.
    pump.advance(20);

    CountingListener first, thrower, last;
    thrower.throws = true;
    edit->addEditListener(&first, false);
    // The throwing listener sits between the two that are checked, so whichever way the list is
    // walked, one of them comes after the exception.
    edit->addEditListener(&thrower, false);
    edit->addEditListener(&last, false);

    edit->setCursorPosition(3, false);
    edit->setCursorPosition(4, false);
    edit->setViewRange(0, 20, false);
    edit->setViewRange(1, 21, false);
    edit->setTrackHeight(0, 80);
    edit->setTrackHeight(1, 90);
    pump.advance(20);

    // Two changes of each kind were made within one turn, yet each listener hears one call per
    // kind.
    for (auto* l : { &first, &last })
    {
        EXPECT_EQ(l->cursor, 1);
        EXPECT_EQ(l->view, 1);
        EXPECT_EQ(l->layout, 1);
    }

    // Mute changes are not deferred like the others: the counts are read without advancing the
    // pump.
    edit->getTrack(0)->setMute(true);
    EXPECT_EQ(first.mutes, 1);
    EXPECT_EQ(last.mutes, 1);
    // The listeners are locals declared after the edit and so are destroyed before it; they must
    // be detached first.
    edit->removeEditListener(&first);
    edit->removeEditListener(&thrower);
    edit->removeEditListener(&last);
}

TEST(EditTest, MaxUndoLevelsSetting)
{
    testsupport::TempHome home; // the limit is an application setting, kept under HOME
    struct Case
    {
        const char* value;
        int levels;
    };
    // The setting is held to 5..500: "2" rises to 5, "1000" drops to 500, text that is no number
    // gives 5, and 40 passes unchanged.
    for (auto k : { Case { "2", 5 }, Case { "1000", 500 }, Case { "junk", 5 }, Case { "40", 40 } })
    {
        setAppSetting("maxUndoLevels", k.value);
        Edit edit { MediaObjectPtr() };
        auto& um = edit.getUndoManager();
        // each step costs 1000 units, so the number kept shows the limit
        struct Step : public UndoableAction
        {
            bool perform() override { return true; }
            bool undo() override { return true; }
        };
        // 600 steps exceed the largest limit of 500, so every case has to discard old
        // transactions.
        for (int i = 0; i < 600; ++i)
        {
            // A transaction per step makes the transaction count equal the number of steps kept.
            um.beginNewTransaction("s");
            um.perform(new Step());
        }
        EXPECT_EQ(um.getNumTransactions(), k.levels) << k.value;
    }
    removeAppSetting("maxUndoLevels");
}

TEST(EditTest, SettlingChangesAreForgivenButUndoableOnesAreNot)
{
    testsupport::MessagePump pump;
    {
        auto edit = makeEdit();
        // Sets the flag without any undoable action behind it, which is why it is dropped once the
        // pump has advanced.
        edit->setChanged(true); // a filter settling
        pump.advance(250);
        EXPECT_FALSE(edit->hasChangedSinceSaved());
        EXPECT_FALSE(edit->hasStateChanged());
    }
    {
        auto edit = makeEdit();
        edit->getTrack(0)->rename("by the user");
        pump.advance(250);
        EXPECT_TRUE(edit->hasChangedSinceSaved());
    }
}

TEST(EditTest, MarksAndMarkers)
{
    auto edit = makeEdit();
    edit->setMarkIn(-1);
    EXPECT_DOUBLE_EQ(edit->getMarkIn(), 0);

    addClip(*edit->getTrack(0), 0, 60);
    edit->flushPendingUpdates();
    ASSERT_DOUBLE_EQ(edit->getLength(), 60);
    // The mark out may lie at most 225 s past the end of the edit: 60 + 225 = 285.
    edit->setMarkOut(1000);
    EXPECT_DOUBLE_EQ(edit->getMarkOut(), 285);

    edit->setMarkIn(10);
    edit->setMarkOut(5);
    // The marks may cross; the region sorts them, so in 10 and out 5 read as 5..10. Moving the
    // start past the end then takes both marks to 20.
    EXPECT_DOUBLE_EQ(edit->getMarkedRegionStart(), 5);
    EXPECT_DOUBLE_EQ(edit->getMarkedRegionEnd(), 10);
    edit->setMarkedRegionStart(20);
    EXPECT_DOUBLE_EQ(edit->getMarkIn(), 20);
    EXPECT_DOUBLE_EQ(edit->getMarkOut(), 20);

    // Starts as true so the call has to write it. The flag is what tells an unset marker from one
    // at 0, since both return 0.0.
    bool isSet = true;
    EXPECT_DOUBLE_EQ(edit->getMarker(3, isSet), 0.0);
    EXPECT_FALSE(isSet);
    edit->setMarker(3, -2);
    EXPECT_DOUBLE_EQ(edit->getMarker(3, isSet), 0.0);
    EXPECT_TRUE(isSet);

    // marks follow a shrinking length
    edit->setMarkOut(280);
    // Cutting the clip to 10 s lowers the limit to 10 + 225 = 235, below the mark at 280.
    edit->getTrack(0)->getClip(0)->setPosition(0, 10, 0, false);
    EXPECT_DOUBLE_EQ(edit->getMarkOut(), 235);
}

TEST(EditTest, ViewRangeLimits)
{
    auto edit = makeEdit();
    edit->setViewRange(0, 20, false);
    // A range this narrow is refused outright and the old view stays, whereas one too far left is
    // shifted with its width kept: -8..2 becomes -5..5.
    edit->setViewRange(10, 10.001, false);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 0);
    edit->setViewRange(-8, 2, false);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), -5);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 5);

    addClip(*edit->getTrack(0), 0, 100);
    edit->flushPendingUpdates();
    edit->setViewRange(350, 450, false);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 300);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 400);
    // Recording lifts the right-hand limit that had just moved 350..450 back to 300..400.
    edit->setRecording(true);
    edit->setViewRange(350, 450, false);
    EXPECT_DOUBLE_EQ(edit->getViewStart(), 350);
    EXPECT_DOUBLE_EQ(edit->getViewEnd(), 450);
}

TEST(EditTest, TrackLayout)
{
    // frozen after loading: a loaded frozen track without freeze files thaws
    auto edit = makeEdit("<EDIT><TRACK name=\"a\" height=\"800\"/><TRACK name=\"b\"/><TRACK name=\"c\"/></EDIT>");
    edit->getTrack(1)->setFrozen(true);
    edit->layoutTracks();
    // Heights are limited to 500 and a frozen track takes 15, so the third track starts at 500 +
    // 15 = 515.
    EXPECT_DOUBLE_EQ(edit->getTrackHeight(0), 500);
    EXPECT_DOUBLE_EQ(edit->getTrackHeight(1), 15);
    EXPECT_DOUBLE_EQ(edit->getTrack(2)->getYPosition(), 515);
    EXPECT_DOUBLE_EQ(edit->yToTrackPosition(-20), 0);

    edit->setTrackViewTop(0, 100, false); // would push the top below 0
    EXPECT_DOUBLE_EQ(edit->getTrackAreaTop(), 0);
    edit->setTrackViewTop(0, -5000, false); // the last track's top stays in the area
    EXPECT_GE(edit->getTrack(2)->getYPosition(), 0);
    EXPECT_DOUBLE_EQ(edit->getTrack(2)->getYPosition(), 0);
}
