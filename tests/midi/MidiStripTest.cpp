// The MIDI strip in a track row: its two faces, hit tests, the selection it
// keeps and the select and pencil tools, each gesture one undo step.

#include "tests/midi/MidiStripFixture.h"
#include "misc/ColourScheme.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"

#include "library/core/UndoManager.h"
#include "library/core/XmlElement.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "model/Clipboard.h"
#include "midi/MidiClip.h"
#include "midi/MidiEditorTool.h"
#include "midi/MidiEventSelectableObject.h"
#include "midi/MidiStrip.h"
#include "midi/MidiTopStrapComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace VOKA;
using namespace midistriptest;

namespace
{
using MidiStripTest = MidiStripFixture;
}

TEST_F(MidiStripTest, ATallStripEditsAndAShortOneShowsTheOverview)
{
    auto& s = strip();
    EXPECT_TRUE(s.isEditingMode());
    EXPECT_EQ(s.getNoteAreaTop(), 12);
    for (const auto& [height, editing] :
         std::vector<std::pair<int, bool>> { { 180, false }, { 181, true }, { 40, false } })
    {
        s.setSize(s.getWidth(), height);
        EXPECT_EQ(s.isEditingMode(), editing) << height;
    }
    EXPECT_NE(s.getTrackComponent(), nullptr);
    // a plain clip still gets the plain strip
    auto* wave = edittest::addClip(track(1), 0.0, 2.0);
    settle();
    EXPECT_EQ(dynamic_cast<MidiStrip*>(StripManager::getInstance()->getStripFor(wave)), nullptr);
}

TEST_F(MidiStripTest, HitTestsFindTheLatestNoteOnTheRowAndNotesInARectangle)
{
    addNote(60, 0.0, 4.0);
    const int later = addNote(60, 1.0, 1.0);
    addNote(64, 0.5, 0.5);

    struct Case
    {
        double beat;
        int note;
        int expectedId; // 0: none
    };
    for (const Case c : { Case { 1.5, 60, later }, Case { 3.0, 60, list().getNote(0)->id }, Case { 0.75, 64, 0 },
                          Case { 2.0, 62, 0 }, Case { 5.0, 60, 0 } })
    {
        const int index = strip().findNoteAt(xAt(c.beat), yOf(c.note));
        if (c.note == 64)
        {
            ASSERT_GE(index, 0);
            EXPECT_EQ(list().getNote(index)->noteNumber, 64);
            continue;
        }
        EXPECT_EQ(index >= 0 ? list().getNote(index)->id : 0, c.expectedId) << c.beat << " " << c.note;
    }

    Array<MidiNote*> inside;
    // the rows of 60..61 between beats 0.8 and 1.2: both notes of 60, not 64
    const int top = strip().noteNumberToY(62), bottom = strip().noteNumberToY(60);
    strip().findNotesInRectangle(xAt(0.8), top, xAt(1.2) - xAt(0.8), bottom - top - 1, inside);
    EXPECT_EQ(inside.size(), 2);
    for (auto* n : inside)
        EXPECT_EQ(n->noteNumber, 60);
}

TEST_F(MidiStripTest, TheSelectionToolSelectsByClickAsTheModifiersSay)
{
    addNote(60, 0.0, 1.0);
    addNote(62, 1.0, 1.0);
    addNote(64, 2.0, 1.0);

    struct Step
    {
        int note;
        double beat;
        int mods;
        std::vector<int> expected;
    };
    const std::vector<Step> steps = {
        { 60, 0.5, 0, { 60 } },            // a plain click on an unselected note selects only it
        { 62, 1.5, shift, { 60, 62 } },    // shift adds
        { 64, 2.5, ctrl, { 60, 62, 64 } }, // ctrl adds too
        { 62, 1.5, ctrl, { 60, 64 } },     // ctrl on a selected note without a drag drops it
        { 64, 2.5, 0, { 64 } },            // a plain click on a selected note leaves it alone selected
    };
    for (const auto& step : steps)
    {
        click(xAt(step.beat), yOf(step.note), step.mods);
        EXPECT_EQ(selectedNumbers(), step.expected) << step.note << " " << step.mods;
    }
    // clicking changes no note: nothing to undo
    EXPECT_EQ(transactions(), 0);
}

TEST_F(MidiStripTest, DraggingNotesMovesThemAsOneUndoStep)
{
    addNote(60, 1.0, 1.0);
    const int x = xAt(1.5), y = yOf(60);

    // under 4 pixels changes nothing
    drag(x, y, x + 3, y);
    EXPECT_DOUBLE_EQ(list().getNote(0)->startBeat, 1.0);
    EXPECT_EQ(transactions(), 0);

    // two rows up and one beat on
    drag(x, y, xAt(2.5), yOf(62));
    ASSERT_EQ(list().getNumNotes(), 1);
    EXPECT_NEAR(list().getNote(0)->startBeat, 2.0, 0.05);
    EXPECT_EQ(list().getNote(0)->noteNumber, 62);
    EXPECT_DOUBLE_EQ(list().getNote(0)->lengthInBeats, 1.0);
    EXPECT_EQ(transactions(), 1);
    EXPECT_TRUE(edit->getUndoManager().undo());
    EXPECT_DOUBLE_EQ(list().getNote(0)->startBeat, 1.0);
    EXPECT_EQ(list().getNote(0)->noteNumber, 60);
}

