/*
 * Checks a list of MIDI events kept in time order: adding, pairing notes, deleting, copying,
 * merging, sorting and filtering. The tests build sequences from small helpers and read them back
 * by index, so the expected indices follow from the event times. Links from a note-on to its
 * note-off exist after pairNoteOffs() has run and are not carried over to copies. Pairing can
 * insert events and deleting can remove two at once, so an index read earlier may no longer hold.
 */
#include "library/audio/MidiMessageSequence.h"

#include <gtest/gtest.h>

using VOKA::MidiMessage;
using VOKA::MidiMessageSequence;
using VOKA::uint8;

namespace
{

MidiMessage at(MidiMessage m, double time)
{
    m.setTimeStamp(time);
    return m;
}

// The velocity is above zero because a note-on with velocity 0 counts as a note-off. The cast
// selects the integer overload of noteOn() and not the float one.
MidiMessage on(int note, double time, int channel = 1)
{
    return at(MidiMessage::noteOn(channel, note, (uint8) 100), time);
}

MidiMessage off(int note, double time, int channel = 1) { return at(MidiMessage::noteOff(channel, note), time); }

} // namespace

TEST(MidiMessageSequenceTest, AddEventKeepsTimeOrderAndInsertionOrderOfEqualTimes)
{
    MidiMessageSequence s;
    s.addEvent(at(MidiMessage(0xF8), 1.0));
    s.addEvent(at(MidiMessage(0xFA), 0.5));
    s.addEvent(at(MidiMessage(0xFC), 1.0));
    // The second argument is added to the message's own time: 0.0 + 2.0 puts this event last.
    s.addEvent(at(MidiMessage(0xFE), 0.0), 2.0);

    ASSERT_EQ(s.getNumEvents(), 4);
    EXPECT_EQ(s.getEvent(0)->message.getRawData()[0], 0xFA);
    // 0xF8 and 0xFC are both at 1.0 and stay in the order in which they were added.
    EXPECT_EQ(s.getEvent(1)->message.getRawData()[0], 0xF8);
    EXPECT_EQ(s.getEvent(2)->message.getRawData()[0], 0xFC);
    EXPECT_EQ(s.getEvent(3)->message.getRawData()[0], 0xFE);
    EXPECT_EQ(s.getEventTime(3), 2.0);
    EXPECT_EQ(s.getStartTime(), 0.5);
    EXPECT_EQ(s.getEndTime(), 2.0);

    // Indices outside the list give a null event or the time 0.0, and an empty sequence ends at
    // 0.0.
    EXPECT_EQ(s.getEvent(4), nullptr);
    EXPECT_EQ(s.getEvent(-1), nullptr);
    EXPECT_EQ(s.getEventTime(9), 0.0);
    EXPECT_EQ(MidiMessageSequence().getEndTime(), 0.0);
}

TEST(MidiMessageSequenceTest, PairNoteOffsMatchesAndInsertsMissingNoteOffs)
{
    MidiMessageSequence s;
    s.addEvent(on(60, 0.0));
    // Starts note 60 again while the first one is still sounding, so pairing has to end the first
    // at 1.0.
    s.addEvent(on(60, 1.0));
    s.addEvent(off(60, 2.0));
    s.addEvent(on(62, 0.5, 2));
    s.addEvent(at(MidiMessage(0x91, 62, 0), 0.7)); // velocity 0 ends it
    s.pairNoteOffs();

    // on 60 @0, on 62 ch2 @0.5, off 62 @0.7, inserted off 60 @1, on 60 @1, off 60 @2
    ASSERT_EQ(s.getNumEvents(), 6);
    // The inserted note-off stands before the note-on of the same time, 3 against 4, so the old
    // note ends before the new one starts.
    EXPECT_EQ(s.getIndexOfMatchingKeyUp(0), 3);
    EXPECT_TRUE(s.getEvent(3)->message.isNoteOff());
    EXPECT_EQ(s.getEventTime(3), 1.0);
    EXPECT_EQ(s.getTimeOfMatchingKeyUp(0), 1.0);
    EXPECT_EQ(s.getIndexOfMatchingKeyUp(4), 5);
    EXPECT_EQ(s.getTimeOfMatchingKeyUp(4), 2.0);
    EXPECT_EQ(s.getIndexOfMatchingKeyUp(1), 2);

    // Event 5 is a note-off and has no partner. A missing partner gives the time 0.0, which is
    // also a valid time, so the index is the clearer test.
    EXPECT_EQ(s.getIndexOfMatchingKeyUp(5), -1);
    EXPECT_EQ(s.getTimeOfMatchingKeyUp(99), 0.0);

    // pairing again changes nothing
    s.pairNoteOffs();
    // The first note-on now meets the inserted note-off before the second note-on, so no further
    // one is added.
    EXPECT_EQ(s.getNumEvents(), 6);
    EXPECT_EQ(s.getIndexOfMatchingKeyUp(0), 3);
}

