/*
 * Checks that changes to a clip's MidiList made through an UndoManager can be undone and redone
 * with nothing lost, event ids included. The fixture builds an edit with one MIDI clip holding a
 * few notes, controller events and a sysex event, all added without a manager so that the undo
 * history starts empty. The tests open a transaction, change the list, then compare text snapshots
 * of it across undo and redo. Others run command objects directly, to see them refuse a note that
 * has gone or to read their cost.
 */
#include "midi/MidiListCommands.h"

#include "library/core/UndoManager.h"
#include "library/core/XmlParser.h"
#include "midi/MidiClip.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/support/TestSelectables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
// Registered while statics are initialised, so it is in place before main() runs the tests.
// GoogleTest takes ownership of the environment, which is why nothing here deletes it.
auto* const commandsEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::SelectableEnvironment());

MidiMessage at(MidiMessage m, double time)
{
    m.setTimeStamp(time);
    return m;
}

/** Everything a command may change, the ids of every kind of event included. */
std::string stateOf(const MidiList& list)
{
    // Events are written in list order, so a changed order shows up as well as a changed value.
    // std::to_string prints six decimals, which hides smaller differences in beats. A sysex event
    // contributes its size and not its bytes, so a test that swaps one message for another needs a
    // different length to see the change.
    std::string s = std::string(list.getName().toCString()) + "/" + std::to_string(list.getChannel()) + "|";
    for (int i = 0; i < list.getNumNotes(); ++i)
    {
        const auto& n = *list.getNote(i);
        s += "n" + std::to_string(n.id) + ":" + std::to_string(n.noteNumber) + ":" + std::to_string(n.startBeat) + ":"
             + std::to_string(n.lengthInBeats) + ":" + std::to_string(n.velocity) + " ";
    }
    for (int i = 0; i < list.getNumControllerEvents(); ++i)
    {
        const auto& c = *list.getControllerEvent(i);
        s += "c" + std::to_string(c.id) + ":" + std::to_string(c.type) + ":" + std::to_string(c.beat) + ":"
             + std::to_string(c.value) + " ";
    }
    for (int i = 0; i < list.getNumSysexEvents(); ++i)
    {
        const auto& x = *list.getSysexEvent(i);
        s += "s" + std::to_string(x.id) + ":" + std::to_string(x.getBeat()) + ":"
             + std::to_string(x.message.getRawDataSize()) + " ";
    }
    return s;
}

struct MidiListCommandsTest : public ::testing::Test
{
    // Owns what the three pointers below refer to. They go stale when SetUp() replaces the edit,
    // so a pointer or an event taken from the list must not be carried over from one table case to
    // the next.
    std::unique_ptr<Edit> edit;
    MidiClip* clip = nullptr;
    MidiList* list = nullptr;
    UndoManager* um = nullptr;

    // GoogleTest calls this once for each test, and the table-driven tests call it again for each
    // case to start from a fresh edit. It therefore has to set every member anew.
    void SetUp() override
    {
        edit = std::make_unique<Edit>(MediaObjectPtr());
        XmlParser parser { String("<EDIT/>") };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        edit->restoreFromXml(*e);
        Track& track = *edit->getTrack(0);

        XmlElement clipElement("CLIP");
        clipElement.setAttribute("type", "midi");
        clipElement.setAttribute("start", 0.0);
        clipElement.setAttribute("length", 20.0);
        auto made = Clip::createFromXml(clipElement, nullptr, track.getMediaId().getProjectId());
        track.addClip(made.get());
        clip = dynamic_cast<MidiClip*>(made.get());
        ASSERT_NE(clip, nullptr);
        list = &clip->getMidiList();
        um = &edit->getUndoManager();

        list->setName("keys");
        // A null manager applies a change at once and records nothing, so this starting content
        // can't be undone by a test.
        list->addNote(MidiNote(60, 1.0, 1.0, 100), nullptr);
        list->addNote(MidiNote(62, 2.0, 1.0, 100), nullptr);
        list->addNote(MidiNote(64, 3.0, 1.0, 100), nullptr);
        list->insertControllerEvent(7, 1.0, 100 << 7, nullptr);
        list->insertControllerEvent(7, 3.0, 50 << 7, nullptr);
        list->addSysexEvent(MidiMessage(0xF0, 0xF7, 2.0), nullptr);
        // Tests that expect canUndo() to be false, or a single undo to empty the history, rely on
        // this clean start.
        um->clearUndoHistory();
    }

    // Starts a new undo step. Without it, changes made one after another would belong to the same
    // transaction and be undone together.
    void step() { um->beginNewTransaction(String()); }
};
} // namespace

