// The MIDI strip in a track row: its two faces, hit tests, the selection it
// keeps and the select and pencil tools, each gesture one undo step.

#include "tests/support/ImageWriter.h"
#include "tests/support/TestSelectables.h"
#include "tests/ui/edit/TimeLineFixture.h"

#include "library/core/UndoManager.h"
#include "midi/MidiClip.h"
#include "midi/MidiEditorTool.h"
#include "midi/MidiEventSelectableObject.h"
#include "midi/MidiStrip.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
const bool headlessChosen = [] { return ::setenv("BREVALUNE_PLATFORM", "headless", 1) == 0; }();
auto* const stripEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::SelectableEnvironment());

constexpr int shift = ModifierKeys::shiftModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int leftButton = ModifierKeys::leftButtonModifier;

class MidiStripTest : public timeline::TimeLineTest
{
protected:
    MidiClip* clip = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(headlessChosen);
        // 8 seconds across the view: at 120 bpm a beat is some 70 pixels wide
        makeTimeLine("<EDIT><TRACK/><TRACK/></EDIT>", 1280, 800, 8.0);
        clip = dynamic_cast<MidiClip*>(edittest::addClip(track(0), 0.0, 8.0, "midi"));
        ASSERT_NE(clip, nullptr);
        edit->setTrackHeight(0, 400);
        settle();
        MidiStrip::setCurrentTool(MidiSelectionTool::getInstance());
        edit->getUndoManager().clearUndoHistory();
    }

    void TearDown() override
    {
        MidiStrip::setCurrentTool(nullptr);
        timeline::TimeLineTest::TearDown();
    }

    MidiStrip& strip()
    {
        auto* s = dynamic_cast<MidiStrip*>(StripManager::getInstance()->getStripFor(clip));
        EXPECT_NE(s, nullptr);
        return *s;
    }

    MidiList& list() { return clip->getMidiList(); }

    int addNote(int number, double start, double length, int velocity = 100)
    {
        const MidiNote n(number, start, length, velocity);
        list().addNote(n, nullptr);
        settle();
        return n.id;
    }

    // the middle of a note's row at a beat
    int xAt(double beat) { return strip().beatToX(beat); }
    int yOf(int note) { return strip().noteNumberToY(note) - std::max(1, strip().getNoteHeight()) / 2; }

    MouseEvent ev(int x, int y, int mods) { return MouseEvent(x, y, ModifierKeys(mods), &strip()); }

    void click(int x, int y, int mods = 0) { drag(x, y, x, y, mods); }

    void drag(int x1, int y1, int x2, int y2, int mods = 0)
    {
        auto& s = strip();
        s.mouseDown(ev(x1, y1, mods | leftButton));
        if (x1 != x2 || y1 != y2)
        {
            s.mouseDrag(ev((x1 + x2) / 2, (y1 + y2) / 2, mods | leftButton));
            s.mouseDrag(ev(x2, y2, mods | leftButton));
        }
        s.mouseUp(ev(x2, y2, mods));
        settle();
    }

    std::vector<int> selectedNumbers()
    {
        Array<MidiNote*> notes;
        strip().getSelectedNotes(notes);
        std::vector<int> r;
        for (auto* n : notes)
            if (strip().areSelectedEventsSelected())
                r.push_back(n->noteNumber);
        return r;
    }

    // a gesture leaves at most one step to undo, and undoing it brings back the list as it was
    int transactions() { return edit->getUndoManager().getNumTransactions(); }
};
} // namespace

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
