/*
 * Checks reading, writing and time conversion of Standard MIDI Files, mostly by comparing exact
 * bytes and event lists. In the writing direction, events stamped by at() go into sequences, the
 * sequences into a MidiFile, and written() turns that into bytes; in the reading direction, smf()
 * wraps hand-made track bytes in chunks and readBytes() parses them. The peer tests send files
 * both ways through a Python script, so that a mistake made alike in our reader and writer still
 * shows. Converting ticks to seconds changes the event times inside the MidiFile, so a test that
 * wants ticks has to look at them before that call.
 */
#include "library/audio/MidiFile.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "tests/library/audio/AudioTestHelpers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TempHome.h"
#include "tests/support/PeerTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using audiotests::Bytes;
using VOKA::MidiFile;
using VOKA::MidiMessage;
using VOKA::MidiMessageSequence;
using VOKA::uint8;

namespace
{

MidiMessage at(MidiMessage m, double time)
{
    // The message is a by-value copy, so a factory result can be stamped inside the addEvent call
    // and a caller's own message keeps its time.
    m.setTimeStamp(time);
    return m;
}

// Uses EXPECT and not ASSERT because a function that returns a value cannot hold a fatal gtest
// assertion; after a failed write the caller still gets whatever bytes reached the stream. The
// bytes are copied out because the stream ends with this call.
Bytes written(MidiFile& file)
{
    VOKA::MemoryOutputStream out;
    EXPECT_TRUE(file.writeTo(out));
    const auto* d = reinterpret_cast<const unsigned char*>(out.getData());
    return Bytes(d, d + out.getDataSize());
}

bool readBytes(MidiFile& file, const Bytes& bytes)
{
    // The stream lives just for this call, while the caller's bytes outlive it.
    VOKA::MemoryInputStream in(bytes.data(), (VOKA::int64) bytes.size(), false);
    return file.readFrom(in);
}

/** A file of the given tracks (already made of their events, without MTrk
    headers) at a division. */
Bytes smf(const std::vector<Bytes>& tracks, unsigned division = 96)
{
    // The layout fixes offsets that the tests rely on: the header chunk takes bytes 0 to 13 with
    // its length in 4 to 7, the first MTrk starts at 14 with its length in 18 to 21, and the first
    // track's events start at 22. The format is written as 1 even for a single track, and no
    // end-of-track event is added, so a track that should have one must bring it along.
    Bytes b;
    audiotests::appendText(b, "MThd");
    audiotests::appendBe32(b, 6);
    audiotests::appendBe16(b, 1);
    audiotests::appendBe16(b, (unsigned) tracks.size());
    audiotests::appendBe16(b, division);
    for (const auto& t : tracks)
    {
        audiotests::appendText(b, "MTrk");
        audiotests::appendBe32(b, (unsigned) t.size());
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

std::vector<int> bytesOf(const MidiMessage& m)
{
    return std::vector<int>(m.getRawData(), m.getRawData() + m.getRawDataSize());
}

std::string hexOf(const MidiMessage& m)
{
    std::string s;
    // Two hex digits and the terminating zero.
    char buffer[3];
    for (int i = 0; i < m.getRawDataSize(); ++i)
    {
        std::snprintf(buffer, sizeof(buffer), "%02x", m.getRawData()[i]);
        s += buffer;
    }
    return s;
}

} // namespace

TEST(MidiFileTest, WrittenHeaderAndTrackLayout)
{
    MidiMessageSequence first;
    first.addEvent(at(MidiMessage::noteOn(1, 60, (uint8) 100), 0.0));
    first.addEvent(at(MidiMessage::noteOn(1, 64, (uint8) 90), 0.0));
    // A time between two ticks: the expected delta is the whole number 10 (0x0A), so 10.4 is
    // brought to a tick when it is written.
    first.addEvent(at(MidiMessage::noteOff(1, 60), 10.4));

    MidiFile file;
    file.setTimeFormat(480);
    file.addTrack(first);
    file.addTrack(MidiMessageSequence());

    const Bytes b = written(file);
    const Bytes header = { 0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0 };
    // Must be fatal, since the next line forms an iterator 14 bytes in.
    ASSERT_GE(b.size(), header.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 14), header);

    // deltas 0, 0 and 10; the second note-on under running status; one end of track
    const Bytes track = { 'M',  'T',  'r',  'k',  0,    0,    0,    15,   0x00, 0x90, 0x3C, 0x64,
                          0x00, 0x40, 0x5A, 0x0A, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00 };
    EXPECT_EQ(Bytes(b.begin() + 14, b.begin() + 14 + (long) track.size()), track);

    const Bytes empty = { 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00 };
    // The second track is compared from the end of the file; the size check below then shows that
    // nothing lies between the two chunks: 14 + 23 + 12 = 49 bytes. A sequence without events
    // still yields a chunk with its end of track.
    EXPECT_EQ(Bytes(b.end() - (long) empty.size(), b.end()), empty);
    EXPECT_EQ(b.size(), 14 + track.size() + empty.size());
}

TEST(MidiFileTest, RunningStatusStopsAtSystemMessages)
{
    MidiMessageSequence s;
    s.addEvent(at(MidiMessage::noteOn(1, 60, (uint8) 100), 0.0));
    // A meta event between two note-ons of one channel: the status 0x90 has to be written again
    // after it, as a reader drops the running status there. The two program changes that follow
    // have nothing between them, so the second is just its delta and data byte, 00 04. The tempo
    // 500000 is 0x07A120 in three bytes.
    s.addEvent(at(MidiMessage::tempoMetaEvent(500000), 0.0));
    s.addEvent(at(MidiMessage::noteOn(1, 62, (uint8) 100), 0.0));
    s.addEvent(at(MidiMessage::programChange(1, 3), 0.0));
    s.addEvent(at(MidiMessage::programChange(1, 4), 0.0));

    MidiFile file;
    file.setTimeFormat(96);
    file.addTrack(s);
    const Bytes b = written(file);
    const Bytes events = { 0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00,
                           0x90, 0x3E, 0x64, 0x00, 0xC0, 0x03, 0x00, 0x04, 0x00, 0xFF, 0x2F, 0x00 };
    // 14 bytes of file header and 8 of track header come before the events.
    EXPECT_EQ(Bytes(b.begin() + 22, b.end()), events);
}

TEST(MidiFileTest, SysExIsWrittenAndReadWithItsLength)
{
    const uint8 data[] = { 0x41, 0x10, 0x42 };
    MidiMessageSequence s;
    s.addEvent(at(MidiMessage::sysExMessage(data, 3), 5.0));

    MidiFile file;
    file.setTimeFormat(96);
    file.addTrack(s);
    const Bytes b = written(file);
    // The length 4 counts the three data bytes and the closing F7, but not the leading F0.
    const Bytes events = { 0x05, 0xF0, 0x04, 0x41, 0x10, 0x42, 0xF7, 0x00, 0xFF, 0x2F, 0x00 };
    EXPECT_EQ(Bytes(b.begin() + 22, b.end()), events);

    // a sysex whose data holds no F7 (a first packet) must not swallow the
    // note that follows it; an F7 escape carries raw bytes
    const Bytes track = { 0x00, 0xF0, 0x02, 0x43, 0x12, 0x00, 0x90, 0x3C, 0x40,
                          0x10, 0xF7, 0x02, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00 };
    MidiFile readBack;
    ASSERT_TRUE(readBytes(readBack, smf({ track })));
    const MidiMessageSequence* t = readBack.getTrack(0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getNumEvents(), 4);
    // The length byte belongs to the file format and is left out of the message: F0 02 43 12 is
    // kept as F0 43 12, with no F7 added to it.
    EXPECT_EQ(bytesOf(t->getEvent(0)->message), (std::vector<int> { 0xF0, 0x43, 0x12 }));
    EXPECT_EQ(bytesOf(t->getEvent(1)->message), (std::vector<int> { 0x90, 0x3C, 0x40 }));
    EXPECT_EQ(bytesOf(t->getEvent(2)->message), (std::vector<int> { 0xF7, 0x01, 0xF7 }));
    // The first two events have delta 0, so this time is the escape's own delta, 0x10.
    EXPECT_EQ(t->getEventTime(2), 16.0);
}

TEST(MidiFileTest, ReadingTracks)
{
    // running status: a note-on, then a note-on with velocity 0 at delta 96;
    // a note-on and note-off of one note at one tick read with the note-off first
    const Bytes track = { 0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x00, 0x90, 0x40, 0x40, 0x20,
                          0x90, 0x41, 0x40, 0x00, 0x80, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00 };
    MidiFile file;
    ASSERT_TRUE(readBytes(file, smf({ track })));
    EXPECT_EQ(file.getTimeFormat(), 96);
    ASSERT_EQ(file.getNumTracks(), 1);
    // An index past the last track gives a null pointer, which callers can test for.
    EXPECT_EQ(file.getTrack(1), nullptr);

    const MidiMessageSequence& t = *file.getTrack(0);
    ASSERT_EQ(t.getNumEvents(), 6);
    EXPECT_TRUE(t.getEvent(0)->message.isNoteOn());
    // The bytes are a note-on with velocity 0, which counts as a note-off both here and when
    // key-ups are matched.
    EXPECT_TRUE(t.getEvent(1)->message.isNoteOff());
    EXPECT_EQ(t.getEventTime(1), 96.0);
    EXPECT_EQ(t.getIndexOfMatchingKeyUp(0), 1);
    // In the bytes, the note-on of 0x41 comes before the note-off of 0x40, both at tick 96 + 32 =
    // 128. After reading, the note-off stands at index 3 and the note-on at index 4, and the
    // note-on at index 2 must be matched to the moved position.
    EXPECT_TRUE(t.getEvent(3)->message.isNoteOff());
    EXPECT_EQ(t.getEvent(3)->message.getNoteNumber(), 0x40);
    EXPECT_EQ(t.getEventTime(3), 128.0);
    EXPECT_EQ(t.getIndexOfMatchingKeyUp(2), 3);
    EXPECT_TRUE(t.getEvent(5)->message.isEndOfTrackMetaEvent());
    EXPECT_EQ(file.getLastTimestamp(), 128.0);
}

TEST(MidiFileTest, HeadersThatAreRefusedOrFound)
{
    MidiFile file;
    // A proper header that announces no tracks, followed by two spare bytes.
    const Bytes sixteen = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0, 96, 0, 0 };
    EXPECT_FALSE(readBytes(file, sixteen));
    EXPECT_FALSE(readBytes(file, Bytes()));

