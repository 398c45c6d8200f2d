// Standard MIDI files from outside are read; whatever reads, written again
// and read back, keeps its events.
#include "library/audio/MidiFile.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

bool isNote(const VOKA::MidiMessage& m) { return m.isNoteOnOrOff(); }

// Timestamps are compared exactly, with no tolerance. That works because both files still hold
// ticks when this is called.
bool sameEvent(const VOKA::MidiMessage& a, const VOKA::MidiMessage& b)
{
    if (a.getTimeStamp() != b.getTimeStamp())
        return false;

    // Two meta events match on type, length and payload, leaving out the raw bytes around them. If
    // only one is a meta event, the raw comparison below decides.
    if (a.isMetaEvent() && b.isMetaEvent())
        return a.getMetaEventType() == b.getMetaEventType() && a.getMetaEventLength() == b.getMetaEventLength()
               && std::memcmp(a.getMetaEventData(), b.getMetaEventData(), (size_t) a.getMetaEventLength()) == 0;

    // Sizes are compared first, so memcmp never reads past the shorter message.
    return a.getRawDataSize() == b.getRawDataSize()
           && std::memcmp(a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
}

/** The events that survive a write unchanged, in order; and the note-ons. */
void summarise(const VOKA::MidiMessageSequence& s, VOKA::Array<const VOKA::MidiMessage*>& kept, int& noteOns)
{
    // The count is reset here but kept is only appended to, so callers pass an empty array. It
    // holds pointers into s, which must stay alive and unchanged while they are used.
    noteOns = 0;
    for (int i = 0; i < s.getNumEvents(); ++i)
    {
        const VOKA::MidiMessage& m = s.getEvent(i)->message;
        if (m.isNoteOn())
            ++noteOns;
        // Notes are compared by their note-on count alone; note-offs are neither kept nor counted.
        if (!isNote(m) && !m.isEndOfTrackMetaEvent())
            kept.add(&m);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    VOKA::MidiFile file;
    VOKA::MemoryInputStream in(data, (VOKA::int64) size, false);
    if (!file.readFrom(in))
        return 0;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const VOKA::MidiMessageSequence& s = *file.getTrack(t);
        for (int i = 0; i < s.getNumEvents(); ++i)
        {
            const int k = s.getIndexOfMatchingKeyUp(i);
            // A negative index means no partner and passes. Otherwise the partner must be a
            // note-off later in the track: for event 3, index 5 can pass but 3 or 2 aborts.
            if (k >= 0 && (k <= i || !s.getEvent(k)->message.isNoteOff()))
                std::abort();
        }
    }

    // (a file of no tracks is only a header, shorter than any readable file)
    VOKA::MemoryOutputStream out;
    if (file.getNumTracks() > 0 && file.writeTo(out))
    {
        VOKA::MidiFile again;
        VOKA::MemoryInputStream written(out.getData(), out.getDataSize(), false);
        // Equal track counts also keep getTrack(t) in range for both files below.
        if (!again.readFrom(written) || again.getNumTracks() != file.getNumTracks()
            || again.getTimeFormat() != file.getTimeFormat())
            std::abort();

        for (int t = 0; t < file.getNumTracks(); ++t)
        {
            VOKA::Array<const VOKA::MidiMessage*> before, after;
            int onsBefore = 0, onsAfter = 0;
            summarise(*file.getTrack(t), before, onsBefore);
            summarise(*again.getTrack(t), after, onsAfter);

            // Equal sizes make after[i] valid in the loop, which compares by position, so
            // reordered events abort too.
            if (before.size() != after.size() || onsBefore != onsAfter)
                std::abort();
            for (int i = 0; i < before.size(); ++i)
                if (!sameEvent(*before[i], *after[i]))
                    std::abort();
        }
    }

    // This comes last because it changes the times that the comparison above needs in ticks.
    file.convertTicksToSeconds();
    (void) file.getLastTimestamp();
    return 0;
}
