/*
 * Checks the actions that work on several selected clips at once: property rows, typed values,
 * selecting by position, splitting, copying, moving, setting the tempo from a clip, and scrolling.
 * The fixture connects a window, which holds the selection, to an edit with its tracks and undo
 * manager. Most actions are called on the selectable class of one clip or on ClipEditing, with the
 * clips passed as an array. Where an action opens a popup menu, the answer must be queued first.
 * Results are read from the clips, the selection, the undo history and the window's error bubbles.
 */
#include "library/core/UndoManager.h"
#include "library/gui/ModifierKeys.h"
#include "model/ClipEditing.h"
#include "model/Clipboard.h"
#include "model/TempoSequence.h"
#include "model/Track.h"
#include "tests/model/EditTestSupport.h"
#include "wave/WaveAudioClip.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <memory>

using namespace VOKA;
using namespace edittest;

namespace
{
// window is declared before edit, so the edit is destroyed first, while the window still exists.
// The destructor therefore has to drop the selected clip pointers and detach the edit beforehand.
struct ClipSelectionFixture : public ::testing::Test
{
    MainWindow window;
    std::unique_ptr<Edit> edit = makeEdit();
    UndoManager& um = edit->getUndoManager();
    testsupport::ScriptedPopupMenus menus;

    ClipSelectionFixture()
    {
        window.setCurrentEdit(edit.get());
        um.beginNewTransaction("setup");
    }
    ~ClipSelectionFixture() override
    {
        window.deselectAll();
        window.setCurrentEdit(nullptr);
    }

    Track& track(int i) { return *edit->getTrack(i); }
    // A copy in selection order, so that comparing it with list() checks the order as well as the
    // members.
    std::vector<Selectable*> selection() const
    {
        auto& s = window.getSelectedItems();
        return std::vector<Selectable*>(s.begin(), s.end());
    }
    void select(std::initializer_list<Clip*> clips)
    {
        window.deselectAll();
        for (auto* c : clips)
            window.select(c, true);
    }
    static std::vector<Selectable*> list(std::initializer_list<Clip*> clips) { return { clips.begin(), clips.end() }; }
    static Array<Selectable*> items(std::initializer_list<Clip*> clips)
    {
        Array<Selectable*> a;
        for (auto* c : clips)
            a.add(c);
        return a;
    }
    SelectableClass& cls(Clip* c) { return *c->getSelectableClass(); }
};

// Reduces a panel to name, column and row in list order, so that one comparison covers names,
// places and order.
std::vector<std::tuple<std::string, int, int>> rowsOf(const PropertySet& set)
{
    std::vector<std::tuple<std::string, int, int>> rows;
    for (int i = 0; i < set.getNumProperties(); ++i)
        rows.emplace_back(std::string(set.getPropertyName(i).toCString()), set.getProperty(i)->getGridX(),
                          set.getProperty(i)->getGridY());
    return rows;
}
} // namespace

