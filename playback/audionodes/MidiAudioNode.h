#pragma once

#include "library/audio/MidiMessageSequence.h"
#include "playback/audionodes/AudioNode.h"

/** Plays a MIDI clip from its own copy of the clip's events (times in the
    clip's seconds), scaling note velocities by the clip's volume, and
    supplies the chased controller state and sounding notes after a jump. */
class MidiAudioNode : public AudioNode
{
public:
    /** channel (1..16) is the one whose controllers are chased; 0 for none.
        volumeDb is read every block and is not owned. */
    MidiAudioNode(const VOKA::MidiMessageSequence& events, int channel, double clipLength, const float* volumeDb);
    ~MidiAudioNode() override;

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime) override;
    void readAhead(int mode, double time) override;

    /** Notes ending within this time of a chase point are not restarted. */
    static constexpr double chaseNoteMargin = 0.05;
    /** Restarted notes land this long after the caller's marker. */
    static constexpr double chaseStampDelay = 0.0001;

private:
    VOKA::MidiMessageSequence events;
    int channel;
    int currentIndex = 0;
    const float* volumeDb;
};