TEST(MidiMessageSequenceTest, NoteOnWithoutNoteOffStaysUnpaired)
{
    MidiMessageSequence s;
    s.addEvent(on(7, 0.0));
    s.addEvent(at(MidiMessage::controllerEvent(1, 7, 0), 1.0)); // byte 1 equals the note
    s.addEvent(off(7, 2.0, 2));                                 // other channel
    s.pairNoteOffs();

    // A note-off is inserted when the same note starts again on its channel. Nothing does so here,
    // and the count stays at three.
    EXPECT_EQ(s.getNumEvents(), 3);
    EXPECT_EQ(s.getIndexOfMatchingKeyUp(0), -1);
}

TEST(MidiMessageSequenceTest, DeleteEventTakesItsNoteOffAndLeavesNoDanglingLink)
{
    MidiMessageSequence s;
    s.addEvent(on(60, 0.0));
    s.addEvent(off(60, 1.0));
    s.addEvent(on(64, 0.0));
    s.addEvent(off(64, 2.0));
    s.pairNoteOffs();

    // The order is on 60, on 64, off 60, off 64. Removing event 0 together with its note-off
    // leaves the pair for note 64.
    s.deleteEvent(0, true);
    ASSERT_EQ(s.getNumEvents(), 2);
    EXPECT_EQ(s.getEvent(0)->message.getNoteNumber(), 64);

    // deleting a note-off on its own clears the note-on's link to it
    s.deleteEvent(1, false);
    ASSERT_EQ(s.getNumEvents(), 1);
    // The link points at another event of the list, so it must not outlive that event.
    EXPECT_EQ(s.getEvent(0)->noteOffObject, nullptr);
    EXPECT_EQ(s.getTimeOfMatchingKeyUp(0), 0.0);

    // An index past the end leaves the sequence unchanged.
    s.deleteEvent(5, true);
    EXPECT_EQ(s.getNumEvents(), 1);
}

TEST(MidiMessageSequenceTest, CopiesHaveNoLinksUntilPaired)
{
    MidiMessageSequence s;
    s.addEvent(on(60, 0.0));
    s.addEvent(off(60, 1.0));
    s.pairNoteOffs();

    MidiMessageSequence copy(s);
    ASSERT_EQ(copy.getNumEvents(), 2);
    // A link copied as it stands would point at an event owned by the source sequence.
    EXPECT_EQ(copy.getEvent(0)->noteOffObject, nullptr);
    copy.pairNoteOffs();
    EXPECT_EQ(copy.getEvent(0)->noteOffObject, copy.getEvent(1));

    MidiMessageSequence assigned;
    assigned.addEvent(on(1, 5.0));
    // Assignment replaces the content: the event at 5.0 is gone, or there would be three.
    assigned = s;
    EXPECT_EQ(assigned.getNumEvents(), 2);
    MidiMessageSequence& alias = assigned;
    // Assigning a sequence to itself must not empty it before its events are copied.
    assigned = alias;
    EXPECT_EQ(assigned.getNumEvents(), 2);
}

TEST(MidiMessageSequenceTest, AddSequenceTakesTheAllowedWindow)
{
    MidiMessageSequence source;
    for (int i = 0; i < 5; ++i)
        source.addEvent(on(60 + i, (double) i));

    MidiMessageSequence dest;
    // The offset 10.0 is applied before the window is tested. Source times 0 to 4 become 10 to 14,
    // and from 11.0 up to but not including 13.0 leaves 11 and 12.
    dest.addSequence(source, 10.0, 11.0, 13.0); // source times 1 and 2
    ASSERT_EQ(dest.getNumEvents(), 2);
    EXPECT_EQ(dest.getEventTime(0), 11.0);
    EXPECT_EQ(dest.getEventTime(1), 12.0);

    dest.addTimeToMessages(-1.0);
    EXPECT_EQ(dest.getEventTime(0), 10.0);
}