// Each case makes one change in one transaction, then goes through undo, redo and undo. The second
// undo matters because it has to reverse what redo did, not what the first call did.
TEST_F(MidiListCommandsTest, EveryCommandPerformsUndoesAndRedoes)
{
    struct Case
    {
        const char* name;
        std::function<void(MidiList&, UndoManager*)> change;
    };
    const uint8 data[] = { 1, 2, 3 };
    const Case cases[] = {
        { "add note", [](MidiList& l, UndoManager* u) { l.addNote(MidiNote(70, 2.0, 0.5, 80), u); } },
        { "remove note", [](MidiList& l, UndoManager* u) { l.removeNote(l.getNote(1), u); } },
        { "move note", [](MidiList& l, UndoManager* u) { l.moveNote(l.getNote(0), 5.0, 2.0, u); } },
        { "note number", [](MidiList& l, UndoManager* u) { l.setNoteNumber(l.getNote(2), 30, u); } },
        { "velocity", [](MidiList& l, UndoManager* u) { l.setNoteVelocity(l.getNote(2), 3, u); } },
        { "add controller", [](MidiList& l, UndoManager* u) { l.insertControllerEvent(10, 1.0, 5 << 7, u); } },
        { "remove controller",
          [](MidiList& l, UndoManager* u) { l.removeControllerEvent(l.getControllerEvent(0), u); } },
        { "move controller",
          [](MidiList& l, UndoManager* u) { l.setControllerEvent(l.getControllerEvent(0), 4.0, 99, u); } },
        { "add sysex",
          [&data](MidiList& l, UndoManager* u) { l.addSysexEvent(at(MidiMessage::sysExMessage(data, 3), 1.0), u); } },
        { "remove sysex", [](MidiList& l, UndoManager* u) { l.removeSysexEvent(l.getSysexEvent(0), u); } },
        { "change sysex",
          [&data](MidiList& l, UndoManager* u) {
              l.setSysexMessage(l.getSysexEvent(0), at(MidiMessage::sysExMessage(data, 3), 6.0), u);
          } },
        { "move sysex", [](MidiList& l, UndoManager* u) { l.moveSysexEvent(l.getSysexEvent(0), 9.0, u); } },
        { "merge",
          [](MidiList& l, UndoManager* u) {
              // Two notes messages and a controller go in together with one call, so a single undo
              // has to take out both kinds of event.
              MidiMessageSequence s;
              s.addEvent(at(MidiMessage::noteOn(1, 72, (uint8) 90), 0.25));
              s.addEvent(at(MidiMessage::noteOff(1, 72), 1.0));
              s.addEvent(at(MidiMessage::controllerEvent(1, 1, 3), 0.5));
              l.addSequence(s, nullptr, 0.0, u, true);
          } },
        { "clear", [](MidiList& l, UndoManager* u) { l.clear(u); } },
        { "trim", [](MidiList& l, UndoManager* u) { l.trimToRange(1.5, 3.5, u); } },
        { "move all", [](MidiList& l, UndoManager* u) { l.moveAllBeatsBy(1.5, u); } },
    };

    for (const auto& c : cases)
    {
        SetUp();
        const std::string before = stateOf(*list);
        step();
        c.change(*list, um);
        const std::string after = stateOf(*list);
        // A case that changed nothing would prove nothing about undo, so the change has to show in
        // the snapshot.
        EXPECT_NE(after, before) << c.name;

        ASSERT_TRUE(um->undo()) << c.name;
        EXPECT_EQ(stateOf(*list), before) << c.name;
        ASSERT_TRUE(um->redo()) << c.name;
        EXPECT_EQ(stateOf(*list), after) << c.name;
        ASSERT_TRUE(um->undo()) << c.name;
        EXPECT_EQ(stateOf(*list), before) << c.name;
    }
}

// A list that belongs to no clip accepts changes made with a null manager, but ignores those that
// come with one. The second note isn't added, the first isn't removed and the sysex call returns
// null, so one note remains and the manager has nothing to undo.
TEST_F(MidiListCommandsTest, AListWithoutAClipPerformsNothing)
{
    MidiList freeStanding(1);
    freeStanding.addNote(MidiNote(60, 1.0, 1.0, 100), nullptr);
    freeStanding.addNote(MidiNote(61, 1.0, 1.0, 100), um);
    freeStanding.removeNote(freeStanding.getNote(0), um);
    EXPECT_EQ(freeStanding.addSysexEvent(MidiMessage(0xF0, 0xF7), um), nullptr);
    EXPECT_EQ(freeStanding.getNumNotes(), 1);
    EXPECT_EQ(freeStanding.getNumSysexEvents(), 0);
    EXPECT_FALSE(um->canUndo());
}

