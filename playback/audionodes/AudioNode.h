#pragma once

#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"

/** What a node can produce. Containers or their children's flags together and
    take the largest channel count. */
struct AudioNodeProperties
{
    int hasAudio = 0;
    int hasMidi = 0;
    int numChannels = 0;
};

/** One element of the real-time render graph: a tree in which every node owns
    its children. Graphs are built, purged, prepared, released and deleted on
    the message thread; renderBlock, and the readAhead and chaseEventsAt calls
    it triggers, run on the one thread that renders the graph.

    Every time that travels through the graph is an edit time in seconds.
    MIDI events are stamped midiTimeOffset + (e - startTime) for an event at
    edit time e. With addToDest false a node replaces: it overwrites dest's
    range and empties midiDest (deleting the messages), and a node with
    nothing to contribute clears both; with addToDest true it adds its audio
    and appends its MIDI. */
class AudioNode
{
public:
    AudioNode() = default;
    virtual ~AudioNode() = default;

    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;

    virtual void getNodeProperties(AudioNodeProperties& out) = 0;
    virtual void prepareToPlay(double startTime, double sampleRate, int blockSize) = 0;

    /** Removes what an output cannot use; answers whether this node is still needed. */
    virtual bool purgeSubNodes(bool keepAudio, bool keepMidi) = 0;
    virtual void releaseResources() = 0;

    /** endTime - startTime spans exactly numSamples samples. dest or midiDest
        may be null when the caller wants only the other. */
    virtual void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                             MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) = 0;

    /** The messages that bring a receiver into the state it would have at
        time, stamped near stampTime. Nodes that must not pass it on keep this. */
    virtual void chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime)
    {
        (void) time, (void) dest, (void) includeNotes, (void) stampTime;
    }

    /** A hint that time will be rendered soon: mode 0 routine, 1 urgent (after a jump or start), 2 where
        playing will wrap to shortly (a loop's start, while playing goes on near its end). */
    virtual void readAhead(int mode, double time) = 0;
};

/** The one-byte message 0xFD: playback jumped, looped, started, stopped or
    changed scrubbing, or a track fell silent. Receivers silence their notes
    on it and never pass it on. */
inline bool isPlaybackMarker(const VOKA::MidiMessage& m) noexcept
{
    return m.getRawDataSize() == 1 && m.getRawData()[0] == 0xFD;
}

inline void addPlaybackMarker(MidiMessageArray& dest, double timeStamp)
{
    dest.addCopy(VOKA::MidiMessage(0xFD, timeStamp), timeStamp);
}

/** What a node that has nothing to render does with its destination: a
    replacing render leaves silence and no messages, an adding one leaves both
    as they are. */
inline void clearUnlessAdding(SampleBuffer* dest, int startSample, int numSamples, MidiMessageArray* midiDest,
                              bool addToDest)
{
    if (addToDest)
        return;
    if (dest != nullptr)
        dest->clearRange(startSample, numSamples);
    if (midiDest != nullptr)
        midiDest->clear(true);
}
