/*
 * Checks how a standard MIDI file becomes a set of MidiList objects and a tempo map. Most tests
 * stamp messages with ticks, collect them in sequences and add these to a MidiFile; Import then
 * writes the file to memory and reads it back through MidiList::loadMidiFile, so the writer is
 * exercised along with the reader. Hand-written bytes stand for unreadable files, and one test
 * goes through a file on disk. The last test leaves files out and gives a sequence straight to a
 * list.
 */
#include "midi/MidiList.h"

#include "library/audio/MidiFile.h"
#include "library/core/FileOutputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace VOKA;

namespace
{
// Works on its own copy of the message, so a message can be built and stamped in one expression.
// In the file tests the stamp is a tick, not a beat.
MidiMessage at(MidiMessage m, double tick)
{
    m.setTimeStamp(tick);
    return m;
}

// Builds the meta event FF 03, a length and the text; "Bass" gives FF 03 04 and four letters. The
// length is written as a single byte, and MIDI files use the top bit of a length byte to announce
// another, so the text must stay within 127 characters.
MidiMessage trackName(const char* text)
{
    const int n = (int) std::strlen(text);
    std::vector<uint8> bytes = { 0xFF, 0x03, (uint8) n };
    bytes.insert(bytes.end(), text, text + n);
    return MidiMessage(bytes.data(), (int) bytes.size());
}

// Receives everything an import produces. The four tempo arrays run in parallel: the same index in
// each describes one point of the tempo map, giving its beat, tempo and time signature.
struct Import
{
    OwningArray<MidiList> lists;
    Array<double> tempoBeats, tempoBpm;
    Array<int> numerators, denominators;

    ~Import() { lists.clear(true); }

    bool load(MidiFile& file)
    {
        MemoryOutputStream out;
        EXPECT_TRUE(file.writeTo(out));
        // The stream is given the address of the data in out, which is declared first and
        // therefore destroyed last.
        MemoryInputStream in(out.getData(), (int64) out.getDataSize(), false);
        return MidiList::loadMidiFile(in, lists, tempoBeats, tempoBpm, numerators, denominators);
    }

    // Takes the bytes as they are, so a test can feed in a damaged header or something that is no
    // MIDI file.
    bool load(const std::vector<uint8>& bytes)
    {
        MemoryInputStream in(bytes.data(), (int64) bytes.size(), false);
        return MidiList::loadMidiFile(in, lists, tempoBeats, tempoBpm, numerators, denominators);
    }
};

// Fills the caller's file and returns the same object, so the call can stand inside load(), which
// needs a file it may modify. With the default of 96 ticks a quarter note, tick 96 is beat 1 and
// tick 384 is beat 4.
MidiFile& fileOf(MidiFile& file, std::initializer_list<MidiMessageSequence> tracks, int timeFormat = 96)
{
    file.setTimeFormat(timeFormat);
    for (const auto& t : tracks)
        file.addTrack(t);
    return file;
}
} // namespace

