// The surface protocol: what each byte sequence decodes as, and the exact bytes
// each builder writes.
#include "external/KorrinTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Decoding and building are const calls that keep nothing between messages, so one translator
// serves all the tests.
const KorrinTranslator translator;
// Taken from the class and not written out again, so the expected bytes follow its constants.
const std::uint8_t m0 = KorrinTranslator::manufacturerBytes[0], m1 = KorrinTranslator::manufacturerBytes[1],
                   m2 = KorrinTranslator::manufacturerBytes[2], model = KorrinTranslator::modelByte;

// Wraps a payload the way the device's own commands are framed: F0, three maker bytes, the model,
// the command, the payload, F7. The frame itself is 7 bytes, which the length checks further down
// build on.
Bytes frame(std::uint8_t command, Bytes payload)
{
    Bytes b { 0xF0, m0, m1, m2, model, command };
    b.insert(b.end(), payload.begin(), payload.end());
    b.push_back(0xF7);
    return b;
}

TEST(KorrinTranslatorTest, ChannelMessagesDecodeAsButtonsAndEncoders)
{
    struct Case
    {
        Bytes bytes;
        // Held as an int and narrowed to a signed byte at the call, so a status such as 0x90
        // arrives as a negative number.
        int runningStatus;
        bool ok;
        int type, index, value;
    };
    // Type 1 is a button: notes 0 to 63, where any velocity but zero reads as 127. Type 2 is an
    // encoder: controllers 0 to 31, where the low four bits are the distance and bit 6 makes it
    // negative, so 0x41 is -1 and 0x7F is -15. Two bytes without a status are accepted only when
    // the running status is one of these two kinds.
    const std::vector<Case> cases = {
        { { 0x90, 0x05, 0x7F }, 0, true, 1, 5, 127 },
        { { 0x90, 0x05, 0x00 }, 0, true, 1, 5, 0 },
        { { 0x90, 0x3F, 0x01 }, 0, true, 1, 63, 127 },
        { { 0x90, 0x40, 0x7F }, 0, false, 0, 0, 0 }, // note 64
        { { 0x91, 0x05, 0x7F }, 0, false, 0, 0, 0 }, // channel 2
        { { 0x90, 0x05 }, 0, false, 0, 0, 0 },       // short
        { { 0x90, 0x05, 0x7F, 0x00 }, 0, false, 0, 0, 0 },
        { { 0xB0, 0x03, 0x41 }, 0, true, 2, 3, -1 },
        { { 0xB0, 0x03, 0x01 }, 0, true, 2, 3, 1 },
        { { 0xB0, 0x03, 0x0F }, 0, true, 2, 3, 15 },
        { { 0xB0, 0x03, 0x7F }, 0, true, 2, 3, -15 }, // bits 4 and 5 ignored
        { { 0xB0, 0x20, 0x01 }, 0, false, 0, 0, 0 },  // controller 32
        { { 0x07, 0x7F }, (std::int8_t) 0x90, true, 1, 7, 127 },
        { { 0x07, 0x7F }, 0, false, 0, 0, 0 },
        { { 0x07, 0x7F }, 0x10, false, 0, 0, 0 }, // positive: no running status
        { { 0x03, 0x41 }, (std::int8_t) 0xB0, true, 2, 3, -1 },
        { { 0x03, 0x41 }, (std::int8_t) 0xE0, false, 0, 0, 0 },
        { { 0xE0, 0x00, 0x40 }, 0, false, 0, 0, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        KorrinEvent e;
        EXPECT_EQ(translator.decode(e, c.bytes.data(), (int) c.bytes.size(), (std::int8_t) c.runningStatus), c.ok);
        // Checked for refused messages too: their event must still have type 0. The index and
        // value count only when decoding succeeded.
        EXPECT_EQ(e.type, c.type);
        if (c.ok)
        {
            EXPECT_EQ(e.index, c.index);
            EXPECT_EQ(e.value, c.value);
        }
    }

    // nothing to read, or nowhere to read it from
    KorrinEvent e;
    // The byte and the running status are both valid ones, so only the length or the null pointer
    // can be the reason for the refusal.
    const std::uint8_t one = 0x90;
    EXPECT_FALSE(translator.decode(e, &one, 0, (std::int8_t) 0x90));
    EXPECT_FALSE(translator.decode(e, &one, -5, (std::int8_t) 0x90));
    EXPECT_FALSE(translator.decode(e, nullptr, 3, (std::int8_t) 0x90));
}

TEST(KorrinTranslatorTest, DeviceCommandsAndTheIdentityReplyDecodeWithTheirPayload)
{
    struct Case
    {
        Bytes bytes;
        bool ok;
        int type, count;
    };
    Bytes payload11 { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    // A MIDI identity reply of 17 bytes. The maker stands at index 5 to 7 and the two model bytes
    // at 10 and 11, which is where the damaged copies below change it.
    Bytes identity { 0xF0,
                     0x7E,
                     0x00,
                     0x06,
                     0x02,
                     m0,
                     m1,
                     m2,
                     0x01,
                     0x02,
                     KorrinTranslator::identityModelBytes[0],
                     KorrinTranslator::identityModelBytes[1],
                     0x05,
                     0x06,
                     0x07,
                     0x08,
                     0xF7 };
    Bytes wrongModel = identity;
    // Flipping the lowest bit changes the value but keeps it a legal data byte, so the message is
    // refused for its content and not for its form.
    wrongModel[11] ^= 1;
    Bytes wrongMaker = identity;
    wrongMaker[6] ^= 1;
    Bytes longIdentity = identity;
    // The extra byte goes in before the closing F7, so the reply is still properly framed and only
    // its length is wrong.
    longIdentity.insert(longIdentity.end() - 1, 0x00);
    Bytes otherModel = frame(0x01, payload11);
    otherModel[4] ^= 1;

    // Each command has one fixed payload length: 11 for 0x01, 7 for 0x1B and 5 for 0x14. A known
    // command with another count is refused, just like an unknown one.
    const std::vector<Case> cases = {
        { frame(0x01, payload11), true, 3, 11 },
        { frame(0x1B, { 9, 8, 7, 6, 5, 4, 3 }), true, 4, 7 },
        { frame(0x14, { 1, 2, 3, 4, 5 }), true, 5, 5 },
        { identity, true, 6, 8 },
        { frame(0x01, { 1, 2, 3 }), false, 0, 0 }, // count does not match
        { frame(0x14, { 1, 2, 3, 4, 5, 6 }), false, 0, 0 },
        { frame(0x02, { 1, 2, 3, 4, 5 }), false, 0, 0 }, // unknown command
        { otherModel, false, 0, 0 },
        { wrongModel, false, 0, 0 },
        { wrongMaker, false, 0, 0 },
        { longIdentity, false, 0, 0 },
        { { 0xF0, 0x7E, 0x00, 0x06 }, false, 0, 0 }, // four bytes after F0
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        KorrinEvent e;
        EXPECT_EQ(translator.decode(e, c.bytes.data(), (int) c.bytes.size(), 0), c.ok);
        EXPECT_EQ(e.type, c.type);
        if (c.ok)
        {
            // For these events the index carries the number of payload bytes.
            EXPECT_EQ(e.index, c.count);
            // The payload follows six header bytes in the device's own frames. In an identity
            // reply it starts after the maker, at index 8, and runs for 8 bytes up to the F7.
            const auto* from = c.type == 6 ? c.bytes.data() + 8 : c.bytes.data() + 6;
            EXPECT_EQ(Bytes(e.data, e.data + c.count), Bytes(from, from + c.count));
            // The rest of the event's buffer must stay zero, so no stray byte can pass for
            // payload.
            for (int i = c.count; i < 17; ++i)
                EXPECT_EQ(e.data[i], 0);
        }
    }
}

// A refused build becomes an empty list, which matches none of the expected messages, and the
// length is then not read at all.
Bytes built(bool ok, int length, const std::uint8_t* out) { return ok ? Bytes(out, out + length) : Bytes(); }

TEST(KorrinTranslatorTest, BuildersWriteTheSurfacesBytes)
{
    std::uint8_t out[KorrinTranslator::maxMessageBytes + 16];
    int n = -1;
    // The builder call is the argument, so it has finished before the body runs, and n and out
    // already hold its result when they are read here by reference.
    auto run = [&](bool ok) { return built(ok, n, out); };
    const auto& t = translator;

    EXPECT_EQ(run(t.buildButtonLed(out, &n, 20, 2)), (Bytes { 0x90, 0x14, 0x7F }));
    EXPECT_EQ(run(t.buildButtonLed(out, &n, 0, 1)), (Bytes { 0x90, 0x00, 0x01 }));
    EXPECT_EQ(run(t.buildButtonLed(out, &n, 3, 0)), (Bytes { 0x90, 0x03, 0x00 }));
    // The controller is 0x20 plus the encoder, so 31 gives 0x3F. The value joins the flag in bit
    // 6, the mode from bit 4 and the position in the low four bits: 0x40 + 0x20 + 5 = 0x65.
    EXPECT_EQ(run(t.buildEncoderRing(out, &n, 31, 5, true, 2)), (Bytes { 0xB0, 0x3F, 0x65 }));
    // The position is cut to four bits, so 0x1F becomes 0x0F and cannot spill into the mode.
    EXPECT_EQ(run(t.buildEncoderRing(out, &n, 0, 0x1F, false, 0)), (Bytes { 0xB0, 0x20, 0x0F }));
    // Meters go in groups of eight: 9 is group 1, strip 1. The group goes into the status byte,
    // giving 0xD1, and the strip sits above the level: 1 * 16 + 12 = 0x1C.
    EXPECT_EQ(run(t.buildMeterLevel(out, &n, 9, 12)), (Bytes { 0xD1, 0x1C }));
    EXPECT_EQ(run(t.buildMeterLevel(out, &n, 63, 15)), (Bytes { 0xD7, 0x7F }));
    // only the upper bounds are tested: a negative level is masked, never overflowed
    EXPECT_EQ(run(t.buildMeterLevel(out, &n, 1, -2147483647 - 1)), (Bytes { 0xD0, 0x10 }));

    EXPECT_EQ(run(t.buildCommand00(out, &n)), frame(0x00, {}));
    // The argument is cut to seven bits, as a data byte inside the frame must stay below 0x80:
    // 0x1FF becomes 0x7F.
    EXPECT_EQ(run(t.buildCommand0B(out, &n, 0x1FF)), frame(0x0B, { 0x7F }));
    EXPECT_EQ(run(t.buildCommand0D(out, &n)), frame(0x0D, { 0x77 }));
    EXPECT_EQ(run(t.buildCommand13(out, &n)), frame(0x13, { 0x00 }));
    EXPECT_EQ(run(t.buildCommand1A(out, &n)), frame(0x1A, { 0x00 }));
    // The two flags share one byte: the first adds 2 and the second 4, so both give 6 and the
    // second alone gives 4.
    EXPECT_EQ(run(t.buildCommand20(out, &n, 63, true, true)), frame(0x20, { 63, 6 }));
    EXPECT_EQ(run(t.buildCommand20(out, &n, 1, false, true)), frame(0x20, { 1, 4 }));
    EXPECT_EQ(run(t.buildCommand21(out, &n, 1)), frame(0x21, { 1 }));
    EXPECT_EQ(run(t.buildCommand62(out, &n)), frame(0x62, {}));
    EXPECT_EQ(run(t.buildCommand63(out, &n)), frame(0x63, {}));
    EXPECT_EQ(run(t.buildIdentityRequest(out, &n)), (Bytes { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }));

    // row 1 at column 50: position 56 + 50, then only the 5 characters that fit
    EXPECT_EQ(run(t.buildLcdText(out, &n, 1, 1, 50, "Hello World")), frame(0x31, { 0x6A, 'H', 'e', 'l', 'l', 'o' }));
    // 7 bytes of frame, 1 for the position and 5 characters.
    EXPECT_EQ(n, 13);
    EXPECT_EQ(run(t.buildLcdText(out, &n, 3, 0, 0, "ab")), frame(0x33, { 0x00, 'a', 'b' }));
    // bytes from 0x80 up would break the frame: "é" in UTF-8 is two of them
    EXPECT_EQ(run(t.buildLcdText(out, &n, 0, 0, 2, "caf\xC3\xA9")), frame(0x30, { 2, 'c', 'a', 'f', '?', '?' }));

    Bytes both { 0x00 };
    // Row -1 clears both rows in one message. Rows start 56 positions apart and 55 are written in
    // the last one, so 56 + 55 = 111 spaces from position 0. With the position byte and the frame
    // that makes 119 bytes.
    both.insert(both.end(), 111, ' ');
    EXPECT_EQ(run(t.buildLcdClear(out, &n, 2, -1)), frame(0x32, both));
    EXPECT_EQ(n, 119);
    Bytes second { 56 };
    second.insert(second.end(), 55, ' ');
    EXPECT_EQ(run(t.buildLcdClear(out, &n, 0, 1)), frame(0x30, second));
}

TEST(KorrinTranslatorTest, OutOfRangeArgumentsWriteNothing)
{
    std::uint8_t out[KorrinTranslator::maxMessageBytes];
    const auto& t = translator;
    struct Case
    {
        const char* what;
        std::function<bool(int*)> build;
    };
    // Most cases lie one step outside what is accepted: button 20, level 15 and column 54 are the
    // last valid values. The labels are more than messages, as the check below picks its
    // expectation by how they begin.
    const std::vector<Case> cases = {
        { "button 21", [&](int* n) { return t.buildButtonLed(out, n, 21, 2); } },
        { "button -1", [&](int* n) { return t.buildButtonLed(out, n, -1, 2); } },
        { "state 3", [&](int* n) { return t.buildButtonLed(out, n, 1, 3); } },
        { "encoder 32", [&](int* n) { return t.buildEncoderRing(out, n, 32, 0, false, 0); } },
        { "mode 4", [&](int* n) { return t.buildEncoderRing(out, n, 1, 0, false, 4); } },
        { "meter 64", [&](int* n) { return t.buildMeterLevel(out, n, 64, 0); } },
        { "level 16", [&](int* n) { return t.buildMeterLevel(out, n, 1, 16); } },
        { "display 4", [&](int* n) { return t.buildLcdText(out, n, 4, 0, 0, "x"); } },
        { "row 2", [&](int* n) { return t.buildLcdText(out, n, 0, 2, 0, "x"); } },
        { "column 55", [&](int* n) { return t.buildLcdText(out, n, 0, 0, 55, "x"); } },
        { "no text", [&](int* n) { return t.buildLcdText(out, n, 0, 0, 0, nullptr); } },
        { "clear row -2", [&](int* n) { return t.buildLcdClear(out, n, 0, -2); } },
        { "index 64", [&](int* n) { return t.buildCommand20(out, n, 64, false, false); } },
        { "value 2", [&](int* n) { return t.buildCommand21(out, n, 2); } },
    };
    for (auto& c : cases)
    {
        // A length no builder would write, so a changed value shows that the refused call touched
        // it.
        int n = 1234;
        EXPECT_FALSE(c.build(&n)) << c.what;
        // the encoder ring alone clears the length before its range test
        if (std::string(c.what).rfind("encoder", 0) == 0 || std::string(c.what).rfind("mode", 0) == 0)
            EXPECT_EQ(n, 0) << c.what;
        else
            EXPECT_EQ(n, 1234) << c.what;
    }
}
} // namespace
