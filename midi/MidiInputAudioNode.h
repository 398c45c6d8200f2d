#pragma once

#include "library/audio/MidiMessage.h"
#include "library/core/Mutex.h"
#include "playback/audionodes/AudioNode.h"

#include <memory>
#include <vector>

class MidiInputDevice;

/** Brings a MIDI input's live messages into the render graph (end-to-end
    monitoring). The device hands messages over on the MIDI input thread; the
    next rendered block plays them, keeping their spacing. While a loop is
    recorded it also replays what earlier passes played, so the musician
    hears them while recording the next one. */
class MidiInputAudioNode : public AudioNode
{
public:
    explicit MidiInputAudioNode(MidiInputDevice& device);
    ~MidiInputAudioNode() override;

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool, bool keepMidi) override { return keepMidi; }
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime) override;
    void readAhead(int, double) override {}

    /** MIDI input thread (or the message thread for on-screen notes). */
    void midiMessageReceived(const VOKA::MidiMessage& message);

    static constexpr int maxPending = 64;

private:
    void keepForLoopReplay(const VOKA::MidiMessage& message, int channel);

    MidiInputDevice& device;

    VOKA::Mutex pendingLock;
    std::vector<VOKA::MidiMessage> pendingMessages; // maxPending, made once
    int pendingCount = 0;

    // The audio thread only reads the store, under loopLock; the receiving
    // side grows a copy outside the lock and swaps it in, so that the lock is
    // held only for an append or a swap.
    VOKA::Mutex loopWriteLock, loopLock;
    std::vector<VOKA::MidiMessage> loopPassMessages;
    int playbackCount = 0;
    bool wrapPending = false;

    VOKA::uint32 lastRenderMs = 0, staleWindowMs = 0;
    double lastBlockStart = 0.0;
};