TEST(MidiListImportTest, ATrackGivesOneListPerChannelNamedAfterTheTrack)
{
    MidiMessageSequence t;
    t.addEvent(at(trackName("Bass"), 0));
    t.addEvent(at(MidiMessage::noteOn(1, 40, (uint8) 100), 0));
    t.addEvent(at(MidiMessage::noteOn(10, 36, (uint8) 90), 0));
    t.addEvent(at(MidiMessage::noteOff(1, 40), 96));
    t.addEvent(at(MidiMessage::noteOff(10, 36), 48));
    t.addEvent(at(MidiMessage::noteOn(1, 42, (uint8) 100), 192));
    t.addEvent(at(MidiMessage::noteOff(1, 42), 288));
    MidiFile file;
    Import import;
    ASSERT_TRUE(import.load(fileOf(file, { t })));

    ASSERT_EQ(import.lists.size(), 2);
    EXPECT_EQ(import.lists[0]->getChannel(), 1);
    EXPECT_EQ(import.lists[0]->getName(), String("Bass"));
    ASSERT_EQ(import.lists[0]->getNumNotes(), 2);
    EXPECT_EQ(import.lists[0]->getNote(1)->startBeat, 2.0); // tick 192 at 96 a quarter note
    EXPECT_EQ(import.lists[0]->getNote(1)->lengthInBeats, 1.0);
    EXPECT_EQ(import.lists[1]->getChannel(), 10);
    // The list for channel 10 is called "drums" although its track is named "Bass"; the track name
    // went to the other channel's list.
    EXPECT_EQ(import.lists[1]->getName(), String("drums"));
    // From tick 0 to tick 48 is half of the 96 ticks in a beat.
    EXPECT_EQ(import.lists[1]->getNote(0)->lengthInBeats, 0.5);
    // A file without tempo or time signature events leaves the map empty; no default entry is made
    // up.
    EXPECT_TRUE(import.tempoBeats.isEmpty());
}

TEST(MidiListImportTest, ProgramChangesControllersAndNames)
{
    MidiMessageSequence t;
    t.addEvent(at(MidiMessage::programChange(2, 0), 0));
    t.addEvent(at(MidiMessage::controllerEvent(2, 7, 100), 0));
    t.addEvent(at(MidiMessage::pitchWheel(2, 12345), 10));
    t.addEvent(at(MidiMessage::aftertouchChange(2, 60, 33), 20));
    t.addEvent(at(MidiMessage(0xD1, 50), 25)); // channel pressure is not kept
    // Starts as a copy of the first track's events, so the name is the sole difference. It stands
    // at tick 30, after all the others, and still has to win over the name taken from the program
    // change.
    MidiMessageSequence named(t);
    named.addEvent(at(trackName("Keys"), 30));
    const uint8 data[] = { 0x43, 0x10 };
    MidiMessageSequence sysexOnly;
    sysexOnly.addEvent(at(MidiMessage::sysExMessage(data, 2), 5));

    MidiFile file;
    Import import;
    ASSERT_TRUE(import.load(fileOf(file, { t, named, sysexOnly })));
    ASSERT_EQ(import.lists.size(), 3);

    const MidiList& unnamed = *import.lists[0];
    // Without a track name, the list is named after the instrument its program change selects,
    // here program 0.
    EXPECT_EQ(unnamed.getName(), MidiMessage::getInstrumentName(0));
    // The track holds five messages, and four remain once the channel pressure is dropped.
    ASSERT_EQ(unnamed.getNumControllerEvents(), 4);
    EXPECT_EQ(unnamed.getControllerEvent(0)->type, MidiControllerEvent::programChangeType);
    // 7-bit values are moved up into the 14-bit range, so 100 is stored as 12800. The pitch wheel
    // already has 14 bits, and its 12345 is kept unchanged.
    EXPECT_EQ(unnamed.getControllerEvent(1)->value, 100 << 7);
    EXPECT_EQ(unnamed.getControllerEvent(2)->value, 12345);
    EXPECT_EQ(unnamed.getControllerEvent(3)->type, MidiControllerEvent::aftertouchType);
    EXPECT_EQ(unnamed.getControllerEvent(3)->value, 33 << 7);

    EXPECT_EQ(import.lists[1]->getName(), String("Keys")); // the name replaces the instrument's

    // System exclusive messages have no channel, so they get a list of their own numbered 17, one
    // past the 16 real channels.
    EXPECT_EQ(import.lists[2]->getChannel(), 17);
    EXPECT_EQ(import.lists[2]->getName(), String("SysEx"));
    ASSERT_EQ(import.lists[2]->getNumSysexEvents(), 1);
    EXPECT_TRUE(import.lists[2]->getSysexEvent(0)->isPlayable());
}

