#include "platform/midi/SequencerEventDecoder.h"

#include <alsa/asoundlib.h>

#include <utility>

namespace platform::midi
{

namespace
{
constexpr int sysExChunk = 256;
constexpr size_t keptCapacity = 1 << 16; // larger buffers come from a rare long dump: given back after it
} // namespace

SequencerEventDecoder::~SequencerEventDecoder()
{
    if (decoder != nullptr)
        snd_midi_event_free(decoder);
}

SequencerEventDecoder::SequencerEventDecoder(SequencerEventDecoder&& other) noexcept
    : decoder(std::exchange(other.decoder, nullptr)), sysex(std::move(other.sysex))
{}

SequencerEventDecoder& SequencerEventDecoder::operator=(SequencerEventDecoder&& other) noexcept
{
    if (this != &other)
    {
        if (decoder != nullptr)
            snd_midi_event_free(decoder);
        decoder = std::exchange(other.decoder, nullptr);
        sysex = std::move(other.sysex);
    }
    return *this;
}

bool SequencerEventDecoder::open()
{
    if (decoder != nullptr)
        return true;
    if (snd_midi_event_new(sysExChunk, &decoder) < 0)
    {
        decoder = nullptr;
        return false;
    }
    snd_midi_event_no_status(decoder, 1); // every message with its own status byte
    return true;
}

size_t SequencerEventDecoder::addSysExChunk(const uint8_t* data, size_t length, std::vector<uint8_t>& out)
{
    if (data == nullptr || length == 0)
        return 0;
    if (data[0] == 0xF0)
        sysex.clear();
    if (sysex.size() + length > largestSysEx)
    {
        sysex.clear();
        sysex.shrink_to_fit();
        return 0; // the rest of the runaway message has no start and is dropped too
    }
    if (sysex.empty() && data[0] != 0xF0)
        return 0; // the tail of a message whose start we never saw
    sysex.insert(sysex.end(), data, data + length);
    if (sysex.back() != 0xF7)
        return 0;

    const size_t size = sysex.size();
    out.insert(out.end(), sysex.begin(), sysex.end());
    sysex.clear();
    if (sysex.capacity() > keptCapacity)
        sysex.shrink_to_fit();
    return size;
}

size_t SequencerEventDecoder::decode(const snd_seq_event_t& event, std::vector<uint8_t>& out)
{
    if (event.type == SND_SEQ_EVENT_SYSEX)
    {
        if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) != SND_SEQ_EVENT_LENGTH_VARIABLE)
            return 0;
        return addSysExChunk(static_cast<const uint8_t*>(event.data.ext.ptr), event.data.ext.len, out);
    }
    if (decoder == nullptr)
        return 0;

    uint8_t buffer[16];
    // the decoder reads the event but takes it as writable
    const long n = snd_midi_event_decode(decoder, buffer, sizeof buffer, const_cast<snd_seq_event_t*>(&event));
    if (n <= 0)
        return 0;
    out.insert(out.end(), buffer, buffer + n);
    return size_t(n);
}

} // namespace platform::midi
