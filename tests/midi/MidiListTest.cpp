/*
 * Exercises MidiList as a container in memory: notes, controller events and system exclusive
 * events, each kind held in beat order on its own. The tests add, move, trim, scale and copy
 * events and then read the list back by index. Order and identity are mostly checked through event
 * ids, which a list keeps when it takes in an event or is copied, and which addFrom() renews. The
 * last two tests cover the text shown for controller events and the check for complete system
 * exclusive messages.
 */
#include "midi/MidiList.h"

#include "tests/support/TestSelectables.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VOKA;

namespace
{
// The variable exists so that the call runs during static initialisation, before the tests start.
// GoogleTest takes ownership of the environment, so it must not be deleted here, and its set-up
// applies to the whole test program.
auto* const midiListEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::SelectableEnvironment());

// Ids in list order show where an event landed even among events on the same beat, which comparing
// beats could not.
std::vector<int> noteIds(const MidiList& list)
{
    std::vector<int> ids;
    for (int i = 0; i < list.getNumNotes(); ++i)
        ids.push_back(list.getNote(i)->id);
    return ids;
}

std::vector<int> controllerIds(const MidiList& list)
{
    std::vector<int> ids;
    for (int i = 0; i < list.getNumControllerEvents(); ++i)
        ids.push_back(list.getControllerEvent(i)->id);
    return ids;
}

// Equal beats count as sorted, and a list with fewer than two events of a kind passes. The three
// kinds are not compared with each other.
bool sorted(const MidiList& list)
{
    for (int i = 1; i < list.getNumNotes(); ++i)
        if (list.getNote(i)->startBeat < list.getNote(i - 1)->startBeat)
            return false;
    for (int i = 1; i < list.getNumControllerEvents(); ++i)
        if (list.getControllerEvent(i)->beat < list.getControllerEvent(i - 1)->beat)
            return false;
    for (int i = 1; i < list.getNumSysexEvents(); ++i)
        if (list.getSysexEvent(i)->getBeat() < list.getSysexEvent(i - 1)->getBeat())
            return false;
    return true;
}
} // namespace

TEST(MidiListTest, NewEventsGoBeforeEqualNotesAndAfterEqualControllers)
{
    MidiList list(1);
    const MidiNote a(60, 2.0, 1.0, 100), b(62, 2.0, 1.0, 100), early(40, 1.0, 1.0, 100), added(64, 2.0, 0.5, 90);
    list.addNote(early, nullptr);
    list.addNote(a, nullptr);
    list.addNote(b, nullptr);
    list.addNote(added, nullptr);
    // Each note goes in front of those already on its beat: a, then b before a, then added before
    // b. The result is the reverse of the order of adding.
    EXPECT_EQ(noteIds(list), (std::vector<int> { early.id, added.id, b.id, a.id }));

    const MidiControllerEvent c1(3.0, 7, 100 << 7), c2(3.0, 10, 64 << 7), c0(1.0, 7, 1 << 7), addedC(3.0, 11, 5 << 7);
    list.addControllerEvent(c1, nullptr);
    list.addControllerEvent(c2, nullptr);
    list.addControllerEvent(c0, nullptr);
    list.addControllerEvent(addedC, nullptr);
    // Controllers on beat 3.0 stay in the order of adding, and c0 moves to the front because it is
    // earlier.
    EXPECT_EQ(controllerIds(list), (std::vector<int> { c0.id, c1.id, c2.id, addedC.id }));
}

