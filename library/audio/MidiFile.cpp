/*
 * Reads a Standard MIDI File into one event sequence per track, writes such sequences back, and
 * converts event times from ticks to seconds. readFrom loads the stream into memory, checks the
 * header and passes each MTrk chunk to readTrack, which decodes, sorts and pairs the events. Times
 * are ticks after reading; convertTicksToSeconds overwrites them in place, using timeFormat and
 * the tempo events of all tracks together, so a second call would scale them again. writeTo rounds
 * times to whole ticks and therefore has to run on unconverted times.
 */
#include "library/audio/MidiFile.h"

#include "library/core/ByteOrder.h"
#include "library/core/Logger.h"
#include "library/core/MemoryBlock.h"
#include "library/core/MemoryOutputStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace VOKA
{

namespace
{

bool isNoteOffEvent(const MidiMessage& m) noexcept { return m.isNoteOff(); }

} // namespace

// Orders by time and, at equal times, puts note-offs first: a note ending at tick 480 comes before
// the same key struck again at 480 (0 - 1 gives -1). Other ties compare equal.
int NoteOffFirstSorter::compare(MidiMessageSequence::MidiEventHolder* first,
                                MidiMessageSequence::MidiEventHolder* second)
{
    const double diff = first->message.getTimeStamp() - second->message.getTimeStamp();
    if (diff > 0.0)
        return 1;
    if (diff < 0.0)
        return -1;

    const int rankFirst = isNoteOffEvent(first->message) ? 0 : 1;
    const int rankSecond = isNoteOffEvent(second->message) ? 0 : 1;
    return rankFirst - rankSecond;
}

//==============================================================================
MidiFile::MidiFile() : timeFormat((int16) 0xE728) {}

MidiFile::~MidiFile() { clear(); }

void MidiFile::clear() { tracks.clear(true); }

// Stores a copy. Once maxTracks is reached the sequence is dropped without telling the caller.
void MidiFile::addTrack(const MidiMessageSequence& trackSequence)
{
    if (tracks.size() < maxTracks)
        tracks.add(new MidiMessageSequence(trackSequence));
}

void MidiFile::setTimeFormat(int timeFormatToUse) noexcept { timeFormat = (int16) timeFormatToUse; }

void MidiFile::setSmpteTimeFormat(int framesPerSecond, int subframeResolution) noexcept
{
    // The high byte is the negated frame rate in two's complement, the low byte the ticks per
    // frame. For 25 and 40 this gives 0xE7 and 0x28, so 0xE728, the constructor's default. The
    // result is negative as an int16, which is how convertTicksToSeconds recognises it.
    timeFormat = (int16) ((((-framesPerSecond) & 0xFF) << 8) | (subframeResolution & 0xFF));
}

// Adding each event with addEvent walks back over every later event already
// there, and tracks overlap in time, so a file of many tracks made of tempo
// events would take quadratic time. Appending and then sorting once, stably,
// gives the same order: equal times keep the order the events came in, after
// those already in dest.
void MidiFile::collectEvents(const OwningArray<MidiMessageSequence>& tracks,
                             bool (MidiMessage::*wanted)() const noexcept, MidiMessageSequence& events)
{
    // Counting first allows a single reservation, and an early return that leaves the destination
    // untouched when nothing matches.
    int64 count = events.list.size();
    for (int t = 0; t < tracks.size(); ++t)
    {
        const MidiMessageSequence& track = *tracks.getUnchecked(t);
        for (int i = 0; i < track.getNumEvents(); ++i)
            if ((track.getEvent(i)->message.*wanted)())
                ++count;
    }
    if (count == events.list.size())
        return;
    if (count >= std::numeric_limits<int>::max())
        throw std::bad_alloc();
    events.list.reserveSpace((int) count);

    bool inOrder = true;
    // Going from the last track to the first puts track 0's events last among equal times. In the
    // tempo map the last tempo at a tick is the one that holds from there on, so track 0 wins a
    // tie.
    for (int t = tracks.size(); --t >= 0;)
    {
        const MidiMessageSequence& track = *tracks.getUnchecked(t);
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const MidiMessage& m = track.getEvent(i)->message;
            if (!(m.*wanted)())
                continue;
            const int n = events.list.size();
            // Comparing neighbours is enough: one step back anywhere among the new events is seen
            // here, and the first new event is checked against the last one already in the
            // destination.
            if (n > 0 && events.list.getUnchecked(n - 1)->message.getTimeStamp() > m.getTimeStamp())
                inOrder = false;
            events.list.add(new MidiMessageSequence::MidiEventHolder(m));
        }
    }

    if (!inOrder)
    {
        MidiComparator byTime;
        events.sortWith(byTime); // stable
    }
}