TEST_F(ClipSelectionFixture, PanelRowsFollowTheSelection)
{
    auto* wave = addClip(track(0), 0, 4, "wave");
    auto* midi = addClip(track(1), 0, 4, "midi");
    using R = std::vector<std::tuple<std::string, int, int>>;

    // the clip rows come first; a wave clip's own rows follow them
    auto waveRows = rowsOf(cls(wave).getPropertyList(items({ wave })));
    // resize would fill a list that is too short with blank rows, so the length is asserted first.
    // More than 13 also proves that a wave clip adds rows of its own.
    ASSERT_GT(waveRows.size(), 13u);
    waveRows.resize(13);
    // List order is not grid order: delete<p> is fifth in the list but sits at the foot of the
    // button column, in row 6. Since speed takes row 4, colour goes to column 8 beside offset.
    EXPECT_EQ(waveRows, (R { { "name", 0, 0 },
                             { "start", 0, 1 },
                             { "end", 0, 2 },
                             { "offset", 0, 3 },
                             { "delete<p>", 26, 6 },
                             { "speed", 0, 4 },
                             { "colour", 8, 3 },
                             { "selectOtherClips", 26, 0 },
                             { "auto tempo<p>", 26, 1 },
                             { "split clips<p>", 26, 2 },
                             { "copyWithinMarks", 26, 3 },
                             { "neighbours", 26, 4 },
                             { "delete region<p>", 26, 5 } }));

    // a MIDI clip's own rows follow the same clip rows
    auto midiRows = rowsOf(cls(midi).getPropertyList(items({ midi })));
    ASSERT_GT(midiRows.size(), 12u);
    midiRows.resize(12);
    EXPECT_EQ(midiRows, (R { { "name", 0, 0 },
                             { "start", 0, 1 },
                             { "end", 0, 2 },
                             { "offset", 0, 3 },
                             { "delete<p>", 26, 6 },
                             { "colour", 0, 4 },
                             { "selectOtherClips", 26, 0 },
                             { "auto tempo<p>", 26, 1 },
                             { "split clips<p>", 26, 2 },
                             { "copyWithinMarks", 26, 3 },
                             { "neighbours", 26, 4 },
                             { "delete region<p>", 26, 5 } }));

    // A mixed selection has no speed, auto tempo or type-specific rows, so the list is compared
    // whole. The buttons after auto tempo move up one row, but the two delete buttons keep rows 5
    // and 6, which leaves row 4 empty.
    EXPECT_EQ(rowsOf(cls(wave).getPropertyList(items({ wave, midi }))), (R { { "name", 0, 0 },
                                                                             { "start", 0, 1 },
                                                                             { "end", 0, 2 },
                                                                             { "offset", 0, 3 },
                                                                             { "delete<p>", 26, 6 },
                                                                             { "colour", 0, 4 },
                                                                             { "selectOtherClips", 26, 0 },
                                                                             { "split clips<p>", 26, 1 },
                                                                             { "copyWithinMarks", 26, 2 },
                                                                             { "neighbours", 26, 3 },
                                                                             { "delete region<p>", 26, 5 } }));
}

TEST_F(ClipSelectionFixture, DescriptionNamesOneClipOrCountsThem)
{
    auto* a = addClip(track(0), 0, 4);
    auto* b = addClip(track(0), 5, 4);
    auto* c = addClip(track(1), 0, 4);
    EXPECT_EQ(cls(a).getDescriptionOfSelectedItems(items({ a })), a->getSelectableDescription());
    EXPECT_EQ(cls(a).getDescriptionOfSelectedItems(items({ a, b, c })), String("3 clips selected"));
    EXPECT_EQ(cls(a).getPropertyList(items({ a, b, c })).getName(), String("3 clips selected"));
}

TEST_F(ClipSelectionFixture, TypedStartMovesEveryClipAsOneUndoStep)
{
    auto* a = addClip(track(0), 10, 5);
    auto* b = addClip(track(1), 30, 5);
    const auto both = items({ a, b });

    um.beginNewTransaction("edit value");
    // a takes the typed value, and its shift of 12 - 10 = 2 is applied to b, which goes from 30 to
    // 32. The distance between the clips is kept.
    cls(a).setPropertyValue(both, "start", "12");
    EXPECT_DOUBLE_EQ(a->getStart(), 12);
    EXPECT_DOUBLE_EQ(b->getStart(), 32);

    // a second value of the same run replaces the first, for both clips
    cls(a).setPropertyValue(both, "start", "14");
    EXPECT_DOUBLE_EQ(a->getStart(), 14);
    EXPECT_DOUBLE_EQ(b->getStart(), 34);

    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(a->getStart(), 10);
    EXPECT_DOUBLE_EQ(b->getStart(), 30);
}

