// The picked events of a MIDI strip as a selection: their property rows,
// the operations behind the buttons and menus, and how the picked events
// follow the clip's list.

#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TestSelectables.h"
#include "tests/ui/edit/TimeLineFixture.h"

#include "library/audio/MidiMessage.h"
#include "library/core/UndoManager.h"
#include "library/core/XmlElement.h"
#include "library/gui/KeyPress.h"
#include "midi/MidiClip.h"
#include "ui/StandardDialogueBox.h"
#include "midi/MidiEditorTool.h"
#include "midi/MidiEventSelectableObject.h"
#include "midi/MidiStrip.h"
#include "model/Clipboard.h"
#include "model/GrooveTemplateManager.h"
#include "tests/support/ImageWriter.h"
#include "library/gui/Label.h"
#include "ui/DetailComponentHolder.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace VOKA;

namespace
{
// Tests the picked events of a MIDI strip as one selectable object. A test puts notes in the
// clip's list, picks them through the strip and then reads or sets named properties on the strip's
// selection object, as the panel's rows and buttons would. Button properties open a menu that a
// script answers, and the changes reach the notes through the edit's undo manager, where they are
// counted and undone. Order matters: history is cleared or a transaction begun after the set-up,
// so that the counts cover only the change under test.
const bool headlessChosen = [] { return ::setenv("BREVALUNE_PLATFORM", "headless", 1) == 0; }();
// Registered while the program starts, before the tests run. The framework owns the object and
// deletes it.
auto* const selectedEventsEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::SelectableEnvironment());

// Gives each test a fresh two-track edit with one MIDI clip, the selection tool in hand and an
// empty undo history, together with helpers to add notes, pick them and list the property rows.
class MidiSelectedEventsTest : public timeline::TimeLineTest
{
protected:
    MidiClip* clip = nullptr;
    testsupport::ScriptedPopupMenus menus;

    void SetUp() override
    {
        ASSERT_TRUE(headlessChosen);
        makeTimeLine("<EDIT><TRACK/><TRACK/></EDIT>", 1280, 800, 8.0);
        clip = dynamic_cast<MidiClip*>(edittest::addClip(track(0), 0.0, 8.0, "midi"));
        ASSERT_NE(clip, nullptr);
        edit->setTrackHeight(0, 400);
        settle();
        MidiStrip::setCurrentTool(MidiSelectionTool::getInstance());
        // Cleared last, so that building the edit does not show up in the transaction counts or in
        // the error bubbles the tests read.
        um().clearUndoHistory();
        window.clearErrorBubbleTexts();
    }

    void TearDown() override
    {
        // The current tool is static and would otherwise still be set when the next test starts.
        MidiStrip::setCurrentTool(nullptr);
        timeline::TimeLineTest::TearDown();
    }

    UndoManager& um() { return edit->getUndoManager(); }
    MidiList& list() { return clip->getMidiList(); }

    MidiStrip& strip()
    {
        auto* s = dynamic_cast<MidiStrip*>(StripManager::getInstance()->getStripFor(clip));
        EXPECT_NE(s, nullptr);
        return *s;
    }

    // No undo manager is passed, so undoing in a test cannot take these notes away. The pointer
    // comes from the list, found by the id of the local note, and is the one to pick and read
    // later.
    MidiNote* addNote(int number, double start, double length, int velocity = 100)
    {
        const MidiNote n(number, start, length, velocity);
        list().addNote(n, nullptr);
        return list().getNoteWithId(n.id);
    }

    /** Picks the notes in the strip, as a lasso would. */
    MidiEventSelectableObject& pick(std::initializer_list<MidiNote*> notes)
    {
        Array<MidiNote*> a;
        for (auto* n : notes)
            a.add(n);
        strip().setSelectedNotes(a, false);
        // Marks the end of the set-up in the undo history, so the first property set after a pick
        // does not join whatever came before. The mark alone does not count as a step.
        um().beginNewTransaction({});
        // The strip uses the same object for later picks. A reference from an earlier pick() is
        // therefore still good, and shows the newest pick.
        auto* object = strip().getSelectedEvents();
        EXPECT_NE(object, nullptr);
        return *object;
    }

    // Asks for the rows of a selection made of this one object. The names are copied into
    // std::string at once, so nothing points into the property set after it has gone.
    std::vector<std::string> rowNames(MidiEventSelectableObject& object)
    {
        Array<Selectable*> items;
        items.add(&object);
        auto set = MidiEventSelectableClass::getInstance()->getPropertyList(items);
        std::vector<std::string> names;
        for (int i = 0; i < set.getNumProperties(); ++i)
            names.push_back(set.getPropertyName(i).toCString());
        return names;
    }

    static bool has(const std::vector<std::string>& v, const char* s)
    {
        return std::find(v.begin(), v.end(), s) != v.end();
    }

