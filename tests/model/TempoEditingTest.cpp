/*
 * Tests how tempo settings in an edit are changed, moved, inserted and deleted, and what that does
 * to clips, marks, the cursor and undo. A test builds an edit from TEMPO elements, acts on its
 * tempo sequence or on one setting, then reads back values by index. Passing an undo manager
 * records the change, while nullptr applies it silently. Expected times follow from beats: one
 * beat lasts 0.5 s at 120 bpm and 1 s at 60.
 */
#include "library/core/UndoManager.h"
#include "library/gui/AlertWindow.h"
#include "model/TempoCommands.h"
#include "model/TimeCodeGridIterator.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <cmath>
#include <string>

using namespace VOKA;
using namespace edittest;

namespace
{
class TempoEditingTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    // The remap switch is static, so it outlives a test. Its value is captured when the fixture is
    // built, before the test body can change it, and TearDown puts it back so that one test's
    // choice does not leak into the next.
    bool remapBefore = TempoSequence::isRemapOnTempo();

    void TearDown() override { TempoSequence::setRemapOnTempo(remapBefore); }

    /** An edit of two tracks with the given TEMPO elements. */
    std::unique_ptr<Edit> makeTempoEdit(const std::string& tempos)
    {
        const std::string text = "<EDIT><TEMPOSEQUENCE>" + tempos + "</TEMPOSEQUENCE><TRACK/><TRACK/></EDIT>";
        auto edit = makeEdit(text.c_str());
        pump.advance(300);
        return edit;
    }

    // std::to_string writes a double with six decimals, so 120 becomes "120.000000" and anything
    // finer in a bpm is lost before the edit reads it.
    static std::string tempo(int startBeat, double bpm, int numerator = 4, int denominator = 4)
    {
        return "<TEMPO startBeat=\"" + std::to_string(startBeat) + "\" bpm=\"" + std::to_string(bpm) + "\" numerator=\""
               + std::to_string(numerator) + "\" denominator=\"" + std::to_string(denominator) + "\"/>";
    }
};
} // namespace

TEST_F(TempoEditingTest, BpmIsLimitedAndTheSameValuesRecordNothing)
{
    auto edit = makeTempoEdit(tempo(0, 120));
    auto& um = edit->getUndoManager();
    auto* s = edit->getTempoSequence().getTempo(0);

    s->set(0, 350.0, 4, 4, false, false, &um, false);
    EXPECT_EQ(s->bpm, 300.0);
    EXPECT_TRUE(edit->hasChangedSinceSaved());

    // Opening a new transaction first makes the count meaningful: a command recorded by mistake
    // below would otherwise join the earlier transaction and leave the number unchanged.
    um.beginNewTransaction(String());
    const int transactions = um.getNumTransactions();
    s->set(0, 300.0, 4, 4, false, false, &um, false);
    // 400 is limited to 300, which the setting already holds, so this counts as no change. The
    // comparison therefore has to use the limited value, not the one passed in.
    s->setBpm(400.0, &um);
    EXPECT_EQ(um.getNumTransactions(), transactions);

    // The first set is the only recorded step, so a single undo goes from 300 back to 120 and
    // empties the history.
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(edit->getTempoSequence().getTempo(0)->bpm, 120.0);
    EXPECT_FALSE(um.canUndo());

    s->set(0, 10.0, 4, 4, false, false, nullptr, false);
    EXPECT_EQ(s->bpm, 20.0);
    // NaN fails every ordered comparison, so a plain range check can let it through. The bpm must
    // still read 20, which is both the value held before and the lower limit.
    s->set(0, std::nan(""), 4, 4, false, false, nullptr, false);
    EXPECT_EQ(s->bpm, 20.0);
}

TEST_F(TempoEditingTest, TheOnlySettingCannotBeRemoved)
{
    auto edit = makeTempoEdit(tempo(0, 120));
    auto& sequence = edit->getTempoSequence();
    // Removal is tried with an undo manager, without one, and through the setting itself. Each
    // must leave the setting in place and record nothing.
    sequence.removeTempo(0, &edit->getUndoManager(), false);
    sequence.removeTempo(0, nullptr, true);
    edit->getTempoSequence().getTempo(0)->removeFromSequence();
    EXPECT_EQ(sequence.getNumTempos(), 1);
    EXPECT_FALSE(edit->getUndoManager().canUndo());

    // nor does a delete command remove it when replayed
    DeleteTempoCommand command(edit.get(), 0);
    // perform reports failure because nothing was deleted, and undo then fails too, as there is no
    // setting to put back.
    EXPECT_FALSE(command.perform());
    EXPECT_FALSE(command.undo());
}

