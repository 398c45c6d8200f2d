/*
 * Recorded MIDI events are merged into the clip that lies under them, and the tests check where
 * old and new notes then play. Events are timed in seconds from the start of the recording, clips
 * in seconds of the edit, and notes in beats from the start of the clip's content, so most
 * expected values convert between the three. A clip that is too short grows to hold the recording,
 * and its old notes are shifted to keep their place in the edit. If no MIDI clip lies under the
 * recording, nothing may change and nothing may be left to undo.
 */
#include "library/audio/MidiMessageSequence.h"
#include "library/core/UndoManager.h"
#include "midi/MidiClip.h"
#include "tests/model/EditTestSupport.h"

using namespace VOKA;
using namespace edittest;

namespace
{
// A new edit plays 120 bpm in 4/4: two beats a second.
struct MidiMergeFixture : public ::testing::Test
{
    // The edit must stay the first member: track and um are references into it and are set up in
    // the order of declaration.
    std::unique_ptr<Edit> edit = makeEdit();
    Track& track = *edit->getTrack(0);
    UndoManager& um = edit->getUndoManager();

    MidiClip* addMidiClip(double start, double length, const char* sequenceText)
    {
        auto e = parse(sequenceText);
        XmlElement clip("CLIP");
        clip.setAttribute("type", "midi");
        clip.setAttribute("start", start);
        clip.setAttribute("length", length);
        // The clip element takes over the child it is given, while the parsed element still
        // belongs to e, so a copy is passed.
        clip.appendChild(new XmlElement(*e));
        auto made = Clip::createFromXml(clip, nullptr, track.getMediaId().getProjectId());
        track.addClip(made.get());
        return dynamic_cast<MidiClip*>(made.get());
    }

    // Turns the whole sequence into text, so that one comparison covers its notes, controllers and
    // attributes.
    static String sequenceText(const MidiClip& clip)
    {
        std::unique_ptr<XmlElement> s(clip.getMidiList().createXml());
        return toText(*s);
    }

    struct Note
    {
        int pitch;
        double beat, length;
    };

    // The values are copied out, so the result does not follow later edits of the clip; call it
    // again after each change.
    static std::vector<Note> notes(const MidiClip& clip)
    {
        std::vector<Note> n;
        const auto& list = clip.getMidiList();
        for (int i = 0; i < list.getNumNotes(); ++i)
            n.push_back({ list.getNote(i)->noteNumber, list.getNote(i)->startBeat, list.getNote(i)->lengthInBeats });
        return n;
    }
};

MidiMessage at(MidiMessage m, double time)
{
    m.setTimeStamp(time);
    return m;
}
} // namespace

TEST_F(MidiMergeFixture, RecordingStretchesTheClipAndKeepsOldNotesInPlace)
{
    auto* clip = addMidiClip(5, 3,
                             "<MIDISEQUENCE ver=\"1\" name=\"bass\" channelNumber=\"3\">"
                             "<NOTE p=\"40\" v=\"90\" b=\"2\" l=\"1\"/></MIDISEQUENCE>");
    ASSERT_NE(clip, nullptr);
    const String before = sequenceText(*clip);

    // played from 4.95 s to 9 s of the edit, times relative to the recording start
    MidiMessageSequence recording;
    recording.addEvent(at(MidiMessage::noteOn(1, 60, (uint8) 100), 0.0));
    recording.addEvent(at(MidiMessage::noteOff(1, 60), 1.0));
    // The controller is the last event: 4.95 + 4.05 puts it at 9.0 s of the edit, beyond the
    // clip's old end at 8 s.
    recording.addEvent(at(MidiMessage::controllerEvent(1, 7, 64), 4.05));
    recording.pairNoteOffs();

    // A new transaction before and after the merge keeps its changes together, so that the single
    // undo below takes back all of them and nothing else.
    um.beginNewTransaction("record");
    ASSERT_TRUE(track.mergeInMidiRecording(recording, 4.95));
    um.beginNewTransaction({});

    // The clip grows to 0.1 s before the first event and 0.1 s after the last: 4.95 - 0.1 = 4.85
    // and 9.0 + 0.1 = 9.1.
    EXPECT_NEAR(clip->getStart(), 4.85, 1e-9);
    EXPECT_NEAR(clip->getEnd(), 9.1, 1e-9);
    EXPECT_DOUBLE_EQ(clip->getOffset(), 0.0);

    // the old note still plays at 6 s, the new one at 4.95 s for a second
    const auto n = notes(*clip);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].pitch, 60);
    // The new note starts 0.1 s into the clip, which is 0.2 beats. The old one was at beat 2 and
    // the start moved back by 0.15 s, or 0.3 beats, so it is now at 2.3.
    EXPECT_NEAR(n[0].beat, 0.2, 1e-6);
    EXPECT_NEAR(n[0].length, 2.0, 1e-6);
    EXPECT_EQ(n[1].pitch, 40);
    EXPECT_NEAR(n[1].beat, 2.3, 1e-6);

    const auto& list = clip->getMidiList();
    EXPECT_EQ(list.getName(), "bass");
    ASSERT_EQ(list.getNumControllerEvents(), 1);
    auto* control = list.getControllerEvent(0);
    EXPECT_EQ(control->type, 7);
    // The 7-bit controller value is kept in 14 bits: 64 becomes 8192.
    EXPECT_EQ(control->value, 64 << 7);
    EXPECT_NEAR(control->beat, (9.0 - 4.85) * 2.0, 1e-6);

    // the whole merge is one undo step
    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(clip->getStart(), 5.0);
    EXPECT_DOUBLE_EQ(clip->getEnd(), 8.0);
    EXPECT_EQ(sequenceText(*clip), before);
}

