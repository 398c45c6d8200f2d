/*
 * Puts the commands that add, delete and paste tracks, and those that insert clips, through
 * perform, undo and redo on edits built from short XML strings. Each test opens a transaction,
 * acts through the edit, a track or a command object, and then compares the edit with its earlier
 * state. Refusals are checked as well: a command that fails must leave nothing to undo. The paste
 * tests also check what depends on a track's position, such as automatic names, vertical layout,
 * audibility and routing.
 */
#include "model/TrackCommands.h"
#include "tests/model/EditTestSupport.h"

#include <string>
#include <vector>

using namespace VOKA;
using namespace edittest;

TEST(TrackCommandsTest, OnlyTrackCannotBeDeleted)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"only\"/></EDIT>");
    auto* only = edit->getTrack(0);
    // The last track stays whichever value the second argument has; the second call's result is
    // not looked at, only that the track is still there.
    EXPECT_FALSE(edit->deleteTrack(only, false));
    edit->deleteTrack(only, true);
    EXPECT_EQ(edit->getTrack(0), only);

    auto& um = edit->getUndoManager();
    um.beginNewTransaction("delete");
    // The transaction has already been begun, so this also shows that a failed command does not
    // leave an empty step that could be undone.
    EXPECT_FALSE(um.perform(new DeleteTrackCommand(*edit, 0)));
    EXPECT_FALSE(um.canUndo());
    EXPECT_EQ(edit->getTrack(0), only);
}

TEST(TrackCommandsTest, UndoneDeletionRestoresTheSameTrackWithItsClipsAndFilters)
{
    auto edit = makeEdit();
    auto* track = edit->getTrack(1);
    auto* clip = addClip(*track, 1, 2);
    const int filters = track->getFilterList().size();

    auto& um = edit->getUndoManager();
    um.beginNewTransaction("delete");
    edit->deleteTrack(track, true);
    // The default edit has eight tracks, so seven are left.
    EXPECT_EQ(edit->getNumTracks(), 7);
    // The former third track has moved up to index 1 and takes the name of its new place; the undo
    // moves it back to index 2 and it reads "track 3" again.
    EXPECT_EQ(edit->getTrack(1)->getName(), String("track 2")); // automatic names renumber
    EXPECT_TRUE(um.undo());
    // Pointers are compared, not contents: the undo has to put back the very same track object,
    // still holding the same clip.
    EXPECT_EQ(edit->getTrack(1), track);
    EXPECT_TRUE(track->containsClip(clip));
    EXPECT_EQ(track->getFilterList().size(), filters);
    EXPECT_EQ(edit->getTrack(2)->getName(), String("track 3"));
}

TEST(TrackCommandsTest, InsertNewTrackFailsAtTheLimitAndItsUndoLeavesTracksAlone)
{
    auto edit = makeEdit();
    // Fills the edit to the limit without undo, so that the transaction below holds nothing but
    // the refused insertion.
    edit->ensureNumberOfTracks(256, false);
    auto* third = edit->getTrack(2);
    auto& um = edit->getUndoManager();
    um.beginNewTransaction("insert");
    EXPECT_FALSE(um.perform(new InsertNewTrackCommand(*edit, 2)));
    EXPECT_FALSE(um.canUndo());
    EXPECT_EQ(edit->getTrack(2), third);
    EXPECT_EQ(edit->getNumTracks(), 256);
}

TEST(TrackCommandsTest, EnsureNumberOfTracksUndoably)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/></EDIT>");
    auto& um = edit->getUndoManager();
    um.beginNewTransaction("ensure");
    // Adds two tracks in one transaction, so the single undo below has to remove both of them.
    edit->ensureNumberOfTracks(3, true);
    ASSERT_EQ(edit->getNumTracks(), 3);
    EXPECT_EQ(edit->getTrack(2)->getFilterList().size(), 2);
    EXPECT_EQ(edit->getTrack(2)->getFilterList().getFilter(0)->getType(), String("volume"));
    EXPECT_TRUE(um.undo());
    EXPECT_EQ(edit->getNumTracks(), 1);
}