TEST_F(MidiStripTest, CtrlDraggingLeavesCopiesAndNotesStopAtTheLowestNote)
{
    addNote(60, 1.0, 1.0, 40);
    addNote(62, 1.0, 1.0, 90);
    click(xAt(1.5), yOf(60));
    click(xAt(1.5), yOf(62), shift);
    ASSERT_EQ(selectedNumbers(), (std::vector<int> { 60, 62 }));

    drag(xAt(1.5), yOf(62), xAt(2.5), yOf(62), ctrl);
    ASSERT_EQ(list().getNumNotes(), 4);
    std::vector<std::pair<int, int>> atOne, atTwo; // note number and velocity
    for (int i = 0; i < list().getNumNotes(); ++i)
    {
        auto* n = list().getNote(i);
        (n->startBeat < 1.5 ? atOne : atTwo).push_back({ n->noteNumber, n->velocity });
    }
    std::sort(atOne.begin(), atOne.end());
    std::sort(atTwo.begin(), atTwo.end());
    const std::vector<std::pair<int, int>> expected { { 60, 40 }, { 62, 90 } };
    EXPECT_EQ(atOne, expected); // the copies keep the dragged notes' velocities
    EXPECT_EQ(atTwo, expected);
    EXPECT_EQ(transactions(), 1);
    EXPECT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(list().getNumNotes(), 2);

    // dragged far down, the pair stops when the lower note reaches 0
    edit->getUndoManager().clearUndoHistory();
    track(0).setMidiView(0.5, 0.5); // the lower half of the keys
    list().setNoteNumber(list().getNote(0), 3, nullptr);
    list().setNoteNumber(list().getNote(1), 5, nullptr);
    settle();
    click(xAt(1.5), yOf(list().getNote(0)->noteNumber));
    click(xAt(1.5), yOf(list().getNote(1)->noteNumber), shift);
    drag(xAt(1.5), yOf(5), xAt(1.5), strip().noteNumberToY(0) - 1);
    std::vector<int> numbers;
    for (int i = 0; i < list().getNumNotes(); ++i)
        numbers.push_back(list().getNote(i)->noteNumber);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int> { 0, 2 }));
}

TEST_F(MidiStripTest, WithSnappingSeveralNotesMoveByWholeGridStepsAndWithShiftOnlyInPitch)
{
    const int a = addNote(60, 1.0, 0.5), b = addNote(64, 1.3, 0.5);
    click(xAt(1.1), yOf(60));
    click(xAt(1.4), yOf(64), shift);
    ASSERT_EQ(selectedNumbers().size(), 2u);
    edit->setSnapToTimecode(true);
    auto& tempo = edit->getTempoSequence();

    const int x1 = xAt(1.1), x2 = xAt(1.1) + 47;
    const double raw = strip().xToBeat(x2) - strip().xToBeat(x1);
    drag(x1, yOf(60), x2, yOf(60));
    const double moved = list().getNoteWithId(a)->startBeat - 1.0;
    EXPECT_NEAR(list().getNoteWithId(b)->startBeat - 1.3, moved, 1e-9); // both by the same amount
    EXPECT_GT(moved, 0.0);
    EXPECT_NE(moved, raw);
    // the amount is a span of grid steps counted from time 0
    const double span = tempo.beatsToTime(moved);
    EXPECT_NEAR(edit->snapTime(span), span, 1e-9);
    EXPECT_NEAR(moved, tempo.timeToBeats(edit->snapTime(tempo.beatsToTime(raw))), 1e-9);
    EXPECT_EQ(transactions(), 1);

    // shift: pitch alone, however far across
    const double startA = list().getNoteWithId(a)->startBeat, startB = list().getNoteWithId(b)->startBeat;
    drag(xAt(startA + 0.1), yOf(60), xAt(startA + 1.6), yOf(62), shift);
    EXPECT_DOUBLE_EQ(list().getNoteWithId(a)->startBeat, startA);
    EXPECT_DOUBLE_EQ(list().getNoteWithId(b)->startBeat, startB);
    EXPECT_EQ(list().getNoteWithId(a)->noteNumber, 62);
    EXPECT_EQ(list().getNoteWithId(b)->noteNumber, 66);
    EXPECT_EQ(transactions(), 2);
}