    // The pitches in the order the notes are passed, whatever their order in the clip.
    std::vector<int> numbers(std::initializer_list<MidiNote*> notes)
    {
        std::vector<int> r;
        for (auto* n : notes)
            r.push_back(n->noteNumber);
        return r;
    }
};
} // namespace

TEST_F(MidiSelectedEventsTest, PickingANoteDropsPickedSysexAndTheRowsSwitch)
{
    auto* note = addNote(60, 1.0, 1.0);
    const uint8 data[] = { 0x43, 0x10, 0x4c };
    // Three data bytes go in and the row below shows the same three, so what the user sees and
    // edits is the message's content alone. The time stamp set next becomes the event's beat.
    auto message = MidiMessage::sysExMessage(data, 3);
    message.setTimeStamp(2.0);
    auto* sysex = list().addSysexEvent(message, nullptr);
    ASSERT_NE(sysex, nullptr);
    const int sysexId = sysex->id;

    auto& object = pick({ note });
    // Notes and sysex events are not picked together: picking the sysex drops the note, and the
    // rows change with it. With no note picked, the pitch reads as an empty string.
    object.selectSysexEvent(sysex, false);
    EXPECT_EQ(object.getNumSelectedNotes(), 0);
    EXPECT_TRUE(window.isSelected(&object));
    auto rows = rowNames(object);
    EXPECT_TRUE(has(rows, "sysex data"));
    EXPECT_FALSE(has(rows, "pitch"));
    EXPECT_EQ(object.getPropertyValue("sysex data"), String("43 10 4c"));
    EXPECT_EQ(object.getPropertyValue("pitch"), String());

    // new data keeps the event's time; text without a hex digit does nothing
    object.setPropertyValue("sysex data", "7e 01 zz 02");
    // Looked up again by id, because setting the data may leave the old pointer stale. The text
    // gave three bytes, 7e 01 02, as "zz" holds no hex digits and is skipped.
    sysex = list().getSysexEventWithId(sysexId);
    ASSERT_NE(sysex, nullptr);
    EXPECT_EQ(object.getPropertyValue("sysex data"), String("7e 01 02"));
    EXPECT_DOUBLE_EQ(sysex->getBeat(), 2.0);
    object.setPropertyValue("sysex data", "xyz");
    EXPECT_EQ(object.getPropertyValue("sysex data"), String("7e 01 02"));

    // selectNote takes a position in the list, not an id, hence the lookup. Even with true as its
    // second argument the picked sysex has to go.
    strip().selectNote(list().indexOfNoteWithId(note->id), true);
    EXPECT_TRUE(object.getSelectedSysexEvents().isEmpty());
    rows = rowNames(object);
    for (const char* name : { "pitch", "start time", "end time", "velocity", "delete", "transpose<p>", "quantise<p>",
                              "apply groove<p>", "equalise<p>", "mirror<p>", "select notes<p>" })
        EXPECT_TRUE(has(rows, name)) << name;
    EXPECT_FALSE(has(rows, "sysex data"));
    // The value carries the number first and then, in quotes, the text to show for it.
    EXPECT_EQ(object.getPropertyValue("pitch"), String("60\"C4 (#60)\""));
}

// Every button of the notes' panel shows what it does: the six menu buttons
// were drawn blank.
TEST_F(MidiSelectedEventsTest, EveryButtonOfTheNotesPanelIsLabelled)
{
    auto& object = pick({ addNote(60, 1.0, 1.0), addNote(64, 2.0, 1.0) });
    Array<Selectable*> items;
    items.add(&object);
    PropertyPanel panel(MidiEventSelectableClass::getInstance()->getPropertyList(items), 32, 7);
    panel.setSize(1100, 7 * 26);
    EXPECT_FALSE(testsupport::writeComponentToPng(panel, "midi_notes_panel").empty());

    int buttons = 0;
    const PropertySet& set = panel.getProperties();
    // Rows of other kinds fail the cast and are passed over, so only buttons are checked and
    // counted.
    for (int i = 0; i < set.getNumProperties(); ++i)
        if (auto* row = dynamic_cast<ButtonPropertyComponent*>(set.getProperty(i).get()))
        {
            ++buttons;
            const String name(row->getName());
            const String shown(row->getButton()->getName());
            EXPECT_TRUE(shown.isNotEmpty()) << name.toCString();
            if (name.endsWith("<p>"))
            {
                EXPECT_EQ(shown, name) << "a menu button shows its name and the menu arrow";
            }
        }
    // Six menu buttons and "delete". The exact count also makes sure the loop found buttons at
    // all, since with none its checks would pass unseen.
    EXPECT_EQ(buttons, 7);
}

