#pragma once

#include "playback/audionodes/AudioNode.h"

#include <atomic>
#include <memory>

/** Scales what its input renders by a volume in dB that another thread may
    change at any time (the device manager's output volume). Owns its input. */
class OutputVolumeAudioNode : public AudioNode
{
public:
    OutputVolumeAudioNode(AudioNode* input, const std::atomic<float>& volumeDb);

    void getNodeProperties(AudioNodeProperties& out) override { input->getNodeProperties(out); }
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override { return input->purgeSubNodes(keepAudio, keepMidi); }
    void releaseResources() override { input->releaseResources(); }
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime) override
    {
        input->chaseEventsAt(time, dest, includeNotes, stampTime);
    }
    void readAhead(int mode, double time) override { input->readAhead(mode, time); }

private:
    std::unique_ptr<AudioNode> input;
    const std::atomic<float>& volumeDb;
    SampleBuffer scratch { 2, 128 };
};