    Bytes notMidi(40, 0x20);
    EXPECT_FALSE(readBytes(file, notMidi));

    // "MThd" at the fourth word after "RIFF"
    Bytes riff;
    // RIFF lengths are little-endian, unlike those in the MIDI data. The wrapper is 20 bytes long,
    // so MThd starts at byte 20. Its lengths, 100 and 50, do not agree with the 50 bytes of the
    // whole and the 30 of the inner file, and the read has to succeed all the same.
    audiotests::appendText(riff, "RIFF");
    audiotests::appendLe32(riff, 100);
    audiotests::appendText(riff, "RMIDdata");
    audiotests::appendLe32(riff, 50);
    const Bytes inner = smf({ { 0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00 } });
    riff.insert(riff.end(), inner.begin(), inner.end());
    ASSERT_TRUE(readBytes(file, riff));
    ASSERT_EQ(file.getNumTracks(), 1);
    EXPECT_EQ(file.getTrack(0)->getNumEvents(), 2);

    // a division of 0 has no meaning; a header length below 6 is broken
    Bytes zeroDivision = smf({ { 0x00, 0xFF, 0x2F, 0x00 } }, 0);
    EXPECT_FALSE(readBytes(file, zeroDivision));
    Bytes shortHeader = smf({ { 0x00, 0xFF, 0x2F, 0x00 } });
    // Byte 7 is the low byte of the big-endian header length, so 6 becomes 4.
    shortHeader[7] = 4;
    EXPECT_FALSE(readBytes(file, shortHeader));
    // The RIFF read above left one track in this object; the refused reads after it must not leave
    // that track behind.
    EXPECT_EQ(file.getNumTracks(), 0);
}