TEST_F(ClipSelectionFixture, TypedEndAndOffsetMoveEveryClip)
{
    auto* a = addClip(track(0), 10, 5, "wave", 1);
    auto* b = addClip(track(1), 30, 5, "wave", 2);
    um.beginNewTransaction("edit value");
    // a's end goes from 15 to 17, so b's goes from 35 to 37. The offset below works the same way:
    // a loses 0.5, and b goes from 2 to 1.5.
    cls(a).setPropertyValue(items({ a, b }), "end", "17");
    EXPECT_DOUBLE_EQ(a->getEnd(), 17);
    EXPECT_DOUBLE_EQ(b->getEnd(), 37);
    um.beginNewTransaction("edit value");
    cls(a).setPropertyValue(items({ a, b }), "offset", "0.5");
    EXPECT_DOUBLE_EQ(a->getOffset(), 0.5);
    EXPECT_DOUBLE_EQ(b->getOffset(), 1.5);
}

TEST_F(ClipSelectionFixture, SelectAllFirstTakesTheTracksThenTheEdit)
{
    auto* a = addClip(track(0), 0, 4);
    auto* b = addClip(track(0), 5, 4);
    auto* c = addClip(track(1), 0, 4);
    select({ a });
    // The same call widens in two stages: the selected clip's track first, and the whole edit once
    // that track is fully selected.
    window.selectAdjacent(6, false);
    EXPECT_TRUE(window.isSelected(a) && window.isSelected(b));
    EXPECT_FALSE(window.isSelected(c));
    window.selectAdjacent(6, false);
    EXPECT_TRUE(window.isSelected(c));
    EXPECT_EQ(window.getNumSelected(), 3);
}

// The codes as these calls show them: 0 is the track above, 1 the track below, 2 the clip before,
// 3 the clip after, 4 the first and 5 the last clip on the track. A move with nowhere to go leaves
// the selection as it was.
TEST_F(ClipSelectionFixture, NavigationBetweenClips)
{
    auto* a = addClip(track(0), 0, 4);
    auto* b = addClip(track(0), 5, 4);
    auto* c = addClip(track(0), 10, 4);
    auto* below = addClip(track(1), 3, 4);

    select({ a });
    window.selectAdjacent(0, false); // top track: nothing above
    window.selectAdjacent(2, false); // the first clip: nothing before
    EXPECT_EQ(selection(), list({ a }));

    window.selectAdjacent(3, false);
    EXPECT_EQ(selection(), list({ b }));
    window.selectAdjacent(1, false); // below overlaps b's span
    EXPECT_EQ(selection(), list({ below }));
    window.selectAdjacent(0, false); // the clip above at below's start
    EXPECT_EQ(selection(), list({ a }));

    window.selectAdjacent(5, false);
    EXPECT_EQ(selection(), list({ c }));
    window.selectAdjacent(4, false);
    EXPECT_EQ(selection(), list({ a }));

    select({ b });
    // With true the move extends the selection towards that end of the track and keeps b, instead
    // of jumping there.
    window.selectAdjacent(4, true);
    EXPECT_TRUE(window.isSelected(a) && window.isSelected(b) && !window.isSelected(c));
    select({ b });
    window.selectAdjacent(5, true);
    EXPECT_TRUE(!window.isSelected(a) && window.isSelected(b) && window.isSelected(c));
}

