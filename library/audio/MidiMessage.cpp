/*
 * Holds one MIDI message as raw bytes with a time stamp, and builds, decodes and edits it. Short
 * messages live in a buffer inside the object; longer ones, and parsed system-exclusive and meta
 * events, live in a malloc block. data points to whichever is in use, and copying, moving and
 * release turn on isHeap. Query methods look at the status byte and the data bytes after it, while
 * the static factories put together the bytes the queries take apart. Channels are 1 to 16 for
 * callers and 0 to 15 in the bytes.
 */
#include "library/audio/MidiMessage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace VOKA
{

namespace
{

// Out-of-range channels move to the nearest valid one: 0 becomes 1 and 20 becomes 16. Subtracting
// 1 afterwards therefore always fits the low four bits of a status byte.
int clampChannel(int channel) noexcept { return jlimit(1, 16, channel); }

/** Nearest integer of a velocity-like value, clamped to 0..127 (NaN gives 0). */
int roundedClamp127(float value) noexcept
{
    // The negated test is true for NaN as well as for zero and negative values, so lround never
    // sees a value it can't convert.
    if (!(value > 0.0f))
        return 0;
    if (value >= 127.0f)
        return 127;
    return static_cast<int>(std::lround(value));
}

} // namespace

//==============================================================================
void MidiMessage::allocate(int numBytes)
{
    // Sets size and points data at storage for it, leaving the bytes for the caller to fill. An
    // earlier heap block isn't freed here, so data must be on the inline buffer when this is
    // called.
    size = numBytes > 0 ? numBytes : 0;

    if (size <= (int) sizeof(inlineData))
    {
        data = inlineData;
        return;
    }

    data = static_cast<uint8*>(std::malloc((size_t) size));
    if (data == nullptr)
    {
        data = inlineData;
        size = 0;
        throw std::bad_alloc();
    }
}

void MidiMessage::release() noexcept
{
    if (isHeap())
        std::free(data);

    data = inlineData;
    size = 0;
}

// Copies bytes and size but not the time stamp, which callers set themselves. The old data pointer
// is overwritten without a free, so the object must be new or just released.
void MidiMessage::copyBytesFrom(const MidiMessage& other)
{
    std::memcpy(inlineData, other.inlineData, sizeof(inlineData));

    if (other.isHeap())
    {
        // a heap block stays a heap block, whatever its size
        data = static_cast<uint8*>(std::malloc(other.size > 0 ? (size_t) other.size : 1));
        if (data == nullptr)
        {
            data = inlineData;
            size = 0;
            throw std::bad_alloc();
        }
        std::memcpy(data, other.data, (size_t) other.size);
    }
    else
    {
        data = inlineData;
    }

    size = other.size;
}

//==============================================================================
MidiMessage::MidiMessage(const void* source, int dataSize, double ts) : timeStamp(ts), data(inlineData)
{
    allocate(source != nullptr ? dataSize : 0);
    if (size > 0)
        std::memcpy(data, source, (size_t) size);
}

MidiMessage::MidiMessage(int byte1, double ts) : timeStamp(ts), data(inlineData), size(1)
{
    inlineData[0] = (uint8) byte1;
}

MidiMessage::MidiMessage(int byte1, int byte2, double ts) : timeStamp(ts), data(inlineData), size(2)
{
    inlineData[0] = (uint8) byte1;
    inlineData[1] = (uint8) byte2;
}

MidiMessage::MidiMessage(int byte1, int byte2, int byte3, double ts) : timeStamp(ts), data(inlineData), size(3)
{
    inlineData[0] = (uint8) byte1;
    inlineData[1] = (uint8) byte2;
    inlineData[2] = (uint8) byte3;
}

MidiMessage::MidiMessage(const MidiMessage& other) : timeStamp(other.timeStamp), data(inlineData)
{
    copyBytesFrom(other);
}

MidiMessage::MidiMessage(const MidiMessage& other, double newTimeStamp) : timeStamp(newTimeStamp), data(inlineData)
{
    copyBytesFrom(other);
}

// Takes over a heap block instead of copying it, and leaves other empty on its inline buffer so
// that the block has one owner. An inline message is copied, and other keeps its bytes.
MidiMessage::MidiMessage(MidiMessage&& other) noexcept : timeStamp(other.timeStamp), data(inlineData), size(other.size)
{
    std::memcpy(inlineData, other.inlineData, sizeof(inlineData));

    if (other.isHeap())
    {
        data = other.data;
        other.data = other.inlineData;
        other.size = 0;
    }
}

// Parses one message from the front of a buffer. numBytesUsed tells the caller how far to advance;
// it can be 0, so a loop over a stream must not carry on then. lastStatusByte stands in when the
// first byte is below 0x80: 3C 40 after a last status of 0x90 gives the message 90 3C 40 and uses
// 2 bytes.
MidiMessage::MidiMessage(const uint8* src, int maxBytes, int& numBytesUsed, int lastStatusByte, double ts)
    : timeStamp(ts), data(inlineData)
{
    numBytesUsed = 0;

    if (src == nullptr || maxBytes <= 0)
        return;

    int statusByte = src[0];
    const uint8* p = src;
    int remaining = maxBytes;
    int consumed = 0;

    if (statusByte >= 0x80)
    {
        ++p;
        --remaining;
        consumed = 1;
    }
    else
    {
        statusByte = lastStatusByte;
    }

    if (statusByte < 0x80 || statusByte > 0xFF)
        return; // nothing to go on: an empty message that took no bytes

    if (statusByte == 0xF0 || statusByte == 0xF7)
    {
        // Takes bytes up to and including the first F7, or to the end of the buffer when there is
        // none. n counts the bytes after the status, hence the n + 1 for the block.
        int n = 0;
        while (n < remaining)
            if (p[n++] == 0xF7)
                break;

        data = static_cast<uint8*>(std::malloc((size_t) n + 1));
        if (data == nullptr)
        {
            data = inlineData;
            throw std::bad_alloc();
        }
        data[0] = (uint8) statusByte;
        std::memcpy(data + 1, p, (size_t) n);
        size = n + 1;
        numBytesUsed = consumed + n;
        return;
    }

    if (statusByte == 0xFF)
    {
        // p[0] is the event type and the length follows it. For FF 51 03 07 A1 20, n becomes 1 and
        // length 3, so wanted is 2 + 1 + 3 = 6.
        int n = 0;
        int length = 0;

        if (remaining > 1)
        {
            length = readVariableLengthValue(p + 1, remaining - 1, n);
            if (length < 0)
                length = 0;
        }

        const int64 wanted = 2 + (int64) n + length;
        // The cap is the status byte plus what remains, so memcpy stays inside the source when the
        // stated length runs past the end; with 4 of those 6 bytes present total is 4.
        const int total = (int) (wanted < (int64) remaining + 1 ? wanted : (int64) remaining + 1);

        data = static_cast<uint8*>(std::malloc((size_t) total));
        if (data == nullptr)
        {
            data = inlineData;
            throw std::bad_alloc();
        }
        data[0] = 0xFF;
        std::memcpy(data + 1, p, (size_t) total - 1);
        size = total;
        // With a status of its own, consumed is 1 and the sum equals total; under a carried-over
        // status it's one less, since that byte wasn't in the source.
        numBytesUsed = consumed + total - 1;
        return;
    }

    const int dataBytes = getMessageLengthFromStatusByte(statusByte);
    const int available = dataBytes < remaining ? dataBytes : remaining;

    inlineData[0] = (uint8) statusByte;
    for (int i = 0; i < available; ++i)
        inlineData[1 + i] = p[i];

    // size is the full length for this status even when the buffer ended early, while numBytesUsed
    // counts the bytes that were there.
    size = 1 + dataBytes;
    numBytesUsed = consumed + available;
}

MidiMessage::~MidiMessage() { release(); }

MidiMessage& MidiMessage::operator=(const MidiMessage& other)
{
    // If other were this object, release would free the very block to be copied, hence the
    // identity test. After a failed allocation the target is left empty but already has the new
    // time stamp.
    if (this != &other)
    {
        release();
        timeStamp = other.timeStamp;
        copyBytesFrom(other);
    }
    return *this;
}

MidiMessage& MidiMessage::operator=(MidiMessage&& other) noexcept
{
    if (this != &other)
    {
        release();
        timeStamp = other.timeStamp;
        size = other.size;
        std::memcpy(inlineData, other.inlineData, sizeof(inlineData));

        if (other.isHeap())
        {
            data = other.data;
            other.data = other.inlineData;
            other.size = 0;
        }
    }
    return *this;
}

//==============================================================================
int MidiMessage::getChannel() const noexcept
{
    // 0 means that the message has no channel: system messages from 0xF0 up, and anything whose
    // status is below 0x80.
    const int s = status();
    return (s >= 0x80 && s < 0xF0) ? (s & 0x0F) + 1 : 0;
}

bool MidiMessage::isForChannel(int channel) const noexcept
{
    const int s = status();
    return s >= 0x80 && s < 0xF0 && (s & 0x0F) == channel - 1;
}

void MidiMessage::setChannel(int channel) noexcept
{
    // Changes the low four bits and keeps the kind of message: 0x93 with channel 1 becomes 0x90.
    // System messages are left as they are, since their low bits select the message and not a
    // channel.
    if (size > 0 && data[0] >= 0x80 && data[0] < 0xF0)
        data[0] = (uint8) ((data[0] & 0xF0) | (clampChannel(channel) - 1));
}

//==============================================================================
bool MidiMessage::isNoteOn() const noexcept { return (status() & 0xF0) == 0x90 && byteAt(2) != 0; }

// A note-on with velocity 0 counts as a note-off, because MIDI senders use it that way to keep
// running status. isNoteOn leaves it out, so a note message is one or the other.
bool MidiMessage::isNoteOff() const noexcept
{
    const int kind = status() & 0xF0;
    return kind == 0x80 || (kind == 0x90 && byteAt(2) == 0);
}

bool MidiMessage::isNoteOnOrOff() const noexcept
{
    const int kind = status() & 0xF0;
    return kind == 0x80 || kind == 0x90;
}

int MidiMessage::getNoteNumber() const noexcept { return byteAt(1); }

void MidiMessage::setNoteNumber(int newNoteNumber) noexcept
{
    if (isNoteOnOrOff() && size > 1)
        data[1] = (uint8) jlimit(0, 127, newNoteNumber);
}

int MidiMessage::getVelocity() const noexcept { return isNoteOnOrOff() ? byteAt(2) : 0; }

float MidiMessage::getFloatVelocity() const noexcept { return (float) getVelocity() * (1.0f / 127.0f); }

// Takes 0.0 to 1.0 and rounds to the nearest step: 0.5 gives 63.5 and is stored as 64. A result of
// 0 turns a note-on into what isNoteOff reports.
void MidiMessage::setVelocity(float newVelocity) noexcept
{
    if (isNoteOnOrOff() && size > 2)
        data[2] = (uint8) roundedClamp127(newVelocity * 127.0f);
}

// Scales the stored byte, so rounding adds up over repeated calls, and a small result can reach 0:
// velocity 1 times 0.4 leaves 0, which makes a note-on a note-off.
void MidiMessage::multiplyVelocity(float scaleFactor) noexcept
{
    if (isNoteOnOrOff() && size > 2)
        data[2] = (uint8) roundedClamp127(scaleFactor * (float) data[2]);
}

bool MidiMessage::isAftertouch() const noexcept { return (status() & 0xF0) == 0xA0; }
// Like the other plain value getters below, this doesn't test the status; the result has meaning
// once the matching test has returned true.
int MidiMessage::getAfterTouchValue() const noexcept { return byteAt(2); }
bool MidiMessage::isProgramChange() const noexcept { return (status() & 0xF0) == 0xC0; }
int MidiMessage::getProgramChangeNumber() const noexcept { return byteAt(1); }
bool MidiMessage::isPitchWheel() const noexcept { return (status() & 0xF0) == 0xE0; }
// Joins two 7-bit halves, low half first: bytes 00 40 give 64 << 7 = 8192, the centre of the 0 to
// 16383 range.
int MidiMessage::getPitchWheelValue() const noexcept { return byteAt(1) | (byteAt(2) << 7); }
bool MidiMessage::isController() const noexcept { return (status() & 0xF0) == 0xB0; }
int MidiMessage::getControllerNumber() const noexcept { return byteAt(1); }
int MidiMessage::getControllerValue() const noexcept { return byteAt(2); }
bool MidiMessage::isAllNotesOff() const noexcept { return isController() && byteAt(1) == 123; }
bool MidiMessage::isAllSoundOff() const noexcept { return isController() && byteAt(1) == 120; }

bool MidiMessage::isSongPositionPointer() const noexcept { return status() == 0xF2; }
int MidiMessage::getSongPositionPointerMidiBeat() const noexcept { return byteAt(1) | (byteAt(2) << 7); }
bool MidiMessage::isQuarterFrame() const noexcept { return status() == 0xF1; }
// The high nibble says which piece of the time code this is and the low nibble holds the piece:
// 0x35 is piece 3 with value 5.
int MidiMessage::getQuarterFrameSequenceNumber() const noexcept { return byteAt(1) >> 4; }
int MidiMessage::getQuarterFrameValue() const noexcept { return byteAt(1) & 0x0F; }
bool MidiMessage::isMidiStart() const noexcept { return status() == 0xFA; }
bool MidiMessage::isMidiStop() const noexcept { return status() == 0xFC; }
bool MidiMessage::isMidiClock() const noexcept { return status() == 0xF8; }
bool MidiMessage::isActiveSense() const noexcept { return status() == 0xFE; }

bool MidiMessage::isSysEx() const noexcept { return status() == 0xF0; }

const uint8* MidiMessage::getSysExData() const noexcept { return isSysEx() ? data + 1 : nullptr; }

// Leaves out the first and last byte, F0 and F7 in a finished message: F0 01 02 F7 has size 4 and
// gives 2.
int MidiMessage::getSysExDataSize() const noexcept { return (isSysEx() && size > 2) ? size - 2 : 0; }

//==============================================================================
bool MidiMessage::isMetaEvent() const noexcept { return status() == 0xFF; }

// -1 can't match a real type, so the type tests below are false for other messages without
// checking the status themselves. 0 wouldn't do, being the sequence number type.
int MidiMessage::getMetaEventType() const noexcept { return (isMetaEvent() && size > 1) ? data[1] : -1; }

// Finds where the payload starts and how long it is. lengthBytes is the width of the length field,
// and length is cut to the bytes really held: for FF 51 03 07 A1 20, room is 4, lengthBytes 1,
// available 3 and length 3. An unreadable length counts as 0. The status isn't tested, so the
// results have meaning for meta events alone.
void MidiMessage::metaLengthInfo(int& lengthBytes, int& length) const noexcept
{
    lengthBytes = 0;
    length = 0;

    if (size <= 2)
        return;

    const int room = size - 2;
    const int value = readVariableLengthValue(data + 2, room, lengthBytes);
    const int available = room - lengthBytes;
    length = value < 0 ? 0 : (value < available ? value : available);
}

int MidiMessage::getMetaEventLength() const noexcept
{
    int lengthBytes, length;
    metaLengthInfo(lengthBytes, length);
    return length;
}

const uint8* MidiMessage::getMetaEventData() const noexcept
{
    int lengthBytes, length;
    metaLengthInfo(lengthBytes, length);
    const int offset = 2 + lengthBytes;
    // The offset is held at size, so the pointer is at most one past the last byte; read it for
    // getMetaEventLength bytes and no further.
    return data + (offset < size ? offset : size);
}

bool MidiMessage::isSequenceNumberMetaEvent() const noexcept { return getMetaEventType() == 0; }

bool MidiMessage::isTextMetaEvent() const noexcept
{
    const int type = getMetaEventType();
    return type >= 1 && type <= 15;
}

bool MidiMessage::isTrackNameEvent() const noexcept { return getMetaEventType() == 3; }
bool MidiMessage::isEndOfTrackMetaEvent() const noexcept { return getMetaEventType() == 0x2F; }
bool MidiMessage::isTempoMetaEvent() const noexcept { return getMetaEventType() == 0x51; }
bool MidiMessage::isTimeSignatureMetaEvent() const noexcept { return getMetaEventType() == 0x58; }
bool MidiMessage::isKeySignatureMetaEvent() const noexcept { return getMetaEventType() == 0x59; }

bool MidiMessage::isMidiChannelMetaEvent() const noexcept { return getMetaEventType() == 0x20 && byteAt(2) == 1; }

int MidiMessage::getMidiChannelMetaEventChannel() const noexcept
{
    return getMetaEventLength() > 0 ? getMetaEventData()[0] + 1 : 1;
}

String MidiMessage::getTextFromTextMetaEvent() const
{
    return String(reinterpret_cast<const char*>(getMetaEventData()), getMetaEventLength());
}

int MidiMessage::getKeySignatureNumberOfSharpsOrFlats() const noexcept
{
    // The int8 cast brings back the sign: 0x02 is two sharps and 0xFD becomes -3, three flats.
    return getMetaEventLength() > 0 ? (int) (int8) getMetaEventData()[0] : 0;
}

double MidiMessage::getTempoSecondsPerQuarterNote() const noexcept
{
    if (!isTempoMetaEvent() || getMetaEventLength() < 3)
        return 0.0;

    const uint8* d = getMetaEventData();
    // Three bytes, highest first, give microseconds per quarter note: 07 A1 20 is 500000, so 0.5
    // seconds or 120 beats per minute.
    return ((d[0] << 16) | (d[1] << 8) | d[2]) / 1000000.0;
}

void MidiMessage::getTimeSignatureInfo(int& numerator, int& denominator) const noexcept
{
    if (isTimeSignatureMetaEvent() && getMetaEventLength() >= 2)
    {
        const uint8* d = getMetaEventData();
        numerator = d[0];
        // The event stores the denominator as a power of two, so 06 03 means 6/8. The cap at 30
        // keeps the shift inside a positive int.
        denominator = 1 << (d[1] < 30 ? d[1] : 30);
    }
    else
    {
        numerator = 4;
        denominator = 4;
    }
}

double MidiMessage::getTickLengthSeconds(int timeFormat) const noexcept
{
    // A positive timeFormat is ticks per quarter note: with 480 and a tempo of 0.5 seconds, a tick
    // lasts 0.5 / 480, about 0.00104 seconds. A message that isn't a tempo event stands for the
    // default of 120 beats per minute, so this also works before the first tempo event.
    if (timeFormat > 0)
    {
        const double secondsPerQuarter = isTempoMetaEvent() ? getTempoSecondsPerQuarterNote() : 0.5;
        return secondsPerQuarter / timeFormat;
    }

    double framesPerSecond = 30.0;
    // For SMPTE formats the high byte is the negated frame rate. 0xE728 read as a 16-bit number
    // has -25 and 40, so a tick lasts 1 / 25 / 40 = 0.001 seconds. -30 and unknown rates stay at
    // 30, and -29 means 29.97.
    switch ((int8) ((timeFormat >> 8) & 0xFF))
    {
        case -24: framesPerSecond = 24.0; break;
        case -25: framesPerSecond = 25.0; break;
        case -29: framesPerSecond = 29.97; break;
        default: break;
    }

    const int ticksPerFrame = timeFormat & 0xFF;
    // No ticks per frame, as with a timeFormat of 0, gives 0.0 instead of a division by zero.
    return ticksPerFrame > 0 ? 1.0 / framesPerSecond / ticksPerFrame : 0.0;
}

//==============================================================================
MidiMessage MidiMessage::noteOn(int channel, int noteNumber, uint8 velocity)
{
    // The channel is clamped but the note number is wrapped by the mask: 130 becomes 2. Keep it
    // within 0 to 127 before calling; the aftertouch, program and controller factories below mask
    // their data bytes the same way.
    return MidiMessage(0x90 | (clampChannel(channel) - 1), noteNumber & 127, velocity > 127 ? 127 : velocity);
}

MidiMessage MidiMessage::noteOn(int channel, int noteNumber, float velocity)
{
    const float scaled = velocity * 127.0f;
    // Truncates where setVelocity rounds, so 0.5 gives 63 here and 64 there. A velocity below
    // 1/127 becomes 0, and the message then counts as a note-off.
    const int v = !(scaled > 0.0f) ? 0 : (scaled >= 127.0f ? 127 : (int) scaled);
    return MidiMessage(0x90 | (clampChannel(channel) - 1), noteNumber & 127, v);
}

MidiMessage MidiMessage::noteOff(int channel, int noteNumber)
{
    return MidiMessage(0x80 | (clampChannel(channel) - 1), noteNumber & 127, 0);
}

MidiMessage MidiMessage::aftertouchChange(int channel, int noteNumber, int aftertouchValue)
{
    return MidiMessage(0xA0 | (clampChannel(channel) - 1), noteNumber & 127, aftertouchValue & 127);
}

MidiMessage MidiMessage::programChange(int channel, int programNumber)
{
    return MidiMessage(0xC0 | (clampChannel(channel) - 1), programNumber & 127);
}

MidiMessage MidiMessage::pitchWheel(int channel, int position)
{
    return MidiMessage(0xE0 | (clampChannel(channel) - 1), position & 127, (position >> 7) & 127);
}

MidiMessage MidiMessage::controllerEvent(int channel, int controllerType, int value)
{
    return MidiMessage(0xB0 | (clampChannel(channel) - 1), controllerType & 127, value & 127);
}

MidiMessage MidiMessage::allNotesOff(int channel) { return controllerEvent(channel, 123, 0); }
MidiMessage MidiMessage::allSoundOff(int channel) { return controllerEvent(channel, 120, 0); }
MidiMessage MidiMessage::allControllersOff(int channel) { return controllerEvent(channel, 121, 0); }

MidiMessage MidiMessage::masterVolume(float volume)
{
    // Full scale would be 16384, one more than 14 bits hold, so 1.0 is stored as 16383 (7F 7F) and
    // 0.5 as 8192 (00 40).
    const float scaled = volume * 16384.0f;
    const int v = !(scaled > 0.0f) ? 0 : (scaled >= 16383.0f ? 16383 : (int) std::lround(scaled));
    const uint8 bytes[] = { 0xF0, 0x7F, 0x7F, 0x04, 0x01, (uint8) (v & 127), (uint8) (v >> 7), 0xF7 };
    return MidiMessage(bytes, (int) sizeof(bytes));
}

// Adds the F0 and F7 itself, so sysexData must come without them or they'd be doubled. Four data
// bytes make a message of 6; none, or a null pointer, makes F0 F7.
MidiMessage MidiMessage::sysExMessage(const uint8* sysexData, int dataSize)
{
    if (sysexData == nullptr || dataSize < 0)
        dataSize = 0;

    // m starts as a one-byte inline message, so allocate has no heap block to lose. The first byte
    // is set again because allocate may have moved data to a new block.
    MidiMessage m(0xF0);
    m.allocate(dataSize + 2);
    m.data[0] = 0xF0;
    if (dataSize > 0)
        std::memcpy(m.data + 1, sysexData, (size_t) dataSize);
    m.data[dataSize + 1] = 0xF7;
    return m;
}

MidiMessage MidiMessage::songPositionPointer(int positionInMidiBeats)
{
    return MidiMessage(0xF2, positionInMidiBeats & 127, (positionInMidiBeats >> 7) & 127);
}

MidiMessage MidiMessage::quarterFrame(int sequenceNumber, int value)
{
    // value isn't masked, so it must be 0 to 15; a larger one would spill into the sequence number
    // above it.
    return MidiMessage(0xF1, ((sequenceNumber << 4) | value) & 0xFF);
}

MidiMessage MidiMessage::midiStart() { return MidiMessage(0xFA); }
MidiMessage MidiMessage::midiStop() { return MidiMessage(0xFC); }
MidiMessage MidiMessage::midiClock() { return MidiMessage(0xF8); }

MidiMessage MidiMessage::tempoMetaEvent(int microsecondsPerQuarterNote)
{
    // The length byte is fixed at 3, so the tempo must fit 24 bits (up to 16777215); higher bits
    // are cut off. 500000 becomes 07 A1 20.
    const uint8 bytes[] = { 0xFF,
                            0x51,
                            0x03,
                            (uint8) (microsecondsPerQuarterNote >> 16),
                            (uint8) (microsecondsPerQuarterNote >> 8),
                            (uint8) microsecondsPerQuarterNote };
    return MidiMessage(bytes, (int) sizeof(bytes));
}

MidiMessage MidiMessage::timeSignatureMetaEvent(int numerator, int denominator)
{
    int power = 0;
    // Finds the smallest power of two that reaches denominator: 8 gives 3, and 6 also gives 3 and
    // so reads back as 8. The limit of 31 comes first in the test so that the shift never reaches
    // the sign bit.
    while (power < 31 && (1 << power) < denominator)
        ++power;

    const uint8 bytes[] = { 0xFF, 0x58, 0x04, (uint8) numerator, (uint8) power, 0x01, 0x60 };
    return MidiMessage(bytes, (int) sizeof(bytes));
}

MidiMessage MidiMessage::midiChannelMetaEvent(int channel)
{
    const uint8 bytes[] = { 0xFF, 0x20, 0x01, (uint8) jlimit(0, 255, channel - 1) };
    return MidiMessage(bytes, (int) sizeof(bytes));
}

MidiMessage MidiMessage::endOfTrack()
{
    const uint8 bytes[] = { 0xFF, 0x2F, 0x00 };
    return MidiMessage(bytes, (int) sizeof(bytes));
}

//==============================================================================
int MidiMessage::readVariableLengthValue(const uint8* source, int& numBytesUsed) noexcept
{
    // For callers without a known end: reads on until a byte below 0x80 or four bytes, so that
    // many must be readable.
    return readVariableLengthValue(source, 4, numBytesUsed);
}

// Joins 7-bit groups, highest first, until a byte without the top bit: 83 60 gives (3 << 7) | 0x60
// = 480. Returns -1 for a null source or when no last byte turns up within maxBytes or four bytes;
// numBytesUsed then still counts the bytes looked at. Four groups are 28 bits, so a decoded value
// can't turn negative.
int MidiMessage::readVariableLengthValue(const uint8* source, int maxBytes, int& numBytesUsed) noexcept
{
    numBytesUsed = 0;
    uint32 value = 0;

    if (source == nullptr)
        return -1;

    while (numBytesUsed < maxBytes && numBytesUsed < 4)
    {
        const uint8 byte = source[numBytesUsed++];
        value = (value << 7) | (uint32) (byte & 0x7F);

        if ((byte & 0x80) == 0)
            return (int) value;
    }

    return -1;
}

// The reverse of readVariableLengthValue. Returns the number of bytes written, or 0 with dest
// untouched when the value is negative or too large, so test for 0. dest needs room for four
// bytes.
int MidiMessage::writeVariableLengthValue(uint8* dest, int64 value) noexcept
{
    if (value < 0 || value > maxVariableLengthValue)
        return 0;

    uint8 groups[4];
    int n = 0;
    // The do loop runs at least once, so 0 is written as one byte. Groups come out lowest first:
    // 480 gives 60, then 03, and the loop below turns them round into 83 60.
    do
    {
        groups[n++] = (uint8) (value & 0x7F);
        value >>= 7;
    } while (value > 0);

    for (int i = 0; i < n; ++i)
        dest[i] = (uint8) (groups[n - 1 - i] | (i < n - 1 ? 0x80 : 0));

    return n;
}

// Counts the data bytes without the status byte. System-exclusive and meta messages have no fixed
// length and get 0 here, which is why the parsing constructor deals with them before it asks.
int MidiMessage::getMessageLengthFromStatusByte(int statusByte) noexcept
{
    if (statusByte < 0x80 || statusByte > 0xFF)
        return 0;
    if (statusByte < 0xC0)
        return 2;
    if (statusByte < 0xE0)
        return 1;
    if (statusByte < 0xF0)
        return 2;
    if (statusByte == 0xF2)
        return 2;
    // the time-code quarter frame carries its piece of the time in one byte
    if (statusByte == 0xF1 || statusByte == 0xF3)
        return 1;
    return 0;
}

//==============================================================================
String MidiMessage::getMidiNoteName(int noteNumber, bool useSharps, bool includeOctaveNumber, int octaveOffset)
{
    static const char* const sharpNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* const flatNames[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

    if (noteNumber < 0 || noteNumber > 127)
        return String();

    String name(useSharps ? sharpNames[noteNumber % 12] : flatNames[noteNumber % 12]);

    // Octaves are whole groups of 12 and octaveOffset moves the numbering: note 60 gives 6 -
    // octaveOffset, so an offset of 3 names it C3 and one of 2 names it C4.
    if (includeOctaveNumber)
        name << (noteNumber / 12 + 1 - octaveOffset);

    return name;
}

double MidiMessage::getNoteFrequency(int noteNumber) noexcept
{
    return 440.0 * std::pow(2.0, (noteNumber - 69) / 12.0);
}

// Programs count from 0, as in the message byte, and the order of the table is the mapping: 40 is
// Violin.
String MidiMessage::getInstrumentName(int programNumber)
{
    static const char* const names[128] = { "Acoustic Grand Piano",
                                            "Bright Acoustic Piano",
                                            "Electric Grand Piano",
                                            "Honky-tonk Piano",
                                            "Electric Piano 1",
                                            "Electric Piano 2",
                                            "Harpsichord",
                                            "Clavinet",
                                            "Celesta",
                                            "Glockenspiel",
                                            "Music Box",
                                            "Vibraphone",
                                            "Marimba",
                                            "Xylophone",
                                            "Tubular Bells",
                                            "Dulcimer",
                                            "Drawbar Organ",
                                            "Percussive Organ",
                                            "Rock Organ",
                                            "Church Organ",
                                            "Reed Organ",
                                            "Accordion",
                                            "Harmonica",
                                            "Tango Accordion",
                                            "Acoustic Guitar (nylon)",
                                            "Acoustic Guitar (steel)",
                                            "Electric Guitar (jazz)",
                                            "Electric Guitar (clean)",
                                            "Electric Guitar (mute)",
                                            "Overdriven Guitar",
                                            "Distortion Guitar",
                                            "Guitar Harmonics",
                                            "Acoustic Bass",
                                            "Electric Bass (finger)",
                                            "Electric Bass (pick)",
                                            "Fretless Bass",
                                            "Slap Bass 1",
                                            "Slap Bass 2",
                                            "Synth Bass 1",
                                            "Synth Bass 2",
                                            "Violin",
                                            "Viola",
                                            "Cello",
                                            "Contrabass",
                                            "Tremolo Strings",
                                            "Pizzicato Strings",
                                            "Orchestral Harp",
                                            "Timpani",
                                            "String Ensemble 1",
                                            "String Ensemble 2",
                                            "SynthStrings 1",
                                            "SynthStrings 2",
                                            "Choir Aahs",
                                            "Voice Oohs",
                                            "Synth Voice",
                                            "Orchestra Hit",
                                            "Trumpet",
                                            "Trombone",
                                            "Tuba",
                                            "Muted Trumpet",
                                            "French Horn",
                                            "Brass Section",
                                            "SynthBrass 1",
                                            "SynthBrass 2",
                                            "Soprano Sax",
                                            "Alto Sax",
                                            "Tenor Sax",
                                            "Baritone Sax",
                                            "Oboe",
                                            "English Horn",
                                            "Bassoon",
                                            "Clarinet",
                                            "Piccolo",
                                            "Flute",
                                            "Recorder",
                                            "Pan Flute",
                                            "Blown Bottle",
                                            "Shakuhachi",
                                            "Whistle",
                                            "Ocarina",
                                            "Lead 1 (square)",
                                            "Lead 2 (sawtooth)",
                                            "Lead 3 (calliope)",
                                            "Lead 4 (chiff)",
                                            "Lead 5 (charang)",
                                            "Lead 6 (voice)",
                                            "Lead 7 (fifths)",
                                            "Lead 8 (bass+lead)",
                                            "Pad 1 (new age)",
                                            "Pad 2 (warm)",
                                            "Pad 3 (polysynth)",
                                            "Pad 4 (choir)",
                                            "Pad 5 (bowed)",
                                            "Pad 6 (metallic)",
                                            "Pad 7 (halo)",
                                            "Pad 8 (sweep)",
                                            "FX 1 (rain)",
                                            "FX 2 (soundtrack)",
                                            "FX 3 (crystal)",
                                            "FX 4 (atmosphere)",
                                            "FX 5 (brightness)",
                                            "FX 6 (goblins)",
                                            "FX 7 (echoes)",
                                            "FX 8 (sci-fi)",
                                            "Sitar",
                                            "Banjo",
                                            "Shamisen",
                                            "Koto",
                                            "Kalimba",
                                            "Bag pipe",
                                            "Fiddle",
                                            "Shanai",
                                            "Tinkle Bell",
                                            "Agogo",
                                            "Steel Drums",
                                            "Woodblock",
                                            "Taiko Drum",
                                            "Melodic Tom",
                                            "Synth Drum",
                                            "Reverse Cymbal",
                                            "Guitar Fret Noise",
                                            "Breath Noise",
                                            "Seashore",
                                            "Bird Tweet",
                                            "Telephone Ring",
                                            "Helicopter",
                                            "Applause",
                                            "Gunshot" };

    return (programNumber >= 0 && programNumber < 128) ? String(names[programNumber]) : String();
}

// Takes a family and not a program. Families are runs of eight programs, so divide first: 40 / 8 =
// 5 gives Strings.
String MidiMessage::getInstrumentFamilyName(int familyNumber)
{
    static const char* const names[16] = { "Piano",         "Chromatic Percussion",
                                           "Organ",         "Guitar",
                                           "Bass",          "Strings",
                                           "Ensemble",      "Brass",
                                           "Reed",          "Pipe",
                                           "Synth Lead",    "Synth Pad",
                                           "Synth Effects", "Ethnic",
                                           "Percussive",    "Sound Effects" };

    return (familyNumber >= 0 && familyNumber < 16) ? String(names[familyNumber]) : String();
}

String MidiMessage::getDrumSoundName(int noteNumber)
{
    static const char* const names[] = {
        "Acoustic Bass Drum", "Bass Drum 1",   "Side Stick",     "Acoustic Snare", "Hand Clap",      "Electric Snare",
        "Low Floor Tom",      "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat",   "Low Tom",        "Open Hi-Hat",
        "Low-Mid Tom",        "Hi-Mid Tom",    "Crash Cymbal 1", "High Tom",       "Ride Cymbal 1",  "Chinese Cymbal",
        "Ride Bell",          "Tambourine",    "Splash Cymbal",  "Cowbell",        "Crash Cymbal 2", "Vibraslap",
        "Ride Cymbal 2",      "Hi Bongo",      "Low Bongo",      "Mute Hi Conga",  "Open Hi Conga",  "Low Conga",
        "High Timbale",       "Low Timbale",   "High Agogo",     "Low Agogo",      "Cabasa",         "Maracas",
        "Short Whistle",      "Long Whistle",  "Short Guiro",    "Long Guiro",     "Claves",         "Hi Wood Block",
        "Low Wood Block",     "Mute Cuica",    "Open Cuica",     "Mute Triangle",  "Open Triangle"
    };
    // Stops the build if a name is added or lost, which would shift the names after it or make the
    // lookup run past the table.
    static_assert(sizeof(names) / sizeof(names[0]) == 81 - 35 + 1, "one name per note 35..81");

    return (noteNumber >= 35 && noteNumber <= 81) ? String(names[noteNumber - 35]) : String();
}

String MidiMessage::getControllerName(int controllerNumber)
{
    struct Entry
    {
        int number;
        const char* name;
    };
    // Searched from front to back by number, so the gaps between entries need no placeholder and a
    // new entry can go anywhere. Coarse controllers pair with fine ones 32 higher: 7 and 39 are
    // both volume.
    static const Entry entries[] = { { 0, "Bank Select" },
                                     { 1, "Modulation Wheel (coarse)" },
                                     { 2, "Breath controller (coarse)" },
                                     { 4, "Foot Pedal (coarse)" },
                                     { 5, "Portamento Time (coarse)" },
                                     { 6, "Data Entry (coarse)" },
                                     { 7, "Volume (coarse)" },
                                     { 8, "Balance (coarse)" },
                                     { 10, "Pan position (coarse)" },
                                     { 11, "Expression (coarse)" },
                                     { 12, "Effect Control 1 (coarse)" },
                                     { 13, "Effect Control 2 (coarse)" },
                                     { 16, "General Purpose Slider 1" },
                                     { 17, "General Purpose Slider 2" },
                                     { 18, "General Purpose Slider 3" },
                                     { 19, "General Purpose Slider 4" },
                                     { 32, "Bank Select (fine)" },
                                     { 33, "Modulation Wheel (fine)" },
                                     { 34, "Breath controller (fine)" },
                                     { 36, "Foot Pedal (fine)" },
                                     { 37, "Portamento Time (fine)" },
                                     { 38, "Data Entry (fine)" },
                                     { 39, "Volume (fine)" },
                                     { 40, "Balance (fine)" },
                                     { 42, "Pan position (fine)" },
                                     { 43, "Expression (fine)" },
                                     { 44, "Effect Control 1 (fine)" },
                                     { 45, "Effect Control 2 (fine)" },
                                     { 64, "Hold Pedal (on/off)" },
                                     { 65, "Portamento (on/off)" },
                                     { 66, "Sustenuto Pedal (on/off)" },
                                     { 67, "Soft Pedal (on/off)" },
                                     { 68, "Legato Pedal (on/off)" },
                                     { 69, "Hold 2 Pedal (on/off)" },
                                     { 70, "Sound Variation" },
                                     { 71, "Sound Timbre" },
                                     { 72, "Sound Release Time" },
                                     { 73, "Sound Attack Time" },
                                     { 74, "Sound Brightness" },
                                     { 75, "Sound Control 6" },
                                     { 76, "Sound Control 7" },
                                     { 77, "Sound Control 8" },
                                     { 78, "Sound Control 9" },
                                     { 79, "Sound Control 10" },
                                     { 80, "General Purpose Button 1 (on/off)" },
                                     { 81, "General Purpose Button 2 (on/off)" },
                                     { 82, "General Purpose Button 3 (on/off)" },
                                     { 83, "General Purpose Button 4 (on/off)" },
                                     { 91, "Reverb Level" },
                                     { 92, "Tremolo Level" },
                                     { 93, "Chorus Level" },
                                     { 94, "Celeste Level" },
                                     { 95, "Phaser Level" },
                                     { 96, "Data Button increment" },
                                     { 97, "Data Button decrement" },
                                     { 98, "Non-registered Parameter (fine)" },
                                     { 99, "Non-registered Parameter (coarse)" },
                                     { 100, "Registered Parameter (fine)" },
                                     { 101, "Registered Parameter (coarse)" },
                                     { 120, "All Sound Off" },
                                     { 121, "All Controllers Off" },
                                     { 122, "Local Keyboard (on/off)" },
                                     { 123, "All Notes Off" },
                                     { 124, "Omni Mode Off" },
                                     { 125, "Omni Mode On" },
                                     { 126, "Mono Operation" },
                                     { 127, "Poly Operation" } };

    // There are two kinds of miss: an invalid number gives an empty string, while a valid one
    // without an entry, such as 3, gives "None" at the end.
    if (controllerNumber < 0 || controllerNumber > 127)
        return String();

    for (const Entry& e : entries)
        if (e.number == controllerNumber)
            return String(e.name);

    return String("None");
}

} // namespace VOKA
