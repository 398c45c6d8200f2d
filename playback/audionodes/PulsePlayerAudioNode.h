#pragma once

#include "playback/audionodes/AudioNode.h"

#include <atomic>

/** Plays the synchronisation test signal (channel 0 of a buffer) on every
    output channel, reading it at the edit time, which the test keeps equal to
    the stream time. Once playback has passed the end of the buffer it raises
    a flag for the waiting test. */
class PulsePlayerAudioNode : public AudioNode
{
public:
    /** Neither the buffer nor the flag is owned; both must outlive the node. */
    PulsePlayerAudioNode(const SampleBuffer* pulseBuffer, std::atomic<int>* finishedFlag);

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void readAhead(int mode, double time) override;

private:
    const SampleBuffer* pulseBuffer;
    std::atomic<int>* finishedFlag;
    double sampleRate = 44100.0;
};