TEST_F(MidiStripTest, ALassoSelectsAndWithCtrlTakesNotesOutOfTheEarlierSelection)
{
    addNote(60, 0.0, 0.5);
    addNote(60, 2.0, 0.5);
    addNote(72, 2.0, 0.5);
    click(xAt(0.25), yOf(60));
    click(xAt(2.25), yOf(72), shift);

    // a lasso round the two notes at beat 2 with ctrl: the note of 72 leaves, the one at 0 stays
    drag(xAt(1.8), yOf(74), xAt(2.8), yOf(58), ctrl);
    ASSERT_EQ(selectedNumbers().size(), 1u);
    Array<MidiNote*> selected;
    strip().getSelectedNotes(selected);
    EXPECT_DOUBLE_EQ(selected[0]->startBeat, 0.0);

    // a plain lasso selects what it encloses alone
    drag(xAt(1.8), yOf(74), xAt(2.8), yOf(58));
    auto numbers = selectedNumbers();
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int> { 60, 72 }));
    EXPECT_EQ(transactions(), 0);
}

TEST_F(MidiStripTest, ThePencilDrawsReshapesAndRemovesNotes)
{
    MidiStrip::setCurrentTool(MidiPencilTool::getInstance());
    auto& um = edit->getUndoManager();

    // a stroke on empty space draws a note from the press to the release, selected
    drag(xAt(1.0), yOf(67), xAt(2.0), yOf(67));
    ASSERT_EQ(list().getNumNotes(), 1);
    auto* drawn = list().getNote(0);
    EXPECT_EQ(drawn->noteNumber, 67);
    EXPECT_NEAR(drawn->startBeat, 1.0, 0.03);
    EXPECT_NEAR(drawn->lengthInBeats, 1.0, 0.05);
    EXPECT_EQ(drawn->velocity, 127);
    EXPECT_EQ(selectedNumbers(), (std::vector<int> { 67 }));
    EXPECT_EQ(transactions(), 1);

    // pressed near its start and dragged left: the start moves, the end stays
    const double end = drawn->getEndBeat();
    drag(xAt(1.05), yOf(67), xAt(0.5), yOf(67));
    ASSERT_EQ(list().getNumNotes(), 1);
    EXPECT_NEAR(list().getNote(0)->startBeat, 0.5, 0.03);
    EXPECT_DOUBLE_EQ(list().getNote(0)->getEndBeat(), end);
    EXPECT_EQ(transactions(), 2);

    // pressed near its start and dragged back onto its end: the note goes
    const double start = list().getNote(0)->startBeat;
    strip().mouseDown(ev(xAt(start + 0.02), yOf(67), leftButton));
    strip().mouseDrag(ev(xAt(end), yOf(67), leftButton));
    strip().mouseDrag(ev(strip().beatToX(end), yOf(67), leftButton));
    const bool stillThere = list().getNumNotes() > 0 && std::abs(list().getNote(0)->lengthInBeats) > 0.05;
    strip().mouseUp(ev(xAt(end), yOf(67), 0));
    settle();
    EXPECT_FALSE(stillThere);
    EXPECT_EQ(transactions(), 3);

    // each gesture undoes on its own
    EXPECT_TRUE(um.undo());
    ASSERT_EQ(list().getNumNotes(), 1);
    EXPECT_NEAR(list().getNote(0)->startBeat, 0.5, 0.03);
    EXPECT_TRUE(um.undo());
    EXPECT_NEAR(list().getNote(0)->startBeat, 1.0, 0.03);
    EXPECT_TRUE(um.undo());
    EXPECT_EQ(list().getNumNotes(), 0);
}

TEST_F(MidiStripTest, WithSnappingAPencilClickDrawsOneGridStepFromTheLineBefore)
{
    MidiStrip::setCurrentTool(MidiPencilTool::getInstance());
    edit->setSnapToTimecode(true);
    const double clickBeat = 1.3;
    click(xAt(clickBeat), yOf(60));
    ASSERT_EQ(list().getNumNotes(), 1);
    auto* n = list().getNote(0);
    const double lineBefore = strip().snapBeatDown(clickBeat);
    EXPECT_LE(lineBefore, clickBeat);
    EXPECT_DOUBLE_EQ(n->startBeat, lineBefore);
    EXPECT_NEAR(n->getEndBeat(), strip().snapBeatUp(lineBefore + MidiEditorTool::minimumNoteLength), 1e-9);
    EXPECT_GT(n->lengthInBeats, MidiEditorTool::minimumNoteLength);
}

TEST_F(MidiStripTest, ADoubleClickDeletesANoteAndAnUndoneNoteLeavesTheSelection)
{
    const int id = addNote(60, 1.0, 1.0);
    addNote(64, 1.0, 1.0);
    click(xAt(1.5), yOf(60));
    click(xAt(1.5), yOf(64), shift);
    ASSERT_EQ(selectedNumbers().size(), 2u);

    strip().mouseDoubleClick(ev(xAt(1.5), yOf(60), leftButton));
    settle();
    EXPECT_EQ(list().getNoteWithId(id), nullptr);
    EXPECT_EQ(selectedNumbers(), (std::vector<int> { 64 }));

    // the removal undone and redone: the selection never hands out the freed note
    auto& um = edit->getUndoManager();
    EXPECT_TRUE(um.undo());
    EXPECT_NE(list().getNoteWithId(id), nullptr);
    EXPECT_TRUE(um.redo());
    Array<MidiNote*> held;
    strip().getSelectedNotes(held);
    for (auto* n : held)
        EXPECT_EQ(n->noteNumber, 64);
    strip().repaint();
    settle();

    // a pencil note undone leaves the selection at once
    MidiStrip::setCurrentTool(MidiPencilTool::getInstance());
    drag(xAt(3.0), yOf(70), xAt(3.5), yOf(70));
    ASSERT_EQ(selectedNumbers(), (std::vector<int> { 70 }));
    EXPECT_TRUE(um.undo());
    strip().getSelectedNotes(held);
    EXPECT_TRUE(held.isEmpty());
    EXPECT_TRUE(strip().isNoteSelectedOrNothingSelected(list().getNote(0)));
}

