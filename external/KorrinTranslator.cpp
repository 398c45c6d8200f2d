/*
 * Translates between method calls and the MIDI bytes of a control surface. The build methods check
 * their arguments, write one message into the caller's buffer through a few shared helpers, and
 * report its length; decode goes the other way and turns one incoming message into a KorrinEvent.
 * No state is kept between calls, so the caller supplies any running status. The buffer's size is
 * not passed in, so the caller must provide enough room: clearing both display rows takes 119
 * bytes.
 */
#include "external/KorrinTranslator.h"

#include <cstring>

using uint8 = std::uint8_t;

// Before C++17 these arrays need a definition outside the class, because memcmp takes their
// address.
constexpr uint8 KorrinTranslator::manufacturerBytes[3];
constexpr uint8 KorrinTranslator::identityModelBytes[2];

namespace
{
// One comparison covers both ends: a negative value turns into a very large unsigned one and
// fails. The top must not be negative.
bool inRange(int value, int top) noexcept { return (unsigned int) value <= (unsigned int) top; }
} // namespace

//==============================================================================
int KorrinTranslator::buildNoteOn(uint8* out, int channel, int note, int velocity)
{
    // The masks keep the channel in the low four bits and the data bytes below 0x80, since a set
    // high bit marks a status byte. Channel 16 wraps round to 0.
    out[0] = (uint8) (0x90 + (channel & 15));
    out[1] = (uint8) (note & 127);
    out[2] = (uint8) (velocity & 127);
    return 3;
}

int KorrinTranslator::buildControlChange(uint8* out, int channel, int controller, int value)
{
    out[0] = (uint8) (0xB0 + (channel & 15));
    out[1] = (uint8) (controller & 127);
    out[2] = (uint8) (value & 127);
    return 3;
}

int KorrinTranslator::buildChannelPressure(uint8* out, int channel, int value)
{
    out[0] = (uint8) (0xD0 + (channel & 15));
    out[1] = (uint8) (value & 127);
    return 2;
}

int KorrinTranslator::buildSysex(uint8* out, int command, const uint8* payload, int payloadLength)
{
    // A null payload or a negative length is treated as an empty payload, giving a message of 7
    // bytes.
    if (payloadLength < 0 || payload == nullptr)
        payloadLength = 0;

    out[0] = 0xF0;
    out[1] = manufacturerBytes[0];
    out[2] = manufacturerBytes[1];
    out[3] = manufacturerBytes[2];
    out[4] = modelByte;
    out[5] = (uint8) command;
    // Payload bytes are copied without a mask, so the callers must keep them below 0x80.
    if (payloadLength > 0)
        std::memmove(out + 6, payload, (size_t) payloadLength);
    out[6 + payloadLength] = 0xF7;
    return 7 + payloadLength;
}

//==============================================================================
bool KorrinTranslator::buildButtonLed(uint8* out, int* length, int button, int state) const
{
    if (!inRange(button, 20) || !inRange(state, 2))
        return false;
    // The state is the index into this table, so the range test above must match its size.
    static const int velocities[] = { 0, 1, 127 };
    *length = buildNoteOn(out, 0, button, velocities[state]);
    return true;
}

bool KorrinTranslator::buildEncoderRing(uint8* out, int* length, int encoder, int position, bool centre, int mode) const
{
    // Cleared before the tests, so a refused call leaves a length of 0. The other builders leave
    // the buffer and length untouched when they refuse.
    out[0] = 0;
    *length = 0;
    // The position is not tested, only cut to its low four bits. Mode 2 with centre set and
    // position 5 gives 32 + 64 + 5 = 101, sent to controller 32 plus the encoder number.
    if (!inRange(encoder, 31) || !inRange(mode, 3))
        return false;
    *length = buildControlChange(out, 0, 32 + encoder, mode * 16 + (centre ? 64 : 0) + (position & 15));
    return true;
}