TEST(TrackCommandsTest, TrackSetInsertsInOrderAndRenewsFilterIds)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/><TRACK name=\"b\"/></EDIT>");
    auto set = parse("<TRACKSET><TRACK name=\"x\"><FILTER type=\"volume\" id=\"77\"/></TRACK><TRACK name=\"y\"/>"
                     "<TRACK name=\"z\"/><CLIP type=\"wave\"/><TRACK name=\"after\"/></TRACKSET>");
    // Reading stops at the first element that is not a track: x, y and z go in at index 1, while
    // "after", behind the CLIP, is left out. That makes 2 + 3 = 5 tracks.
    edit->insertTracksFromXml(*set, 1);
    ASSERT_EQ(edit->getNumTracks(), 5);
    EXPECT_EQ(edit->getTrack(1)->getName(), String("x"));
    EXPECT_EQ(edit->getTrack(2)->getName(), String("y"));
    EXPECT_EQ(edit->getTrack(3)->getName(), String("z"));
    EXPECT_EQ(edit->getTrack(4)->getName(), String("b"));

    const int firstId = edit->getTrack(1)->getFilterList().getFilter(0)->getFilterId();
    // The same set goes in a second time. Its stored filter id 77 must not be taken over, and the
    // two insertions must not share an id either.
    edit->insertTracksFromXml(*set, 0);
    const int secondId = edit->getTrack(0)->getFilterList().getFilter(0)->getFilterId();
    EXPECT_NE(firstId, 77);
    EXPECT_NE(secondId, 77);
    EXPECT_NE(firstId, secondId);
}

TEST(TrackCommandsTest, PastedTracksAreLaidOutNumberedAndHeardAsAfterEachSingleInsertion)
{
    // The second track's stored name equals its automatic one and is treated as such: pushed from
    // index 1 to 4 by three new tracks, it reads "track 5".
    auto edit = makeEdit("<EDIT><TRACK height=\"80\"/><TRACK name=\"track 2\" height=\"40\"/></EDIT>");
    auto set = parse("<TRACKSET><TRACK height=\"30\"/><TRACK solo=\"1\" height=\"100\"/><TRACK/></TRACKSET>");
    auto& um = edit->getUndoManager();
    um.beginNewTransaction("paste");
    edit->insertTracksFromXml(*set, 1);
    ASSERT_EQ(edit->getNumTracks(), 5);

    // Tracks must be stacked without gaps: each begins where the heights of those above it end.
    // Used again after the undo, when the gap left by the pasted tracks has to be closed.
    auto expectLaidOut = [&](const char* when) {
        double y = edit->getTrackAreaTop();
        for (int i = 0; i < edit->getNumTracks(); ++i)
        {
            EXPECT_DOUBLE_EQ(edit->getTrack(i)->getYPosition(), y) << when << " track " << i;
            y += edit->getTrackHeight(i);
        }
    };
    expectLaidOut("pasted");
    const char* names[] = { "track 1", "track 2", "track 3", "track 4", "track 5" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(edit->getTrack(i)->getName(), String(names[i])) << i;
    // the soloed track among the pasted ones is the only one heard
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(edit->isTrackAudible(i), i == 2) << i;

    // Taking out the soloed track must also lift its effect, so both remaining tracks are heard
    // again.
    EXPECT_TRUE(um.undo());
    ASSERT_EQ(edit->getNumTracks(), 2);
    expectLaidOut("undone");
    EXPECT_EQ(edit->getTrack(1)->getName(), String("track 2"));
    EXPECT_TRUE(edit->isTrackAudible(0) && edit->isTrackAudible(1));
}

TEST(TrackCommandsTest, ATrackInsertedPastTheEndIsTheOneItsUndoTakesOut)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/><TRACK name=\"b\"/></EDIT>");
    auto state = parse("<TRACK name=\"new\"/>");
    auto& um = edit->getUndoManager();
    // Both indexes put the track at the end, index 2 of 3. The undo has to remove it from there
    // and not go by the index it was given, or a or b could be lost.
    for (int index : { 99, -1 })
    {
        um.beginNewTransaction("insert");
        ASSERT_TRUE(um.perform(new InsertTrackCommand(*edit, state.get(), index, false))) << index;
        ASSERT_EQ(edit->getNumTracks(), 3);
        EXPECT_EQ(edit->getTrack(2)->getName(), String("new")) << index;
        EXPECT_TRUE(um.undo());
        ASSERT_EQ(edit->getNumTracks(), 2) << index;
        EXPECT_EQ(edit->getTrack(0)->getName(), String("a"));
        EXPECT_EQ(edit->getTrack(1)->getName(), String("b")) << index;
    }
}