TEST(MidiListImportTest, TheTempoMap)
{
    MidiMessageSequence conductor;
    conductor.addEvent(at(MidiMessage::tempoMetaEvent(500000), 0));
    conductor.addEvent(at(MidiMessage::timeSignatureMetaEvent(4, 4), 0));
    conductor.addEvent(at(MidiMessage::timeSignatureMetaEvent(6, 8), 384));
    conductor.addEvent(at(MidiMessage::tempoMetaEvent(0), 768));            // ignored: no tempo is infinite
    conductor.addEvent(at(MidiMessage::timeSignatureMetaEvent(0, 4), 960)); // ignored: an empty bar
    MidiMessageSequence notes;
    notes.addEvent(at(MidiMessage::noteOn(1, 60, (uint8) 100), 0));
    notes.addEvent(at(MidiMessage::noteOff(1, 60), 96));

    MidiFile file;
    Import import;
    ASSERT_TRUE(import.load(fileOf(file, { conductor, notes })));
    // There is one entry for each distinct tick, 0, 384, 768 and 960, so the tempo and the time
    // signature at tick 0 share the first.
    ASSERT_EQ(import.tempoBeats.size(), 4);
    EXPECT_EQ(import.tempoBeats[0], 0.0);
    // The event gives microseconds for a quarter note: 60,000,000 / 500,000 is 120 a minute.
    EXPECT_EQ(import.tempoBpm[0], 120.0);
    EXPECT_EQ(import.tempoBeats[1], 4.0);
    // No tempo event stands at tick 384, yet the value goes from 120 to 60 as the denominator goes
    // from 4 to 8. Tempo and signature therefore have to be read together.
    EXPECT_EQ(import.tempoBpm[1], 60.0);
    EXPECT_EQ(import.numerators[1], 6);
    EXPECT_EQ(import.denominators[1], 8);
    // The two ignored events still add an entry each, which repeats the tempo and signature
    // already in force.
    for (int i = 2; i < 4; ++i)
    {
        EXPECT_EQ(import.tempoBpm[i], 60.0) << i;
        EXPECT_EQ(import.numerators[i], 6) << i;
    }
    // The conductor track holds nothing for a list to keep, so the notes track alone gives one.
    ASSERT_EQ(import.lists.size(), 1);
}

TEST(MidiListImportTest, SmpteTicks)
{
    MidiMessageSequence t;
    t.addEvent(at(MidiMessage::noteOn(1, 60, (uint8) 100), 1000));
    t.addEvent(at(MidiMessage::noteOff(1, 60), 1500));
    MidiFile file;
    // 25 frames of 40 ticks make 1000 ticks a second. The expected values treat a second as one
    // beat, so tick 1000 is beat 1.0 and the 500 ticks to the note off are half a beat.
    file.setSmpteTimeFormat(25, 40);
    file.addTrack(t);
    Import import;
    ASSERT_TRUE(import.load(file));
    ASSERT_EQ(import.lists.size(), 1);
    EXPECT_EQ(import.lists[0]->getNote(0)->startBeat, 1.0);
    EXPECT_EQ(import.lists[0]->getNote(0)->lengthInBeats, 0.5);
}

TEST(MidiListImportTest, ANoteWithoutItsNoteOffLastsToTheEndOfTheTrack)
{
    MidiMessageSequence t;
    t.addEvent(at(MidiMessage::noteOn(1, 60, (uint8) 100), 0));
    t.addEvent(at(MidiMessage::controllerEvent(1, 7, 100), 384));
    t.addEvent(at(MidiMessage::noteOn(1, 62, (uint8) 100), 384)); // on the last event
    MidiFile file;
    Import import;
    ASSERT_TRUE(import.load(fileOf(file, { t })));
    ASSERT_EQ(import.lists.size(), 1);
    const MidiList& list = *import.lists[0];
    ASSERT_EQ(list.getNumNotes(), 2);
    // The last event is at tick 384, so the open note runs from beat 0 to beat 4.
    EXPECT_EQ(list.getNote(0)->lengthInBeats, 4.0);
    // This note begins where the track ends, which would give it no length at all, so it gets the
    // minimum length instead.
    EXPECT_EQ(list.getNote(1)->lengthInBeats, MidiList::minimumNoteLength);

    std::unique_ptr<XmlElement> e(list.createXml());
    // The three children are the two notes and the controller event.
    EXPECT_EQ(e->countChildren(), 3); // both notes are kept in the edit
}