TEST_F(TempoEditingTest, MovingAStartStaysBetweenItsNeighbours)
{
    struct Case
    {
        int next, start, delta, expected;
    };
    // The setting before the moved one is at beat 4, so the allowed range is 5 to next - 1. With
    // next at 10, 5 + 10 = 15 is cut to 9 and 7 - 10 = -3 is raised to 5. With next at 6, beat 5
    // is the only place left.
    const Case cases[] = {
        { 6, 5, 3, 5 }, { 6, 5, -3, 5 }, { 10, 5, 3, 8 }, { 10, 5, 10, 9 }, { 10, 7, -10, 5 }, { 10, 7, 0, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + " by " + std::to_string(c.delta));
        auto edit = makeTempoEdit(tempo(0, 120) + tempo(4, 100) + tempo(c.start, 90) + tempo(c.next, 80));
        edit->getTempoSequence().moveTempoStart(2, c.delta, &edit->getUndoManager());
        EXPECT_EQ(edit->getTempoSequence().getTempo(2)->startBeat, c.expected);
        // A move that ends where it began must not leave an empty undo step.
        EXPECT_EQ(edit->getUndoManager().canUndo(), c.expected != c.start);
    }

    // the first setting never moves; the last may go up to the cap
    auto edit = makeTempoEdit(tempo(0, 120) + tempo(4, 100));
    auto& sequence = edit->getTempoSequence();
    sequence.moveTempoStart(0, 3, nullptr);
    EXPECT_EQ(sequence.getTempo(0)->startBeat, 0);
    sequence.moveTempoStart(1, 1000, nullptr);
    EXPECT_EQ(sequence.getTempo(1)->startBeat, 1004);
    // 1004 - 2000 is negative, so the start stops at beat 1, one beat after the first setting.
    sequence.moveTempoStart(1, -2000, nullptr);
    EXPECT_EQ(sequence.getTempo(1)->startBeat, 1);
}

namespace
{
struct RemapFixture
{
    Clip* wave = nullptr;
    Clip* midi = nullptr;
};

// Fills the edit with one of each thing a remap has to move. The returned pointers are borrowed,
// so they are good only as long as the edit keeps those clips.
RemapFixture addRemapClips(Edit& edit)
{
    RemapFixture f;
    f.wave = addClip(*edit.getTrack(0), 2.0, 1.0, "wave");
    f.midi = addClip(*edit.getTrack(1), 4.0, 2.0, "midi", 0.5);
    edit.updateLength();
    edit.setMarkIn(1.0);
    edit.setMarkOut(3.0);
    edit.setCursorPosition(2.0, false);
    edit.setMarker(0, 5.0);
    return f;
}
} // namespace

TEST_F(TempoEditingTest, HalvingTheBpmWithRemappingDoublesEveryTimeAndOneUndoRestores)
{
    TempoSequence::setRemapOnTempo(true);
    auto edit = makeTempoEdit(tempo(0, 120));
    auto f = addRemapClips(*edit);
    auto& um = edit->getUndoManager();
    um.beginNewTransaction(String());

    edit->getTempoSequence().getTempo(0)->setBpm(60.0, &um);

    EXPECT_EQ(edit->getTempoSequence().getTempo(0)->bpm, 60.0);
    // 2 s at 120 bpm is beat 4, and beat 4 at 60 bpm falls at 4 s. The other positions follow the
    // same way, as does the midi clip's length: 2 s is 4 beats, which now take 4 s.
    EXPECT_DOUBLE_EQ(f.wave->getStart(), 4.0);
    EXPECT_DOUBLE_EQ(f.wave->getLength(), 1.0); // audio is not stretched
    EXPECT_DOUBLE_EQ(f.midi->getStart(), 8.0);
    EXPECT_DOUBLE_EQ(f.midi->getLength(), 4.0);
    EXPECT_DOUBLE_EQ(f.midi->getOffset(), 1.0);
    EXPECT_DOUBLE_EQ(edit->getMarkIn(), 2.0);
    EXPECT_DOUBLE_EQ(edit->getMarkOut(), 6.0);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 4.0);
    bool isSet = false;
    EXPECT_DOUBLE_EQ(edit->getMarker(0, isSet), 10.0);
    EXPECT_TRUE(isSet);
    // Marker 1 was never set, and remapping must not bring it into being.
    edit->getMarker(1, isSet);
    EXPECT_FALSE(isSet);

    // The clip pointers are read again after the undo, so undoing has to move the existing clips
    // back rather than replace them with new ones.
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(edit->getTempoSequence().getTempo(0)->bpm, 120.0);
    EXPECT_DOUBLE_EQ(f.wave->getStart(), 2.0);
    EXPECT_DOUBLE_EQ(f.midi->getStart(), 4.0);
    EXPECT_DOUBLE_EQ(f.midi->getLength(), 2.0);
    EXPECT_DOUBLE_EQ(f.midi->getOffset(), 0.5);
    EXPECT_FALSE(um.canUndo());
}