// The pitch box shows the note's name and number: whole, for every note, in
// the properties area as the main window lays it out on a large and on the
// smallest display it runs on.
TEST_F(MidiSelectedEventsTest, ThePitchBoxShowsEveryNoteNameWhole)
{
    MidiNote* note = addNote(60, 1.0, 1.0);
    pick({ note });

    for (const auto& size : { std::pair<int, int> { 1280, 1024 }, std::pair<int, int> { 800, 600 } })
    {
        SCOPED_TRACE(size.first);
        window.setBounds(0, 0, size.first, size.second);
        // sized as the main window sizes its properties area
        DetailComponentHolder area;
        // For the larger window this gives 794 by 255, since 1280 * 0.620625 = 794.4 and 1024 *
        // 0.24875 = 254.72, both rounded to the nearest pixel.
        area.setSize((int) std::lround(size.first * 0.620625), (int) std::lround(size.second * 0.24875));
        area.setVisible(true);
        // The rows are built from what the window has selected, so the note must be picked and the
        // area sized before this call.
        area.rebuild();
        ASSERT_NE(area.getPanel(), nullptr);
        auto* row = dynamic_cast<NumberPropertyComponent*>(area.getPanel()->findRow("pitch"));
        ASSERT_NE(row, nullptr);
        Label* box = row->getNumberBox()->getTextBox();

        for (int n = 0; n < 128; ++n)
        {
            // Changes the note behind the panel's back, so the row has to be refreshed before its
            // box is read. Running from 0 to 127 covers all MIDI note numbers and with them the
            // widest name.
            list().setNoteNumber(note, n, nullptr);
            row->refresh();
            const String text = box->getText();
            // Makes sure the box already shows this note. Otherwise the width check that follows
            // could pass on the text of an earlier one.
            ASSERT_TRUE(text.endsWith(String("(#") + String(n) + ")")) << text.toCString();
            EXPECT_LE(box->getFont().getStringWidth(text), box->getWidth() - 6) << text.toCString();
        }
        if (size.first == 800)
        {
            EXPECT_FALSE(testsupport::writeComponentToPng(area, "midi_notes_pitch_box_small").empty());
        }
    }
}

TEST_F(MidiSelectedEventsTest, VelocitiesMoveTogetherAndARunOfValuesIsOneStep)
{
    auto* a = addNote(60, 0.0, 1.0, 40);
    auto* b = addNote(62, 1.0, 1.0, 60);
    auto* c = addNote(64, 2.0, 1.0, 80);
    auto& object = pick({ a, b, c });
    // With several notes the row shows their mean, here (40 + 60 + 80) / 3 = 60.
    EXPECT_EQ(object.getPropertyValue("velocity"), String("60"));

    object.setPropertyValue("velocity", "70");
    // Typing 70 over the mean of 60 moves each note by 10, so the differences between the notes
    // are kept and they do not all become 70.
    EXPECT_EQ(std::vector<int>({ a->velocity, b->velocity, c->velocity }), (std::vector<int> { 50, 70, 90 }));
    // typed again in the same transaction: it replaces the last value, from the same start
    object.setPropertyValue("velocity", "75");
    // Counted from 40, 60 and 80 again: 75 is 15 above the first mean. The value before it is
    // replaced and not added to, so there is still one step to undo, which leads right back to the
    // start.
    EXPECT_EQ(std::vector<int>({ a->velocity, b->velocity, c->velocity }), (std::vector<int> { 55, 75, 95 }));
    EXPECT_EQ(um().getNumTransactions(), 1);
    ASSERT_TRUE(um().undo());
    EXPECT_EQ(std::vector<int>({ a->velocity, b->velocity, c->velocity }), (std::vector<int> { 40, 60, 80 }));

    // a value typed in a later transaction starts from what it sees
    object.setPropertyValue("velocity", "70");
    um().beginNewTransaction({});
    object.setPropertyValue("velocity", "80");
    // The new transaction ends the run of values. The mean is now that of 50, 70 and 90, so 80
    // adds 10 to those.
    EXPECT_EQ(std::vector<int>({ a->velocity, b->velocity, c->velocity }), (std::vector<int> { 60, 80, 100 }));

    // one note takes the value itself
    auto& single = pick({ b });
    EXPECT_EQ(single.getPropertyValue("velocity"), String("80"));
    single.setPropertyValue("velocity", "12");
    EXPECT_EQ((int) b->velocity, 12);
}

TEST_F(MidiSelectedEventsTest, AValueTypedAfterAnUnrelatedChangeLeavesThatChangeInPlace)
{
    auto* a = addNote(60, 0.0, 1.0, 40);
    auto* other = addNote(72, 4.0, 1.0, 90);
    auto& object = pick({ a });

    // the user's own edit, with no transaction mark after it
    list().setNoteNumber(other, 73, &um());
    // A second typed value replaces the first by taking it back. That must not reach as far as the
    // other note's new pitch, which was set just before in the same transaction.
    object.setPropertyValue("velocity", "50");
    object.setPropertyValue("velocity", "55");
    EXPECT_EQ((int) other->noteNumber, 73);
    EXPECT_EQ((int) a->velocity, 55);

    // One undo takes back the typed velocity alone. The edit of the other note stays, which shows
    // that the two did not end up in the same step.
    ASSERT_TRUE(um().undo());
    EXPECT_EQ((int) a->velocity, 40);
    EXPECT_EQ((int) other->noteNumber, 73);

    // the same for pitch and times
    object.setPropertyValue("pitch", "62");
    list().setNoteVelocity(other, 10, &um());
    // This time the unrelated change sits between the two typed values. Replacing 62 by 64 may not
    // remove the velocity of 10 that was set after the 62.
    object.setPropertyValue("pitch", "64");
    EXPECT_EQ((int) a->noteNumber, 64);
    EXPECT_EQ((int) other->velocity, 10);
}