TEST(MidiListTest, NoteAndControllerSettersClampAndKeepOrder)
{
    MidiList list(1);
    list.addNote(MidiNote(60, 1.0, 1.0, 100), nullptr);
    list.addNote(MidiNote(61, 2.0, 1.0, 100), nullptr);
    list.addNote(MidiNote(62, 3.0, 1.0, 100), nullptr);
    // The pointer is used throughout the test: a move changes the note's place in the list but
    // keeps the same object.
    MidiNote* n = list.getNote(0);

    struct MoveCase
    {
        double start, length, expectedStart, expectedLength;
    };
    // A length of 0 or less is raised to the minimum. A negative start becomes 0 and keeps its
    // full length, so the note from -3.0 with length 2.0 is moved and not cut.
    const MoveCase moves[] = {
        { 2.5, 0.0, 2.5, MidiList::minimumNoteLength },
        { -3.0, 2.0, 0.0, 2.0 },
        { 5.0, -1.0, 5.0, MidiList::minimumNoteLength },
    };
    for (const auto& m : moves)
    {
        // The moves build on each other. The note goes between the others at 2.5, then to the
        // front, then behind both, so it ends at index 2.
        list.moveNote(n, m.start, m.length, nullptr);
        EXPECT_EQ(n->startBeat, m.expectedStart);
        EXPECT_EQ(n->lengthInBeats, m.expectedLength);
        EXPECT_TRUE(sorted(list));
    }
    EXPECT_EQ(list.getNote(2), n);

    list.setNoteNumber(n, 200, nullptr);
    EXPECT_EQ(n->noteNumber, 127);
    list.setNoteNumber(n, -4, nullptr);
    EXPECT_EQ(n->noteNumber, 0);
    list.setNoteVelocity(n, -5, nullptr);
    EXPECT_EQ(n->velocity, 0);
    list.setNoteVelocity(n, 300, nullptr);
    EXPECT_EQ(n->velocity, 127);

    list.insertControllerEvent(7, 1.0, 0, nullptr);
    list.insertControllerEvent(7, 2.0, 0, nullptr);
    auto* c = list.getControllerEvent(0);
    list.setControllerEvent(c, 4.0, 20000, nullptr);
    // Controller values are limited to 14 bits, 0 to 16383, whereas note numbers and velocities
    // stop at 127.
    EXPECT_EQ(c->value, 16383);
    // Going from beat 1.0 to 4.0 takes the event past the one at 2.0, so the same object is now at
    // index 1.
    EXPECT_EQ(list.getControllerEvent(1), c);
    list.setControllerEvent(c, -1.0, -7, nullptr);
    EXPECT_EQ(c->value, 0);
    EXPECT_EQ(c->beat, 0.0);
    EXPECT_EQ(list.getControllerEvent(0), c);

    // null events are ignored everywhere
    list.moveNote(nullptr, 1.0, 1.0, nullptr);
    list.removeNote(nullptr, nullptr);
    list.setControllerEvent(nullptr, 1.0, 1, nullptr);
    list.removeSysexEvent(nullptr, nullptr);
    EXPECT_EQ(list.getNumNotes(), 3);
}

TEST(MidiListTest, ControllerValuesInForce)
{
    MidiList list(1);
    // Changes the value in force at a beat instead of adding an event there. With no earlier event
    // of this type, a new one is made at beat 0.0 and not at 5.0.
    list.setControllerValueAt(7, 5.0, 100 << 7, nullptr);
    ASSERT_EQ(list.getNumControllerEvents(), 1);
    EXPECT_EQ(list.getControllerEvent(0)->beat, 0.0); // nothing in force: from the start

    list.insertControllerEvent(7, 4.0, 50 << 7, nullptr);
    list.insertControllerEvent(10, 2.0, 1 << 7, nullptr);
    // The event in force at 6.0 is the one at 4.0, so that one takes the new value and no event
    // appears at 6.0.
    list.setControllerValueAt(7, 6.0, 60 << 7, nullptr);
    EXPECT_EQ(list.getControllerEventAt(6.0, 7)->beat, 4.0);
    EXPECT_EQ(list.getControllerEventAt(6.0, 7)->value, 60 << 7);

    EXPECT_EQ(list.getNextControllerEvent(1.0, 7)->beat, 4.0);
    // The search is for a later event, so one exactly on the given beat does not count.
    EXPECT_EQ(list.getNextControllerEvent(4.0, 7), nullptr);
    EXPECT_EQ(list.getNextControllerEvent(1.0, 10), nullptr); // none in force, though one follows
    EXPECT_EQ(list.getControllerEventAt(1.0, 10), nullptr);
    EXPECT_TRUE(list.containsControllerType(10));
    EXPECT_FALSE(list.containsControllerType(11));

    // The end of the range is excluded: the event at 0.0 goes and the one at 4.0 stays. Controller
    // 10 at beat 2.0 lies inside the range but is of another type, so two events remain.
    list.removeControllerEventsInRange(7, 0.0, 4.0, nullptr);
    ASSERT_EQ(list.getNumControllerEvents(), 2);
    EXPECT_EQ(list.getControllerEventAt(10.0, 7)->beat, 4.0);
}