TEST_F(MidiStripTest, PressesNearTheCursorOrWithAltLeaveTheNotesAlone)
{
    addNote(60, 1.0, 1.0);
    edit->setCursorPosition(clip->contentBeatToTime(1.5), false);
    settle();
    // within 7 pixels of the cursor the press goes to the row, which drags the
    // cursor: no note is selected or moved
    drag(xAt(1.5) + 5, yOf(60), xAt(2.5), yOf(60));
    EXPECT_DOUBLE_EQ(list().getNote(0)->startBeat, 1.0);
    EXPECT_TRUE(selectedNumbers().empty());
    EXPECT_NEAR(edit->getCursorPosition(), clip->contentBeatToTime(2.5), 0.05);
    EXPECT_EQ(transactions(), 0);

    edit->setCursorPosition(0.0, false);
    settle();
    // alt drags the clip, never the note
    drag(xAt(1.5), yOf(60), xAt(2.5), yOf(60), ModifierKeys::altModifier);
    EXPECT_DOUBLE_EQ(list().getNote(0)->startBeat, 1.0);
    EXPECT_TRUE(selectedNumbers().empty());
}

TEST_F(MidiStripTest, DraggingNearTheTopScrollsTheRowsUp)
{
    track(0).setMidiView(0.5, 0.25);
    settle();
    auto& s = strip();
    const int before = s.getVerticalScrollPixels();
    s.mouseDown(ev(xAt(4.0), 100, leftButton));
    struct Case
    {
        int y, step;
    };
    int expected = before;
    for (const Case c : { Case { 10, 6 }, Case { 0, 16 }, Case { -30, 16 } })
    {
        s.mouseDrag(ev(xAt(4.0), c.y, leftButton));
        expected -= c.step;
        EXPECT_NEAR(s.getVerticalScrollPixels(), expected, 1) << c.y;
    }
    s.mouseUp(ev(xAt(4.0), 100, 0));
    EXPECT_EQ(s.getMouseDragRepeatInterval(), 50);
}

