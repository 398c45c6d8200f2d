#pragma once

#include <cstdint>

/** One control event a surface sent, as decoded. */
struct KorrinEvent
{
    enum Type
    {
        none = 0,
        button = 1,
        encoder = 2,
        command01 = 3,
        command1B = 4,
        command14 = 5,
        identityReply = 6
    };

    std::int32_t type;
    /** button: note number; encoder: controller number; otherwise the number of payload bytes copied */
    std::int32_t index;
    /** button: 127 pressed, 0 released; encoder: a signed step -15..15 */
    std::int32_t value;
    char data[17];
};

/** Turns the bytes one particular hardware surface sends into control events,
    and builds the bytes it understands: button LEDs, encoder rings, meters,
    two-row text displays and numbered device commands in system-exclusive
    frames. It keeps no state.

    Every builder writes at the start of out, which holds at least
    maxMessageBytes, and stores the length; a false answer means an argument
    was out of range and nothing was written. */
class KorrinTranslator
{
public:
    virtual ~KorrinTranslator() = default;

    /** The surface maker's frame bytes. These are placeholders until a driver
        for a real surface is written; each stays below 0x80 so frames keep
        their MIDI shape. */
    static constexpr std::uint8_t manufacturerBytes[3] = { 0x00, 0x21, 0x3C };
    static constexpr std::uint8_t modelByte = 0x15;
    /** What bytes 2 and 3 of an identity reply's device fields hold. */
    static constexpr std::uint8_t identityModelBytes[2] = { 0x15, 0x01 };

    static constexpr int maxMessageBytes = 119;
    static constexpr int lcdColumns = 55;

    /** True when data holds one message this surface sends. runningStatus is
        the previous status byte as a signed byte (zero or positive: none). */
    bool decode(KorrinEvent& event, const std::uint8_t* data, int size, std::int8_t runningStatus) const;

    bool buildButtonLed(std::uint8_t* out, int* length, int button, int state) const;
    bool buildEncoderRing(std::uint8_t* out, int* length, int encoder, int position, bool centre, int mode) const;
    bool buildMeterLevel(std::uint8_t* out, int* length, int meter, int level) const;
    /** Bytes of the text from 0x80 up would end the frame early: they are sent as "?". */
    bool buildLcdText(std::uint8_t* out, int* length, int display, int row, int column, const char* text) const;
    /** Row -1 clears both rows. */
    bool buildLcdClear(std::uint8_t* out, int* length, int display, int row) const;
    bool buildCommand00(std::uint8_t* out, int* length) const;
    bool buildCommand0B(std::uint8_t* out, int* length, int value) const;
    bool buildCommand0D(std::uint8_t* out, int* length) const;
    bool buildCommand13(std::uint8_t* out, int* length) const;
    bool buildCommand1A(std::uint8_t* out, int* length) const;
    bool buildCommand20(std::uint8_t* out, int* length, int index, bool firstFlag, bool secondFlag) const;
    bool buildCommand21(std::uint8_t* out, int* length, int value) const;
    bool buildCommand62(std::uint8_t* out, int* length) const;
    bool buildCommand63(std::uint8_t* out, int* length) const;
    bool buildIdentityRequest(std::uint8_t* out, int* length) const;

    static int buildNoteOn(std::uint8_t* out, int channel, int note, int velocity);
    static int buildControlChange(std::uint8_t* out, int channel, int controller, int value);
    static int buildChannelPressure(std::uint8_t* out, int channel, int value);
    /** A negative length counts as none; so does a null payload. */
    static int buildSysex(std::uint8_t* out, int command, const std::uint8_t* payload, int payloadLength);
};