TEST(MidiListTest, FirstAndLastBeats)
{
    MidiList list(1);
    // For an empty list the first beat is larger than the last, so code that takes the difference
    // as a length has to check for an empty list first.
    EXPECT_EQ(list.getFirstBeat(), 86400.0);
    EXPECT_EQ(list.getLastBeat(), 0.0);

    list.addNote(MidiNote(60, 1.0, 10.0, 100), nullptr);
    list.addNote(MidiNote(60, 2.0, 1.0, 100), nullptr);
    list.insertControllerEvent(7, 0.5, 0, nullptr);
    EXPECT_EQ(list.getFirstBeat(), 0.5);
    // The second note ends at 2.0 + 1.0 = 3.0, although the first one sounds until 11.0.
    EXPECT_EQ(list.getLastBeat(), 3.0); // the note that starts last, not the one that ends last

    uint8 data[] = { 1, 2 };
    auto m = MidiMessage::sysExMessage(data, 2);
    m.setTimeStamp(7.0);
    list.addSysexEvent(m, nullptr);
    // The message's time stamp serves as its beat, so system exclusive events count towards the
    // end as well.
    EXPECT_EQ(list.getLastBeat(), 7.0);
}

TEST(MidiListTest, TrimToRange)
{
    MidiList list(1);
    list.addNote(MidiNote(60, 3.0, 2.0, 100), nullptr);
    list.addNote(MidiNote(61, 5.0, 1.0, 100), nullptr);
    // This note has 0.0005 of a beat before the end of the range, and the next one has 0.0005 left
    // after its start. Both are removed, so a remainder this short is dropped and not kept as a
    // sliver.
    list.addNote(MidiNote(62, 7.9995, 1.0005, 100), nullptr);
    list.addNote(MidiNote(63, 1.0, 3.0005, 100), nullptr);
    list.insertControllerEvent(7, 3.0, 0, nullptr);
    list.insertControllerEvent(7, 4.0, 0, nullptr);
    list.insertControllerEvent(7, 8.0, 0, nullptr);
    auto m = MidiMessage(0xF0, 0xF7, 9.0);
    list.addSysexEvent(m, nullptr);

    list.trimToRange(4.0, 8.0, nullptr);
    ASSERT_EQ(list.getNumNotes(), 2);
    EXPECT_EQ(list.getNote(0)->noteNumber, 60);
    // The note from 3.0 to 5.0 is cut at the front: it now starts at 4.0, and its length falls
    // from 2.0 to 1.0 so that its end stays put.
    EXPECT_EQ(list.getNote(0)->startBeat, 4.0);
    EXPECT_EQ(list.getNote(0)->lengthInBeats, 1.0);
    EXPECT_EQ(list.getNote(1)->noteNumber, 61);
    // The start of the range is included and its end is not, so of the events at 3.0, 4.0 and 8.0
    // just the middle one remains.
    ASSERT_EQ(list.getNumControllerEvents(), 1);
    EXPECT_EQ(list.getControllerEvent(0)->beat, 4.0);
    EXPECT_EQ(list.getNumSysexEvents(), 0);
}