TEST(TrackCommandsTest, TracksPastedIntoTheirOwnEditGetNewIdsAndKeepTheirRoutingAmongThemselves)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/><TRACK name=\"b\"/><TRACK name=\"c\"/></EDIT>");
    Track* a = edit->getTrack(0);
    Track* b = edit->getTrack(1);
    Track* c = edit->getTrack(2);
    Clip* clip = addClip(*b, 1, 2);
    // The destination is given by position: "track 2" reaches the track at index 1 although its
    // own name is "b".
    a->getOutput().setOutputByName("track 2", false); // a feeds into b, a copied track
    b->getOutput().setOutputByName("track 3", false); // b feeds into c, which is not copied
    ASSERT_EQ(a->getOutput().getDestinationTrack(), b);

    // The XML is made from the live tracks and so carries their ids. Pasted unchanged, it would
    // put two objects with the same id into one edit.
    XmlElement set("TRACKSET");
    set.appendChild(a->createXml());
    set.appendChild(b->createXml());

    auto& um = edit->getUndoManager();
    um.beginNewTransaction("paste");
    edit->insertTracksFromXml(set, 3);
    ASSERT_EQ(edit->getNumTracks(), 5);
    Track* pastedA = edit->getTrack(3);
    Track* pastedB = edit->getTrack(4);

    // Captures by reference, so the second call sees the pointers fetched after the redo. A failed
    // ASSERT in here leaves only the lambda, not the test.
    const auto checkPasted = [&] {
        // every id names one object
        EXPECT_NE(pastedA->getMediaId(), a->getMediaId());
        EXPECT_NE(pastedB->getMediaId(), b->getMediaId());
        EXPECT_EQ(edit->findTrackWithId(a->getMediaId()), a);
        EXPECT_EQ(edit->findTrackWithId(b->getMediaId()), b);
        EXPECT_EQ(edit->findTrackWithId(pastedB->getMediaId()), pastedB);
        ASSERT_EQ(pastedB->getNumClips(), 1);
        EXPECT_NE(pastedB->getClip(0), clip);
        EXPECT_NE(pastedB->getClip(0)->getMediaId(), clip->getMediaId());
        EXPECT_EQ(clip->getTrack(), b);
        EXPECT_EQ(edit->findClipWithId(clip->getMediaId()), clip);

        // the copy of a feeds into the copy of b; the original routing stays
        EXPECT_EQ(pastedA->getOutput().getDestinationTrack(), pastedB);
        EXPECT_EQ(a->getOutput().getDestinationTrack(), b);
        EXPECT_EQ(b->getOutput().getDestinationTrack(), c);
    };
    checkPasted();

    EXPECT_TRUE(um.undo());
    EXPECT_EQ(edit->getNumTracks(), 3);
    EXPECT_EQ(a->getOutput().getDestinationTrack(), b);

    EXPECT_TRUE(um.redo());
    ASSERT_EQ(edit->getNumTracks(), 5);
    // Fetched anew because the undo took the pasted tracks out; the old pointers are not relied on
    // after that.
    pastedA = edit->getTrack(3);
    pastedB = edit->getTrack(4);
    checkPasted();
}

namespace
{
/** The tracks as a person sees them: order, names, place, routing, whether heard. */
std::vector<std::string> describeTracks(const Edit& edit)
{
    std::vector<std::string> rows;
    for (int i = 0; i < edit.getNumTracks(); ++i)
    {
        Track* t = edit.getTrack(i);
        // Null when the output is not a track, which the row shows as to=-1. The destination is
        // given by index, so that rows taken at different times can be compared as text.
        const Track* to = t->getOutput().getDestinationTrack();
        rows.push_back(std::string(t->getName().toCString()) + " y=" + std::to_string(t->getYPosition())
                       + " out=" + t->getOutput().getOutputName().toCString()
                       + " to=" + std::to_string(to != nullptr ? edit.indexOfTrack(to) : -1)
                       + (edit.isTrackAudible(i) ? " heard" : " quiet"));
    }
    return rows;
}

/** Notes, when undone and redone, whether the edit was holding its passes over all tracks. */
struct BatchProbe : UndoableAction
{
    // The vector is held by reference and must stay alive for as long as the action can be undone
    // or redone.
    BatchProbe(Edit& e, std::vector<bool>& s) : edit(e), seen(s) {}
    bool perform() override
    {
        seen.push_back(edit.isInTrackBatch());
        return true;
    }
    // Undo only records as well; the probe changes nothing in the edit and so cannot disturb the
    // before and after comparison.
    bool undo() override { return perform(); }
    Edit& edit;
    std::vector<bool>& seen;
};
} // namespace

