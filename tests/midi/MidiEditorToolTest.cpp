// The three editing tools in the lanes other than the selection and pencil
// note gestures: the eraser, velocities, controller steps with their value
// bubble, sysex markers, guide notes and the keys lit on the toolbar. Every
// gesture ends as exactly one undo step.

#include "tests/midi/MidiStripFixture.h"

#include "library/graphics/Image.h"
#include "midi/MidiPopoutToolbar.h"
#include "misc/UserSettings.h"
#include "tests/support/ScriptedPopupMenus.h"

#include <cmath>
#include <string>
#include <vector>

using namespace VOKA;
using namespace midistriptest;

namespace
{
// Helpers for driving the strip as the mouse would and for reading the result from the clip's
// list. Positions are worked out from the strip's own conversions, so the tests do not depend on
// its exact size.
class MidiEditorToolTest : public MidiStripFixture
{
protected:
    // The current tool is static, shared by all strips, and may be null for no tool.
    void useTool(MidiEditorTool* tool) { MidiStrip::setCurrentTool(tool); }

    // Settles before returning, so that pixel positions worked out afterwards belong to the new
    // lane.
    void showLane(int lane)
    {
        track(0).setMidiStripMode(lane);
        strip().repaint();
        settle();
    }

    // the y at which the strip reads about this controller value
    int yForValue(int value) { return (int) std::lround(strip().controllerValueToY(value)); }
    // A velocity is drawn on the controller scale at 128 units a step, so velocity 100 sits at the
    // height of value 12800. The division turns a height back into the velocity a press there
    // gives.
    int velocityAt(int y) { return strip().yToControllerValue(y) / 128; }

    int sysexY() { return strip().fractionOfHeight(0.8f) + 6; }

    // a stroke through several points, one drag event each
    void stroke(const std::vector<std::pair<int, int>>& points, int mods = 0)
    {
        auto& s = strip();
        // A single point makes a plain press and release with no drag between them. The button is
        // held in the press and the drags but is absent from the release, as with a real mouse.
        s.mouseDown(ev(points.front().first, points.front().second, mods | leftButton));
        for (size_t i = 1; i < points.size(); ++i)
            s.mouseDrag(ev(points[i].first, points[i].second, mods | leftButton));
        s.mouseUp(ev(points.back().first, points.back().second, mods));
        settle();
    }

    std::vector<std::pair<double, int>> controllerEvents(int type)
    {
        std::vector<std::pair<double, int>> r;
        // Keeps the events of one controller type, in list order, as beat and value pairs that can
        // be compared as a whole.
        for (int i = 0; i < list().getNumControllerEvents(); ++i)
            if (auto* e = list().getControllerEvent(i); e->type == type)
                r.push_back({ e->beat, e->value });
        return r;
    }

    // Looks a note up afresh by its id, giving null once it has been erased; pointers kept from
    // before an edit or an undo are not relied on.
    MidiNote* noteWithId(int id) { return list().getNoteWithId(id); }

    String bubbleText() { return window.getLastBubbleText(); }

    void showToolbar()
    {
        UserSettings::getInstance()->setBool("midiPopupOnLeft", true);
        edit->setMidiPopupToolbarShown(true);
        // The toolbar appears when the mouse enters the strip, so switching it on in the edit is
        // not enough by itself.
        strip().mouseEnter(ev(xAt(4.0), 100, 0));
        settle();
        ASSERT_NE(row(0).getMidiToolbar(), nullptr);
    }
};
} // namespace