TEST(MidiListTest, MovingAndScalingEverything)
{
    MidiList list(1);
    list.addNote(MidiNote(60, 1.0, 1.0, 100), nullptr);
    list.addNote(MidiNote(61, 2.0, 2.0, 100), nullptr);
    list.insertControllerEvent(7, 3.0, 0, nullptr);
    list.addSysexEvent(MidiMessage(0xF0, 0xF7, 4.0), nullptr);

    list.moveAllBeatsBy(2.0, nullptr);
    EXPECT_EQ(list.getNote(0)->startBeat, 3.0);
    EXPECT_EQ(list.getNote(1)->startBeat, 4.0);
    EXPECT_EQ(list.getControllerEvent(0)->beat, 5.0);
    EXPECT_EQ(list.getSysexEvent(0)->getBeat(), 6.0);

    // Scaling is measured from beat 0 and covers lengths too: the note at 4.0 with length 2.0
    // becomes one at 2.0 with length 1.0.
    list.scaleAllBeats(0.5, nullptr);
    EXPECT_EQ(list.getNote(1)->startBeat, 2.0);
    EXPECT_EQ(list.getNote(1)->lengthInBeats, 1.0);
    EXPECT_EQ(list.getSysexEvent(0)->getBeat(), 3.0);

    // Events are stopped at 0 one by one. The notes at 1.5 and 2.0 and the controller at 2.5 all
    // land there, so their spacing is lost and moving forward again would not restore it.
    list.moveAllBeatsBy(-10.0, nullptr); // nothing goes before the start
    EXPECT_EQ(list.getNote(0)->startBeat, 0.0);
    EXPECT_EQ(list.getControllerEvent(0)->beat, 0.0);
}

TEST(MidiListTest, ClearCopyAndAssignment)
{
    MidiList list(3);
    list.setName("lead");
    list.addNote(MidiNote(60, 1.0, 1.0, 100), nullptr);
    list.insertControllerEvent(7, 3.0, 0, nullptr);
    list.addSysexEvent(MidiMessage(0xF0, 0xF7, 4.0), nullptr);

    MidiList copy(list);
    EXPECT_EQ(copy.getName(), String("lead"));
    EXPECT_EQ(copy.getChannel(), 3);
    // A copied list keeps the ids of its events, so an id is not unique across lists.
    EXPECT_EQ(noteIds(copy), noteIds(list));
    EXPECT_EQ(controllerIds(copy), controllerIds(list));
    EXPECT_EQ(copy.getSysexEvent(0)->id, list.getSysexEvent(0)->id);
    EXPECT_EQ(copy.getOwnerClip(), nullptr);

    // Clearing also removes the name. The original is untouched, which shows that the two lists do
    // not share events.
    copy.clear(nullptr);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(copy.getName(), String());
    EXPECT_EQ(list.getNumNotes(), 1);
    EXPECT_EQ(list.getName(), String("lead"));

    copy = list;
    // Assigns the list to itself through a second name. An assignment that emptied its target
    // before copying would lose the events here.
    MidiList& same = copy;
    copy = same;
    EXPECT_EQ(noteIds(copy), noteIds(list));
    EXPECT_EQ(copy.getNumSysexEvents(), 1);

    // Channels are limited to 1 to 16.
    list.setChannel(0);
    EXPECT_EQ(list.getChannel(), 1);
    list.setChannel(17);
    EXPECT_EQ(list.getChannel(), 16);
}

TEST(MidiListTest, AddFromGivesEveryCopiedEventANewId)
{
    MidiList source(1);
    source.addNote(MidiNote(60, 1.0, 1.0, 100), nullptr);
    source.insertControllerEvent(7, 3.0, 5 << 7, nullptr);
    source.addSysexEvent(MidiMessage(0xF0, 0xF7, 4.0), nullptr);

    MidiList dest(source); // the same ids are already in use here
    dest.addFrom(source, nullptr);
    ASSERT_EQ(dest.getNumNotes(), 2);
    ASSERT_EQ(dest.getNumControllerEvents(), 2);
    ASSERT_EQ(dest.getNumSysexEvents(), 2);
    EXPECT_NE(dest.getNote(0)->id, dest.getNote(1)->id);
    EXPECT_NE(dest.getControllerEvent(0)->id, dest.getControllerEvent(1)->id);
    EXPECT_NE(dest.getSysexEvent(0)->id, dest.getSysexEvent(1)->id);
    EXPECT_EQ(dest.getControllerEvent(1)->value, 5 << 7);

    // Adding a list to itself has to be recognised, since it would otherwise grow while it is
    // being read.
    dest.addFrom(dest, nullptr); // nothing from itself
    EXPECT_EQ(dest.getNumNotes(), 2);
}