TEST_F(TempoEditingTest, WithoutRemappingClipsStayInSeconds)
{
    TempoSequence::setRemapOnTempo(false);
    auto edit = makeTempoEdit(tempo(0, 120));
    auto f = addRemapClips(*edit);

    edit->getTempoSequence().getTempo(0)->setBpm(60.0, &edit->getUndoManager());

    EXPECT_EQ(edit->getTempoSequence().getTempo(0)->bpm, 60.0);
    EXPECT_DOUBLE_EQ(f.wave->getStart(), 2.0);
    // The clip keeps its 4 s and so changes its musical place, from beat 8 at 120 bpm to beat 4 at
    // 60.
    EXPECT_DOUBLE_EQ(f.midi->getStart(), 4.0);
    EXPECT_DOUBLE_EQ(f.midi->getLength(), 2.0);
    EXPECT_DOUBLE_EQ(edit->getMarkOut(), 3.0);
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 2.0);
}

TEST_F(TempoEditingTest, InsertingAtATime)
{
    auto edit = makeTempoEdit(tempo(0, 120) + tempo(8, 60, 3, 4));
    auto& sequence = edit->getTempoSequence();
    auto& um = edit->getUndoManager();

    // onto an existing change: that one, and no undo step
    EXPECT_EQ(sequence.insertTempoAtTime(4.1, &um).get(), sequence.getTempo(1));
    // The second setting starts at 8 x 0.5 = 4 s, so 4.1 s is beat 8.1 and rounds onto it. A time
    // before zero resolves to the first setting.
    EXPECT_EQ(sequence.insertTempoAtTime(-7.0, &um).get(), sequence.getTempo(0));
    EXPECT_FALSE(um.canUndo());

    // beat 10 (5 s) copies the change in force there
    auto inserted = sequence.insertTempoAtTime(5.9, &um);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(sequence.getNumTempos(), 3);
    EXPECT_EQ(sequence.getTempo(2), inserted.get());
    // 5.9 s is 4 s for the first eight beats plus 1.9 beats at 60 bpm, which gives beat 9.9 and
    // rounds to 10.
    EXPECT_EQ(inserted->startBeat, 10);
    EXPECT_EQ(inserted->bpm, 60.0);
    EXPECT_EQ(inserted->numerator, 3);

    ASSERT_TRUE(um.undo());
    EXPECT_EQ(sequence.getNumTempos(), 2);
    ASSERT_TRUE(um.redo());
    EXPECT_EQ(sequence.getNumTempos(), 3);
    EXPECT_EQ(sequence.getTempo(2)->startBeat, 10);
}