TEST_F(MidiSelectedEventsTest, PitchAndTimesMoveTheWholeSelection)
{
    auto* a = addNote(60, 1.0, 1.0);
    auto* b = addNote(64, 2.0, 2.0);
    auto& object = pick({ a, b });
    const double start = a->getStartTime(clip), end = b->getEndTime(clip);
    // The row's text starts with the time in seconds, and atof reads just that leading number. The
    // start is that of the earliest note, the end that of the latest.
    EXPECT_NEAR(std::atof(object.getPropertyValue("start time").toCString()), start, 1e-9);
    EXPECT_NEAR(std::atof(object.getPropertyValue("end time").toCString()), end, 1e-9);

    object.setPropertyValue("pitch", "62");
    // The pitch counts from the 60 of the first note and not from the mean, as velocity does. The
    // mean is 62 here, so typing 62 would then change nothing; instead both notes go up by 2.
    EXPECT_EQ(numbers({ a, b }), (std::vector<int> { 62, 66 }));

    // half a second later at 120 bpm is one beat: the lengths stay
    object.setPropertyValue("start time", String(start + 0.5, 0));
    EXPECT_NEAR(a->startBeat, 2.0, 1e-9);
    EXPECT_NEAR(b->startBeat, 3.0, 1e-9);
    EXPECT_NEAR(b->lengthInBeats, 2.0, 1e-9);

    // only the ends move
    object.setPropertyValue("end time", String(std::atof(object.getPropertyValue("end time").toCString()) + 0.5, 0));
    EXPECT_NEAR(a->startBeat, 2.0, 1e-9);
    // Half a second is again one beat, but now it goes into the lengths: 1 becomes 2 and 2 becomes
    // 3, while the starts stay at 2 and 3.
    EXPECT_NEAR(a->lengthInBeats, 2.0, 1e-9);
    EXPECT_NEAR(b->lengthInBeats, 3.0, 1e-9);
}

TEST_F(MidiSelectedEventsTest, TransposingUnderQuantisationKeepsEveryStoredPosition)
{
    QuantisationType q;
    q.setTypeFromName("1/4 beat");
    q.setAmount(0.5);
    // With quantisation on, a note plays at another time than the one stored. The positions below
    // lie off the quarter-beat grid, so writing the played time back into a note would show.
    clip->setQuantisation(q, nullptr);
    auto* a = addNote(60, 0.1, 0.33);
    auto* b = addNote(64, 1.37, 0.9);
    auto& object = pick({ a, b });

    for (int step = 1; step <= 2; ++step)
    {
        menus.chooseText("+ 7 semitones");
        // Setting a button's property presses it, and the value is left empty. The call returns
        // once the menu has been answered.
        object.setPropertyValue("transpose<p>", {});
        EXPECT_EQ(numbers({ a, b }), (std::vector<int> { 60 + 7 * step, 64 + 7 * step }));
        // Compared exactly and not within a tolerance: transposing must leave these numbers alone,
        // and even a conversion to seconds and back could change the last digits.
        EXPECT_EQ(a->startBeat, 0.1);
        EXPECT_EQ(a->lengthInBeats, 0.33);
        EXPECT_EQ(b->startBeat, 1.37);
        EXPECT_EQ(b->lengthInBeats, 0.9);
    }
    // The test begins no transaction between the two choices, so each choice has to open its own.
    EXPECT_EQ(um().getNumTransactions(), 2);
    EXPECT_EQ(menus.shown(0).texts().front(), "+ 1 octave");

    // a closed menu changes nothing
    menus.dismiss();
    object.setPropertyValue("transpose<p>", {});
    EXPECT_EQ(numbers({ a, b }), (std::vector<int> { 74, 78 }));
}

