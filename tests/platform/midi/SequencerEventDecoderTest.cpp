/*
 * Checks the decoder that turns ALSA sequencer events into MIDI bytes. SysEx data comes in chunks,
 * which addSysExChunk holds until the closing 0xF7 arrives, while decode takes an event after
 * open() has succeeded. Both return the number of bytes completed, and 0 from addSysExChunk means
 * no message is ready.
 */
#include "platform/midi/SequencerEventDecoder.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using platform::midi::SequencerEventDecoder;
using Bytes = std::vector<uint8_t>;

namespace
{
// Feeds chunks and gives back the messages completed, one per entry.
std::vector<Bytes> assemble(SequencerEventDecoder& decoder, const std::vector<Bytes>& chunks)
{
    std::vector<Bytes> messages;
    for (const auto& c : chunks)
    {
        // A fresh vector for each chunk keeps a completed message apart from the one before it.
        Bytes out;
        if (decoder.addSysExChunk(c.data(), c.size(), out) > 0)
            messages.push_back(out);
    }
    return messages;
}
} // namespace

TEST(SequencerEventDecoder, SysExChunksAreJoinedIntoWholeMessages)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<Bytes> expected;
    };
    // 0xF0 starts a message and 0xF7 ends it. Data without a start is thrown away, and an empty
    // chunk leaves a half-built message as it was.
    const Case cases[] = {
        { "one chunk", { { 0xF0, 1, 2, 0xF7 } }, { { 0xF0, 1, 2, 0xF7 } } },
        { "three chunks", { { 0xF0, 1 }, { 2, 3 }, { 4, 0xF7 } }, { { 0xF0, 1, 2, 3, 4, 0xF7 } } },
        { "a tail without its start", { { 5, 6, 0xF7 }, { 0xF0, 0xF7 } }, { { 0xF0, 0xF7 } } },
        { "a new start drops the unfinished one", { { 0xF0, 1 }, { 0xF0, 2, 0xF7 } }, { { 0xF0, 2, 0xF7 } } },
        { "empty chunks", { {}, { 0xF0 }, {}, { 0xF7 } }, { { 0xF0, 0xF7 } } },
    };
    for (const auto& c : cases)
    {
        // A new decoder for each case keeps unfinished data from reaching the next one.
        SequencerEventDecoder decoder;
        EXPECT_EQ(assemble(decoder, c.chunks), c.expected) << c.name;
    }
}

TEST(SequencerEventDecoder, RunawaySysExIsDroppedWithItsRest)
{
    SequencerEventDecoder decoder;
    const Bytes start { 0xF0, 0x41 };
    const Bytes middle(64 * 1024, 0x11);
    Bytes out;
    EXPECT_EQ(decoder.addSysExChunk(start.data(), start.size(), out), 0u);
    // The loop ends once the bytes sent have gone past largestSysEx, and none of the pieces may
    // complete a message.
    for (size_t sent = 0; sent <= SequencerEventDecoder::largestSysEx; sent += middle.size())
        EXPECT_EQ(decoder.addSysExChunk(middle.data(), middle.size(), out), 0u);
    const Bytes end { 0x22, 0xF7 };
    EXPECT_EQ(decoder.addSysExChunk(end.data(), end.size(), out), 0u) << "the rest has no start";
    EXPECT_TRUE(out.empty());

    // A new 0xF0 is accepted straight after the dropped message, without any reset.
    const Bytes next { 0xF0, 0x7E, 0xF7 };
    EXPECT_EQ(decoder.addSysExChunk(next.data(), next.size(), out), 3u);
    EXPECT_EQ(out, next);
}

TEST(SequencerEventDecoder, EventsBecomeMessagesWithTheirStatus)
{
    SequencerEventDecoder decoder;
    ASSERT_TRUE(decoder.open());

    snd_seq_event_t ev;
    // The macros below fill in only part of the event, so the rest is zeroed first.
    std::memset(&ev, 0, sizeof ev);
    Bytes out;
    snd_seq_ev_set_noteon(&ev, 2, 60, 100);
    EXPECT_EQ(decoder.decode(ev, out), 3u);
    // out is not cleared, so the second note is appended, again with its own status 0x92.
    snd_seq_ev_set_noteon(&ev, 2, 61, 90);
    EXPECT_EQ(decoder.decode(ev, out), 3u) << "no running status";
    EXPECT_EQ(out, (Bytes { 0x92, 60, 100, 0x92, 61, 90 }));

    Bytes sysex { 0xF0, 1, 0xF7 };
    // The event keeps a pointer to these bytes and no copy, so sysex has to live until decode
    // returns.
    snd_seq_ev_set_sysex(&ev, unsigned(sysex.size()), sysex.data());
    out.clear();
    EXPECT_EQ(decoder.decode(ev, out), 3u);
    EXPECT_EQ(out, sysex);
}