TEST_F(MidiStripTest, PicturesOfTheStrip)
{
    clip->setName("bass line");
    const int notes[][3] = { { 60, 0, 4 }, { 64, 4, 4 }, { 67, 8, 2 }, { 72, 10, 2 }, { 62, 12, 1 }, { 65, 13, 1 } };
    for (auto& n : notes)
        addNote(n[0], n[1] * 0.25 + 0.5, n[2] * 0.25, 50 + n[0]);
    list().insertControllerEvent(7, 0.5, 100 * 128, nullptr);
    list().insertControllerEvent(7, 2.5, 40 * 128, nullptr);
    list().insertControllerEvent(7, 6.0, 80 * 128, nullptr);
    for (double beat : { 1.0, 5.5 })
    {
        const uint8 data[] = { 0x43, 0x10, 0x4c, 0x00 };
        auto m = MidiMessage::sysExMessage(data, 4);
        m.setTimeStamp(beat);
        list().addSysexEvent(m, nullptr);
    }
    // rows of 15 pixels, so that each shows its note's name
    track(0).setMidiView(0.2, 0.38);
    settle();
    ASSERT_GT(strip().getNoteHeight(), 11);
    click(xAt(0.7), yOf(60));
    click(xAt(1.7), yOf(64), shift);
    auto& s = strip();
    // a lasso in progress, adding to the two notes picked
    s.mouseDown(ev(xAt(3.6), yOf(75), leftButton | shift));
    s.mouseDrag(ev(xAt(4.6), yOf(66), leftButton | shift));
    settle();
    std::cout << testsupport::writeComponentToPng(row(0), "midi_strip_notes") << std::endl;
    {
        // the two notes picked are filled red, the others are not
        auto image = testsupport::paintComponent(row(0));
        ASSERT_NE(image, nullptr);
        const auto at = testsupport::boundsWithin(s, row(0));
        const std::pair<int, double> centres[] = { { 60, 1.0 }, { 64, 2.0 }, { 67, 2.75 }, { 72, 3.25 } };
        for (const auto& [note, beat] : centres)
        {
            const Colour c = image->getPixelAt(at.getX() + xAt(beat), at.getY() + yOf(note));
            EXPECT_EQ(c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60, note == 60 || note == 64)
                << note << ": " << std::hex << c.getARGB();
        }
    }
    s.mouseUp(ev(xAt(4.6), yOf(66), 0));

    track(0).setMidiStripMode(MidiEditorTool::velocitiesLane);
    s.repaint();
    settle();
    std::cout << testsupport::writeComponentToPng(row(0), "midi_strip_velocities") << std::endl;
    {
        // the picked notes stand on black stems as high as their velocities; the others have none
        auto image = testsupport::paintComponent(row(0));
        ASSERT_NE(image, nullptr);
        const auto at = testsupport::boundsWithin(strip(), row(0));
        const int bottom = (int) strip().controllerValueToY(0);
        for (const auto& [note, beat] : { std::pair<int, double> { 60, 0.5 }, { 64, 1.5 }, { 67, 2.5 } })
        {
            const int top = (int) strip().controllerValueToY((50 + note) * 128);
            const int x = at.getX() + xAt(beat);
            const bool picked = note != 67;
            const Rectangle stem { x, at.getY() + top + 4, 1, bottom - top - 4 };
            EXPECT_EQ(testsupport::countPixelsNear(*image, stem, Colour(0xff000000u), 8) == stem.getHeight(), picked)
                << note << ": " << testsupport::describeRegion(*image, stem);
            const Rectangle above { x, at.getY() + top - 12, 1, 6 };
            EXPECT_EQ(testsupport::countPixelsNear(*image, above, Colour(0xff000000u), 8), 0) << note;
        }
    }

    track(0).setMidiStripMode(7);
    s.repaint();
    settle();
    std::cout << testsupport::writeComponentToPng(row(0), "midi_strip_controller") << std::endl;
    {
        // each event is a black diamond at its value; the level holds, drawn
        // black, until the next event, where the line steps to its value
        auto image = testsupport::paintComponent(row(0));
        ASSERT_NE(image, nullptr);
        const auto at = testsupport::boundsWithin(strip(), row(0));
        const Colour black(0xff000000u);
        const auto yOfValue = [&](int value) { return at.getY() + (int) strip().controllerValueToY(value * 128); };
        const std::pair<double, int> events[] = { { 0.5, 100 }, { 2.5, 40 }, { 6.0, 80 } };
        for (const auto& [beat, value] : events)
        {
            const Rectangle centre { at.getX() + xAt(beat) - 1, yOfValue(value) - 1, 3, 3 };
            EXPECT_GE(testsupport::countPixelsNear(*image, centre, black), 6)
                << beat << ": " << testsupport::describeRegion(*image, centre);
        }
        for (int i = 0; i < 2; ++i)
        {
            const int x = at.getX() + (xAt(events[i].first) + xAt(events[i + 1].first)) / 2;
            const Rectangle held { x, yOfValue(events[i].second) - 1, 1, 3 };
            const Rectangle next { x, yOfValue(events[i + 1].second) - 1, 1, 3 };
            EXPECT_TRUE(testsupport::regionContainsColour(*image, held, black))
                << i << ": " << testsupport::describeRegion(*image, held);
            EXPECT_FALSE(testsupport::regionContainsColour(*image, next, black)) << i;
        }
    }

    track(0).setMidiStripMode(MidiEditorTool::sysexLane);
    s.selectSysexEvent(1, false);
    s.repaint();
    settle();
    std::cout << testsupport::writeComponentToPng(row(0), "midi_strip_sysex") << std::endl;
    {
        // each event is a diamond: the selected one ringed in red, the other in black
        auto image = testsupport::paintComponent(row(0));
        ASSERT_NE(image, nullptr);
        const auto at = testsupport::boundsWithin(strip(), row(0));
        const int top = at.getY() + (int) (strip().getHeight() * 0.8f);
        for (const auto& [beat, selected] : { std::pair<double, bool> { 1.0, false }, { 5.5, true } })
        {
            const Rectangle diamond { at.getX() + xAt(beat) - 8, top - 2, 16, 16 };
            const int red = testsupport::countPixelsNear(*image, diamond, Colour(0xffff0000u), 40);
            const int black = testsupport::countPixelsNear(*image, diamond, Colour(0xff000000u), 40);
            EXPECT_EQ(red > 10, selected) << beat << ": " << testsupport::describeRegion(*image, diamond);
            EXPECT_EQ(black > 10, !selected) << beat;
        }
    }

    track(0).setMidiStripMode(-1);
    edit->setTrackHeight(0, 120);
    settle();
    EXPECT_FALSE(strip().isEditingMode());
    std::cout << testsupport::writeComponentToPng(row(0), "midi_strip_overview") << std::endl;

    // the overview writes the clip's name along its foot
    auto image = testsupport::paintComponent(row(0));
    ASSERT_NE(image, nullptr);
    const auto at = testsupport::boundsWithin(strip(), row(0));
    const int baseline = std::max(11, strip().getHeight() - 6);
    EXPECT_GT(testsupport::inkMatch(
                  *image,
                  [&](GraphicsContext& g) {
                      g.setFont(13.0f, 0);
                      g.drawSingleLineText("bass line", at.getX() + 4, at.getY() + baseline);
                  },
                  SchemeColours::clipTitleText),
              0.9);
}