TEST_F(MidiSelectedEventsTest, MirroringAndEqualisingAreOneStepEach)
{
    struct Case
    {
        const char* button;
        const char* choice;
        std::vector<int> numbers, velocities;
        std::vector<double> starts, lengths;
        std::vector<int> wantNumbers, wantVelocities;
        std::vector<double> wantStarts, wantLengths;
    };
    // Vertically, notes are mirrored about the middle of the lowest and highest: with 60 and 64 a
    // note n becomes 124 - n, and 62 stays. Horizontally, the span runs from 0 to 4, so a start
    // becomes 4 - start - length: 0 turns into 3 and 3 into 0. Lengths of 1 and 2 both become
    // their mean of 1.5. Velocities of 100 and 101 have a mean of 100.5, which is cut to 100.
    const std::vector<Case> cases {
        { "mirror<p>",
          "mirror selected notes vertically",
          { 60, 64, 62 },
          { 100, 100, 100 },
          { 0, 1, 2 },
          { 1, 1, 1 },
          { 64, 60, 62 },
          { 100, 100, 100 },
          { 0, 1, 2 },
          { 1, 1, 1 } },
        { "mirror<p>",
          "mirror selected notes horizontally",
          { 60, 64 },
          { 100, 100 },
          { 0, 3 },
          { 1, 1 },
          { 60, 64 },
          { 100, 100 },
          { 3, 0 },
          { 1, 1 } },
        { "equalise<p>",
          "make all lengths equal",
          { 60, 64 },
          { 100, 100 },
          { 0, 3 },
          { 1, 2 },
          { 60, 64 },
          { 100, 100 },
          { 0, 3 },
          { 1.5, 1.5 } },
        { "equalise<p>",
          "make all velocities equal",
          { 60, 64 },
          { 100, 101 },
          { 0, 3 },
          { 1, 1 },
          { 60, 64 },
          { 100, 100 },
          { 0, 3 },
          { 1, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.choice);
        list().clear(nullptr);
        std::vector<MidiNote*> notes;
        Array<MidiNote*> a;
        for (size_t i = 0; i < c.numbers.size(); ++i)
            a.add(addNote(c.numbers[i], c.starts[i], c.lengths[i], c.velocities[i]));
        strip().setSelectedNotes(a, false);
        // Comes after the notes are added and picked, so the single transaction expected below is
        // the menu's choice.
        um().clearUndoHistory();
        auto& object = *strip().getSelectedEvents();

        menus.chooseText(c.choice);
        object.setPropertyValue(c.button, {});
        for (size_t i = 0; i < c.numbers.size(); ++i)
        {
            // Read through the pointers picked earlier, here and again after the undo. The
            // operation and its undo therefore have to change the notes in place and may not swap
            // them for new ones.
            EXPECT_EQ((int) a[(int) i]->noteNumber, c.wantNumbers[i]) << i;
            EXPECT_EQ((int) a[(int) i]->velocity, c.wantVelocities[i]) << i;
            EXPECT_DOUBLE_EQ(a[(int) i]->startBeat, c.wantStarts[i]) << i;
            EXPECT_DOUBLE_EQ(a[(int) i]->lengthInBeats, c.wantLengths[i]) << i;
        }
        EXPECT_EQ(um().getNumTransactions(), 1);
        ASSERT_TRUE(um().undo());
        for (size_t i = 0; i < c.numbers.size(); ++i)
        {
            EXPECT_EQ((int) a[(int) i]->noteNumber, c.numbers[i]);
            EXPECT_DOUBLE_EQ(a[(int) i]->startBeat, c.starts[i]);
        }
    }
    EXPECT_TRUE(window.getErrorBubbleTexts().isEmpty());
}

TEST_F(MidiSelectedEventsTest, ButtonsWithoutEnoughNotesShowTheirErrorBubble)
{
    auto* note = addNote(60, 0.0, 1.0);
    const uint8 data[] = { 1 };
    auto* sysex = list().addSysexEvent(MidiMessage::sysExMessage(data, 1), nullptr);
    auto& object = pick({ note });

    struct Case
    {
        const char* button;
        bool sysexOnly;
        const char* bubble;
    };
    // Equalise and mirror compare notes with one another and need two, but one is picked. Quantise
    // and groove can work on a single note, so they only run short when a sysex event is picked in
    // place of notes.
    for (const Case c :
         { Case { "equalise<p>", false, "at least two midi notes must be selected for this function to work" },
           Case { "mirror<p>", false, "at least two midi notes must be selected for this function to work" },
           Case { "quantise<p>", true, "no notes were selected" },
           Case { "apply groove<p>", true, "no notes were selected" } })
    {
        if (c.sysexOnly)
            object.selectSysexEvent(sysex, false);
        else
            pick({ note });
        // Emptied after the picking and right before the button, so the text that is read can only
        // come from this press.
        window.clearErrorBubbleTexts();
        object.setPropertyValue(c.button, {});
        EXPECT_EQ(window.getLastErrorBubbleText(), String(c.bubble)) << c.button;
    }
    // The button gives up before it opens a menu or changes a note. The transactions begun by
    // pick() have nothing in them and do not count.
    EXPECT_EQ(menus.numShown(), 0);
    EXPECT_EQ(um().getNumTransactions(), 0);
}

TEST_F(MidiSelectedEventsTest, SelectingNotesLikeTheHeldOnes)
{
    // The notes after this one share chosen properties with it: the second has its pitch, length
    // and velocity but another start, the third only its start, the fourth its length and
    // velocity, the fifth only its pitch. A choice that compares the wrong property therefore ends
    // up with a different set.
    auto* held = addNote(48, 0.0, 1.0, 90);
    auto* sameEverything = addNote(48, 4.0, 1.0, 90);
    auto* sameStartOnly = addNote(50, 0.0, 0.5, 20);
    auto* sameLengthAndVelocity = addNote(52, 2.0, 1.0, 90);
    auto* lowPitchAgain = addNote(48, 6.0, 0.25, 10);

    struct Case
    {
        const char* choice;
        std::vector<MidiNote*> want;
    };
    for (const Case& c :
         { Case { "select all notes with the same pitch", { held, sameEverything, lowPitchAgain } },
           Case { "select all notes with the same start time", { held, sameStartOnly } },
           Case { "select all notes with the same length", { held, sameEverything, sameLengthAndVelocity } },
           Case { "select all notes with the same velocity", { held, sameEverything, sameLengthAndVelocity } },
           Case { "select all notes in the clip",
                  { held, sameEverything, sameStartOnly, sameLengthAndVelocity, lowPitchAgain } } })
    {
        SCOPED_TRACE(c.choice);
        // Picks the held note alone again, since the case before has left a larger selection.
        auto& object = pick({ held });
        menus.chooseText(c.choice);
        object.setPropertyValue("select notes<p>", {});
        auto got = object.getSelectedNotes();
        // The right number together with each wanted note being present means that nothing else
        // was picked.
        EXPECT_EQ(got.size(), (int) c.want.size());
        for (auto* n : c.want)
            EXPECT_TRUE(object.containsNote(n)) << (int) n->noteNumber;
    }

    // select-all from the edit menu: every note of the clip
    auto& object = pick({ held });
    window.selectAdjacent(6, false);
    EXPECT_EQ(object.getNumSelectedNotes(), 5);
}

TEST_F(MidiSelectedEventsTest, TheQuantiseMenuRewritesNotesToTheChosenGrid)
{
    // The grid is 0.25 beats. Lengths of 0.1 and 0.01 would round to nothing and come out as one
    // grid step. A start of 0.3 goes to 0.25, keeping either the length of 0.4 or the end at 0.7,
    // which makes the length 0.45. Moving the end instead takes 0.7 to 0.75 and again gives 0.45.
    struct Case
    {
        int base;
        double start, length, wantStart, wantLength;
    };
    const int quarterBeat = QuantisationType::getAllTypeNames().indexOf("1/4 beat");
    // The position in the list of names becomes part of the menu id. It must be above 0, which
    // rules out both a missing name, at -1, and the first name, "(none)".
    ASSERT_GT(quarterBeat, 0);
    // a clip starting at beat 1 of the edit: the grid is the edit's
    clip->setPosition(0.5, 8.0, 0.0, false);
    // bases: starts 100, lengths 200, starts keeping ends 300, ends keeping starts 400
    for (const Case c :
         { Case { 200, 0.3, 0.1, 0.3, 0.25 }, Case { 200, 0.3, 0.01, 0.3, 0.25 }, Case { 100, 0.3, 0.4, 0.25, 0.4 },
           Case { 300, 0.3, 0.4, 0.25, 0.45 }, Case { 400, 0.3, 0.4, 0.3, 0.45 } })
    {
        SCOPED_TRACE(std::to_string(c.base) + " " + std::to_string(c.start) + "/" + std::to_string(c.length));
        list().clear(nullptr);
        auto* n = addNote(60, c.start, c.length);
        um().clearUndoHistory();
        Array<MidiNote*> notes;
        notes.add(n);
        // An id is the operation's base plus the grid's position, so the same grid is found once
        // in each of the four sub-menus.
        menus.chooseId(c.base + quarterBeat);
        clip->showQuantiseNotesMenu(notes);
        EXPECT_NEAR(n->startBeat, c.wantStart, 1e-9);
        EXPECT_NEAR(n->lengthInBeats, c.wantLength, 1e-9);
        EXPECT_EQ(um().getNumTransactions(), 1);
        // all four sub-menus list every grid, the last name first
        const auto& shown = menus.last();
        // Has to be an ASSERT, because the lines below index into the items.
        ASSERT_EQ(shown.items.size(), 4u);
        EXPECT_EQ(shown.items[1].text, "quantise note lengths");
        EXPECT_NE(shown.findId(c.base + quarterBeat), nullptr);
        EXPECT_EQ(shown.findId(c.base + quarterBeat)->text, "to nearest 1/4 beat");
        EXPECT_EQ(shown.items[0].subMenu.size(), (size_t) QuantisationType::numTypes);
        // The names are listed backwards, which puts "(none)", the first of them, at the end.
        EXPECT_EQ(shown.items[1].subMenu.back().text, "to nearest (none)");
    }
}

TEST_F(MidiSelectedEventsTest, TheGrooveMenuMovesNotesAsTheTemplateDoes)
{
    auto* manager = GrooveTemplateManager::getInstance();
    ASSERT_NE(manager, nullptr);
    GrooveTemplate swing;
    swing.setName("test swing");
    swing.setNumberOfNotes(2);
    swing.setNotesPerBeat(2);
    // Two notes at two per beat make a pattern one beat long, and only its second slot is shifted.
    // The note at beat 0.5 falls in that slot and moves; the one at beat 1.0 falls in the first
    // and stays.
    swing.setShift(1, 0.5f);
    // Storing at the position just past the last template appends it, so its index is the new
    // count less one.
    manager->setTemplate(manager->getNumTemplates(), swing);
    const int index = manager->getNumTemplates() - 1;

    auto* offBeat = addNote(60, 0.5, 0.5);
    auto* onBeat = addNote(62, 1.0, 0.5);
    // Worked out before the menu runs, as it needs the note's old start. The template works in
    // seconds of the edit, so the result is turned back into a beat of the clip.
    const double wantStart =
        clip->timeToContentBeat(manager->getTemplate(index)->applyToTime(offBeat->getStartTime(clip), edit.get()));
    auto& object = pick({ offBeat, onBeat });
    menus.chooseText(manager->getTemplateName(index).toCString());
    object.setPropertyValue("apply groove<p>", {});
    // Without this check, a template that shifts nothing would pass the next line as well.
    EXPECT_NE(offBeat->startBeat, 0.5);
    EXPECT_NEAR(offBeat->startBeat, wantStart, 1e-9);
    EXPECT_NEAR(onBeat->startBeat, 1.0, 1e-9);
    EXPECT_EQ(um().getNumTransactions(), 1);
    const auto* editItem = menus.last().findText("edit groove templates...");
    ASSERT_NE(editItem, nullptr);
    EXPECT_TRUE(editItem->enabled);

    // the last item opens the editor, which escape closes, and moves no note
    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    menus.chooseText("edit groove templates...");
    object.setPropertyValue("apply groove<p>", {});
    // No key left in the queue means that the editor really opened and took the escape.
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
    EXPECT_NEAR(onBeat->startBeat, 1.0, 1e-9);

    // The manager is shared by the whole program, so the template would otherwise still be there
    // for later tests.
    manager->deleteTemplate(index);
}

TEST_F(MidiSelectedEventsTest, DeletingCopyingAndPastingThePickedNotes)
{
    auto* a = addNote(60, 0.0, 1.0);
    auto* b = addNote(62, 1.0, 1.0);
    auto* c = addNote(64, 2.0, 1.0);
    auto& object = pick({ a, b, c });
    Array<Selectable*> items;
    items.add(&object);

    Array<XmlElement*> copied;
    MidiEventSelectableClass::getInstance()->copyToClipboard(items, copied);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied[0]->getAttribute("name"), String("midi notes"));
    EXPECT_EQ(copied[0]->countChildren(), 3);
    auto* clipboard = Clipboard::getInstance();
    clipboard->clear();
    // The element is deleted straight after this, yet the paste at the end still finds the notes:
    // the clipboard has to keep a copy of its own. The caller owns what copyToClipboard hands out.
    clipboard->addItem(copied[0]);
    delete copied[0];

    // nothing was ever pressed: no strip to paste into
    EXPECT_FALSE(MidiEventSelectableClass::getInstance()->pasteInto(items));
    EXPECT_EQ(list().getNumNotes(), 3);

    // delete: one undo step, and nothing stays selected
    um().beginNewTransaction({});
    // All three notes go in one step, so a single undo brings them back. They come back
    // unselected, since deleting has also emptied the window's selection.
    window.deleteSelected();
    EXPECT_EQ(list().getNumNotes(), 0);
    EXPECT_EQ(window.getNumSelected(), 0);
    EXPECT_EQ(um().getNumTransactions(), 1);
    ASSERT_TRUE(um().undo());
    EXPECT_EQ(list().getNumNotes(), 3);

    // once the strip was pressed, pasting goes to it
    auto& s = strip();
    s.mouseDown(MouseEvent(s.getWidth() - 5, 200, ModifierKeys(ModifierKeys::leftButtonModifier), &s));
    s.mouseUp(MouseEvent(s.getWidth() - 5, 200, ModifierKeys(), &s));
    settle();
    // Pasting aims at the strip last pressed, and that is remembered per track: pressing on the
    // first track leaves the second with none.
    EXPECT_EQ(MidiStrip::getMostRecentStrip(&track(0)), &s);
    EXPECT_EQ(MidiStrip::getMostRecentStrip(&track(1)), nullptr);
    EXPECT_TRUE(MidiEventSelectableClass::getInstance()->pasteInto(items));
    // The three notes that the undo brought back and the three pasted ones.
    EXPECT_EQ(list().getNumNotes(), 6);
    // The clipboard is shared too, and is left empty for the next test.
    clipboard->clear();
}

