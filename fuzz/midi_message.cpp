// Device bytes become MIDI messages through the parsing constructor, one
// event after another with running status; every accessor must stay inside
// the bytes of whatever comes out.
#include "library/audio/MidiMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

// Parses the input as a stream of messages, then as one single message, and last as a
// variable-length number. The entry point advances by the byte count the constructor reports and
// carries the running status itself, while touch reads a message through its accessors and then
// edits a copy, so that a read outside the message can surface.
void touch(const VOKA::MidiMessage& m)
{
    // Being volatile, the sink keeps the compiler from dropping the reads below as unused.
    volatile int sink = 0;
    sink += m.getChannel() + m.isNoteOn() + m.isNoteOff() + m.getNoteNumber() + m.getVelocity();
    sink += m.getAfterTouchValue() + m.getProgramChangeNumber() + m.getPitchWheelValue();
    sink += m.getControllerNumber() + m.getControllerValue() + m.isAllNotesOff() + m.isAllSoundOff();
    sink += m.getSongPositionPointerMidiBeat() + m.getQuarterFrameSequenceNumber() + m.getQuarterFrameValue();
    sink += m.getSysExDataSize() + m.getMetaEventType() + m.isTextMetaEvent() + m.isMidiChannelMetaEvent();
    sink += m.getKeySignatureNumberOfSharpsOrFlats() + m.getMidiChannelMetaEventChannel();

    const int length = m.getMetaEventLength();
    const VOKA::uint8* data = m.getMetaEventData();
    // Tested before the loop reads the data; with a length of 0 the pointer may equal the end of
    // the message but not pass it.
    if (length < 0 || data < m.getRawData() || data + length > m.getRawData() + m.getRawDataSize())
        std::abort();
    for (int i = 0; i < length; ++i)
        sink += data[i];

    if (const VOKA::uint8* sysex = m.getSysExData())
        for (int i = 0; i < m.getSysExDataSize(); ++i)
            sink += sysex[i];

    int numerator = 0, denominator = 0;
    m.getTimeSignatureInfo(numerator, denominator);
    sink += numerator + denominator;
    (void) m.getTextFromTextMetaEvent().length();
    (void) m.getTempoSecondsPerQuarterNote();
    (void) m.getTickLengthSeconds(96);
    (void) m.getTickLengthSeconds((VOKA::int16) 0xE728);
    (void) sink;

    VOKA::MidiMessage copy(m, 1.0);
    copy.setVelocity(0.5f);
    copy.multiplyVelocity(3.0f);
    copy.setNoteNumber(200);
    copy.setChannel(9);
    VOKA::MidiMessage assigned(0xF8);
    assigned = copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;

    const int total = static_cast<int>(size);
    int position = 0;
    int lastStatus = 0;

    while (position < total)
    {
        int used = 0;
        // With 90 3C 40 3E 40, a first message that uses 3 bytes sets lastStatus to 0x90, and the
        // second starts at 3E with that status to fall back on.
        const VOKA::MidiMessage m(data + position, total - position, used, lastStatus, 0.0);

        if (used < 0 || used > total - position)
            std::abort();

        touch(m);

        // Channel statuses 0x80 to 0xEF are remembered; a system message leaves the earlier one in
        // place.
        if (m.getRawDataSize() > 0 && m.getRawData()[0] >= 0x80 && m.getRawData()[0] < 0xF0)
            lastStatus = m.getRawData()[0];

        // Moving on by at least one byte makes the loop end even when the constructor consumes
        // nothing.
        position += used > 0 ? used : 1;
    }

    // the whole input as one message, as a device packet arrives
    touch(VOKA::MidiMessage(data, total, 0.0));

    int used = 0;
    const int value = VOKA::MidiMessage::readVariableLengthValue(data, total, used);
    if (value > VOKA::MidiMessage::maxVariableLengthValue || used > total)
        std::abort();
    return 0;
}