void MidiFile::collectTempoEvents(MidiMessageSequence& tempoChangeEvents) const
{
    collectEvents(tracks, &MidiMessage::isTempoMetaEvent, tempoChangeEvents);
}

void MidiFile::collectTimeSignatureEvents(MidiMessageSequence& timeSigEvents) const
{
    collectEvents(tracks, &MidiMessage::isTimeSignatureMetaEvent, timeSigEvents);
}

// In ticks or seconds, depending on whether convertTicksToSeconds has run; 0.0 when there are no
// tracks.
double MidiFile::getLastTimestamp() const noexcept
{
    double last = 0.0;
    for (int t = 0; t < tracks.size(); ++t)
        last = std::max(last, tracks.getUnchecked(t)->getEndTime());
    return last;
}

//==============================================================================
bool MidiFile::readFrom(InputStream& sourceStream)
{
    // Cleared before any check, so a failed read leaves no tracks behind, though timeFormat keeps
    // its earlier value.
    clear();

    const int64 totalLength = sourceStream.getTotalLength();
    const int64 remaining = totalLength >= 0 ? totalLength - sourceStream.getPosition() : -1;

    // read to the end, but never more than one byte past the limit
    MemoryBlock block;
    // If the announced rest is already over the limit, numRead starts beyond it, the loop is
    // skipped and the file is refused without reading a byte.
    int64 numRead = remaining > maxFileSize ? remaining : 0;
    int64 capacity = 0;

    while (numRead <= maxFileSize)
    {
        if (numRead >= capacity)
        {
            // the announced length at once, else growing by doubling
            const int64 wanted = remaining > numRead ? remaining + 1 : std::max<int64>(capacity * 2, 4096);
            // The spare byte in remaining + 1 leaves room for the read that finds the end: 1000
            // announced bytes get a capacity of 1001, so no growth is needed. The spare byte past
            // maxFileSize tells an oversized stream from one exactly at the limit.
            capacity = std::min<int64>(wanted, maxFileSize + 1);
            block.setSize((int) capacity, false);
        }

        const int got = sourceStream.read(static_cast<char*>(block.getData()) + numRead, (int) (capacity - numRead));
        if (got <= 0)
            break;
        numRead += got;
    }

    if (numRead > maxFileSize)
    {
        Logger::writeToLog("MIDI file too large to read");
        return false;
    }

    block.setSize((int) numRead, false);
    const auto* d = static_cast<const uint8*>(block.getData());
    const int size = block.getSize();

    if (d == nullptr || size < 17)
        return false;

    int pos = -1;
    if (std::memcmp(d, "MThd", 4) == 0)
    {
        pos = 0;
    }
    else if (std::memcmp(d, "RIFF", 4) == 0)
    {
        // Looks for the header at offsets 4 to 32 in steps of four. In the usual RIFF layout it
        // sits at 20, which is word 5. The size condition keeps each comparison inside the data.
        for (int word = 1; word <= 8 && (word + 1) * 4 <= size; ++word)
        {
            if (std::memcmp(d + word * 4, "MThd", 4) == 0)
            {
                pos = word * 4;
                break;
            }
        }
    }

    if (pos < 0 || pos + 14 > size)
        return false;

    const uint32 headerLength = ByteOrder::bigEndian32(d + pos + 4);
    // The format word at pos + 8 is not looked at, so types 0, 1 and 2 are read alike.
    const int numTracksInHeader = ByteOrder::bigEndian16(d + pos + 10);
    const auto division = (int16) ByteOrder::bigEndian16(d + pos + 12);

    // Zero would later be a divisor, and a negative division with a low byte of 0 (such as 0xE700)
    // has no ticks per frame.
    const bool divisionUsable = division > 0 || (division < 0 && (division & 0xFF) != 0);

    // The sum is done in 64 bits because headerLength can be near 4 billion and would overflow an
    // int. Headers longer than 6 bytes are accepted and their extra bytes skipped.
    if (headerLength < 6 || (int64) pos + 8 + headerLength > size || !divisionUsable)
    {
        Logger::writeToLog("MIDI file with a bad header");
        return false;
    }

    timeFormat = division;
    pos += 8 + (int) headerLength;

    for (int chunk = 0; chunk < numTracksInHeader && pos + 8 <= size; ++chunk)
    {
        const uint8* id = d + pos;
        const auto length = (int32) ByteOrder::bigEndian32(d + pos + 4);
        pos += 8;

        // Lengths of 0x80000000 and up turn negative in the int32, so they stop the loop just as
        // zero does. Tracks read so far are kept and the read still succeeds.
        if (length < 1)
            break;

        // A truncated last chunk is read as far as it goes: with 100 bytes declared and 40 left,
        // readTrack gets 40.
        const int chunkSize = std::min(length, size - pos);

        if (std::memcmp(id, "MTrk", 4) == 0)
            readTrack(d + pos, chunkSize);

        pos += chunkSize;
    }

    return true;
}