TEST(MidiFileTest, MalformedTracksEndWhereTheyGoWrong)
{
    struct Case
    {
        const char* name;
        Bytes track;
        // How many whole events stand before the fault; these stay in the track.
        int eventsKept;
    };

    // A fault inside a track is not a failed read: the file is accepted and the track ends at the
    // last whole event. Parsing must not pick up again further on, either: in "status byte as
    // data" a complete note-off follows the broken note-on, yet no event is kept. Variable-length
    // numbers may take four bytes at most, which the five-byte delta and the six-byte length
    // exceed.
    const Case cases[] = {
        { "meta length of six bytes",
          { 0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x41 },
          1 },
        { "meta longer than the track", { 0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x7F, 0x41 }, 1 },
        { "sysex longer than the track", { 0x00, 0xF0, 0x7F, 0x41 }, 0 },
        { "delta of five bytes", { 0x00, 0xC0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xC0, 0x02 }, 1 },
        { "data byte without running status", { 0x00, 0x3C, 0x40 }, 0 },
        { "message cut by the end", { 0x00, 0x90, 0x3C }, 0 },
        { "status byte as data", { 0x00, 0x90, 0x3C, 0x90, 0x00, 0x80, 0x3C, 0x00 }, 0 },
        { "delta with no event", { 0x00, 0xC0, 0x01, 0x10 }, 1 },
    };

    for (const auto& c : cases)
    {
        MidiFile file;
        EXPECT_TRUE(readBytes(file, smf({ c.track }))) << c.name;
        // Fatal, because getTrack(0) is dereferenced on the next line.
        ASSERT_EQ(file.getNumTracks(), 1) << c.name;
        EXPECT_EQ(file.getTrack(0)->getNumEvents(), c.eventsKept) << c.name;
    }

    // a chunk that claims more bytes than the file holds is cut to them
    Bytes cut = smf({ { 0x00, 0xC0, 0x01, 0x00, 0xC0, 0x02 } });
    // The low byte of the track length: 6 becomes 127, far past the end of the file. Both program
    // changes are still read, and the count of 2 shows that the reader adds no end-of-track event
    // of its own.
    cut[21] = 0x7F;
    MidiFile file;
    ASSERT_TRUE(readBytes(file, cut));
    ASSERT_EQ(file.getNumTracks(), 1);
    EXPECT_EQ(file.getTrack(0)->getNumEvents(), 2);
}

