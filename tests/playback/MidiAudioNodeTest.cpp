/*
 * Runs short hand-made sequences through a MIDI node and looks at the messages it puts into a
 * list. Rendering gives the events of a time span, stamped relative to the block's start plus the
 * caller's offset. Chasing is the other way in: for a start in the middle of a sequence it
 * supplies the notes and controllers that are in force at that time. Both write to the same kind
 * of list, but rendering empties it first unless told to add.
 */
#include "playback/audionodes/MidiAudioNode.h"

#include "misc/Utilities.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
VOKA::MidiMessage at(const VOKA::MidiMessage& m, double t) { return VOKA::MidiMessage(m, t); }

std::vector<double> stamps(const MidiMessageArray& a)
{
    std::vector<double> out;
    for (int i = 0; i < a.size(); ++i)
        out.push_back(a[i]->getTimeStamp());
    return out;
}
} // namespace

TEST(MidiAudioNode, EventsFromStartIncludedToEndExcluded)
{
    VOKA::MidiMessageSequence seq;
    seq.addEvent(at(VOKA::MidiMessage::noteOn(1, 60, (VOKA::uint8) 100), 2.0));
    seq.addEvent(at(VOKA::MidiMessage::noteOn(1, 62, (VOKA::uint8) 100), 2.04));
    seq.addEvent(at(VOKA::MidiMessage::noteOff(1, 60), 2.1));
    seq.addEvent(at(VOKA::MidiMessage::noteOff(1, 62), 3.0));
    MidiAudioNode node(seq, 1, 10.0, new SharedMidiVolume(0.0f));

    MidiMessageArray midi;
    // The first note on gets 2.0 - 2.0 + 0.05 = 0.05 and the second 0.04 + 0.05 = 0.09. The note
    // off at exactly 2.1 is left out, otherwise two adjoining blocks would both play it.
    node.renderBlock(2.0, 2.1, nullptr, 0, 4410, &midi, 0.05, false);
    ASSERT_EQ(midi.size(), 2);
    EXPECT_NEAR(midi[0]->getTimeStamp(), 0.05, 1e-12) << "an event at t0 plays in this block";
    EXPECT_NEAR(midi[1]->getTimeStamp(), 0.09, 1e-12);

    node.renderBlock(2.1, 2.2, nullptr, 0, 4410, &midi, 0.0, false);
    // The list still held two messages from the block before; a replacing render drops them, so
    // one is left and not three.
    ASSERT_EQ(midi.size(), 1) << "the event at t1 was left for this block";
    EXPECT_TRUE(midi[0]->isNoteOff());

    // a jump back finds its place again; adding keeps what was there
    node.renderBlock(1.0, 2.01, nullptr, 0, 100, &midi, 0.0, true);
    // Only the note on at 2.0 lies in the span from 1.0 to 2.01, and it joins the note off already
    // in the list.
    EXPECT_EQ(midi.size(), 2);

    AudioNodeProperties p;
    node.getNodeProperties(p);
    EXPECT_EQ(p.hasAudio, 0);
    EXPECT_EQ(p.hasMidi, 1);
    // The result tells the caller whether the node still has something to give: false when just
    // audio is wanted, true when MIDI is.
    EXPECT_FALSE(node.purgeSubNodes(true, false)) << "purged for an audio output";
    EXPECT_TRUE(node.purgeSubNodes(false, true));
}

TEST(MidiAudioNode, VolumeScalesVelocities)
{
    VOKA::MidiMessageSequence seq;
    seq.addEvent(at(VOKA::MidiMessage::noteOn(1, 60, (VOKA::uint8) 100), 0.5));
    seq.addEvent(at(VOKA::MidiMessage::noteOff(1, 60), 0.6));
    SharedMidiVolume::Ptr volume(new SharedMidiVolume(-6.0f));
    MidiAudioNode node(seq, 1, 10.0, volume);
    MidiMessageArray midi;
    node.renderBlock(0.0, 1.0, nullptr, 0, 100, &midi, 0.0, false);
    ASSERT_EQ(midi.size(), 2);
    // -6 dB is a gain of about 0.501, so velocity 100 becomes 50.1 and rounds to 50. The literal
    // below pins the number without relying on dbToGain.
    EXPECT_EQ(midi[0]->getVelocity(), (int) std::lround(100 * dbToGain(-6.0f)));
    EXPECT_EQ(midi[0]->getVelocity(), 50);

    // with a dest it clears its range: the node has no audio
    SampleBuffer dest(2, 8);
    for (int i = 0; i < 8; ++i)
        dest.getWritePointer(0)[i] = 1.0f;
    node.renderBlock(0.0, 1.0, &dest, 0, 8, nullptr, 0.0, false);
    EXPECT_TRUE(dest.isClear());
}