TEST(MidiListImportTest, UnreadableFilesAnswerFalseAndLeaveTheArrays)
{
    // The arrays are given contents before loading, so a failed load that cleared or added to them
    // would change the sizes checked below.
    Import import;
    import.lists.add(new MidiList(3));
    import.tempoBpm.add(99.0);

    // A well-formed file apart from its time division: a six-byte header for format 1 with one
    // track and 0 ticks a quarter note, then a track holding just its end marker. Ticks could not
    // be turned into beats by dividing by that 0.
    std::vector<uint8> zeroDivision = { 'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 1, 0,    1,    0,
                                        0,   'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0 };
    EXPECT_FALSE(import.load(zeroDivision));
    EXPECT_FALSE(import.load(std::vector<uint8> { 1, 2, 3 }));
    EXPECT_EQ(import.lists.size(), 1);
    EXPECT_EQ(import.tempoBpm.size(), 1);

    testsupport::TempHome home;
    // The temporary home is new, so no file of this name exists in it.
    EXPECT_FALSE(MidiList::loadMidiFile(File(home.file("missing.mid").c_str()), import.lists, import.tempoBeats,
                                        import.tempoBpm, import.numerators, import.denominators));
}

TEST(MidiListImportTest, TheFileFormReadsAFileOnDisk)
{
    MidiMessageSequence t;
    t.addEvent(at(MidiMessage::noteOn(3, 60, (uint8) 100), 96));
    t.addEvent(at(MidiMessage::noteOff(3, 60), 192));
    MidiFile file;
    fileOf(file, { t });

    testsupport::TempHome home;
    const File f(home.file("song.mid").c_str());
    {
        // The inner block destroys the output stream before the file is read, so nothing is still
        // waiting to be written.
        auto out = f.createOutputStream();
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(file.writeTo(*out));
    }
    Import import;
    ASSERT_TRUE(MidiList::loadMidiFile(f, import.lists, import.tempoBeats, import.tempoBpm, import.numerators,
                                       import.denominators));
    ASSERT_EQ(import.lists.size(), 1);
    EXPECT_EQ(import.lists[0]->getChannel(), 3);
    // With neither a track name nor a program change, the name falls back to the channel number.
    EXPECT_EQ(import.lists[0]->getName(), String("channel 3"));
}

TEST(MidiListImportTest, AddingToAListThatHoldsEventsSortsIt)
{
    MidiList list(1);
    // This note is already in the list at beat 4.0, so the imported one, which starts earlier, has
    // to end up in front of it and not at the end.
    list.addNote(MidiNote(50, 4.0, 1.0, 100), nullptr);
    MidiMessageSequence s;
    s.addEvent(at(MidiMessage::noteOn(1, 60, (uint8) 100), 1.0));
    s.addEvent(at(MidiMessage::noteOff(1, 60), 2.0));
    s.addEvent(at(MidiMessage::noteOn(2, 61, (uint8) 100), 1.5)); // another channel: skipped
    // Links the note on to its note off, from which a note's length can be taken. The tests that
    // load files leave this step to the import.
    s.pairNoteOffs();
    list.addSequence(s, nullptr, 0.0, nullptr, false);
    ASSERT_EQ(list.getNumNotes(), 2);
    EXPECT_EQ(list.getNote(0)->noteNumber, 60);
    EXPECT_EQ(list.getName(), String("channel 1"));
}