TEST(MidiMessageSequenceTest, SortOrdersByTimeKeepingEqualTimesInOrder)
{
    MidiMessageSequence s;
    s.addEvent(on(1, 0.0));
    s.addEvent(on(2, 1.0));
    s.addEvent(on(3, 1.0));
    s.addEvent(on(4, 2.0));
    // Changing a time through the event does not move it, so the list is out of order until sort()
    // runs.
    s.getEvent(0)->message.setTimeStamp(3.0);
    s.sort();

    const int expected[] = { 2, 3, 4, 1 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.getEvent(i)->message.getNoteNumber(), expected[i]);
}

TEST(MidiMessageSequenceTest, ChannelAndSysExExtraction)
{
    const uint8 data[] = { 1, 2 };
    MidiMessageSequence s;
    s.addEvent(on(60, 0.0, 1));
    s.addEvent(on(61, 0.1, 2));
    s.addEvent(at(MidiMessage::sysExMessage(data, 2), 0.2));
    s.addEvent(at(MidiMessage::tempoMetaEvent(500000), 0.3));
    s.addEvent(off(60, 0.4, 1));

    MidiMessageSequence channelOne;
    s.extractMidiChannelMessages(1, channelOne, false);
    // Both events of note 60 are on channel 1. Note 61 is on channel 2, and the other two events
    // have no channel.
    EXPECT_EQ(channelOne.getNumEvents(), 2);

    MidiMessageSequence withMeta;
    s.extractMidiChannelMessages(1, withMeta, true);
    // The tempo event is added; the system-exclusive message is not a meta event and stays out.
    EXPECT_EQ(withMeta.getNumEvents(), 3);

    MidiMessageSequence sysex;
    s.extractSysExMessages(sysex);
    ASSERT_EQ(sysex.getNumEvents(), 1);
    EXPECT_TRUE(sysex.getEvent(0)->message.isSysEx());

    s.pairNoteOffs();
    s.deleteMidiChannelMessages(1);
    // Pairing first checks that removing a linked note-on and its note-off works. Note 61, the
    // system-exclusive message and the tempo event remain.
    EXPECT_EQ(s.getNumEvents(), 3);
    s.deleteSysExMessages();
    EXPECT_EQ(s.getNumEvents(), 2);
}

TEST(MidiMessageSequenceTest, ControllerStateAtATime)
{
    MidiMessageSequence s;
    s.addEvent(at(MidiMessage::programChange(1, 5), 0.0));
    s.addEvent(at(MidiMessage::controllerEvent(1, 7, 100), 0.5));
    s.addEvent(at(MidiMessage::pitchWheel(1, 1000), 0.6));
    s.addEvent(at(MidiMessage::controllerEvent(1, 7, 90), 1.0));
    s.addEvent(at(MidiMessage::controllerEvent(2, 7, 10), 1.0)); // other channel
    s.addEvent(at(MidiMessage::controllerEvent(1, 7, 80), 3.0)); // after the time
    s.addEvent(at(MidiMessage::programChange(1, 9), 4.0));

    VOKA::OwningArray<MidiMessage> state;
    // Collects the state of channel 1 at time 2.0 from the last value set before it. Controller 7
    // is 100 at 0.5 and 90 at 1.0, so 90 wins, and the 80 at 3.0 comes too late.
    s.createControllerUpdatesForTime(1, 2.0, state);

    ASSERT_EQ(state.size(), 3);
    EXPECT_TRUE(state[0]->isController());
    EXPECT_EQ(state[0]->getControllerValue(), 90);
    EXPECT_TRUE(state[1]->isPitchWheel());
    EXPECT_TRUE(state[2]->isProgramChange());
    EXPECT_EQ(state[2]->getProgramChangeNumber(), 5);
    // The updates do not keep the times of the events they were taken from.
    for (int i = 0; i < state.size(); ++i)
        EXPECT_EQ(state[i]->getTimeStamp(), 0.0);

    state.clear(true);
}