TEST(MidiAudioNode, ChasingRestartsOnlyNotesSoundingWellPastTheChasePoint)
{
    // One note per row, chased at 10.0. To be restarted it must begin before that time and go on
    // sounding for more than a moment after it.
    struct Case
    {
        const char* name;
        double noteOn, noteOff;
        bool restarted;
    };
    const Case cases[] = {
        { "ends within 50 ms", 9.0, 10.04, false },
        { "sounds on", 9.0, 11.0, true },
        { "starts exactly at the chase time", 10.0, 11.0, false },
        { "already over", 8.0, 9.0, false },
    };

    for (const auto& c : cases)
    {
        VOKA::MidiMessageSequence seq;
        seq.addEvent(at(VOKA::MidiMessage::noteOn(1, 60, (VOKA::uint8) 100), c.noteOn));
        seq.addEvent(at(VOKA::MidiMessage::noteOff(1, 60), c.noteOff));
        // Channel 0 still chases notes, though the next test shows that it chases no controllers.
        // The volume may be null.
        MidiAudioNode node(seq, 0, 20.0, nullptr);
        MidiMessageArray midi;
        node.chaseEventsAt(10.0, &midi, true, 0.02);
        ASSERT_EQ(midi.size(), c.restarted ? 1 : 0) << c.name;
        if (c.restarted)
        {
            EXPECT_TRUE(midi[0]->isNoteOn());
            // The restarted note comes 0.1 ms after the requested stamp time of 0.02.
            EXPECT_NEAR(midi[0]->getTimeStamp(), 0.02 + 0.0001, 1e-12);
        }
        // The list isn't cleared between the calls, so the count staying the same means that this
        // call added nothing.
        node.chaseEventsAt(10.0, &midi, false, 0.02);
        EXPECT_EQ(midi.size(), c.restarted ? 1 : 0) << c.name << ": no notes asked for";
    }
}

TEST(MidiAudioNode, ChasingControllersOfTheChannelOnly)
{
    VOKA::MidiMessageSequence seq;
    seq.addEvent(at(VOKA::MidiMessage::controllerEvent(2, 7, 30), 1.0));
    seq.addEvent(at(VOKA::MidiMessage::controllerEvent(2, 7, 90), 2.0));
    seq.addEvent(at(VOKA::MidiMessage::programChange(2, 5), 1.5));
    seq.addEvent(at(VOKA::MidiMessage::controllerEvent(3, 7, 10), 1.0));
    seq.addEvent(at(VOKA::MidiMessage::controllerEvent(2, 10, 64), 20.0));

    for (int channel : { 0, 2 })
    {
        MidiAudioNode node(seq, channel, 30.0, nullptr);
        MidiMessageArray midi;
        node.chaseEventsAt(10.0, &midi, true, 0.5);
        if (channel == 0)
        {
            EXPECT_EQ(midi.size(), 0) << "channel 0 chases no controllers";
            continue;
        }
        // At 10.0 the last value of controller 7 is 90, which supersedes the 30, and the program
        // change still holds. Controller 10 comes later, at 20.0, and the remaining event belongs
        // to channel 3.
        ASSERT_EQ(midi.size(), 2);
        // Controllers and program changes are stamped 0.0 and not with the 0.5 passed in.
        EXPECT_EQ(stamps(midi), (std::vector<double> { 0.0, 0.0 }));
        EXPECT_EQ(midi[0]->getControllerValue(), 90);
        EXPECT_TRUE(midi[1]->isProgramChange());
    }
}