TEST(TrackCommandsTest, UndoAndRedoOfAPastedTrackSetRunAsOneBatchAndLeaveTheEditAsItWas)
{
    auto edit = makeEdit("<EDIT><TRACK height=\"60\"/><TRACK name=\"bus\" height=\"40\"/><TRACK/></EDIT>");
    // This route has to follow its target: the third track goes from index 2 to 5 when three
    // tracks are pasted at index 1.
    edit->getTrack(0)->getOutput().setOutputByName("track 3", false);
    const auto before = describeTracks(*edit);

    // three tracks, the first feeding the third, the second soloed
    auto set = parse("<TRACKSET><TRACK index=\"4\" height=\"30\"><OUTPUTDEVICES><DEVICE name=\"track 7\"/>"
                     "</OUTPUTDEVICES></TRACK><TRACK index=\"5\" solo=\"1\"/><TRACK index=\"6\" height=\"90\"/>"
                     "</TRACKSET>");
    // In the set, index counts from 0 and the device name from 1, so "track 7" means the track
    // with index 6, the third one. Pasted at 1, the first must therefore feed index 3.
    auto& um = edit->getUndoManager();
    um.beginNewTransaction("paste");
    std::vector<bool> seen;
    // Performed in the same transaction as the paste, so every undo and redo of the paste runs the
    // probe too.
    ASSERT_TRUE(um.perform(new BatchProbe(*edit, seen)));
    edit->insertTracksFromXml(*set, 1);
    ASSERT_EQ(edit->getNumTracks(), 6);
    const auto pasted = describeTracks(*edit);
    EXPECT_EQ(edit->getTrack(1)->getOutput().getDestinationTrack(), edit->getTrack(3));
    EXPECT_EQ(edit->getTrack(0)->getOutput().getDestinationTrack(), edit->getTrack(5));

    // The second round catches state that survives one undo and redo but drifts when they are
    // repeated. With the first perform, the probe ends up with 1 + 2 * 2 = 5 entries.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(um.undo()) << round;
        EXPECT_EQ(describeTracks(*edit), before) << round;
        ASSERT_TRUE(um.redo()) << round;
        EXPECT_EQ(describeTracks(*edit), pasted) << round;
    }
    EXPECT_FALSE(edit->isInTrackBatch());
    // performed outside a batch; every undo and redo inside one
    EXPECT_EQ(seen, (std::vector<bool> { false, true, true, true, true }));
}

TEST(TrackCommandsTest, NewClipsAtTheTimeLimit)
{
    auto edit = makeEdit();
    auto* track = edit->getTrack(0);
    // The end is cut at 21600: of the 10 asked for only 1 is left. A clip starting at 21600 itself
    // would have no length and is refused.
    auto* c = track->insertNewClip("a", "wave", 21599, 10, 0, MediaId(), false, false, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->getLength(), 1);
    EXPECT_EQ(track->insertNewClip("b", "wave", 21600, 10, 0, MediaId(), false, false, nullptr), nullptr);
}

TEST(TrackCommandsTest, RefusedClipMakesTheCommandFail)
{
    auto edit = makeEdit();
    auto* track = edit->getTrack(0);
    // The clips all lie over each other at the same place; only their number matters here.
    while (track->getNumClips() < Track::maxNumClips)
        addClip(*track, 1, 1);

    auto& um = edit->getUndoManager();
    um.beginNewTransaction("insert");
    EXPECT_EQ(track->insertNewClip("x", "midi", 1, 1, 0, MediaId(), false, false, nullptr), nullptr);
    EXPECT_FALSE(um.canUndo());
}

TEST(TrackCommandsTest, UndoingAnInsertionRemovesTracksMadeAfterIt)
{
    auto edit = makeEdit("<EDIT><TRACK name=\"a\"/></EDIT>");
    auto& um = edit->getUndoManager();
    um.beginNewTransaction("paste");
    auto* c = edit->getTrack(0)->insertNewClip("x", "wave", 0, 1, 0, MediaId(), false, false, nullptr);
    ASSERT_NE(c, nullptr);
    // These tracks are added without undo, yet undoing the earlier clip insertion takes them out
    // again and brings the count from 3 back to 1.
    edit->ensureNumberOfTracks(3, false);
    EXPECT_TRUE(um.undo());
    EXPECT_EQ(edit->getNumTracks(), 1);
    EXPECT_EQ(edit->getTrack(0)->getNumClips(), 0);
}

TEST(TrackCommandsTest, NewEmptyClipTakesTheMarkedRegionOrTheCursor)
{
    auto edit = makeEdit();
    addClip(*edit->getTrack(1), 0, 100);
    edit->flushPendingUpdates();
    edit->setViewRange(0, 50, false);
    edit->setCursorPosition(7, false);

    // A region of 1.5 is passed over, and the clip goes to the cursor at 7 with a length of 30.
    // Widened to 10..12 below, the region is used and gives both start and length.
    edit->setMarkIn(10);
    edit->setMarkOut(11.5);
    auto* a = edit->getTrack(0)->insertNewEmptyClip(false);
    ASSERT_NE(a, nullptr);
    EXPECT_DOUBLE_EQ(a->getStart(), 7);
    EXPECT_DOUBLE_EQ(a->getLength(), 30);

    edit->setMarkOut(12);
    auto* b = edit->getTrack(2)->insertNewEmptyClip(true);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isMidi());
    EXPECT_DOUBLE_EQ(b->getStart(), 10);
    EXPECT_DOUBLE_EQ(b->getLength(), 2);
}
