#pragma once

#include "library/audio/MidiMessageSequence.h"
#include "library/core/InputStream.h"
#include "library/core/OutputStream.h"

namespace VOKA
{

/** Orders the events of a file track: earlier times first, and at equal times
    note-offs before everything else (other events keep their order). */
class NoteOffFirstSorter : public ElementComparator<MidiMessageSequence::MidiEventHolder*>
{
public:
    int compare(MidiMessageSequence::MidiEventHolder* first, MidiMessageSequence::MidiEventHolder* second) override;
};

/** A Standard MIDI File: a header and up to 128 tracks, each a sequence whose
    time stamps are ticks (or seconds after convertTicksToSeconds). */
class MidiFile
{
public:
    static constexpr int maxTracks = 128;
    /** Larger streams are refused rather than read in part. */
    static constexpr int64 maxFileSize = 32 * 1024 * 1024;

    MidiFile();
    ~MidiFile();

    void clear();

    int getNumTracks() const noexcept { return tracks.size(); }
    const MidiMessageSequence* getTrack(int index) const noexcept { return tracks[index]; }
    /** Appends a copy while fewer than maxTracks exist. */
    void addTrack(const MidiMessageSequence& trackSequence);

    /** The header's division: ticks per quarter note when positive, else
        SMPTE (high byte the negated frame rate, low byte ticks per frame). */
    int getTimeFormat() const noexcept { return timeFormat; }
    void setTimeFormat(int timeFormatToUse) noexcept;
    void setSmpteTimeFormat(int framesPerSecond, int subframeResolution) noexcept;

    void collectTempoEvents(MidiMessageSequence& tempoChangeEvents) const;
    void collectTimeSignatureEvents(MidiMessageSequence& timeSigEvents) const;
    double getLastTimestamp() const noexcept;

    /** Reads a whole file (also one wrapped in RIFF). False, with nothing
        read, for a stream that is not a MIDI file or is larger than
        maxFileSize; a malformed track ends where it goes wrong. */
    bool readFrom(InputStream& sourceStream);

    /** Replaces tick times by seconds through the tempo map of all tracks. */
    void convertTicksToSeconds();

    /** Writes a format-1 file; false when a write or the flush fails or an
        event lies too far after its predecessor for a delta time. */
    bool writeTo(OutputStream& out);

private:
    OwningArray<MidiMessageSequence> tracks { 8 };
    int16 timeFormat;

    static void collectEvents(const OwningArray<MidiMessageSequence>& tracks,
                              bool (MidiMessage::*wanted)() const noexcept, MidiMessageSequence& events);
    void readTrack(const uint8* data, int size);
    bool writeTrack(OutputStream& out, const MidiMessageSequence& track) const;

    MidiFile(const MidiFile&) = delete;
    MidiFile& operator=(const MidiFile&) = delete;
};

} // namespace VOKA