TEST_F(MidiListCommandsTest, ARestoredNoteIsTheSameNote)
{
    MidiNote* n = list->getNote(1);
    // Copied now because the note is about to be removed; from there on it is looked up by id and
    // not through the pointer.
    const int id = n->id;
    step();
    list->removeNote(n, um);
    ASSERT_TRUE(um->undo());
    ASSERT_NE(list->getNoteWithId(id), nullptr);

    // another note in front of it moves it to another index
    list->addNote(MidiNote(40, 0.5, 1.0, 100), nullptr);
    // The extra note was added without a manager, so the redo is still available. The notes are
    // now 40, 60, 62 and 64, and the removed one has moved from index 1 to 2. Redo must go by id:
    // using the old index would take out 60 instead of 62.
    ASSERT_TRUE(um->redo());
    EXPECT_EQ(list->getNoteWithId(id), nullptr);
    EXPECT_EQ(list->getNumNotes(), 3);
    EXPECT_EQ(list->getNote(0)->noteNumber, 40);
}

TEST_F(MidiListCommandsTest, ARemovalWhoseNoteHasGoneChangesNothing)
{
    MidiNote* n = list->getNote(1);
    RemoveNoteMidiListCommand command(*list, *n, 1);
    list->removeNote(n, nullptr);
    const std::string before = stateOf(*list);
    EXPECT_FALSE(command.perform());
    EXPECT_EQ(stateOf(*list), before);

    // Index 40 lies far past the end of the list, and the note is removed before the command runs.
    // It has to fail cleanly on both counts, without using the index.
    RemoveNoteMidiListCommand outside(*list, *list->getNote(0), 40);
    list->removeNote(list->getNote(0), nullptr);
    EXPECT_FALSE(outside.perform());
}

TEST_F(MidiListCommandsTest, MergeCostsAndUndoRestoresEverything)
{
    list->clear(nullptr);
    for (int i = 0; i < 100; ++i)
        list->addNote(MidiNote(60, i, 0.5, 100), nullptr);
    list->setName("before");
    const std::string before = stateOf(*list);

    MidiMessageSequence s;
    for (int i = 0; i < 200; ++i)
    {
        s.addEvent(at(MidiMessage::noteOn(1, 50, (uint8) 90), i));
        s.addEvent(at(MidiMessage::noteOff(1, 50), i + 0.5));
    }
    MergeFromMidiSequenceCommand command(*list, s, nullptr, 0.0, false);
    ASSERT_TRUE(command.perform());
    EXPECT_EQ(command.getCostUnits(), 175);
    EXPECT_EQ(list->getNumNotes(), 300);
    // The snapshot includes the list's name, so undo has to bring back the name as well as the 100
    // original notes.
    ASSERT_TRUE(command.undo());
    EXPECT_EQ(stateOf(*list), before);

    MidiMessageSequence huge;
    // The mask keeps controller values within 0 to 127; event 128, for instance, gets value 0
    // again.
    for (int i = 0; i < 5000; ++i)
        huge.addEvent(at(MidiMessage::controllerEvent(1, 1, i & 0x7f), i));
    MergeFromMidiSequenceCommand big(*list, huge, nullptr, 0.0, false);
    ASSERT_TRUE(big.perform());
    EXPECT_EQ(big.getCostUnits(), 1000);

    // a recording merged with the edit's undo manager is one step
    list->clear(nullptr);
    list->setName("take");
    const std::string empty = stateOf(*list);
    step();
    // The commands above were performed directly and the list was cleared without a manager, so
    // the history is still empty here. One undo must therefore remove all 200 notes and leave
    // nothing more to undo.
    list->addSequence(s, edit.get(), 0.0, um, false);
    EXPECT_EQ(list->getNumNotes(), 200);
    ASSERT_TRUE(um->undo());
    EXPECT_EQ(stateOf(*list), empty);
    EXPECT_FALSE(um->canUndo());
}