//==============================================================================
TEST_F(MidiEditorToolTest, TheEraserCutsWhatItCrossesAndDeletesWhatLiesUnderIt)
{
    useTool(MidiEraserTool::getInstance());
    const int longLeft = addNote(60, 0.0, 4.0);  // its middle lies left of a stroke at beat 3
    const int longRight = addNote(50, 1.0, 4.0); // its middle lies right of a stroke at beat 1.5
    const int tiny = addNote(64, 2.0, 0.02);     // wholly under the eraser

    // The note from 0 to 4 has its middle at beat 2, left of the stroke at 3, so the part before
    // the stroke stays.
    stroke({ { xAt(3.0), yOf(72) }, { xAt(3.0), yOf(60) } });
    ASSERT_NE(noteWithId(longLeft), nullptr);
    EXPECT_DOUBLE_EQ(noteWithId(longLeft)->startBeat, 0.0); // the head is kept up to the stroke
    // Mouse positions are whole pixels, so a cut can fall slightly off the beat asked for; hence
    // the tolerance.
    EXPECT_NEAR(noteWithId(longLeft)->getEndBeat(), 3.0, 0.03);
    EXPECT_EQ(transactions(), 1);

    stroke({ { xAt(1.5), yOf(50) } });
    ASSERT_NE(noteWithId(longRight), nullptr);
    // The kept tail starts at the eraser's right edge, 3 pixels past the stroke. Dividing by the
    // width of one beat in pixels turns that into beats. The middle of this note is beat 3, right
    // of the stroke, so its end at 5 must not move.
    EXPECT_NEAR(noteWithId(longRight)->startBeat, 1.5 + 3.0 / (xAt(2.5) - xAt(1.5)), 0.03); // the tail
    EXPECT_DOUBLE_EQ(noteWithId(longRight)->getEndBeat(), 5.0);

    stroke({ { xAt(2.0) - 1, yOf(64) } });
    EXPECT_EQ(noteWithId(tiny), nullptr);
    EXPECT_EQ(transactions(), 3);

    // each stroke undoes on its own, back to the notes as they were
    auto& um = edit->getUndoManager();
    // Three strokes made three steps, so three undos bring back the starting state, including the
    // deleted note under its place in the list.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(um.undo());
    ASSERT_EQ(list().getNumNotes(), 3);
    EXPECT_DOUBLE_EQ(noteWithId(longLeft)->lengthInBeats, 4.0);
    EXPECT_DOUBLE_EQ(noteWithId(longRight)->startBeat, 1.0);
}

TEST_F(MidiEditorToolTest, AFastEraserStrokeLeavesTheNotesItSkippedAsTheyWere)
{
    // The erasing of a note depends on the points where mouse events arrive, not on the line
    // between them. The path here passes over the first note at beats 0.5 to 0.7 without an event
    // on it.
    useTool(MidiEraserTool::getInstance());
    const int early = addNote(64, 0.5, 0.2); // crossed by the path, far from where the stroke ends
    const int late = addNote(64, 3.0, 1.0);

    // one drag event from before the first note to the middle of the second
    // (starting clear of the edit cursor at 0, which a press near would move)
    stroke({ { xAt(0.3), yOf(64) }, { xAt(3.5), yOf(64) } });
    ASSERT_NE(noteWithId(early), nullptr);
    EXPECT_DOUBLE_EQ(noteWithId(early)->startBeat, 0.5);
    EXPECT_DOUBLE_EQ(noteWithId(early)->lengthInBeats, 0.2); // never lengthened to the stroke's end
    ASSERT_NE(noteWithId(late), nullptr);
    EXPECT_DOUBLE_EQ(noteWithId(late)->startBeat, 3.0); // where the stroke ends, its head is kept
    EXPECT_NEAR(noteWithId(late)->getEndBeat(), 3.5, 0.03);
    EXPECT_EQ(transactions(), 1);
}

TEST_F(MidiEditorToolTest, TheEraserClearsTheLanesControllersAndLeavesOtherLanesAlone)
{
    useTool(MidiEraserTool::getInstance());
    // Passing no undo manager keeps the prepared events out of the history, so the count of steps
    // below covers the strokes alone.
    list().insertControllerEvent(7, 1.0, 1000, nullptr);
    list().insertControllerEvent(7, 2.0, 2000, nullptr);
    list().insertControllerEvent(10, 2.0, 3000, nullptr);
    const int note = addNote(60, 2.0, 1.0);
    list().addSysexEvent(MidiMessage::sysExMessage(nullptr, 0), nullptr);

    showLane(7);
    // The press is far above the event's own value of 2000 and still removes it: in a controller
    // lane the eraser goes by time, not by height.
    stroke({ { xAt(2.0) - 2, yForValue(8000) } });
    EXPECT_EQ(controllerEvents(7), (std::vector<std::pair<double, int>> { { 1.0, 1000 } }));
    EXPECT_EQ(controllerEvents(10).size(), 1u); // another type stays
    EXPECT_EQ(transactions(), 1);

    // in the velocities and sysex lanes the eraser does nothing
    for (int lane : { (int) MidiEditorTool::velocitiesLane, (int) MidiEditorTool::sysexLane })
    {
        showLane(lane);
        // This stroke crosses the note's beat and ends at the height of the sysex markers, so it
        // would catch either if the eraser worked in these lanes.
        stroke({ { xAt(2.0), yForValue(100 * 128) }, { xAt(2.0), sysexY() } });
        EXPECT_NE(noteWithId(note), nullptr) << lane;
        EXPECT_EQ(list().getNumSysexEvents(), 1) << lane;
    }
    // Still the one step from the controller lane; strokes that do nothing must not add empty
    // steps.
    EXPECT_EQ(transactions(), 1);
}