TEST(MidiFileTest, LargeFilesAreReadWholeAndHugeOnesRefused)
{
    // forty 64 KB sysex blocks: 2.6 MB, past the old 2 MB stop
    Bytes track;
    const int blocks = 40;
    for (int i = 0; i < blocks; ++i)
    {
        track.push_back(0x00);
        track.push_back(0xF0);
        uint8 length[4];
        // 65536 takes three bytes, 84 80 00, so one block adds 1 + 1 + 3 + 65536 bytes to the
        // track.
        const int n = MidiMessage::writeVariableLengthValue(length, 65536);
        track.insert(track.end(), length, length + n);
        // The fill value is the block's number, which lets the check on the last block tell it
        // from the others. It stays below 0x80, so no F7 occurs in the data and just the length
        // marks where a block ends.
        track.insert(track.end(), 65536, (unsigned char) (i & 0x7F));
    }
    track.insert(track.end(), { 0x00, 0xFF, 0x2F, 0x00 });

    MidiFile file;
    ASSERT_TRUE(readBytes(file, smf({ track })));
    ASSERT_EQ(file.getNumTracks(), 1);
    EXPECT_EQ(file.getTrack(0)->getNumEvents(), blocks + 1);
    // Byte 0 is the F0 and byte 1 the first fill byte, 39 for the last block.
    EXPECT_EQ(file.getTrack(0)->getEvent(blocks - 1)->message.getRawData()[1], (blocks - 1) & 0x7F);

    // past the size limit: refused, rather than read in part and answered true
    struct EndlessStream : VOKA::InputStream
    {
        // Two ways to be too large: a stream that states a length one byte over the limit, and one
        // that answers -1 for unknown. With the second the reader has to count what it gets,
        // because this stream is not exhausted at any point.
        explicit EndlessStream(bool tellsItsLength) : knowsLength(tellsItsLength) {}
        bool knowsLength;
        VOKA::int64 position = 0;
        // The data opens with a complete one-track file, so a reader that gave up at the limit and
        // parsed what it had would find a valid track and answer true.
        const Bytes start = smf({ { 0x00, 0xFF, 0x2F, 0x00 } });

        VOKA::int64 getTotalLength() override { return knowsLength ? MidiFile::maxFileSize + 1 : -1; }
        bool isExhausted() override { return false; }
        VOKA::int64 getPosition() override { return position; }
        bool setPosition(VOKA::int64 p) override
        {
            position = p;
            return true;
        }
        int read(void* dest, int n) override
        {
            auto* d = static_cast<unsigned char*>(dest);
            std::memset(d, 0, (size_t) n);
            // Lays the part of the opening file that falls into this block over the zeros; a read
            // that starts past its end gets zeros alone.
            for (int i = 0; i < n && position + i < (VOKA::int64) start.size(); ++i)
                d[i] = start[(size_t) (position + i)];
            position += n;
            return n;
        }
    };

    for (bool tellsItsLength : { true, false })
    {
        EndlessStream endless(tellsItsLength);
        EXPECT_FALSE(file.readFrom(endless));
        // In the first round the object still holds the large track read above, so this also
        // checks that a refusal empties it.
        EXPECT_EQ(file.getNumTracks(), 0);
    }
}