TEST_F(ClipSelectionFixture, SplitMenuSplitsAtTheChosenTime)
{
    auto* a = addClip(track(0), 0, 10);
    edit->setCursorPosition(4, false);
    edit->setMarkIn(2);
    edit->setMarkOut(7);

    select({ a });
    // Id 3 splits at the out mark, 7, and id 1 further down splits at the cursor, 4. The second
    // cut falls in the left part, 0 to 7, so the three clips end at 4, 7 and 10.
    menus.chooseId(3);
    cls(a).setPropertyValue(items({ a }), "split clips<p>", "");
    EXPECT_EQ(menus.last().texts().size(), 3u);
    EXPECT_EQ(window.getLastErrorBubbleText(), String());
    EXPECT_EQ(menus.last().result, 3);
    EXPECT_DOUBLE_EQ(edit->getMarkedRegionEnd(), 7);
    ASSERT_EQ(track(0).getNumClips(), 2);
    EXPECT_DOUBLE_EQ(track(0).getClip(0)->getEnd(), 7);
    EXPECT_TRUE(window.isSelected(track(0).getClip(1)));

    select({ a });
    menus.chooseId(1);
    cls(a).setPropertyValue(items({ a }), "split clips<p>", "");
    ASSERT_EQ(track(0).getNumClips(), 3);
    EXPECT_DOUBLE_EQ(track(0).getClip(0)->getEnd(), 4);

    // the whole split is one undo step
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(track(0).getNumClips(), 2);
}

TEST_F(ClipSelectionFixture, SplittingRefusalsAndTheEdgeOfAClip)
{
    auto* a = addClip(track(0), 10, 10);
    ClipEditing::splitClipsAt(15, Array<Selectable*>());
    EXPECT_EQ(window.getLastErrorBubbleText(), String("Couldn't split clips - no clips were selected"));
    ClipEditing::splitClipsAt(25, items({ a }));
    EXPECT_EQ(window.getLastErrorBubbleText(), String("None of the selected clips overlapped this position"));

    window.clearErrorBubbleTexts();
    // This is 0.0005 past the clip's start, too near the edge to cut, so the call does nothing and
    // shows no error.
    ClipEditing::splitClipsAt(10.0005, items({ a }));
    EXPECT_EQ(track(0).getNumClips(), 1);
    EXPECT_TRUE(window.getErrorBubbleTexts().isEmpty());

    ClipEditing::splitClipsAt(13, items({ a }));
    ASSERT_EQ(track(0).getNumClips(), 2);
    EXPECT_DOUBLE_EQ(track(0).getClip(0)->getLength() + track(0).getClip(1)->getLength(), 10);
}

TEST_F(ClipSelectionFixture, RelatedSelection)
{
    auto* a = addClip(track(0), 0, 4);
    auto* b = addClip(track(0), 5, 4);
    auto* c = addClip(track(0), 10, 4);
    auto* d = addClip(track(1), 3, 4);
    auto* e = addClip(track(1), 20, 4);
    edit->setCursorPosition(9.5, false);

    struct Case
    {
        int choice;
        bool shift;
        std::vector<Clip*> expected;
    };
    // b (5 to 9) is selected and the cursor is at 9.5. Ids 1 to 3 work on b's track: all clips,
    // those after, those before. Id 4 takes clips that overlap b in time, and 10 takes everything.
    // Ids 11 and 12 take clips after the cursor, on this track or on all; 13 and 14 do the same
    // for those before it. Shift replaces the selection, while without it the clips found are
    // added: id 2 gives c with Shift, b and c without.
    const std::vector<Case> cases = {
        { 1, false, { a, b, c } }, { 2, true, { c } },     { 2, false, { b, c } },
        { 3, true, { a } },        { 4, true, { b, d } },  { 10, true, { a, b, c, d, e } },
        { 11, true, { c } },       { 12, true, { c, e } }, { 13, true, { a, b } },
        { 14, true, { a, b, d } }, { 5, true, {} },
    };

    for (auto& k : cases)
    {
        edit->setMarkIn(0);
        edit->setMarkOut(0);
        select({ b });
        ModifierKeys::setCurrentModifiers(k.shift ? ModifierKeys::shiftModifier : 0);
        menus.chooseId(k.choice);
        ClipEditing::selectRelatedClips(items({ b }));
        // The modifiers are global state. Left set, Shift would carry over into code that runs
        // later.
        ModifierKeys::setCurrentModifiers(0);

        if (k.choice == 5)
        {
            EXPECT_FALSE(menus.last().findId(5)->enabled);
            EXPECT_FALSE(menus.last().findId(6)->enabled == false); // one audio clip
            continue;
        }
        EXPECT_EQ(window.getNumSelected(), (int) k.expected.size()) << k.choice;
        for (auto* x : k.expected)
            EXPECT_TRUE(window.isSelected(x)) << k.choice;
    }

    edit->setMarkIn(6);
    edit->setMarkOut(8);
    select({ a });
    menus.chooseId(5);
    ModifierKeys::setCurrentModifiers(ModifierKeys::shiftModifier);
    ClipEditing::selectRelatedClips(items({ a }));
    ModifierKeys::setCurrentModifiers(0);
    // d (3 to 7) and b (5 to 9) overlap the marks from 6 to 8; a and c do not. d comes first
    // although its track is lower, and this comparison depends on that order.
    EXPECT_EQ(selection(), list({ d, b }));

    menus.chooseId(6);
    ClipEditing::selectRelatedClips(items({ a, b }));
    EXPECT_FALSE(menus.last().findId(6)->enabled);
}