TEST_F(MidiSelectedEventsTest, AnUndoneNoteLeavesThePickAndIsNeverReadAgain)
{
    auto* kept = addNote(60, 0.0, 1.0, 40);
    // Separates the note that follows from anything earlier, so the undo below removes just that
    // one.
    um().beginNewTransaction({});
    // The local copy outlives the list's note, so its id can still be used to ask for the note
    // after it has been undone.
    const MidiNote added(67, 2.0, 1.0, 80);
    list().addNote(added, &um());
    auto& object = pick({ kept, list().getNoteWithId(added.id) });
    ASSERT_EQ(object.getNumSelectedNotes(), 2);

    ASSERT_TRUE(um().undo());
    ASSERT_EQ(list().getNoteWithId(added.id), nullptr);
    // Checked without settling first: the pick has to leave out a removed note at once, and not
    // only when a message about the change arrives.
    EXPECT_EQ(object.getNumSelectedNotes(), 1);
    // every reading and every operation sees only the note still there
    EXPECT_EQ(object.getPropertyValue("velocity"), String("40"));
    EXPECT_EQ(object.getPropertyValue("pitch"), String("60\"C4 (#60)\""));
    object.setPropertyValue("velocity", "50");
    menus.chooseText("+ 1 semitone");
    object.setPropertyValue("transpose<p>", {});
    EXPECT_EQ((int) kept->velocity, 50);
    EXPECT_EQ((int) kept->noteNumber, 61);
    // Painting reads the picked notes as well, so the strip is drawn once while the pick has just
    // lost one.
    strip().repaint();
    settle();

    // the last picked note undone: the object leaves the selection
    um().clearUndoHistory();
    um().beginNewTransaction({});
    const MidiNote other(70, 4.0, 1.0, 80);
    list().addNote(other, &um());
    pick({ list().getNoteWithId(other.id) });
    ASSERT_TRUE(window.isSelected(&object));
    ASSERT_TRUE(um().undo());
    // The note is gone from the pick immediately and the rows read as empty. The object leaves the
    // window's selection only later, once the pending messages have been handled.
    EXPECT_EQ(object.getNumSelectedNotes(), 0);
    EXPECT_EQ(object.getPropertyValue("pitch"), String());
    EXPECT_EQ(object.getPropertyValue("start time"), String());
    // once the list has told its strip, nothing is selected: the panel no
    // longer offers the rows of an empty pick (a sysex editor of nothing)
    settle();
    EXPECT_FALSE(window.isSelected(&object));
    EXPECT_EQ(window.getNumSelected(), 0);
    // the redone note comes back unpicked
    ASSERT_TRUE(um().redo());
    settle();
    ASSERT_NE(list().getNoteWithId(other.id), nullptr);
    // Redo restores the note under its old id, but being picked is not part of the undo history
    // and does not come back with it.
    EXPECT_FALSE(object.containsNote(list().getNoteWithId(other.id)));
}

