#pragma once

// Turns ALSA sequencer events into MIDI message bytes, apart from the
// sequencer connection so that it can be checked without a sound device.

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct snd_midi_event snd_midi_event_t;
typedef struct snd_seq_event snd_seq_event_t;

namespace platform::midi
{

/** One input port's decoding: its ALSA event decoder and the system-exclusive
    message still arriving in chunks. */
class SequencerEventDecoder
{
public:
    /** Longer system-exclusive messages are a runaway stream and are dropped. */
    static constexpr size_t largestSysEx = 1 << 20;

    SequencerEventDecoder() = default;
    ~SequencerEventDecoder();
    SequencerEventDecoder(SequencerEventDecoder&& other) noexcept;
    SequencerEventDecoder& operator=(SequencerEventDecoder&& other) noexcept;
    SequencerEventDecoder(const SequencerEventDecoder&) = delete;
    SequencerEventDecoder& operator=(const SequencerEventDecoder&) = delete;

    /** Makes the ALSA decoder; false when it cannot be had. */
    bool open();

    /** Appends the MIDI bytes the event completes to out and answers their
        count: one message, or a few controller messages for a 14-bit or
        parameter event, or a whole system-exclusive message. 0 when it
        completes none (a chunk of a system-exclusive message, an event
        without MIDI bytes, a malformed one). */
    size_t decode(const snd_seq_event_t& event, std::vector<uint8_t>& out);

    /** A chunk of a system-exclusive message (as a SYSEX event carries it). */
    size_t addSysExChunk(const uint8_t* data, size_t length, std::vector<uint8_t>& out);

private:
    snd_midi_event_t* decoder = nullptr;
    std::vector<uint8_t> sysex;
};

} // namespace platform::midi