TEST_F(MidiMergeFixture, RecordingInsideTheClipMovesNothing)
{
    auto* clip = addMidiClip(0, 10, "<MIDISEQUENCE ver=\"1\" name=\"\" channelNumber=\"10\"/>");
    MidiMessageSequence recording;
    recording.addEvent(at(MidiMessage::noteOn(1, 36, (uint8) 100), 2.0));
    recording.addEvent(at(MidiMessage::noteOff(1, 36), 2.5));
    recording.addEvent(at(MidiMessage::noteOn(1, 38, (uint8) 100), 3.0)); // never released

    ASSERT_TRUE(track.mergeInMidiRecording(recording, 0.0));
    EXPECT_DOUBLE_EQ(clip->getStart(), 0.0);
    EXPECT_DOUBLE_EQ(clip->getEnd(), 10.0);
    const auto n = notes(*clip);
    ASSERT_EQ(n.size(), 2u); // a note still held ends with the recording's last event
    EXPECT_NEAR(n[0].beat, 4.0, 1e-6);
    EXPECT_NEAR(n[1].beat, 6.0, 1e-6);
    // The last event is this note's own start, which would leave it no length at all, so a small
    // minimum applies.
    EXPECT_GE(n[1].length, 1.0 / 960.0);
    // The clip has no name of its own and is on channel 10, so it is called "drums"; a name that
    // is set, like "bass" above, stays.
    EXPECT_EQ(clip->getMidiList().getName(), "drums");
}

TEST_F(MidiMergeFixture, RecordingOverNoMidiClipChangesNothing)
{
    // The MIDI clip begins only at 20 s, well after the recording, and the wave clip under it
    // can't take notes.
    addClip(track, 0, 20); // a wave clip under the whole recording
    auto* clip = addMidiClip(20, 2, "<MIDISEQUENCE ver=\"1\" name=\"\" channelNumber=\"1\"/>");
    const String before = sequenceText(*clip);

    MidiMessageSequence recording;
    recording.addEvent(at(MidiMessage::noteOn(1, 60, (uint8) 100), 1.0));
    recording.addEvent(at(MidiMessage::noteOff(1, 60), 2.0));
    EXPECT_FALSE(track.mergeInMidiRecording(recording, 0.0));
    // A recording without events is turned down in the same way.
    EXPECT_FALSE(track.mergeInMidiRecording(MidiMessageSequence(), 0.0));
    EXPECT_EQ(sequenceText(*clip), before);
    EXPECT_FALSE(um.canUndo());
}

TEST_F(MidiMergeFixture, NotesInSecondsAreTurnedIntoBeatsBeforeTheyMove)
{
    // an older element without "ver": a note at 1 s of the source, half a second long
    auto* clip = addMidiClip(4, 2,
                             "<MIDISEQUENCE name=\"old\" channelNumber=\"1\">"
                             "<NOTE p=\"50\" v=\"80\" t=\"1\" l=\"0.5\"/></MIDISEQUENCE>");
    // The start moves back by 1 s, or 2 beats. The note must first go from 1 s to 2 beats; adding
    // the shift to the unconverted 1 would give 3 instead of 4.
    clip->setStartKeepingNotes(3.0);

    EXPECT_DOUBLE_EQ(clip->getStart(), 3.0);
    EXPECT_EQ(std::unique_ptr<XmlElement>(clip->getMidiList().createXml())->getAttributeInt("ver"), 1);
    const auto n = notes(*clip);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_NEAR(n[0].beat, 4.0, 1e-6); // 2 beats from the old origin plus the 2 beats moved
    EXPECT_NEAR(n[0].length, 1.0, 1e-6);

    // moving the start later leaves the notes where they are in the content
    clip->setStartKeepingNotes(3.5);
    // Shifting by this half second as well would have put the note at beat 3.
    EXPECT_NEAR(notes(*clip)[0].beat, 4.0, 1e-6);
}