// Decodes one track chunk. Malformed or cut-off data ends the loop rather than failing the read:
// the events decoded up to that point are still sorted, paired and added as a track.
void MidiFile::readTrack(const uint8* data, int size)
{
    if (tracks.size() >= maxTracks)
        return;

    auto track = std::make_unique<MidiMessageSequence>();
    std::vector<uint8> scratch;

    double time = 0.0;
    int runningStatus = 0;
    int pos = 0;

    while (pos < size)
    {
        int used = 0;
        const int delta = MidiMessage::readVariableLengthValue(data + pos, size - pos, used);
        if (delta < 0)
            break;

        pos += used;
        // Deltas are relative to the previous event, so the running sum is the event's absolute
        // tick.
        time += delta;

        if (pos >= size)
            break;

        const int first = data[pos];

        if (first == 0xF0 || first == 0xF7)
        {
            // system exclusive in a file: status, length, bytes
            const int length = MidiMessage::readVariableLengthValue(data + pos + 1, size - pos - 1, used);
            if (length < 0 || length > size - pos - 1 - used)
                break;

            scratch.resize((size_t) length + 1);
            // The length field is dropped from the stored message: file bytes F0 03 01 02 F7
            // become F0 01 02 F7. writeTrack puts it back.
            scratch[0] = (uint8) first;
            std::memcpy(scratch.data() + 1, data + pos + 1 + used, (size_t) length);
            track->addEvent(MidiMessage(scratch.data(), length + 1, time));
            pos += 1 + used + length;
        }
        else if (first == 0xFF)
        {
            // Status, type and at least one length byte must be there.
            if (size - pos < 3)
                break;

            const int length = MidiMessage::readVariableLengthValue(data + pos + 2, size - pos - 2, used);
            if (length < 0 || length > size - pos - 2 - used)
                break;

            // Unlike system exclusive, a meta event is stored with its length field: FF 51 03 07
            // A1 20 has used = 1 and length = 3, so all 6 bytes are kept.
            const int total = 2 + used + length;
            track->addEvent(MidiMessage(data + pos, total, time));
            pos += total;
        }
        else
        {
            int status = first;
            int dataStart = pos + 1;

            // A byte below 0x80 is data, meaning the status was left out and the previous one
            // applies. After 90 3C 40, an event of just 3E 40 is another 0x90, and its data starts
            // at pos itself. Without an earlier status it can't be interpreted.
            if (first < 0x80)
            {
                if (runningStatus == 0)
                    break;
                status = runningStatus;
                dataStart = pos;
            }

            // The result is used as the number of data bytes after the status, not as the whole
            // message length.
            const int numDataBytes = MidiMessage::getMessageLengthFromStatusByte(status);
            if (numDataBytes > size - dataStart)
                break;

            bool dataValid = true;
            // A byte with its top bit set where data belongs means the place in the stream is
            // lost, so decoding stops.
            for (int i = 0; i < numDataBytes; ++i)
                dataValid = dataValid && data[dataStart + i] < 0x80;
            if (!dataValid)
                break;

            if (numDataBytes == 0)
                track->addEvent(MidiMessage(status, time));
            else if (numDataBytes == 1)
                track->addEvent(MidiMessage(status, data[dataStart], time));
            else
                track->addEvent(MidiMessage(status, data[dataStart], data[dataStart + 1], time));

            // Only channel messages set the running status; system, system exclusive and meta
            // events leave the earlier one in force.
            if (status < 0xF0)
                runningStatus = status;

            pos = dataStart + numDataBytes;
        }
    }

    NoteOffFirstSorter sorter;
    // Sorting has to come before pairing, so that pairNoteOffs meets a note-off ahead of a new
    // note-on at the same tick.
    track->sortWith(sorter);
    track->pairNoteOffs();
    // Released only after add has returned: if add throws, the unique_ptr still owns the track and
    // deletes it.
    tracks.add(track.get());
    track.release();
}

