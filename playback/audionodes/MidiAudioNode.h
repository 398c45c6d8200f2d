#pragma once

#include "library/audio/MidiMessageSequence.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "playback/audionodes/AudioNode.h"

#include <atomic>

/** A MIDI clip's velocity scaling in dB, shared with the nodes that play the
    clip: a node keeps it alive, so a clip deleted while an old graph still
    plays leaves the node reading a value, not freed memory. */
class SharedMidiVolume : public VOKA::ReferenceCountedObject
{
public:
    explicit SharedMidiVolume(float initialDb = 0.0f) noexcept : db(initialDb) {}

    float getDb() const noexcept { return db.load(std::memory_order_relaxed); }
    void setDb(float newDb) noexcept { db.store(newDb, std::memory_order_relaxed); }

    using Ptr = VOKA::ReferencePtr<SharedMidiVolume>;

private:
    std::atomic<float> db;
};

/** Plays a MIDI clip from its own copy of the clip's events (times in the
    clip's seconds), scaling note velocities by the clip's volume, and
    supplies the chased controller state and sounding notes after a jump. */
class MidiAudioNode : public AudioNode
{
public:
    /** channel (1..16) is the one whose controllers are chased; 0 for none.
        The volume is read every block; null plays at 0 dB. */
    MidiAudioNode(const VOKA::MidiMessageSequence& events, int channel, double clipLength,
                  SharedMidiVolume::Ptr volumeDb);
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
    SharedMidiVolume::Ptr volumeDb;
};