TEST_F(TempoEditingTest, RedoingAnUndoneDeletionDeletesAgain)
{
    auto edit = makeTempoEdit(tempo(0, 120) + tempo(8, 90) + tempo(16, 60));
    auto& sequence = edit->getTempoSequence();
    auto& um = edit->getUndoManager();

    sequence.getTempo(1)->removeFromSequence();
    ASSERT_EQ(sequence.getNumTempos(), 2);
    // The later setting has moved down to index 1, so settings must be looked up again after a
    // deletion.
    EXPECT_EQ(sequence.getTempo(1)->bpm, 60.0);

    ASSERT_TRUE(um.undo());
    ASSERT_EQ(sequence.getNumTempos(), 3);
    EXPECT_EQ(sequence.getTempo(1)->bpm, 90.0);
    EXPECT_EQ(sequence.getTempo(1)->startBeat, 8);

    // the setting changed meanwhile: redo saves it afresh
    sequence.getTempo(1)->set(8, 95.0, 4, 4, false, false, nullptr, false);
    // The 95 bpm was set without an undo manager because recording a new step would discard the
    // redo needed here. The undo that follows must bring back 95, not the 90 saved by the first
    // deletion.
    ASSERT_TRUE(um.redo());
    ASSERT_EQ(sequence.getNumTempos(), 2);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(sequence.getTempo(1)->bpm, 95.0);
}

TEST_F(TempoEditingTest, DeletingAllChangesKeepsClipsAtTheirBars)
{
    TempoSequence::setRemapOnTempo(false); // the range removal remaps whatever the switch says
    auto edit = makeTempoEdit(tempo(0, 120) + tempo(8, 60) + tempo(12, 90));
    auto& sequence = edit->getTempoSequence();

    // bar 4 (beat 12): 8 beats at 120 and 4 at 60
    auto* clip = addClip(*edit->getTrack(0), 8.0, 1.0, "midi");
    ASSERT_DOUBLE_EQ(sequence.timeToBeats(8.0), 12.0);

    // The range starts at 0, where the first setting lies, yet that one is kept because a sequence
    // needs at least one.
    sequence.removeTemposBetween(0.0, 86400.0, &edit->getUndoManager());
    ASSERT_EQ(sequence.getNumTempos(), 1);
    EXPECT_EQ(sequence.getTempo(0)->bpm, 120.0);
    // Beat 12 at 120 bpm is 12 x 0.5 = 6 s. The clip's end is remapped as well: 9 s was beat 13.5,
    // now 6.75 s, which leaves a length of 0.75 s.
    EXPECT_DOUBLE_EQ(clip->getStart(), 6.0);
    EXPECT_DOUBLE_EQ(clip->getLength(), 0.75); // a second at 90 bpm is a beat and a half

    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(sequence.getNumTempos(), 3);
    EXPECT_DOUBLE_EQ(clip->getStart(), 8.0);
}

TEST_F(TempoEditingTest, ZeroOrNegativeSignaturesNeverReachTheTimes)
{
    auto edit = makeTempoEdit(tempo(0, 120) + tempo(8, 90));
    auto& sequence = edit->getTempoSequence();
    auto* first = sequence.getTempo(0);

    // Texts with a zero, a negative number, no digits or no slash are refused whole, leaving 4/4
    // and no undo step.
    for (const char* text : { "4/0", "0/4", "-3/4", "3/-4", "x/y", "44" })
    {
        SCOPED_TRACE(text);
        first->setTimeSignatureText(text, &edit->getUndoManager());
        EXPECT_EQ(first->numerator, 4);
        EXPECT_EQ(first->denominator, 4);
    }
    EXPECT_FALSE(edit->getUndoManager().canUndo());

    // the setter itself limits what it is given, as the reader does
    first->set(0, 120.0, 0, 0, false, false, nullptr, false);
    // Unlike the text route, the setter brings numbers into range: the numerator into 1 to 32 and
    // the denominator into 1 to 64.
    EXPECT_EQ(first->numerator, 1);
    EXPECT_EQ(first->denominator, 1);
    first->set(0, 120.0, 99, 1000, false, false, &edit->getUndoManager(), false);
    EXPECT_EQ(first->numerator, 32);
    EXPECT_EQ(first->denominator, 64);
    first->set(0, 120.0, -4, -4, false, false, nullptr, false);

    // The conversions run on the signature left by the negative input just above. A zero divisor
    // slipping through would show up here as an infinity or NaN.
    for (double t : { 0.0, 1.0, 3.5, 10.0, 100.0 })
    {
        SCOPED_TRACE(t);
        EXPECT_TRUE(std::isfinite(sequence.timeToBeats(t)));
        EXPECT_TRUE(std::isfinite(sequence.beatsToTime(t)));
        int bar = 0;
        double beat = 0;
        sequence.timeToBarsBeats(t, bar, beat);
        EXPECT_TRUE(std::isfinite(beat));
        EXPECT_TRUE(std::isfinite(sequence.barsBeatsToTime(bar + 1, 0.0)));
    }

    TimeCodeGridIterator grid(*edit, 0.0);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(std::isfinite(grid.next()));
}