TEST_F(MidiStripTest, RowsAndControllerValuesFollowTheTrackHeight)
{
    for (int height : { 200, 400, 333 })
    {
        edit->setTrackHeight(0, height);
        track(0).setMidiView(1.0, 0.0);
        settle();
        auto& s = strip();
        const int h = row(0).getHeight();
        ASSERT_TRUE(s.isEditingMode()) << height;
        struct Case
        {
            const char* what;
            int actual, expected;
        };
        const Case cases[] = {
            // the 128 rows fill the height less 16 from y = 12
            { "top of 127", s.noteNumberToY(128), 12 },
            { "foot of 127", s.noteNumberToY(127), 12 + (h - 16) / 128 },
            { "foot of 0", s.noteNumberToY(0), 12 + (h - 16) },
            { "note at 12", s.yToNoteNumber(12), 127 },
            { "note at the foot", s.yToNoteNumber(h - 5), 0 },
            { "row height", s.getNoteHeight(), (h - 16) / 128 },
            // 14-bit values from y = 15 down to 3 pixels above the foot
            { "value at 15", s.yToControllerValue(15), 16383 },
            { "value above 15", s.yToControllerValue(2), 16383 },
            { "value at h - 3", s.yToControllerValue(h - 3), 0 },
            { "value below", s.yToControllerValue(h + 20), 0 },
            { "value half way", s.yToControllerValue(15 + (h - 18) / 2), 16384 - ((h - 18) / 2 * 16384) / (h - 18) },
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.actual, c.expected) << c.what << " at " << h;
        EXPECT_FLOAT_EQ(s.controllerValueToY(0), (float) (h - 3));
    }
}

TEST_F(MidiStripTest, DenseRowsDrawOnlyTheCLinesAndTallRowsTheirNames)
{
    auto& s = strip();
    // the F line is the lower edge of F's row: drawn over the clip in every
    // column, where the row just above it is left clear
    auto fLineColumns = [&](const Image& image) {
        const int y = s.noteNumberToY(65);
        int marked = 0;
        for (int x = 60; x < s.getWidth() - 10; x += 37)
            if (image.getPixelAt(x, y).getARGB() != image.getPixelAt(x, y - 2).getARGB())
                ++marked;
        return marked;
    };
    // a row is one colour down each column (grid lines run across all of
    // it), unless a name is written in it: look at the left of rows 60..71
    auto namePixels = [&](const Image& image) {
        int count = 0;
        for (int n = 60; n < 72; ++n)
        {
            const int top = s.noteNumberToY(n + 1), bottom = s.noteNumberToY(n);
            if (top < 14 || bottom >= s.getHeight())
                continue;
            for (int x = 2; x < 40; ++x)
                for (int y = top + 2; y < bottom - 1; ++y)
                    if (image.getPixelAt(x, y).getARGB() != image.getPixelAt(x, top + 1).getARGB())
                        ++count;
        }
        return count;
    };

    struct Case
    {
        double proportion, offset;
        int width; // 0: as laid out
        bool fLines, names;
    };
    const Case cases[] = {
        { 1.0, 0.0, 0, false, false },  // rows of 4 pixels or less: C lines alone
        { 0.5, 0.25, 0, true, false },  // rows of 5
        { 0.2, 0.38, 0, true, true },   // rows over 11 pixels name their notes
        { 0.2, 0.38, 50, true, false }, // but not on a strip 50 pixels wide
    };
    for (const auto& c : cases)
    {
        track(0).setMidiView(c.proportion, c.offset);
        settle();
        if (c.width > 0)
            s.setSize(c.width, s.getHeight());
        std::unique_ptr<Image> image(s.createImageOfComponent());
        ASSERT_NE(image, nullptr);
        if (c.width == 0)
        {
            EXPECT_EQ(fLineColumns(*image) > 0, c.fLines) << c.proportion << " rows of " << s.getNoteHeight();
        }
        EXPECT_EQ(namePixels(*image) > 0, c.names) << c.proportion << " width " << s.getWidth();
    }
}

TEST_F(MidiStripTest, TheClipBackgroundIsTheClipsColour)
{
    clip->setColour(Colour(0xff336699u));
    Image image(20, 10, true);
    {
        GraphicsContext g(image);
        clip->paintBackground(g, 2, 3, 10, 5);
    }
    EXPECT_EQ(image.getPixelAt(5, 5).getARGB(), 0xff336699u);
    EXPECT_EQ(image.getPixelAt(11, 7).getARGB(), 0xff336699u);
    EXPECT_EQ(image.getPixelAt(1, 5).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(12, 5).getAlpha(), 0);
}