TEST(MidiFileTest, TicksToSeconds)
{
    struct Case
    {
        const char* name;
        // Above zero it is ticks per quarter note. Negative, it is SMPTE time: the high byte is
        // the negated frame rate and the low byte the ticks in a frame.
        int division;
        std::vector<MidiMessage> tempoTrack;
        double tick;
        double seconds;
    };

    // In "tempo change at 96", the first 96 ticks take 0.5 s and the next 96 take 0.25 s, 0.75 s
    // in all. 0xE728 is -25 and 40, so 1000 ticks make a second. 0xE364 is -29 and 100, where 29
    // stands for 29.97 frames, so 2997 ticks make a second. The int16 cast gives these two
    // divisions their negative sign.
    const Case cases[] = {
        { "120 bpm without tempo events", 96, {}, 96.0, 0.5 },
        { "500000 us at tick 0", 96, { at(MidiMessage::tempoMetaEvent(500000), 0.0) }, 96.0, 0.5 },
        { "tempo change at 96",
          96,
          { at(MidiMessage::tempoMetaEvent(500000), 0.0), at(MidiMessage::tempoMetaEvent(250000), 96.0) },
          192.0,
          0.75 },
        { "a change at the tick itself does not apply",
          96,
          { at(MidiMessage::tempoMetaEvent(250000), 96.0) },
          96.0,
          0.5 },
        { "last tempo at one tick wins",
          96,
          { at(MidiMessage::tempoMetaEvent(1000000), 0.0), at(MidiMessage::tempoMetaEvent(250000), 0.0) },
          96.0,
          0.25 },
        { "time signatures do not change the tempo",
          96,
          { at(MidiMessage::timeSignatureMetaEvent(3, 4), 48.0) },
          96.0,
          0.5 },
        { "SMPTE 25 x 40", (VOKA::int16) 0xE728, {}, 1000.0, 1.0 },
        { "SMPTE 29.97 x 100", (VOKA::int16) 0xE364, {}, 2997.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        MidiMessageSequence tempo, notes;
        for (const auto& m : c.tempoTrack)
            tempo.addEvent(m);
        notes.addEvent(at(MidiMessage::noteOn(1, 60, (uint8) 1), c.tick));

        MidiFile file;
        file.setTimeFormat(c.division);
        // Added even when it has no events, so that the notes are at index 1 in each case. The
        // tempo events sit in another track than the note, which shows that they apply across the
        // file.
        file.addTrack(tempo);
        file.addTrack(notes);
        file.convertTicksToSeconds();
        EXPECT_NEAR(file.getTrack(1)->getEventTime(0), c.seconds, 1e-9) << c.name;
    }

    MidiFile smpte;
    smpte.setSmpteTimeFormat(25, 40);
    // The mask compares the 16 bits as the file stores them, whatever the sign of the returned
    // value. The next line shows that a new MidiFile starts with this same format.
    EXPECT_EQ(smpte.getTimeFormat() & 0xFFFF, 0xE728);
    EXPECT_EQ(MidiFile().getTimeFormat() & 0xFFFF, 0xE728);
}

TEST(MidiFileTest, EndOfTrackIsWrittenOnceAtTheLatestEnd)
{
    MidiMessageSequence s;
    s.addEvent(at(MidiMessage::controllerEvent(1, 7, 1), 10.0));
    s.addEvent(at(MidiMessage::endOfTrack(), 50.0));
    s.addEvent(at(MidiMessage::controllerEvent(1, 7, 2), 100.0));
    s.addEvent(at(MidiMessage::endOfTrack(), 500.0));

    MidiFile file;
    file.setTimeFormat(96);
    file.addTrack(s);
    const Bytes b = written(file);
    // The end-of-track event at 50 is left out and does not disturb its neighbours: the second
    // controller has delta 0x5A = 90, counted from tick 10, and still goes under running status.
    // The one end of track stands at 500, with delta 400 written as 83 10 (3 * 128 + 16).
    const Bytes events = { 0x0A, 0xB0, 0x07, 0x01, 0x5A, 0x07, 0x02, 0x83, 0x10, 0xFF, 0x2F, 0x00 };
    EXPECT_EQ(Bytes(b.begin() + 22, b.end()), events);
}

TEST(MidiFileTest, WriteReportsFailures)
{
    MidiMessageSequence s;
    for (int i = 0; i < 100; ++i)
        s.addEvent(at(MidiMessage::noteOn(1, i, (uint8) 1), i));
    MidiFile file;
    file.addTrack(s);

    audiotests::SeekableMemoryStream refusing;
    // Room for the 14-byte file header and the 8-byte track header, but not for a hundred notes,
    // so the refusal comes partway through the file.
    refusing.failWritesBeyond = 30;
    EXPECT_FALSE(file.writeTo(refusing));

    audiotests::SeekableMemoryStream unflushable;
    // Here the writes themselves succeed; the failure shows only if writeTo flushes the stream and
    // passes on the result.
    unflushable.failFlush = true;
    EXPECT_FALSE(file.writeTo(unflushable));

    audiotests::SeekableMemoryStream fine;
    EXPECT_TRUE(file.writeTo(fine));

    // a gap that no four-byte delta can hold
    MidiMessageSequence far;
    far.addEvent(at(MidiMessage(0xF8), 0.0));
    // 268435456 is 2 to the 28th, one more than four groups of seven bits can hold.
    far.addEvent(at(MidiMessage(0xF8), 268435456.0));
    MidiFile farFile;
    farFile.addTrack(far);
    audiotests::SeekableMemoryStream out;
    EXPECT_FALSE(farFile.writeTo(out));
}

TEST(MidiFileTest, WriteThenReadGivesTheSameEvents)
{
    const uint8 data[] = { 0x7E, 0x7F, 0x09, 0x01 };
    MidiMessageSequence s;
    s.addEvent(at(MidiMessage::programChange(2, 5), 0.0));
    s.addEvent(at(MidiMessage::noteOn(2, 60, (uint8) 100), 0.0));
    s.addEvent(at(MidiMessage::noteOff(2, 60), 96.0));
    // A sysex with no data between its two marks, the shortest that can be written.
    s.addEvent(at(MidiMessage(0xF0, 0xF7), 100.0));
    s.addEvent(at(MidiMessage::sysExMessage(data, 4), 120.0));
    // The gap of 1999880 ticks from the event before needs a three-byte delta.
    s.addEvent(at(MidiMessage::pitchWheel(2, 12345), 2000000.0));

    MidiFile file;
    file.setTimeFormat(96);
    file.addTrack(s);

    MidiFile readBack;
    ASSERT_TRUE(readBytes(readBack, written(file)));
    ASSERT_EQ(readBack.getNumTracks(), 1);
    const MidiMessageSequence& t = *readBack.getTrack(0);
    // The one extra event is the end of track that the writer adds; the sequence has none.
    ASSERT_EQ(t.getNumEvents(), s.getNumEvents() + 1);
    for (int i = 0; i < s.getNumEvents(); ++i)
    {
        EXPECT_EQ(bytesOf(t.getEvent(i)->message), bytesOf(s.getEvent(i)->message)) << i;
        EXPECT_EQ(t.getEventTime(i), s.getEventTime(i)) << i;
    }
    EXPECT_TRUE(t.getEvent(s.getNumEvents())->message.isEndOfTrackMetaEvent());
}

TEST(MidiFileTest, QuarterFramesKeepTheirValueThroughAFile)
{
    MidiMessageSequence s;
    // Piece 3 with value 5 is packed into one data byte, so the message is F1 35. Both of its
    // bytes have to come back, and the note events around it must keep their times.
    s.addEvent(at(MidiMessage::quarterFrame(3, 5), 10.0));
    s.addEvent(at(MidiMessage::noteOn(1, 60, (uint8) 100), 20.0));
    s.addEvent(at(MidiMessage::quarterFrame(7, 1), 30.0));
    s.addEvent(at(MidiMessage::noteOff(1, 60), 40.0));

    MidiFile file;
    file.setTimeFormat(96);
    file.addTrack(s);

    MidiFile readBack;
    ASSERT_TRUE(readBytes(readBack, written(file)));
    const MidiMessageSequence& t = *readBack.getTrack(0);
    ASSERT_EQ(t.getNumEvents(), s.getNumEvents() + 1);
    for (int i = 0; i < s.getNumEvents(); ++i)
    {
        EXPECT_EQ(bytesOf(t.getEvent(i)->message), bytesOf(s.getEvent(i)->message)) << i;
        EXPECT_EQ(t.getEventTime(i), s.getEventTime(i)) << i;
    }
}

TEST(MidiFileTest, AQuarterFrameInAFileIsNotTakenForADeltaTime)
{
    // F1 35, then delta 10 and a note-on: the value byte belongs to the F1
    const Bytes track = { 0x00, 0xF1, 0x35, 0x0A, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00 };
    MidiFile file;
    ASSERT_TRUE(readBytes(file, smf({ track })));
    const MidiMessageSequence& t = *file.getTrack(0);
    ASSERT_EQ(t.getNumEvents(), 3);
    EXPECT_EQ(bytesOf(t.getEvent(0)->message), (std::vector<int> { 0xF1, 0x35 }));
    EXPECT_EQ(bytesOf(t.getEvent(1)->message), (std::vector<int> { 0x90, 0x3C, 0x40 }));
    // If 0x35 were taken for a delta, the 0x0A after it would be a data byte without a running
    // status, and the note would be lost.
    EXPECT_EQ(t.getEventTime(1), 10.0);
}

//==============================================================================
class MidiFilePeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The members below are initialised before SetUp runs, so python is already chosen. A skip
        // raised here keeps the test body from running.
        SKIP_UNLESS_PEER_TOOL(audiotests::haveProgram(python, "--version"), "python3 is not available");
    }

    std::string python = audiotests::pythonProgram();
    testsupport::TempHome home;
    std::string script = audiotests::testSourceFolder() + "/midi_peer.py";
};

