/*
 * Pins down how a single MIDI message is built, parsed, read, changed and copied. Factories, the
 * event parser and the variable-length numbers are checked against tables of expected bytes. The
 * other tests call accessors and setters directly, with stress on messages that are cut short,
 * claim too much length or have the wrong type for the accessor. Such messages must give a neutral
 * result and never lead to a read past their bytes. The last tests cover note names, frequencies
 * and the name tables.
 */
#include "library/audio/MidiMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using VOKA::MidiMessage;
using VOKA::uint8;

namespace
{

// Widens the bytes to int so that they compare directly with the expected lists, which are written
// as int.
std::vector<int> bytesOf(const MidiMessage& m)
{
    return std::vector<int>(m.getRawData(), m.getRawData() + m.getRawDataSize());
}

// One factory call with the bytes it must give; the name is printed when the comparison fails.
struct FactoryCase
{
    const char* name;
    MidiMessage message;
    std::vector<int> bytes;
};

} // namespace

// Channels count from 1 while the low half of the status byte counts from 0, so channel 1 gives
// 0x90 and channel 16 gives 0x9F. A channel outside the range is clamped: 17 also gives 0x9F and 0
// gives 0x90.
TEST(MidiMessageTest, FactoriesMakeTheirBytes)
{
    // The data alone; the factory adds 0xF0 in front and 0xF7 behind. A negative size gives an
    // empty message.
    const uint8 sysex[] = { 1, 2, 3 };
    // Note 200 is masked to 72 (0x48), while velocity 200 is clamped to 127. A velocity of 0.5 is
    // 63.5 and truncates to 63. Fourteen-bit values go low half first: 8192 is 0x00, 0x40, and
    // song position 200 is 72 + 1 * 128. Tempo 500000 is 0x07A120 in three bytes. The denominator
    // is stored as a power of two, so 8 gives 3, and 5 is rounded up to 8.
    const FactoryCase cases[] = {
        { "note on", MidiMessage::noteOn(1, 60, (uint8) 100), { 0x90, 0x3C, 0x64 } },
        { "note on clamps channel, masks note, clamps velocity",
          MidiMessage::noteOn(17, 200, (uint8) 200),
          { 0x9F, 0x48, 0x7F } },
        { "float velocity truncates", MidiMessage::noteOn(0, 60, 0.5f), { 0x90, 0x3C, 63 } },
        { "float velocity full", MidiMessage::noteOn(1, 60, 1.0f), { 0x90, 0x3C, 127 } },
        { "float velocity out of range", MidiMessage::noteOn(1, 60, 7.0f), { 0x90, 0x3C, 127 } },
        { "note off", MidiMessage::noteOff(16, 60), { 0x8F, 0x3C, 0x00 } },
        { "aftertouch", MidiMessage::aftertouchChange(2, 64, 300), { 0xA1, 0x40, 300 & 127 } },
        { "program change is two bytes", MidiMessage::programChange(3, 130), { 0xC2, 0x02 } },
        { "pitch wheel centre", MidiMessage::pitchWheel(1, 8192), { 0xE0, 0x00, 0x40 } },
        { "pitch wheel top", MidiMessage::pitchWheel(1, 16383), { 0xE0, 0x7F, 0x7F } },
        { "controller", MidiMessage::controllerEvent(1, 7, 100), { 0xB0, 0x07, 0x64 } },
        { "all notes off", MidiMessage::allNotesOff(1), { 0xB0, 123, 0 } },
        { "all sound off", MidiMessage::allSoundOff(2), { 0xB1, 120, 0 } },
        { "all controllers off", MidiMessage::allControllersOff(3), { 0xB2, 121, 0 } },
        { "master volume full", MidiMessage::masterVolume(1.0f), { 0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7 } },
        { "master volume half", MidiMessage::masterVolume(0.5f), { 0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7 } },
        { "master volume below zero",
          MidiMessage::masterVolume(-1.0f),
          { 0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x00, 0xF7 } },
        { "sysex", MidiMessage::sysExMessage(sysex, 3), { 0xF0, 1, 2, 3, 0xF7 } },
        { "empty sysex", MidiMessage::sysExMessage(nullptr, -4), { 0xF0, 0xF7 } },
        { "song position", MidiMessage::songPositionPointer(200), { 0xF2, 200 & 127, 1 } },
        { "quarter frame", MidiMessage::quarterFrame(3, 5), { 0xF1, 0x35 } },
        { "start", MidiMessage::midiStart(), { 0xFA } },
        { "stop", MidiMessage::midiStop(), { 0xFC } },
        { "clock", MidiMessage::midiClock(), { 0xF8 } },
        { "tempo", MidiMessage::tempoMetaEvent(500000), { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 } },
        { "time signature 6/8", MidiMessage::timeSignatureMetaEvent(6, 8), { 0xFF, 0x58, 0x04, 6, 3, 0x01, 0x60 } },
        { "time signature rounds the denominator up",
          MidiMessage::timeSignatureMetaEvent(4, 5),
          { 0xFF, 0x58, 0x04, 4, 3, 0x01, 0x60 } },
        { "time signature over 1", MidiMessage::timeSignatureMetaEvent(3, 1), { 0xFF, 0x58, 0x04, 3, 0, 0x01, 0x60 } },
        { "channel meta", MidiMessage::midiChannelMetaEvent(3), { 0xFF, 0x20, 0x01, 0x02 } },
        { "end of track", MidiMessage::endOfTrack(), { 0xFF, 0x2F, 0x00 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(bytesOf(c.message), c.bytes) << c.name;
        // A factory leaves the time at zero; the caller sets it afterwards.
        EXPECT_EQ(c.message.getTimeStamp(), 0.0) << c.name;
    }
}

TEST(MidiMessageTest, StatusAndChannelTests)
{
    // A note-on with velocity 0 counts as a note-off, although its status byte is still 0x90.
    const MidiMessage onZero(0x90, 60, 0);
    EXPECT_FALSE(onZero.isNoteOn());
    EXPECT_TRUE(onZero.isNoteOff());
    EXPECT_TRUE(onZero.isNoteOnOrOff());

    EXPECT_EQ(MidiMessage(0x93, 60, 1).getChannel(), 4);
    // Zero means that the message has no channel.
    EXPECT_EQ(MidiMessage(0xF8).getChannel(), 0);
    EXPECT_TRUE(MidiMessage(0x93, 60, 1).isForChannel(4));
    // The low half of 0xF3 is 3, just as in 0x93, but in a system message it is not a channel.
    EXPECT_FALSE(MidiMessage(0xF3, 1).isForChannel(4));

    MidiMessage m(0x93, 60, 100);
    m.setChannel(16);
    EXPECT_EQ(m.getRawData()[0], 0x9F);
    MidiMessage clock(0xF8);
    // Changing the low half of 0xF8 would turn the clock into another system message, so the call
    // leaves it alone.
    clock.setChannel(3);
    EXPECT_EQ(clock.getRawData()[0], 0xF8);

    const MidiMessage wheel = MidiMessage::pitchWheel(1, 8192);
    EXPECT_TRUE(wheel.isPitchWheel());
    EXPECT_EQ(wheel.getPitchWheelValue(), 8192);

    const MidiMessage cc = MidiMessage::controllerEvent(2, 64, 127);
    EXPECT_TRUE(cc.isController());
    EXPECT_EQ(cc.getControllerNumber(), 64);
    EXPECT_EQ(cc.getControllerValue(), 127);
    EXPECT_TRUE(MidiMessage::allNotesOff(1).isAllNotesOff());
    EXPECT_TRUE(MidiMessage::allSoundOff(1).isAllSoundOff());
    // Both are controller messages on the same channel; the controller numbers, 120 and 123, tell
    // them apart.
    EXPECT_FALSE(MidiMessage::allSoundOff(1).isAllNotesOff());

    // The sequence number is the high half of the data byte and the value the low half: 0x35 gives
    // 3 and 5.
    EXPECT_EQ(MidiMessage::quarterFrame(3, 5).getQuarterFrameSequenceNumber(), 3);
    EXPECT_EQ(MidiMessage::quarterFrame(3, 5).getQuarterFrameValue(), 5);
    // 1000 needs both data bytes, 104 + 7 * 128.
    EXPECT_EQ(MidiMessage::songPositionPointer(1000).getSongPositionPointerMidiBeat(), 1000);
    EXPECT_TRUE(MidiMessage(0xFE).isActiveSense());
}

TEST(MidiMessageTest, VelocityAndNoteSetters)
{
    MidiMessage m = MidiMessage::noteOn(1, 60, (uint8) 100);
    m.setVelocity(0.5f);
    // The setter rounds 63.5 up to 64, while noteOn() with the same float velocity truncates to
    // 63.
    EXPECT_EQ(m.getVelocity(), 64);
    EXPECT_FLOAT_EQ(m.getFloatVelocity(), 64.0f / 127.0f);

    m.multiplyVelocity(0.5f);
    EXPECT_EQ(m.getVelocity(), 32);
    // 32 * 100 is far above the range and is clamped to 127.
    m.multiplyVelocity(100.0f);
    EXPECT_EQ(m.getVelocity(), 127);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion; the velocity becomes 0.
    m.multiplyVelocity(std::nanf(""));
    EXPECT_EQ(m.getVelocity(), 0);

    // Here 200 is clamped to 127, unlike noteOn(), which masks it to 72.
    m.setNoteNumber(200);
    EXPECT_EQ(m.getNoteNumber(), 127);

    // In a controller message the same two bytes hold the controller number and value, so the note
    // setters must not touch them, and the velocity reads as 0.
    MidiMessage cc = MidiMessage::controllerEvent(1, 7, 100);
    cc.setVelocity(1.0f);
    cc.setNoteNumber(3);
    EXPECT_EQ(bytesOf(cc), (std::vector<int> { 0xB0, 7, 100 }));
    EXPECT_EQ(cc.getVelocity(), 0);
}

TEST(MidiMessageTest, ParsingOneEvent)
{
    struct Case
    {
        const char* name;
        std::vector<uint8> input;
        // The status of the event before, used when the input starts with a data byte; 0 means
        // there is none.
        int lastStatus;
        std::vector<int> message;
        // How many input bytes the event took, which is where the next event starts.
        int used;
    };

    // With running status the message has three bytes but uses two, since the status was not in
    // the input. The meta event uses 6 bytes: status, type, length and three of data. One that
    // claims 5 data bytes but has 2 takes what is there. A channel message cut short is filled up
    // with 0, and the filler is not counted. Without any status the message is empty and uses 0
    // bytes, so a loop over events must stop there itself.
    const Case cases[] = {
        { "running status", { 0x3C, 0x40 }, 0x90, { 0x90, 0x3C, 0x40 }, 2 },
        { "sysex up to F7", { 0xF0, 0x01, 0xF7, 0x90 }, 0, { 0xF0, 0x01, 0xF7 }, 3 },
        { "sysex without end", { 0xF0, 0x01, 0x02 }, 0, { 0xF0, 0x01, 0x02 }, 3 },
        { "three-byte message", { 0x90, 0x3C, 0x40, 0x3E }, 0, { 0x90, 0x3C, 0x40 }, 3 },
        { "two-byte message", { 0xC0, 0x05, 0x40 }, 0, { 0xC0, 0x05 }, 2 },
        { "one-byte message", { 0xF8, 0x05 }, 0x90, { 0xF8 }, 1 },
        { "quarter frame keeps its value", { 0xF1, 0x35, 0x90 }, 0, { 0xF1, 0x35 }, 2 },
        { "song select keeps its song", { 0xF3, 0x07, 0x90 }, 0, { 0xF3, 0x07 }, 2 },
        { "running two-byte", { 0x05 }, 0xC3, { 0xC3, 0x05 }, 1 },
        { "meta event", { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00 }, 0, { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 }, 6 },
        { "meta cut at the end", { 0xFF, 0x03, 0x05, 0x41, 0x42 }, 0, { 0xFF, 0x03, 0x05, 0x41, 0x42 }, 5 },
        { "meta without type", { 0xFF }, 0, { 0xFF }, 1 },
        { "channel message cut short", { 0x90, 0x3C }, 0, { 0x90, 0x3C, 0x00 }, 2 },
        { "no status at all", { 0x3C, 0x40 }, 0, {}, 0 },
    };

    for (const auto& c : cases)
    {
        // A start value no case expects, so a constructor that failed to set it would be noticed.
        int used = -99;
        const MidiMessage m(c.input.data(), (int) c.input.size(), used, c.lastStatus, 2.5);
        EXPECT_EQ(bytesOf(m), c.message) << c.name;
        EXPECT_EQ(used, c.used) << c.name;
        // Holds for cut input too; otherwise a caller stepping by this number would leave its
        // buffer.
        EXPECT_LE(used, (int) c.input.size()) << c.name;
        EXPECT_EQ(m.getTimeStamp(), 2.5) << c.name;
    }
}

TEST(MidiMessageTest, VariableLengthNumbers)
{
    struct Case
    {
        std::vector<uint8> bytes;
        int value;
        int used;
    };

    // Each byte gives seven bits, highest first, and a set top bit says that another byte follows.
    // So 0x81, 0x00 is 1 * 128 + 0 = 128, and 0xFF, 0x7F is 127 * 128 + 127 = 16383. Four bytes
    // hold 28 bits, at most 0x0FFFFFFF.
    const Case cases[] = {
        { { 0x00 }, 0, 1 },
        { { 0x7F }, 127, 1 },
        { { 0x81, 0x00 }, 128, 2 },
        { { 0xFF, 0x7F }, 16383, 2 },
        { { 0x81, 0x80, 0x00 }, 16384, 3 },
        { { 0xFF, 0xFF, 0xFF, 0x7F }, 0x0FFFFFFF, 4 },
        // longer than four bytes: an error, never a wrapped or negative length
        { { 0xFF, 0xFF, 0xFF, 0xFF, 0x7F }, -1, 4 },
        { { 0x8F, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F }, -1, 4 },
    };

    for (const auto& c : cases)
    {
        int used = 0;
        // This form gets no size, so the limit of four bytes is what ends its reading when the top
        // bits stay set.
        EXPECT_EQ(MidiMessage::readVariableLengthValue(c.bytes.data(), used), c.value);
        EXPECT_EQ(used, c.used);

        EXPECT_EQ(MidiMessage::readVariableLengthValue(c.bytes.data(), (int) c.bytes.size(), used), c.value);

        // Error cases have no value to write back. The others are in their shortest form, so
        // writing must give the same bytes again.
        if (c.value >= 0)
        {
            uint8 written[4];
            const int n = MidiMessage::writeVariableLengthValue(written, c.value);
            EXPECT_EQ(std::vector<uint8>(written, written + n), c.bytes);
        }
    }

    // the bounded form never reads past its bytes
    const uint8 unfinished[] = { 0x81, 0x82 };
    int used = 0;
    // Both bytes announce a further one, so the size of 2 ends the reading and the number counts
    // as an error.
    EXPECT_EQ(MidiMessage::readVariableLengthValue(unfinished, 2, used), -1);
    EXPECT_EQ(used, 2);

    uint8 dest[4];
    // 0x10000000 needs 29 bits, one more than four bytes can hold. The result 0 says that no bytes
    // were written.
    EXPECT_EQ(MidiMessage::writeVariableLengthValue(dest, 0x10000000), 0);
    EXPECT_EQ(MidiMessage::writeVariableLengthValue(dest, -1), 0);
}

TEST(MidiMessageTest, MetaEventAccessors)
{
    // A meta event is 0xFF, a type, a length and then the data; type 3 is the track name and also
    // counts as text.
    const uint8 text[] = { 0xFF, 0x03, 0x05, 'p', 'i', 'a', 'n', 'o' };
    const MidiMessage name(text, sizeof(text));
    EXPECT_TRUE(name.isMetaEvent());
    EXPECT_TRUE(name.isTrackNameEvent());
    EXPECT_TRUE(name.isTextMetaEvent());
    EXPECT_EQ(name.getMetaEventType(), 3);
    EXPECT_EQ(name.getMetaEventLength(), 5);
    EXPECT_EQ(std::string(name.getTextFromTextMetaEvent().toCString()), "piano");

    // The text ends at the zero byte although the length covers four characters.
    const uint8 withZero[] = { 0xFF, 0x01, 0x04, 'a', 0, 'b', 'c' };
    EXPECT_EQ(std::string(MidiMessage(withZero, sizeof(withZero)).getTextFromTextMetaEvent().toCString()), "a");

    // a length that claims more than the message holds is cut to it
    const uint8 overlong[] = { 0xFF, 0x01, 0x0A, 'x', 'y' };
    const MidiMessage cut(overlong, sizeof(overlong));
    EXPECT_EQ(cut.getMetaEventLength(), 2);
    // The data starts after the status, the type and a length of one byte.
    EXPECT_EQ(cut.getMetaEventData(), cut.getRawData() + 3);
    EXPECT_EQ(std::string(cut.getTextFromTextMetaEvent().toCString()), "xy");

    // a six-byte length number must not wrap into a negative or huge length
    const uint8 hostile[] = { 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'z' };
    const MidiMessage h(hostile, sizeof(hostile));
    // No exact length is demanded here, just that the data stays within the message.
    EXPECT_GE(h.getMetaEventLength(), 0);
    EXPECT_LE(h.getMetaEventData() + h.getMetaEventLength(), h.getRawData() + h.getRawDataSize());
    (void) h.getTextFromTextMetaEvent();

    // At each of these sizes the length byte is missing, so there is no data and the tempo reads
    // as 0.0 and not as a default.
    for (int size = 0; size <= 2; ++size)
    {
        const uint8 shortMeta[] = { 0xFF, 0x51 };
        const MidiMessage s(shortMeta, size);
        EXPECT_EQ(s.getMetaEventLength(), 0);
        EXPECT_LE(s.getMetaEventData(), s.getRawData() + s.getRawDataSize());
        EXPECT_EQ(s.getTempoSecondsPerQuarterNote(), 0.0);
    }

    // -1 marks a message that is not a meta event; 0 could not serve, being a possible type.
    EXPECT_EQ(MidiMessage(0x90, 1, 2).getMetaEventType(), -1);
    EXPECT_FALSE(MidiMessage(0x90, 1, 2).isTrackNameEvent());

    // The count is a signed byte: 0xFD is -3, and negative numbers stand for flats.
    const uint8 key[] = { 0xFF, 0x59, 0x02, 0xFD, 0x00 };
    EXPECT_EQ(MidiMessage(key, sizeof(key)).getKeySignatureNumberOfSharpsOrFlats(), -3);
    EXPECT_TRUE(MidiMessage(key, sizeof(key)).isKeySignatureMetaEvent());

    // The channel is stored counting from 0, so 5 is written as 4 and read back as 5.
    const MidiMessage channelMeta = MidiMessage::midiChannelMetaEvent(5);
    EXPECT_TRUE(channelMeta.isMidiChannelMetaEvent());
    EXPECT_EQ(channelMeta.getMidiChannelMetaEventChannel(), 5);

    int numerator = 0, denominator = 0;
    MidiMessage::timeSignatureMetaEvent(6, 8).getTimeSignatureInfo(numerator, denominator);
    EXPECT_EQ(numerator, 6);
    EXPECT_EQ(denominator, 8);
    // A message of another type overwrites both values with 4/4 and does not leave the 6/8 from
    // the call before.
    MidiMessage::noteOn(1, 2, (uint8) 3).getTimeSignatureInfo(numerator, denominator);
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);
    // The denominator is two to the power of 0xF0, or 240, which no int can hold. Shifting by that
    // much would be undefined, so the test asks for a positive result.
    const uint8 hugePower[] = { 0xFF, 0x58, 0x04, 0x03, 0xF0, 0x18, 0x08 };
    MidiMessage(hugePower, sizeof(hugePower)).getTimeSignatureInfo(numerator, denominator);
    EXPECT_GT(denominator, 0);

    EXPECT_TRUE(MidiMessage::endOfTrack().isEndOfTrackMetaEvent());
    EXPECT_TRUE(MidiMessage::tempoMetaEvent(500000).isTempoMetaEvent());
    // The tempo is stored in microseconds per quarter note, so 500000 is half a second.
    EXPECT_DOUBLE_EQ(MidiMessage::tempoMetaEvent(500000).getTempoSecondsPerQuarterNote(), 0.5);
}

TEST(MidiMessageTest, SysExAccessors)
{
    const uint8 data[] = { 0x41, 0x10, 0x42 };
    const MidiMessage m = MidiMessage::sysExMessage(data, 3);
    EXPECT_TRUE(m.isSysEx());
    // The size leaves out the 0xF0 in front and the 0xF7 at the end.
    EXPECT_EQ(m.getSysExDataSize(), 3);
    EXPECT_EQ(m.getSysExData()[0], 0x41);

    // With 0xF0 alone, subtracting two framing bytes would give -1; the size must stay at 0.
    EXPECT_EQ(MidiMessage(0xF0).getSysExDataSize(), 0);
    EXPECT_EQ(MidiMessage(0x90, 1, 1).getSysExData(), nullptr);
}

TEST(MidiMessageTest, TickLengths)
{
    const MidiMessage none(0xF8);
    // A positive time format is the number of ticks per quarter note. A message without a tempo
    // counts as half a second per quarter note.
    EXPECT_DOUBLE_EQ(none.getTickLengthSeconds(96), 0.5 / 96);
    EXPECT_DOUBLE_EQ(MidiMessage::tempoMetaEvent(250000).getTickLengthSeconds(96), 0.25 / 96);
    // A negative format holds the frame rate, negated, in the high byte and the ticks per frame in
    // the low one. 0xE7 is -25 and 0x28 is 40, so a tick lasts 1 / (25 * 40) = 0.001 seconds.
    EXPECT_DOUBLE_EQ(none.getTickLengthSeconds((VOKA::int16) 0xE728), 0.001);
    EXPECT_DOUBLE_EQ(none.getTickLengthSeconds((VOKA::int16) 0xE850), 1.0 / 24.0 / 80.0);
    // 29 in the header means drop-frame 29.97
    EXPECT_DOUBLE_EQ(none.getTickLengthSeconds((VOKA::int16) 0xE350), 1.0 / 29.97 / 80.0);
    EXPECT_DOUBLE_EQ(none.getTickLengthSeconds((VOKA::int16) 0xE250), 1.0 / 30.0 / 80.0);
    // Zero ticks per frame would mean a division by zero, so the result is 0.0.
    EXPECT_EQ(none.getTickLengthSeconds((VOKA::int16) 0xE700), 0.0);
}

TEST(MidiMessageTest, CopiesOwnTheirBytes)
{
    const uint8 big[] = { 0xF0, 1, 2, 3, 4, 5, 6, 0xF7 };
    auto* original = new MidiMessage(big, sizeof(big), 3.0);
    MidiMessage copy(*original);
    // Copies the bytes but takes the given time in place of the original's 3.0.
    MidiMessage retimed(*original, 7.0);
    MidiMessage assigned(0x90, 1, 2);
    assigned = *original;
    // Deleted before the comparisons, so a copy that still shared the original's bytes would be
    // caught.
    delete original;

    EXPECT_EQ(bytesOf(copy), std::vector<int>(big, big + sizeof(big)));
    EXPECT_EQ(bytesOf(retimed), bytesOf(copy));
    EXPECT_EQ(bytesOf(assigned), bytesOf(copy));
    EXPECT_EQ(copy.getTimeStamp(), 3.0);
    EXPECT_EQ(retimed.getTimeStamp(), 7.0);

    MidiMessage& self = assigned;
    // Self-assignment must not release the bytes before they are copied.
    assigned = self;
    EXPECT_EQ(bytesOf(assigned), bytesOf(copy));

    // Goes from eight bytes to two, so both the size and the storage have to follow the new
    // message.
    assigned = MidiMessage(0xC0, 5);
    EXPECT_EQ(bytesOf(assigned), (std::vector<int> { 0xC0, 5 }));

    // Moving leaves the source unspecified, so it is not read again.
    MidiMessage moved(std::move(copy));
    EXPECT_EQ(bytesOf(moved), std::vector<int>(big, big + sizeof(big)));
}

TEST(MidiMessageTest, AccessorsStayInsideShortMessages)
{
    // a heap message shorter than the byte an accessor reads
    const uint8 partial[] = { 0xB0 };
    const MidiMessage m(partial, 1);
    // The value is the third byte and the number the second; neither is there, and both read as 0.
    EXPECT_EQ(m.getControllerValue(), 0);
    EXPECT_EQ(m.getControllerNumber(), 0);
    EXPECT_EQ(m.getPitchWheelValue(), 0);

    // A null pointer is accepted with size 0. There is not even a status byte, so each accessor
    // here has to check the size first.
    const MidiMessage empty(nullptr, 0);
    EXPECT_EQ(empty.getRawDataSize(), 0);
    EXPECT_EQ(empty.getChannel(), 0);
    EXPECT_FALSE(empty.isNoteOn());
    EXPECT_EQ(empty.getMetaEventType(), -1);
}

TEST(MidiMessageTest, NoteNamesAndFrequencies)
{
    EXPECT_STREQ(MidiMessage::getMidiNoteName(61, true, true, 0).toCString(), "C#6");
    // The second argument chooses sharps or flats and the third adds the octave number.
    EXPECT_STREQ(MidiMessage::getMidiNoteName(61, false, true, 0).toCString(), "Db6");
    EXPECT_STREQ(MidiMessage::getMidiNoteName(61, false, false, 0).toCString(), "Db");
    // Notes 60 and 61 lie in the same octave, yet one reads 5 and the other 6: raising the last
    // argument from 0 to 1 lowers the number by one.
    EXPECT_STREQ(MidiMessage::getMidiNoteName(60, true, true, 1).toCString(), "C5");
    EXPECT_TRUE(MidiMessage::getMidiNoteName(128, true, true, 0).isEmpty());
    EXPECT_TRUE(MidiMessage::getMidiNoteName(-1, true, true, 0).isEmpty());

    // standard tuning: A above middle C (note 69) is 440 Hz
    EXPECT_DOUBLE_EQ(MidiMessage::getNoteFrequency(69), 440.0);
    // Twelve semitones above note 69 doubles the frequency. Note 60 is nine below it: 440 *
    // 2^(-9/12) is about 261.6256.
    EXPECT_DOUBLE_EQ(MidiMessage::getNoteFrequency(81), 880.0);
    EXPECT_NEAR(MidiMessage::getNoteFrequency(60), 261.6256, 1e-4);
}

TEST(MidiMessageTest, NameTables)
{
    EXPECT_STREQ(MidiMessage::getInstrumentName(0).toCString(), "Acoustic Grand Piano");
    EXPECT_STREQ(MidiMessage::getInstrumentName(40).toCString(), "Violin");
    EXPECT_STREQ(MidiMessage::getInstrumentName(127).toCString(), "Gunshot");
    EXPECT_TRUE(MidiMessage::getInstrumentName(128).isEmpty());
    // An empty name is reserved for numbers outside the range, so no entry of the table may be
    // empty.
    for (int i = 0; i < 128; ++i)
        EXPECT_TRUE(MidiMessage::getInstrumentName(i).isNotEmpty()) << i;

    // There are sixteen families, so the index is a family number and not an instrument number.
    EXPECT_STREQ(MidiMessage::getInstrumentFamilyName(15).toCString(), "Sound Effects");
    EXPECT_TRUE(MidiMessage::getInstrumentFamilyName(16).isEmpty());

    // Drum names cover notes 35 to 81. Both ends and their neighbours are checked, since a table
    // that starts at 35 is easily read one off.
    EXPECT_STREQ(MidiMessage::getDrumSoundName(35).toCString(), "Acoustic Bass Drum");
    EXPECT_STREQ(MidiMessage::getDrumSoundName(81).toCString(), "Open Triangle");
    EXPECT_TRUE(MidiMessage::getDrumSoundName(34).isEmpty());
    EXPECT_TRUE(MidiMessage::getDrumSoundName(82).isEmpty());

    // A controller without a name of its own reads "None"; an empty string means that the number
    // is out of range.
    EXPECT_STREQ(MidiMessage::getControllerName(3).toCString(), "None");
    EXPECT_STREQ(MidiMessage::getControllerName(7).toCString(), "Volume (coarse)");
    EXPECT_STREQ(MidiMessage::getControllerName(18).toCString(), "General Purpose Slider 3");
    // Names from the middle and the end would show a missing or doubled entry, which shifts those
    // after it.
    EXPECT_STREQ(MidiMessage::getControllerName(79).toCString(), "Sound Control 10");
    EXPECT_STREQ(MidiMessage::getControllerName(127).toCString(), "Poly Operation");
    EXPECT_TRUE(MidiMessage::getControllerName(128).isEmpty());
}
