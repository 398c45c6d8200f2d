#pragma once

#include "library/core/Mutex.h"
#include "playback/SampleBuffer.h"
#include "playback/audionodes/AudioNode.h"

#include <memory>

class WaveInputDevice;

/** Plays what its wave input received in the latest audio blocks, so the user
    hears the input through its track (end-to-end monitoring). The device
    writes each block into the fifo and the node plays it out later in the
    same callback, so monitoring adds no delay of its own. */
class WaveInputAudioNode : public AudioNode
{
public:
    explicit WaveInputAudioNode(WaveInputDevice& device);
    ~WaveInputAudioNode() override;

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void readAhead(int, double) override {}

    /** Audio thread, from the device under its node lock: appends the block.
        A block longer than the fifo keeps its newest fifo-length samples. */
    void addInput(const SampleBuffer& input, int numSamples);

    /** The device is going: it is not reached again. */
    void deviceDeleted() noexcept { device = nullptr; }

    int getNumSamplesReady() const;
    int getFifoLength() const;
    int getFifoChannels() const;

private:
    WaveInputDevice* device;
    double sampleRate;
    VOKA::Mutex lock;
    std::unique_ptr<SampleBuffer> fifo;
    int numSamplesReady = 0;
    double lastStartTime = 0.0;
};
