// Events from the ALSA sequencer, as other programs and devices send them,
// decoded into MIDI bytes the way the sequencer backend does, without a
// sound device. Every message that comes out must be well formed, and a
// system-exclusive one whole and within its limit.
#include "platform/midi/SequencerEventDecoder.h"

#include <alsa/asoundlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using platform::midi::SequencerEventDecoder;

namespace
{

const snd_seq_event_type_t types[] = {
    SND_SEQ_EVENT_NOTEON,      SND_SEQ_EVENT_NOTEOFF,      SND_SEQ_EVENT_KEYPRESS,  SND_SEQ_EVENT_CONTROLLER,
    SND_SEQ_EVENT_PGMCHANGE,   SND_SEQ_EVENT_CHANPRESS,    SND_SEQ_EVENT_PITCHBEND, SND_SEQ_EVENT_CONTROL14,
    SND_SEQ_EVENT_NONREGPARAM, SND_SEQ_EVENT_REGPARAM,     SND_SEQ_EVENT_SONGPOS,   SND_SEQ_EVENT_SONGSEL,
    SND_SEQ_EVENT_QFRAME,      SND_SEQ_EVENT_START,        SND_SEQ_EVENT_CONTINUE,  SND_SEQ_EVENT_STOP,
    SND_SEQ_EVENT_CLOCK,       SND_SEQ_EVENT_TUNE_REQUEST, SND_SEQ_EVENT_RESET,     SND_SEQ_EVENT_SENSING,
    SND_SEQ_EVENT_SYSEX,       SND_SEQ_EVENT_NOTE,         SND_SEQ_EVENT_TIMESIGN,  SND_SEQ_EVENT_ECHO,
};

// Bytes after each status, for the messages the decoder may give.
int dataBytesAfter(uint8_t status)
{
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 1 : 2;
    switch (status)
    {
        case 0xF1:
        case 0xF3: return 1;
        case 0xF2: return 2;
        default: return 0;
    }
}

void checkDecoded(const uint8_t* d, size_t n)
{
    if (n == 0)
        return;
    if (d[0] == 0xF0)
    {
        if (n < 2 || d[n - 1] != 0xF7 || n > SequencerEventDecoder::largestSysEx)
            std::abort();
        return;
    }
    for (size_t at = 0; at < n;)
    {
        const uint8_t status = d[at++];
        if (status < 0x80 || status == 0xF0 || status == 0xF7)
            std::abort();
        const int count = dataBytesAfter(status);
        if (at + size_t(count) > n)
            std::abort();
        for (int i = 0; i < count; ++i)
            if (d[at++] >= 0x80)
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    // a fresh decoder per input, so that each finding reproduces from its file
    SequencerEventDecoder decoder;
    if (!decoder.open())
        return 0;

    std::vector<uint8_t> out;
    size_t at = 0;
    while (at + 2 <= size)
    {
        snd_seq_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        const uint8_t kind = data[at++];
        ev.type = (kind & 0x80) != 0 ? data[at++] : types[kind % (sizeof types / sizeof types[0])];

        if (ev.type == SND_SEQ_EVENT_SYSEX)
        {
            // a chunk of the input's own bytes, of the length the next bytes say
            size_t length = at < size ? data[at++] : 0;
            if ((kind & 0x40) != 0 && at < size)
                length = length << 8 | data[at++];
            if (length > size - at)
                length = size - at;
            ev.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
            ev.data.ext.len = unsigned(length);
            ev.data.ext.ptr = const_cast<uint8_t*>(data + at);
            at += length;
        }
        else
        {
            // the event's fixed data (note, control, queue...) straight from the input
            const size_t take = std::min(sizeof ev.data, size - at);
            std::memcpy(&ev.data, data + at, take);
            at += take;
        }

        const size_t before = out.size();
        const size_t n = decoder.decode(ev, out);
        if (out.size() != before + n)
            std::abort();
        checkDecoded(out.data() + before, n);
        out.clear();
    }
    return 0;
}