TEST(MidiListTest, Descriptions)
{
    struct Case
    {
        int type, value;
        const char* text;
    };
    // The pitch wheel is shown as its distance from 8192 in percent: 12288 is 4096 above, which is
    // +50%. 16383 is one step short of the full 8192 and rounds to +100%, and 8193 rounds to 0%
    // without a sign. Programs are counted from 1 in this text, so 0 reads "1 - ", while the other
    // values drop the seven low bits, as 33 << 7 gives 33.
    const Case cases[] = {
        { MidiControllerEvent::pitchWheelType, 16383, "pitch wheel: +100%" },
        { MidiControllerEvent::pitchWheelType, 0, "pitch wheel: -100%" },
        { MidiControllerEvent::pitchWheelType, 8192, "pitch wheel: 0%" },
        { MidiControllerEvent::pitchWheelType, 8193, "pitch wheel: 0%" },
        { MidiControllerEvent::pitchWheelType, 12288, "pitch wheel: +50%" },
        { MidiControllerEvent::aftertouchType, 33 << 7, "aftertouch - 33" },
        { MidiControllerEvent::programChangeType, 0, "1 - Acoustic Grand Piano" },
        { 0x1007, 9 << 7, "9" },
        { 3, 2 << 7, "Controller number 3 - 2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MidiList::getControllerEventDescription(MidiControllerEvent(0.0, c.type, c.value), nullptr),
                  String(c.text))
            << c.text;

    // "(coarse)" is dropped from the library's controller names
    const String volume = MidiList::getControllerEventDescription(MidiControllerEvent(0.0, 7, 100 << 7), nullptr);
    EXPECT_FALSE(volume.containsIgnoreCase("coarse")) << volume.toCString();
    // The exact name comes from the library, so the check is limited to the value at the end.
    EXPECT_TRUE(volume.contains(" - 100")) << volume.toCString();

    EXPECT_EQ(MidiList::getControllerTypeName(0x1001), String("Program change"));
    EXPECT_EQ(MidiList::getControllerTypeName(0x1003), String("Note Velocities"));
    // 500 is neither a controller number, which ends at 127, nor one of the special types from
    // 0x1000 up, so it has no name.
    EXPECT_EQ(MidiList::getControllerTypeName(500), String());
}

// A playable message starts with F0, ends with F7 and has data bytes below 0x80 in between. F0 F7
// with nothing between passes, F0 01 fails for want of its end, and the last case fails because
// the status byte 0x90 stands inside it.
TEST(MidiListTest, OnlyWholeSystemExclusiveMessagesArePlayable)
{
    const struct
    {
        std::vector<uint8> bytes;
        bool playable;
    } cases[] = {
        { { 0xF0, 0x7E, 0x01, 0xF7 }, true },
        { { 0xF0, 0xF7 }, true },
        { { 0xFD }, false },
        { { 0x90, 0x3C, 0x7F }, false },
        { { 0x00, 0x00 }, false },
        { { 0xF0, 0x01 }, false },
        { { 0xF0, 0x90, 0x3C, 0x7F, 0xF7 }, false },
    };
    for (const auto& c : cases)
    {
        MidiSysexEvent e(MidiMessage(c.bytes.data(), (int) c.bytes.size()));
        EXPECT_EQ(e.isPlayable(), c.playable);
    }
}