bool KorrinTranslator::buildMeterLevel(uint8* out, int* length, int meter, int level) const
{
    // Eight meters share one message, with the channel choosing the group. Meter 10 at level 12
    // goes out on channel 1 with the value 2 * 16 + 12 = 44.
    if (meter > 63 || level > 15)
        return false;
    // only the upper bounds are tested, so a very negative level must not overflow the sum
    *length = buildChannelPressure(out, meter / 8, (int) ((((long long) meter % 8) * 16 + level) & 127));
    return true;
}

bool KorrinTranslator::buildLcdText(uint8* out, int* length, int display, int row, int column, const char* text) const
{
    if (!inRange(display, 3) || !inRange(row, 1) || !inRange(column, lcdColumns - 1) || text == nullptr)
        return false;

    uint8 payload[1 + lcdColumns];
    // The first byte is the start position, with the second row beginning at 56: column 3 of row 1
    // is 59.
    payload[0] = (uint8) (row == 0 ? column : 56 + column);
    int n = 0;
    // Stops at the end of the row, so long text never runs into the next one. Short text leaves
    // the remaining cells as they were.
    for (; n < lcdColumns - column && text[n] != 0; ++n)
    {
        const auto c = (uint8) text[n];
        // The test is made byte by byte, so a character of two bytes in UTF-8 takes two cells and
        // shows as two question marks.
        payload[1 + n] = c < 0x80 ? c : (uint8) '?';
    }

    *length = buildSysex(out, 0x30 + display, payload, 1 + n);
    return true;
}

bool KorrinTranslator::buildLcdClear(uint8* out, int* length, int display, int row) const
{
    if (!inRange(display, 3) || row < -1 || row > 1)
        return false;

    uint8 payload[1 + 111];
    // Row -1 clears across both rows in one message starting at position 0; row 0 or 1 blanks just
    // its own columns.
    const int blanks = row < 0 ? 111 : lcdColumns;
    payload[0] = (uint8) (row == 1 ? 56 : 0);
    std::memset(payload + 1, ' ', (size_t) blanks);
    *length = buildSysex(out, 0x30 + display, payload, 1 + blanks);
    return true;
}

bool KorrinTranslator::buildCommand00(uint8* out, int* length) const
{
    *length = buildSysex(out, 0x00, nullptr, 0);
    return true;
}

bool KorrinTranslator::buildCommand0B(uint8* out, int* length, int value) const
{
    // An oversized value is cut to seven bits, not refused: 128 is sent as 0.
    const uint8 p = (uint8) (value & 127);
    *length = buildSysex(out, 0x0B, &p, 1);
    return true;
}

bool KorrinTranslator::buildCommand0D(uint8* out, int* length) const
{
    const uint8 p = 0x77;
    *length = buildSysex(out, 0x0D, &p, 1);
    return true;
}

bool KorrinTranslator::buildCommand13(uint8* out, int* length) const
{
    const uint8 p = 0;
    *length = buildSysex(out, 0x13, &p, 1);
    return true;
}

bool KorrinTranslator::buildCommand1A(uint8* out, int* length) const
{
    const uint8 p = 0;
    *length = buildSysex(out, 0x1A, &p, 1);
    return true;
}

bool KorrinTranslator::buildCommand20(uint8* out, int* length, int index, bool firstFlag, bool secondFlag) const
{
    if (!inRange(index, 63))
        return false;
    // The two flags share one byte as separate bits, so both together give 6.
    const uint8 p[2] = { (uint8) index, (uint8) ((firstFlag ? 2 : 0) + (secondFlag ? 4 : 0)) };
    *length = buildSysex(out, 0x20, p, 2);
    return true;
}

bool KorrinTranslator::buildCommand21(uint8* out, int* length, int value) const
{
    if (!inRange(value, 1))
        return false;
    const uint8 p = (uint8) value;
    *length = buildSysex(out, 0x21, &p, 1);
    return true;
}

bool KorrinTranslator::buildCommand62(uint8* out, int* length) const
{
    *length = buildSysex(out, 0x62, nullptr, 0);
    return true;
}