//==============================================================================
TEST_F(MidiEditorToolTest, InTheVelocitiesLaneTheSelectionToolSetsEveryNoteNearThePencilOne)
{
    showLane(MidiEditorTool::velocitiesLane);
    // Which tool is used, whether the first note is selected beforehand, and the indices of the
    // notes expected to change.
    struct Case
    {
        const char* tool;
        bool selectFirst;
        std::vector<int> expectedChanged; // which of the three notes take the new velocity
    };
    const Case cases[] = {
        { "select", false, { 0, 1 } }, // every note within 4 pixels
        { "pencil", false, { 1 } },    // only the last in the list
        { "select", true, { 0 } },     // among the selected only
        { "pencil", true, { 0 } },
    };
    for (const auto& c : cases)
    {
        list().clear(nullptr);
        // The history is emptied for each case, so that exactly one step can be expected after its
        // stroke.
        edit->getUndoManager().clearUndoHistory();
        // The first two notes start 0.01 beats apart, close enough for one press to reach both,
        // and the third is far off. When the first is selected, the second is left alone even
        // though it is just as near.
        const int ids[] = { addNote(60, 1.0, 0.5, 100), addNote(64, 1.01, 0.5, 100), addNote(67, 3.0, 0.5, 100) };
        window.deselectAll();
        if (c.selectFirst)
            strip().selectNote(list().indexOfNoteWithId(ids[0]), false);
        useTool(std::string(c.tool) == "select" ? (MidiEditorTool*) MidiSelectionTool::getInstance()
                                                : MidiPencilTool::getInstance());
        // pressed well below the bar tops, dragged up to the new height
        const int y = yForValue(30 * 128);
        stroke({ { xAt(1.0), yForValue(10 * 128) }, { xAt(1.0), y } });
        // The height was rounded to a pixel, so the expected velocity is read back from that pixel
        // instead of being taken as 30.
        const int v = velocityAt(y);
        for (int i = 0; i < 3; ++i)
        {
            const bool changed =
                std::find(c.expectedChanged.begin(), c.expectedChanged.end(), i) != c.expectedChanged.end();
            EXPECT_EQ(noteWithId(ids[i])->velocity, changed ? v : 100) << c.tool << " " << c.selectFirst << " " << i;
        }
        EXPECT_EQ(transactions(), 1) << c.tool;
        EXPECT_TRUE(edit->getUndoManager().undo());
        for (int id : ids)
            EXPECT_EQ(noteWithId(id)->velocity, 100) << c.tool;
    }
}

TEST_F(MidiEditorToolTest, APressOnAVelocityBarsTopDragsThatNoteAlone)
{
    // Both notes start on the same beat, so only the height of the press can tell them apart: one
    // bar ends at velocity 50, the other at 110.
    showLane(MidiEditorTool::velocitiesLane);
    const int low = addNote(60, 2.0, 0.5, 50);
    const int beside = addNote(64, 2.0, 0.5, 110); // same start, another height
    for (MidiEditorTool* tool :
         { (MidiEditorTool*) MidiSelectionTool::getInstance(), (MidiEditorTool*) MidiPencilTool::getInstance() })
    {
        useTool(tool);
        // Puts the velocity back for the second tool without adding a step, which is why the total
        // at the end is two.
        list().setNoteVelocity(noteWithId(low), 50, nullptr);
        const int top = (int) strip().controllerValueToY(50 * 128);
        const int y = yForValue(90 * 128);
        stroke({ { xAt(2.0) + 1, top + 1 }, { xAt(2.0) + 1, y } });
        EXPECT_EQ(noteWithId(low)->velocity, velocityAt(y)) << tool->getName();
        EXPECT_EQ(noteWithId(beside)->velocity, 110) << tool->getName();
    }
    EXPECT_EQ(transactions(), 2);
}