TEST_F(MidiSelectedEventsTest, AMenuButtonActsOnlyOnTheNotesStillThereWhenTheChoiceComes)
{
    // A menu runs the message loop: here the undo of a picked note's drawing
    // comes in while it is open. The choice then acts on the notes left.
    struct Case
    {
        const char* button;
        int choice;
    };
    const int quarterBeat = QuantisationType::getAllTypeNames().indexOf("1/4 beat");
    // The choices are raw menu ids. For quantise, 100 is the base for note starts and the grid's
    // position is added to it.
    const Case cases[] = { { "mirror<p>", 1 }, { "equalise<p>", 2 }, { "quantise<p>", 100 + quarterBeat } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.button);
        list().clear(nullptr);
        um().clearUndoHistory();
        auto* low = addNote(60, 0.3, 1.0, 40);
        auto* high = addNote(64, 2.3, 1.0, 80);
        um().beginNewTransaction({});
        const MidiNote drawn(67, 4.3, 1.0, 120);
        list().addNote(drawn, &um());
        auto& object = pick({ low, high, list().getNoteWithId(drawn.id) });
        ASSERT_EQ(object.getNumSelectedNotes(), 3);

        // The hook stands in for the open menu and returns the chosen id. The undo runs inside it,
        // after the button has been pressed but before the choice is known. It uses EXPECT because
        // an ASSERT cannot be used in a function that returns a value.
        PopupMenu::setShowHook([&](const PopupMenu&) {
            EXPECT_TRUE(um().undo());
            return c.choice;
        });
        object.setPropertyValue(c.button, {});
        // The hook refers to local variables by reference and must be taken off before they go out
        // of scope.
        PopupMenu::setShowHook(nullptr);

        EXPECT_EQ(list().getNoteWithId(drawn.id), nullptr);
        // Two notes left means that the choice neither brought the undone note back nor removed
        // either of the others.
        EXPECT_EQ(list().getNumNotes(), 2);
    }
}