//==============================================================================
void MidiFile::convertTicksToSeconds()
{
    // Frame-based time: ticks have a fixed length and tempo events play no part. The 0xF8 message
    // is a throwaway that only gives access to the calculation.
    if (timeFormat < 0)
    {
        const double tickLength = MidiMessage(0xF8).getTickLengthSeconds(timeFormat);

        for (int t = 0; t < tracks.size(); ++t)
        {
            MidiMessageSequence& track = *tracks.getUnchecked(t);
            for (int i = 0; i < track.getNumEvents(); ++i)
            {
                MidiMessage& m = track.getEvent(i)->message;
                m.setTimeStamp(m.getTimeStamp() * tickLength);
            }
        }
        return;
    }

    const int ticksPerQuarter = timeFormat & 0x7FFF;
    // setTimeFormat can store 0, although readFrom refuses it.
    if (ticksPerQuarter == 0)
        return; // no tempo map can be made; the times stay in ticks

    MidiMessageSequence tempoEvents;
    collectTempoEvents(tempoEvents);
    // Merged into the same time-ordered list. Time signatures leave the tempo alone, so they only
    // split a stretch in two without changing any result.
    collectTimeSignatureEvents(tempoEvents);

    // The tempo map: for each tempo event, its time in seconds and the
    // seconds per tick from there on.
    const int numTempoEvents = tempoEvents.getNumEvents();
    std::vector<double> tickOf((size_t) numTempoEvents), secondsAt((size_t) numTempoEvents),
        secondsPerTickAfter((size_t) numTempoEvents);

    // Half a second per quarter note, or 120 beats a minute, is the standard MIDI tempo until a
    // tempo event says otherwise.
    double secondsPerTick = 0.5 / ticksPerQuarter;
    double lastTick = 0.0;
    double sum = 0.0;

    for (int k = 0; k < numTempoEvents; ++k)
    {
        const MidiMessage& m = tempoEvents.getEvent(k)->message;
        const double tick = m.getTimeStamp();

        // The stretch up to this event is added at the old tempo before the new one takes over.
        // With 480 ticks per quarter and a change to 1 second per quarter at tick 960, sum is 960
        // * 0.5 / 480 = 1.0; an event at tick 1440 then lands at 1.0 + 480 / 480 = 2.0 seconds.
        sum += (tick - lastTick) * secondsPerTick;
        if (m.isTempoMetaEvent())
            secondsPerTick = m.getTempoSecondsPerQuarterNote() / ticksPerQuarter;

        lastTick = tick;
        tickOf[(size_t) k] = tick;
        secondsAt[(size_t) k] = sum;
        secondsPerTickAfter[(size_t) k] = secondsPerTick;
    }

    const double initialSecondsPerTick = 0.5 / ticksPerQuarter;

    for (int t = 0; t < tracks.size(); ++t)
    {
        MidiMessageSequence& track = *tracks.getUnchecked(t);

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            // The map has its own vectors of ticks, so overwriting the times of the tempo events
            // in the tracks doesn't disturb it.
            MidiMessage& m = track.getEvent(i)->message;
            const double ticks = m.getTimeStamp();

            // the last tempo event strictly before this tick
            const auto k = std::lower_bound(tickOf.begin(), tickOf.end(), ticks) - tickOf.begin() - 1;

            // Nothing precedes this tick, so the default tempo applies. An event exactly on the
            // first tempo change also comes here and gets the same time as that change.
            if (k < 0)
                m.setTimeStamp(ticks * initialSecondsPerTick);
            else
                m.setTimeStamp(secondsAt[(size_t) k] + (ticks - tickOf[(size_t) k]) * secondsPerTickAfter[(size_t) k]);
        }
    }
}