TEST_F(MidiStripTest, TheTopStrapNamesTheLaneAndSelectsTheClip)
{
    struct Case
    {
        int lane;
        const char* text;
    };
    for (const Case c : { Case { 7, "edit mode: Volume" }, Case { 4099, "edit mode: Note Velocities" },
                          Case { -1, "edit mode: notes" }, Case { 4102, "edit mode: sysex events" } })
        EXPECT_EQ(std::string(MidiTopStrapComponent::getLaneText(c.lane).toCString()), c.text) << c.lane;

    auto* strap = strip().getTopStrap();
    ASSERT_NE(strap, nullptr);
    EXPECT_TRUE(strap->isVisible());
    EXPECT_EQ(strap->getBounds(), Rectangle(0, 0, strip().getWidth(), 12));
    strip().setSize(strip().getWidth(), 100);
    EXPECT_FALSE(strap->isVisible());
    strip().setSize(strip().getWidth(), 300);

    // the text contrasts with the tint of the clip's colour
    for (const auto& [colour, text] :
         std::vector<std::pair<uint32, uint32>> { { 0xff000000u, 0xffffffffu }, { 0xffe0e0a0u, 0xff000000u } })
    {
        clip->setColour(Colour(colour));
        MidiTopStrapComponent tinted(*clip);
        EXPECT_EQ(tinted.getBackgroundColour().blackOrWhiteContrast().getARGB(), text) << std::hex << colour;
    }

    // shift adds the clip to the selection, command toggles it
    auto* other = edittest::addClip(track(1), 0.0, 2.0);
    window.selectWithModifiers(other, 0);
    strap->mouseDown(MouseEvent(20, 5, ModifierKeys(shift | leftButton), strap));
    EXPECT_TRUE(window.isSelected(clip));
    EXPECT_TRUE(window.isSelected(other));
    strap->mouseDown(MouseEvent(20, 5, ModifierKeys(ModifierKeys::commandModifier | leftButton), strap));
    EXPECT_FALSE(window.isSelected(clip));
    EXPECT_TRUE(window.isSelected(other));
}

TEST_F(MidiStripTest, APressOnTheTopStrapUsesUpTheTimeLinesPastePoint)
{
    // a press on the time line left a paste point far from the clip
    auto* strap = strip().getTopStrap();
    ASSERT_NE(strap, nullptr);
    edit->setPasteLocation(40.0, 1);
    ASSERT_FALSE(edit->isPasteAfterSelection());

    strap->mouseDown(MouseEvent(20, 5, ModifierKeys(leftButton), strap));
    ASSERT_TRUE(window.isSelected(clip));
    EXPECT_TRUE(edit->isPasteAfterSelection());

    // so the next paste goes after the clip, on its track, not to the old point
    int trackIndex = -1;
    double time = -1.0;
    edit->getPasteTarget(trackIndex, time, false);
    EXPECT_EQ(trackIndex, clip->getTrackIndex());
    EXPECT_DOUBLE_EQ(time, clip->getEnd());
}

TEST_F(MidiStripTest, CopiedNotesPasteAtTheCursorOrTheMiddleOfTheView)
{
    addNote(60, 2.0, 0.5);
    addNote(64, 2.5, 0.5);
    addNote(67, 3.0, 1.0);
    addNote(40, 6.0, 1.0); // not copied
    auto& s = strip();
    Array<MidiNote*> three;
    for (int i = 0; i < 3; ++i)
        three.add(list().getNote(i));
    s.setSelectedNotes(three, false);

    auto* clipboard = Clipboard::getInstance();
    clipboard->clear();
    EXPECT_FALSE(s.pasteMidiNotes());

    Array<Selectable*> items;
    items.add(s.getSelectedEvents());
    Array<XmlElement*> copied;
    MidiEventSelectableClass::getInstance()->copyToClipboard(items, copied);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(String("MIDINOTES"), copied[0]->getTagName());
    EXPECT_EQ(copied[0]->countChildren(), 3);
    for (int i = 0; i < copied[0]->countChildren(); ++i)
        EXPECT_EQ(String("NOTE"), copied[0]->getChild(i)->getTagName());
    clipboard->addItem(copied[0]);
    for (auto* e : copied)
        delete e;

    auto startsOfSelection = [&] {
        Array<MidiNote*> selected;
        s.getSelectedNotes(selected);
        std::vector<double> starts;
        for (auto* n : selected)
            starts.push_back(n->startBeat);
        std::sort(starts.begin(), starts.end());
        return starts;
    };

    // the cursor out of view: the earliest note lands in the middle of it
    edit->setCursorPosition(100.0, false);
    ASSERT_TRUE(s.pasteMidiNotes());
    const double middle = (s.xToBeat(0) + s.xToBeat(s.getWidth())) * 0.5;
    auto starts = startsOfSelection();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[0], middle, 1e-9);
    EXPECT_NEAR(starts[2] - starts[0], 1.0, 1e-9); // the spacing kept
    EXPECT_EQ(list().getNumNotes(), 7);

    // with snapping, a paste earlier than the copy moves the notes earlier too
    edit->setSnapToTimecode(true);
    edit->setCursorPosition(clip->contentBeatToTime(0.9), false);
    ASSERT_TRUE(s.pasteMidiNotes());
    starts = startsOfSelection();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_LT(starts[0], 2.0);
    EXPECT_DOUBLE_EQ(starts[0], s.snapBeatToNearest(0.9));
    EXPECT_EQ(list().getNumNotes(), 10);
    clipboard->clear();
}