TEST_F(MidiFilePeerTest, PeerReadsOurFileWithTheSameEvents)
{
    const uint8 sysex[] = { 0x7E, 0x7F, 0x09, 0x01 };
    MidiMessageSequence conductor;
    conductor.addEvent(at(MidiMessage::tempoMetaEvent(500000), 0.0));
    conductor.addEvent(at(MidiMessage::timeSignatureMetaEvent(3, 4), 0.0));
    // A whole track-name message as it stands in a file, with its length byte 4 before the text.
    const uint8 name[] = { 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd' };
    conductor.addEvent(at(MidiMessage(name, sizeof(name)), 0.0));
    conductor.addEvent(at(MidiMessage::tempoMetaEvent(250000), 192.0));

    MidiMessageSequence notes;
    notes.addEvent(at(MidiMessage::programChange(2, 5), 0.0));
    notes.addEvent(at(MidiMessage::noteOn(2, 60, (uint8) 100), 0.0));
    notes.addEvent(at(MidiMessage::noteOn(2, 64, (uint8) 90), 0.0));
    notes.addEvent(at(MidiMessage::noteOff(2, 60), 96.0));
    notes.addEvent(at(MidiMessage::noteOff(2, 64), 96.0));
    notes.addEvent(at(MidiMessage::sysExMessage(sysex, 4), 100.0));
    // The event before is at 100, so the delta is exactly 2 to the 21st, the smallest that takes
    // four bytes. The pitch wheel after it shares the tick and gets delta 0.
    notes.addEvent(at(MidiMessage::controllerEvent(2, 7, 99), 100.0 + (1 << 21)));
    notes.addEvent(at(MidiMessage::pitchWheel(2, 8192), 100.0 + (1 << 21)));

    MidiFile file;
    file.setTimeFormat(96);
    file.addTrack(conductor);
    file.addTrack(notes);

    const std::string path = home.file("ours.mid");
    audiotests::writeWholeFile(path, written(file));

    std::ostringstream expected;
    // Format 1, two tracks, division 96. The lines that follow give track number, absolute tick
    // and lowercase hex bytes, and must match the script's dump character for character.
    expected << "header 1 2 96\n";
    const MidiMessageSequence* tracks[] = { &conductor, &notes };
    for (int t = 0; t < 2; ++t)
    {
        for (int i = 0; i < tracks[t]->getNumEvents(); ++i)
            expected << t << " " << (long long) tracks[t]->getEventTime(i) << " "
                     << hexOf(tracks[t]->getEvent(i)->message) << "\n";
        // The sequences hold no end of track, but the writer puts one at each track's end time, so
        // the expected text needs it too.
        expected << t << " " << (long long) tracks[t]->getEndTime() << " ff2f00\n";
    }

    const std::string dumpPath = home.file("dump.txt");
    // Fatal, since the comparison below would mean nothing without a finished dump.
    ASSERT_EQ(audiotests::runProgram({ python, script, "dump", path }, dumpPath), 0);
    std::ifstream dump(dumpPath);
    std::stringstream actual;
    actual << dump.rdbuf();
    EXPECT_EQ(actual.str(), expected.str());
}

TEST_F(MidiFilePeerTest, WeReadThePeersFile)
{
    const std::string path = home.file("peer.mid");
    ASSERT_EQ(audiotests::runProgram({ python, script, "write", path }), 0);

    const Bytes bytes = audiotests::readWholeFile(path);
    MidiFile file;
    ASSERT_TRUE(readBytes(file, bytes));
    ASSERT_EQ(file.getNumTracks(), 2);
    EXPECT_EQ(file.getTimeFormat(), 96);

    const MidiMessageSequence& conductor = *file.getTrack(0);
    ASSERT_EQ(conductor.getNumEvents(), 4);
    EXPECT_DOUBLE_EQ(conductor.getEvent(0)->message.getTempoSecondsPerQuarterNote(), 0.4);
    EXPECT_STREQ(conductor.getEvent(1)->message.getTextFromTextMetaEvent().toCString(), "Piano");
    EXPECT_EQ(conductor.getEventTime(2), 192.0);

    const MidiMessageSequence& notes = *file.getTrack(1);
    const std::vector<std::vector<int>> expected = { { 0xC1, 0x05 },
                                                     { 0x91, 0x3C, 0x64 },
                                                     { 0x91, 0x3C, 0x00 },
                                                     { 0x91, 0x40, 0x50 },
                                                     { 0xF0, 0x41, 0x10, 0x42, 0xF7 },
                                                     { 0x81, 0x40, 0x00 },
                                                     { 0xB1, 0x07, 0x7F },
                                                     { 0xFF, 0x2F, 0x00 } };
    // Absolute ticks, summed from the deltas. 0x3FFF is the largest delta that fits in two bytes.
    const double ticks[] = { 0, 0, 96, 96, 296, 312, 312 + 0x3FFF, 312 + 0x3FFF };
    ASSERT_EQ(notes.getNumEvents(), (int) expected.size());
    for (int i = 0; i < notes.getNumEvents(); ++i)
    {
        EXPECT_EQ(bytesOf(notes.getEvent(i)->message), expected[(size_t) i]) << i;
        EXPECT_EQ(notes.getEventTime(i), ticks[i]) << i;
    }
    // The first note is ended by a note-on with velocity 0, the second by a real note-off with the
    // sysex in between; both must be found as key-ups.
    EXPECT_EQ(notes.getIndexOfMatchingKeyUp(1), 2);
    EXPECT_EQ(notes.getIndexOfMatchingKeyUp(3), 5);

    file.convertTicksToSeconds();
    EXPECT_NEAR(file.getTrack(1)->getEventTime(2), 0.4, 1e-12);
    // Event 4 is at tick 296. The first 192 ticks are two quarters of 0.4 s, and the other 104 run
    // at the 0.8 s tempo set at tick 192.
    EXPECT_NEAR(file.getTrack(1)->getEventTime(4), 0.8 + 104 * 0.8 / 96, 1e-12);

    // and what we write of it, the peer reads back
    MidiFile again;
    // Read afresh from the same bytes, because the times in the first object are now seconds and
    // would be written as if they were ticks.
    ASSERT_TRUE(readBytes(again, bytes));
    const std::string ours = home.file("again.mid");
    audiotests::writeWholeFile(ours, written(again));
    // Checks that the script accepts the file; its dump is not compared.
    EXPECT_EQ(audiotests::runProgram({ python, script, "dump", ours }), 0);
}

TEST(MidiFileTest, TempoEventsOfManyTracksAreMergedInOneSortedPass)
{
    // Every track holds tempo events at the same ticks, so the tracks overlap
    // completely: merged one event at a time this is quadratic.
    const int numTracks = 128, perTrack = 1000;
    MidiFile file;
    file.setTimeFormat(96);
    for (int t = 0; t < numTracks; ++t)
    {
        MidiMessageSequence track;
        // The tempo value carries the track number, so the order after the merge can be told from
        // the values.
        for (int i = 0; i < perTrack; ++i)
            track.addEvent(at(MidiMessage::tempoMetaEvent(400000 + t), (double) i));
        file.addTrack(track);
    }

    MidiMessageSequence merged;
    {
        // The counter is created just before the call, so the events built above are not counted.
        testsupport::AllocationCounter counter;
        file.collectTempoEvents(merged);
        // one holder per event (a tempo event keeps its bytes inline), and the
        // storage and the sort's buffer a handful of times
        EXPECT_LE(counter.allocations(), (std::uint64_t)(numTracks * perTrack) + 8);
    }
    ASSERT_EQ(merged.getNumEvents(), numTracks * perTrack);

    // equal ticks keep the order of the scan: the last track first
    for (int i = 0; i < merged.getNumEvents(); ++i)
    {
        const MidiMessage& m = merged.getEvent(i)->message;
        // Each tick holds 128 events, one from each track. For i = 130 the tick is 1 and the place
        // within it is 2, so the event comes from track 125 and its tempo is 400125 microseconds.
        ASSERT_EQ(m.getTimeStamp(), (double) (i / numTracks)) << i;
        ASSERT_NEAR(m.getTempoSecondsPerQuarterNote(), (400000 + numTracks - 1 - i % numTracks) / 1e6, 1e-12) << i;
    }
}

TEST(MidiFileTest, CollectedEventsGoAfterThoseAtTheSameTime)
{
    MidiMessageSequence a, b;
    a.addEvent(at(MidiMessage::tempoMetaEvent(500000), 10.0));
    a.addEvent(at(MidiMessage::timeSignatureMetaEvent(3, 4), 10.0));
    b.addEvent(at(MidiMessage::timeSignatureMetaEvent(6, 8), 5.0));
    b.addEvent(at(MidiMessage::tempoMetaEvent(250000), 10.0));
    b.addEvent(at(MidiMessage::timeSignatureMetaEvent(7, 8), 20.0));
    MidiFile file;
    file.addTrack(a);
    file.addTrack(b);

    MidiMessageSequence dest;
    // An event that is there before collecting, to show that the collected ones are merged into
    // the sequence by time and do not replace it.
    dest.addEvent(at(MidiMessage::controllerEvent(1, 7, 100), 10.0));
    file.collectTempoEvents(dest);
    // The order of these two calls shows in the result: signatures are collected second, so at
    // tick 10 they come after the tempo events. The one at tick 5 still moves ahead of the
    // controller.
    file.collectTimeSignatureEvents(dest);

    // time, then: what was there, tempo events (last track first), signatures
    std::vector<std::string> seen;
    for (int i = 0; i < dest.getNumEvents(); ++i)
        seen.push_back(std::to_string((int) dest.getEventTime(i)) + ":" + hexOf(dest.getEvent(i)->message));
    const std::vector<std::string> expected = {
        "5:" + hexOf(MidiMessage::timeSignatureMetaEvent(6, 8)),
        "10:" + hexOf(MidiMessage::controllerEvent(1, 7, 100)),
        "10:" + hexOf(MidiMessage::tempoMetaEvent(250000)),
        "10:" + hexOf(MidiMessage::tempoMetaEvent(500000)),
        "10:" + hexOf(MidiMessage::timeSignatureMetaEvent(3, 4)),
        "20:" + hexOf(MidiMessage::timeSignatureMetaEvent(7, 8)),
    };
    EXPECT_EQ(seen, expected);
}
