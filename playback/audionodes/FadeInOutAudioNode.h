#pragma once

#include "playback/audionodes/AudioNode.h"

/** Fades its input in from time 0 to fadeInLength and out from fadeOutStart
    over fadeOutLength (0: no fade-out), in the times it receives. Applied only
    while the play head plays. Shapes are those of SampleBuffer::applyGainRamp. */
class FadeInOutAudioNode : public AudioNode
{
public:
    FadeInOutAudioNode(AudioNode* input, double fadeInLength, double fadeOutStart, double fadeOutLength,
                       int fadeInShape, int fadeOutShape);
    ~FadeInOutAudioNode() override;
    AudioNode* getInput() const noexcept { return input; }

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime) override;
    void readAhead(int mode, double time) override;

private:
    AudioNode* input;
    double fadeInLength, fadeOutStart, fadeOutLength;
    int fadeInShape, fadeOutShape;

    /** Where the input renders its own signal when the caller asked us to add;
        sized when prepared, so faded blocks allocate nothing. */
    SampleBuffer scratch { 0, 0 };
    int scratchBlockSize = 0;
    double sampleRate = 44100.0;

    void applyFades(SampleBuffer& b, int startSample, int numSamples, double t0, double t1);
};
