#pragma once

#include "filters/AudioFilter.h"
#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"

#include <vector>

class RackNode;

/** What feeds a rack node: a pin of another node, or (source null) a rack input pin. */
struct RackNodeInput
{
    RackNode* source = nullptr;
    int sourcePin = 0, destPin = 0;
    bool isMidi = false;
};

/** A wire from a rack node to a rack output pin. */
struct RackNodeOutput
{
    bool isMidi = false;
    int sourcePin = 0, destPin = 0;
};

/** One filter of a rack in its render graph (or, without a filter, the
    rack's own side, which carries the straight wires): its inputs are mixed
    into its buffer and MIDI, the filter processes them in place and its
    outputs are read from them. Built and prepared on the message thread; on
    the audio thread it only renders into what it already holds. */
class RackNode
{
public:
    /** A node for the filter, or the rack side (null) with numRackChannels
        channels a side. Channel counts are limited to maxChannels. */
    RackNode(const AudioFilterPtr& filter, int numRackChannels, int maxChannels);

    /** Sizes the buffer and MIDI list for blocks of blockSize. */
    void prepare(int blockSize);

    /** A frame of the explicit walk: a node and the next of its inputs to mix. */
    struct Frame
    {
        RackNode* node;
        int nextInput;
    };

    /** Processes the node first when it has not been in this block (its
        sources before it, walking with the stack given, which must hold one
        frame per node of the graph), then adds its output pin sourcePin to
        dest's channel destPin - 1, or, for destPin 0, its MIDI to destMidi. */
    void render(double editTime, SampleBuffer* dest, int destPin, int sourcePin, MidiMessageArray* destMidi,
                const SampleBuffer* rackInput, const MidiMessageArray* rackMidiIn, std::vector<Frame>& stack);

    void resetRendered() noexcept { rendered = false; }
    bool isRendered() const noexcept { return rendered; }

    AudioFilterPtr filter;
    SampleBuffer buffer { 1, 64 };
    MidiMessageArray midi;
    int numOutputs = 0, numInputs = 0, numChannels = 2, blockSize = 0;
    bool prepared = false, rendered = false;
    std::vector<RackNodeInput> inputs;
    std::vector<RackNodeOutput> rackOutputs;
    bool hasRackOutputs = false;

private:
    void startRendering() noexcept;
    void mixInput(const RackNodeInput& in, const SampleBuffer* rackInput, const MidiMessageArray* rackMidiIn);
    void runFilter(double editTime);
    void addOutputTo(SampleBuffer* dest, int destPin, int sourcePin, MidiMessageArray* destMidi) const;
};