bool KorrinTranslator::buildCommand63(uint8* out, int* length) const
{
    *length = buildSysex(out, 0x63, nullptr, 0);
    return true;
}

bool KorrinTranslator::buildIdentityRequest(uint8* out, int* length) const
{
    // This is the universal identity request of the MIDI standard. It carries no manufacturer
    // bytes, so buildSysex cannot make it.
    static const uint8 request[] = { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 };
    std::memcpy(out, request, sizeof(request));
    *length = (int) sizeof(request);
    return true;
}

//==============================================================================
bool KorrinTranslator::decode(KorrinEvent& event, const uint8* data, int size, std::int8_t runningStatus) const
{
    // Clears what an earlier message left behind, so fields a branch does not set read as zero.
    std::memset(&event, 0, sizeof(event));
    if (data == nullptr || size < 1)
        return false;

    int status = 0;
    const uint8* p = data;
    int n = size;
    if (data[0] >= 0x80)
    {
        status = data[0];
        ++p;
        --n;
    }
    else if (runningStatus < 0)
    {
        // As a signed byte a status is negative, so zero or above means there is none to fall back
        // on. A running 0x90 arrives as -112 and the cast restores it.
        status = (uint8) runningStatus;
    }
    else
    {
        return false;
    }

    // For messages that carry a payload, index holds the number of bytes copied.
    auto copyPayload = [&](const uint8* from, int count) {
        std::memcpy(event.data, from, (size_t) count);
        event.index = count;
    };

    // The whole status byte is compared, so notes and controllers on channels other than the first
    // are refused. From here on, n counts the bytes after the status.
    switch (status)
    {
        case 0x90:
            if (n != 2 || p[0] > 63)
                return false;
            event.type = KorrinEvent::button;
            event.index = p[0];
            // A note-on with velocity 0 is a release; any other velocity counts as fully pressed.
            event.value = p[1] != 0 ? 127 : 0;
            break;

        case 0xB0:
            if (n != 2 || p[0] > 31)
                return false;
            event.type = KorrinEvent::encoder;
            event.index = p[0];
            // Bit 0x40 is the direction and the low four bits are the amount: 0x03 gives 3 and
            // 0x43 gives -3.
            event.value = (p[1] & 0x40) != 0 ? -(p[1] & 15) : (p[1] & 15);
            break;

        case 0xF0:
        {
            // Ensures that p[0] to p[4] can be read by the tests below.
            if (n <= 4)
                return false;

            if (p[0] == 0x7E && p[1] == 0x00 && p[2] == 0x06 && p[3] == 0x02)
            {
                // The 16 bytes are 4 of header, 3 of manufacturer, 8 of payload and the end byte.
                if (n != 16 || std::memcmp(p + 4, manufacturerBytes, 3) != 0)
                    return false;
                copyPayload(p + 7, 8);
                event.type = KorrinEvent::identityReply;
                // The model is the third and fourth payload byte. The casts to char make both
                // sides compare alike for values above 127.
                if (event.data[2] != (char) identityModelBytes[0] || event.data[3] != (char) identityModelBytes[1])
                {
                    event.type = KorrinEvent::none;
                    return false;
                }
                break;
            }

            if (std::memcmp(p, manufacturerBytes, 3) != 0 || p[3] != modelByte)
                return false;

            // The count after the command includes the end byte, which the copy below drops: 12
            // gives 11 payload bytes. Each command is accepted at one exact length, which also
            // limits how much is copied into the event.
            const int command = p[4], after = n - 5;
            if (command == 0x01 && after == 12)
                event.type = KorrinEvent::command01;
            else if (command == 0x1B && after == 8)
                event.type = KorrinEvent::command1B;
            else if (command == 0x14 && after == 6)
                event.type = KorrinEvent::command14;
            else
                return false;
            copyPayload(p + 5, after - 1);
            break;
        }

        default: return false;
    }

    return event.type != KorrinEvent::none;
}
