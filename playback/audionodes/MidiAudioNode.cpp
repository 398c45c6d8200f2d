/*
 * Renders stored MIDI events into the caller's list, block by block, with a cursor that remembers
 * where the last block stopped. After a jump, chaseEventsAt supplies what renderBlock alone would
 * miss: controller state and notes already sounding. Both rely on the events being in time order.
 */
#include "playback/audionodes/MidiAudioNode.h"

#include <utility>

#include "misc/Utilities.h"

MidiAudioNode::MidiAudioNode(const VOKA::MidiMessageSequence& sequence, int chan, double clipLength,
                             SharedMidiVolume::Ptr volume)
    : events(sequence), channel(chan), volumeDb(std::move(volume))
{
    (void) clipLength;
    // chaseEventsAt needs the link from a note-on to its note-off to tell how long the note lasts.
    events.pairNoteOffs();
}

MidiAudioNode::~MidiAudioNode() = default;

void MidiAudioNode::getNodeProperties(AudioNodeProperties& out)
{
    out.hasAudio = 0;
    out.hasMidi = 1;
    out.numChannels = 0;
}

void MidiAudioNode::prepareToPlay(double, double, int) {}
void MidiAudioNode::releaseResources() {}
void MidiAudioNode::readAhead(int, double) {}

bool MidiAudioNode::purgeSubNodes(bool, bool keepMidi) { return keepMidi; }

void MidiAudioNode::renderBlock(double t0, double t1, SampleBuffer* dest, int startSample, int n,
                                MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest)
{
    clearUnlessAdding(dest, startSample, n, midiDest, addToDest);

    const int count = events.getNumEvents();

    if (midiDest == nullptr || count == 0)
        return;

    // The search starts at the last block's cursor, so steady playback moves few steps. With
    // events at 0, 1, 1 and 2, cursor 3 and t0 1, it steps back to index 1, the first of the equal
    // times.
    int i = currentIndex < 0 ? 0 : (currentIndex > count - 1 ? count - 1 : currentIndex);

    if (events.getEventTime(i) < t0)
    {
        while (i < count && events.getEventTime(i) < t0)
            ++i;
    }
    else
    {
        while (i > 0 && events.getEventTime(i - 1) >= t0)
            --i;
    }

    const float gain = dbToGain(volumeDb != nullptr ? volumeDb->getDb() : 0.0f);

    for (currentIndex = i; currentIndex < count; ++currentIndex)
    {
        const double e = events.getEventTime(currentIndex);

        // An event exactly at t1 belongs to the next block, so adjoining blocks play it once.
        if (e >= t1)
            break;

        if (e >= t0)
        {
            VOKA::MidiMessage* m = midiDest->addCopy(events.getEvent(currentIndex)->message, midiTimeOffset + (e - t0));
            m->multiplyVelocity(gain);
        }
    }
}

void MidiAudioNode::chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime)
{
    if (dest == nullptr)
        return;

    if (channel > 0)
        events.createControllerUpdatesForTime(channel, time, *dest);

    if (!includeNotes)
        return;

    for (int i = 0; i < events.getNumEvents(); ++i)
    {
        const auto* holder = events.getEvent(i);

        if (!holder->message.isNoteOn() || holder->noteOffObject == nullptr)
            continue;

        // A note starting exactly at time is left to renderBlock.
        if (holder->message.getTimeStamp() >= time)
            break;

        // Chasing at 10.0, a note ending at 10.04 is skipped and one ending at 10.2 restarted.
        if (holder->noteOffObject->message.getTimeStamp() > time + chaseNoteMargin)
            dest->addCopy(holder->message, stampTime + chaseStampDelay);
    }
}