TEST_F(MidiListCommandsTest, AnEventPutBackByUndoOrRedoKeepsItsIdSoLaterStepsFindIt)
{
    // one step draws the event, the next changes it; then rounds of undo,
    // undo, redo, redo, which must each give back the same events, ids and all
    struct Case
    {
        const char* name;
        std::function<int(MidiList&, UndoManager*)> draw; // the drawn event's id
        std::function<void(MidiList&, int, UndoManager*)> change;
    };
    // The second message is shorter on purpose: snapshots compare sysex sizes, so a message of
    // equal length would look unchanged.
    const uint8 data[] = { 1, 2, 3 }, other[] = { 4, 5 };
    // The id comes from the local note, so this works because the list stores the note under the
    // id it was given. The controller version relies on the same rule.
    auto drawNote = [](MidiList& l, UndoManager* u) {
        const MidiNote n(70, 4.0, 0.5, 80);
        l.addNote(n, u);
        return n.id;
    };
    auto drawController = [](MidiList& l, UndoManager* u) {
        const MidiControllerEvent c(4.0, 10, 5 << 7);
        l.addControllerEvent(c, u);
        return c.id;
    };
    auto drawSysex = [&data](MidiList& l, UndoManager* u) {
        auto* added = l.addSysexEvent(at(MidiMessage::sysExMessage(data, 3), 4.0), u);
        // The id -1 stands for a sysex event that was not added, since addSysexEvent() can return
        // null.
        return added != nullptr ? added->id : -1;
    };
    const Case cases[] = {
        { "note moved", drawNote,
          [](MidiList& l, int id, UndoManager* u) { l.moveNote(l.getNoteWithId(id), 6.0, 1.0, u); } },
        { "note changed", drawNote,
          [](MidiList& l, int id, UndoManager* u) { l.setNoteVelocity(l.getNoteWithId(id), 3, u); } },
        { "note removed", drawNote, [](MidiList& l, int id, UndoManager* u) { l.removeNote(l.getNoteWithId(id), u); } },
        { "controller moved", drawController,
          [](MidiList& l, int id, UndoManager* u) {
              // Moves the event and keeps its value at 5 << 7 = 640; the next case keeps beat 4.0
              // and changes the value alone.
              l.setControllerEvent(l.getControllerEventWithId(id), 6.0, 5 << 7, u);
          } },
        { "controller changed", drawController,
          [](MidiList& l, int id, UndoManager* u) {
              l.setControllerEvent(l.getControllerEventWithId(id), 4.0, 99, u);
          } },
        { "controller removed", drawController,
          [](MidiList& l, int id, UndoManager* u) { l.removeControllerEvent(l.getControllerEventWithId(id), u); } },
        { "sysex moved", drawSysex,
          [](MidiList& l, int id, UndoManager* u) { l.moveSysexEvent(l.getSysexEventWithId(id), 6.0, u); } },
        { "sysex changed", drawSysex,
          [&other](MidiList& l, int id, UndoManager* u) {
              l.setSysexMessage(l.getSysexEventWithId(id), at(MidiMessage::sysExMessage(other, 2), 4.0), u);
          } },
        { "sysex removed", drawSysex,
          [](MidiList& l, int id, UndoManager* u) { l.removeSysexEvent(l.getSysexEventWithId(id), u); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string before = stateOf(*list);
        step();
        const int id = c.draw(*list, um);
        const std::string drawn = stateOf(*list);
        step();
        c.change(*list, id, um);
        const std::string after = stateOf(*list);
        ASSERT_NE(after, drawn);

        // Undoing the draw takes the event out, and redoing it puts one back that the later change
        // must find by its id. A new id would make that second redo miss its target. The second
        // round repeats this with events that have already been restored once.
        for (int round = 1; round <= 2; ++round)
        {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(um->undo());
            EXPECT_EQ(stateOf(*list), drawn);
            ASSERT_TRUE(um->undo());
            EXPECT_EQ(stateOf(*list), before);
            ASSERT_TRUE(um->redo());
            EXPECT_EQ(stateOf(*list), drawn);
            ASSERT_TRUE(um->redo());
            EXPECT_EQ(stateOf(*list), after);
            EXPECT_TRUE(um->canUndo());
            EXPECT_FALSE(um->canRedo());
        }
    }
}

// Setting a note to the values it already has must not leave an undo step behind, even though a
// transaction was opened for it.
TEST_F(MidiListCommandsTest, UnchangedNotesMakeNoCommand)
{
    MidiNote* n = list->getNote(0);
    step();
    list->moveNote(n, n->startBeat, n->lengthInBeats, um);
    list->setNoteNumber(n, n->noteNumber, um);
    list->setNoteVelocity(n, n->velocity, um);
    EXPECT_FALSE(um->canUndo());
}

TEST_F(MidiListCommandsTest, ClearingWithAManagerKeepsTheName)
{
    step();
    // Clearing empties the events but leaves the name alone, and undo then brings the events back.
    list->clear(um);
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(list->getName(), String("keys"));
    ASSERT_TRUE(um->undo());
    EXPECT_EQ(list->getNumNotes(), 3);
    EXPECT_EQ(list->getNumSysexEvents(), 1);
}

TEST_F(MidiListCommandsTest, ProgramNamesComeFromTheClipsTrack)
{
    const MidiControllerEvent program(0.0, MidiControllerEvent::programChangeType, 0);
    // The number shown counts from 1 while the lookup counts from 0, so value 0 reads as "1 - "
    // followed by the track's name for program 0.
    EXPECT_EQ(MidiList::getControllerEventDescription(program, clip), "1 - " + clip->getTrack()->getProgramName(0));
}
