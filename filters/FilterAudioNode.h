#pragma once

#include "filters/AudioFilter.h"
#include "playback/audionodes/AudioNode.h"

#include <memory>

/** Runs one filter of a chain in the playback graph: renders its input, then
    hands the audio and MIDI to the filter. It prepares and releases the
    filter with the graph, and resets it when playback jumps. A disabled
    filter is passed by. Owns its input. */
class FilterAudioNode : public AudioNode
{
public:
    FilterAudioNode(AudioFilter* filter, AudioNode* input, bool addDenormalNoise);
    ~FilterAudioNode() override;

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void readAhead(int mode, double time) override;

    AudioFilter* getFilter() const noexcept { return filter.get(); }
    AudioNode* getInput() const noexcept { return input.get(); }
    bool isAddingDenormalNoise() const noexcept { return addDenormalNoise; }
    bool isPrepared() const noexcept { return prepared; }
    double getTimeOffset() const noexcept { return timeOffset; }

private:
    AudioFilterPtr filter;
    std::unique_ptr<AudioNode> input;
    SampleBuffer workBuffer { 1, 16 };
    MidiMessageArray workMidi;
    int numChannels = 0;
    bool hasAudio = false, hasMidi = false;
    const bool addDenormalNoise;
    bool prepared = false;
    double lastBlockStartTime = 0.0;
    double timeOffset = 0.0;

    void makeWorkBufferFit(int channels, int numSamples);
};
