#pragma once

#include "playback/audionodes/AudioNode.h"

#include <vector>

/** Places inputs on the time line: each covers a span of time and renders
    only while a block overlaps it, in its own local time. Inputs are filed in
    8-second buckets (widened by 6 s each side), so a block looks only at the
    few inputs near it, however many there are. */
class CombiningAudioNode : public AudioNode
{
public:
    /** timeOffset is added to every incoming time before inputs are looked up. */
    explicit CombiningAudioNode(double timeOffset = 0.0);
    ~CombiningAudioNode() override;

    /** The node plays from start to end; its local time 0 lies at start +
        offset. Takes ownership; a span with start >= end deletes the node. */
    void addInput(double start, double end, double offset, AudioNode* node);
    void clear();

    int getNumInputs() const noexcept { return (int) inputs.size(); }
    double getTimeOffset() const noexcept { return timeOffset; }
    /** The index-th input as added: its node and its span and offset. */
    AudioNode* getInput(int index, double& start, double& end, double& offset) const noexcept
    {
        if (index < 0 || index >= getNumInputs())
            return nullptr;
        auto* in = inputs[(size_t) index];
        start = in->start, end = in->end, offset = in->offset;
        return in->node;
    }
    int getNumBuckets() const noexcept { return (int) buckets.size(); }
    /** The inputs filed in a bucket, in start order (for tests). */
    std::vector<AudioNode*> getBucketNodes(int bucket) const;

    void getNodeProperties(AudioNodeProperties& out) override;
    void prepareToPlay(double startTime, double sampleRate, int blockSize) override;
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override;
    void releaseResources() override;
    void renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample, int numSamples,
                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest) override;
    void chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime) override;
    void readAhead(int mode, double time) override;

private:
    struct TimedInput
    {
        double start, end, offset;
        AudioNode* node;
    };

    std::vector<TimedInput*> inputs;
    std::vector<std::vector<TimedInput*>> buckets;
    int currentBucket = -1;
    double sampleRate = 0.0;
    double contentEnd = 0.0;
    double timeOffset;
    AudioNodeProperties properties;

    /** The bucket holding time, or -1. */
    int bucketFor(double time) const noexcept;
};