TEST_F(TempoEditingTest, ChangingATripletOrRampFlagIsUndoable)
{
    auto edit = makeTempoEdit(tempo(0, 120) + tempo(8, 60));
    auto* s = edit->getTempoSequence().getTempo(0);
    s->setPropertyValue("ramped tempo", "1");
    s->setPropertyValue("triplets", "1");
    EXPECT_EQ(s->ramped, 1);
    EXPECT_EQ(s->triplets, 1);
    EXPECT_EQ(s->getPropertyValue("ramped tempo"), "1");
    EXPECT_EQ(s->getPropertyValue("bpm"), "120");
    EXPECT_EQ(s->getPropertyValue("time signature"), "4/4");
    // An unknown property name comes back as its own text.
    EXPECT_EQ(s->getPropertyValue("colour"), "colour");

    // Both property changes went into one transaction of the edit's own undo manager, so one undo
    // clears both flags.
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(s->ramped, 0);
    EXPECT_EQ(s->triplets, 0);
}

//==============================================================================
TEST_F(TempoEditingTest, InsertingAtTheCursor)
{
    MainWindow window;
    auto edit = makeTempoEdit(tempo(0, 120));
    auto& sequence = edit->getTempoSequence();

    window.select(edit->getTrack(0), false);
    edit->setCursorPosition(2.1, false); // beat 4.2
    edit->insertTempoChangeAtCursor();
    ASSERT_EQ(sequence.getNumTempos(), 2);
    EXPECT_EQ(sequence.getTempo(1)->startBeat, 4);
    // The track selected earlier must be gone from the selection, replaced by the new tempo
    // setting.
    ASSERT_EQ(window.getNumSelected(), 1);
    EXPECT_EQ(window.getSelected(0), sequence.getTempo(1));
    EXPECT_TRUE(edit->getUndoManager().canUndo());

    // rounding onto the first change selects it, with no undo step
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(sequence.getNumTempos(), 1);
    // 0.2 s is beat 0.4, which rounds to 0, where a setting already exists.
    edit->setCursorPosition(0.2, false);
    edit->insertTempoChangeAtCursor();
    EXPECT_EQ(sequence.getNumTempos(), 1);
    ASSERT_EQ(window.getNumSelected(), 1);
    EXPECT_EQ(window.getSelected(0), sequence.getTempo(0));
    EXPECT_FALSE(edit->getUndoManager().canUndo());
    // The edit is declared after the window and so is destroyed first. Clearing the selection lets
    // the window let go of the tempo setting before that happens.
    window.deselectAll();
}

TEST_F(TempoEditingTest, NoMoreThan128Tempos)
{
    std::string tempos;
    for (int i = 0; i < 128; ++i)
        tempos += tempo(i * 2, 120);

    auto edit = makeTempoEdit(tempos);
    ASSERT_EQ(edit->getTempoSequence().getNumTempos(), 128);

    AlertWindow::clearScriptedAlertsShown();
    // The answer has to be queued before the insertion, which raises the alert.
    AlertWindow::queueScriptedButton("ok");
    // The last setting is at beat 254, or 127 s, so this position cannot round onto an existing
    // one and would need a 129th.
    edit->setCursorPosition(1000.0, false);
    edit->insertTempoChangeAtCursor();

    EXPECT_EQ(edit->getTempoSequence().getNumTempos(), 128);
    EXPECT_FALSE(edit->getUndoManager().canUndo());
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    const auto alert = AlertWindow::getScriptedAlertShown(0);
    EXPECT_EQ(alert.title, "Can't insert tempo");
    EXPECT_EQ(alert.message, "There are already too many tempos in this edit!");
    ASSERT_EQ(alert.buttonTexts.size(), 1);
    EXPECT_EQ(alert.buttonTexts[0], "ok");
    // The record of alerts is static, so it is emptied again for whichever test runs next.
    AlertWindow::clearScriptedAlertsShown();
}
