// Turning plain MIDI messages into list content: recordings merged into a
// clip, and standard MIDI files read into one list per track and channel.
#include "midi/MidiList.h"

#include "library/audio/MidiFile.h"
#include "library/core/FileInputStream.h"
#include "library/core/UndoManager.h"
#include "midi/MidiListCommands.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace VOKA;

// With an undo manager the whole job is handed to a command and nothing is added here; the code
// below is the direct path, taken when um is null. Note-ons must already be linked to their
// note-offs, because lengths are read from those links.
void MidiList::addSequence(const MidiMessageSequence& events, Edit* edit, double originSeconds, UndoManager* um,
                           bool sendChange)
{
    if (um != nullptr)
    {
        um->perform(new MergeFromMidiSequenceCommand(*this, events, edit, originSeconds, sendChange));
        return;
    }

    // Noted before anything is added, since it decides at the end whether sorting is needed.
    const bool wasEmpty = isEmpty();

    // With an edit, times are seconds and become beats counted from the origin. At a steady 120
    // bpm an origin of 4 s is beat 8, so an event at 5 s, beat 10, gets position 2. Without an
    // edit the times are taken as they stand and must already be beats.
    const double originBeat = edit != nullptr ? edit->getTempoSequence().timeToBeats(originSeconds) : 0.0;
    auto positionOf = [edit, originBeat](double time) {
        return edit != nullptr ? edit->getTempoSequence().timeToBeats(time) - originBeat : time;
    };

    // A note still held when the sequence ends (a file without its note-off,
    // a key down when recording stopped) lasts to the last event.
    const double lastPosition = events.getNumEvents() > 0 ? positionOf(events.getEndTime()) : 0.0;

    for (int i = 0; i < events.getNumEvents(); ++i)
    {
        const MidiMessage& m = events.getEvent(i)->message;
        const double position = positionOf(m.getTimeStamp());

        // Meta and sysex messages belong to no channel, so they arrive here along with those of
        // other channels. The track name and sysex data are kept and the rest is dropped. A list
        // on channel 17 takes this way for every message and so collects sysex alone.
        if (channel >= 1 && !m.isForChannel(channel))
        {
            if (m.isTrackNameEvent())
                name = m.getTextFromTextMetaEvent();
            else if (m.isSysEx())
                sysexEvents.add(new MidiSysexEvent(MidiMessage(m, position)));
            continue;
        }

        // Replaces a track name read earlier, and keeps a program change below from naming the
        // list.
        if (channel == 10)
            name = "drums";

        // Note-offs have no branch of their own; they only supply the end of the note they are
        // linked to.
        if (m.isNoteOn())
        {
            // (the holder's own link: asking for the note-off's index is a search)
            const auto* noteOff = events.getEvent(i)->noteOffObject;
            // The length is a difference of two converted positions, so it follows tempo changes
            // inside the note. An unpaired note at beat 6 with the last event at 8 gets length 2;
            // if it is itself the last event, it gets the minimum length instead of 0.
            double length;
            if (noteOff != nullptr)
                length = positionOf(noteOff->message.getTimeStamp()) - position;
            else
                length = std::max(lastPosition - position, minimumNoteLength);
            notes.add(new MidiNote(m.getNoteNumber() & 0x7f, position, length, m.getVelocity() & 0x7f));
            notesChanged();
        }
        else if (m.isAftertouch())
        {
            // Seven-bit values are stored on the 14-bit scale of the pitch wheel, so 64 becomes
            // 8192 and 127 becomes 16256.
            controllerEvents.add(new MidiControllerEvent(position, MidiControllerEvent::aftertouchType,
                                                         (m.getAfterTouchValue() & 0x7f) << 7));
        }
        else if (m.isPitchWheel())
        {
            // Already a 14-bit value, so it is limited but not shifted.
            controllerEvents.add(new MidiControllerEvent(position, MidiControllerEvent::pitchWheelType,
                                                         std::clamp(m.getPitchWheelValue(), 0, 16383)));
        }
        else if (m.isController())
        {
            // The controller number itself serves as the event type.
            controllerEvents.add(new MidiControllerEvent(position, m.getControllerNumber() & 0x7f,
                                                         (m.getControllerValue() & 0x7f) << 7));
        }
        else if (m.isProgramChange())
        {
            // Stored shifted like the other values, so program 5 is kept as 640. The first program
            // change also names a list that has no name yet.
            const int program = m.getProgramChangeNumber() & 0x7f;
            controllerEvents.add(
                new MidiControllerEvent(position, MidiControllerEvent::programChangeType, program << 7));
            if (name.isEmpty())
                name = MidiMessage::getInstrumentName(program);
        }
    }

    // Comes after the loop so that a name found among the events wins over the numbered one.
    if (name.isEmpty())
        name = channel == sysexChannel ? String("SysEx") : "channel " + String(channel);

    // A list that was empty simply takes the order of the sequence, which therefore has to be in
    // time order. New events added behind existing ones need the sort.
    if (!wasEmpty)
        sortAllStably();
}