//==============================================================================
bool MidiFile::writeTo(OutputStream& out)
{
    // The header has 6 bytes of data and declares format 1, even for a single track.
    bool ok = out.write("MThd", 4) && out.writeIntBigEndian(6) && out.writeShortBigEndian(1)
              && out.writeShortBigEndian((short) tracks.size()) && out.writeShortBigEndian(timeFormat);

    for (int t = 0; ok && t < tracks.size(); ++t)
        ok = writeTrack(out, *tracks.getUnchecked(t));

    // Kept apart from the return expression so that the flush happens even after a failed write.
    const bool flushed = out.flush();
    return ok && flushed;
}

bool MidiFile::writeTrack(OutputStream& mainOut, const MidiMessageSequence& track) const
{
    // A chunk's length comes before its data, so the track is built in memory first.
    MemoryOutputStream out;
    uint8 number[4];
    int64 lastTick = 0;
    int64 endOfTrackTick = 0;
    int lastStatus = 0;
    bool firstEvent = true;
    bool ok = true;

    auto writeNumber = [&](int64 value) {
        // A result of 0 or less counts as failure. ok then stays false, which skips the remaining
        // writes and ends the event loop.
        const int n = MidiMessage::writeVariableLengthValue(number, value);
        ok = ok && n > 0 && out.write(number, n);
    };

    for (int i = 0; ok && i < track.getNumEvents(); ++i)
    {
        const MidiMessage& m = track.getEvent(i)->message;
        const uint8* bytes = m.getRawData();
        const int size = m.getRawDataSize();

        // Rounds to the nearest tick, so 479.6 becomes 480. Negative times and NaN fail the test
        // below and give 0, and the cap keeps the cast within int64.
        const double time = std::floor(m.getTimeStamp() + 0.5);
        int64 tick = 0;
        if (time > 0.0)
            tick = time < 9.0e15 ? (int64) time : (int64) 9.0e15;
        // events never go back in time in the file
        tick = std::max(tick, lastTick);

        if (m.isEndOfTrackMetaEvent())
        {
            // written once, at the end
            endOfTrackTick = std::max(endOfTrackTick, tick);
            continue;
        }

        // This has to come before the delta is written: lastTick stays as it was, so the skipped
        // event's time goes into the next delta.
        if (size == 0 || bytes[0] < 0x80 || (bytes[0] == 0xFF && size < 2))
            continue; // nothing a file can hold

        writeNumber(tick - lastTick);
        lastTick = tick;

        const int status = bytes[0];

        if (status == 0xF0 || status == 0xF7)
        {
            ok = ok && out.writeByte((char) status);
            // One less than the message size, because the status byte has already been written and
            // isn't counted.
            writeNumber(size - 1);
            ok = ok && out.write(bytes + 1, size - 1);
        }
        else if (status == 0xFF)
        {
            const int length = m.getMetaEventLength();
            ok = ok && out.writeByte((char) 0xFF) && out.writeByte((char) bytes[1]);
            writeNumber(length);
            ok = ok && (length == 0 || out.write(m.getMetaEventData(), length));
        }
        else
        {
            const int numDataBytes = MidiMessage::getMessageLengthFromStatusByte(status);
            // Zeros stand in for data bytes a short message lacks, so the event still has the
            // length its status calls for.
            uint8 message[3] = { (uint8) status, 0, 0 };
            for (int b = 1; b <= numDataBytes && b < size; ++b)
                message[b] = bytes[b];

            // lastStatus is also set by system exclusive and meta events, so the next channel
            // message after one is written in full. Otherwise 90 3C 40 followed by 90 3E 40
            // shrinks to 90 3C 40 and 3E 40, each after its delta.
            const bool omitStatus = status == lastStatus && status < 0xF0 && !firstEvent && numDataBytes > 0;
            ok = ok && (omitStatus ? out.write(message + 1, numDataBytes) : out.write(message, 1 + numDataBytes));
        }

        lastStatus = status;
        firstEvent = false;
    }

    // Keeps silence at the end: with the last event at tick 960 and the end marker at 1920, the
    // final delta is 960. Without a later marker the track ends at its last event.
    writeNumber(endOfTrackTick > lastTick ? endOfTrackTick - lastTick : 0);
    ok = ok && out.writeByte((char) 0xFF) && out.writeByte((char) 0x2F) && out.writeByte(0);

    return ok && mainOut.write("MTrk", 4) && mainOut.writeIntBigEndian(out.getDataSize())
           && mainOut.write(out.getData(), out.getDataSize());
}

} // namespace VOKA