TEST_F(ClipSelectionFixture, ClipSetOfTheMarkedRegion)
{
    auto* a = addClip(track(2), 0, 10);
    auto* b = addClip(track(4), 12, 18, "wave", 1);
    Array<XmlElement*> out;
    ClipEditing::createClipSetXml(items({ a, b }), out, 5, 15);
    ASSERT_EQ(out.size(), 1);
    std::unique_ptr<XmlElement> set(out[0]);
    ASSERT_EQ(set->getTagName(), String("CLIPSET"));
    ASSERT_NE(set->getChild(1), nullptr);
    EXPECT_EQ(set->getChild(2), nullptr);

    struct Expect
    {
        int trackOffset;
        double start, length, offset;
    };
    // The region 5 to 15 trims both clips, and times are written relative to its start. a keeps 5
    // to 10: start 0, length 5, offset 0 + 5 = 5. b keeps 12 to 15: start 12 - 5 = 7, length 3,
    // and its offset of 1 because its left edge is not cut. Tracks count from the topmost one, so
    // 2 and 4 become 0 and 2.
    const Expect expected[] = { { 0, 0, 5, 5 }, { 2, 7, 3, 1 } };
    for (int i = 0; i < 2; ++i)
    {
        auto* e = set->getChild(i);
        EXPECT_EQ(e->getAttributeInt("trackOffset"), expected[i].trackOffset);
        EXPECT_DOUBLE_EQ(e->getAttributeDouble("start"), expected[i].start);
        EXPECT_DOUBLE_EQ(e->getAttributeDouble("length"), expected[i].length);
        EXPECT_DOUBLE_EQ(e->getAttributeDouble("offset"), expected[i].offset);
        EXPECT_EQ(e->getAttribute("type"), String("wave"));
        ASSERT_NE(e->getFirstChild(), nullptr);
    }

    Array<XmlElement*> none;
    // a ends at 10 and b starts at 12, so both merely touch this region. Touching is no overlap,
    // and the array stays empty instead of receiving an empty set.
    ClipEditing::createClipSetXml(items({ a, b }), none, 10, 12);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(ClipSelectionFixture, WholeClipCopiesAndMarkedSectionCopies)
{
    auto* a = addClip(track(0), 4, 6);
    auto* b = addClip(track(1), 8, 10);
    Array<XmlElement*> out;
    cls(a).copyToClipboard(items({ a, b }), out);
    ASSERT_EQ(out.size(), 1);
    std::unique_ptr<XmlElement> set(out[0]);
    // Without a region, times count from the earliest clip: b starts at 8 - 4 = 4 and keeps its
    // full length.
    EXPECT_DOUBLE_EQ(set->getChild(1)->getAttributeDouble("start"), 4);
    EXPECT_DOUBLE_EQ(set->getChild(1)->getAttributeDouble("length"), 10);

    edit->setMarkIn(30);
    edit->setMarkOut(40);
    ClipEditing::copyMarkedSectionToClipboard(items({ a, b }));
    EXPECT_EQ(window.getLastErrorBubbleText(),
              String("None of the selected clips overlapped the marked region - so nothing was copied to the "
                     "clipboard."));
}

TEST_F(ClipSelectionFixture, MovingToTheCursorAndToNeighbours)
{
    auto* a = addClip(track(0), 2, 3);
    auto* b = addClip(track(1), 6, 3);
    edit->setCursorPosition(12, false);
    // Code 4 puts the end of the last clip at the cursor: b's end goes from 9 to 12, and a moves
    // by the same 3.
    ClipEditing::moveSelectedClips(items({ a, b }), 4);
    EXPECT_DOUBLE_EQ(a->getStart(), 5);
    EXPECT_DOUBLE_EQ(b->getStart(), 9);
    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(a->getStart(), 2);
    EXPECT_DOUBLE_EQ(b->getStart(), 6);

    addClip(track(2), 0, 4);
    auto* second = addClip(track(2), 6, 2);
    addClip(track(3), 0, 7);
    auto* overlapped = addClip(track(3), 6, 2);
    auto* alone = addClip(track(4), 6, 2);
    // Code 1 moves a clip to the end of the one before it. second goes back from 6 to 4;
    // overlapped goes forward to 7, where the clip before it ends; alone has no neighbour and
    // stays.
    ClipEditing::moveSelectedClips(items({ second, overlapped, alone }), 1);
    EXPECT_DOUBLE_EQ(second->getStart(), 4);
    EXPECT_DOUBLE_EQ(overlapped->getStart(), 7);
    EXPECT_DOUBLE_EQ(alone->getStart(), 6);
    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(second->getStart(), 6);
    EXPECT_DOUBLE_EQ(overlapped->getStart(), 6);
}

TEST_F(ClipSelectionFixture, AutoTempoFromTheClipOrTheRegion)
{
    auto* a = addClip(track(0), 1.3, 2);
    // The clip is 2 seconds long. As one bar of four beats that is 4 * 60 / 2 = 120 bpm, and as
    // one beat 60 / 2 = 30. A dismissed menu can still be inspected.
    menus.dismiss();
    a->setPropertyValue("auto tempo<p>", "");
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_NE(menus.last().findText("assume clip length = 1 bar (120.0 bpm)"), nullptr);
    EXPECT_NE(menus.last().findText("assume clip length = 1 beat (30.0 bpm)"), nullptr);
    ASSERT_NE(menus.last().findId(12), nullptr);
    EXPECT_FALSE(menus.last().findId(12)->enabled);

    edit->setMarkIn(1);
    edit->setMarkOut(1.5);
    // Once a region is marked, the menu offers entries for it too. Half a second as one beat is 60
    // / 0.5 = 120 bpm.
    menus.chooseId(105);
    a->setPropertyValue("auto tempo<p>", "");
    EXPECT_NE(menus.last().findText("assume region length = 1 beat (120.0 bpm)"), nullptr);
    EXPECT_DOUBLE_EQ(edit->getTempoSequence().getTempoAt(0)->bpm, 120);

    menus.chooseId(5); // 30 bpm fits, 1 beat = 2 s
    a->setPropertyValue("auto tempo<p>", "");
    EXPECT_DOUBLE_EQ(edit->getTempoSequence().getTempoAt(0)->bpm, 30);

    // The first menu showed this entry as disabled. The limits are also checked when it is chosen,
    // and the refusal appears as an error.
    menus.chooseId(12);
    a->setPropertyValue("auto tempo<p>", "");
    EXPECT_EQ(window.getLastErrorBubbleText(), String("this tempo would be beyond the allowable limits"));
}

TEST_F(ClipSelectionFixture, AutoTempoRefusesATempoChangeInsideTheClipAndSnapsTheClip)
{
    auto* a = addClip(track(0), 1.3, 2);
    edit->setSnapToTimecode(true);
    menus.chooseId(1);
    a->setPropertyValue("auto tempo<p>", "");
    EXPECT_DOUBLE_EQ(edit->getTempoSequence().getTempoAt(0)->bpm, 120);
    // With snapping on, the start goes back to the snap position at or before 1.3. The length is
    // left alone, so the clip is moved and not trimmed.
    EXPECT_DOUBLE_EQ(a->getStart(), edit->snapTimeDown(1.3));
    EXPECT_LE(a->getStart(), 1.3);
    EXPECT_DOUBLE_EQ(a->getLength(), 2);

    auto* b = addClip(track(1), 10, 4);
    edit->getTempoSequence().insertTempoAtTime(12, &um);
    menus.chooseId(1);
    b->setPropertyValue("auto tempo<p>", "");
    EXPECT_EQ(window.getLastErrorBubbleText(),
              String("Auto-tempo can only work if there no tempo-changes occur within the length of the clip"));
}

TEST_F(ClipSelectionFixture, AudioAndMidiClipsShareASelectionAndTheRows)
{
    auto* wave = addClip(track(0), 0, 4, "wave");
    auto* midi = addClip(track(1), 0, 4, "midi");
    EXPECT_NE(wave->getSelectableClass(), midi->getSelectableClass());
    EXPECT_TRUE(wave->getSelectableClass()->canShareSelectionWith(midi->getSelectableClass()));
    EXPECT_TRUE(midi->getSelectableClass()->canShareSelectionWith(wave->getSelectableClass()));
    EXPECT_EQ(cls(midi).getPropertyList(items({ midi })).getProperty(0)->getName(), String("name"));
}

TEST_F(ClipSelectionFixture, SplitWaveClipLosesTheFadesAtTheCut)
{
    auto* a = dynamic_cast<WaveAudioClip*>(addClip(track(0), 0, 10));
    ASSERT_NE(a, nullptr);
    a->setFadeIn(1);
    a->setFadeOut(2);
    select({ a });
    ClipEditing::splitClipsAt(6, items({ a }));
    ASSERT_EQ(track(0).getNumClips(), 2);
    auto* right = dynamic_cast<WaveAudioClip*>(track(0).getClip(1));
    ASSERT_NE(right, nullptr);
    // The parts share out the fades: a keeps its fade-in, the right part gets the fade-out, and
    // the two edges made by the cut have none.
    EXPECT_DOUBLE_EQ(a->getStoredFadeIn(), 1);
    EXPECT_DOUBLE_EQ(a->getStoredFadeOut(), 0);
    EXPECT_DOUBLE_EQ(right->getStoredFadeIn(), 0);
    EXPECT_DOUBLE_EQ(right->getStoredFadeOut(), 2);
    EXPECT_TRUE(window.isSelected(right));
    EXPECT_TRUE(window.isSelected(a));

    ASSERT_TRUE(um.undo());
    EXPECT_EQ(track(0).getNumClips(), 1);
    EXPECT_DOUBLE_EQ(a->getLength(), 10);
    EXPECT_DOUBLE_EQ(a->getStoredFadeOut(), 2);
}

TEST_F(ClipSelectionFixture, ScrollingShowsTheClipsOfTheShownEdit)
{
    auto* a = addClip(track(1), 100, 10);
    auto* b = addClip(track(3), 130, 10);
    window.setEditScreenShowing(true);
    window.setEditAreaSizes(800, 600, 400);

    // an edit that is not shown is left alone
    window.setCurrentEdit(nullptr);
    cls(a).scrollToShow(items({ a, b }));
    // This also shows that the clips lie outside the view at first, without which the checks at
    // the end would prove nothing.
    EXPECT_LT(edit->getViewEnd(), 100);

    window.setCurrentEdit(edit.get());
    cls(a).scrollToShow(items({ a, b }));
    EXPECT_LE(edit->getViewStart(), 100);
    EXPECT_GE(edit->getViewEnd(), 140);
}