//==============================================================================
TEST_F(MidiEditorToolTest, TheSelectionToolSetsTheValueInForceAndWithShiftKeepsOnlyTheLatest)
{
    showLane(7);
    struct Case
    {
        // The modifier keys held during the stroke, and whether the event at beat 0 is expected to
        // keep the new value.
        int mods;
        bool firstChanged;
    };
    for (const Case c : { Case { 0, true }, Case { shift, false } })
    {
        list().clear(nullptr);
        list().insertControllerEvent(7, 0.0, 100 * 128, nullptr);
        list().insertControllerEvent(7, 2.0, 40 * 128, nullptr);
        edit->getUndoManager().clearUndoHistory();
        const int y = yForValue(70 * 128);
        // The first two points lie where the event at beat 0 is in force and the last where the
        // one at beat 2 is. Without shift both end at the stroke's value. With shift the first
        // goes back to 100 * 128 once the stroke moves on to the second.
        stroke({ { xAt(1.0), y - 10 }, { xAt(1.5), y }, { xAt(2.5), y } }, c.mods);
        const int v = strip().yToControllerValue(y);
        const auto events = controllerEvents(7);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].second, c.firstChanged ? v : 100 * 128) << c.mods;
        EXPECT_EQ(events[1].second, v) << c.mods;
        EXPECT_EQ(transactions(), 1) << c.mods;
        EXPECT_TRUE(edit->getUndoManager().undo());
        EXPECT_EQ(controllerEvents(7), (std::vector<std::pair<double, int>> { { 0.0, 100 * 128 }, { 2.0, 40 * 128 } }));
    }
}

TEST_F(MidiEditorToolTest, ThePencilDrawsControllerStepsAlongItsStroke)
{
    showLane(7);
    useTool(MidiPencilTool::getInstance());
    // Placed at the beat where the stroke will end, so the drawn event has to replace it and not
    // join it. The event of type 1 at the same beat shows that only the lane's own type is
    // replaced.
    list().insertControllerEvent(7, 2.0, 40 * 128, nullptr);
    list().insertControllerEvent(1, 2.0, 5, nullptr); // another type under the stroke
    const std::vector<std::pair<int, int>> points { { xAt(1.0), yForValue(1000) },
                                                    { xAt(1.5), yForValue(9000) },
                                                    { xAt(2.0), yForValue(15000) } };
    stroke(points);
    const auto events = controllerEvents(7);
    ASSERT_EQ(events.size(), 3u); // the event at beat 2 was drawn over
    // Each mouse event leaves one controller event at its own pixel, so both beat and value can be
    // compared exactly through the strip's conversions.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(events[i].first, strip().xToBeat(points[i].first));
        EXPECT_EQ(events[i].second, strip().yToControllerValue(points[i].second));
    }
    EXPECT_EQ(controllerEvents(1).size(), 1u);
    EXPECT_EQ(transactions(), 1);
    EXPECT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(controllerEvents(7), (std::vector<std::pair<double, int>> { { 2.0, 40 * 128 } }));
}