TEST_F(MidiStripTest, ADoubleClickOffTheNotesExpandsOrFoldsTheTrack)
{
    const int note = addNote(60, 1.0, 1.0);
    edit->setTrackHeight(0, 100);
    settle();
    ASSERT_FALSE(strip().isEditingMode());
    strip().mouseDoubleClick(ev(xAt(4.0), 50, leftButton));
    settle();
    EXPECT_TRUE(strip().isEditingMode()); // expanded into the editor

    // in the editor a double-click on a note deletes it, elsewhere it folds the track again
    strip().mouseDown(ev(xAt(1.5), yOf(60), leftButton));
    strip().mouseUp(ev(xAt(1.5), yOf(60), 0));
    strip().mouseDoubleClick(ev(xAt(1.5), yOf(60), leftButton));
    settle();
    EXPECT_EQ(list().getNoteWithId(note), nullptr);
    EXPECT_TRUE(strip().isEditingMode());
    strip().mouseDoubleClick(ev(xAt(4.0), yOf(70), leftButton));
    settle();
    EXPECT_FALSE(strip().isEditingMode());
}

TEST_F(MidiStripTest, NotesBeforeTheViewAreSkippedWithoutLosingThoseReachingIntoIt)
{
    // The view starts at beat 12 of the clip. Short notes lie well before
    // it, then a long note from beat 4 crosses its left edge, as do two
    // overlapping notes just before it; others lie inside.
    for (int i = 0; i < 30; ++i)
        addNote(50 + i % 12, i * 0.1, 0.08);
    addNote(60, 4.0, 9.0);
    addNote(64, 11.5, 1.0);
    addNote(64, 11.8, 0.4);
    addNote(67, 13.0, 1.0);
    addNote(69, 14.0, 2.0);
    edit->setViewRange(6.0, 14.0, false);
    settle();
    auto& s = strip();
    ASSERT_TRUE(s.isEditingMode());
    ASSERT_GT(s.getWidth(), 50);
    ASSERT_LT(s.noteNumberToY(128), 0); // the top row is out of sight

    std::unique_ptr<Image> skipping(s.createImageOfComponent());
    ASSERT_NE(skipping, nullptr);
    std::cout << testsupport::writeImageToPng(*skipping, "midi_strip_notes_across_the_left_edge") << std::endl;

    // A note as long as the clip, on the hidden top row, makes every note
    // reach the view: the strip then walks all of them, as it did before it
    // skipped any. The picture must not change.
    addNote(127, 0.0, 16.0);
    s.repaint();
    settle();
    std::unique_ptr<Image> walkingAll(s.createImageOfComponent());
    ASSERT_NE(walkingAll, nullptr);
    ASSERT_EQ(walkingAll->getWidth(), skipping->getWidth());
    int differing = 0;
    for (int y = 0; y < skipping->getHeight(); ++y)
        for (int x = 0; x < skipping->getWidth(); ++x)
            differing += skipping->getPixelAt(x, y).getARGB() != walkingAll->getPixelAt(x, y).getARGB() ? 1 : 0;
    EXPECT_EQ(differing, 0);

    // and the long note is there at the left edge
    const Colour atEdge = skipping->getPixelAt(2, yOf(60));
    EXPECT_NE(atEdge.getARGB(), skipping->getPixelAt(2, yOf(58)).getARGB());
}

// The strip deleted in the middle of a tool's drag (a screen key took the
// edit screen away, and the button stayed down): the note stays where the drag took it, as one undo step, and
// the next change is a step of its own.
TEST_F(MidiStripTest, ADragCutShortByTheStripGoingEndsItsUndoStep)
{
    addNote(60, 1.0, 1.0);
    const ComponentHandle<MidiStrip> held(&strip());
    held->mouseDown(ev(xAt(1.5), yOf(60), leftButton));
    held->mouseDrag(ev(xAt(2.5), yOf(62), leftButton));
    ASSERT_EQ(list().getNote(0)->noteNumber, 62);
    timeline::TimeLineTest::strip->removeFromDesktop(); // the edit screen goes
    timeline::TimeLineTest::strip.reset();
    pump.advance(3100); // the strip manager deletes the strips no screen shows
    settle();
    ASSERT_FALSE(held.isAlive());

    list().addNote(MidiNote(40, 4.0, 1.0, 100), &edit->getUndoManager());
    ASSERT_EQ(list().getNumNotes(), 2);
    ASSERT_TRUE(edit->getUndoManager().undo());
    ASSERT_EQ(list().getNumNotes(), 1) << "the next change joined the cut drag's step";
    EXPECT_EQ(list().getNote(0)->noteNumber, 62);
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(list().getNote(0)->noteNumber, 60);
}