//==============================================================================
bool MidiList::loadMidiFile(const File& file, OwningArray<MidiList>& lists, Array<double>& tempoBeats,
                            Array<double>& tempoBpm, Array<int>& numerators, Array<int>& denominators)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;
    return loadMidiFile(*stream, lists, tempoBeats, tempoBpm, numerators, denominators);
}

// Splits a file into lists and a tempo map. On false the output arrays are left untouched. On
// success the four map arrays are refilled, while new lists are added to those already in the
// array; a file without usable events still gives true.
bool MidiList::loadMidiFile(InputStream& stream, OwningArray<MidiList>& lists, Array<double>& tempoBeats,
                            Array<double>& tempoBpm, Array<int>& numerators, Array<int>& denominators)
{
    MidiFile file;
    if (!file.readFrom(stream))
        return false;

    // A positive format is the number of ticks per quarter note. Otherwise the high byte holds the
    // negative frame rate and the low byte the ticks per frame: 0xE728 gives 25 and 40, hence
    // 1000.
    const int timeFormat = file.getTimeFormat();
    int ticksPerBeat;
    if (timeFormat > 0)
        ticksPerBeat = timeFormat & 0x7fff;
    else
    {
        const int framesPerSecond = -(int) (int8) ((timeFormat >> 8) & 0xff);
        ticksPerBeat = framesPerSecond * (timeFormat & 0xff);
    }
    // the reader refuses these; a scale of 1/0 would make every beat infinite
    if (ticksPerBeat <= 0)
        return false;
    const double scale = 1.0 / ticksPerBeat;

    // Tempo and time signature events share one sequence, so changes of both kinds at the same
    // time can be combined below.
    MidiMessageSequence mapEvents;
    file.collectTempoEvents(mapEvents);
    file.collectTimeSignatureEvents(mapEvents);

    // The four arrays run in parallel; entry i of each describes the same point in time.
    tempoBeats.clear();
    tempoBpm.clear();
    numerators.clear();
    denominators.clear();

    // Start values for a file that does not set them: 4/4 and half a second per quarter note. They
    // carry over from group to group, so an entry is complete even where only the tempo or only
    // the signature changes.
    int numerator = 4, denominator = 4;
    double secondsPerQuarterNote = 0.5;

    // The inner loop advances i, and does so at least once because the first event always matches
    // its own time. Events at the same time give a single entry, in which the last valid value of
    // each kind wins.
    for (int i = 0; i < mapEvents.getNumEvents();)
    {
        const double groupTime = mapEvents.getEventTime(i);
        for (; i < mapEvents.getNumEvents() && mapEvents.getEventTime(i) == groupTime; ++i)
        {
            const MidiMessage& m = mapEvents.getEvent(i)->message;
            if (m.isTempoMetaEvent())
            {
                // a tempo of 0 µs would be infinitely fast: the previous one carries on
                const double spq = m.getTempoSecondsPerQuarterNote();
                if (spq > 0.0)
                    secondsPerQuarterNote = spq;
            }
            else if (m.isTimeSignatureMetaEvent())
            {
                int n = 0, d = 0;
                m.getTimeSignatureInfo(n, d);
                // a bar of no beats is not a time signature
                if (n > 0 && d > 0)
                {
                    numerator = n;
                    denominator = d;
                }
            }
        }

        tempoBeats.add(groupTime * scale);
        tempoBpm.add(240.0 / (denominator * secondsPerQuarterNote));
        numerators.add(numerator);
        denominators.add(denominator);
    }

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const MidiMessageSequence* source = file.getTrack(t);
        if (source == nullptr || source->getNumEvents() == 0)
            continue;

        // The file's track is const, so a copy is rescaled. Doing it once here gives every channel
        // taken from it times in beats: at 480 ticks per beat, tick 960 becomes 2.0.
        MidiMessageSequence track(*source);
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            auto& message = track.getEvent(i)->message;
            message.setTimeStamp(message.getTimeStamp() * scale);
        }

        // A channel with no message of its own would make a list of the
        // track's meta events alone, which holds nothing: such channels are
        // not gathered at all (a file of countless tempo changes would copy
        // them sixteen times).
        bool channelUsed[sysexChannel] = {}; // by channel 1..16; 0: no channel
        for (int i = 0; i < track.getNumEvents(); ++i)
            channelUsed[track.getEvent(i)->message.getChannel()] = true;

        // One round past the 16 channels, for the sysex events. The test of ch against
        // sysexChannel must stay first, because channelUsed has no entry at that index.
        for (int ch = 1; ch <= sysexChannel; ++ch)
        {
            if (ch < sysexChannel && !channelUsed[ch])
                continue;

            MidiMessageSequence events;
            if (ch < sysexChannel)
                track.extractMidiChannelMessages(ch, events, true);
            else
                track.extractSysExMessages(events);
            // Has to come before addSequence, which finds the end of a note only through these
            // links.
            events.pairNoteOffs();

            if (events.getNumEvents() == 0)
                continue;

            // Null for the edit and the undo manager means that times are already beats and events
            // are added directly. The list is owned here until it proves to hold something; one
            // that got only a name is deleted at the end of the round.
            auto list = std::make_unique<MidiList>(ch);
            list->addSequence(events, nullptr, 0.0, nullptr, false);
            if (!list->isEmpty())
                lists.add(list.release());
        }
    }

    return true;
}