TEST_F(MidiEditorToolTest, TheValueBubbleFollowsTheControllerLaneAndHidesOnLeavingIt)
{
    showLane(7);
    list().insertControllerEvent(7, 1.0, 100 * 128, nullptr);
    showToolbar();
    // Taken from the list's own description of the event, so the test follows the wording instead
    // of repeating it.
    const String description = MidiList::getControllerEventDescription(*list().getControllerEvent(0), clip);
    ASSERT_TRUE(description.isNotEmpty());

    for (MidiEditorTool* tool :
         { (MidiEditorTool*) MidiSelectionTool::getInstance(), (MidiEditorTool*) MidiPencilTool::getInstance() })
    {
        useTool(tool);
        auto& s = strip();
        // a stroke shows the value while drawing and hides it at the release
        stroke({ { xAt(3.0), yForValue(8000) }, { xAt(3.2), yForValue(8000) } });
        EXPECT_TRUE(bubbleText().isEmpty()) << tool->getName();
        // The stroke changed or added events in the lane. Undoing it makes the event at beat 1
        // match the description again before the bubble is checked.
        edit->getUndoManager().undo();
        settle();

        // before the first event nothing is in force: no bubble
        s.mouseMove(ev(xAt(0.5), 100, 0));
        EXPECT_TRUE(bubbleText().isEmpty()) << tool->getName();
        // Beat 1.5 has no event of its own; the one at beat 1 is still in force there and is what
        // the bubble describes.
        s.mouseMove(ev(xAt(1.5), 100, 0));
        EXPECT_EQ(bubbleText(), description) << tool->getName();
        EXPECT_EQ(window.getLastBubbleComponent(), &s);
        s.mouseExit(ev(s.getWidth() + 5, 100, 0));
        EXPECT_TRUE(bubbleText().isEmpty()) << tool->getName(); // both tools hide it on leaving
    }
}

//==============================================================================
TEST_F(MidiEditorToolTest, SysexMarkersAreAddedByThePencilAndMovedByTheSelectionTool)
{
    showLane(MidiEditorTool::sysexLane);
    useTool(MidiPencilTool::getInstance());
    click(xAt(1.5), sysexY());
    ASSERT_EQ(list().getNumSysexEvents(), 1);
    auto* added = list().getSysexEvent(0);
    const uint8 expected[] = { 0xf0, 0, 0, 0, 0, 0xf7 };
    // The size is asserted first because the comparison below copies six bytes from the message.
    ASSERT_EQ(added->message.getRawDataSize(), 6);
    EXPECT_EQ(std::vector<uint8>(added->message.getRawData(), added->message.getRawData() + 6),
              std::vector<uint8>(expected, expected + 6));
    EXPECT_DOUBLE_EQ(added->getBeat(), strip().xToBeat(xAt(1.5)));
    Array<MidiSysexEvent*> selected;
    strip().getSelectedSysexEvents(selected);
    // A marker just drawn is selected at once, so it can be worked on without another click.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0]->id, added->id);
    EXPECT_EQ(transactions(), 1);

    // the selection tool drags the marker a beat on, as one step
    useTool(MidiSelectionTool::getInstance());
    const double before = added->getBeat();
    // The drag distance is the pixel width of one beat, measured between beats 1.5 and 2.5. The
    // marker should move by one beat, give or take the rounding to a pixel.
    drag(xAt(before), sysexY(), xAt(before) + (xAt(2.5) - xAt(1.5)), sysexY());
    ASSERT_EQ(list().getNumSysexEvents(), 1);
    EXPECT_NEAR(list().getSysexEvent(0)->getBeat(), before + 1.0, 0.03);
    EXPECT_EQ(transactions(), 2);

    // a press beside every marker selects none; under 4 pixels moves nothing
    click(xAt(4.0), sysexY());
    strip().getSelectedSysexEvents(selected);
    EXPECT_TRUE(selected.isEmpty());
    const double now = list().getSysexEvent(0)->getBeat();
    // Three pixels is within the slack that a click is allowed, so neither the marker nor the
    // history changes.
    drag(strip().beatToX(now), sysexY(), strip().beatToX(now) + 3, sysexY());
    EXPECT_DOUBLE_EQ(list().getSysexEvent(0)->getBeat(), now);
    EXPECT_EQ(transactions(), 2);

    // undone, the added marker leaves the selection
    auto& um = edit->getUndoManager();
    // The first undo takes back the move and the second takes back the adding.
    EXPECT_TRUE(um.undo());
    EXPECT_TRUE(um.undo());
    EXPECT_EQ(list().getNumSysexEvents(), 0);
    strip().getSelectedSysexEvents(selected);
    EXPECT_TRUE(selected.isEmpty());
}

