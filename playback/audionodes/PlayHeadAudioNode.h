#pragma once

#include "library/core/Mutex.h"
#include "playback/PlaybackTrack.h"
#include "playback/audionodes/AudioNode.h"

#include <atomic>

/** Sits above every part of a graph that follows the play head. It splits a
    block that wraps around the loop end (or around the 80 ms of a dragged
    position) into forward parts, notices jumps, starts, stops and scrubbing
    and sends the playback marker and the chased MIDI state then, removes
    clicks after a jump and while scrubbing, keeps its input silent while the
    play head is stopped or the track inaudible, gives read-ahead hints, and
    feeds MIDI injected from outside into its track's output.

    Prepared nodes are listed globally, so that live MIDI input and the
    edit's mute and solo changes reach the node of a track. */
class PlayHeadAudioNode : public AudioNode
{
public:
    /** track may be null (a timed source of the edit without a track). */
    PlayHeadAudioNode(AudioNode* input, PlaybackTrack* track);
    AudioNode* getInput() const noexcept { return input; }
    PlaybackTrack* getTrack() const noexcept { return track; }
    ~PlayHeadAudioNode() override;

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void readAhead(int mode, double time) override;

    /** Queues a message for the next block; the node owns it. Null is ignored. */
    void addPendingMessage(VOKA::MidiMessage* message);

    /** Hands message (owned from now on) to the live node of track. False,
        with the message deleted, when no node plays the track. A lone 0xFD
        byte from outside is dropped: only the engine makes playback markers. */
    static bool injectMidiMessage(PlaybackTrack* track, VOKA::MidiMessage* message);

    void updateAudibility();
    static void updateAllAudibility();

    /** The play-head constants: jumps, de-click length and channels, the
        scrub lead and gain. */
    static constexpr double jumpThreshold = 0.1;
    static constexpr int maxDeclickSamples = 64;
    static constexpr int maxDeclickChannels = 4;
    static constexpr double scrubLead = 0.06;
    static constexpr float scrubGain = 0.35f;
    /** How long before a loop's end the blocks after its wrap are asked for. */
    static constexpr double loopWrapLookAhead = 1.5;

private:
    AudioNode* input;
    double latencyOffset = 0.0;
    PlaybackTrack* track;
    std::atomic<int> audible { 1 };
    double sampleRate = 44100.0;
    double lastBlockEnd = 0.0;
    bool wrapReadAheadSent = false; // for the loop's end that playing nears
    float lastSample[maxDeclickChannels] = {};
    VOKA::Mutex pendingLock;
    MidiMessageArray pending;
    int hasContent = 0;
    int prepared = 0;
    int wasPlaying = 0;
    int wasDragging = 0;
    int numChannels = 0;

    /** The de-click buffer, sized when prepared. */
    SampleBuffer scratch { 0, 0 };
    int scratchBlockSize = 0;

    void render(double t0, double t1, SampleBuffer* dest, int startSample, int n, MidiMessageArray* midiDest,
                double midiTimeOffset, bool addToDest);
    /** Renders the input forwards: a dragged block that runs past the end of
        the scrub period is split there into two forward parts. */
    void renderInputForwards(double t0, double t1, SampleBuffer* dest, int startSample, int n,
                             MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest, bool dragging,
                             bool silentBeforeZero);
    void renderInputPart(double from, double to, SampleBuffer* dest, int startSample, int n, MidiMessageArray* midiDest,
                         double midiTimeOffset, bool addToDest, bool silentBeforeZero);
    bool computeAudible() const;
    void takeOverPendingMessages();
};
