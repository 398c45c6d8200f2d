#pragma once

#include "playback/audionodes/AudioNode.h"

#include <vector>

/** Sums inputs that all play over the same time span. The last input is
    rendered first with the caller's add-or-replace flag, the others add. */
class MixerAudioNode : public AudioNode
{
public:
    MixerAudioNode();
    ~MixerAudioNode() override;

    /** Takes ownership; null is ignored. */
    void addInput(AudioNode* node);
    void clearInputs();
    int getNumInputs() const noexcept { return (int) inputs.size(); }
    AudioNode* getInput(int index) const noexcept
    {
        return index >= 0 && index < getNumInputs() ? inputs[(size_t) index] : nullptr;
    }

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime) override;
    void readAhead(int mode, double time) override;

private:
    std::vector<AudioNode*> inputs;
    AudioNodeProperties properties;
};