//==============================================================================
TEST_F(MidiEditorToolTest, GuideNotesSoundWhileANoteIsPressedInTheNotesLaneOnly)
{
    addNote(60, 1.0, 1.0, 90);
    auto& s = strip();
    // Copies the notes the track is sounding into a vector, so that they can be compared with the
    // expected list and printed on failure.
    auto sounding = [&] {
        std::vector<int> r;
        for (int n : track(0).getSoundingPreviewNotes())
            r.push_back(n);
        return r;
    };

    // Guide notes need the setting switched on and the notes lane showing; the last two cases each
    // take away one of these conditions.
    struct Case
    {
        bool setting;
        int lane;
        MidiEditorTool* tool;
        std::vector<int> whilePressed;
    };
    const Case cases[] = {
        { true, MidiEditorTool::notesLane, MidiSelectionTool::getInstance(), { 60 } },
        { true, MidiEditorTool::notesLane, MidiPencilTool::getInstance(), { 60 } },
        { false, MidiEditorTool::notesLane, MidiSelectionTool::getInstance(), {} },
        { true, MidiEditorTool::velocitiesLane, MidiSelectionTool::getInstance(), {} },
    };
    for (const auto& c : cases)
    {
        MidiStrip::setPlayGuideNotes(c.setting);
        showLane(c.lane);
        useTool(c.tool);
        // The button stays down while the sounding notes are checked, as the release just below
        // must silence them.
        s.mouseDown(ev(xAt(1.5), yOf(60), leftButton));
        EXPECT_EQ(sounding(), c.whilePressed) << c.setting << " " << c.lane << " " << c.tool->getName();
        s.mouseUp(ev(xAt(1.5), yOf(60), 0));
        EXPECT_TRUE(sounding().empty());
        // Takes back whatever the press may have changed, so that each case starts from the same
        // note.
        edit->getUndoManager().undo();
        settle();
    }
    // straight through the strip, in a controller lane the track sounds nothing
    MidiStrip::setPlayGuideNotes(true);
    showLane(7);
    // Called directly, without a mouse press, to show that the strip itself holds back in a
    // controller lane and not just the tools.
    s.playGuideNote(60, 100);
    EXPECT_TRUE(sounding().empty());
}

TEST_F(MidiEditorToolTest, TheToolbarsKeysLightUnderTheMouseAndForTheDraggedNotes)
{
    addNote(60, 1.0, 1.0);
    addNote(64, 1.0, 1.0);
    showToolbar();
    auto& s = strip();
    // Sorted, because the order in which the toolbar lists its lit keys does not matter here.
    auto lit = [&] {
        std::vector<int> r;
        for (int n : row(0).getMidiToolbar()->getHighlightedNotes())
            r.push_back(n);
        std::sort(r.begin(), r.end());
        return r;
    };

    s.mouseMove(ev(xAt(3.0), yOf(70), 0));
    EXPECT_EQ(lit(), (std::vector<int> { 70 }));

    // dragging two selected notes lights both
    click(xAt(1.5), yOf(60));
    click(xAt(1.5), yOf(64), shift);
    s.mouseDown(ev(xAt(1.5), yOf(64), leftButton));
    // The drag goes up from 64 to 66, two semitones. The other selected note moves along from 60
    // to 62, so those two keys light at their new pitches.
    s.mouseDrag(ev(xAt(1.5), yOf(66), leftButton));
    EXPECT_EQ(lit(), (std::vector<int> { 62, 66 }));
    s.mouseUp(ev(xAt(1.5), yOf(66), 0));

    s.mouseExit(ev(-5, 100, 0));
    EXPECT_TRUE(lit().empty());
}

TEST_F(MidiEditorToolTest, TheMostRecentStripIsTheOnePressedLast)
{
    auto* second = dynamic_cast<MidiClip*>(edittest::addClip(track(1), 0.0, 8.0, "midi"));
    ASSERT_NE(second, nullptr);
    // The second track is made tall, and the strip is then asserted to be in editing mode, which
    // the presses below need.
    edit->setTrackHeight(1, 400);
    settle();
    auto* first = &strip();
    auto* other = dynamic_cast<MidiStrip*>(StripManager::getInstance()->getStripFor(second));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->isEditingMode());

    // Each event names the strip that it is given to, so that its coordinates are taken relative
    // to that strip.
    auto press = [&](MidiStrip& s) {
        s.mouseDown(MouseEvent(10, 100, ModifierKeys(leftButton), &s));
        s.mouseUp(MouseEvent(10, 100, ModifierKeys(0), &s));
        settle();
    };
    // The order of the presses is the point: the first strip is pressed last and wins overall,
    // while asking for track 1 still finds the other one.
    press(*other);
    press(*first);
    EXPECT_EQ(MidiStrip::getMostRecentStrip(nullptr), first);
    EXPECT_EQ(MidiStrip::getMostRecentStrip(&track(1)), other);
    press(*other);
    EXPECT_EQ(MidiStrip::getMostRecentStrip(nullptr), other);
    EXPECT_EQ(MidiStrip::getMostRecentStrip(&track(0)), first);

    // A track without a strip gives null and does not fall back on the latest strip elsewhere.
    auto* empty = edit->insertNewTrack(2, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(MidiStrip::getMostRecentStrip(empty), nullptr);
}

TEST_F(MidiEditorToolTest, EachToolShowsItsIconAndItsCursorOverTheStrip)
{
    struct Case
    {
        MidiEditorTool* tool;
        const char* name;
        const char* helpId;
        int width, height, hotX, hotY; // the point that acts is drawn
    };
    const Case cases[] = {
        { MidiSelectionTool::getInstance(), "select", "$midiselecttoolbutton", 11, 20, 0, 0 },
        { MidiPencilTool::getInstance(), "pencil", "$midipencilbutton", 9, 15, 0, 14 },
        { MidiEraserTool::getInstance(), "eraser", "$midierasertoolbutton", 15, 9, 0, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.tool->getName(), String(c.name));
        EXPECT_TRUE(c.tool->getTipText().endsWith(c.helpId)) << c.name;
        // The caller owns the icon it is given, hence the unique_ptr.
        std::unique_ptr<Image> icon(c.tool->createIconImage());
        ASSERT_NE(icon, nullptr) << c.name;
        EXPECT_EQ(icon->getWidth(), c.width) << c.name;
        EXPECT_EQ(icon->getHeight(), c.height) << c.name;
        // The acting point must be fully opaque. For the pencil it is the bottom left pixel, (0,
        // 14) in an image 15 high; for the other two it is the top left one.
        EXPECT_EQ(icon->getPixelAt(c.hotX, c.hotY).getAlpha(), 0xff) << c.name;
    }
    // the select arrow's corner opposite its point is see-through
    std::unique_ptr<Image> arrow(MidiSelectionTool::getInstance()->createIconImage());
    EXPECT_EQ(arrow->getPixelAt(10, 0).getAlpha(), 0);

    // over the strip: the pencil resizes over a note and draws elsewhere; near
    // the edit cursor, where a press moves the cursor, no tool cursor shows
    addNote(60, 2.0, 1.0);
    auto& s = strip();
    const MouseCursor arrowCursor(MouseCursor::normalCursor);
    // Moves the real pointer first, because the strip chooses its cursor from where the mouse is.
    // Checking the x position shows that the move arrived before the cursor is read.
    auto cursorAt = [&](MidiEditorTool* tool, int x, int y) {
        useTool(tool);
        input.moveTo(s, x, y);
        EXPECT_EQ(s.getMouseX(), x);
        return s.getMouseCursor();
    };
    EXPECT_EQ(cursorAt(MidiPencilTool::getInstance(), xAt(2.5), yOf(60)).getStandardType(),
              MouseCursor::horizontalResizeCursor);
    const auto pencil = cursorAt(MidiPencilTool::getInstance(), xAt(4.5), yOf(60));
    EXPECT_NE(pencil, arrowCursor);
    // Two empty places must give equal cursors, which also shows that comparing cursors is
    // meaningful for the inequality checks around it.
    EXPECT_EQ(pencil, cursorAt(MidiPencilTool::getInstance(), xAt(5.5), yOf(70)));
    const auto eraser = cursorAt(MidiEraserTool::getInstance(), xAt(2.5), yOf(60));
    EXPECT_NE(eraser, arrowCursor);
    EXPECT_NE(eraser, pencil);
    // The edit cursor is moved to beat 4.5, and the mouse is then put 3 pixels beside it.
    edit->setCursorPosition(clip->contentBeatToTime(4.5), false);
    EXPECT_EQ(cursorAt(MidiEraserTool::getInstance(), xAt(4.5) + 3, yOf(60)), arrowCursor);
}

//==============================================================================
// Through the window system: the events arrive as a person makes them
TEST_F(MidiEditorToolTest, ThroughRealEventsAStrokeIsOneStepAndAHeldDragKeepsScrolling)
{
    useTool(MidiEraserTool::getInstance());
    const int note = addNote(62, 1.0, 0.02);
    auto& s = strip();
    // The stroke starts well before the tiny note and ends one pixel short of it, within the
    // eraser's reach. It arrives as several mouse moves and must still make just one step.
    input.drag(s, xAt(0.6), yOf(62), xAt(1.0) - 1, yOf(62), 6);
    settle();
    EXPECT_EQ(noteWithId(note), nullptr);
    EXPECT_EQ(transactions(), 1);

    // held still 10 pixels from the top, the drag repeats every 50 ms and scrolls 6 pixels each time
    useTool(MidiSelectionTool::getInstance());
    // The view needs room above it, or the scrolling would stop early at the top.
    track(0).setMidiView(0.3, 0.5);
    settle();
    input.press(s, xAt(5.0), 200);
    input.dragTo(s, xAt(5.0), 10);
    const int before = s.getVerticalScrollPixels();
    input.wait(200);
    const int scrolled = before - s.getVerticalScrollPixels();
    input.release(s, xAt(5.0), 10);
    settle();
    // Over 200 ms there should be about 200 / 50 = 4 repeats, or 24 pixels. One repeat more or
    // less is allowed for timing, which gives the limits of 18 and 30; the remainder check shows
    // that each step is a whole 6.
    EXPECT_GE(scrolled, 3 * 6);
    EXPECT_LE(scrolled, 5 * 6);
    EXPECT_EQ(scrolled % 6, 0);
}

TEST_F(MidiEditorToolTest, AClickNoToolTakesOffersTheClipboardMenu)
{
    const int note = addNote(60, 2.0, 1.0);
    auto& s = strip();
    struct Case
    {
        int button;
        bool withTool;
        int menus;
    };
    using Synth = testsupport::EventSynthesiser;
    // A right click brings the menu even with a tool chosen, and a left click does so only when
    // there is no tool to take it.
    for (const Case c :
         { Case { Synth::right, true, 1 }, Case { Synth::left, false, 1 }, Case { Synth::left, true, 0 } })
    {
        // Created anew for each case, so its count of menus starts from zero; the dismissal keeps
        // any command from running.
        testsupport::ScriptedPopupMenus menus;
        menus.dismiss();
        useTool(c.withTool ? MidiEraserTool::getInstance() : nullptr);
        input.click(s, xAt(4.0), yOf(70), c.button);
        settle();
        EXPECT_EQ(menus.numShown(), c.menus) << c.button << " " << c.withTool;
        // Guards the look at the last menu, as in the third case none was shown.
        if (menus.numShown() == 1)
        {
            EXPECT_NE(menus.last().findText("cut"), nullptr);
        }
    }
    EXPECT_NE(noteWithId(note), nullptr);
    EXPECT_EQ(transactions(), 0);
}

TEST_F(MidiEditorToolTest, APlainClickOfTheSelectionToolOnEmptySpaceSelectsTheClip)
{
    list().insertControllerEvent(7, 1.0, 5000, nullptr);
    // Which lane is showing, and whether a plain click in it is expected to select the clip. The
    // sysex lane is the exception.
    struct Case
    {
        int lane;
        bool selectsClip;
    };
    for (const Case c :
         { Case { MidiEditorTool::notesLane, true }, Case { 7, true }, Case { MidiEditorTool::sysexLane, false } })
    {
        window.deselectAll();
        showLane(c.lane);
        click(xAt(3.0), 150);
        EXPECT_EQ(window.isSelected(clip), c.selectsClip) << c.lane;
        // with a drag it is a lasso, or sets a value, never a clip selection
        window.deselectAll();
        drag(xAt(3.0), 150, xAt(3.5), 160);
        EXPECT_FALSE(window.isSelected(clip)) << c.lane;
        // In the controller lane the drag has set a value. Undoing it puts back the 5000 that the
        // final check expects.
        edit->getUndoManager().undo();
    }
    EXPECT_EQ(controllerEvents(7), (std::vector<std::pair<double, int>> { { 1.0, 5000 } }));
}
